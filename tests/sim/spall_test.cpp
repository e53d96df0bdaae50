// Spall of a target plate struck face on by a flyer plate half its
// thickness, in 2D and in 3D: the release waves from the two free backs
// cross in the target's middle, where the tension reaches the impact
// stress. Above the spall strength a band breaks there, and only once the
// waves have crossed; about or below it nothing breaks anywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "plate_impact_fixture.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

using testing::FracturedBand;
using testing::PlateImpactSpec;

enum class Outcome {
    Band,    // a band across the middle, centred near the mid-plane
    Breaks,  // the middle breaks, wherever
    Holds,   // nothing anywhere fractures
};

struct Case {
    const char* what;
    std::uint8_t flyer, plate;
    float speed_kms;
    Outcome outcome;
};

// When the release waves cross in the target's middle: the flyer's has run
// through the flyer twice and half the target, at about the sound speed.
float crossing_time(const PlateImpactSpec& p) {
    return (2.0f * p.flyer_thickness + 0.5f * p.plate_thickness) / MATERIALS[p.plate].c0;
}

template <class World>
void step_until(World& w, float t) {
    while (w.time < t) w.step(w.compute_cfl_dt());
}

template <class Impact>
void check_impact(Impact& s, const PlateImpactSpec& spec, const Case& c) {
    SCOPED_TRACE(c.what);
    const float crossing = crossing_time(spec);
    // The check ends well past the crossing, and for a target that holds
    // long past it, but before later reflections pile up in the middle of
    // one that breaks.
    const float end = (c.outcome == Outcome::Holds ? 2.0f : 1.35f) * crossing;
    step_until(s.w, 0.75f * crossing);
    if (c.outcome == Outcome::Band) {
        // Until the releases cross, nothing inside a ductile target may
        // break: the band is the crossing's. Inside means more than a few
        // spacings from either face, since the struck face may break as the
        // bodies part. (A ceramic fails in shear behind the shock already.)
        const float inside = 1.5f;
        const FracturedBand early = fractured_band(s, inside, s.thickness - inside);
        EXPECT_EQ(early.fractured, 0u) << "broken before the releases crossed";
    }
    step_until(s.w, end);
    for (std::size_t i = 0; i < s.w.size(); ++i) {
        ASSERT_TRUE(std::isfinite(s.w.pos[i].x) && std::isfinite(s.w.pos[i].y));
    }
    const FracturedBand band = fractured_band(s);
    switch (c.outcome) {
        case Outcome::Band:
            EXPECT_GE(band.fraction(), 0.03f)
                << band.fractured << " of " << band.core << " fractured";
            EXPECT_LE(std::fabs(band.median_depth - 0.5f * s.thickness), 0.2f * s.thickness)
                << "the band starts at " << band.median_depth << " cm of " << s.thickness;
            break;
        case Outcome::Breaks:
            EXPECT_GE(band.fraction(), 0.03f)
                << band.fractured << " of " << band.core << " fractured";
            break;
        case Outcome::Holds:
            EXPECT_EQ(s.w.fractured_count, 0u);
            break;
    }
}

// Impact stress rho U u: 20.9 GPa for steel at 1 km/s, six times its 3.4
// GPa spall strength; 3.7 GPa at 0.2 km/s; 1.8 GPa for copper at 0.1 km/s,
// under its 2.4 GPa; 10.5 GPa for boron carbide at 1 km/s, ten times its
// 1.1 GPa.
const Case CASES_2D[] = {
    {"armour steel at 1 km/s", mat::RHA, mat::RHA, 1.0f, Outcome::Band},
    {"armour steel at 0.2 km/s", mat::RHA, mat::RHA, 0.2f, Outcome::Holds},
    {"boron carbide at 1 km/s", mat::B4C, mat::B4C, 1.0f, Outcome::Breaks},
    {"copper at 0.1 km/s", mat::CU, mat::CU, 0.1f, Outcome::Holds},
};

TEST(Spall2D, FlyerPlateImpacts) {
    for (const Case& c : CASES_2D) {
        PlateImpactSpec spec;
        spec.flyer = c.flyer;
        spec.plate = c.plate;
        spec.speed_kms = c.speed_kms;
        spec.spacing = 0.35f;
        auto s = testing::plate_impact_2d(spec);
        check_impact(s, spec, c);
    }
}

// The 3D lattice is cubic and coarser: eight particles through the target.
const Case CASES_3D[] = {
    {"armour steel at 1 km/s", mat::RHA, mat::RHA, 1.0f, Outcome::Band},
    {"armour steel at 0.2 km/s", mat::RHA, mat::RHA, 0.2f, Outcome::Holds},
};

TEST(Spall3D, FlyerPlateImpacts) {
    for (const Case& c : CASES_3D) {
        PlateImpactSpec spec;
        spec.flyer = c.flyer;
        spec.plate = c.plate;
        spec.speed_kms = c.speed_kms;
        spec.spacing = 1.0f;
        auto s = testing::plate_impact_3d(spec);
        check_impact(s, spec, c);
    }
}

}  // namespace
}  // namespace quilm
