// The probe on small hand-built worlds: which particle it reads (the pin,
// the nearest within reach, ties, gas), the state word of each rule, and
// the text of particles whose values are known.
#include "app/probe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/particles.hpp"

namespace quilm {
namespace {

constexpr float DX = 0.35f;

// Particle 0 and the last one sit at the same distance either side of
// the origin, with a crowd far away between them, so the two land in
// different leaves of the pool's reduction; particle 1 is gas.
ContinuumWorld crowd() {
    ContinuumWorld w(DX);
    w.push_particle({-0.5f, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.push_particle({3.0f, 3.0f}, {0, 0}, MaterialId{mat::TNT}, 2);
    w.status[1] = status_code(ParticleStatus::Reacted);
    for (int k = 0; k < 5000; ++k)
        w.push_particle({100.0f + 0.35f * float(k % 100), 0.35f * float(k / 100)}, {0, 0},
                        MaterialId{mat::AL}, 3);
    w.push_particle({0.5f, 0}, {0, 0}, MaterialId{mat::CU}, 4);
    return w;
}

TEST(Probe, ThePinThenTheNearestStrictlyWithinReach) {
    const ContinuumWorld w = crowd();
    const std::size_t last = w.size() - 1;
    const float reach = 2.8f * DX;
    using C = std::optional<ProbeChoice>;
    struct Case {
        const char* what;
        std::optional<std::size_t> pin;
        std::optional<glm::vec2> hover;
        C choice;
    };
    const Case cases[] = {
        {"pin while hovering elsewhere", 7, glm::vec2{0.5f, 0.1f}, ProbeChoice{7, true}},
        {"pin, no pointer", last, std::nullopt, ProbeChoice{last, true}},
        {"pin past the count", w.size(), glm::vec2{0.45f, 0}, ProbeChoice{last, false}},
        {"pin past the count, no pointer", w.size() + 9, std::nullopt, std::nullopt},
        {"no pin, no pointer", std::nullopt, std::nullopt, std::nullopt},
        {"equally near: the lower index", std::nullopt, glm::vec2{0, 0}, ProbeChoice{0, false}},
        {"gas counts", std::nullopt, glm::vec2{3.2f, 2.9f}, ProbeChoice{1, false}},
        {"just inside reach", std::nullopt, glm::vec2{0.5f + 0.999f * reach, 0},
         ProbeChoice{last, false}},
        {"beyond reach", std::nullopt, glm::vec2{-0.5f, -1.5f}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_probe_particle(w, c.pin, c.hover), c.choice) << c.what;

    // Exactly at the reach: not strictly within.
    ContinuumWorld one(DX);
    one.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    EXPECT_EQ(choose_probe_particle(one, std::nullopt, glm::vec2{reach, 0}), std::nullopt);
    EXPECT_EQ(choose_probe_particle(ContinuumWorld(DX), 0, glm::vec2{0, 0}), std::nullopt);
}

TEST(Probe, TheFirstStateRuleThatHoldsNamesTheParticle) {
    const ParticleStatus intact = ParticleStatus::Intact;
    struct Case {
        std::uint8_t material;
        ParticleStatus status;
        float temperature, damage, plastic;
        std::string_view word;
    };
    const Case cases[] = {
        {mat::FUZE, ParticleStatus::Ignited, 5000.0f, 0.9f, 0.5f, "ARMED / BURNING FUZE"},
        {mat::TNT, ParticleStatus::Reacted, 5000.0f, 0.9f, 0.5f, "DETONATION GAS (JWL)"},
        {mat::RHA, intact, 1810.0f, 0.9f, 0.5f, "MOLTEN FLUID"},
        {mat::THERM, ParticleStatus::BurntOut, 293.0f, 0.85f, 0.5f, "SPALLED FRAGMENT"},
        {mat::RHA, intact, 1809.0f, 0.849f, 0.5f, "CRACKING"},
        {mat::RHA, intact, 293.0f, 0.15f, 0.016f, "PLASTIC SOLID"},
        {mat::RHA, intact, 293.0f, 0.15f, 0.015f, "ELASTIC SOLID"},
        {mat::THERM, ParticleStatus::BurntOut, 293.0f, 0.0f, 0.0f, "ELASTIC SOLID"},
    };
    for (const Case& c : cases) {
        ContinuumWorld w(DX);
        w.push_particle({0, 0}, {0, 0}, MaterialId{c.material}, 1, c.temperature);
        w.status[0] = status_code(c.status);
        w.damage[0] = c.damage;
        w.plastic_strain[0] = c.plastic;
        EXPECT_EQ(probe_state_word(w, 0), c.word) << c.word;
    }
}

TEST(Probe, TheTextOfKnownParticles) {
    ContinuumWorld w(DX);
    w.push_particle({9, 9}, {0, 0}, MaterialId{mat::WHA}, 1);
    // Steel at 2.24 km/s, half way to melting and cracking.
    w.push_particle({0, 0}, {0.1f, 0.2f}, MaterialId{mat::RHA}, 3, 905.0f);
    w.net_pressure[1] = 0.0123f;
    w.s_xx[1] = 0.002f, w.s_yy[1] = -0.001f, w.s_xy[1] = 0.0005f;
    w.rho[1] = 8.0f;
    w.plastic_strain[1] = 0.0421f;
    w.damage[1] = 0.2f;
    // Gas with no reference density left, under tension.
    w.push_particle({1, 0}, {-3.0f, 0}, MaterialId{mat::TNT}, 65535, 3100.0f);
    w.status[2] = status_code(ParticleStatus::Reacted);
    w.net_pressure[2] = -0.005f;
    w.rho_ref[2] = 0.0f;
    w.rho[2] = 0.000123f;
    struct Case {
        std::size_t i;
        bool pinned;
        std::string text;
    };
    const Case cases[] = {
        {1, false,
         "PROBE (I:Pin) #1 B3: RHA Steel [CRACKING]\n"
         "Speed:  2.24 km/s (M0.49) | P:  +1.23 GPa | σ_eq:  0.31 GPa\n"
         "Temp:   905 K ( 50% Tm) | ρ/ρ₀: 1.019 | εp: 0.042 | Dmg:  20%"},
        {2, true,
         "[PINNED · I] #2 B65535: Cast TNT [DETONATION GAS (JWL)]\n"
         "Speed: 30.00 km/s (M11.67) | P:  -0.50 GPa | σ_eq:  0.00 GPa\n"
         "Temp:  3100 K (378% Tm) | ρ/ρ₀: 1.230 | εp: 0.000 | Dmg:   0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(probe_text(w, c.i, c.pinned), c.text);
}

}  // namespace
}  // namespace quilm
