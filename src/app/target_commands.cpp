// The Targets tab's rules over targets; see target_commands.hpp.
#include "app/target_commands.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "app/staging_commands.hpp"
#include "common/text.hpp"
#include "editor/editor_transforms.hpp"
#include "scene/builtin_designs.hpp"

namespace quilm {
namespace {

namespace tf = target_form;
using namespace target_kind;

// 1 cm is 1e-5 km and 1 us is 1e-6 s, so 1 cm/us is 10 km/s.
constexpr float KMS_PER_CM_PER_US = 10.0f;
constexpr float DEG_PER_RAD = 57.29578f;
constexpr float RAD_PER_DEG = 0.017453292f;
// Below this squared speed (cm/us) a target is at rest and has no direction.
constexpr float REST_SPEED2 = 1e-10f;

// Template slots, in the order of default_target_templates.
constexpr std::size_t SLOT_BOX = 0, SLOT_ELLIPSE = 1, SLOT_RING = 2, SLOT_WEDGE = 3,
                      SLOT_COMPOSITE = 4, SLOT_PLANET = 5;

// The drift held to the form's top speed. Scaling keeps the direction; the
// loop takes off the last rounding so the speed read back is in range too,
// or the form would find it out of range again on the next frame.
bool hold_drift(TargetSpec& t) {
    // This test has to come first: a NaN speed passes neither comparison below and would stay in
    // the target, and scaling an infinite component by 0 would produce a NaN.
    if (!std::isfinite(t.vx) || !std::isfinite(t.vy)) {
        t.vx = t.vy = 0.0f;
        return true;
    }
    const float speed = drift_of(t).speed_kms;
    if (speed <= tf::DRIFT_SPEED_KMS.hi) return false;
    // A drift of (12, 16) cm/us is 200 km/s, so k is 0.5 and (6, 8) is left, which is 100 km/s in
    // the same direction.
    const float k = tf::DRIFT_SPEED_KMS.hi / speed;
    t.vx *= k;
    t.vy *= k;
    // Each pass moves both components one float step towards zero, so the speed falls until it is
    // in range and the loop ends.
    while (drift_of(t).speed_kms > tf::DRIFT_SPEED_KMS.hi) {
        t.vx = std::nextafter(t.vx, 0.0f);
        t.vy = std::nextafter(t.vy, 0.0f);
    }
    return true;
}

// The angle turned half a turn at a time until it lies in [-90, 90].
float within_half_turn(float a) {
    while (a > tf::HALF_TURN.hi) a -= 180.0f;
    while (a < tf::HALF_TURN.lo) a += 180.0f;
    // Both ends are kept as they are, while 120 becomes -60. An angle already in range comes back
    // unchanged, which flip_target relies on when it compares the result with its input.
    return a;
}

}  // namespace

std::optional<FormRange> angle_range(const TargetKind& kind) {
    return std::visit(
        [](const auto& k) -> std::optional<FormRange> {
            using K = std::decay_t<decltype(k)>;
            // flip_target folds these same three kinds with within_half_turn. The two lists must
            // agree, or the clamp after a flip would cut the mirrored angle to the limit.
            if constexpr (std::is_same_v<K, Box> || std::is_same_v<K, Ellipse> ||
                          std::is_same_v<K, Composite>) {
                return tf::HALF_TURN;
            } else if constexpr (std::is_same_v<K, Wedge> || std::is_same_v<K, Blueprint>) {
                return tf::FULL_TURN;
            } else {
                // With no range, clamp_target_for_form leaves the stored angle untouched.
                return std::nullopt;
            }
        },
        kind);
}

bool has_own_temperature(const TargetKind& kind) {
    // clamp_target_for_form asks this too, so the target-level temperature of these two kinds is
    // never clamped.
    return !std::holds_alternative<Composite>(kind) && !std::holds_alternative<Planet>(kind);
}

bool clamp_target_for_form(TargetSpec& t) {
    // The results are gathered with `|=`, which always evaluates its right side. A
    // short-circuiting `||` would stop clamping after the first value that changed.
    bool changed = false;
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Box>) {
                changed |= hold_to(k.width, tf::BOX_WIDTH);
                changed |= hold_to(k.height, tf::BOX_HEIGHT);
            } else if constexpr (std::is_same_v<K, Ellipse>) {
                changed |= hold_to(k.rx, tf::ELLIPSE_RADIUS);
                changed |= hold_to(k.ry, tf::ELLIPSE_RADIUS);
            } else if constexpr (std::is_same_v<K, Ring>) {
                changed |= hold_to(k.outer_radius, tf::RING_OUTER);
                changed |= hold_to(k.wall, tf::RING_WALL);
            } else if constexpr (std::is_same_v<K, Wedge>) {
                changed |= hold_to(k.width, tf::WEDGE_LENGTH);
                changed |= hold_to(k.height, tf::WEDGE_HEIGHT);
            } else if constexpr (std::is_same_v<K, Composite>) {
                changed |= hold_to(k.height, tf::COMPOSITE_HEIGHT);
                for (ArmorLayer& l : k.layers) changed |= hold_to(l.thickness, tf::LAYER_THICKNESS);
            } else if constexpr (std::is_same_v<K, Planet>) {
                // A planet's temperatures are held here, shell by shell, because
                // has_own_temperature excludes it below.
                for (PlanetShell& s : k.shells) {
                    changed |= hold_to(s.thickness, tf::SHELL_THICKNESS);
                    changed |= hold_to(s.temperature_k, tf::SHELL_TEMPERATURE);
                }
            }
        },
        t.kind);
    if (const std::optional<FormRange> r = angle_range(t.kind)) changed |= hold_to(t.angle_deg, *r);
    if (has_own_temperature(t.kind)) changed |= hold_to(t.temperature_k, tf::TEMPERATURE);
    changed |= hold_drift(t);
    return changed;
}

DriftView drift_of(const TargetSpec& t) {
    // For (0.3, 0.4) cm/us the squared speed is 0.25, which gives 5 km/s at about 53 degrees.
    const float s2 = t.vx * t.vx + t.vy * t.vy;
    DriftView d;
    d.speed_kms = KMS_PER_CM_PER_US * std::sqrt(s2);
    // The rest threshold is a speed of 1e-5 cm/us, or 0.0001 km/s. Below it the angle would come
    // from rounding noise, so 0 is reported.
    d.direction_deg = s2 > REST_SPEED2 ? std::atan2(t.vy, t.vx) * DEG_PER_RAD : 0.0f;
    return d;
}

void set_drift(TargetSpec& t, float speed_kms, float direction_deg) {
    // Undoes the scaling of drift_of. Only the components are stored, so a direction set together
    // with speed 0 is lost and reads back as 0.
    const float s = std::max(speed_kms, 0.0f) / KMS_PER_CM_PER_US;
    t.vx = s * std::cos(direction_deg * RAD_PER_DEG);
    t.vy = s * std::sin(direction_deg * RAD_PER_DEG);
}

bool can_remove_entry(std::size_t count) {
    // Two entries are the fewest that leave one behind; an empty list is refused as well.
    return count >= 2;
}
bool can_add_layer(std::size_t count) {
    // The count is the one before adding: 4 layers may become 5, and 5 is refused.
    return count < tf::MAX_LAYERS;
}
bool can_add_shell(std::size_t count) {
    return count < tf::MAX_SHELLS;
}

bool remove_layer(Composite& c, std::size_t i) {
    // The index is checked before the erase, since erasing at or past the end is undefined
    // behaviour.
    if (!can_remove_entry(c.layers.size()) || i >= c.layers.size()) return false;
    c.layers.erase(c.layers.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool add_layer(Composite& c) {
    if (!can_add_layer(c.layers.size())) return false;
    c.layers.push_back(tf::NEW_LAYER);
    return true;
}

bool remove_shell(Planet& p, std::size_t i) {
    if (!can_remove_entry(p.shells.size()) || i >= p.shells.size()) return false;
    p.shells.erase(p.shells.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool add_shell(Planet& p) {
    if (!can_add_shell(p.shells.size())) return false;
    p.shells.push_back(tf::NEW_SHELL);
    return true;
}

std::string blueprint_label_text(const PixelBlueprint& bp) {
    return printf_string("Pixel Blueprint: %zu×%zu grid (%zu particles)", bp.width, bp.height,
                         painted_cell_count(bp));
}

bool replace_with_cutaway_preset(TargetSpec& t, std::size_t k) {
    // get_if gives null for any other kind. Both refusals come before the first write, so a false
    // result leaves the target whole.
    auto* drawn = std::get_if<Blueprint>(&t.kind);
    if (drawn == nullptr || k >= BuiltinTargetBp::COUNT) return false;
    drawn->blueprint = BuiltinTargetBp::build(BuiltinTargetBp::ALL[k]);
    t.name = drawn->blueprint.name;
    return true;
}

void flip_target(TargetSpec& t) {
    // Mirroring a body turned by a is turning its own mirror image by -a.
    // The plate, the oval, the ring and the planet are their own mirror
    // images; the wedge's is itself turned half a turn; the composite's is
    // its stack in the other order; a drawn design's is its rows reversed.
    const float a = flipped_angle_deg(t.angle_deg);
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Box> || std::is_same_v<K, Ellipse>) {
                // Plates and ovals look the same after half a turn, so folding 120 to -60 shows
                // the same body.
                t.angle_deg = within_half_turn(a);
            } else if constexpr (std::is_same_v<K, Composite>) {
                // If the mirrored angle is 120 it folds to -60, which alone would swap the front
                // and back layers; reversing the stack undoes that. The exact comparison is sound
                // because an angle in range is returned unaltered.
                const float folded = within_half_turn(a);
                // A half turn back runs the stack the other way round.
                if (folded != a) std::reverse(k.layers.begin(), k.layers.end());
                t.angle_deg = folded;
            } else if constexpr (std::is_same_v<K, Blueprint>) {
                // The cells themselves are mirrored here, so the angle is only negated, 30
                // becoming -30, and `a` is not used.
                flip_horizontal(k.blueprint);
                t.angle_deg = wrapped_deg(-t.angle_deg);
            } else {
                // Ring, wedge and planet need no folding: the wedge's form offers the full turn
                // and the other two have no angle range.
                t.angle_deg = a;
            }
        },
        t.kind);
    // Only the horizontal part reverses, so a drift of (3, 1) becomes (-3, 1).
    t.vx = -t.vx;
}

// Like the other quick edits, this changes only the description. The staging world follows once
// the caller rebuilds it, as apply_selected_target_requests does for `changed`.
void center_target_y(TargetSpec& t) {
    t.y = 0.0f;
}

void stop_target_drift(TargetSpec& t) {
    t.vx = t.vy = 0.0f;
}

std::optional<std::size_t> duplicate_target(SceneSpec& scene, std::size_t i) {
    if (i >= scene.targets.size()) return std::nullopt;
    TargetSpec copy = scene.targets[i];
    copy.x += DUPLICATE_DX_CM;
    // A target at (10, 5) gets its copy at (16, -1).
    copy.y += DUPLICATE_DY_CM;
    scene.targets.push_back(std::move(copy));
    // The copy goes to the end, so the indices of the existing targets stay valid.
    return scene.targets.size() - 1;
}

std::string target_list_text(std::size_t i, const TargetSpec& t) {
    return printf_string("%zu. %s  @ (%.1f, %.1f)", i + 1, t.name.c_str(), static_cast<double>(t.x),
                         static_cast<double>(t.y));
}

std::size_t template_slot(CreateShape shape) {
    switch (shape) {
        case CreateShape::Line:
        case CreateShape::Rect:
            return SLOT_BOX;
        case CreateShape::Ellipse:
        case CreateShape::Circle:
            return SLOT_ELLIPSE;
        case CreateShape::Ring:
            return SLOT_RING;
        case CreateShape::Wedge:
            return SLOT_WEDGE;
        case CreateShape::Layers:
            return SLOT_COMPOSITE;
        case CreateShape::Planet:
            return SLOT_PLANET;
    }
    // Reached only by a value outside the enumerators; it falls back to the plate, which keeps the
    // result a valid index for the callers.
    return SLOT_BOX;
}

std::string_view template_salt(CreateShape shape) {
    // Must stay in the order of the SLOT_ constants, since the slot is the index. Shapes that
    // share a template therefore share a salt.
    static constexpr std::string_view SALTS[] = {"tmpl_box",   "tmpl_ellipse", "tmpl_ring",
                                                 "tmpl_wedge", "tmpl_comp",    "tmpl_planet"};
    return SALTS[template_slot(shape)];
}

void choose_create_shape(QuillmereApp& app, CreateShape shape) {
    app.create_shape = shape;
    if (shape != CreateShape::Circle) return;
    // Rounds the stored template once, at the moment of choosing. A later edit can make the radii
    // differ again, which is why target_to_add repeats this on its copy.
    if (auto* e = std::get_if<Ellipse>(&app.target_templates[SLOT_ELLIPSE].kind)) e->ry = e->rx;
}

TargetSpec target_to_add(const QuillmereApp& app) {
    // A copy, so rounding it for Circle leaves the stored template as it was.
    TargetSpec t = app.target_templates[template_slot(app.create_shape)];
    if (app.create_shape == CreateShape::Circle) {
        if (auto* e = std::get_if<Ellipse>(&t.kind)) e->ry = e->rx;
    }
    return t;
}

bool can_add_target_now(const QuillmereApp& app) {
    return !(app.run_mode == RunMode::Live && app.dim_3d);
}

void add_target_from_template(QuillmereApp& app) {
    if (!can_add_target_now(app)) return;
    TargetSpec t = target_to_add(app);
    if (app.run_mode == RunMode::Live) {
        // Added to the run only: a reset brings back the staged scene
        // without it.
        app.timeline_2d.commit_branch(app.world_2d);
        // The scene is not touched on this path, so no undo step is pushed and nothing is
        // selected.
        if (const SpawnResult r = t.spawn_into(app.world_2d); !r.ok()) app.set_toast(r.error);
        return;
    }
    // Its own undo step, so an addition during playback can be undone
    // too; while staging the panel's capture then finds it recorded.
    SceneSnapshot before = app.snapshot();
    app.scene.targets.push_back(std::move(t));
    // The index is taken after the push, when the new target is the last one.
    app.selection = selection::Target{app.scene.targets.size() - 1};
    app.push_undo(std::move(before));
    // Comes after the scene has its new target, so the rebuilt world includes it.
    app.rebuild_staging_world();
}

// `i` must be the selected target: the edit and the duplicate go by the index, but the delete goes
// by the selection.
void apply_selected_target_requests(QuillmereApp& app, std::size_t i,
                                    const SelectedTargetRequests& req) {
    bool rebuild = req.changed;
    if (req.edit_pixels) open_target_design(app, i);
    if (req.duplicate) {
        // The copy becomes the selection. An index past the list yields none and leaves both the
        // selection and the rebuild flag alone.
        if (const std::optional<std::size_t> k = duplicate_target(app.scene, i)) {
            app.selection = selection::Target{*k};
            rebuild = true;
        }
    }
    if (req.remove) {
        // Returns straight after, as a second rebuild would only repeat the one the delete has
        // done.
        app.delete_selected();
        return;
    }
    if (rebuild) app.rebuild_staging_world();
}

}  // namespace quilm
