// The scene model: shape codes, mass estimates, which scenes switch
// self-gravity on, projectiles sized from drawings, and that copies are deep
// and equality looks at every field in order.
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quilm {
namespace {

using namespace target_kind;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float PI = 3.1415927f;

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}
// Expected masses take the density from the same table as the code under test, so editing a
// material does not break them; the geometry is what is being checked. The id indexes the table
// directly and must be a valid material.
float rho(std::uint8_t id) {
    return MATERIALS[id].rho0;
}

// Fills columns x0 to x0 + cols - 1 and rows y0 to y0 + rows - 1 of a 64 x 64 grid. Callers keep
// the block inside it, since the cell counts they expect depend on no cell being lost.
PixelBlueprint block(std::size_t x0, std::size_t y0, std::size_t cols, std::size_t rows,
                     std::uint8_t m = mat::RHA) {
    PixelBlueprint bp = PixelBlueprint::new_empty("block", 64, 64);
    for (std::size_t y = y0; y < y0 + rows; ++y)
        for (std::size_t x = x0; x < x0 + cols; ++x)
            bp.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), M(m));
    return bp;
}

TEST(ProjectileShape, TextCodesRoundTripAndAreExact) {
    // The numbers are written out rather than taken from the enumerators, so reordering the
    // enumeration fails here instead of silently changing what a code means.
    const std::pair<const char*, int> codes[] = {
        {"BLUEPRINT", 0}, {"ASTEROID", 1}, {"SPHERE", 2}, {"ELLIPSE", 3}, {"RING", 4},
        {"ROD", 5},       {"SLUG", 6},     {"WEDGE", 7},  {"JET", 8},
    };
    for (const auto& [text, code] : codes) {
        const auto s = ProjectileShape::from_code(text);
        // The result is optional and is dereferenced on the next line, so a failed lookup has to
        // end the test here.
        ASSERT_TRUE(s) << text;
        EXPECT_EQ(s->value, code) << text;
        EXPECT_EQ(s->code(), text);
    }
    // Matching must not fold case, trim blanks or a newline, accept a plural, or stop at a known
    // prefix as BLUEPRINT2 would allow.
    for (const char* bad : {"rod", "Rod", " ROD", "ROD ", "RODS", "", "JET\n", "BLUEPRINT2"})
        EXPECT_FALSE(ProjectileShape::from_code(bad)) << '"' << bad << '"';
}

TEST(TargetSpec, MassEstimates) {
    PixelBlueprint drawn = block(2, 3, 5, 2);
    // The copper cell lies apart from the 5 x 2 steel block, so the estimate must add up materials
    // cell by cell: ten steel cells and one copper cell, at 0.35 x 0.35 = 0.1225 cm2 each.
    drawn.set(0, 0, M(mat::CU));
    struct Case {
        const char* what;
        TargetKind kind;
        float mass;
    };
    // Ring: the inner radius is 5 - 1 = 4, giving 25 - 16; a wall of 7 would make it negative, so
    // it stops at 0 and leaves the full disc. A negative box keeps its negative product, without
    // clamping. Planet shells are thicknesses, added outwards: 0.5 + 3 = 3.5, squared 12.25. An
    // empty drawing weighs 1, whereas a composite or planet without parts weighs 0.
    const Case cases[] = {
        {"box", Box{10, 5, M(mat::RHA)}, 10.0f * 5.0f * rho(mat::RHA)},
        {"negative box", Box{-2, 5, M(mat::RHA)}, -2.0f * 5.0f * rho(mat::RHA)},
        {"ellipse", Ellipse{3, 2, M(mat::AL)}, 3.0f * PI * 2.0f * rho(mat::AL)},
        {"ring", Ring{5, 1, M(mat::CU)}, (25.0f - 16.0f) * PI * rho(mat::CU)},
        {"ring with a wall past its radius is a disc", Ring{5, 7, M(mat::CU)},
         25.0f * PI * rho(mat::CU)},
        {"wedge", Wedge{4, 6, M(mat::GLASS)}, 4.0f * 0.5f * 6.0f * rho(mat::GLASS)},
        {"composite", Composite{{{2, M(mat::RHA)}, {1, M(mat::RUB)}}, 10},
         2.0f * 10.0f * rho(mat::RHA) + 1.0f * 10.0f * rho(mat::RUB)},
        {"composite without layers", Composite{{}, 10}, 0.0f},
        // The core is raised to 0.5 cm, so the outer radius is 3.5.
        {"planet", Planet{{{0.2f, 293, M(mat::FENI)}, {3, 293, M(mat::ROCK)}}},
         0.25f * PI * rho(mat::FENI) + (12.25f - 0.25f) * PI * rho(mat::ROCK)},
        {"planet without shells", Planet{}, 0.0f},
        {"blueprint", Blueprint{drawn}, 10 * (rho(mat::RHA) * 0.1225f) + rho(mat::CU) * 0.1225f},
        {"empty blueprint", Blueprint{PixelBlueprint::new_empty("e", 8, 8)}, 1.0f},
    };
    for (const Case& c : cases) {
        TargetSpec t;
        t.kind = c.kind;
        // The tolerance scales with the expected mass, and fabs keeps it positive for the negative
        // box. Where the expected mass is 0 the tolerance is 0 too, so those results must be
        // exact.
        EXPECT_NEAR(t.estimate_mass(), c.mass, std::fabs(c.mass) * 1e-6f) << c.what;
    }
}

TEST(SceneSpec, EffectiveSelfGravity) {
    auto target = [](TargetKind k) {
        TargetSpec t;
        t.kind = std::move(k);
        return t;
    };
    auto projectile = [](ProjectileShape shape, std::uint8_t m, std::uint8_t core) {
        ProjectileSpec p;
        p.shape = shape;
        p.material = M(m);
        p.core_material = M(core);
        return p;
    };
    // When gravity is off the strength reads 0 as well, even though the scene still stores its own
    // grav_g of 7.0e-5.
    const SelfGravitySetting off{false, 0.0f};

    SceneSpec empty;
    EXPECT_EQ(empty.grav_g, 7.0e-5f);
    EXPECT_FALSE(empty.self_gravity);
    EXPECT_EQ(empty.effective_self_gravity(), off);

    SceneSpec asked;
    asked.self_gravity = true;
    EXPECT_EQ(asked.effective_self_gravity(), (SelfGravitySetting{true, 7.0e-5f}));
    // A strength that is not above zero is replaced by 7.5e-5, which differs from the stored
    // default of 7.0e-5. NaN belongs in the list because a plain test for g <= 0 would let it
    // through.
    for (float g : {0.0f, -1.0f, NaN}) {
        asked.grav_g = g;
        EXPECT_EQ(asked.effective_self_gravity(), (SelfGravitySetting{true, 7.5e-5f})) << g;
    }

    // A gravity material anywhere a body is built from switches it on.
    SceneSpec comp;
    // The attractor is in the second layer, so a search that stopped at the first would miss it.
    // The scene never asks for gravity itself: the material switches it on, and grav_g still sets
    // the strength when it is positive.
    comp.targets.push_back(target(Composite{{{1, M(mat::RHA)}, {1, M(mat::ATTR)}}, 5}));
    comp.grav_g = 0;
    EXPECT_EQ(comp.effective_self_gravity(), (SelfGravitySetting{true, 7.5e-5f}));
    comp.grav_g = 3e-5f;
    EXPECT_EQ(comp.effective_self_gravity(), (SelfGravitySetting{true, 3e-5f}));

    // Attractor and repeller both count. The planet carries its repeller in the outer shell and
    // the drawing holds a single attractor cell, so the search has to go through whole lists.
    const TargetKind switching[] = {
        Box{1, 1, M(mat::REPL)},
        Ellipse{1, 1, M(mat::ATTR)},
        Ring{1, 1, M(mat::ATTR)},
        Wedge{1, 1, M(mat::REPL)},
        Planet{{{1, 293, M(mat::ROCK)}, {1, 293, M(mat::REPL)}}},
        Blueprint{block(3, 3, 1, 1, mat::ATTR)},
    };
    // A fresh scene per kind keeps one body from switching gravity on for the next; the printed
    // index names the variant alternative that failed.
    for (const TargetKind& k : switching) {
        SceneSpec s;
        s.targets.push_back(target(k));
        EXPECT_TRUE(s.effective_self_gravity().on) << k.index();
    }

    SceneSpec sphere_core;
    // A sphere is built without a core, so its core material must not count. The asteroid below
    // does use its core, and the same attractor there switches gravity on.
    sphere_core.projectiles.push_back(projectile(ProjectileShape::Sphere, mat::RHA, mat::ATTR));
    EXPECT_EQ(sphere_core.effective_self_gravity(), off);
    SceneSpec asteroid_core;
    asteroid_core.projectiles.push_back(
        projectile(ProjectileShape::Asteroid, mat::ROCK, mat::ATTR));
    EXPECT_TRUE(asteroid_core.effective_self_gravity().on);
    SceneSpec mantle;
    mantle.projectiles.push_back(projectile(ProjectileShape::Rod, mat::REPL, mat::RHA));
    EXPECT_TRUE(mantle.effective_self_gravity().on);

    // A drawing counts only on a blueprint projectile.
    ProjectileSpec drawn = projectile(ProjectileShape::Blueprint, mat::RHA, mat::RHA);
    drawn.blueprint = block(1, 1, 2, 2, mat::ATTR);
    SceneSpec with_drawing;
    with_drawing.projectiles.push_back(drawn);
    EXPECT_TRUE(with_drawing.effective_self_gravity().on);
    // The drawing stays attached after the shape changes; it must then be ignored, since a rod is
    // not built from it.
    with_drawing.projectiles[0].shape = ProjectileShape::Rod;
    EXPECT_EQ(with_drawing.effective_self_gravity(), off);
}

TEST(ProjectileSpec, FromBlueprintSizesFromTheOccupiedBox) {
    struct Case {
        std::size_t cols, rows;
        float size_a, size_b;
    };
    // 0.606 cm of half height is raised to 1 cm; 20 rows keep 3.0310887.
    const Case cases[] = {{10, 4, 3.5f, 1.0f}, {40, 20, 14.0f, 3.0310887f}, {1, 1, 2.0f, 1.0f}};
    // size_a is the full width and size_b half the height. Ten columns give 10 x 0.35 = 3.5 cm; a
    // single one gives 0.35 and is raised to 2. Twenty rows give 20 x 0.35 x 0.8660254 / 2 = 3.031
    // cm.
    for (const Case& c : cases) {
        // The block is placed away from the grid's origin, so sizes counted from column or row 0
        // would come out too large.
        PixelBlueprint bp = block(7, 9, c.cols, c.rows);
        bp.name = "Dart";
        const ProjectileSpec p = ProjectileSpec::from_blueprint(bp, 1.5f, -2, 1.2f, 30);
        EXPECT_FLOAT_EQ(p.size_a, c.size_a) << c.cols;
        EXPECT_FLOAT_EQ(p.size_b, c.size_b) << c.rows;
        EXPECT_EQ(p.name, "Dart");
        EXPECT_EQ(p.shape, ProjectileShape::Blueprint);
        EXPECT_EQ(p.x, 1.5f);
        EXPECT_EQ(p.y, -2.0f);
        EXPECT_EQ(p.speed_kms, 1.2f);
        EXPECT_EQ(p.angle_deg, 30.0f);
        // These four are not arguments of from_blueprint; they must keep the projectile's
        // defaults.
        EXPECT_EQ(p.material, M(mat::RHA));
        EXPECT_EQ(p.core_material, M(mat::COMPB));
        EXPECT_EQ(p.core_fraction, 0.45f);
        EXPECT_EQ(p.temperature_k, 293.0f);
        ASSERT_TRUE(p.blueprint);
        EXPECT_EQ(*p.blueprint, bp);
    }
    // With no occupied cell the sizes fall back to 4 and 2 cm. They do not come from the grid,
    // whose 8 columns would make 2.8 cm.
    const ProjectileSpec empty =
        ProjectileSpec::from_blueprint(PixelBlueprint::new_empty("e", 8, 8), 0, 0, 0, 0);
    EXPECT_EQ(empty.size_a, 4.0f);
    EXPECT_EQ(empty.size_b, 2.0f);
}

TEST(SceneSpec, CopiesAreDeepAndEqualityIsFieldWise) {
    SceneSpec a;
    TargetSpec t;
    t.name = "Hull";
    t.kind = Composite{{{2, M(mat::RHA)}, {1, M(mat::RUB)}}, 10};
    a.targets.push_back(t);
    // The spec is reused for the second target. The push above stored a copy, so the first target
    // keeps its name and layers.
    t.name = "Bunker";
    t.kind = Blueprint{block(1, 1, 3, 3, mat::CONC)};
    a.targets.push_back(t);
    a.projectiles.push_back(ProjectileSpec::from_blueprint(block(0, 0, 4, 2), -10, 0, 1.0f, 0));

    SceneSpec b = a;
    EXPECT_EQ(a, b);

    // Changing the copy's drawings leaves the original alone.
    std::get<Blueprint>(b.targets[1].kind).blueprint.set(1, 1, M(mat::CU));
    EXPECT_NE(a, b);
    EXPECT_EQ(std::get<Blueprint>(a.targets[1].kind).blueprint.get(1, 1), M(mat::CONC));
    // Assigning the original again undoes the previous edit, so each check below sees one
    // difference at a time.
    b = a;
    b.projectiles[0].blueprint->set(0, 0, blueprint_cell_empty);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.projectiles[0].blueprint->get(0, 0), M(mat::RHA));

    // Order matters in every list.
    b = a;
    std::swap(b.targets[0], b.targets[1]);
    EXPECT_NE(a, b);
    b = a;
    // This refers into b, not into a copy, so the swap changes b's own layers. Two layers of
    // different thickness and material make the order visible.
    auto& layers = std::get<Composite>(b.targets[0].kind).layers;
    std::swap(layers[0], layers[1]);
    EXPECT_NE(a, b);

    // Same fields in another kind differ; so do scalars and the optional drawing.
    TargetSpec box, ellipse;
    // Both kinds hold 2, 3 and RHA, so comparing the stored numbers without the variant's
    // alternative would call them equal.
    box.kind = Box{2, 3, M(mat::RHA)};
    ellipse.kind = Ellipse{2, 3, M(mat::RHA)};
    EXPECT_NE(box, ellipse);
    b = a;
    b.self_gravity = true;
    EXPECT_NE(a, b);
    b = a;
    b.projectiles[0].blueprint.reset();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quilm
