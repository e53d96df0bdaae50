// Step-length proposals of both worlds: worked signal speeds, every clamp,
// the 2D growth limit, broken particles, and the parallel maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "common/pool.hpp"
#include "sim/particle_response.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Raw codes that the cases store straight into status after a push.
constexpr std::uint8_t IGNITED = 1, REACTED = 2;

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

// Wave speed of a cold particle at rest at its table density.
float rest_wave_speed(std::uint8_t id) {
    // Longitudinal speed from the bulk term and four thirds of the shear modulus over the density.
    // For steel it gives 0.58947, well above c0 = 0.457, so a 2D signal without the shear term
    // would miss the expectations below.
    const MaterialProps& m = MATERIALS[id];
    return std::sqrt(m.c0 * m.c0 + 1.3333f * shear_modulus(m) / m.rho0);
}

// The id scan takes sixteen bytes at a time and the rest one by one; an id
// past the table must be found wherever it sits, and the proposals of both
// worlds, which index the table by it, end the program.
TEST(MaterialIds, AnIdPastTheTableIsFoundAnywhere) {
    // The sizes straddle the sixteen-byte block: 15 is tail only, 16 and 32 leave no tail, 17 and
    // 33 leave one byte, and 0 must pass as a valid empty list.
    for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1000}) {
        std::vector<std::uint8_t> ids(n);
        for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<std::uint8_t>(i % MATERIAL_COUNT);
        EXPECT_TRUE(materials_in_table(ids.data(), n)) << n;
        // For n = 0 the last position n - 1 wraps to a huge index, so the break has to come before
        // any write to broken.
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            if (n == 0) break;
            // MATERIAL_COUNT is the smallest bad id and catches an off-by-one bound; 255 would
            // pass as -1 if the bytes were compared as signed.
            for (std::uint8_t bad : {std::uint8_t(MATERIAL_COUNT), std::uint8_t(255)}) {
                std::vector<std::uint8_t> broken = ids;
                broken[at] = bad;
                EXPECT_FALSE(materials_in_table(broken.data(), n)) << n << ' ' << at;
            }
        }
    }
    ContinuumWorld w(0.35f);
    ContinuumWorld3D v(0.1f);
    for (int i = 0; i < 3000; ++i) {
        w.push_particle({0.35f * float(i), 0}, {0, 0}, M(mat::RHA), 1);
        v.push_particle({0.1f * float(i), 0, 0}, {0, 0, 0}, M(mat::RHA), 1, 293.0f);
    }
    for (std::size_t at : {std::size_t{5}, std::size_t{2999}}) {
        // Fresh copies for each position keep a single bad id in each world. EXPECT_DEATH runs its
        // statement in a child process, so the test itself carries on.
        ContinuumWorld a = w;
        ContinuumWorld3D b = v;
        a.material[at] = b.material[at] = MATERIAL_COUNT;
        EXPECT_DEATH(a.compute_cfl_dt(), "outside the table") << at;
        EXPECT_DEATH(b.compute_cfl_dt(), "outside the table") << at;
    }
}

TEST(TimeStep2D, SignalSpeedAndProposal) {
    // The unclamped proposal is 0.22 h / signal. With h = 0.4725 the numerator is 0.10395, so
    // steel at rest would get 0.10395 / 0.58947 = 0.176, which the ceiling cuts to 0.085. A signal
    // must exceed about 1.22 before the quotient itself shows, which is why many cases expect
    // 0.085 and rely on the signal column.
    const float h = 1.35f * 0.35f;
    const float rha = rest_wave_speed(mat::RHA);
    // Pins the helper to a worked number first: the cases reuse rha, so a changed table entry
    // would otherwise move expectation and result together.
    ASSERT_NEAR(rha, 0.58947f, 1e-5f);
    struct Case {
        const char* what;
        std::function<void(ContinuumWorld&)> build;
        float signal;  // of particle 0; < 0: not checked
        float dt;
    };
    // Captures by value, since the returned builder runs after one() has returned and its
    // arguments are gone.
    auto one = [](std::uint8_t m, glm::vec2 v = {0, 0}) {
        return [=](ContinuumWorld& w) { w.push_particle({0, 0}, v, M(m), 1); };
    };
    // Steel at 1.1 times its density and pressure 0.2: 0.20885 from c0 squared, 0.2 * 1.298 /
    // 8.635 = 0.03006 from pressure, and about 0.1386 from shear, which still divides by the table
    // density 7.85. The root is about 0.6144.
    const float rha_at_10pct =
        std::sqrt(0.457f * 0.457f + 0.2f * (1.0f + 2.0f * 1.49f * 0.1f) / (1.1f * 7.85f) +
                  1.3333f * shear_modulus(MATERIALS[mat::RHA]) / 7.85f);
    // The empty world gets 0.05 whatever the step history says; a growth limit on last_dt = 1e-3
    // would have given 0.00125.
    const Case cases[] = {
        {"empty world", [](ContinuumWorld& w) { w.step_count = 9, w.last_dt = 1e-3f; }, -1, 0.05f},
        {"cold steel at rest: clamped to the ceiling", one(mat::RHA), rha, 0.085f},
        {"growth limit after a step",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             // A step may grow by a quarter at most: 1.25 * 0.01 = 0.0125 undercuts the 0.085
             // ceiling.
             w.step_count = 1, w.last_dt = 0.01f;
         },
         rha, 0.0125f},
        {"no growth limit on the first step",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.step_count = 0, w.last_dt = 0.01f;
         },
         rha, 0.085f},
        {"a broken last step does not limit",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.step_count = 4, w.last_dt = NaN;
         },
         rha, 0.085f},
        {"growth limit held within the floor",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             // 1.25 * 1e-6 lies below the floor, and the floor wins over the growth limit.
             w.step_count = 4, w.last_dt = 1e-6f;
         },
         rha, 0.00015f},
        {"products signal at least 0.8",
         [&](ContinuumWorld& w) {
             one(mat::COMPB)(w);
             // 0.10395 / 0.8 = 0.130 still exceeds the ceiling, so only the signal column shows
             // the 0.8 minimum.
             w.status[0] = REACTED;
         },
         0.8f, 0.085f},
        {"a lit charge signals its detonation speed",
         [&](ContinuumWorld& w) {
             one(mat::OCTOL)(w);
             w.status[0] = IGNITED;
         },
         0.848f, 0.085f},
        {"flow term capped at 15 cm/us", one(mat::RHA, {100, 0}), 21.75f + rha,
         0.22f * h / (21.75f + rha)},
        {"fast products",
         [&](ContinuumWorld& w) {
             // Speed 2 counts as 1.45 * 2 = 2.9 on top of the 0.8 minimum: 0.10395 / 3.7 = 0.0281,
             // inside both clamps.
             one(mat::COMPB, {0, -2})(w);
             w.status[0] = REACTED;
         },
         2.9f + 0.8f, 0.22f * h / 3.7f},
        {"NaN velocity adds no flow term", one(mat::RHA, {NaN, 1}), rha, 0.085f},
        {"NaN density falls back to the table density",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.rho[0] = NaN;
         },
         rha, 0.085f},
        {"NaN pressure adds nothing",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.pressure[0] = NaN;
         },
         rha, 0.085f},
        {"tension adds nothing",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             // Taken at face value, a negative pressure could pull the signal below its rest speed
             // and lengthen the step.
             w.pressure[0] = -0.03f;
             w.rho[0] = 0.9f * 7.85f;
         },
         rha, 0.085f},
        {"shocked steel",
         [&](ContinuumWorld& w) {
             // Velocity (3, 4) has length 5, below the cap of 15, so flow adds 7.25 and the
             // proposal is 0.10395 / 7.864 = 0.0132.
             one(mat::RHA, {3, 4})(w);
             w.rho[0] = 1.1f * 7.85f;
             w.pressure[0] = 0.2f;
         },
         1.45f * 5.0f + rha_at_10pct, 0.22f * h / (7.25f + rha_at_10pct)},
        {"absurd pressure: clamped to the floor",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             // The pressure term alone drives the signal to about 3.6e14, so the raw quotient is
             // practically zero.
             w.pressure[0] = 1e30f;
         },
         -1, 0.00015f},
        {"gravity term",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.self_gravity_on = true;
             // grav_acc[0] exists only once the push has grown the array, so the builder pushes
             // first. The term is sqrt(100 * 0.4725) = 6.87.
             w.grav_acc[0] = {0, -100};
         },
         rha + std::sqrt(100.0f * h), 0.22f * h / (rha + std::sqrt(100.0f * h))},
        {"gravity term capped",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.self_gravity_on = true;
             // The length is 5e6, far over the cap of 10000. The capped term is sqrt(4725) = 68.7,
             // giving a step of about 0.0015, still above the floor.
             w.grav_acc[0] = {3e6f, 4e6f};
         },
         rha + std::sqrt(10000.0f * h), 0.22f * h / (rha + std::sqrt(10000.0f * h))},
        {"gravity ignored while self-gravity is off",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.grav_acc[0] = {0, -100};
         },
         rha, 0.085f},
        {"non-finite gravity ignored",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.self_gravity_on = true;
             w.grav_acc[0] = {INF, 0};
         },
         rha, 0.085f},
        {"a missing gravity entry is no gravity",
         [&](ContinuumWorld& w) {
             one(mat::RHA)(w);
             w.self_gravity_on = true;
             // The particle stays while its acceleration is gone, so the signal has to check the
             // array's length before indexing it.
             w.grav_acc.clear();
         },
         rha, 0.085f},
    };
    for (const Case& c : cases) {
        ContinuumWorld w(0.35f);
        c.build(w);
        if (c.signal >= 0.0f) {
            EXPECT_NEAR(w.signal_speed(0), c.signal, 2e-5f * c.signal) << c.what;
        }
        const float dt = w.compute_cfl_dt();
        EXPECT_NEAR(dt, c.dt, 1e-6f * c.dt) << c.what;
    }
}

TEST(TimeStep2D, LargeWorldsTakeTheSameMaximumOnAnyWorkerCount) {
    // 3000 particles: the parallel branch. The fastest particle sits in the
    // middle of the range, one more is broken.
    ContinuumWorld w(0.35f);
    for (int i = 0; i < 3000; ++i)
        w.push_particle({0.3f * float(i), 0}, {0.001f * float(i % 17), 0}, M(mat::AL), 1);
    // Flow adds 1.45 * 6 = 8.7 here, against at most 1.45 * 0.016 for the others, so this particle
    // owns the maximum and its step, under 0.012, stays clear of the ceiling.
    w.vel[1777] = {0, 6};
    w.vel[2500] = {NaN, NaN};
    w.rho[42] = NaN;
    const float want = 0.22f * w.smoothing_length / w.signal_speed(1777);
    float one = 0, many = 0;
    pool::run_with_workers(1, [&] { one = w.compute_cfl_dt(); });
    pool::run_with_workers(8, [&] { many = w.compute_cfl_dt(); });
    // Exact equality is fair: a maximum, unlike a floating-point sum, does not depend on how the
    // range is split among workers.
    EXPECT_EQ(one, want);
    EXPECT_EQ(many, want);
    // The same world below 2048 particles goes through the sequential loop.
    std::vector<std::uint8_t> keep(3000, 0);
    // Leaves 1900 particles, the fastest and the NaN one at 2500 among them, so the branch changes
    // but not the answer.
    for (int i = 1000; i < 2900; ++i) keep[i] = 1;
    w.remove_particles(keep);
    EXPECT_EQ(w.compute_cfl_dt(), want);
}

TEST(TimeStep3D, LargeWorldsTakeTheSameMaximumOnAnyWorkerCount) {
    // 3000 particles: the parallel branch. The fastest particle sits in the
    // middle of the range, one more is broken; below 2048 particles the
    // same rule runs sequentially.
    ContinuumWorld3D w(1.0f);
    for (int i = 0; i < 3000; ++i)
        w.push_particle({1.1f * float(i), 0, 0}, {0.001f * float(i % 17), 0, 0}, M(mat::AL), 1,
                        293.0f);
    w.vel[1777] = {0, 3, 4};
    w.vel[2500] = {NaN, NaN, NaN};
    // The 3D signal is c0 plus 1.5 times the speed, here of length 5, with no shear term; the
    // numerator is 0.28 dx.
    const float want = 0.28f * 1.0f / (MATERIALS[mat::AL].c0 + 1.5f * 5.0f);
    float one = 0, many = 0;
    pool::run_with_workers(1, [&] { one = w.compute_cfl_dt(); });
    pool::run_with_workers(8, [&] { many = w.compute_cfl_dt(); });
    EXPECT_EQ(one, want);
    EXPECT_EQ(many, want);
    std::vector<std::uint8_t> keep(3000, 0);
    for (int i = 1000; i < 2900; ++i) keep[i] = 1;
    w.remove_particles(keep);
    // Guards the premise: at or over the cutoff, the last check would quietly repeat the parallel
    // branch.
    ASSERT_LT(w.size(), 2048u);
    EXPECT_EQ(w.compute_cfl_dt(), want);
}

TEST(TimeStep3D, SignalSpeedAndProposal) {
    struct Case {
        const char* what;
        float dx;
        std::function<void(ContinuumWorld3D&)> build;
        float dt;
    };
    auto one = [](std::uint8_t m, glm::vec3 v = {0, 0, 0}) {
        return [=](ContinuumWorld3D& w) { w.push_particle({0, 0, 0}, v, M(m), 1, 293.0f); };
    };
    // With no particle the 0.25 signal floor remains: 0.28 / 0.25 = 1.12 is cut to the ceiling
    // 0.14, and 0.00028 / 0.25 = 0.00112 is raised to the floor 0.002. Steel at rest, 0.028 /
    // 0.457 = 0.0613, falls between.
    const Case cases[] = {
        {"empty world of 1 cm spacing: 1.12 clamped", 1.0f, [](ContinuumWorld3D&) {}, 0.14f},
        {"empty fine world: floor", 0.001f, [](ContinuumWorld3D&) {}, 0.002f},
        {"slow signals keep the 0.25 floor", 0.1f, one(mat::H2O), 0.28f * 0.1f / 0.25f},
        {"steel at rest", 0.1f, one(mat::RHA), 0.28f * 0.1f / 0.457f},
        {"products", 0.1f,
         [&](ContinuumWorld3D& w) {
             one(mat::OCTOL)(w);
             // 0.61056 is 0.72 * 0.848, the speed a lit charge of this material signals in the 2D
             // cases; the step is 0.0459.
             w.status[0] = REACTED;
         },
         0.28f * 0.1f / 0.61056f},
        {"weak products take 0.55", 0.1f,
         [&](ContinuumWorld3D& w) {
             one(mat::FUZE)(w);
             w.status[0] = REACTED;
         },
         0.28f * 0.1f / maxf(0.72f * 4.2f, 0.55f)},
        {"compression against rho_ref", 0.1f,
         [&](ContinuumWorld3D& w) {
             one(mat::RHA)(w);
             // A density 1.2 times rho_ref raises the signal by the factor 1.3 to 0.5941, for a
             // step of 0.0471.
             w.rho[0] = 1.2f * w.rho_ref[0];
         },
         0.28f * 0.1f / (1.3f * 0.457f)},
        {"expansion does not slow the signal", 0.1f,
         [&](ContinuumWorld3D& w) {
             one(mat::RHA)(w);
             w.rho[0] = 0.8f * w.rho_ref[0];
         },
         0.28f * 0.1f / 0.457f},
        {"flow term, uncapped", 1.0f, one(mat::RHA, {0, 30, 40}), 0.28f / (0.457f + 75.0f)},
        {"NaN speed is skipped", 0.1f,
         [&](ContinuumWorld3D& w) {
             one(mat::RHA)(w);
             // The broken particle drops out and steel alone sets the step. The infinite speed in
             // the last case does count: it drives the quotient to zero, hence the floor.
             one(mat::AL, {NaN, 0, 0})(w);
         },
         0.28f * 0.1f / 0.457f},
        {"infinite speed: floor", 0.1f, one(mat::RHA, {INF, 0, 0}), 0.002f},
    };
    for (const Case& c : cases) {
        ContinuumWorld3D w(c.dx);
        c.build(w);
        const float dt = w.compute_cfl_dt();
        EXPECT_NEAR(dt, c.dt, 2e-6f * c.dt) << c.what;
    }
}

}  // namespace
}  // namespace quilm
