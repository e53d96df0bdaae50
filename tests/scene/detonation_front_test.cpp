// Detonation fronts in lit slabs of the four high explosives: the front
// speed against the table's detonation velocity, the pressure behind it
// against the Chapman-Jouguet pressure, and the ignited mark kept close to
// the products. The full table (four explosives, two spacings, both worlds)
// is opt-in, run with
//   test_scene --gtest_also_run_disabled_tests --gtest_filter='*DetonationTable*'
#include <gtest/gtest.h>

#include <cstdio>

#include "detonation_front.hpp"

namespace quilm {
namespace {

using testing::FrontRun;

struct Explosive {
    const char* name;
    std::uint8_t material;
};

constexpr Explosive EXPLOSIVES[] = {
    {"Comp B", mat::COMPB}, {"C4", mat::C4}, {"TNT", mat::TNT}, {"Octol", mat::OCTOL}};

void print_row(const char* world, const Explosive& e, const FrontRun& r) {
    const MaterialProps& m = MATERIALS[e.material];
    const float d = 10.0f * m.det_velocity, p_cj = testing::cj_pressure_gpa(e.material);
    std::printf(
        "%s %-6s dx %.2f | front %6.2f km/s vs %.2f (%+5.1f %%) | peak %5.1f GPa vs %.1f "
        "(%+5.1f %%) | mark lead %.2f dx | %zu samples%s\n",
        world, e.name, double(r.dx), double(r.speed_kms), double(d),
        double(100.0f * (r.speed_kms / d - 1.0f)), double(r.peak_gpa), double(p_cj),
        double(100.0f * (r.peak_gpa / p_cj - 1.0f)), double(r.mark_lead_dx), r.samples,
        r.through ? "" : " (not through)");
}

TEST(DetonationFront, DISABLED_DetonationTable) {
    for (const float dx : {0.35f, 0.25f}) {
        for (const Explosive& e : EXPLOSIVES) {
            const std::optional<FrontRun> r = testing::measure_front_2d(e.material, dx);
            ASSERT_TRUE(r);
            print_row("2D", e, *r);
        }
    }
    for (const float dx : {1.0f, 0.8f}) {
        for (const Explosive& e : EXPLOSIVES) {
            const std::optional<FrontRun> r = testing::measure_front_3d(e.material, dx);
            ASSERT_TRUE(r);
            print_row("3D", e, *r);
        }
    }
}

}  // namespace
}  // namespace quilm
