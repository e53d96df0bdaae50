// Staging proxies: per-kind node counts, masses and radii, the degenerate
// bodies that must still keep a mass node, the bounded outlines of huge or
// drawn bodies, and the sampling helpers' totals.
#include "scene/proxy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quilm {
namespace {

using namespace target_kind;

// Wraps a raw id from mat:: in a MaterialId, so the case tables below can name materials inline.
MaterialId M(std::uint8_t id) { return MaterialId{id}; }

// Builds a target at (3, -2) instead of the origin. The centre check then means something, and the
// node and outline checks near zero show that those points are stored relative to the centre.
TargetSpec target(TargetKind k, float angle = 0) {
    TargetSpec t;
    t.kind = std::move(k);
    t.x = 3;
    t.y = -2;
    t.angle_deg = angle;
    return t;
}

// Defaults to sizes 6 and 1, launched at 2 km/s straight up (90 degrees). No blueprint is set, so
// a Blueprint shape made here has no drawing unless the test adds one.
ProjectileSpec projectile(ProjectileShape shape, float a = 6, float b = 1) {
    ProjectileSpec p;
    p.shape = shape;
    p.size_a = a;
    p.size_b = b;
    p.speed_kms = 2;
    p.angle_deg = 90;
    return p;
}

// Adds up the node masses. The tests compare the sum with the body's own mass, because splitting a
// body into nodes must neither lose nor add mass beyond float rounding.
float node_mass(const BodyProxy& p) {
    float m = 0;
    for (const MassNode& n : p.mass_nodes) m += n.mass;
    return m;
}

TEST(BodyProxy, TargetKindsHaveTheirSampleCountsAndShapes) {
    // A zero in nodes or outline means that the count is not pinned and its check is skipped. A
    // zero in edges or shape is a real expected value, as both are compared in each case. shape is
    // the index of the alternative held by the shape variant.
    struct Case {
        std::string name;
        TargetKind kind;
        std::size_t nodes, outline, edges, shape;
        float radius;
    };
    // The radii follow from the sizes. The 4 by 2 box reaches half its diagonal, 0.5 * sqrt(16 +
    // 4) = 2.236. The composite is 1 + 2 = 3 thick and 4 high, so 0.5 * sqrt(9 + 16) = 2.5. The
    // planet's shells add up to 3 + 2 = 5. The box's 18 outline points are 6 on each long side and
    // 3 on each short one, at about 0.7 cm a point.
    const Case cases[] = {
        {"box", Box{4, 2, M(mat::RHA)}, 16, 18, 4, 2, 0.5f * std::sqrt(20.0f)},
        {"ellipse", Ellipse{3, 2, M(mat::RHA)}, 13, 32, 0, 3, 3},
        {"ring", Ring{5, 1, M(mat::RHA)}, 16, 24, 0, 1, 5},
        {"wedge", Wedge{4, 2, M(mat::RHA)}, 1, 0, 3, 4, 0.5f * std::sqrt(20.0f)},
        {"composite", Composite{{{1, M(mat::RHA)}, {2, M(mat::AL)}}, 4}, 8, 0, 4, 2, 2.5f},
        {"planet", Planet{{{3, 293, M(mat::FENI)}, {2, 293, M(mat::ROCK)}}}, 0, 24, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned by 30 degrees, so the counts, radius and masses are shown not to depend on the
        // angle.
        const BodyProxy p = BodyProxy::from_target(target(c.kind, 30), 0.35f);
        if (c.nodes) {
            EXPECT_EQ(p.mass_nodes.size(), c.nodes);
        }
        // Still checked when the count is not pinned, as for the planet: a body without nodes
        // would carry no mass.
        EXPECT_FALSE(p.mass_nodes.empty());
        if (c.outline) {
            EXPECT_EQ(p.outline.size(), c.outline);
        }
        EXPECT_EQ(p.edges.size(), c.edges);
        EXPECT_EQ(p.shape.v.index(), c.shape);
        EXPECT_NEAR(p.radius, c.radius, 1e-5f);
        EXPECT_EQ(p.center, glm::vec2(3, -2));
        EXPECT_FALSE(p.is_projectile);
        EXPECT_NEAR(node_mass(p), p.mass, 1e-3f * p.mass);
        // None of the materials in this table is ATTR or REPL, so gravity sees the plain mass. The
        // weighted ones have their own test below.
        EXPECT_NEAR(p.grav_mass, p.mass, 1e-3f * p.mass);
    }
}

TEST(BodyProxy, ProjectileShapesHaveTheirSampleCountsAndShapes) {
    // Here the outline has a lower bound where the targets have an exact count. Zero nodes again
    // means the count is not pinned.
    struct Case {
        ProjectileShape shape;
        std::size_t nodes, outline_min, edges, shape_code;
    };
    // The Blueprint row has no drawing behind it and expects the same figures as Slug: 16 nodes, 4
    // edges and shape index 2.
    const Case cases[] = {
        {ProjectileShape::Blueprint, 16, 4, 4, 2}, {ProjectileShape::Asteroid, 0, 20, 0, 0},
        {ProjectileShape::Sphere, 0, 20, 0, 0},    {ProjectileShape::Ellipse, 16, 24, 0, 3},
        {ProjectileShape::Ring, 12, 20, 0, 1},     {ProjectileShape::Rod, 16, 8, 8, 4},
        {ProjectileShape::Slug, 16, 4, 4, 2},      {ProjectileShape::Wedge, 1, 3, 3, 4},
        {ProjectileShape::Jet, 16, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape.code()));
        const BodyProxy p = BodyProxy::from_projectile(projectile(c.shape), 0.35f);
        if (c.nodes) {
            EXPECT_EQ(p.mass_nodes.size(), c.nodes);
        }
        EXPECT_FALSE(p.mass_nodes.empty());
        EXPECT_LE(p.mass_nodes.size(), 81u);
        EXPECT_GE(p.outline.size(), c.outline_min);
        EXPECT_EQ(p.edges.size(), c.edges);
        EXPECT_EQ(p.shape.v.index(), c.shape_code);
        EXPECT_TRUE(p.is_projectile);
        // 0.5 g and 0.8 cm are the floors for projectiles; the tiny slug in the next test lands on
        // both exactly.
        EXPECT_GE(p.mass, 0.5f);
        EXPECT_GE(p.radius, 0.8f);
        EXPECT_NEAR(node_mass(p), p.mass, 1e-3f * p.mass);
        // Launched at 90 degrees, 2 km/s = 0.2 cm/us along +y.
        EXPECT_NEAR(p.velocity.x, 0, 1e-6f);
        EXPECT_NEAR(p.velocity.y, 0.2f, 1e-6f);
    }
}

TEST(BodyProxy, ProjectileMassesFollowTheirShapes) {
    const float rho = MATERIALS[mat::RHA].rho0;
    // Rod of sizes 6 and 1: 1.8 * 6 * 1 = 10.8 times the density.
    EXPECT_FLOAT_EQ(BodyProxy::from_projectile(projectile(ProjectileShape::Rod, 6, 1), 0.35f).mass,
                    1.8f * 6 * 1 * rho);
    // The sphere's mass comes from size_b as its radius, pi * 2 * 2 times the density. size_a is
    // zero here and must not matter.
    EXPECT_FLOAT_EQ(BodyProxy::from_projectile(projectile(ProjectileShape::Sphere, 0, 2), 0.35f).mass,
                    3.1415927f * 4 * rho);
    // Width 0.4 at least for the mass, 0.45 for the geometry; 0.5 g at least.
    const BodyProxy tiny = BodyProxy::from_projectile(projectile(ProjectileShape::Slug, 0.01f, 0.01f), 0.35f);
    EXPECT_FLOAT_EQ(tiny.mass, 0.5f);
    // std::get throws if the variant holds another shape, so this line also checks that a slug is
    // an oriented box.
    EXPECT_FLOAT_EQ(std::get<shape_geom::OrientedBox>(tiny.shape.v).half_extents.y, 0.45f);
    EXPECT_FLOAT_EQ(tiny.radius, 0.8f);
}

// A negative speed must be cut to zero; it must not launch the body backwards.
TEST(BodyProxy, NegativeSpeedGivesZeroVelocity) {
    ProjectileSpec p = projectile(ProjectileShape::Rod);
    p.speed_kms = -3;
    EXPECT_EQ(BodyProxy::from_projectile(p, 0.35f).velocity, glm::vec2(0, 0));
}

TEST(BodyProxy, GravityMaterialsWeighTheirNodes) {
    // Dividing by the mass cancels density and area, which leaves the material's gravity factor:
    // 3.5 for ATTR, and -3.5 for REPL below, where the gravitational mass is negative while the
    // inertial mass stays positive.
    EXPECT_NEAR(BodyProxy::from_target(target(Box{2, 2, M(mat::ATTR)}), 0.35f).grav_mass /
                    BodyProxy::from_target(target(Box{2, 2, M(mat::ATTR)}), 0.35f).mass,
                3.5f, 1e-4f);
    EXPECT_NEAR(BodyProxy::from_target(target(Ellipse{2, 2, M(mat::REPL)}), 0.35f).grav_mass /
                    BodyProxy::from_target(target(Ellipse{2, 2, M(mat::REPL)}), 0.35f).mass,
                -3.5f, 1e-4f);
    const Composite mix{{{1, M(mat::ATTR)}, {1, M(mat::REPL)}, {1, M(mat::RHA)}}, 2};
    const BodyProxy c = BodyProxy::from_target(target(mix), 0.35f);
    // Each layer is 1 thick and 2 high, hence the factor 2 before each density. The layers'
    // weights then add with their signs, so the repulsive layer cancels part of the attractive
    // one.
    const float a = 2 * MATERIALS[mat::ATTR].rho0, r = 2 * MATERIALS[mat::REPL].rho0,
                h = 2 * MATERIALS[mat::RHA].rho0;
    EXPECT_NEAR(c.grav_mass, 3.5f * a - 3.5f * r + h, 1e-3f);
}

TEST(BodyProxy, DegenerateTargetsKeepOneNodeAndDefinedFields) {
    // A zero semi-axis leaves no lattice point passing the inside test.
    for (const Ellipse e : {Ellipse{0, 2, M(mat::RHA)}, Ellipse{0, 0, M(mat::RHA)}, Ellipse{3, 0, M(mat::ATTR)}}) {
        const BodyProxy p = BodyProxy::from_target(target(e), 0.35f);
        // Fatal on failure, because the lines below index the first node.
        ASSERT_EQ(p.mass_nodes.size(), 1u);
        EXPECT_EQ(p.mass_nodes[0].x, 0);
        EXPECT_EQ(p.mass_nodes[0].y, 0);
        EXPECT_FLOAT_EQ(p.mass_nodes[0].mass, p.mass);
        // The single fallback node must keep the material's gravity factor; the third ellipse,
        // made of ATTR, covers that.
        EXPECT_FLOAT_EQ(p.grav_mass, p.mass * (e.material.value == mat::ATTR ? 3.5f : 1.0f));
        EXPECT_TRUE(std::isfinite(p.spread_sq));
    }
    // A composite without layers: one node, half extents (0, h/2), radius h/2.
    const BodyProxy c = BodyProxy::from_target(target(Composite{{}, 6}), 0.35f);
    ASSERT_EQ(c.mass_nodes.size(), 1u);
    // With no layers there is no area to weigh, so the body gets a mass of 1 instead of zero. The
    // fields are x, y, mass and gravitational mass.
    EXPECT_EQ(c.mass_nodes[0], (MassNode{0, 0, 1, 1}));
    EXPECT_EQ(std::get<shape_geom::OrientedBox>(c.shape.v).half_extents, glm::vec2(0, 3));
    EXPECT_FLOAT_EQ(c.radius, 3);
    // A wall past the radius gives a full disk ring: nodes at half the radius.
    const BodyProxy r = BodyProxy::from_target(target(Ring{4, 9, M(mat::RHA)}), 0.35f);
    // 4 - 9 would give an inner radius of -5; it is cut to 0. The nodes then sit at 2, midway
    // between 0 and the outer radius 4.
    EXPECT_EQ(std::get<shape_geom::Ring>(r.shape.v).inner_radius, 0);
    for (const MassNode& n : r.mass_nodes) EXPECT_NEAR(std::hypot(n.x, n.y), 2, 1e-5f);
    // Tiny box: still one outline point per side, radius at least 0.6.
    const BodyProxy b = BodyProxy::from_target(target(Box{0.1f, 0.1f, M(mat::RHA)}), 0.35f);
    EXPECT_EQ(b.outline.size(), 4u);
    // Half the diagonal of this box is about 0.07, far below the floor of 0.6 that applies.
    EXPECT_FLOAT_EQ(b.radius, 0.6f);
}

TEST(BodyProxy, ThinPlanetShellsDrawAtHalfACentimetre) {
    const BodyProxy p = BodyProxy::from_target(
        target(Planet{{{0.1f, 293, M(mat::FENI)}, {0.2f, 293, M(mat::ROCK)}}}), 0.35f);
    // Both shells are thinner than 0.5, so each is drawn at 0.5 and the circle gets 0.5 + 0.5 = 1.
    // The body's radius below is also 1, but through its own floor.
    EXPECT_FLOAT_EQ(std::get<shape_geom::Circle>(p.shape.v).radius, 1.0f);
    EXPECT_FLOAT_EQ(p.radius, 1.0f);  // true thickness 0.3, at least 1
    const BodyProxy none = BodyProxy::from_target(target(Planet{}), 0.35f);
    EXPECT_FLOAT_EQ(std::get<shape_geom::Circle>(none.shape.v).radius, 1.0f);
    EXPECT_NEAR(node_mass(none), none.mass, 1e-4f);
}

TEST(BodyProxy, HugeSidesAreSampledWithinTheirCap) {
    const BodyProxy p = BodyProxy::from_target(target(Box{1e6f, 1e6f, M(mat::RHA)}), 0.35f);
    // At 0.7 cm a point, a side of 1e6 cm would need about 1.4 million points, so all four sides
    // hit the cap.
    EXPECT_EQ(p.outline.size(), 4 * MAX_OUTLINE_POINTS_PER_SIDE);
    EXPECT_EQ(p.edges.size(), 4u);
    // Converting an infinite or NaN count to an integer is undefined in C++, so such sides must be
    // bounded before the conversion. The exact count is left open and just the bound is checked.
    const BodyProxy inf = BodyProxy::from_target(target(Box{INFINITY, NAN, M(mat::RHA)}), 0.35f);
    EXPECT_LE(inf.outline.size(), 4 * MAX_OUTLINE_POINTS_PER_SIDE);
    // A rod has 8 edges, hence eight times the cap per side.
    const BodyProxy rod = BodyProxy::from_projectile(projectile(ProjectileShape::Rod, 1e9f, 1e9f), 0.35f);
    EXPECT_LE(rod.outline.size(), 8 * MAX_OUTLINE_POINTS_PER_SIDE);
    // Ordinary sides are sampled in full: a 7 cm side at 0.7 cm gives 10 points.
    EXPECT_EQ(BodyProxy::from_target(target(Box{7, 7, M(mat::RHA)}), 0.35f).outline.size(), 40u);
}

TEST(BodyProxy, EmptyBlueprintFallsBackToASmallCircle) {
    TargetSpec t = target(target_kind::Blueprint{PixelBlueprint::new_empty("e", 16, 16)});
    const BodyProxy p = BodyProxy::from_target(t, 0.35f);
    ASSERT_EQ(p.outline.size(), 2u);
    EXPECT_EQ(p.outline[0], glm::vec2(1.5f, 0));
    EXPECT_EQ(p.outline[1], glm::vec2(-1.5f, 0));
    EXPECT_FLOAT_EQ(std::get<shape_geom::Circle>(p.shape.v).radius, 1.5f);
    ASSERT_EQ(p.mass_nodes.size(), 1u);
    EXPECT_FLOAT_EQ(p.mass_nodes[0].grav_mass, p.mass);
    // 2.828427 is 2 * sqrt(2), so the bounding radius is wider than the fallback circle of 1.5.
    EXPECT_FLOAT_EQ(p.radius, 2.828427f);
    // A grid whose cells do not fill it reads as empty instead of past its end.
    PixelBlueprint broken = PixelBlueprint::new_empty("b", 16, 16);
    // Leaves 3 cells in a 16 by 16 grid that needs 256. Getting the same radius as the empty
    // drawing shows that the fallback was taken.
    broken.cells.resize(3, M(mat::RHA));
    ProjectileSpec pr = projectile(ProjectileShape::Blueprint);
    pr.blueprint = broken;
    EXPECT_FLOAT_EQ(BodyProxy::from_projectile(pr, 0.35f).radius, 2.828427f);
}

TEST(BodyProxy, DrawnBodiesAreBoundedAndCarryTheirMass) {
    PixelBlueprint bp = PixelBlueprint::new_empty("slab", 64, 64);
    // Fills rows 5 to 44 and columns 3 to 59, that is 40 rows by 57 columns. The upper 15 rows are
    // ATTR, which is why the gravitational mass must exceed the mass below.
    for (int y = 5; y < 45; ++y)
        for (int x = 3; x < 60; ++x) bp.set(x, y, M(y < 20 ? mat::ATTR : mat::RHA));
    const BodyProxy p = BodyProxy::from_target(target(target_kind::Blueprint{bp}, 20), 0.35f);
    EXPECT_LE(p.outline.size(), MAX_BLUEPRINT_OUTLINE);
    EXPECT_EQ(p.mass_nodes.size(), 16u);
    EXPECT_NEAR(node_mass(p), p.mass, 1e-3f * p.mass);
    EXPECT_GT(p.grav_mass, p.mass);
    // The outline starts with the first cell of the top occupied row.
    const auto& s = std::get<shape_geom::Blueprint>(p.shape.v);
    const float c = std::cos(20 * 0.017453292f), sn = std::sin(20 * 0.017453292f);
    // Position of row 5, column 3 before rotation, at 0.35 cm a column and 0.8660254 of that a
    // row. Rows count downwards while y points up, so the row difference is taken the other way
    // round. The checks below turn this point by the body's 20 degrees.
    const float lx = (3 - s.center_col) * 0.35f + 0.35f * 0.5f, ly = (s.center_row - 5) * 0.8660254f * 0.35f;
    EXPECT_NEAR(p.outline[0].x, lx * c - ly * sn, 1e-4f);
    EXPECT_NEAR(p.outline[0].y, lx * sn + ly * c, 1e-4f);
    // The occupied extent, not the 64 by 64 grid, sets the radius: half of 40 rows is 6.06 cm,
    // half of 57 columns is 9.98 cm, and together they give about 11.67 cm.
    const float nr = 40, nc = 57;
    EXPECT_NEAR(p.radius, std::hypot(nr * 0.5f * 0.30310887f, nc * 0.5f * 0.35f), 1e-4f);
}

TEST(SampleNodes, DiskNodesSumToTheMassAndStayBounded) {
    // Zero, infinite and NaN radii are included because the sampler must still return between 1
    // and 81 nodes whose masses add up to the 10 passed in.
    for (float r : {0.0f, 0.3f, 1.0f, 7.0f, 1e5f, INFINITY, NAN}) {
        SCOPED_TRACE(r);
        const std::vector<MassNode> n = sample_disk_mass_nodes({{r * 0.4f, 8, 1}, {r, 3, 3.5f}}, r, 10);
        ASSERT_FALSE(n.empty());
        EXPECT_LE(n.size(), 81u);
        float m = 0;
        for (const MassNode& x : n) m += x.mass;
        EXPECT_NEAR(m, 10, 1e-3f);
    }
    // Half extents 2 and 1 with 16 nodes make a 4 by 4 grid: x runs from -1.5 to 1.5 in steps of
    // 1, y from -0.75 to 0.75 in steps of 0.5. A mass of 16 leaves 1 for each node, and the factor
    // -3.5 turns that into a gravitational mass of -3.5.
    const std::vector<MassNode> rect = sample_rect_mass_nodes(2, 1, 16, -3.5f, 1, 0);
    ASSERT_EQ(rect.size(), 16u);
    EXPECT_EQ(rect[0], (MassNode{-1.5f, -0.75f, 1, -3.5f}));
    EXPECT_EQ(rect[15], (MassNode{1.5f, 0.75f, 1, -3.5f}));
}

}  // namespace
}  // namespace quilm
