// Channel colours of single particles: fixed colours, ramp ends, thresholds
// of the glow flag, and the darkening and thermal rules of the solid look.
#include "render/colormap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// Particle status is stored as a raw byte code, so the codes are worked out once here and assigned
// straight to w.status.
constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);
constexpr std::uint8_t IGNITED = status_code(ParticleStatus::Ignited);
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

// Packs a colour with red in the lowest byte, then green, then blue, and the glow flag above them.
// Each component must be at most 255, as nothing is masked and a larger one would spill into its
// neighbour.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b, bool glow) {
    return r | (g << 8) | (b << 16) | (glow ? COLOR_GLOW : 0u);
}

// Turns a packed colour into readable text for failure messages, where the raw integer would say
// little.
std::string show(std::uint32_t c) {
    return "(" + std::to_string(color_r(c)) + ", " + std::to_string(color_g(c)) + ", " +
           std::to_string(color_b(c)) + (color_glows(c) ? ", glow)" : ")");
}

struct Case {
    const char* what;
    std::uint8_t material;
    VisChannel channel;
    // Changes the single particle after it has been pushed. Fields it does not touch keep the
    // values the world gave them, so each case isolates one cause.
    std::function<void(ContinuumWorld&)> set;
    std::uint32_t expect;
};

TEST(Colormap, FixedColoursRampEndsAndGlowThresholds) {
    using V = VisChannel;
    // The returned lambda captures by value because it runs long after this call has ended. Age
    // and temperature are written even when left at their defaults.
    const auto status = [](std::uint8_t s, float age = 0, float temp = 293) {
        return [=](ContinuumWorld& w) {
            w.status[0] = s;
            w.reaction_age[0] = age;
            w.temperature[0] = temp;
        };
    };
    // Takes a pointer to member, so one helper can set any of the world's per-particle float
    // lists.
    const auto field = [](std::vector<float> ContinuumWorld::*f, float v) {
        return [=](ContinuumWorld& w) { (w.*f)[0] = v; };
    };
    const auto speed = [](float vx) { return [=](ContinuumWorld& w) { w.vel[0] = {vx, 0}; }; };
    // Values are in the world's own units: 0.01 of pressure is 1 GPa and 0.1 of velocity is 1
    // km/s, so -0.032 is a tension of 3.2 GPa and 0.45 is 4.5 km/s. Many cases come in pairs on
    // either side of a threshold, such as damage 0.12 and 0.1201, or gas ages 3.4 and 3.5. In the
    // last case a lone shear stress of 0.05 gives a von Mises stress of sqrt(3) * 0.05 = 0.087, or
    // 8.7 GPa, well past the ramp's end at 2.6 GPa.
    const std::vector<Case> cases = {
        {"ignited, Material, whatever its temperature", mat::TNT, V::Material,
         status(IGNITED, 0, 4000), rgb(255, 168, 52, true)},
        {"ignited, FracturePhase", mat::TNT, V::FracturePhase, status(IGNITED, 0, 4000),
         rgb(255, 150, 40, true)},
        {"ignited, XRay", mat::TNT, V::XRay, status(IGNITED, 0, 4000), rgb(255, 130, 35, true)},
        {"ignited, VonMises: by stress like intact", mat::TNT, V::VonMises, status(IGNITED),
         rgb(35, 45, 122, false)},
        {"gas of age 0", mat::COMPB, V::Material, status(REACTED, 0), rgb(255, 252, 239, true)},
        {"gas of age 31", mat::COMPB, V::Material, status(REACTED, 31), rgb(53, 56, 63, false)},
        {"gas of age 500", mat::COMPB, V::Material, status(REACTED, 500), rgb(53, 56, 63, false)},
        {"gas, FracturePhase, young", mat::COMPB, V::FracturePhase, status(REACTED, 3.4f),
         rgb(255, 232, 92, true)},
        {"gas, FracturePhase, 3.5 us", mat::COMPB, V::FracturePhase, status(REACTED, 3.5f),
         rgb(255, 232, 92, false)},
        {"gas, VonMises", mat::COMPB, V::VonMises, status(REACTED, 0), rgb(255, 215, 85, false)},
        {"gas, XRay, age 0", mat::COMPB, V::XRay, status(REACTED, 0), rgb(255, 218, 98, true)},
        {"gas, XRay, old", mat::COMPB, V::XRay, status(REACTED, 20), rgb(56, 47, 21, false)},
        {"net pressure 0: compression branch", mat::RHA, V::ShockSpall,
         field(&ContinuumWorld::net_pressure, 0), rgb(33, 40, 58, false)},
        {"tension of 3.2 GPa", mat::RHA, V::ShockSpall,
         field(&ContinuumWorld::net_pressure, -0.032f), rgb(255, 35, 147, true)},
        {"tension of 10 GPa", mat::RHA, V::ShockSpall, field(&ContinuumWorld::net_pressure, -0.1f),
         rgb(255, 35, 147, true)},
        {"shock of 38 GPa", mat::RHA, V::ShockSpall, field(&ContinuumWorld::net_pressure, 0.38f),
         rgb(255, 249, 193, true)},
        {"no plastic strain", mat::RHA, V::PlasticStrain, field(&ContinuumWorld::plastic_strain, 0),
         rgb(20, 15, 56, false)},
        {"plastic strain 0.65", mat::RHA, V::PlasticStrain,
         field(&ContinuumWorld::plastic_strain, 0.65f), rgb(255, 252, 224, true)},
        {"molten, whatever its damage", mat::AL, V::FracturePhase,
         [](ContinuumWorld& w) {
             // Damage of 1 would give the spalled colour by itself, so this case fixes the
             // precedence: melting is decided before damage.
             w.temperature[0] = 908;
             w.damage[0] = 1;
         },
         rgb(238, 120, 255, true)},
        {"spalled", mat::RHA, V::FracturePhase, field(&ContinuumWorld::damage, 0.85f),
         rgb(250, 74, 58, false)},
        {"cracking starts above 0.12", mat::RHA, V::FracturePhase,
         field(&ContinuumWorld::damage, 0.1201f), rgb(242, 198, 45, false)},
        {"damage 0.12 is not cracking", mat::RHA, V::FracturePhase,
         field(&ContinuumWorld::damage, 0.12f), rgb(52, 108, 176, false)},
        {"yielded", mat::RHA, V::FracturePhase, field(&ContinuumWorld::plastic_strain, 0.35f),
         rgb(45, 224, 142, false)},
        {"elastic", mat::RHA, V::FracturePhase, field(&ContinuumWorld::plastic_strain, 0.015f),
         rgb(52, 108, 176, false)},
        {"at rest", mat::RHA, V::Speed, speed(0), rgb(35, 45, 122, false)},
        {"4.5 km/s does not glow", mat::RHA, V::Speed, speed(0.45f), rgb(253, 111, 42, false)},
        {"4.6 km/s glows", mat::RHA, V::Speed, speed(0.46f), rgb(254, 105, 42, true)},
        {"6 km/s: ramp end", mat::RHA, V::Speed, speed(0.6f), rgb(255, 56, 45, true)},
        {"240 K: heat ramp start", mat::RHA, V::Temperature,
         field(&ContinuumWorld::temperature, 240), rgb(20, 15, 56, false)},
        {"far below 240 K", mat::ICE, V::Temperature, field(&ContinuumWorld::temperature, 3),
         rgb(20, 15, 56, false)},
        {"3640 K and more: ramp end", mat::RHA, V::Temperature,
         field(&ContinuumWorld::temperature, 9000), rgb(255, 252, 224, true)},
        {"2200 K does not glow", mat::RHA, V::Temperature,
         field(&ContinuumWorld::temperature, 2200), rgb(247, 178, 52, false)},
        {"X-ray, resting dense metal", mat::AU, V::XRay, [](ContinuumWorld&) {},
         rgb(66, 91, 132, false)},
        {"X-ray, resting explosive", mat::COMPB, V::XRay, [](ContinuumWorld&) {},
         rgb(108, 72, 42, false)},
        {"X-ray, resting fuze", mat::FUZE, V::XRay, [](ContinuumWorld&) {},
         rgb(108, 72, 42, false)},
        {"X-ray, damaged: ramp at 0.15", mat::COMPB, V::XRay, field(&ContinuumWorld::damage, 0.22f),
         rgb(29, 122, 183, false)},
        {"X-ray, barely moving: ramp above 0.15", mat::AU, V::XRay, speed(0.022f),
         rgb(28, 141, 199, false)},
        {"X-ray, fast", mat::AU, V::XRay, speed(0.33f), rgb(221, 192, 50, true)},
        {"von Mises 0", mat::RHA, V::VonMises, [](ContinuumWorld&) {}, rgb(35, 45, 122, false)},
        {"von Mises of 2.6 GPa and more", mat::RHA, V::VonMises,
         field(&ContinuumWorld::s_xy, 0.05f), rgb(255, 56, 45, true)},
    };
    for (const Case& c : cases) {
        ContinuumWorld w(0.35f);
        // A fresh world for each case keeps one setter's changes from reaching the next.
        w.push_particle({0, 0}, {0, 0}, MaterialId{c.material}, 1);
        c.set(w);
        const std::uint32_t got = particle_color(w, 0, c.channel);
        // The whole word is compared, so a right colour with the wrong glow flag fails as well.
        EXPECT_EQ(got, c.expect) << c.what << ": got " << show(got) << ", want " << show(c.expect);
    }
}

TEST(Colormap, ContactLoadLiftsUnpressurisedContactsByAtMost035) {
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    // Net pressure is left alone, so the load is the only thing that can lift the colour. A load
    // of 5 is far more than enough to reach the cap.
    w.contact_load[0] = 5.0f;
    EXPECT_EQ(particle_color(w, 0, VisChannel::ShockSpall), [] {
        // The expected colour comes from the ramp itself, so this test pins the cap of 0.35 and
        // the absence of glow, and does not depend on the ramp's stops.
        const ColorF c = ramp_color(Ramp::Shock, 0.35f);
        return rgb(color_byte(c.r), color_byte(c.g), color_byte(c.b), false);
    }());
}

// A solid of a given damage and temperature, seen in the material look.
struct Solid {
    // The tests fill this by position, so the order of the fields matters: {0.91f, 1810.0f} means
    // damage 0.91 at 1810 K, and a third value picks the material.
    float damage = 0;
    float temperature = 293;
    std::uint8_t material = mat::RHA;
};

std::uint32_t solid_2d(Solid s) {
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{s.material}, 1, s.temperature);
    // The seed feeds the brightness jitter. Holding it fixed means two calls with the same
    // material differ only through damage and temperature, so their colours can be compared
    // directly.
    w.seed[0] = 0x0000FF00u;
    w.angle[0] = 0.7853982f;  // cos(2 angle) = 0: no crack line, so darkening shows alone
    w.damage[0] = s.damage;
    return particle_color(w, 0, VisChannel::Material);
}

std::uint32_t solid_3d(Solid s) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{s.material}, 1, s.temperature);
    // The same seed as in the 2D helper, so a difference between the two base colours comes from
    // the look and not from the seed.
    w.seed[0] = 0x0000FF00u;
    w.damage[0] = s.damage;
    return particle_color_3d(w, 0, VisChannel::Material);
}

// Checks that each component is the base scaled by f. The margin of one byte step is needed
// because the base was already rounded to bytes before it is scaled here. The glow flag is not
// compared.
void expect_scaled(std::uint32_t got, std::uint32_t base, float f, const char* what) {
    EXPECT_NEAR(color_r(got), f * color_r(base), 1.0f) << what;
    EXPECT_NEAR(color_g(got), f * color_g(base), 1.0f) << what;
    EXPECT_NEAR(color_b(got), f * color_b(base), 1.0f) << what;
}

TEST(Colormap, CrackDarkeningIn2DAnd3D) {
    const std::uint32_t base2 = solid_2d({}), base3 = solid_3d({});
    // Darkening has not begun at 0.14. It is deepest just before the particle counts as broken,
    // then jumps back at 0.92: a base component of 200 goes to 116 at 0.91 and to 172 at 0.92.
    // Brightness therefore does not fall steadily with damage.
    expect_scaled(solid_2d({0.14f}), base2, 1.0f, "2D, damage 0.14");
    expect_scaled(solid_2d({0.91f}), base2, 0.58f, "2D, damage 0.91");
    expect_scaled(solid_2d({0.92f}), base2, 0.86f, "2D, damage 0.92: broken fragments lighter");
    expect_scaled(solid_3d({0.91f}), base3, 0.62f, "3D, damage 0.91");
    expect_scaled(solid_3d({0.92f}), base3, 0.86f, "3D, damage 0.92");
    // Molten matter shows no cracks.
    EXPECT_EQ(solid_2d({0.91f, 1810.0f}), solid_2d({0.0f, 1810.0f}));
    // Both sides use 1810 K, because heat changes the colour too; a comparison with the cold base
    // would mix the two effects.
    EXPECT_EQ(solid_3d({0.91f, 1810.0f}), solid_3d({0.0f, 1810.0f}));
    // The 3D look has a narrower brightness jitter, so the same seed differs.
    EXPECT_NE(base2, base3);
}

TEST(Colormap, ThermalGlowOfSolids) {
    const std::uint32_t cold = solid_2d({});
    // Exact equality shows that the thermal blend is still zero at 920 K, not merely small.
    EXPECT_EQ(solid_2d({0, 920.0f}), cold) << "no thermal colour at 920 K";
    EXPECT_FALSE(color_glows(solid_2d({0, 1750.0f})));
    // The glow threshold is strict: 1750 K does not glow and 1751 K does.
    EXPECT_TRUE(color_glows(solid_2d({0, 1751.0f, mat::WHA})));
    // Far above 3272 K the blend stays 0.84 of the way to the ramp's end.
    const ColorF end = ramp_color(Ramp::Blackbody, 1.0f);
    const std::uint32_t hot = solid_2d({0, 1e6f, mat::WHA});
    // The blend starts from the material's own cold colour, so the reference must be the same
    // material as the hot particle.
    const std::uint32_t cold_w = solid_2d({0, 293.0f, mat::WHA});
    // Moves a cold byte 84 percent of the way to the ramp's end, whose component e runs from 0 to
    // 1. A cold byte of 100 with e = 1 gives 100 + 0.84 * 155 = 230.2.
    const auto towards = [](std::uint8_t c, float e) { return c + 0.84f * (255.0f * e - c); };
    EXPECT_NEAR(color_r(hot), towards(color_r(cold_w), end.r), 1.0f);
    EXPECT_NEAR(color_g(hot), towards(color_g(cold_w), end.g), 1.0f);
    EXPECT_NEAR(color_b(hot), towards(color_b(cold_w), end.b), 1.0f);
    // The mask drops the glow flag, which would otherwise make the two differ even if the blend
    // had gone all the way to the ramp's end.
    EXPECT_NE(hot & 0xFFFFFFu, rgb(color_byte(end.r), color_byte(end.g), color_byte(end.b), false));
    EXPECT_TRUE(color_glows(hot));
}

TEST(Colormap, NonFiniteInputsGiveBytesNotGarbage) {
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    const float nan = std::nanf("");
    w.temperature[0] = nan;
    w.damage[0] = nan;
    // One component is NaN and the other is finite but overflows to infinity when squared in
    // float, so a speed taken from them cannot be finite.
    w.vel[0] = {nan, 1e30f};
    w.net_pressure[0] = nan;
    w.plastic_strain[0] = std::numeric_limits<float>::infinity();
    // Every channel is run on the same spoiled particle, since each reads different fields and has
    // its own conversion to bytes.
    for (int c = 0; c < VIS_CHANNEL_COUNT; ++c) {
        const std::uint32_t got = particle_color(w, 0, static_cast<VisChannel>(c));
        // The colour bytes fill bits 0 to 23 and the glow flag may take bit 24. A component
        // converted from NaN or infinity without clamping could set bits above those.
        EXPECT_EQ(got >> 25, 0u) << "channel " << c;
    }
}

TEST(Colormap, RampsPickTheNextSegmentAtAnInnerStop) {
    // Continuous at the stop either way; the first stop's colour below it and
    // the last stop's beyond it.
    const ColorF at = ramp_color(Ramp::Gas, 2.2f);
    EXPECT_FLOAT_EQ(at.g, 0.84f);
    const ColorF below = ramp_color(Ramp::Heat, -5.0f), above = ramp_color(Ramp::Heat, 7.0f);
    // These are the ends seen as bytes in the table of cases: 0.22 * 255 rounds to 56, the blue at
    // 240 K, and 0.88 * 255 rounds to 224, the blue at 3640 K and above.
    EXPECT_FLOAT_EQ(below.b, 0.22f);
    EXPECT_FLOAT_EQ(above.b, 0.88f);
}

}  // namespace
}  // namespace quilm
