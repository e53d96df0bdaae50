// The running 2D solver: the step driver's phases and cadences, and physics
// over many steps (rest, momentum, detonation, robustness, determinism).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "lattice_fixture.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

constexpr float DX = 0.35f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

std::size_t add_block(ContinuumWorld& w, glm::vec2 origin, int nx, int ny, std::uint8_t m, glm::vec2 v) {
    return testing::add_block(w, origin, nx, ny, m, v, 0.04f);
}

void run(ContinuumWorld& w, int steps) {
    for (int k = 0; k < steps; ++k) w.step(w.compute_cfl_dt());
}

glm::dvec2 momentum(const ContinuumWorld& w) {
    glm::dvec2 p(0.0);
    for (std::size_t i = 0; i < w.size(); ++i) p += double(w.mass[i]) * glm::dvec2(w.vel[i]);
    return p;
}

bool all_finite_state(const ContinuumWorld& w) {
    for (std::size_t i = 0; i < w.size(); ++i)
        if (!std::isfinite(w.pos[i].x) || !std::isfinite(w.pos[i].y) || !std::isfinite(w.vel[i].x) ||
            !std::isfinite(w.vel[i].y) || !std::isfinite(w.rho[i]) || !std::isfinite(w.energy[i]) ||
            !std::isfinite(w.temperature[i]) || !std::isfinite(w.pressure[i]))
            return false;
    return true;
}

TEST(Step2D, DriverBookkeeping) {
    ContinuumWorld empty(DX);
    empty.step(0.05f);
    EXPECT_EQ(empty.last_dt, 0.04f);
    EXPECT_EQ(empty.time, 0.0f);
    EXPECT_EQ(empty.revision, 0u);
    EXPECT_EQ(empty.step_count, 0u);

    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 6, 6, mat::RHA, {0, 0});
    w.grav_acc[3] = {1, 1};
    w.gpu_dirty = false;
    const auto rev = w.revision;
    w.step(0.1f);
    EXPECT_EQ(w.step_count, 1u);
    EXPECT_EQ(w.revision, rev + 1);
    EXPECT_EQ(w.time, 0.1f);
    EXPECT_EQ(w.last_dt, 0.1f);
    EXPECT_EQ(w.grav_acc[3], glm::vec2(0.0f));  // self-gravity off: zeroed at the first step
    EXPECT_FALSE(w.gpu_dirty);
    EXPECT_EQ(w.step_out.size(), w.size());
    // Telemetry at dt 0.1: samples at 0.1, then 0.6 (five steps later), ...
    std::vector<float> sampled{w.telemetry.back().time_us};
    for (int k = 0; k < 11; ++k) {
        const std::size_t before = w.telemetry.size();
        w.step(0.1f);
        if (w.telemetry.size() > before) sampled.push_back(w.telemetry.back().time_us);
    }
    ASSERT_EQ(sampled.size(), 3u);
    EXPECT_FLOAT_EQ(sampled[0], 0.1f);
    EXPECT_FLOAT_EQ(sampled[1], 0.6f);
    EXPECT_FLOAT_EQ(sampled[2], 1.1f);
}

TEST(Step2D, SelfGravityRefreshesEveryEighthStep) {
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 5, 5, mat::ROCK, {0, 0});
    w.self_gravity_on = true;
    w.self_gravity_g = 1e-3f;
    std::vector<std::uint64_t> refreshed;
    for (int k = 0; k < 17; ++k) {
        for (auto& g : w.grav_acc) g = {NaN, NaN};  // a refresh overwrites the marker
        const std::uint64_t s = w.step_count;
        w.step(0.02f);
        if (std::isfinite(w.grav_acc[0].x)) refreshed.push_back(s);
        for (auto& g : w.grav_acc) g = {0, 0};
    }
    EXPECT_EQ(refreshed, (std::vector<std::uint64_t>{0, 8, 16}));
}

TEST(Solver2D, BodyAtRestStaysAtRest) {
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 20, 20, mat::RHA, {0, 0});
    const std::vector<glm::vec2> start = w.pos;
    run(w, 1000);
    ASSERT_TRUE(all_finite_state(w));
    float max_speed = 0, max_shift = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        max_speed = std::max(max_speed, std::hypot(w.vel[i].x, w.vel[i].y));
        max_shift = std::max(max_shift, std::hypot(w.pos[i].x - start[i].x, w.pos[i].y - start[i].y));
    }
    // The lattice relaxes its placement jitter (2% of a spacing) and nothing
    // more: no drift, no ringing build-up, no fracture.
    EXPECT_LT(max_speed, 1e-3f);
    EXPECT_LT(max_shift, 0.05f * DX);
    EXPECT_EQ(w.fractured_count, 0u);
    EXPECT_LT(std::hypot(momentum(w).x, momentum(w).y), 1e-6);
}

TEST(Solver2D, CollisionConservesMomentum) {
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 30, 16, mat::AL, {0, 0});
    add_block(w, {4, 16 * DX * 0.866f + 0.5f * DX}, 8, 12, mat::WHA, {0.02f, -0.12f});
    const glm::dvec2 p0 = momentum(w);
    run(w, 600);
    ASSERT_TRUE(all_finite_state(w));
    const glm::dvec2 p1 = momentum(w);
    // Pair forces are equal and opposite; what moves the total is the
    // per-particle kick limit and single-precision rounding, both far below
    // a per-mille of the impactor's momentum at this speed (1.2 km/s).
    EXPECT_LT(std::hypot(p1.x - p0.x, p1.y - p0.y), 1e-3 * std::hypot(p0.x, p0.y));
    // The impact did happen: the plate took up downward momentum.
    double plate_py = 0;
    for (std::size_t i = 0; i < 480; ++i) plate_py += double(w.mass[i]) * w.vel[i].y;
    EXPECT_LT(plate_py, -0.05 * std::fabs(p0.y));
}

TEST(Solver2D, LitExplosiveSlabReactsThrough) {
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 40, 6, mat::COMPB, {0, 0});
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w.pos[i].x < 0.5f) {
            w.status[i] = status_code(ParticleStatus::Ignited);
            w.ignition_timer[i] = 0.01f;
        }
    float t_end = 0;
    for (int k = 0; k < 4000 && w.reacted_count < w.size(); ++k) w.step(w.compute_cfl_dt());
    t_end = w.time;
    EXPECT_EQ(w.reacted_count, w.size());
    ASSERT_TRUE(all_finite_state(w));
    // The front crosses the 13.2 cm beyond the lit end at the detonation
    // velocity (0.798 cm/us): 16.5 us, and a little more for the ramp-up. A
    // front outrunning the explosive would be through in about 14 us.
    EXPECT_GT(t_end, 15.5f);
    EXPECT_LT(t_end, 20.0f);
}

TEST(Solver2D, ExtremeInputsStayFiniteAndBrokenParticlesStayLocal) {
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 20, 10, mat::RHA, {0, 0});
    add_block(w, {2, 10 * DX * 0.866f}, 6, 6, mat::DU, {0, -15.0f});   // at the speed cap
    add_block(w, {1, 1}, 4, 4, mat::CU, {0, 0});                        // overlapping the plate
    w.pos[5] = {NaN, 0.5f};
    w.vel[6] = {NaN, NaN};
    w.energy[7] = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 300; ++k) w.step(w.compute_cfl_dt());
    std::size_t broken = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const bool ok = std::isfinite(w.pos[i].x) && std::isfinite(w.pos[i].y) && std::isfinite(w.vel[i].x) &&
                        std::isfinite(w.vel[i].y) && std::isfinite(w.rho[i]) && std::isfinite(w.pressure[i]) &&
                        std::isfinite(w.temperature[i]);
        broken += !ok;
        EXPECT_LE(std::hypot(w.vel[i].x, w.vel[i].y), 15.0f * (1 + 1e-6f)) << i;
    }
    EXPECT_LE(broken, 1u);  // only the particle whose position was NaN
    EXPECT_TRUE(std::isfinite(w.compute_cfl_dt()));
}

std::uint64_t digest(const ContinuumWorld& w) {
    std::uint64_t h = 0;
    auto mix = [&](const void* p, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < bytes; ++k) h = splitmix64(h ^ b[k]);
    };
    mix(w.pos.data(), w.pos.size() * sizeof(glm::vec2));
    mix(w.vel.data(), w.vel.size() * sizeof(glm::vec2));
    mix(w.rho.data(), w.rho.size() * 4);
    mix(w.energy.data(), w.energy.size() * 4);
    mix(w.s_xy.data(), w.s_xy.size() * 4);
    mix(w.damage.data(), w.damage.size() * 4);
    mix(w.status.data(), w.status.size());
    mix(w.angle.data(), w.angle.size() * 4);
    return h;
}

TEST(Solver2D, IdenticalOnAnyWorkerCount) {
    ContinuumWorld base(DX);
    add_block(base, {0, 0}, 40, 20, mat::RHA, {0, 0});
    add_block(base, {5, 20 * DX * 0.866f + 0.4f}, 6, 14, mat::WHA, {0, -0.2f});
    add_block(base, {11, 2}, 5, 5, mat::COMPB, {0, 0});
    base.status[base.size() - 1] = status_code(ParticleStatus::Ignited);
    base.ignition_timer[base.size() - 1] = 0.01f;
    ContinuumWorld one = base, many = base;
    pool::run_with_workers(1, [&] { run(one, 500); });
    pool::run_with_workers(8, [&] { run(many, 500); });
    EXPECT_EQ(digest(one), digest(many));
    EXPECT_EQ(one.time, many.time);
    EXPECT_GT(one.reacted_count, 0u);
}

}  // namespace
}  // namespace quilm
