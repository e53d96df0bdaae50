// The sixteen-lane forms of the step's light passes (the prepare launches
// of both worlds with the 2D force sides, the 3D force sides the slot
// layout gathers, the step-length maps) against their scalar forms, bit for
// bit: on worlds of every material and status with broken input, counts
// off a multiple of sixteen, on several worker counts, and over whole
// steps of struck worlds.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/pool.hpp"
#include "lanes_fixture.hpp"
#include "lattice_fixture.hpp"
#include "sim/forces2d.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/slots3d.hpp"
#include "sim/step_kernels.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

using testing::PinnedLanes;
using testing::sixteen_lanes_run;

// A component of a vector, scaled, or now and then broken or huge.
struct Wild {
    std::mt19937 rng;
    std::uniform_real_distribution<float> u{-1.0f, 1.0f};
    float operator()(float scale) {
        switch (rng() % 24) {
            case 0:
                return NaN;
            case 1:
                return (rng() & 1) ? INF : -INF;
            case 2:
                return u(rng) * 1e30f;  // squared lengths overflow
            default:
                return u(rng) * scale;
        }
    }
    bool one_in(unsigned k) { return rng() % k == 0; }
};

// Particles of every material and status, dense and rarefied, hot and
// cold, damaged, with broken or extreme positions, motion and state here
// and there. Runs of sixteen share a material as bodies do in a scene,
// which the wide forms see most.
template <class World, class Vec>
void fill_world(World& w, std::size_t n, std::uint32_t seed) {
    Wild x{std::mt19937(seed)};
    for (std::size_t k = 0; k < n; ++k) {
        const auto m = static_cast<std::uint8_t>(x.one_in(3) ? x.rng() % MATERIAL_COUNT
                                                             : (k / 16) % MATERIAL_COUNT);
        w.push_particle(Vec(0.0f), Vec(0.0f), MaterialId{m}, 1,
                        150.0f + 6000.0f * (x.u(x.rng) + 1.0f));
        const std::size_t i = w.size() - 1;
        for (int c = 0; c < Vec::length(); ++c) {
            w.pos[i][c] = x(40.0f);
            w.vel[i][c] = x(20.0f);
            w.acc[i][c] = x(30.0f);
            w.xsph[i][c] = x(4.0f);
        }
        w.status[i] = static_cast<std::uint8_t>(x.rng() % 4);
        w.rho[i] *= 1.0f + 0.4f * x.u(x.rng);
        w.energy[i] = 0.05f * (x.u(x.rng) + 1.0f);
        w.damage[i] = 0.7f * (x.u(x.rng) + 1.0f);
        if (x.one_in(5)) w.energy[i] = -0.01f * (x.u(x.rng) + 1.0f);
        // Deviatoric stresses, broken now and then like the rest.
        w.s_xx[i] = x(0.02f);
        w.s_yy[i] = x(0.02f);
        w.s_xy[i] = x(0.02f);
        if constexpr (Vec::length() == 3) {
            w.s_xz[i] = x(0.02f);
            w.s_yz[i] = x(0.02f);
        }
        if (x.one_in(11)) {
            float* broken[] = {&w.rho[i],         &w.rho_ref[i], &w.energy[i],
                               &w.temperature[i], &w.damage[i],  &w.pressure[i]};
            *broken[x.rng() % std::size(broken)] = x.one_in(2) ? NaN : (x.one_in(2) ? INF : -INF);
        }
        if (x.one_in(40)) w.rho_ref[i] = 0.0f;
    }
}

template <class World>
void fill_2d(World& w, std::size_t n, std::uint32_t seed) {
    fill_world<World, glm::vec2>(w, n, seed);
}
template <class World>
void fill_3d(World& w, std::size_t n, std::uint32_t seed) {
    fill_world<World, glm::vec3>(w, n, seed);
}

constexpr std::size_t COUNTS[] = {23, 2011, 5003};
constexpr int WORKERS[] = {1, 3, 8};

TEST(PrepareLanes, Launch2DGivesTheScalarBits) {
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    for (const unsigned lanes : widths)
        for (const std::size_t n : COUNTS)
            for (const int workers : WORKERS)
                for (const bool predict_first : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << lanes << " lanes, " << n << " particles, " << workers
                                 << " workers, predict " << predict_first);
                    ContinuumWorld scalar(0.35f);
                    fill_2d(scalar, n, static_cast<std::uint32_t>(n + workers));
                    ContinuumWorld wide = scalar;
                    std::vector<ForceSide> hot;
                    std::vector<float> rho_star;
                    for (const float dt : {0.02f, 0.0f, 0.085f}) {
                        {
                            PinnedLanes pin(1);
                            pool::run_with_workers(
                                workers, [&] { prepare_step_2d(scalar, dt, predict_first); });
                            hot = force_inputs_2d().hot;
                            rho_star = force_inputs_2d().rho_star;
                        }
                        {
                            PinnedLanes pin(lanes);
                            pool::run_with_workers(
                                workers, [&] { prepare_step_2d(wide, dt, predict_first); });
                        }
                        ASSERT_TRUE(testing::same_world(scalar, wide));
                        ASSERT_TRUE(testing::same_bytes(hot, force_inputs_2d().hot, "force sides"));
                        ASSERT_TRUE(
                            testing::same_bytes(rho_star, force_inputs_2d().rho_star, "rho*"));
                    }
                }
}

TEST(PrepareLanes, Launch3DGivesTheScalarBits) {
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    for (const unsigned lanes : widths)
        for (const std::size_t n : COUNTS)
            for (const int workers : WORKERS)
                for (const bool predict_first : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << lanes << " lanes, " << n << " particles, " << workers
                                 << " workers, predict " << predict_first);
                    ContinuumWorld3D scalar(0.1f);
                    fill_3d(scalar, n, static_cast<std::uint32_t>(7 * n + workers));
                    ContinuumWorld3D wide = scalar;
                    for (const float dt : {0.02f, 0.14f}) {
                        {
                            PinnedLanes pin(1);
                            pool::run_with_workers(
                                workers, [&] { prepare_step_3d(scalar, dt, predict_first); });
                        }
                        {
                            PinnedLanes pin(lanes);
                            pool::run_with_workers(
                                workers, [&] { prepare_step_3d(wide, dt, predict_first); });
                        }
                        ASSERT_TRUE(testing::same_world(scalar, wide));
                    }
                }
}

TEST(PrepareLanes, ForceSides3DGiveTheScalarBits) {
    // The 3D pass takes the sides of its slots a block at a time as the
    // layout lays them: the records, and so the pass's results, must be the
    // scalar ones, for broken input and slot counts off a multiple of the
    // width (the particles that join no list take the scalar side alone).
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    for (const unsigned lanes : widths)
        for (const std::size_t n : COUNTS)
            for (const int workers : WORKERS) {
                SCOPED_TRACE(::testing::Message() << lanes << " lanes, " << n << " particles, "
                                                  << workers << " workers");
                ContinuumWorld3D w(0.1f);
                fill_3d(w, n, static_cast<std::uint32_t>(3 * n + workers));
                w.rebuild_spatial_grid();
                w.step_out.resize(w.size());
                const ForceConstants3D k = force_constants_3d(w, 0.02f);
                std::vector<ForceSide3D> hot;
                std::vector<ForceSideExtra3D> extra;
                std::vector<StepOut3D> out;
                {
                    PinnedLanes pin(1);
                    pool::run_with_workers(workers, [&] { run_force_pass_3d(w, k); });
                    hot = slot_scratch().hot;
                    extra = slot_scratch().extra;
                    out = w.step_out;
                }
                {
                    PinnedLanes pin(lanes);
                    pool::run_with_workers(workers, [&] { run_force_pass_3d(w, k); });
                }
                ASSERT_GT(hot.size(), n / 2);
                ASSERT_TRUE(testing::same_bytes(hot, slot_scratch().hot, "force sides"));
                ASSERT_TRUE(testing::same_bytes(extra, slot_scratch().extra, "force side extras"));
                ASSERT_TRUE(testing::same_bytes(out, w.step_out, "records"));
            }
}

// The step lengths of the scalar form and the wide forms, as bits.
template <class World>
void expect_same_cfl_dt(const World& w, int workers) {
    float s = 0.0f;
    {
        PinnedLanes pin(1);
        pool::run_with_workers(workers, [&] { s = w.compute_cfl_dt(); });
    }
    for (const unsigned lanes : testing::wide_widths()) {
        float v = 0.0f;
        PinnedLanes pin(lanes);
        pool::run_with_workers(workers, [&] { v = w.compute_cfl_dt(); });
        EXPECT_EQ(std::memcmp(&s, &v, sizeof s), 0) << s << " against " << v << ", " << lanes;
    }
}

TEST(PrepareLanes, StepLengthsGiveTheScalarBits) {
    if (testing::wide_widths().empty()) GTEST_SKIP() << "the processor lacks AVX2";
    // The largest world is mapped in leaves on the pool by every form.
    for (const std::size_t n : {COUNTS[0], COUNTS[1], COUNTS[2], std::size_t{140003}})
        for (const int workers : WORKERS) {
            SCOPED_TRACE(::testing::Message() << n << " particles, " << workers << " workers");
            ContinuumWorld w(0.35f);
            fill_2d(w, n, static_cast<std::uint32_t>(3 * n));
            expect_same_cfl_dt(w, workers);
            // Self-gravity, with a cache one short of the world (its last
            // block takes the scalar form) and with broken entries.
            w.self_gravity_on = true;
            w.smoothing_length = 0.4f;
            Wild x{std::mt19937(static_cast<std::uint32_t>(n))};
            for (auto& g : w.grav_acc) g = {x(3000.0f), x(3000.0f)};
            expect_same_cfl_dt(w, workers);
            w.grav_acc.pop_back();
            expect_same_cfl_dt(w, workers);
            // The fastest signal in one particle, where a lane's order could show.
            w.vel[n / 2] = {14.0f, 3.0f};
            w.status[n / 2] = 0;
            expect_same_cfl_dt(w, workers);
            // A previous step bounds the next.
            w.step_count = 3;
            w.last_dt = 0.0004f;
            expect_same_cfl_dt(w, workers);

            ContinuumWorld3D w3(0.1f);
            fill_3d(w3, n, static_cast<std::uint32_t>(5 * n));
            expect_same_cfl_dt(w3, workers);
            w3.vel[n - 1] = {NaN, 0.0f, 0.0f};
            expect_same_cfl_dt(w3, workers);
        }
}

// Whole steps of a struck plate with a lit charge and a broken particle,
// in the scalar form on this thread and in each wide form on 3 workers,
// each finding its own step length, alike to the bit after every step.
TEST(PrepareLanes, StruckWorldsStepAlikeInEveryForm) {
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    for (const unsigned lanes : widths) {
        SCOPED_TRACE(lanes);
        {
            testing::StruckPlate s = testing::struck_plate(0.8f);
            testing::steps_alike(s.w, 30, lanes, 3);
        }
        {
            const float s = 0.1f;
            ContinuumWorld3D w(s);
            for (int z = 0; z < 10; ++z)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 10; ++x)
                        w.push_particle({s * float(x), s * float(y), s * float(z)}, {0, 0, 0},
                                        MaterialId{mat::RHA}, 1, 293.0f);
            for (int z = 0; z < 3; ++z)
                for (int x = 0; x < 3; ++x)
                    w.push_particle({s * (4.0f + float(x)), 3.0f * s, s * (4.0f + float(z))},
                                    {0, -0.6f, 0}, MaterialId{mat::WHA}, 2, 293.0f);
            w.push_particle({s, 3.0f * s, s}, {0, 0, 0}, MaterialId{mat::TNT}, 3, 293.0f);
            w.status[w.size() - 1] = status_code(ParticleStatus::Reacted);
            w.energy[w.size() - 1] = MATERIALS[mat::TNT].chem_energy;
            w.pos[5] = {NaN, 0.1f, 0.1f};
            testing::steps_alike(w, 20, lanes, 3);
        }
    }
}

}  // namespace
}  // namespace quilm
