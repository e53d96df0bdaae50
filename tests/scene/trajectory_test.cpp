// The staging preview and the orbit proposal: straight paths without
// gravity, the stop rule between light and heavy bodies, swept contacts of
// fast bodies, the initial overlap pass, trail spacing, and the circular
// speeds and directions the orbit proposal gives.
#include "scene/trajectory.hpp"

#include "common/vecmath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quilm {
namespace {

using namespace target_kind;

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

TargetSpec box(float x, float y, float w, float h, float vx = 0) {
    TargetSpec t;
    t.kind = Box{w, h, M(mat::RHA)};
    t.x = x;
    t.y = y;
    t.vx = vx;
    return t;
}

ProjectileSpec rod(float x, float y, float kms, float deg, float len = 4, float r = 0.5f) {
    ProjectileSpec p;
    p.shape = ProjectileShape::Rod;
    p.x = x;
    p.y = y;
    p.speed_kms = kms;
    p.angle_deg = deg;
    p.size_a = len;
    p.size_b = r;
    return p;
}

TEST(StagingTrajectory, EmptySceneGivesNothing) {
    EXPECT_TRUE(SceneSpec{}.predict_staging_trajectories_with_dx(0.35f).empty());
}

TEST(StagingTrajectory, BallisticPathsAreStraightAndEvenlySampled) {
    SceneSpec s;
    s.targets = {box(0, 80, 4, 4)};
    s.projectiles = {rod(0, 0, 2, 0), rod(0, 20, 0, 0)};
    const auto out = s.predict_staging_trajectories_with_dx(0.35f);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].trail, std::vector<glm::vec2>{glm::vec2(0, 80)});  // target at rest
    EXPECT_FALSE(out[0].is_projectile);
    // A projectile at rest gets its centre again at the last step.
    EXPECT_EQ(out[2].trail, (std::vector<glm::vec2>{{0, 20}, {0, 20}}));
    const auto& t = out[1].trail;
    ASSERT_GT(t.size(), 10u);
    EXPECT_TRUE(out[1].is_projectile);
    EXPECT_FALSE(out[1].contact);
    EXPECT_FALSE(out[1].stop);
    for (std::size_t k = 1; k < t.size(); ++k) {
        EXPECT_EQ(t[k].y, 0);
        if (k + 1 < t.size()) {
            EXPECT_GE(length_sq(t[k] - t[k - 1]), 0.72f * 0.9999f);
        }
    }
    // 180 steps of dt = 1.8 / 0.2 = 9 us (held to 2.5) at 0.2 cm/us.
    EXPECT_NEAR(t.back().x, 180 * 2.5f * 0.2f, 1e-2f);
}

TEST(StagingTrajectory, OverlappingBodiesStopBeforeTheFirstStep) {
    SceneSpec s;
    s.targets = {box(0, 0, 4, 4, 0.1f), box(3, 0, 4, 4, -0.1f)};
    s.projectiles = {rod(40, 0, 1, 0), rod(41, 0, 1, 180)};
    const auto out = s.predict_staging_trajectories_with_dx(0.35f);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(out[k].stop && out[k].contact);
        EXPECT_EQ(out[k].trail.size(), 1u);
        EXPECT_EQ(*out[k].stop, out[k].trail[0]);
    }
}

TEST(StagingTrajectory, StopRuleWeighsProjectileAgainstTarget) {
    struct Case {
        std::string name;
        float rod_radius;
        bool target_stops;
    };
    // Target 20 x 20 x 7.85 g = 3140 g; a 4 cm rod of radius 0.5 weighs 28 g,
    // one of radius 24 about 1360 g, above 0.35 of the target (1099 g).
    for (const Case& c : {Case{"light", 0.5f, false}, Case{"heavy", 24.0f, true}}) {
        SCOPED_TRACE(c.name);
        SceneSpec s;
        s.targets = {box(30, 0, 20, 20, 0.01f)};
        s.projectiles = {rod(-c.rod_radius * 2.15f - 2, 0, 20, 0, 4, c.rod_radius)};
        const auto out = s.predict_staging_trajectories_with_dx(0.35f);
        ASSERT_TRUE(out[1].contact);
        EXPECT_NEAR(out[1].contact->x, 20, 0.3f);  // the target's face
        EXPECT_EQ(out[1].trail.back(), *out[1].stop);
        EXPECT_EQ(out[0].contact.has_value(), c.target_stops);
        EXPECT_EQ(out[0].stop.has_value(), c.target_stops);
        if (!c.target_stops) {
            EXPECT_GT(out[0].trail.back().x, 32.0f);  // kept drifting
        }
    }
    SceneSpec two;
    two.projectiles = {rod(0, 0, 10, 0), rod(30, 0, 10, 180)};
    const auto out = two.predict_staging_trajectories_with_dx(0.35f);
    EXPECT_TRUE(out[0].stop && out[1].stop);
    EXPECT_NEAR(out[0].stop->x + out[1].stop->x, 30, 1e-3f);  // they meet in the middle
}

TEST(StagingTrajectory, FastBodiesAreCaughtInsideOneStep) {
    // 100 km/s against a 0.5 cm plate: 2.5 cm of travel per step.
    SceneSpec s;
    s.targets = {box(10, 0, 0.5f, 30)};
    s.projectiles = {rod(0, 0, 100, 0, 1, 0.3f)};
    const auto out = s.predict_staging_trajectories_with_dx(0.35f);
    ASSERT_TRUE(out[1].contact);
    EXPECT_NEAR(out[1].contact->x, 9.75f, 0.15f);
    EXPECT_LT(out[1].stop->x, 9.75f);
}

TEST(StagingTrajectory, EarlierContactOfAStepIsResolvedFirst) {
    // Two plates in a row within one step's travel: only the nearer is hit.
    SceneSpec s;
    s.targets = {box(10, 0, 0.4f, 30), box(11.2f, 0, 0.4f, 30)};
    s.projectiles = {rod(0, 0, 100, 0, 1, 0.3f)};
    const auto out = s.predict_staging_trajectories_with_dx(0.35f);
    ASSERT_TRUE(out[2].contact);
    EXPECT_LT(out[2].contact->x, 10.5f);
    EXPECT_FALSE(out[1].contact);
}

TEST(StagingTrajectory, GravityPullsBodiesTogether) {
    SceneSpec s;
    TargetSpec planet;
    planet.kind = Planet{{{10, 293, M(mat::ATTR)}}};
    s.targets = {planet};
    ProjectileSpec p = rod(0, 40, 0, 0);
    p.material = M(mat::RHA);
    s.projectiles = {p};
    const auto out = s.predict_staging_trajectories_with_dx(0.35f);
    ASSERT_TRUE(out[1].contact);
    EXPECT_LT(out[1].trail.back().y, 13.0f);
    // Nearly straight down: only the staggered rows of the planet's nodes pull sideways.
    for (glm::vec2 q : out[1].trail) EXPECT_NEAR(q.x, 0, 0.5f);
}

TEST(StagingGravity, SofteningAndPairPullFollowTheirRules) {
    const std::vector<BodyProxy> none;
    EXPECT_FLOAT_EQ(compute_domain_soft_sq(none, {}, {}, 0.35f), 0.84f * 0.84f + 0.6f);
    TargetSpec w;
    w.kind = Wedge{2, 2, M(mat::RHA)};
    const BodyProxy a = BodyProxy::from_target(w, 0.35f);
    const std::vector<BodyProxy> two = {a, a};
    const std::vector<glm::vec2> x = {{0, 0}, {10, 0}};
    // Spread small: the half size stays at its floor of 28 cm.
    const float h = 2 * 28 * 0.03125f;
    EXPECT_NEAR(compute_domain_soft_sq(two, x, {true, true}, 0.35f), 0.84f * 0.84f + 0.2f * h * h,
                1e-4f);
    EXPECT_FLOAT_EQ(compute_domain_soft_sq(two, x, {false, false}, 0.35f), 0.84f * 0.84f + 0.6f);
    // Single-node bodies pull as point masses.
    const glm::vec2 g = compute_pair_gravity_acc(a, a, {0, 0}, {10, 0}, 1e-3f, 4);
    EXPECT_NEAR(g.x, 1e-3f * a.grav_mass * 10 / std::pow(104.0f, 1.5f), 1e-9f);
    EXPECT_EQ(g.y, 0);
    const auto acc = staging_accelerations(two, x, {true, false}, 1e-3f, 0.35f);
    EXPECT_EQ(acc[0], glm::vec2(0, 0));  // the inactive body does not attract
    EXPECT_EQ(staging_accelerations(two, x, {true, true}, 0, 0.35f)[0], glm::vec2(0, 0));
}

// --- orbit proposal ---

SceneSpec orbit_scene() {
    SceneSpec s;
    TargetSpec planet;
    planet.kind = Planet{{{8, 293, M(mat::ATTR)}}};
    s.targets = {planet};
    ProjectileSpec sat = rod(0, 26.5f, 1, 0, 2, 0.5f);
    sat.shape = ProjectileShape::Sphere;
    s.projectiles = {sat};
    return s;
}

TEST(OrbitVelocity, ProposesNothingWithoutAnOrbit) {
    SceneSpec off = orbit_scene();
    std::get<Planet>(off.targets[0].kind).shells[0].material = M(mat::ROCK);
    EXPECT_FALSE(off.compute_orbit_velocity(0, false, 1));
    const SceneSpec s = orbit_scene();
    EXPECT_FALSE(s.compute_orbit_velocity(1, false, 1));  // index == count
    SceneSpec no_target = s;
    no_target.targets.clear();
    EXPECT_FALSE(no_target.compute_orbit_velocity(0, false, 1));
    SceneSpec repel = s;
    std::get<Planet>(repel.targets[0].kind).shells[0].material = M(mat::REPL);
    EXPECT_FALSE(repel.compute_orbit_velocity(0, false, 1));
}

TEST(OrbitVelocity, TangentDirectionFollowsTheSense) {
    const SceneSpec s = orbit_scene();
    const auto ccw = s.compute_orbit_velocity(0, false, 1);
    const auto cw = s.compute_orbit_velocity(0, true, 1);
    ASSERT_TRUE(ccw && cw);
    EXPECT_NEAR(std::fabs(ccw->angle_deg), 180, 1e-3f);
    EXPECT_NEAR(cw->angle_deg, 0, 1e-3f);
    EXPECT_GT(ccw->speed_kms, 0);
    EXPECT_FLOAT_EQ(ccw->speed_kms, cw->speed_kms);
    const auto slow = s.compute_orbit_velocity(0, false, 0.5f);
    EXPECT_NEAR(slow->speed_kms, 0.5f * ccw->speed_kms, 1e-4f);
    EXPECT_EQ(s.compute_orbit_velocity(0, false, 0), (OrbitLaunch{0, 0}));
}

TEST(OrbitVelocity, PointMassesGiveTheTwoBodyCircularSpeed) {
    SceneSpec s;
    s.self_gravity = true;
    s.grav_g = 2e-4f;
    TargetSpec w;
    w.kind = Wedge{4, 4, M(mat::RHA)};
    s.targets = {w};
    ProjectileSpec p = rod(30, 0, 1, 0);
    p.shape = ProjectileShape::Wedge;
    s.projectiles = {p};
    const BodyProxy t = BodyProxy::from_target(w, 0.35f), q = BodyProxy::from_projectile(p, 0.35f);
    const float soft = compute_domain_soft_sq({t, q}, {t.center, q.center}, {true, true}, 0.35f);
    const float d = 30;
    const float a = 2e-4f * t.grav_mass * d / std::pow(d * d + soft, 1.5f);
    const float u = std::sqrt(d * a * (t.mass + q.mass) / t.mass);
    const auto o = s.compute_orbit_velocity(0, false, 1);
    ASSERT_TRUE(o);
    EXPECT_NEAR(o->speed_kms, 10 * u, 1e-4f * 10 * u);
    EXPECT_NEAR(o->angle_deg, 90, 1e-3f);
}

TEST(OrbitVelocity, DominantTargetDriftAndCap) {
    // Equal scores: the earlier target is dominant, seen through its drift.
    SceneSpec s = orbit_scene();
    TargetSpec a = s.targets[0], b = s.targets[0];
    a.x = -20;
    b.x = 20;
    a.vx = 0.1f;
    b.vy = 0.1f;
    s.targets = {a, b};
    s.projectiles[0].x = 0;
    const auto o = s.compute_orbit_velocity(0, false, 0);
    ASSERT_TRUE(o);
    EXPECT_NEAR(o->speed_kms, 1, 1e-5f);
    EXPECT_NEAR(o->angle_deg, 0, 1e-4f);
    // An enormous G: capped at exactly 100 km/s, direction unchanged.
    SceneSpec big = orbit_scene();
    big.grav_g = 1e4f;
    const auto c = big.compute_orbit_velocity(0, true, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->speed_kms, 100);
    EXPECT_NEAR(c->angle_deg, 0, 1e-3f);
    // Closer than 1 cm: d = 1, still a finite proposal.
    SceneSpec close = orbit_scene();
    close.projectiles[0].y = 0.5f;
    const auto n = close.compute_orbit_velocity(0, false, 1);
    ASSERT_TRUE(n);
    EXPECT_TRUE(std::isfinite(n->speed_kms));
}

}  // namespace
}  // namespace quilm
