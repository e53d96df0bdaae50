// A design whose cell list is shorter or longer than its grid, as one built
// in code or carried in a scene may be: every reader of the scene model
// answers exactly as for the whole grid with the missing cells empty and the
// extra entries left out, and none reads past the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scene/blueprint.hpp"
#include "scene/build_world3d.hpp"
#include "scene/proxy.hpp"
#include "scene/scene.hpp"
#include "scene/scene_hit.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

// A charge with a fuze and a liner in a steel case, and an attractor cell
// low down: gravity is switched on only by a reader that sees that row.
PixelBlueprint design() {
    // Rows matter here: the hull fills rows 2 to 12, the charge rows 9 to 11, and the attractor
    // stands alone in row 14. A list cut after row 9 therefore loses two rows of the charge, the
    // lower hull and the attractor, while the fuze in row 5 survives.
    PixelBlueprint bp = PixelBlueprint::new_empty("cut", 24, 16);
    for (int y = 2; y <= 12; ++y)
        for (int x = 3; x <= 20; ++x) bp.set(x, y, M(mat::RHA));
    // Later painting overwrites the steel, so the charge, fuze line and liner cell replace hull
    // cells rather than adding to them. Changing this order would change the design.
    for (int y = 9; y <= 11; ++y)
        for (int x = 6; x <= 9; ++x) bp.set(x, y, M(mat::COMPB));
    bp.paint_line(4, 5, 19, 5, 0, M(mat::FUZE), SymmetryMode::None);
    bp.set(10, 8, M(mat::CU));
    bp.set(12, 14, M(mat::ATTR));
    return bp;
}

// Hexadecimal floats show the value exactly, so equal text means equal numbers, with no rounding
// to hide a small drift. NaN also compares equal to itself this way, and the trailing blank keeps
// neighbouring numbers apart.
std::string hex(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a ", v);
    return buf;
}

template <class V>
std::string places(const V& pos) {
    std::string out;
    // The component count comes from the vector itself, so one template serves the 2D and the 3D
    // world. Particle order is part of the text: the same points in another order count as a
    // difference.
    for (const auto& p : pos)
        for (int k = 0; k < p.length(); ++k) out += hex(p[k]);
    return out;
}

// Besides the stored figures, the proxy is asked for its boundary and contacts on a grid of
// points, so a difference in its shape shows even where mass and radius agree. The position passed
// in must be the body's own, or the grid would miss it.
std::string proxy_text(const BodyProxy& p, glm::vec2 at) {
    std::string out = hex(p.mass) + hex(p.grav_mass) + hex(p.radius) + hex(p.spread_sq);
    for (glm::vec2 q : p.outline) out += hex(q.x) + hex(q.y);
    for (const MassNode& n : p.mass_nodes) out += hex(n.x) + hex(n.y) + hex(n.mass);
    // Boundary and contact queries over and around the body.
    BodyProxy probe;
    // The probe's outline is one point at its origin, so placing the probe at q makes the contact
    // test ask about that point.
    probe.shape.v = shape_geom::Polygon{};
    probe.outline = {{0, 0}};
    for (float x = -6; x <= 6; x += 0.45f)
        for (float y = -4; y <= 4; y += 0.45f) {
            const glm::vec2 q = at + glm::vec2(x, y);
            const ClosestBoundary cb = p.shape.closest_boundary_world(at, q);
            out += (cb.inside ? "i" : "o") + hex(cb.point.x) + hex(cb.point.y);
            out += collide_bodies(p, probe, at, q) ? "c" : "-";
        }
    return out;
}

TargetSpec target_of(const PixelBlueprint& bp) {
    TargetSpec t;
    t.kind = target_kind::Blueprint{bp};
    // Off the origin and turned by 25 degrees, so readers that place the drawing also run their
    // shift and rotation.
    t.x = 1.5f;
    t.y = -0.5f;
    t.angle_deg = 25;
    return t;
}

ProjectileSpec projectile_of(const PixelBlueprint& bp) {
    // The projectile's sizes are derived from the cell list here, so a wrong count also reaches
    // the readers that use those sizes.
    return ProjectileSpec::from_blueprint(bp, -2, 1, 1.2f, -10);
}

// Each reader turns its answer into text, which lets bounds, masses, particle positions and hit
// maps go through one comparison.
struct Reader {
    const char* what;
    std::function<std::string(const PixelBlueprint&)> read;
};

const std::vector<Reader>& readers() {
    // Built on the first call and kept, so the returned reference stays valid and the loop over
    // cuts can ask for the list again at no cost.
    static const std::vector<Reader> all = {
        {"occupied box",
         [](const PixelBlueprint& bp) {
             const auto b = bp.occupied_bounds();
             // A list without occupied cells has no box at all; the optional must be tested before
             // its fields are read.
             if (!b) return std::string("none");
             return std::to_string(b->min_x) + ' ' + std::to_string(b->min_y) + ' ' +
                    std::to_string(b->max_x) + ' ' + std::to_string(b->max_y);
         }},
        {"cells, and beyond the grid",
         [](const PixelBlueprint& bp) {
             std::string out;
             // Two cells beyond each side of the grid are read as well. get takes signed
             // coordinates, while cell takes unsigned ones: without the test below, -1 would turn
             // into a huge index.
             for (int y = -2; y < static_cast<int>(bp.height) + 2; ++y)
                 for (int x = -2; x < static_cast<int>(bp.width) + 2; ++x) {
                     out += std::to_string(bp.get(x, y).value) + ' ';
                     if (x >= 0 && y >= 0)
                         out += std::to_string(bp.cell(static_cast<std::size_t>(x),
                                                       static_cast<std::size_t>(y))
                                                   .value) +
                                ' ';
                 }
             return out;
         }},
        {"grid cells",
         [](const PixelBlueprint& bp) {
             // The text is padded to 24 x 16 = 384 entries: a list of 240 gets 144 empty ones. For
             // a list of 424 the padding adds nothing, so grid_cells itself must leave out the
             // last 40 or the text grows too long.
             std::string out;
             for (MaterialId m : bp.grid_cells()) out += std::to_string(m.value) + ' ';
             // A short list's grid cells are its own; the rest read empty.
             for (std::size_t i = bp.grid_cells().size(); i < bp.width * bp.height; ++i)
                 out += std::to_string(blueprint_cell_empty.value) + ' ';
             return out;
         }},
        {"text", [](const PixelBlueprint& bp) { return bp.serialize_text(); }},
        {"target mass",
         [](const PixelBlueprint& bp) { return hex(target_of(bp).estimate_mass()); }},
        {"self-gravity",
         [](const PixelBlueprint& bp) {
             // Target and projectile go into separate scenes; in a shared one, either body could
             // switch gravity on and hide the other's miss.
             SceneSpec as_target, as_projectile;
             as_target.targets = {target_of(bp)};
             as_projectile.projectiles = {projectile_of(bp)};
             return std::to_string(as_target.effective_self_gravity().on) +
                    std::to_string(as_projectile.effective_self_gravity().on);
         }},
        {"projectile sizes",
         [](const PixelBlueprint& bp) {
             const ProjectileSpec p = projectile_of(bp);
             return hex(p.size_a) + hex(p.size_b);
         }},
        {"2D body at every level",
         [](const PixelBlueprint& bp) {
             std::string out;
             for (float dx : {0.46f, 0.35f, 0.21f}) {
                 ContinuumWorld w(dx);
                 const SpawnResult r = bp.spawn_into(w, {1, 2}, 0.4f, {0.1f, 0}, 300);
                 // The error text goes in too, so a refusal on one side cannot pass as a body
                 // without particles. The materials are appended as raw bytes, one per particle.
                 out += r.error + places(w.pos) + std::string(w.material.begin(), w.material.end());
             }
             return out;
         }},
        {"3D slab and revolved body",
         [](const PixelBlueprint& bp) {
             // Both bodies share a world, with the revolved one moved to x = 9. They are spawned
             // in separate statements because the order fixes the particle order in the text.
             ContinuumWorld3D w(0.6f);
             const SpawnResult a =
                 spawn_blueprint_extruded_3d(w, bp, {0, 0, 0}, {0, 0, 0}, 0.3f, 293);
             const SpawnResult b =
                 spawn_blueprint_revolved_3d(w, bp, {9, 0, 0}, {0, 0, 0}, 0.3f, 293);
             return a.error + b.error + places(w.pos) +
                    std::string(w.material.begin(), w.material.end());
         }},
        {"3D volume estimate",
         [](const PixelBlueprint& bp) {
             SceneSpec s;
             s.targets = {target_of(bp)};
             s.projectiles = {projectile_of(bp)};
             return hex(estimate_scene_volume_3d(s));
         }},
        {"staging proxies",
         [](const PixelBlueprint& bp) {
             // The positions repeat those set in target_of and projectile_of; change them
             // together, or the query grid no longer surrounds the body.
             return proxy_text(BodyProxy::from_target(target_of(bp), 0.46f), {1.5f, -0.5f}) +
                    proxy_text(BodyProxy::from_projectile(projectile_of(bp), 0.21f), {-2, 1});
         }},
        {"pick tests",
         [](const PixelBlueprint& bp) {
             std::string out;
             for (float x = -8; x <= 8; x += 0.5f)
                 for (float y = -6; y <= 6; y += 0.5f) {
                     out += target_contains(target_of(bp), {x, y}) ? 't' : '-';
                     out += projectile_contains(projectile_of(bp), {x, y}) ? 'p' : '-';
                 }
             return out;
         }},
        {"scenes built in 2D and 3D",
         [](const PixelBlueprint& bp) {
             SceneSpec s;
             s.targets = {target_of(bp)};
             s.projectiles = {projectile_of(bp)};
             // At x = -2 the two drawings, about 6.3 cm wide, would overlap; at -9 they stand
             // clear of the target at 1.5.
             s.projectiles[0].x = -9;
             const WorldBuildResult two = s.build_world(0.35f);
             const World3DBuildResult three = build_world_3d_from_scene(s, 1.0f);
             // The 2D world may be absent after a failed build, so it is tested before its
             // positions are read. The gravity strength at the end shows whether the 3D build saw
             // the attractor cell.
             return two.error + (two.world ? places(two.world->pos) : "") + three.error +
                    places(three.world.pos) + hex(three.world.self_gravity_g);
         }},
    };
    return all;
}

TEST(ShortCellList, EveryReaderSeesTheWholeGridWithTheMissingCellsEmpty) {
    const PixelBlueprint full = design();
    const std::size_t w = full.width;
    struct Cut {
        const char* what;
        std::size_t keep;  // entries kept; more than the grid adds entries
    };
    // With 24 columns the kept counts are 240, 179, 0, 384 and 424. The second one ends inside a
    // row: columns 0 to 10 of row 7 remain and column 11 onwards is missing, which a reader that
    // checks whole rows would get wrong.
    const Cut cuts[] = {
        {"rows 0 to 9", 10 * w},  // the attractor row is lost
        {"in the middle of row 7", 7 * w + 11},
        {"an empty list", 0},
        {"the whole grid", 16 * w},
        {"entries past the grid", 16 * w + 40},  // attractors that belong to no cell
    };
    for (const Cut& cut : cuts) {
        PixelBlueprint listed = full;
        // The attractor fill is used when the list grows, for the last cut alone; there a reader
        // that walks the list instead of the grid would count 40 extra cells.
        listed.cells.resize(cut.keep, M(mat::ATTR));
        // Asks for the spare capacity to be released. Otherwise the removed cells could still lie
        // behind the shortened list, and a read past its end might return them unnoticed.
        listed.cells.shrink_to_fit();
        PixelBlueprint whole = full;
        // Builds the reference design: same length as the grid, with blanks from the cut onwards.
        // When the cut keeps 384 entries or more the loop does not run and the reference is the
        // full design.
        for (std::size_t i = cut.keep; i < whole.cells.size(); ++i)
            whole.cells[i] = blueprint_cell_empty;
        for (const Reader& r : readers())
            EXPECT_EQ(r.read(listed), r.read(whole)) << r.what << ", cut " << cut.what;
    }
    // The cut matters: without its lower rows the design weighs less and
    // holds no attractor.
    PixelBlueprint top = full;
    // Without this check, readers that ignored the cells altogether would agree on both designs
    // and pass the loop above.
    top.cells.resize(10 * w);
    EXPECT_LT(target_of(top).estimate_mass(), target_of(full).estimate_mass());
    SceneSpec s;
    s.targets = {target_of(top)};
    EXPECT_FALSE(s.effective_self_gravity().on);
    s.targets = {target_of(full)};
    EXPECT_TRUE(s.effective_self_gravity().on);
}

}  // namespace
}  // namespace quilm
