// Detonation fronts in lit slabs of the high explosives: the front speed
// against the table's detonation velocity, the pressure of the products
// behind it against the Chapman-Jouguet pressure, the ignited mark kept close
// to the products, a second lighting spreading through a charge whose first
// front is on its way, a charge broken apart that its front cannot cross,
// and a snapshot resuming a front. One explosive per world at one spacing
// runs in every build (a few thousand particles, well under a second); the
// full table (four explosives, two spacings, both worlds) is opt-in, run with
//   test_scene --gtest_also_run_disabled_tests --gtest_filter='*DetonationTable*'
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "detonation_front.hpp"

namespace quilm {
namespace {

using testing::FrontRun;

constexpr auto INTACT = status_code(ParticleStatus::Intact);
constexpr auto REACTED = status_code(ParticleStatus::Reacted);

struct Explosive {
    const char* name;
    std::uint8_t material;
};

constexpr Explosive EXPLOSIVES[] = {
    {"Comp B", mat::COMPB}, {"C4", mat::C4}, {"TNT", mat::TNT}, {"Octol", mat::OCTOL}};

float km_s(std::uint8_t material) {
    return 10.0f * MATERIALS[material].det_velocity;
}

void print_row(const char* world, const Explosive& e, const FrontRun& r) {
    const float d = km_s(e.material), p_cj = testing::cj_pressure_gpa(e.material);
    std::printf(
        "%s %-6s dx %.2f | front %6.2f km/s vs %.2f (%+5.1f %%) | peak %5.1f GPa vs %.1f "
        "(%+5.1f %%) | mark lead %.2f dx | %zu samples%s\n",
        world, e.name, double(r.dx), double(r.speed_kms), double(d),
        double(100.0f * (r.speed_kms / d - 1.0f)), double(r.peak_gpa), double(p_cj),
        double(100.0f * (r.peak_gpa / p_cj - 1.0f)), double(r.mark_lead_dx), r.samples,
        r.through ? "" : " (not through)");
}

// What every lit slab must show: a steady front within `speed_tol` of the
// detonation velocity and an ignited mark never more than 3 spacings ahead.
void expect_front(const Explosive& e, const FrontRun& r, float speed_tol) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(r.through);
    ASSERT_GT(r.samples, 20u);
    EXPECT_NEAR(r.speed_kms, km_s(e.material), speed_tol * km_s(e.material));
    EXPECT_LE(r.mark_lead_dx, 3.0f);
}

TEST(DetonationFront, CompBSlabIn2DRunsAtItsDetonationVelocity) {
    const Explosive e = EXPLOSIVES[0];
    auto w = testing::slab_2d(e.material, 0.35f);
    ASSERT_TRUE(w);
    const FrontRun r = testing::measure_front(*w);
    print_row("2D", e, r);
    expect_front(e, r, 0.05f);
    const float p_cj = testing::cj_pressure_gpa(e.material);
    EXPECT_NEAR(r.peak_gpa, p_cj, 0.25f * p_cj);
}

TEST(DetonationFront, C4SlabIn3DRunsAtItsDetonationVelocity) {
    const Explosive e = EXPLOSIVES[1];
    auto w = testing::slab_3d(e.material, 1.0f);
    ASSERT_TRUE(w);
    const FrontRun r = testing::measure_front(*w);
    print_row("3D", e, r);
    expect_front(e, r, 0.10f);
}

// Short slabs in both worlds: the ignited mark, drawn glowing, stays with
// the products however far ahead the front is scheduled.
TEST(DetonationFront, IgnitedMarkStaysWithTheProducts) {
    auto w2 = testing::slab_2d(mat::TNT, 0.35f, 8.0f, 2.0f);
    ASSERT_TRUE(w2);
    const FrontRun r2 = testing::measure_front(*w2);
    EXPECT_TRUE(r2.through);
    EXPECT_LE(r2.mark_lead_dx, 3.0f);
    auto w3 = testing::slab_3d(mat::OCTOL, 1.0f, 8.0f, 4.0f);
    ASSERT_TRUE(w3);
    const FrontRun r3 = testing::measure_front(*w3);
    EXPECT_TRUE(r3.through);
    EXPECT_LE(r3.mark_lead_dx, 3.0f);
}

// Lit at the left end, and 6 us later at the right end too: the two fronts
// meet where their times agree, so the slab is through in about
// (L / D + 6 us) / 2. A charge whose first front were the only one it
// listened to would take L / D.
TEST(DetonationFront, SecondLightingSpreadsThroughAScheduledCharge) {
    auto built = testing::slab_2d(mat::COMPB, 0.35f);
    ASSERT_TRUE(built);
    ContinuumWorld& w = *built;
    const auto [x0, x1] = testing::x_extent(w);
    const float d = MATERIALS[mat::COMPB].det_velocity, t2 = 6.0f;
    testing::light_at(w, x0);
    while (w.time < t2) w.step(w.compute_cfl_dt());
    testing::light_at(w, x1);
    while (w.reacted_count < w.size() && w.time < 2.0f * (x1 - x0) / d) w.step(w.compute_cfl_dt());
    const float expected = 0.5f * ((x1 - x0) / d + t2);
    EXPECT_EQ(w.reacted_count, w.size());
    EXPECT_NEAR(w.time, expected, 0.1f * expected);
}

// Once its front is scheduled, the far half of a slab is carried well away
// from the rest: no products reach it, so it must stay intact, and not show
// as lit, long after the front would have come.
TEST(DetonationFront, BrokenChargeStopsItsFront) {
    auto built = testing::slab_2d(mat::C4, 0.35f, 12.0f, 2.0f);
    ASSERT_TRUE(built);
    ContinuumWorld& w = *built;
    const auto [x0, x1] = testing::x_extent(w);
    testing::light_at(w, x0);
    while (w.time < 3.0f) w.step(w.compute_cfl_dt());
    std::vector<std::size_t> far;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w.pos[i].x > 0.5f * (x0 + x1)) {
            far.push_back(i);
            w.pos[i].y += 30.0f;
        }
    }
    w.mark_host_changed();
    ASSERT_FALSE(far.empty());
    // The premise: the front is already scheduled through the far half,
    // which an intact explosive holds in its timer.
    for (std::size_t i : far) ASSERT_GT(w.ignition_timer[i], 0.0f) << i;
    const float d = MATERIALS[mat::C4].det_velocity;
    while (w.time < 1.5f * (x1 - x0) / d) w.step(w.compute_cfl_dt());
    std::size_t near_reacted = 0;
    for (std::size_t i = 0; i < w.size(); ++i) near_reacted += w.status[i] == REACTED;
    EXPECT_EQ(near_reacted, w.size() - far.size()) << "the near half detonates";
    for (std::size_t i : far) ASSERT_EQ(w.status[i], INTACT) << i;
}

// A charge restored from a snapshot taken while its front is on its way
// carries on exactly as the uninterrupted run: the front's schedule lives
// in the particle lists a snapshot copies.
template <class World>
void expect_snapshot_resumes_the_front(World& w) {
    testing::light_at(w, testing::x_extent(w).first);
    while (w.time < 2.0f) w.step(w.compute_cfl_dt());
    const auto snap = w.capture_snapshot();
    auto run_on = [&] {
        for (int k = 0; k < 60; ++k) w.step(w.compute_cfl_dt());
        return std::pair{w.status, w.ignition_timer};
    };
    const auto straight = run_on();
    w.restore_snapshot(snap, true);
    const auto resumed = run_on();
    EXPECT_EQ(straight.first, resumed.first);
    EXPECT_EQ(straight.second, resumed.second);
}

TEST(DetonationFront, RestoredSnapshotResumesTheSameFront) {
    auto w2 = testing::slab_2d(mat::COMPB, 0.35f, 8.0f, 2.0f);
    ASSERT_TRUE(w2);
    expect_snapshot_resumes_the_front(*w2);
    auto w3 = testing::slab_3d(mat::TNT, 1.0f, 8.0f, 4.0f);
    ASSERT_TRUE(w3);
    expect_snapshot_resumes_the_front(*w3);
}

TEST(DetonationFront, DISABLED_DetonationTable) {
    for (const float dx : {0.35f, 0.25f}) {
        for (const Explosive& e : EXPLOSIVES) {
            auto w = testing::slab_2d(e.material, dx);
            ASSERT_TRUE(w);
            const FrontRun r = testing::measure_front(*w);
            print_row("2D", e, r);
            expect_front(e, r, 0.05f);
            const float p_cj = testing::cj_pressure_gpa(e.material);
            EXPECT_NEAR(r.peak_gpa, p_cj, 0.25f * p_cj) << e.name;
        }
    }
    for (const float dx : {1.0f, 0.8f}) {
        for (const Explosive& e : EXPLOSIVES) {
            auto w = testing::slab_3d(e.material, dx);
            ASSERT_TRUE(w);
            const FrontRun r = testing::measure_front(*w);
            print_row("3D", e, r);
            expect_front(e, r, 0.10f);
        }
    }
}

}  // namespace
}  // namespace quilm
