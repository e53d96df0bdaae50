// Shock blast and gravity well: weights, caps, ignition, and the change
// counters.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float DX = 0.35f;

TEST(ShockBlast, MissAndRadiusFloor) {
    ContinuumWorld w(DX);
    EXPECT_EQ(w.trigger_shock_blast({0, 0}, 1, 1), 0u);
    w.push_particle({10, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    const auto rev = w.revision;
    const ContinuumWorld before = w;
    EXPECT_EQ(w.trigger_shock_blast({0, 0}, 1, 1), 0u);
    EXPECT_EQ(w.revision, rev);
    EXPECT_EQ(w.vel, before.vel);
    // Radius 0 acts with R = dx: a particle at 1.4 dx is in the outer shell.
    EXPECT_EQ(w.trigger_shock_blast({10 - 1.4f * DX, 0}, 0, 1), 1u);
    EXPECT_EQ(w.revision, rev + 1);
    EXPECT_GT(w.vel[0].x, 0.0f);
}

TEST(ShockBlast, WeightsIgnitionAndBounds) {
    ContinuumWorld w(DX);
    const float R = 2.0f;
    const std::size_t centre = w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::size_t just_in = w.push_particle({0, R - 0.001f}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::size_t just_out = w.push_particle({0, R + 0.001f}, {0, 0}, MaterialId{mat::RHA}, 1);
    const std::size_t he_in = w.push_particle({0.5f, 0}, {0, 0}, MaterialId{mat::COMPB}, 2);
    const std::size_t he_out = w.push_particle({-2.4f, 0}, {0, 0}, MaterialId{mat::COMPB}, 2);
    const std::size_t therm_out = w.push_particle({0, -2.1f}, {0, 0}, MaterialId{mat::THERM}, 3);
    const std::size_t gas = w.push_particle({0.3f, 0.3f}, {14.9f, 0}, MaterialId{mat::COMPB}, 2);
    w.status[gas] = status_code(ParticleStatus::Reacted);
    w.temperature[therm_out] = 1100.0f;
    w.damage[centre] = 0.5f;
    const float rho_gas = w.rho[gas];
    EXPECT_EQ(w.trigger_shock_blast({0, 0}, R, 5.0f), 7u);

    // Centre: kicked along +x with weight 1, brought to 4800 K, compressed
    // to the bound, fully damaged.
    const float steel_kick = 5.0f * 1.8f / (0.35f * std::sqrt(7.85f) + 0.65f);
    EXPECT_FLOAT_EQ(w.vel[centre].x, steel_kick);
    EXPECT_EQ(w.vel[centre].y, 0.0f);
    EXPECT_FLOAT_EQ(w.temperature[centre], 4800.0f);
    EXPECT_FLOAT_EQ(w.rho[centre], 7.85f * 1.16f);
    EXPECT_EQ(w.damage[centre], 1.0f);
    // The weight jumps from ~0 just inside the radius to 0.28 just outside.
    EXPECT_LT(w.vel[just_in].y, 0.01f * steel_kick);
    EXPECT_NEAR(w.vel[just_out].y, 0.28f * steel_kick, 0.01f * steel_kick);
    EXPECT_EQ(w.rho[just_out], 7.85f);
    // Explosives ignite only inside R; thermite anywhere once hot enough.
    EXPECT_EQ(w.status[he_in], status_code(ParticleStatus::Ignited));
    EXPECT_EQ(w.ignition_timer[he_in], 0.01f);
    EXPECT_EQ(w.status[he_out], status_code(ParticleStatus::Intact));
    EXPECT_GT(w.temperature[he_out], 293.0f);
    EXPECT_EQ(w.status[therm_out], status_code(ParticleStatus::Ignited));
    EXPECT_EQ(w.reaction_age[therm_out], 0.0f);
    // Gas is kicked (capped at 15) but never compressed.
    EXPECT_EQ(w.rho[gas], rho_gas);
    EXPECT_LE(std::hypot(w.vel[gas].x, w.vel[gas].y), 15.0f + 1e-5f);
    // Repeated blasts never exceed the bounds.
    for (int k = 0; k < 20; ++k) w.trigger_shock_blast({0, 0}, R, 50.0f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_LE(w.damage[i], 1.0f);
        EXPECT_LE(w.temperature[i], 24000.0f);
        EXPECT_LE(w.rho[i], 1.65f * w.rho_ref[i] * (1 + 1e-6f));
        EXPECT_LE(std::hypot(w.vel[i].x, w.vel[i].y), 15.0f * (1 + 1e-6f));
    }
    // The blast leaves the counts up to date.
    ContinuumWorld recounted = w;
    recounted.recount_status();
    EXPECT_GT(w.fractured_count, 0u);
    EXPECT_EQ(w.fractured_count, recounted.fractured_count);
    EXPECT_EQ(w.melted_count, recounted.melted_count);
}

TEST(ShockBlast, SymmetricTargetGetsNoNetMomentum) {
    ContinuumWorld w(DX);
    // Mirror-symmetric about the blast centre, with no particle on it (a
    // particle exactly at the centre is kicked along +x).
    for (int y = -10; y < 10; ++y)
        for (int x = -10; x < 10; ++x)
            w.push_particle({DX * (x + 0.5f), DX * (y + 0.5f)}, {0, 0}, MaterialId{mat::AL}, 1);
    w.trigger_shock_blast({0, 0}, 2.0f, 1.0f);
    double px = 0, py = 0, outward = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        px += w.mass[i] * w.vel[i].x;
        py += w.mass[i] * w.vel[i].y;
        outward += w.mass[i] * (w.vel[i].x * w.pos[i].x + w.vel[i].y * w.pos[i].y);
    }
    EXPECT_NEAR(px, 0.0, 1e-9);
    EXPECT_NEAR(py, 0.0, 1e-9);
    EXPECT_GT(outward, 0.0);  // matter is pushed outward
}

TEST(GravityWell, TwoDKicksAndLimits) {
    ContinuumWorld w(DX);
    w.push_particle({-10, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.apply_gravity_well({0, 0}, 0.22f, 0, false, 0.05f);
    EXPECT_NEAR(w.vel[0].x, 0.000993f, 2e-6f);
    EXPECT_EQ(w.vel[0].y, 0.0f);
    w.vel[0] = {0, 0};
    w.apply_gravity_well({0, 0}, 0.22f, 0, true, 0.05f);
    EXPECT_NEAR(w.vel[0].x, -0.000993f, 2e-6f);
    // Swirl: right of the centre kicks toward -y, left toward +y.
    w.push_particle({5, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.vel[0] = {0, 0};
    w.apply_gravity_well({0, 0}, 0, 1.0f, false, 0.05f);
    EXPECT_GT(w.vel[0].y, 0.0f);
    EXPECT_LT(w.vel[1].y, 0.0f);
    // Kick limit: min(dt_e / 0.03 * 0.45, 0.55), dt_e within [0.005, 0.05].
    for (auto [dt, limit] : {std::pair{0.2f, 0.55f}, std::pair{0.001f, 0.075f}}) {
        w.vel[1] = {0, 0};
        w.apply_gravity_well({5.5f, 0}, 1e6f, 0, false, dt);
        EXPECT_NEAR(std::hypot(w.vel[1].x, w.vel[1].y), limit, 1e-5f) << dt;
    }
    w.vel[1] = {14.99f, 0};
    w.apply_gravity_well({100, 0}, 1e6f, 0, false, 0.05f);
    EXPECT_LE(std::hypot(w.vel[1].x, w.vel[1].y), 15.0f + 1e-5f);
    ContinuumWorld empty(DX);
    empty.gpu_dirty = false;
    empty.apply_gravity_well({0, 0}, 1, 1, false, 0.05f);
    EXPECT_EQ(empty.revision, 0u);
    EXPECT_FALSE(empty.gpu_dirty);
}

TEST(GravityWell, ThreeD) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({10, 0, 0}, {13, 0, 0}, MaterialId{mat::RHA}, 1, 293);
    w.push_particle({0, 10, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293);
    w.apply_gravity_well({0, 0, 0}, {0, 0, 0}, 0.1f, 5.0f, false, 0.016f);  // zero axis: no swirl
    EXPECT_FLOAT_EQ(std::hypot(w.vel[0].x, w.vel[0].y), 12.0f);
    EXPECT_EQ(w.vel[1].x, 0.0f);
    EXPECT_LT(w.vel[1].y, 0.0f);
    w.vel[1] = {0, 0, 0};
    w.apply_gravity_well({0, 0, 0}, {0, 0, 1}, 0, 0.1f, false, 0.016f);
    EXPECT_GT(w.vel[1].x, 0.0f);  // z cross (towards -y) points along +x
    ContinuumWorld3D empty(1.0f);
    empty.gpu_dirty = false;
    empty.apply_gravity_well({0, 0, 0}, {0, 0, 1}, 1, 1, false, 0.016f);
    EXPECT_EQ(empty.revision, 1u);
    EXPECT_TRUE(empty.gpu_dirty);
}

}  // namespace
}  // namespace quilm
