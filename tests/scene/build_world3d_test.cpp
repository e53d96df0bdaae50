// Building a 3D world from a scene: lattice counts of the slab and round
// kinds, every target kind and projectile shape, the particle budget and the
// size terms that must not defeat it, the ceilings, revolved and extruded
// drawings with their thin-feature rescue, repeatability, gravity and a
// short run of a built world.
#include "scene/build_world3d.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "scene/builtin_designs.hpp"
#include "scene/scene.hpp"

namespace quilm {
namespace {

using namespace target_kind;

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

TargetSpec target(TargetKind kind, float x = 0, float y = 0) {
    TargetSpec t;
    t.name = "T";
    t.kind = std::move(kind);
    t.x = x;
    t.y = y;
    return t;
}

ProjectileSpec projectile(ProjectileShape shape, float a, float b, MaterialId m = M(mat::WHA)) {
    ProjectileSpec p;
    p.name = "P";
    p.shape = shape;
    p.size_a = a;
    p.size_b = b;
    p.material = m;
    p.speed_kms = 2;
    return p;
}

SceneSpec scene_of(std::vector<TargetSpec> t, std::vector<ProjectileSpec> p = {}) {
    SceneSpec s;
    s.targets = std::move(t);
    s.projectiles = std::move(p);
    return s;
}

bool all_finite(const ContinuumWorld3D& w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        const glm::vec3 p = w.pos[i], v = w.vel[i];
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
              std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
              std::isfinite(w.rho[i]) && std::isfinite(w.pressure[i])))
            return false;
    }
    return true;
}

std::set<std::uint8_t> materials_of(const ContinuumWorld3D& w) {
    return {w.material.begin(), w.material.end()};
}

// Steel body with a one-cell fuze beside the axis, placed where no lattice
// point of spacing 1.0 or 1.3 lands on it but one lands next to it.
PixelBlueprint fuzed_design() {
    PixelBlueprint bp = PixelBlueprint::new_empty("fuzed", 24, 12);
    for (int x = 4; x < 20; ++x)
        for (int y = 3; y <= 8; ++y) bp.set(x, y, M(mat::RHA));
    bp.set(16, 6, M(mat::FUZE));
    return bp;
}

TEST(BuildWorld3D, SlabCountsAndSpacingRules) {
    // 11 points along x, 5 along y, 7 layers (D = 7 cm).
    const World3DBuildResult r =
        build_world_3d_from_scene(scene_of({target(Box{10, 4, M(mat::RHA)})}), 1.0f);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.world.size(), 385u);
    EXPECT_FLOAT_EQ(r.world.dx, 1.0f);
    EXPECT_EQ(r.world.telemetry.size(), 1u);

    EXPECT_FLOAT_EQ(extrusion_depth(4), 7.0f);
    EXPECT_FLOAT_EQ(extrusion_depth(30), 13.2f);
    EXPECT_FLOAT_EQ(extrusion_depth(100), 22.0f);

    // A scene whose volume is eight budgets is built at 2 cm, unless the floor is coarser.
    SceneSpec big = scene_of({target(Box{1000, 1000, M(mat::RHA)})});
    big.targets[0].kind = Box{8.0f * 112000.0f / (100.0f * 22.0f), 100, M(mat::RHA)};
    EXPECT_NEAR(scene_spacing_3d(big, 0.65f), 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(scene_spacing_3d(big, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(scene_spacing_3d(scene_of({target(Box{10, 4, M(mat::RHA)})}), 0.8f), 0.8f);
    EXPECT_FLOAT_EQ(scene_spacing_3d(SceneSpec{}, 1.3f), 1.3f);

    const World3DBuildResult empty = build_world_3d_from_scene(SceneSpec{}, 0.65f);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.world.size(), 0u);
    EXPECT_FLOAT_EQ(empty.world.dx, 0.65f);
    EXPECT_EQ(empty.world.self_gravity_g, 0.0f);
}

TEST(BuildWorld3D, EveryTargetKindBuildsItsBody) {
    struct Case {
        const char* name;
        TargetKind kind;
        std::set<std::uint8_t> materials;
    };
    PixelBlueprint drawn = BuiltinTargetBp::build(BuiltinTargetBp::ChobhamNera);
    std::set<std::uint8_t> drawn_materials;
    for (MaterialId m : drawn.cells)
        if (m.is_valid()) drawn_materials.insert(m.value);
    const std::vector<Case> cases = {
        {"box", Box{6, 8, M(mat::RHA)}, {mat::RHA}},
        {"ellipse", Ellipse{4, 3, M(mat::AL)}, {mat::AL}},
        {"ring", Ring{5, 1, M(mat::TI)}, {mat::TI}},
        {"wedge", Wedge{6, 6, M(mat::CONC)}, {mat::CONC}},
        {"composite",
         Composite{{{2, M(mat::RHA)}, {1, M(mat::RUB)}, {2, M(mat::B4C)}}, 6},
         {mat::RHA, mat::RUB, mat::B4C}},
        {"planet",
         Planet{{{3, 2500, M(mat::FENI)}, {3, 900, M(mat::ROCK)}}},
         {mat::FENI, mat::ROCK}},
        {"blueprint", Blueprint{drawn}, drawn_materials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetSpec t = target(c.kind, 3, -2);
        t.angle_deg = 30;
        t.vx = 0.01f;
        const World3DBuildResult r = build_world_3d_from_scene(scene_of({t}), 0.8f);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_GT(r.world.size(), 20u);
        EXPECT_TRUE(all_finite(r.world));
        EXPECT_EQ(materials_of(r.world), c.materials);
        EXPECT_TRUE(std::all_of(r.world.body_id.begin(), r.world.body_id.end(),
                                [](std::uint16_t b) { return b == 1; }));
        EXPECT_EQ(r.world.next_body_id, 2);
        for (const glm::vec3& v : r.world.vel) ASSERT_EQ(v, glm::vec3(0.01f, 0, 0));
    }
}

TEST(BuildWorld3D, RoundTargetsAndLayers) {
    // A ring is a hollow sphere whatever its angle.
    TargetSpec ring = target(Ring{6, 1.5f, M(mat::RHA)}, 1, 2);
    ring.angle_deg = 40;
    const World3DBuildResult r = build_world_3d_from_scene(scene_of({ring}), 0.5f);
    for (const glm::vec3& p : r.world.pos) {
        const float d = std::hypot(p.x - 1, p.y - 2, p.z);
        ASSERT_GE(d, 4.5f - 0.05f);
        ASSERT_LE(d, 6.0f + 0.05f);
    }
    // A planet shells its particles by distance, each shell its own temperature.
    const World3DBuildResult pl = build_world_3d_from_scene(
        scene_of({target(Planet{{{2, 2500, M(mat::FENI)}, {3, 900, M(mat::ROCK)}}})}), 0.5f);
    for (std::size_t i = 0; i < pl.world.size(); ++i) {
        const float d = glm::length(pl.world.pos[i]);
        const bool core = pl.world.material[i] == mat::FENI;
        EXPECT_EQ(pl.world.temperature[i], core ? 2500.0f : 900.0f);
        EXPECT_TRUE(core ? d <= 2.05f : d >= 1.95f) << d;
    }
    // Composite: points at p = 0 .. nint(T/dx) dx shifted by -T/2, first layer at -u.
    const World3DBuildResult cw = build_world_3d_from_scene(
        scene_of({target(Composite{{{1, M(mat::B4C)}, {2, M(mat::RHA)}}, 4})}), 0.5f);
    float lo = 1e9f, hi = -1e9f;
    for (std::size_t i = 0; i < cw.world.size(); ++i) {
        const float x = cw.world.pos[i].x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        if (x < -1.0f) {
            EXPECT_EQ(cw.world.material[i], mat::B4C);
        }
        if (x > -0.4f) {
            EXPECT_EQ(cw.world.material[i], mat::RHA);
        }
    }
    EXPECT_NEAR(lo, -1.5f, 0.01f);
    EXPECT_NEAR(hi, 1.5f, 0.01f);
    // Kinds that turn out empty take no body id.
    const World3DBuildResult ids = build_world_3d_from_scene(
        scene_of({target(Composite{{}, 4}), target(Planet{}),
                  target(Blueprint{PixelBlueprint::new_empty("e", 16, 16)}),
                  target(Box{2, 2, M(mat::RHA)})},
                 {projectile(ProjectileShape::Sphere, 1, 1)}),
        1.0f);
    EXPECT_EQ(std::set<std::uint16_t>(ids.world.body_id.begin(), ids.world.body_id.end()),
              (std::set<std::uint16_t>{1, 2}));
}

TEST(BuildWorld3D, EveryProjectileShapeBuildsItsBody) {
    const ProjectileShape::Value shapes[] = {
        ProjectileShape::Blueprint, ProjectileShape::Asteroid, ProjectileShape::Sphere,
        ProjectileShape::Ellipse,   ProjectileShape::Ring,     ProjectileShape::Rod,
        ProjectileShape::Slug,      ProjectileShape::Wedge,    ProjectileShape::Jet};
    for (ProjectileShape::Value s : shapes) {
        SCOPED_TRACE(static_cast<int>(s));
        ProjectileSpec p = projectile(s, 8, 1.5f, M(mat::DU));
        p.x = -4;
        p.y = 3;
        p.angle_deg = 20;
        const World3DBuildResult r =
            build_world_3d_from_scene(scene_of({target(Box{4, 4, M(mat::RHA)})}, {p}), 0.5f);
        ASSERT_TRUE(r.ok()) << r.error;
        std::size_t n = 0;
        glm::vec3 sum(0.0f);
        std::set<std::uint8_t> mats;
        for (std::size_t i = 0; i < r.world.size(); ++i) {
            if (r.world.body_id[i] != 2) continue;
            ++n;
            sum += r.world.pos[i];
            mats.insert(r.world.material[i]);
        }
        ASSERT_GT(n, 10u);
        EXPECT_TRUE(all_finite(r.world));
        // Centred on the projectile's position and the scene plane.
        EXPECT_NEAR(sum.z / n, 0.0f, 0.05f);
        if (s != ProjectileShape::Blueprint && s != ProjectileShape::Rod &&
            s != ProjectileShape::Wedge && s != ProjectileShape::Jet) {
            EXPECT_NEAR(sum.x / n, -4.0f, 0.05f);
            EXPECT_NEAR(sum.y / n, 3.0f, 0.05f);
        }
        if (s == ProjectileShape::Asteroid) {
            EXPECT_EQ(mats, (std::set<std::uint8_t>{mat::DU, mat::COMPB}));
        } else if (s != ProjectileShape::Blueprint) {
            EXPECT_EQ(mats, std::set<std::uint8_t>{mat::DU});
        }
    }
}

TEST(BuildWorld3D, RotationTurnsTheLocalFrame) {
    // A plate turned by 90 degrees stands upright about its centre.
    TargetSpec plate = target(Box{10, 4, M(mat::RHA)}, 3, -2);
    plate.angle_deg = 90;
    const World3DBuildResult r = build_world_3d_from_scene(scene_of({plate}), 1.0f);
    ASSERT_EQ(r.world.size(), 385u);
    for (const glm::vec3& p : r.world.pos) {
        ASSERT_LE(std::fabs(p.x - 3), 2.05f);
        ASSERT_LE(std::fabs(p.y + 2), 5.05f);
        ASSERT_LE(std::fabs(p.z), 3.05f);
    }
    // Heavier ends: a wedge target's base at -u; the cone, rod and jet carry
    // their mass behind the middle, so launched along +y it sits below it.
    const World3DBuildResult wt =
        build_world_3d_from_scene(scene_of({target(Wedge{8, 6, M(mat::RHA)}, 1, 0)}), 0.5f);
    float mean = 0;
    for (const glm::vec3& p : wt.world.pos) mean += p.x - 1;
    EXPECT_LT(mean / wt.world.size(), -0.5f);
    for (ProjectileShape::Value s :
         {ProjectileShape::Wedge, ProjectileShape::Rod, ProjectileShape::Jet}) {
        ProjectileSpec p = projectile(s, 12, 1);
        p.y = 5;
        p.angle_deg = 90;
        ContinuumWorld3D w(0.4f);
        ASSERT_TRUE(spawn_projectile_3d(w, p, 0.0f).ok());
        float mx = 0, my = 0;
        for (const glm::vec3& q : w.pos) {
            mx += q.x;
            my += q.y - 5;
        }
        EXPECT_NEAR(mx / w.size(), 0.0f, 0.05f) << static_cast<int>(s);
        EXPECT_LT(my / w.size(), -0.1f) << static_cast<int>(s);
        EXPECT_GT(w.vel[0].y, 0.1f);
        EXPECT_NEAR(w.vel[0].x, 0.0f, 1e-5f);
    }
}

TEST(BuildWorld3D, ProjectileDetails) {
    // A drawn projectile is revolved whatever its shape says.
    const PixelBlueprint design = fuzed_design();
    for (ProjectileShape::Value s : {ProjectileShape::Rod, ProjectileShape::Sphere}) {
        ProjectileSpec p = projectile(s, 8, 1.5f, M(mat::DU));
        p.blueprint = design;
        ContinuumWorld3D w(0.5f);
        ASSERT_TRUE(spawn_projectile_3d(w, p, 0.0f).ok());
        ContinuumWorld3D ref(0.5f);
        ASSERT_TRUE(
            spawn_blueprint_revolved_3d(ref, design, {0, 0, 0}, w.vel.at(0), 0, p.temperature_k)
                .ok());
        EXPECT_EQ(w.pos, ref.pos);
        EXPECT_EQ(w.material, ref.material);
    }
    // A jet at speed 0 still moves: tail 0.12, tip 0.25 cm/us.
    ProjectileSpec jet = projectile(ProjectileShape::Jet, 12, 1);
    jet.speed_kms = 0;
    ContinuumWorld3D w(0.5f);
    ASSERT_TRUE(spawn_projectile_3d(w, jet, 0.0f).ok());
    float lo = 1e9f, hi = 0;
    for (const glm::vec3& v : w.vel) {
        lo = std::min(lo, v.x);
        hi = std::max(hi, v.x);
    }
    EXPECT_NEAR(lo, 0.12f, 1e-5f);
    EXPECT_NEAR(hi, 0.25f, 1e-5f);
    // An iron core is launched hotter than its mantle.
    ProjectileSpec rock = projectile(ProjectileShape::Asteroid, 0, 3, M(mat::ROCK));
    rock.core_material = M(mat::FENI);
    rock.temperature_k = 150;
    ContinuumWorld3D a(0.5f);
    ASSERT_TRUE(spawn_projectile_3d(a, rock, 2.0f).ok());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a.temperature[i], a.material[i] == mat::FENI ? 400.0f : 150.0f);
}

TEST(BuildWorld3D, RevolvedDrawings) {
    // An all-empty drawing spawns nothing and takes no id.
    ContinuumWorld3D w(1.0f);
    ASSERT_TRUE(spawn_blueprint_revolved_3d(w, PixelBlueprint::new_empty("e", 16, 16), {0, 0, 0},
                                            {0, 0, 0}, 0, 293)
                    .ok());
    EXPECT_EQ(w.size(), 0u);
    EXPECT_EQ(w.next_body_id, 1);

    // A one-cell fuze survives revolution at the coarse spacings.
    for (float dx : {1.0f, 1.3f}) {
        ContinuumWorld3D c(dx);
        ASSERT_TRUE(
            spawn_blueprint_revolved_3d(c, fuzed_design(), {5, 5, 0}, {0, 0, 0}, 0.3f, 293).ok());
        EXPECT_TRUE(materials_of(c).count(mat::FUZE)) << dx;
    }
    struct Radii {
        float dx;
        std::int32_t revolved, extruded;
    };
    for (const Radii& c : {Radii{1.3f, 1, 1}, Radii{1.0f, 1, 1}, Radii{0.8f, 0, 0},
                           Radii{0.65f, 0, 0}, Radii{3.0f, 3, 2}}) {
        EXPECT_EQ(revolve_rescue_radius(c.dx), c.revolved) << c.dx;
        EXPECT_EQ(extrude_rescue_radius(c.dx), c.extruded) << c.dx;
    }
    EXPECT_EQ(thin_feature_rescue(fuzed_design(), 15, 6, M(mat::RHA), 1), M(mat::FUZE));
    EXPECT_EQ(thin_feature_rescue(fuzed_design(), 15, 6, M(mat::RHA), 0), M(mat::RHA));
    // Diagonal neighbours lie outside the diamond; empty cells take any neighbour.
    EXPECT_EQ(thin_feature_rescue(fuzed_design(), 15, 5, M(mat::RHA), 1), M(mat::RHA));
    EXPECT_EQ(thin_feature_rescue(fuzed_design(), 3, 3, blueprint_cell_empty, 1), M(mat::RHA));

    // Centred on pos, within the design's radius of the axis; a design drawn
    // only above its centre row still fills a whole body.
    PixelBlueprint top = PixelBlueprint::new_empty("top", 20, 20);
    for (int x = 2; x < 14; ++x)
        for (int y = 4; y < 10; ++y) top.set(x, y, M(mat::CU));
    ContinuumWorld3D t(0.5f);
    ASSERT_TRUE(spawn_blueprint_revolved_3d(t, top, {2, 0, 1}, {0, 0, 0}, 0, 293).ok());
    const float rr = 6 * 0.5f * 0.30310887f + 0.15f * 0.5f + 0.01f;
    glm::vec3 sum(0.0f);
    for (const glm::vec3& p : t.pos) {
        ASSERT_LE(std::hypot(p.y, p.z - 1), rr);
        ASSERT_LE(std::fabs(p.x - 2), std::ceil(12 * 0.5f * 0.35f / 0.5f) * 0.5f + 0.01f);
        sum += p;
    }
    EXPECT_NEAR(sum.x / t.size(), 2.0f, 0.05f);
    EXPECT_NEAR(sum.y / t.size(), 0.0f, 0.05f);
    EXPECT_NEAR(sum.z / t.size(), 1.0f, 0.05f);

    // The same design twice at one place differs only by body id (and so jitter).
    ContinuumWorld3D two(0.5f);
    ASSERT_TRUE(spawn_blueprint_revolved_3d(two, top, {0, 0, 0}, {0, 0, 0}, 0, 293).ok());
    ASSERT_TRUE(spawn_blueprint_revolved_3d(two, top, {0, 0, 0}, {0, 0, 0}, 0, 293).ok());
    const std::size_t half = two.size() / 2;
    ASSERT_EQ(two.size(), 2 * half);
    EXPECT_EQ(two.body_id[half], 2);
    EXPECT_NE(two.pos[0], two.pos[half]);
    EXPECT_LT(glm::length(two.pos[0] - two.pos[half]), 0.02f * 0.5f * 1.8f);

    // A one-cell fuze in a drawn target survives extrusion at dx 1.0.
    ContinuumWorld3D e(1.0f);
    ASSERT_TRUE(spawn_blueprint_extruded_3d(e, fuzed_design(), {0, 0, 0}, {0, 0, 0}, 0, 293).ok());
    EXPECT_TRUE(materials_of(e).count(mat::FUZE));
}

TEST(BuildWorld3D, BudgetHoldsWhateverTheSizes) {
    // Large drawn sizes raise the spacing and stay near the budget.
    SceneSpec s =
        scene_of({target(Box{600, 300, M(mat::RHA)}),
                  target(Planet{{{40, 2500, M(mat::FENI)}, {60, 900, M(mat::ROCK)}}}, 900, 0)},
                 {projectile(ProjectileShape::Sphere, 0, 30)});
    World3DBuildResult r = build_world_3d_from_scene(s, 0.65f);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(r.world.dx, 0.65f);
    EXPECT_GT(r.world.size(), 112000u * 6 / 10);
    EXPECT_LT(r.world.size(), 112000u * 14 / 10);

    // A negative or NaN size term must not cancel a huge body's volume.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big_v = estimate_scene_volume_3d(scene_of({target(Box{600, 300, M(mat::RHA)})}));
    for (TargetSpec bad :
         {target(Box{-1e7f, 300, M(mat::RHA)}), target(Ellipse{nan, 3, M(mat::AL)}),
          target(Ring{-1e5f, 1, M(mat::AL)}), target(Wedge{-1e6f, 1e6f, M(mat::AL)}),
          target(Composite{{{-1e6f, M(mat::RHA)}}, 1e6f})}) {
        SceneSpec t = scene_of({target(Box{600, 300, M(mat::RHA)}), bad});
        EXPECT_GE(estimate_scene_volume_3d(t), big_v);
        EXPECT_TRUE(std::isfinite(estimate_scene_volume_3d(t)));
    }
    for (ProjectileSpec bad :
         {projectile(ProjectileShape::Rod, -1e6f, 50), projectile(ProjectileShape::Sphere, 0, nan),
          projectile(ProjectileShape::Ellipse, nan, nan)}) {
        SceneSpec t = scene_of({target(Box{600, 300, M(mat::RHA)})}, {bad});
        EXPECT_GE(estimate_scene_volume_3d(t), big_v);
    }
    SceneSpec t =
        scene_of({target(Box{600, 300, M(mat::RHA)}), target(Box{-1e7f, 300, M(mat::RHA)})});
    r = build_world_3d_from_scene(t, 0.65f);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_LT(r.world.size(), 112000u * 14 / 10);
}

TEST(BuildWorld3D, CeilingsRefuseWithAValidWorld) {
    // The world's particle limit.
    SceneSpec s =
        scene_of({target(Box{10, 10, M(mat::RHA)})}, {projectile(ProjectileShape::Sphere, 0, 2)});
    World3DBuildResult r = build_world_3d_from_scene(s, 1.0f, 500);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("limit of 500 particles"), std::string::npos) << r.error;
    EXPECT_EQ(r.world.size(), 0u);
    EXPECT_EQ(r.world.next_body_id, 1);
    // A shell of no wall has no volume to raise the spacing, but a huge lattice.
    r = build_world_3d_from_scene(scene_of({target(Ring{1e5f, 0, M(mat::RHA)})}), 1.0f);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;
    EXPECT_FALSE(build_world_3d_from_scene(s, std::numeric_limits<float>::quiet_NaN()).ok());
    EXPECT_FALSE(build_world_3d_from_scene(s, 0.0f).ok());

    // A launch refused half way leaves a running world as it was.
    ContinuumWorld3D w(1.0f);
    ASSERT_TRUE(spawn_target_3d(w, target(Box{4, 4, M(mat::RHA)}), 1000).ok());
    const std::size_t before = w.size();
    const SpawnResult sr =
        spawn_projectile_3d(w, projectile(ProjectileShape::Sphere, 0, 8), 0.0f, 1000);
    EXPECT_FALSE(sr.ok());
    EXPECT_NE(sr.error.find("Projectile \"P\""), std::string::npos) << sr.error;
    EXPECT_EQ(w.size(), before);
    EXPECT_EQ(w.next_body_id, 2);
}

SceneSpec small_scene() {
    ProjectileSpec p = projectile(ProjectileShape::Rod, 6, 0.6f);
    p.x = -8;
    p.speed_kms = 1.5f;
    ProjectileSpec bp = ProjectileSpec::from_blueprint(
        BuiltinProjectileBp::build(BuiltinProjectileBp::EfpDish), -6, 8, 0.8f, -20);
    return scene_of({target(Box{3, 8, M(mat::RHA)}),
                     target(Composite{{{1, M(mat::B4C)}, {1, M(mat::RUB)}}, 6}, 5, 0)},
                    {p, bp});
}

TEST(BuildWorld3D, RepeatableAndRuns) {
    const World3DBuildResult a = build_world_3d_from_scene(small_scene(), 1.0f);
    const World3DBuildResult b = build_world_3d_from_scene(small_scene(), 1.0f);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.world.pos, b.world.pos);
    EXPECT_EQ(a.world.vel, b.world.vel);
    EXPECT_EQ(a.world.material, b.world.material);
    EXPECT_EQ(a.world.body_id, b.world.body_id);
    EXPECT_EQ(a.world.rho, b.world.rho);

    ContinuumWorld3D w = a.world;
    for (int i = 0; i < 50; ++i) w.step(w.compute_cfl_dt());
    EXPECT_EQ(w.step_count, 50u);
    EXPECT_TRUE(all_finite(w));
}

TEST(BuildWorld3D, SelfGravity) {
    SceneSpec s = scene_of({target(Planet{{{6, 2500, M(mat::FENI)}, {6, 900, M(mat::ROCK)}}}),
                            target(Box{1, 1, M(mat::RHA)}, 40, 0),
                            target(Planet{{{2.1f, 900, M(mat::ROCK)}}}, 12, 0)});
    s.grav_g = 2e-3f;
    EXPECT_EQ(build_world_3d_from_scene(s, 1.0f).world.self_gravity_g, 0.0f);
    s.self_gravity = true;
    const World3DBuildResult r = build_world_3d_from_scene(s, 1.0f);
    ASSERT_TRUE(r.ok());
    EXPECT_GT(r.world.self_gravity_g, 0.0f);
    EXPECT_LE(r.world.self_gravity_g, 2e-3f);
    bool compressed = false;
    for (std::size_t i = 0; i < r.world.size(); ++i) {
        const float rho0 = material_props(r.world.material[i]).rho0;
        ASSERT_LE(r.world.rho[i], 1.28f * rho0 * 1.0001f);
        if (r.world.body_id[i] == 1) compressed = compressed || r.world.rho[i] > rho0 * 1.00001f;
        // A body of fewer than 24 particles, or reaching less than 2.2
        // spacings from its centre, stays at its rest density.
        if (r.world.body_id[i] == 2 || r.world.body_id[i] == 3) {
            EXPECT_EQ(r.world.rho[i], rho0);
        }
    }
    EXPECT_TRUE(compressed);
}

}  // namespace
}  // namespace quilm
