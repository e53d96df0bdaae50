// The Projectiles tab's rules over projectiles; see projectile_commands.hpp.
#include "app/projectile_commands.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "app/staging_commands.hpp"
#include "common/text.hpp"
#include "editor/editor_labels.hpp"
#include "scene/build_world3d.hpp"
#include "scene/builtin_designs.hpp"

namespace quilm {
namespace {

namespace pf = projectile_form;

constexpr float DEG_PER_RAD = 57.29578f;
// Start points closer than this (squared, cm^2) give no direction.
constexpr float SAME_POINT2 = 1e-6f;

PixelBlueprint first_warhead() {
    return BuiltinProjectileBp::build(BuiltinProjectileBp::ALL[0]);
}

// Chooses the row sum s (row y goes to s - y) for a box whose rows run
// from `lo` to `hi`: even, so every row keeps its parity; of the two even
// sums beside an odd one, the one that moves an even top row down and an
// odd one up, so two flips bring the design back where it was drawn. Grows
// the grid by a row at the bottom when neither fits and it may grow.
std::size_t parity_keeping_sum(PixelBlueprint& bp, std::size_t lo, std::size_t hi) {
    const std::size_t s = lo + hi;
    if (s % 2 == 0) return s;
    const bool room_down = hi + 1 < bp.height;
    const bool room_up = lo > 0;
    const bool want_down = lo % 2 == 0;
    if (want_down && room_down) return s + 1;
    if (room_up) return s - 1;
    if (room_down) return s + 1;
    if (bp.height < PixelBlueprint::MAX_SIDE) {
        bp.cells.resize(bp.width * bp.height, blueprint_cell_empty);
        bp.height += 1;
        bp.cells.resize(bp.width * bp.height, blueprint_cell_empty);
        return s + 1;
    }
    return s;
}

}  // namespace

ShapeRows shape_rows(ProjectileShape shape) {
    ShapeRows r;
    switch (shape.value) {
        case ProjectileShape::Blueprint:
            r.blueprint = true;
            return r;
        case ProjectileShape::Asteroid:
            r.core_material = true;
            r.radius = true;
            break;
        case ProjectileShape::Sphere:
            r.radius = true;
            break;
        case ProjectileShape::Ring:
            r.wall_ratio = true;
            r.radius = true;
            break;
        case ProjectileShape::Ellipse:
        case ProjectileShape::Rod:
        case ProjectileShape::Slug:
        case ProjectileShape::Wedge:
        case ProjectileShape::Jet:
            r.length = true;
            break;
    }
    r.material = true;
    return r;
}

bool clamp_projectile_for_form(ProjectileSpec& p) {
    const ShapeRows rows = shape_rows(p.shape);
    bool changed = false;
    if (rows.core_material) changed |= hold_to(p.core_fraction, pf::CORE_FRACTION);
    if (rows.wall_ratio) changed |= hold_to(p.core_fraction, pf::WALL_RATIO);
    if (rows.length) {
        changed |= hold_to(p.size_a, pf::LENGTH);
        changed |= hold_to(p.size_b, pf::HALF_WIDTH);
    }
    if (rows.radius) changed |= hold_to(p.size_b, pf::RADIUS);
    changed |= hold_to(p.temperature_k, pf::TEMPERATURE);
    changed |= hold_to(p.speed_kms, pf::SPEED_KMS);
    // Wrapped, the launch keeps its direction; an angle that is no finite
    // number gives none, so the launch goes along +x.
    const float angle = std::isfinite(p.angle_deg) ? wrapped_deg(p.angle_deg) : 0.0f;
    if (!(angle == p.angle_deg)) {
        p.angle_deg = angle;
        changed = true;
    }
    return changed;
}

bool choose_projectile_shape(ProjectileSpec& p, ProjectileShape shape) {
    p.shape = shape;
    if (shape == ProjectileShape::Blueprint && !p.blueprint) {
        p.blueprint = first_warhead();
        p.name = p.blueprint->name;
        p.speed_kms = pf::FIRST_WARHEAD_SPEED_KMS;
    }
    return true;
}

void give_missing_design(ProjectileSpec& p) {
    if (p.shape == ProjectileShape::Blueprint && !p.blueprint) p.blueprint = first_warhead();
}

std::pair<float, float> warhead_sizes(const PixelBlueprint& design) {
    // Sized exactly as a design placed from the editor.
    const ProjectileSpec sized = ProjectileSpec::from_blueprint(design, 0.0f, 0.0f, 0.0f, 0.0f);
    return {sized.size_a, sized.size_b};
}

std::string warhead_label_text(const PixelBlueprint& bp) {
    return printf_string("Warhead Blueprint: %zu×%zu (%zu particles)", bp.width, bp.height,
                         painted_cell_count(bp));
}

bool load_warhead_preset(ProjectileSpec& p, std::size_t k) {
    if (k >= BuiltinProjectileBp::COUNT) return false;
    const BuiltinProjectileBp::Design d = BuiltinProjectileBp::ALL[k];
    PixelBlueprint bp = BuiltinProjectileBp::build(d);
    const auto [size_a, size_b] = warhead_sizes(bp);
    p.name = bp.name;
    p.speed_kms = preset_launch_speed_kms(d);
    p.size_a = size_a;
    p.size_b = size_b;
    p.blueprint = std::move(bp);
    return true;
}

bool aim_at(ProjectileSpec& p, const TargetSpec& target) {
    const float dx = target.x - p.x, dy = target.y - p.y;
    if (!(dx * dx + dy * dy > SAME_POINT2)) return false;
    p.angle_deg = std::atan2(dy, dx) * DEG_PER_RAD;
    return true;
}

std::string aim_row_text(std::size_t i, const TargetSpec& t) {
    return printf_string("%zu. %s", i + 1, t.name.c_str());
}

std::string projectile_list_text(std::size_t i, const ProjectileSpec& p) {
    return printf_string("%zu. %s  (%.2f km/s @ %.0f°)", i + 1, p.name.c_str(),
                         static_cast<double>(p.speed_kms), static_cast<double>(p.angle_deg));
}

void mirror_design_across_axis(PixelBlueprint& bp) {
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return;
    const std::size_t s = parity_keeping_sum(bp, box->min_y, box->max_y);
    std::vector<MaterialId> out(bp.width * bp.height, blueprint_cell_empty);
    for (std::size_t y = box->min_y; y <= box->max_y; ++y) {
        const std::size_t to = s - y;
        for (std::size_t x = 0; x < bp.width; ++x) {
            const MaterialId m = bp.cell(x, y);
            if (m != blueprint_cell_empty) out[to * bp.width + x] = m;
        }
    }
    bp.cells = std::move(out);
}

void flip_projectile(ProjectileSpec& p) {
    // Mirroring a body turned by a is turning its mirror image across its
    // own axis by 180° - a: the flight direction mirrors, and the design,
    // drawn nose along +x, is reflected across that axis rather than end
    // for end (which would fly it tail first and upside down).
    p.angle_deg = flipped_angle_deg(p.angle_deg);
    give_missing_design(p);
    if (p.blueprint) mirror_design_across_axis(*p.blueprint);
}

void center_projectile_y(ProjectileSpec& p) {
    p.y = 0.0f;
}

std::optional<std::size_t> duplicate_projectile(SceneSpec& scene, std::size_t i) {
    if (i >= scene.projectiles.size()) return std::nullopt;
    ProjectileSpec copy = scene.projectiles[i];
    copy.x += DUPLICATE_PROJECTILE_DX_CM;
    copy.y += DUPLICATE_PROJECTILE_DY_CM;
    scene.projectiles.push_back(std::move(copy));
    return scene.projectiles.size() - 1;
}

void launch_projectile_live(QuillmereApp& app, const ProjectileSpec& p) {
    if (app.run_mode != RunMode::Live) return;
    // Into the world on screen, on its plane; a reset brings back the
    // staged scene without it.
    SpawnResult r;
    if (app.dim_3d) {
        app.timeline_3d.commit_branch(app.world_3d);
        r = spawn_projectile_3d(app.world_3d, p, 0.0f);
    } else {
        app.timeline_2d.commit_branch(app.world_2d);
        r = p.spawn_into(app.world_2d);
    }
    if (!r.ok()) app.set_toast(r.error);
}

void add_projectile_from_template(QuillmereApp& app) {
    if (app.run_mode == RunMode::Live) {
        launch_projectile_live(app, app.projectile_template);
        return;
    }
    // Its own undo step, so an addition during playback can be undone
    // too; while staging the panel's capture then finds it recorded.
    SceneSnapshot before = app.snapshot();
    app.scene.projectiles.push_back(app.projectile_template);
    app.selection = selection::Projectile{app.scene.projectiles.size() - 1};
    app.push_undo(std::move(before));
    app.rebuild_staging_world();
}

void apply_selected_projectile_requests(QuillmereApp& app, std::size_t i,
                                        const SelectedProjectileRequests& req) {
    bool rebuild = req.changed;
    if (req.edit_pixels) open_projectile_design(app, i);
    if (req.duplicate) {
        if (const std::optional<std::size_t> k = duplicate_projectile(app.scene, i)) {
            app.selection = selection::Projectile{*k};
            rebuild = true;
        }
    }
    if (req.remove) {
        app.delete_selected();
        return;
    }
    if (rebuild) app.rebuild_staging_world();
}

}  // namespace quilm
