// The 2D HEAT round's firing chain, end to end: the nose fuze trips on the
// armour, the firing wire carries the detonation to the base of the charge,
// the charge detonates through and the collapsing liner is driven to jet
// speeds. The headless bench's 540 steps end before the charge fires, so
// this is where the whole chain is held to account.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "scene/scenarios.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/world2d.hpp"
#include "support/sanitized.hpp"

namespace quilm {
namespace {

using testing::SANITIZED;

TEST(HeatPreset2D, FuzeWireChargeAndJet) {
    // Some 1,400 steps of a 7k-particle world: worth it in an optimised
    // build, too slow under the sanitizers, which the other solver tests
    // already drive through the same code.
    if (SANITIZED) GTEST_SKIP() << "long physics run; optimised builds only";
    WorldBuildResult built = preset_to_scene(ScenarioPreset::HeatVsRhaArmor).build_world(0.35f);
    ASSERT_TRUE(built.ok()) << built.error;
    ContinuumWorld& w = *built.world;
    std::size_t charge = 0;
    for (std::uint8_t m : w.material) charge += m == mat::COMPB;
    ASSERT_GT(charge, 500u);

    float fuze_t = -1, charge_t = -1, through_t = -1, peak_gpa = 0, liner_kms = 0;
    for (int k = 0; k < 2400 && (through_t < 0 || liner_kms <= 4.0f); ++k) {
        w.step(w.compute_cfl_dt());
        std::size_t fuze_lit = 0, charge_lit = 0, charge_done = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w.status[i] == status_code(ParticleStatus::Intact)) continue;
            fuze_lit += w.material[i] == mat::FUZE;
            if (w.material[i] == mat::COMPB) {
                ++charge_lit;
                charge_done += w.status[i] == status_code(ParticleStatus::Reacted);
            }
        }
        if (fuze_lit > 0 && fuze_t < 0) fuze_t = w.time;
        if (charge_lit > 0 && charge_t < 0) charge_t = w.time;
        if (charge_done == charge && through_t < 0) through_t = w.time;
        for (float p : w.pressure) peak_gpa = std::max(peak_gpa, 100.0f * p);
        for (std::size_t i = 0; i < w.size(); ++i)
            if (w.material[i] == mat::CU) liner_kms = std::max(liner_kms, 10.0f * w.vel[i].x);
    }
    std::printf("fuze %.2f us, charge %.2f us, through %.2f us, peak %.1f GPa, liner %.2f km/s\n",
                double(fuze_t), double(charge_t), double(through_t), double(peak_gpa),
                double(liner_kms));
    // Closing 0.78 cm at 0.032 cm/us before the nose touches the armour.
    EXPECT_GT(fuze_t, 23.0f);
    EXPECT_LT(fuze_t, 26.5f);
    // About 36 cm of wire at 4.2 cm/us: the charge lights some 8.7 us later,
    // from its base, not from the side of the wire.
    EXPECT_GT(charge_t - fuze_t, 7.5f);
    EXPECT_LT(charge_t - fuze_t, 10.0f);
    ASSERT_GT(through_t, 0.0f) << "the charge must detonate through";
    // Lit at the centre of its base, the charge's far corners lie some
    // 14.6 cm away: 18.3 us at its detonation velocity (0.798 cm/us). A
    // front outrunning the explosive would be through in under 16 us.
    EXPECT_GT(through_t - charge_t, 17.5f);
    EXPECT_LT(through_t - charge_t, 22.0f);
    EXPECT_GT(peak_gpa, 25.0f);  // detonation-class pressures
    EXPECT_GT(liner_kms, 4.0f);  // the liner is driven forward as a jet
}

// The jet over a longer run: the liner's fastest particle and the mean
// forward speed of the copper ahead of the cone's base, and the charge's
// burn, at fixed times after it lights. Rerun it with
// --gtest_also_run_disabled_tests --gtest_filter='*JetTable*'.
TEST(HeatPreset2D, DISABLED_JetTable) {
    WorldBuildResult built = preset_to_scene(ScenarioPreset::HeatVsRhaArmor).build_world(0.35f);
    ASSERT_TRUE(built.ok()) << built.error;
    ContinuumWorld& w = *built.world;
    std::size_t charge = 0;
    for (std::uint8_t m : w.material) charge += m == mat::COMPB;
    float charge_t = -1, through_t = -1;
    std::printf("HEAT 2D at 0.35 cm: liner max km/s after the charge lights\n");
    for (float after : {4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 24.0f}) {
        while (charge_t < 0 || w.time < charge_t + after) {
            w.step(w.compute_cfl_dt());
            std::size_t lit = 0, done = 0;
            for (std::size_t i = 0; i < w.size(); ++i) {
                if (w.material[i] != mat::COMPB) continue;
                lit += w.status[i] != status_code(ParticleStatus::Intact);
                done += w.status[i] == status_code(ParticleStatus::Reacted);
            }
            if (lit > 0 && charge_t < 0) charge_t = w.time;
            if (done == charge && through_t < 0) through_t = w.time;
        }
        float top = 0;
        for (std::size_t i = 0; i < w.size(); ++i)
            if (w.material[i] == mat::CU) top = std::max(top, 10.0f * w.vel[i].x);
        std::printf("  +%4.1f us: liner %.2f km/s\n", double(after), double(top));
    }
    std::printf("  charge lit %.2f us, burnt through %.2f us later\n", double(charge_t),
                double(through_t - charge_t));
}

}  // namespace
}  // namespace quilm
