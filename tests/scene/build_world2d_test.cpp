// Building a 2D world from a scene: spawning order and body ids, the gravity
// setting, identical worlds from identical scenes on any worker count, the
// hydrostatic pre-compression of planets and its thresholds, and scenes too
// large to build.
#include "scene/build_world2d.hpp"
#include "common/vecmath.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/pool.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/scene.hpp"
#include "sim/eos.hpp"

namespace quilm {
namespace {

using namespace target_kind;

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

TargetSpec target(std::string name, TargetKind kind, float x = 0, float y = 0) {
    TargetSpec t;
    t.name = std::move(name);
    t.kind = std::move(kind);
    t.x = x;
    t.y = y;
    return t;
}

TargetSpec planet(float x, float y, float core, float mantle) {
    return target("Planet", Planet{{{core, 2500, M(mat::FENI)}, {mantle, 900, M(mat::ROCK)}}}, x,
                  y);
}

// A scene with every kind of body, two planets and gravity on.
SceneSpec mixed_scene() {
    SceneSpec s;
    s.self_gravity = true;
    s.grav_g = 2e-3f;
    s.targets.push_back(planet(-20, 0, 3, 6));
    s.targets.push_back(target("Empty armour", Composite{{}, 5}));
    s.targets.push_back(target("Plate", Box{3, 8, M(mat::RHA)}, 15, 0));
    s.targets.push_back(
        target("Armour", Composite{{{1, M(mat::B4C)}, {1, M(mat::RUB)}}, 6}, 20, 0));
    s.targets.push_back(planet(40, 5, 2, 4));
    ProjectileSpec rod;
    rod.name = "Rod";
    rod.shape = ProjectileShape::Rod;
    rod.size_a = 8;
    rod.size_b = 0.6f;
    rod.speed_kms = 1.5f;
    rod.x = 5;
    s.projectiles.push_back(rod);
    s.projectiles.push_back(ProjectileSpec::from_blueprint(
        BuiltinProjectileBp::build(BuiltinProjectileBp::EfpDish), -5, 12, 0.8f, -20));
    return s;
}

// Every per-particle array as raw bytes, in layout order.
std::vector<std::string> array_bytes(ContinuumWorld& w) {
    std::vector<std::string> out;
    w.for_each_particle_array([&](auto& a) {
        out.emplace_back(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(a[0]));
    });
    return out;
}

// Bit for bit, and the scalars the build sets.
void expect_identical(ContinuumWorld& a, ContinuumWorld& b) {
    const std::vector<std::string> x = array_bytes(a), y = array_bytes(b);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_TRUE(x[k] == y[k]) << "array " << k;
    EXPECT_EQ(a.next_body_id, b.next_body_id);
    EXPECT_EQ(a.self_gravity_on, b.self_gravity_on);
    EXPECT_EQ(a.self_gravity_g, b.self_gravity_g);
}

TEST(BuildWorld, TargetsThenProjectilesWithConsecutiveIds) {
    const SceneSpec s = mixed_scene();
    WorldBuildResult r = s.build_world(0.35f);
    ASSERT_TRUE(r.ok()) << r.error;
    ContinuumWorld& w = *r.world;
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(w.dx, 0.35f);
    EXPECT_EQ(w.time, 0.0f);
    EXPECT_EQ(w.step_count, 0u);
    EXPECT_EQ(w.last_telemetry_time, -10.0f);
    ASSERT_EQ(w.telemetry.size(), 1u);  // one sample, at time 0
    EXPECT_EQ(w.telemetry[0].time_us, 0.0f);
    // The empty composite takes no id: 4 targets and 2 projectiles give 1..6,
    // appearing in the arrays in that order.
    EXPECT_EQ(w.next_body_id, 7);
    EXPECT_TRUE(std::is_sorted(w.body_id.begin(), w.body_id.end()));
    EXPECT_EQ(w.body_id.front(), 1);
    EXPECT_EQ(w.body_id.back(), 6);
    for (std::size_t i = 0; i < w.size(); ++i) {
        ASSERT_TRUE(all_finite(w.pos[i]));
        if (w.body_id[i] == 5) {
            EXPECT_EQ(w.material[i], mat::RHA);  // the rod
        }
    }
}

TEST(BuildWorld, SameSceneGivesTheSameWorldOnAnyWorkerCount) {
    const SceneSpec s = mixed_scene();
    WorldBuildResult a = s.build_world(0.35f);
    WorldBuildResult b;
    pool::run_with_workers(1, [&] { b = s.build_world(0.35f); });
    WorldBuildResult c;
    pool::run_with_workers(4, [&] { c = s.build_world(0.35f); });
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_NE(a.world->world_id, b.world->world_id);
    expect_identical(*a.world, *b.world);
    expect_identical(*a.world, *c.world);
    EXPECT_EQ(s, mixed_scene());  // the scene is only read
}

TEST(BuildWorld, GravitySetting) {
    SceneSpec plain;
    plain.targets.push_back(planet(0, 0, 3, 6));
    WorldBuildResult r = plain.build_world(0.35f);
    ASSERT_TRUE(r.ok());
    const ContinuumWorld& w = *r.world;
    EXPECT_FALSE(w.self_gravity_on);
    EXPECT_EQ(w.self_gravity_g, 0.0f);
    EXPECT_TRUE(w.gpu_dirty);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w.rho[i], MATERIALS[w.material[i]].rho0);
        EXPECT_EQ(w.pressure[i], 0.0f);
        EXPECT_EQ(w.grav_acc[i], glm::vec2(0.0f));
    }

    SceneSpec asked = plain;
    asked.self_gravity = true;
    asked.grav_g = 0;
    r = asked.build_world(0.35f);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.world->self_gravity_on);
    EXPECT_EQ(r.world->self_gravity_g, 7.5e-5f);

    // Gravity on but nothing to pull: an empty world, nothing to compress.
    SceneSpec empty;
    empty.self_gravity = true;
    r = empty.build_world(0.46f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.world->size(), 0u);
    EXPECT_TRUE(r.world->self_gravity_on);
}

TEST(BuildWorld, PlanetsStartCompressedTowardTheirCentre) {
    SceneSpec s;
    s.self_gravity = true;
    s.grav_g = 5e-3f;
    s.targets.push_back(planet(3, -2, 4, 8));
    WorldBuildResult r = s.build_world(0.35f);
    ASSERT_TRUE(r.ok());
    const ContinuumWorld& w = *r.world;
    std::size_t compressed = 0, innermost = 0;
    float peak = 0, innermost_d = 1e9f;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const float rho0 = MATERIALS[w.material[i]].rho0;
        EXPECT_LE(w.rho[i], 1.28f * rho0);
        EXPECT_GE(w.rho[i], rho0);
        EXPECT_EQ(w.rho_ref[i], rho0);
        EXPECT_EQ(w.pressure[i], w.net_pressure[i]);
        compressed += w.rho[i] > rho0;
        peak = std::max(peak, w.pressure[i]);
        const float d = std::hypot(w.pos[i].x - 3.0f, w.pos[i].y + 2.0f);
        if (d < innermost_d) innermost_d = d, innermost = i;
    }
    EXPECT_GT(compressed, w.size() / 2);
    EXPECT_GT(peak, 0.0f);
    EXPECT_EQ(w.pressure[innermost], peak);
    // Pressure falls outward: ten particles nearest the rim carry less than
    // any particle within a third of the radius.
    for (std::size_t i = 0; i < w.size(); ++i) {
        const float d = std::hypot(w.pos[i].x - 3.0f, w.pos[i].y + 2.0f);
        if (d > 11.8f) {
            EXPECT_LT(w.pressure[i], 0.2f * peak) << d;
        }
    }

    // A pull strong enough to pass the cap stops at 1.28 rho0.
    s.grav_g = 50.0f;
    r = s.build_world(0.35f);
    ASSERT_TRUE(r.ok());
    const float top = *std::max_element(r.world->rho.begin(), r.world->rho.end());
    EXPECT_EQ(top, MATERIALS[mat::FENI].rho0 * 1.28f);
}

// A hand-made body: n_ring particles on a circle of radius ring_r (in dx)
// and one at its centre, every one pulled inward by g, except that the first
// `outward` ring particles are pushed outward.
ContinuumWorld ring_body(int n_ring, float ring_r, float g, int outward = 0) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 1);
    for (int k = 0; k < n_ring; ++k) {
        const float a = 6.2831855f * static_cast<float>(k) / static_cast<float>(n_ring);
        w.push_particle({ring_r * std::cos(a), ring_r * std::sin(a)}, {0, 0}, M(mat::RHA), 1);
    }
    for (std::size_t i = 1; i < w.size(); ++i) {
        const glm::vec2 u = w.pos[i] / std::hypot(w.pos[i].x, w.pos[i].y);
        w.grav_acc[i] = (static_cast<int>(i) <= outward ? g : -g) * u;
    }
    return w;
}

TEST(Precompression, SizeThresholds) {
    struct Case {
        int ring;
        float radius;
        bool treated;
    };
    // 24 particles reaching 2.4 dx are left alone, at 2.6 dx compressed; 23
    // particles never are.
    const Case cases[] = {{23, 2.4f, false}, {23, 2.6f, true}, {22, 10.0f, false}};
    for (const Case& c : cases) {
        ContinuumWorld w = ring_body(c.ring, c.radius, 0.02f);
        hydrostatic_precompression(w, 1);
        EXPECT_EQ(w.pressure[0] > 0.0f, c.treated) << c.ring << ' ' << c.radius;
        EXPECT_EQ(w.rho[0] > w.rho_ref[0], c.treated);
    }
    // Another body's id touches nothing.
    ContinuumWorld w = ring_body(23, 3.0f, 0.02f);
    hydrostatic_precompression(w, 2);
    EXPECT_EQ(w.pressure[0], 0.0f);
}

TEST(Precompression, BinPressuresAndTheInvertedCurve) {
    const float g = 0.02f, radius = 3.0f;
    const float bin = (radius + 0.25f) / 48.0f;
    const float rho_ref = MATERIALS[mat::RHA].rho0;
    // All 23 ring particles fall in one bin: the centre carries the whole
    // layer, the ring half of it.
    ContinuumWorld w = ring_body(23, radius, g);
    hydrostatic_precompression(w, 1);
    const float layer = g * rho_ref * bin;
    EXPECT_NEAR(w.pressure[0], layer, layer * 1e-5f);
    for (std::size_t i = 1; i < w.size(); ++i) {
        EXPECT_NEAR(w.pressure[i], 0.5f * layer, layer * 1e-5f);
        EXPECT_EQ(w.net_pressure[i], w.pressure[i]);
    }
    // The density is the one whose cold curve pressure is the bin pressure.
    const MaterialProps& m = MATERIALS[mat::RHA];
    const float k = m.rho0 * m.c0 * m.c0;
    const float mu = w.rho[0] / m.rho0 - 1.0f;
    EXPECT_GT(mu, 0.0f);
    EXPECT_NEAR(hugoniot_reference_pressure(k, m.hugoniot_s, mu), w.pressure[0],
                w.pressure[0] * 1e-3f);

    // Particles pushed outward count in their bin but add no load.
    ContinuumWorld half = ring_body(23, radius, g, 8);
    hydrostatic_precompression(half, 1);
    const float lowered = 15.0f / 23.0f * layer;
    EXPECT_NEAR(half.pressure[0], lowered, lowered * 1e-5f);
    EXPECT_NEAR(half.pressure[5], 0.5f * lowered, lowered * 1e-5f);
}

TEST(BuildWorld, ScenesBeyondTheParticleLimitAreNotBuilt) {
    struct Case {
        const char* what;
        TargetSpec body;
        const char* error;
    };
    const Case cases[] = {
        {"plate of 1e9 cm", target("Slab", Box{1e9f, 20, M(mat::RHA)}),
         "Scene not built: target \"Slab\" is too large"},
        {"square of 1e9 cm", target("Block", Box{1e9f, 1e9f, M(mat::RHA)}),
         "Scene not built: target \"Block\" is too large"},
        {"shell of 1e5 cm",
         target("World", Planet{{{2, 300, M(mat::ROCK)}, {1e5f, 300, M(mat::ICE)}}}),
         "Scene not built: target \"World\" is too large"},
        {"ring of 1e5 cm", target("Hoop", Ring{1e5f, 1, M(mat::CU)}),
         "Scene not built: target \"Hoop\" is too large"},
    };
    for (const Case& c : cases) {
        SceneSpec s;
        s.targets.push_back(target("Small", Box{2, 2, M(mat::RHA)}));
        s.targets.push_back(c.body);
        const WorldBuildResult r = s.build_world(0.35f);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }

    // Bodies that fit one by one stop the build where their sum passes the limit.
    SceneSpec s;
    for (int i = 0; i < 4; ++i)
        s.targets.push_back(
            target("Plate " + std::to_string(i), Box{10, 5, M(mat::RHA)}, 12.0f * i));
    ASSERT_TRUE(s.build_world(0.35f, 4 * 493).ok());
    const WorldBuildResult r = s.build_world(0.35f, 4 * 493 - 1);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error,
              "Scene not built: target \"Plate 3\" would take the world past its limit of 1971 "
              "particles");

    for (float dx : {0.0f, -1.0f, std::nanf("")}) {
        const WorldBuildResult bad = s.build_world(dx);
        EXPECT_FALSE(bad.ok());
        EXPECT_EQ(bad.error, "Scene not built: the particle spacing is not a positive number");
    }
}

TEST(BuildWorld, EmptySceneHasOneSample) {
    WorldBuildResult r = SceneSpec{}.build_world(0.35f);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.world->size(), 0u);
    EXPECT_EQ(r.world->telemetry.size(), 1u);
}

TEST(BuildWorld, PlanetStaysBoundAndNearlyAtRest) {
    // A pre-compressed planet under its own gravity must neither explode
    // (a bad pre-compression) nor collapse; it settles with small motions.
    SceneSpec s;
    s.self_gravity = true;
    s.grav_g = 7.5e-5f;  // the default constant: ~0.7 Mbar at the centre
    s.targets.push_back(planet(0, 0, 4, 8));
    WorldBuildResult r = s.build_world(0.35f);
    ASSERT_TRUE(r.ok()) << r.error;
    ContinuumWorld& w = *r.world;
    auto spread = [&] {
        double c = 0;
        for (const glm::vec2& p : w.pos) c += double(p.x) * p.x + double(p.y) * p.y;
        return std::sqrt(c / double(w.size()));
    };
    const double r0 = spread();
    for (int k = 0; k < 400; ++k) w.step(w.compute_cfl_dt());
    double speed = 0;
    for (const glm::vec2& v : w.vel) speed += std::hypot(v.x, v.y);
    speed /= double(w.size());
    for (const glm::vec2& p : w.pos) ASSERT_TRUE(all_finite(p));
    EXPECT_NEAR(spread(), r0, 0.05 * r0);
    EXPECT_LT(speed, 0.01);  // 0.1 km/s mean, against escape speeds far above
}

TEST(BuildWorld, BlocksUnderTheirOwnWeightDoNotCrumble) {
    // A square block under its own gravity, pre-compressed by the builder,
    // breathes as its faces settle: its middle swings from the weight's
    // compression towards tension and back. Neither the settling nor the
    // weight may break it, ductile or brittle, nor may it fly apart.
    for (const std::uint8_t m : {mat::RHA, mat::AL, mat::ROCK, mat::ICE}) {
        SCOPED_TRACE(MATERIALS[m].name);
        SceneSpec s;
        s.self_gravity = true;
        s.grav_g = 7.5e-5f;  // the default constant: ~2 GPa in the middle of rock
        s.targets.push_back(target("Block", Box{20, 20, M(m)}));
        WorldBuildResult r = s.build_world(0.35f);
        ASSERT_TRUE(r.ok()) << r.error;
        ContinuumWorld& w = *r.world;
        // Past the first full swing of the middle (some 20 us in rock).
        for (int k = 0; k < 400; ++k) w.step(w.compute_cfl_dt());
        double damage = 0.0, speed = 0.0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            ASSERT_TRUE(all_finite(w.pos[i]));
            damage = std::max(damage, double(w.damage[i]));
            speed += std::hypot(w.vel[i].x, w.vel[i].y);
        }
        speed /= double(w.size());
        EXPECT_EQ(w.fractured_count, 0u);
        EXPECT_LT(damage, 0.1);
        EXPECT_LT(speed, 0.01);  // 0.1 km/s mean: settling, not flying apart
    }
}

}  // namespace
}  // namespace quilm
