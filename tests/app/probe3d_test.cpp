// The 3D probe on small hand-built worlds: which particle it reads (the
// pin, the ray's pick, the cutaway), the state word of each rule in the 3D
// order, and the text of particles whose values are known.
#include "app/probe3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "sim/particles.hpp"

namespace quilm {
namespace {

// Looking down -z from z = 30 over the origin.
const Ray3D DOWN{{0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, -1.0f}};

// The gas sits 1 cm to the side of the ray and particle 3 sits 1.7 cm to the side. At a spacing of
// 1 the reach is 1.6 cm, so the gas is hit and particle 3 is not, though it is the highest of the
// four. From z = 30 the hits lie 22 (gas), 26 (particle 0) and 30 cm (particle 1) down the ray.
TEST(Probe3D, ThePinThenThePickAlongTheRay) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({0, 0, 4}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);   // 0: nearest solid
    w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);   // 1
    w.push_particle({0, 1, 8}, {0, 0, 0}, MaterialId{mat::TNT}, 2, 3000.0f);  // 2: gas above
    // The status is written after the push, and it is what makes the particle gas to the cutaway;
    // the same TNT set back to Intact further down is cut away like a solid.
    w.status[2] = status_code(ParticleStatus::Reacted);
    w.push_particle({1.7f, 0, 9}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);  // 3: off the ray
    using C = std::optional<ProbeChoice>;
    struct Case {
        const char* what;
        std::optional<std::size_t> pin;
        std::optional<Ray3D> ray;
        bool cutaway;
        float cut_z;
        C want;
    };
    const Case cases[] = {
        {"pin wins over the pick", 1, DOWN, false, 0, ProbeChoice{1, true}},
        {"pin without a pointer", 3, std::nullopt, false, 0, ProbeChoice{3, true}},
        {"pin past the count is ignored", 4, DOWN, false, 0, ProbeChoice{2, false}},
        {"pin past the count, no pointer", 9, std::nullopt, false, 0, std::nullopt},
        {"the nearest along the ray, gas included", std::nullopt, DOWN, false, 0,
         ProbeChoice{2, false}},
        {"the cutaway hides the solid above the cut, not the gas", std::nullopt, DOWN, true, 2.0f,
         ProbeChoice{2, false}},
        {"no pointer, no pin", std::nullopt, std::nullopt, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_probe_particle_3d(w, c.pin, c.ray, c.cutaway, c.cut_z), c.want);
    }
    // Without the gas, the cutaway leaves the solid under the cut.
    w.status[2] = status_code(ParticleStatus::Intact);
    // With the cut at z = 2, the solid at z = 4 and the now intact TNT at z = 8 are both hidden,
    // which leaves particle 1 at z = 0. In an empty world pin 0 is already past the count, so the
    // next check yields no choice.
    EXPECT_EQ(choose_probe_particle_3d(w, std::nullopt, DOWN, true, 2.0f), (ProbeChoice{1, false}));
    EXPECT_EQ(choose_probe_particle_3d(ContinuumWorld3D(1.0f), 0, DOWN, false, 0), std::nullopt);
}

TEST(Probe3D, ThePickRadiusGrowsWithTheSpacingFromAFloor) {
    EXPECT_FLOAT_EQ(probe_pick_radius_3d(0.5f), 1.2f);
    EXPECT_FLOAT_EQ(probe_pick_radius_3d(0.75f), 1.2f);
    EXPECT_FLOAT_EQ(probe_pick_radius_3d(1.0f), 1.6f);
    // A particle 1.5 cm off the ray is reached at dx 1, not at dx 0.65.
    for (const float dx : {1.0f, 0.65f}) {
        ContinuumWorld3D w(dx);
        w.push_particle({1.5f, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        EXPECT_EQ(choose_probe_particle_3d(w, std::nullopt, DOWN, false, 0).has_value(),
                  dx == 1.0f);
    }
}

TEST(Probe3D, TheFirstStateRuleThatHoldsNamesTheParticle) {
    const ParticleStatus intact = ParticleStatus::Intact;
    struct Case {
        std::uint8_t material;
        ParticleStatus status;
        float temperature, damage, plastic;
        std::string_view word;
    };
    // The upper rows also meet the conditions of later rules, so a change in the order of the
    // rules changes their word. The others sit at the thresholds: steel is molten at 1810 K but
    // not at 1809, damage counts as spall from 0.85 and as cracking only above 0.15, and plastic
    // strain must exceed 0.015. A burnt-out particle has no word of its own and falls through to
    // the damage and strain rules.
    const Case cases[] = {
        {mat::TNT, ParticleStatus::Reacted, 5000.0f, 0.9f, 0.5f, "DETONATION GAS (JWL)"},
        {mat::FUZE, ParticleStatus::Ignited, 5000.0f, 0.9f, 0.5f, "ARMED / BURNING FUZE"},
        {mat::RHA, intact, 1810.0f, 0.9f, 0.5f, "MOLTEN FLUID"},
        {mat::THERM, ParticleStatus::BurntOut, 293.0f, 0.85f, 0.5f, "SPALLED FRAGMENT"},
        {mat::RHA, intact, 1809.0f, 0.849f, 0.5f, "CRACKING"},
        {mat::RHA, intact, 293.0f, 0.15f, 0.016f, "PLASTIC SOLID"},
        {mat::RHA, intact, 293.0f, 0.15f, 0.015f, "ELASTIC SOLID"},
        {mat::THERM, ParticleStatus::BurntOut, 293.0f, 0.0f, 0.0f, "ELASTIC SOLID"},
    };
    for (const Case& c : cases) {
        ContinuumWorld3D w(1.0f);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{c.material}, 1, c.temperature);
        w.status[0] = status_code(c.status);
        w.damage[0] = c.damage;
        w.plastic_strain[0] = c.plastic;
        EXPECT_EQ(probe_state_word_3d(w, 0), c.word) << c.word;
    }
}

TEST(Probe3D, TheTextOfKnownParticles) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({9, 9, 9}, {0, 0, 0}, MaterialId{mat::WHA}, 1, 293.0f);
    // Steel at 3 km/s, half way to melting and cracking.
    w.push_particle({1.26f, -0.5f, 3.0f}, {0.1f, 0.2f, -0.2f}, MaterialId{mat::RHA}, 3, 905.0f);
    // The text scales the stored values: pressure times 100 gives GPa (0.0123 reads +1.23) and
    // speed times 10 gives km/s (a length of 0.3 reads 3.00).
    w.net_pressure[1] = 0.0123f;
    // The third normal stress follows from the other two, as the three sum to zero: -0.001. The
    // squares then give sqrt(1.5 * (4 + 1 + 1 + 2 * 1)) * 0.001 = 0.00346, shown as 0.35 GPa.
    w.s_xx[1] = 0.002f, w.s_yy[1] = -0.001f, w.s_xz[1] = 0.001f;
    w.rho[1] = 8.0f;
    w.plastic_strain[1] = 0.0421f;
    w.damage[1] = 0.2f;
    // Gas with no reference density left, under tension.
    w.push_particle({-20, 0.04f, -0.06f}, {-3.0f, 0, 0}, MaterialId{mat::TNT}, 65535, 3100.0f);
    w.status[2] = status_code(ParticleStatus::Reacted);
    w.net_pressure[2] = -0.005f;
    // The density ratio must stay finite with a zero reference. The expected 1.230 is 0.000123
    // over a floor of 0.0001.
    w.rho_ref[2] = 0.0f;
    w.rho[2] = 0.000123f;
    struct Case {
        std::size_t i;
        bool pinned;
        std::string text;
    };
    const Case cases[] = {
        {1, false,
         "3D PROBE (I:Pin) #1 B3: RHA Steel [CRACKING] (+1.3,-0.5,+3.0)\n"
         "Speed:  3.00 km/s (M0.66) | P:  +1.23 GPa | σ_eq:  0.35 GPa\n"
         "Temp:   905 K ( 50% Tm) | ρ/ρ₀: 1.019 | εp: 0.042 | Dmg:  20%"},
        {2, true,
         "[3D PIN · I] #2 B65535: Cast TNT [DETONATION GAS (JWL)] (-20.0,+0.0,-0.1)\n"
         "Speed: 30.00 km/s (M11.67) | P:  -0.50 GPa | σ_eq:  0.00 GPa\n"
         "Temp:  3100 K (378% Tm) | ρ/ρ₀: 1.230 | εp: 0.000 | Dmg:   0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(probe_text_3d(w, c.i, c.pinned), c.text);
}

}  // namespace
}  // namespace quilm
