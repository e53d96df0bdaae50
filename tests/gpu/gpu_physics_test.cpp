// The device programs against the CPU step they port: presets stepped a
// few batches on the device stay finite and follow the CPU step within
// stated tolerances (never bit for bit: the device's neighbour order and
// arithmetic differ), momentum holds where no grid gravity acts, and the
// self-gravity grid matches a host reference on hand-placed particles.
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include <glm/geometric.hpp>

#include "common/vecmath.hpp"
#include "gpu_device.hpp"
#include "scene/scenarios.hpp"
#include "scene/scene.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {
namespace {

double total_energy(const ContinuumWorld& w) {
    double e = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double m = w.mass[i];
        e += 0.5 * m * double(length_sq(w.vel[i])) + m * double(w.energy[i]);
    }
    return e;
}

glm::dvec2 momentum(const ContinuumWorld& w) {
    glm::dvec2 p(0.0);
    for (std::size_t i = 0; i < w.size(); ++i) p += double(w.mass[i]) * glm::dvec2(w.vel[i]);
    return p;
}

// Sum of |m v|, the scale momentum errors are measured against.
double momentum_scale(const ContinuumWorld& w) {
    double s = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i)
        s += double(w.mass[i]) * std::sqrt(double(length_sq(w.vel[i])));
    return s;
}

bool counts_close(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t d = a > b ? a - b : b - a;
    return d <= std::max<std::uint64_t>(1, std::max(a, b) / 100);
}

TEST(GpuPhysics, PresetsFollowTheCpuStep) {
    // Each preset is first brought on the CPU to where its bodies meet,
    // then stepped in batches of 12 on the device and on the CPU with the
    // same time steps. The shaped charge burns from its first step (fronts,
    // products driving the liner, contact work); the planets meet under
    // their self-gravity, which the device lumps on its own grid and
    // cadence; the ricochet is plastic contact.
    struct Case {
        ScenarioPreset::Value preset;
        float spacing;
        int cpu_steps_first;
    };
    const Case cases[] = {
        {ScenarioPreset::HeatVsRhaArmor, 0.46f, 0},
        {ScenarioPreset::PlanetaryImpact, 0.7f, 40},
        {ScenarioPreset::LowSpeedPlasticRicochet, 0.46f, 160},
    };
    // Stated tolerances. Observed on Mesa's CPU driver: energy within 4e-5
    // (the planets; the others 1e-8), positions within 5e-5 spacings RMS.
    // Leaving out the contact-work pass alone costs 3e-4 of the energy.
    constexpr double ENERGY = 1e-4;     // of the total energy
    constexpr double MOMENTUM = 1e-4;   // of the sum of |m v|
    constexpr double POS_RMS = 2e-4;    // spacings
    constexpr double POS_MAX = 5e-3;    // spacings
    constexpr double CONSERVED = 1e-6;  // device momentum drift without self-gravity
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    for (const Case& c : cases) {
        const ScenarioPreset preset{c.preset};
        const char* name = preset.debug_name().data();
        WorldBuildResult built = preset_to_scene(preset).build_world(c.spacing);
        ASSERT_TRUE(built.ok()) << name;
        ContinuumWorld cpu = std::move(*built.world);
        for (int k = 0; k < c.cpu_steps_first; ++k) cpu.step(cpu.compute_cfl_dt());
        ContinuumWorld gpu = cpu;
        const glm::dvec2 p0 = momentum(gpu);
        for (int b = 0; b < 4; ++b) {
            const float dt = cpu.compute_cfl_dt();
            ASSERT_TRUE(step_batch(*e, gpu, 12, dt).ok()) << name;
            for (int k = 0; k < 12; ++k) cpu.step(dt);
        }
        ASSERT_EQ(gpu.size(), cpu.size());
        double sq = 0.0, worst = 0.0;
        bool finite = true;
        for (std::size_t i = 0; i < gpu.size(); ++i) {
            finite = finite && all_finite(gpu.pos[i]) && all_finite(gpu.vel[i]) &&
                     std::isfinite(gpu.energy[i]) && std::isfinite(gpu.pressure[i]);
            const double d = glm::length(glm::dvec2(gpu.pos[i] - cpu.pos[i]));
            sq += d * d;
            worst = std::max(worst, d);
        }
        EXPECT_TRUE(finite) << name;
        const double dx = gpu.dx;
        EXPECT_LE(std::sqrt(sq / double(gpu.size())) / dx, POS_RMS) << name;
        EXPECT_LE(worst / dx, POS_MAX) << name;
        const double e_cpu = total_energy(cpu);
        EXPECT_LE(std::abs(total_energy(gpu) - e_cpu), ENERGY * e_cpu) << name;
        const double scale = momentum_scale(cpu);
        EXPECT_LE(glm::length(momentum(gpu) - momentum(cpu)), MOMENTUM * scale) << name;
        if (!gpu.self_gravity_on) {
            EXPECT_LE(glm::length(momentum(gpu) - p0), CONSERVED * scale) << name;
        }
        EXPECT_TRUE(counts_close(gpu.reacted_count, cpu.reacted_count))
            << name << ": " << gpu.reacted_count << " vs " << cpu.reacted_count;
        EXPECT_TRUE(counts_close(gpu.fractured_count, cpu.fractured_count))
            << name << ": " << gpu.fractured_count << " vs " << cpu.fractured_count;
        EXPECT_TRUE(counts_close(gpu.melted_count, cpu.melted_count))
            << name << ": " << gpu.melted_count << " vs " << cpu.melted_count;
        // A batch adds substeps dt at once, the CPU dt by dt.
        EXPECT_NEAR(gpu.time, cpu.time, 1e-5f * cpu.time) << name;
        EXPECT_EQ(gpu.step_count, cpu.step_count) << name;
    }
}

// The device's self-gravity as its programs define it, evaluated in double
// precision on the host: the batch's domain, the fixed-point deposit of
// every particle with a finite positive mass and a finite position (cells
// and fractions from clamped coordinates), the signed nodes at their mass
// centres, and the softened sum.
std::vector<glm::dvec2> reference_gravity(const ContinuumWorld& w) {
    const std::array<float, 4> dom = gravity_domain_2d(w);
    const float side = std::max(dom[2], 1.0f);
    constexpr int N = 32;
    std::vector<std::int64_t> words(4 * 2 * N * N, 0);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const float m = w.mass[i];
        if (!std::isfinite(m) || !(m > 0.0f) || !all_finite(w.pos[i])) continue;
        const float f = gravity_factor(w.material[i]);
        const float wt = std::abs(m * f);
        const float u[2] = {std::clamp((w.pos[i].x - dom[0]) / side, 0.0f, 0.999999f),
                            std::clamp((w.pos[i].y - dom[1]) / side, 0.0f, 0.999999f)};
        int cell[2];
        float frac[2];
        for (int a = 0; a < 2; ++a) {
            cell[a] = std::clamp(static_cast<int>(std::floor(u[a] * N)), 0, N - 1);
            frac[a] = std::clamp(u[a] * N - static_cast<float>(cell[a]), 0.0f, 1.0f);
        }
        const float q = std::clamp(std::round(wt * 2048.0f), 0.0f, 2000000.0f);
        if (!(q > 0.0f)) continue;
        const std::size_t slot =
            2 * static_cast<std::size_t>(cell[1] * N + cell[0]) + (f < 0 ? 1 : 0);
        words[4 * slot] += static_cast<std::int64_t>(q);
        words[4 * slot + 1] += static_cast<std::int64_t>(std::round(q * frac[0]));
        words[4 * slot + 2] += static_cast<std::int64_t>(std::round(q * frac[1]));
    }
    const double c = double(side) / N;
    const double eps2 = 0.2 * c * c + (2.4 * w.dx) * (2.4 * w.dx);
    std::vector<glm::dvec2> out(w.size(), glm::dvec2(0.0));
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (!all_finite(w.pos[i])) continue;
        glm::dvec2 a(0.0);
        for (std::size_t slot = 0; slot < words.size() / 4; ++slot) {
            const double q = double(words[4 * slot]);
            if (!(q > 0.0)) continue;
            const std::size_t cell = slot / 2;
            const glm::dvec2 node(
                dom[0] + (double(cell % N) + double(words[4 * slot + 1]) / q) * c,
                dom[1] + (double(cell / N) + double(words[4 * slot + 2]) / q) * c);
            const double m = (slot % 2 == 0 ? 1.0 : -1.0) * q / 2048.0;
            const glm::dvec2 d = node - glm::dvec2(w.pos[i]);
            const double t = glm::dot(d, d) + eps2;
            a += double(dom[3]) * m * d / (t * std::sqrt(t));
        }
        out[i] = double(gravity_factor(w.material[i])) * a;
    }
    return out;
}

// Bodies far apart (no pair forces), an attractor and a repulsor among
// them, and a light particle outside the domain, which the grid holds in
// its edge cell.
ContinuumWorld hand_placed_world() {
    ContinuumWorld w(0.35f);
    const struct {
        glm::vec2 p;
        std::uint8_t m;
    } placed[] = {{{0, 0}, mat::RHA},   {{4, 1}, mat::CU},     {{-3, 5}, mat::AL},
                  {{6, -4}, mat::ATTR}, {{-5, -6}, mat::REPL}, {{2.5f, 7}, mat::PB},
                  {{-7, 2}, mat::DU},   {{40, 3}, mat::AL}};
    for (const auto& x : placed) w.push_particle(x.p, {0, 0}, MaterialId{x.m}, 1);
    w.mass.back() = 0.01f;
    w.self_gravity_on = true;
    w.self_gravity_g = 0.02f;
    return w;
}

// The device's field of the first substep of a batch, as the read-back
// record holds it (the host keeps its own).
std::vector<glm::vec2> device_gravity(VulkanPhysicsEngine& e, ContinuumWorld& w) {
    EXPECT_TRUE(step_batch(e, w, 1, 0.001f).ok());
    std::vector<glm::vec2> g(w.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        g[i] = {e.staging_records()[i].grav_acc[0], e.staging_records()[i].grav_acc[1]};
    return g;
}

double largest(const std::vector<glm::dvec2>& v) {
    double m = 0.0;
    for (const glm::dvec2& a : v) m = std::max(m, glm::length(a));
    return m;
}

TEST(GpuGravity, TheGridMatchesAHostReferenceOnHandPlacedParticles) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld w = hand_placed_world();
    ContinuumWorld host = w;
    host.update_self_gravity();
    const std::vector<glm::dvec2> want = reference_gravity(w);
    const double scale = largest(want);
    ASSERT_GT(scale, 0.0);
    const std::vector<glm::vec2> got = device_gravity(*e, w);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_LE(glm::length(glm::dvec2(got[i]) - want[i]), 1e-4 * scale) << i;
        // The host's own lumping (float mass centres, no fixed point)
        // agrees within a percent: the fixed point moves a lone particle's
        // own node by up to a 1/q of a cell, and its own softened pull then
        // acts on it. The particle outside the domain the host places where
        // it is.
        if (i + 1 < w.size()) {
            EXPECT_LE(glm::length(glm::dvec2(got[i]) - glm::dvec2(host.grav_acc[i])), 1e-2 * scale)
                << i;
        }
        // The read-back leaves the host the field it uploaded.
        EXPECT_EQ(w.grav_acc[i], host.grav_acc[i]) << i;
    }
    // The attractor pulls its neighbour towards it, the repulsor pushes away.
    EXPECT_GT(got[1].x * (6.0f - 4.0f) + got[1].y * (-4.0f - 1.0f), 0.0f);
    EXPECT_GT(got[0].x * 5.0f + got[0].y * 6.0f, 0.0f);  // away from (-5, -6)
    // Its own negative factor turns the repulsor's acceleration around.
    EXPECT_LT(got[4].x * (0.0f + 5.0f) + got[4].y * (0.0f + 6.0f), 0.0f);
}

TEST(GpuGravity, MasslessAndBrokenMatterPullsNothing) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    // No mass in the grid at all: no field anywhere.
    ContinuumWorld massless = hand_placed_world();
    for (float& m : massless.mass) m = 0.0f;
    for (const glm::vec2& g : device_gravity(*e, massless)) EXPECT_EQ(g, glm::vec2(0.0f));

    // Broken particles beside sound ones: a position that is not a number
    // or infinite, a mass that is not a number, infinite, negative or zero.
    // They deposit nothing (an infinite mass deposited at the clamp would
    // swamp the field the sound ones feel), every index stays in the grid,
    // and a particle whose position is broken feels nothing.
    ContinuumWorld w = hand_placed_world();
    const std::size_t sound = w.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (glm::vec2 p : {glm::vec2(nan, 1), glm::vec2(2, inf)})
        w.push_particle(p, {0, 0}, MaterialId{mat::ATTR}, 2);
    for (float m : {nan, inf, -5.0f}) {
        const std::size_t i = w.push_particle({-2, -2.5f}, {0, 0}, MaterialId{mat::ATTR}, 3);
        w.mass[i] = m;
    }
    for (float m : {0.0f}) {
        const std::size_t i = w.push_particle({3, -2.5f}, {0, 0}, MaterialId{mat::ATTR}, 4);
        w.mass[i] = m;
    }
    const std::vector<glm::dvec2> want = reference_gravity(w);
    const std::vector<glm::vec2> got = device_gravity(*e, w);
    for (std::size_t i = 0; i < sound; ++i)
        EXPECT_LE(glm::length(glm::dvec2(got[i]) - want[i]), 1e-4 * largest(want)) << i;
    EXPECT_EQ(got[sound], glm::vec2(0.0f));
    EXPECT_EQ(got[sound + 1], glm::vec2(0.0f));
    for (std::size_t i = sound + 2; i < w.size(); ++i) EXPECT_TRUE(all_finite(got[i])) << i;
    for (std::size_t i = 0; i < sound; ++i) EXPECT_TRUE(all_finite(w.pos[i])) << i;
}

}  // namespace
}  // namespace quilm

namespace quilm {
namespace {

// Two cells at most two apart (so one 3 x 3 neighbourhood holds both)
// whose buckets are the same.
bool colliding_cells(glm::ivec2& a, glm::ivec2& b) {
    std::unordered_map<std::uint32_t, std::vector<glm::ivec2>> by_bucket;
    for (int y = -300; y <= 300; ++y) {
        for (int x = -300; x <= 300; ++x) {
            const std::uint32_t k =
                bucket_2d(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            for (const glm::ivec2& c : by_bucket[k]) {
                if (std::abs(c.x - x) <= 2 && std::abs(c.y - y) <= 2) {
                    a = c;
                    b = {x, y};
                    return true;
                }
            }
            by_bucket[k].push_back({x, y});
        }
    }
    return false;
}

TEST(GpuPhysics, CellsSharingABucketAreWalkedOnce) {
    // A block of matter over two cells of one neighbourhood that hash to
    // the same bucket: walked once per cell, the bucket's particles would
    // push twice from one side only, and neither the CPU step nor momentum
    // would agree.
    glm::ivec2 a, b;
    ASSERT_TRUE(colliding_cells(a, b));
    ContinuumWorld w(0.35f);
    const glm::vec2 lo = glm::vec2(glm::min(a, b)) * w.cell_size;
    const glm::vec2 hi = glm::vec2(glm::max(a, b) + 1) * w.cell_size;
    for (float y = lo.y; y < hi.y; y += w.dx) {
        for (float x = lo.x; x < hi.x; x += w.dx) {
            // Spinning about the block's centre, so every pair is loaded.
            const glm::vec2 r = glm::vec2(x, y) - 0.5f * (lo + hi);
            w.push_particle({x, y}, 0.05f * glm::vec2(-r.y, r.x), MaterialId{mat::AL}, 1);
        }
    }
    ContinuumWorld cpu = w;
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    const glm::dvec2 p0 = momentum(w);
    ASSERT_TRUE(step_batch(*e, w, 2, 0.01f).ok());
    for (int k = 0; k < 2; ++k) cpu.step(0.01f);
    const double scale = momentum_scale(cpu);
    EXPECT_LE(glm::length(momentum(w) - p0), 1e-6 * scale);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_NEAR(w.vel[i].x, cpu.vel[i].x, 1e-5f * 0.05f) << i;
        EXPECT_NEAR(w.vel[i].y, cpu.vel[i].y, 1e-5f * 0.05f) << i;
    }
}

}  // namespace
}  // namespace quilm
