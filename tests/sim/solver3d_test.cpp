// The running 3D solver over many steps: bookkeeping, rest, momentum,
// detonation, robustness and independence from the worker count.
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// With a spacing of 1, box origins and gaps below read directly as lattice spacings.
constexpr float DX = 1.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Appends nx*ny*nz particles under a fresh body id, x running fastest, and returns the index of
// the first. Callers rely on a box filling one contiguous index range from there.
std::size_t add_box(ContinuumWorld3D& w, glm::vec3 origin, int nx, int ny, int nz, std::uint8_t m,
                    glm::vec3 v) {
    const std::uint16_t body = w.alloc_body_id();
    const std::size_t start = w.size();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                // Each lattice index gets its own bit field (x below bit 14, y from 14, z from 28,
                // body from 42), so keys stay distinct while every dimension is under 16384. The
                // jitter depends on nothing else and repeats from run to run.
                const std::uint64_t h =
                    splitmix64((std::uint64_t{body} << 42) ^ (std::uint64_t(z) << 28) ^
                               (std::uint64_t(y) << 14) ^ x);
                // Each 16-bit slice maps 0 to -0.5 and 65535 to 0.5; scaled by 0.02 * DX, a
                // particle moves at most 0.01 per axis.
                const glm::vec3 j(float(h & 0xFFFF) / 65535.0f - 0.5f,
                                  float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f,
                                  float((h >> 32) & 0xFFFF) / 65535.0f - 0.5f);
                w.push_particle(origin + DX * glm::vec3(x, y, z) + 0.02f * DX * j, v, MaterialId{m},
                                body, 293.0f);
            }
    return start;
}

void run(ContinuumWorld3D& w, int steps) {
    // The step size is computed afresh from the current state before each step.
    for (int k = 0; k < steps; ++k) w.step(w.compute_cfl_dt());
}

glm::dvec3 momentum(const ContinuumWorld3D& w) {
    // Summing in double keeps accumulated rounding well below the drift the tests look for.
    glm::dvec3 p(0.0);
    for (std::size_t i = 0; i < w.size(); ++i) p += double(w.mass[i]) * glm::dvec3(w.vel[i]);
    return p;
}

TEST(Step3D, Bookkeeping) {
    ContinuumWorld3D empty(DX);
    empty.step(0.5f);
    EXPECT_EQ(empty.revision, 0u);
    EXPECT_EQ(empty.last_dt, 0.06f);

    ContinuumWorld3D w(DX);
    add_box(w, {0, 0, 0}, 4, 4, 4, mat::RHA, {0, 0, 0});
    // A nonzero marker, so the zero expected after the steps proves they overwrote it.
    w.grav_acc[0] = {1, 1, 1};
    const auto rev = w.revision;
    std::size_t samples = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t before = w.telemetry.size();
        w.step(0.5f);
        samples += w.telemetry.size() > before;
    }
    EXPECT_EQ(samples, 4u);  // every step samples at dt 0.5
    EXPECT_EQ(w.revision, rev + 4);
    EXPECT_EQ(w.step_count, 4u);
    EXPECT_EQ(w.grav_acc[0], glm::vec3(0.0f));
    // Ten steps of 0.1 span 1.0 in time, which is two sampling intervals of 0.5.
    samples = 0;
    for (int k = 0; k < 10; ++k) {
        const std::size_t before = w.telemetry.size();
        w.step(0.1f);
        samples += w.telemetry.size() > before;
    }
    EXPECT_EQ(samples, 2u);  // every fifth step at dt 0.1
}

TEST(Solver3D, BodyAtRestStaysAtRest) {
    // A free ductile body on a jittered cubic lattice, left alone: nothing
    // acts on it, so it must not move, heat, crush itself or fracture. Its
    // face, edge and corner particles miss bonds an interior one has, so
    // any pull on resting bonds would draw them inward.
    ContinuumWorld3D w(DX);
    add_box(w, {0, 0, 0}, 8, 8, 8, mat::RHA, {0, 0, 0});
    const std::vector<glm::vec3> start = w.pos;
    // Peaks are gathered after every step, so a transient that dies away before the last one still
    // counts.
    float top_speed = 0, top_energy = 0, top_pressure = 0;
    for (int k = 0; k < 400; ++k) {
        w.step(w.compute_cfl_dt());
        for (std::size_t i = 0; i < w.size(); ++i) {
            top_speed = std::max(top_speed, glm::length(w.vel[i]));
            top_energy = std::max(top_energy, w.energy[i]);
            top_pressure = std::max(top_pressure, std::fabs(w.pressure[i]));
        }
    }
    float max_shift = 0;
    for (std::size_t i = 0; i < w.size(); ++i)
        max_shift = std::max(max_shift, glm::length(w.pos[i] - start[i]));
    EXPECT_LT(top_speed, 1e-4f);  // 1 m/s
    EXPECT_LT(max_shift, 0.005f * DX);
    EXPECT_LT(top_energy, 1e-7f);
    EXPECT_LT(top_pressure, 1e-4f);  // 0.01 GPa
    EXPECT_EQ(w.fractured_count, 0u);
}

TEST(Solver3D, CollisionConservesMomentum) {
    ContinuumWorld3D w(DX);
    add_box(w, {0, 0, 0}, 12, 12, 4, mat::AL, {0, 0, 0});
    // The block starts 1.5 spacings above the plate's top layer at z = 3, centred on it. Its small
    // x velocity puts sideways momentum into the balance too.
    add_box(w, {4, 4, 4.5f}, 4, 4, 6, mat::WHA, {0.01f, 0, -0.1f});
    const glm::dvec3 p0 = momentum(w);
    run(w, 200);
    const glm::dvec3 p1 = momentum(w);
    EXPECT_LT(glm::length(p1 - p0), 1e-3 * glm::length(p0));
    double plate_pz = 0;
    // The plate was added first, so it owns indices 0 to 575. Without this check, a block that
    // never touched it would conserve momentum trivially.
    for (std::size_t i = 0; i < 12 * 12 * 4; ++i) plate_pz += double(w.mass[i]) * w.vel[i].z;
    EXPECT_LT(plate_pz, -0.05 * std::fabs(p0.z));
    for (const glm::vec3& p : w.pos) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
}

TEST(Solver3D, LitChargeReactsThroughAndBrokenParticlesStayLocal) {
    ContinuumWorld3D w(DX);
    add_box(w, {0, 0, 0}, 12, 3, 3, mat::C4, {0, 0, 0});
    // Jitter is at most 0.01, so x < 0.5 selects just the end layer of 3 * 3 = 9 particles.
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w.pos[i].x < 0.5f) {
            w.status[i] = status_code(ParticleStatus::Ignited);
            w.ignition_timer[i] = 0.01f;
        }
    const std::size_t broken = add_box(w, {0, 10, 0}, 3, 3, 3, mat::RHA, {0, 0, 0});
    // Two different particles are corrupted, yet at most one may end non-finite, so a NaN must
    // neither spread nor persist in both.
    w.pos[broken] = {NaN, 10, 0};
    w.vel[broken + 1] = {NaN, 0, 0};
    // The count is 12 * 3 * 3 = 108, the charge alone, since size() also includes the 27 steel
    // particles. The step limit turns a stalled front into a failure instead of an endless loop.
    for (int k = 0; k < 2000 && w.reacted_count < 108; ++k) w.step(w.compute_cfl_dt());
    EXPECT_EQ(w.reacted_count, 108u);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < w.size(); ++i)
        bad +=
            !(std::isfinite(w.pos[i].x + w.pos[i].y + w.pos[i].z) &&
              std::isfinite(w.vel[i].x + w.vel[i].y + w.vel[i].z) && std::isfinite(w.pressure[i]));
    EXPECT_LE(bad, 1u);
    EXPECT_TRUE(std::isfinite(w.compute_cfl_dt()));
}

TEST(Solver3D, SelfGravitatingImpactIdenticalOnAnyWorkerCount) {
    // Three gravity refreshes of an attracting body hit by a steel block,
    // with a repelling one beside it: the located deposit, the vector
    // evaluation and the slot walk must not depend on the worker count.
    ContinuumWorld3D base(DX);
    add_box(base, {0, 0, 0}, 14, 14, 14, mat::ATTR, {0, 0, 0});
    add_box(base, {5, 15, 5}, 4, 4, 4, mat::RHA, {0, -0.3f, 0});
    add_box(base, {20, 0, 0}, 3, 3, 3, mat::REPL, {0, 0, 0});
    // Nothing in this test sets the flag; it must be on once the boxes are added, or the runs
    // would compare no gravity at all.
    ASSERT_TRUE(base.self_gravity_on);
    // Both copies are taken before any step, so they share the same starting state.
    ContinuumWorld3D one = base, many = base;
    pool::run_with_workers(1, [&] { run(one, 24); });
    pool::run_with_workers(8, [&] { run(many, 24); });
    // The comparison is exact, with no tolerance. A NaN would fail it as well, since NaN never
    // equals itself.
    EXPECT_EQ(one.pos, many.pos);
    EXPECT_EQ(one.vel, many.vel);
    EXPECT_EQ(one.grav_acc, many.grav_acc);
    EXPECT_EQ(one.energy, many.energy);
    EXPECT_EQ(one.time, many.time);
    // Two all-zero fields would also compare equal, so at least one particle must feel gravity.
    bool pulled = false;
    for (const glm::vec3& g : one.grav_acc) pulled |= g.x != 0.0f || g.y != 0.0f || g.z != 0.0f;
    EXPECT_TRUE(pulled);
}

TEST(Solver3D, IdenticalOnAnyWorkerCount) {
    ContinuumWorld3D base(DX);
    add_box(base, {0, 0, 0}, 10, 10, 4, mat::RHA, {0, 0, 0});
    add_box(base, {3, 3, 4.5f}, 3, 3, 5, mat::DU, {0, 0, -0.2f});
    ContinuumWorld3D one = base, many = base;
    pool::run_with_workers(1, [&] { run(one, 120); });
    pool::run_with_workers(8, [&] { run(many, 120); });
    EXPECT_EQ(one.pos, many.pos);
    EXPECT_EQ(one.vel, many.vel);
    EXPECT_EQ(one.damage, many.damage);
    // Every dt comes from compute_cfl_dt, so equal times also check that the step sizes agree.
    EXPECT_EQ(one.time, many.time);
}

}  // namespace
}  // namespace quilm
