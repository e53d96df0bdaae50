// Picking a staged body under a point: the draw order (projectiles over
// targets, later bodies over earlier ones), each shape's outline with its
// tolerance in the body's own frame, and drawn designs measured by their
// occupied cells, including designs whose cell list is shorter than their
// grid.
#include "scene/scene_hit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilm {
namespace {

// Fields not passed here, such as velocity and temperature, keep the TargetSpec defaults. The kind
// is taken by value and moved in, so a temporary Box or Blueprint needs no second copy.
TargetSpec target(TargetKind kind, float x = 0, float y = 0, float angle = 0) {
    TargetSpec t;
    t.name = "T";
    t.kind = std::move(kind);
    t.x = x;
    t.y = y;
    t.angle_deg = angle;
    return t;
}

// For the rod and drawn cases below, a is the full length along the flight and b the half height,
// so a = 10 reaches 5 cm either side of the centre.
ProjectileSpec projectile(ProjectileShape shape, float a, float b, float x = 0, float y = 0,
                          float angle = 0) {
    ProjectileSpec p;
    p.name = "P";
    p.shape = shape;
    p.size_a = a;
    p.size_b = b;
    p.x = x;
    p.y = y;
    p.angle_deg = angle;
    return p;
}

// A design with a filled block of cols x rows cells in a larger grid.
PixelBlueprint block(std::size_t cols, std::size_t rows) {
    // The block starts at column 10, row 5, away from the grid's corner and off its centre. Were
    // the design measured by its 64 x 48 grid, the cases near its edges would come out
    // differently. The loops do no range check of their own: up to 54 columns and 43 rows fit.
    PixelBlueprint bp = PixelBlueprint::new_empty("B", 64, 48);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < cols; ++x)
            bp.set(static_cast<int>(10 + x), static_cast<int>(5 + y), MaterialId{mat::RHA});
    return bp;
}

// List order is draw order within each kind, so the position of a body in these vectors decides
// both who wins and which index is expected.
SceneSpec with(std::vector<TargetSpec> t, std::vector<ProjectileSpec> p = {}) {
    SceneSpec s;
    s.targets = std::move(t);
    s.projectiles = std::move(p);
    return s;
}

// The expected hit carries the index of the body in its own list and the body's position, not the
// point that was tested: a ring at (10, 0) picked at (25.4, 0) gives (10, 0).
struct HitCase {
    std::string name;
    SceneSpec scene;
    glm::vec2 point;
    SceneHit want;
};

TEST(HitTestScene, PicksTheBodyDrawnOnTopWithinEachOutline) {
    using target_kind::Blueprint;
    using target_kind::Box;
    using target_kind::Composite;
    using target_kind::Ellipse;
    using target_kind::Planet;
    using target_kind::Ring;
    const MaterialId rha{mat::RHA};
    // Half extents are 4 and 24 cm, so the plate lies under both (0.5, 0) and (0, 20), while the
    // ball reaches the first point alone. The pair of cases thus separates draw order from plain
    // containment.
    const TargetSpec plate = target(Box{8, 48, rha});
    const ProjectileSpec ball = projectile(ProjectileShape::Sphere, 1.2f, 1.2f);
    ProjectileSpec drawn = ProjectileSpec::from_blueprint(block(20, 10), 0, 0, 1, 0);
    // The copy owns its drawing, so the cut below leaves the other design whole. Its size fields
    // were computed from the ten rows (half height 1.516 cm) and are now stale: using them would
    // reach 1.516 + 1.8 = 3.316 and wrongly hit at y = 2.4.
    ProjectileSpec short_list = drawn;
    // Only the first eight rows of the grid survive: the block (rows 5 to
    // 14) keeps three rows.
    short_list.blueprint->cells.resize(64 * 8);
    // With no drawing to measure, the size fields decide: 6 / 2 + 1.5 = 4.5 cm along x and 2 + 1.8
    // = 3.8 cm along y, which just takes in the point (4.4, 3.7).
    ProjectileSpec no_design = projectile(ProjectileShape::Blueprint, 6, 2);
    // Points sit about 0.1 cm either side of an edge. Ring: 10 + 14 + 1.5 = 25.5, so 25.4 hits and
    // 25.6 misses. The 8 x 2 box turned by 90 degrees reaches 4 + 1.5 = 5.5 along y and 2.5 along
    // x; unturned, both results would flip. Composite: (4 + 6) / 2 + 1.5 = 6.5. Planet: 5.5 + 7.5
    // + 1.5 = 14.5. The empty design is hit at a corner, so it answers as a square, not a disc.
    const std::vector<HitCase> cases = {
        {"projectile over a target",
         with({plate}, {ball}),
         {0.5f, 0},
         scene_hit::Projectile{0, {0, 0}}},
        {"target beside the projectile",
         with({plate}, {ball}),
         {0, 20},
         scene_hit::Target{0, {0, 0}}},
        {"later target over earlier",
         with({plate, target(Box{8, 48, rha}, 1, 0)}),
         {0, 0},
         scene_hit::Target{1, {1, 0}}},
        {"ring hole picks the ring",
         with({target(Ring{14, 3.2f, rha}, 10, 0)}),
         {10, 0},
         scene_hit::Target{0, {10, 0}}},
        {"ring edge plus tolerance",
         with({target(Ring{14, 3.2f, rha}, 10, 0)}),
         {25.4f, 0},
         scene_hit::Target{0, {10, 0}}},
        {"beyond the ring",
         with({target(Ring{14, 3.2f, rha}, 10, 0)}),
         {25.6f, 0},
         scene_hit::None{}},
        {"box turned upright, along its axis",
         with({target(Box{8, 2, rha}, 0, 0, 90)}),
         {0, 5.4f},
         scene_hit::Target{0, {0, 0}}},
        {"box turned upright, across it",
         with({target(Box{8, 2, rha}, 0, 0, 90)}),
         {3.9f, 0},
         scene_hit::None{}},
        {"ellipse tip",
         with({target(Ellipse{10, 4, rha})}),
         {11.4f, 0},
         scene_hit::Target{0, {0, 0}}},
        {"outside the ellipse", with({target(Ellipse{10, 4, rha})}), {0, 5.6f}, scene_hit::None{}},
        {"composite by its layers",
         with({target(Composite{{{4, rha}, {6, rha}}, 20})}),
         {6.4f, 9},
         scene_hit::Target{0, {0, 0}}},
        {"past the composite",
         with({target(Composite{{{4, rha}, {6, rha}}, 20})}),
         {6.6f, 0},
         scene_hit::None{}},
        {"planet by its shells",
         with({target(Planet{{{5.5f, 900, rha}, {7.5f, 400, rha}}})}),
         {0, -14.4f},
         scene_hit::Target{0, {0, 0}}},
        {"empty design target",
         with({target(Blueprint{PixelBlueprint::new_empty("E", 64, 64)})}),
         {3.4f, -3.4f},
         scene_hit::Target{0, {0, 0}}},
        {"empty design target, outside",
         with({target(Blueprint{PixelBlueprint::new_empty("E", 64, 64)})}),
         {3.6f, 0},
         scene_hit::None{}},
        // 10 x 4 cells: half-width 1.75 cm, half-height 0.606 cm, plus 1.5.
        {"design target by its cells",
         with({target(Blueprint{block(10, 4)})}),
         {3.2f, 2.0f},
         scene_hit::Target{0, {0, 0}}},
        {"design target, not its grid",
         with({target(Blueprint{block(10, 4)})}),
         {3.3f, 0},
         scene_hit::None{}},
        // 20 x 10 cells: 3.5 cm + 1.5 across, 1.516 cm + 1.8 along y.
        {"design projectile", with({}, {drawn}), {4.9f, 3.3f}, scene_hit::Projectile{0, {0, 0}}},
        {"design projectile, outside", with({}, {drawn}), {5.1f, 0}, scene_hit::None{}},
        // Three rows left: 0.455 cm + 1.8 along y.
        {"short cell list counts as empty",
         with({}, {short_list}),
         {0, 2.2f},
         scene_hit::Projectile{0, {0, 0}}},
        {"short cell list, outside", with({}, {short_list}), {0, 2.4f}, scene_hit::None{}},
        {"design projectile without a design",
         with({}, {no_design}),
         {4.4f, 3.7f},
         scene_hit::Projectile{0, {0, 0}}},
        {"rod turned by its flight",
         with({}, {projectile(ProjectileShape::Rod, 10, 1, 0, 0, 90)}),
         {2.9f, 6.4f},
         scene_hit::Projectile{0, {0, 0}}},
        {"rod turned, past its nose",
         with({}, {projectile(ProjectileShape::Rod, 10, 1, 0, 0, 90)}),
         {0, 6.6f},
         scene_hit::None{}},
    };
    for (const HitCase& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the name tells which row
        // failed. Equality covers the kind of hit as well as its index and position.
        EXPECT_EQ(hit_test_scene(c.scene, c.point), c.want) << c.name;
    }
}

}  // namespace
}  // namespace quilm
