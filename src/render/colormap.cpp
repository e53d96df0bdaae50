// The channel colour rules of both worlds. One template serves the 2D and 3D
// world so their constants cannot drift apart except where the 3D look is
// meant to differ (jitter, crack darkening, no crack lines); those live in
// the two look records below.
#include "render/colormap.hpp"

#include <array>
#include <cmath>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// A ramp knot: a position and a colour in fractions of 0..1. Within a table the positions must
// strictly increase, because eval divides by the gap between neighbours.
struct Stop {
    float x, r, g, b;
};

constexpr std::array<Stop, 5> HEAT{{{0.0f, 0.08f, 0.06f, 0.22f},
                                    {0.25f, 0.48f, 0.11f, 0.43f},
                                    {0.55f, 0.90f, 0.36f, 0.16f},
                                    {0.82f, 0.99f, 0.80f, 0.22f},
                                    {1.0f, 1.00f, 0.99f, 0.88f}}};
constexpr std::array<Stop, 5> COOL_TO_HOT{{{0.0f, 0.14f, 0.18f, 0.48f},
                                           {0.25f, 0.10f, 0.68f, 0.88f},
                                           {0.50f, 0.32f, 0.92f, 0.42f},
                                           {0.78f, 0.99f, 0.72f, 0.15f},
                                           {1.0f, 1.00f, 0.22f, 0.18f}}};
constexpr std::array<Stop, 4> SHOCK{{{0.0f, 0.13f, 0.16f, 0.23f},
                                     {0.35f, 0.08f, 0.58f, 0.92f},
                                     {0.75f, 0.42f, 0.98f, 0.96f},
                                     {1.0f, 1.00f, 0.98f, 0.76f}}};
// Starts from the same colour as SHOCK, so without contact load the ShockSpall picture has no
// colour step where pressure changes sign.
constexpr std::array<Stop, 2> TENSION{{{0.0f, 0.13f, 0.16f, 0.23f}, {1.0f, 1.00f, 0.14f, 0.58f}}};
// Positioned by reaction age in us.
constexpr std::array<Stop, 4> GAS{{{0.0f, 1.00f, 0.99f, 0.94f},
                                   {2.2f, 1.00f, 0.84f, 0.32f},
                                   {13.0f, 0.92f, 0.34f, 0.08f},
                                   {31.0f, 0.21f, 0.22f, 0.25f}}};
constexpr std::array<Stop, 5> BLACKBODY{{{0.0f, 0.62f, 0.24f, 0.06f},
                                         {0.30f, 0.97f, 0.56f, 0.16f},
                                         {0.65f, 1.00f, 0.85f, 0.42f},
                                         {0.90f, 1.00f, 0.94f, 0.76f},
                                         {1.0f, 0.95f, 0.97f, 1.00f}}};

// One strict-less-than segment test chain, then a single interpolation.
template <std::size_t N>
ColorF eval(const std::array<Stop, N>& s, float x) {
    // Stops at N - 2 at the latest, so s[k + 1] stays inside the table. An x equal to a knot
    // belongs to the segment above it. In HEAT, x = 0.40 gives k = 1 and t = 0.15 / 0.30 = 0.5,
    // hence red 0.69. Clamping t holds positions beyond either end at the end colour.
    std::size_t k = 0;
    while (k + 2 < N && !(x < s[k + 1].x)) ++k;
    const Stop& a = s[k];
    const Stop& b = s[k + 1];
    const float t = clampf((x - a.x) / (b.x - a.x), 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A value already on the 0..255 scale as a byte.
std::uint8_t value_byte(float v) {
    return saturating_cast<std::uint8_t>(minf(255.0f, maxf(0.0f, v)));
}

// The bit layout must match color_r, color_g, color_b and COLOR_GLOW in the header, which take the
// value apart again.
std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool glow) {
    return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) |
           (glow ? COLOR_GLOW : 0u);
}

std::uint32_t pack(ColorF c, bool glow) {
    return pack(color_byte(c.r), color_byte(c.g), color_byte(c.b), glow);
}

// Does not clamp t; callers must keep it within 0..1.
ColorF lerp3(ColorF a, ColorF b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Where the 3D look departs from the 2D one.
struct Look {
    // Full width of the brightness spread, not its amplitude: 0.11 varies a ductile particle by at
    // most 5.5 % either way.
    float jitter_ductile;
    float jitter_other;
    float bright_lo;
    float bright_hi;
    float crack_slope;
    bool crack_lines;
};
constexpr Look LOOK_2D{0.11f, 0.17f, 0.80f, 1.20f, 0.42f, true};
constexpr Look LOOK_3D{0.10f, 0.16f, 0.82f, 1.18f, 0.38f, false};

// The factor 10 turns cm per us into km/s: a velocity of (0.3, 0.4) gives 5.
float speed_kms(const ContinuumWorld& w, std::size_t i) {
    const glm::vec2 v = w.vel[i];
    return 10.0f * std::sqrt(v.x * v.x + v.y * v.y);
}
float speed_kms(const ContinuumWorld3D& w, std::size_t i) {
    const glm::vec3 v = w.vel[i];
    return 10.0f * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Doubling the angle gives the same shade after half a turn, as suits a line without direction.
// The result stays within 0.06 either way.
float crack_line(const ContinuumWorld& w, std::size_t i) {
    return 0.06f * std::cos(2.0f * w.angle[i]);
}
// solid_color tests crack_lines at run time, so the call has to compile for the 3D world too,
// although LOOK_3D leaves it unused.
float crack_line(const ContinuumWorld3D&, std::size_t) {
    return 0.0f;
}

// Works in layers whose order matters: jitter and tint the material colour, darken it for cracks,
// add the load and compression highlights, then blend incandescence over the result. Highlights
// come after the crack factor so that cracks do not dim them.
template <class World>
std::uint32_t solid_color(const World& w, std::size_t i, const MaterialProps& m, const Look& look) {
    const float rm = static_cast<float>(m.color.r) / 255.0f;
    const float gm = static_cast<float>(m.color.g) / 255.0f;
    const float bm = static_cast<float>(m.color.b) / 255.0f;
    const std::uint32_t seed = w.seed[i];
    const float damage = w.damage[i];
    const float temp = w.temperature[i];

    // Brightness and tint take different seed bytes, so they vary independently, and neither
    // depends on time, so they add no flicker while the seed stays the same.
    const float b1 = static_cast<float>((seed >> 8) & 255u);
    const float k = is_ductile(m) ? look.jitter_ductile : look.jitter_other;
    const float lines = look.crack_lines && damage >= 0.65f ? crack_line(w, i) : 0.0f;
    const float s = clampf(1.0f + k * (b1 / 255.0f - 0.5f) + lines, look.bright_lo, look.bright_hi);

    // Red and blue shift in opposite directions, making a particle slightly warmer or cooler by at
    // most 0.0075, about two byte steps.
    const float j = static_cast<float>((seed >> 16) & 255u) / 255.0f - 0.5f;
    const float r1 = clampf(rm * s + 0.015f * j, 0.0f, 1.0f);
    const float g1 = clampf(gm * s + 0.004f * j, 0.0f, 1.0f);
    const float b1c = clampf(bm * s - 0.015f * j, 0.0f, 1.0f);

    // Molten matter shows no cracks; fully broken fragments are drawn lighter
    // than the most cracked matter still holding together.
    float c = 1.0f;
    if (temp >= m.melt_temperature) {
        c = 1.0f;
    } else if (damage > 0.14f && damage < 0.92f) {
        // Darkening is complete at damage 0.84 and holds until 0.92. In 2D, damage 0.49 gives 1 -
        // 0.42 * 0.5 = 0.79, and the darkest factor is 0.58.
        c = 1.0f - look.crack_slope * clampf((damage - 0.14f) / 0.7f, 0.0f, 1.0f);
    } else if (damage >= 0.92f) {
        c = 0.86f;
    }

    // Contact load stops adding at about 0.21 and compression at a density ratio of about 1.25;
    // expanded matter adds nothing. Blue has the largest weights, so both highlights look cool.
    const float a = clampf(2.1f * w.contact_load[i], 0.0f, 0.44f);
    const float b = clampf(1.1f * (w.rho[i] / w.rho_ref[i] - 1.0f), 0.0f, 0.28f);
    ColorF col{clampf(r1 * c + 0.40f * a + 0.30f * b, 0.0f, 1.0f),
               clampf(g1 * c + 0.48f * a + 0.35f * b, 0.0f, 1.0f),
               clampf(b1c * c + 0.60f * a + 0.42f * b, 0.0f, 1.0f)};

    if (temp >= 920.0f) {
        // The blend weight starts at 0 at 920, so glowing sets in without a jump. It peaks at 0.84
        // near 3272, which leaves some material colour, while the ramp position keeps rising until
        // 6120.
        const float kk = minf(0.84f, (temp - 920.0f) / 2800.0f);
        const ColorF bb = eval(BLACKBODY, clampf((temp - 920.0f) / 5200.0f, 0.0f, 1.0f));
        col.r = col.r + kk * (bb.r - col.r);
        col.g = col.g + kk * (bb.g - col.g);
        col.b = col.b + kk * (bb.b - col.b);
    }
    return pack(col, temp > 1750.0f);
}

// Only the solid colours of the Material channel use the look; every other branch applies
// identical constants to both worlds.
template <class World>
std::uint32_t color_of(const World& w, std::size_t i, VisChannel channel, const Look& look) {
    QUILM_INVARIANT(i < w.size(), "particle index out of range");
    const MaterialProps& m = material_props(w.material[i]);
    const std::uint8_t st = w.status[i];
    const bool ignited = st == status_code(ParticleStatus::Ignited);
    const bool reacted = st == status_code(ParticleStatus::Reacted);

    switch (channel) {
        case VisChannel::Material: {
            if (ignited) return pack(255, 168, 52, true);
            if (reacted) {
                const float age = w.reaction_age[i];
                return pack(eval(GAS, age), age < 11.0f);
            }
            return solid_color(w, i, m, look);
        }
        case VisChannel::ShockSpall: {
            const float p = 100.0f * w.net_pressure[i];
            if (p >= 0.0f) {
                // Contact load lifts the ramp position by up to 0.35, so touching particles show
                // even at low pressure. With p = 9.5 the pressure part is 0.5, and a full lift
                // makes it 0.85, which also sets the glow flag.
                const float lift = minf(0.35f, maxf(0.0f, 2.2f * w.contact_load[i]));
                const float e = minf(1.0f, lift + minf(1.0f, std::sqrt(p / 38.0f)));
                return pack(eval(SHOCK, e), e > 0.72f);
            }
            // p is negative here, so dividing by -3.2 makes the root's argument positive. Tension
            // saturates at 3.2 against 38 for compression: p = -0.8 already reaches the middle of
            // the ramp.
            const float d = minf(1.0f, std::sqrt(p / -3.2f));
            return pack(eval(TENSION, d), d > 0.65f);
        }
        case VisChannel::PlasticStrain: {
            // The root spreads out small strains: 0.1625 already sits at 0.5. The glow threshold
            // of 0.8 corresponds to a strain of about 0.42.
            const float d = minf(1.0f, std::sqrt(w.plastic_strain[i] / 0.65f));
            return pack(eval(HEAT, d), d > 0.8f);
        }
        // The first match wins: reaction state, then melting, then damage, then strain. Reordering
        // the tests would let old damage hide a melted or reacted particle.
        case VisChannel::FracturePhase: {
            if (ignited) return pack(255, 150, 40, true);
            if (reacted) return pack(255, 232, 92, w.reaction_age[i] < 3.5f);
            if (w.temperature[i] >= m.melt_temperature) return pack(238, 120, 255, true);
            const float damage = w.damage[i];
            if (damage >= 0.85f) return pack(250, 74, 58, false);
            if (damage > 0.12f) {
                // Reaches 1 at damage 0.85, where the blend ends at about (249, 73, 56), almost
                // the fixed broken colour, so the handover is hardly visible.
                const float t = clampf((damage - 0.12f) / 0.73f, 0.0f, 1.0f);
                return pack(lerp3({0.95f, 0.78f, 0.18f}, {0.98f, 0.29f, 0.22f}, t), false);
            }
            const float strain = w.plastic_strain[i];
            if (strain > 0.015f) {
                const float t = minf(1.0f, strain / 0.35f);
                return pack(lerp3({0.16f, 0.56f, 0.72f}, {0.18f, 0.88f, 0.56f}, t), false);
            }
            return pack(52, 108, 176, false);
        }
        case VisChannel::Speed: {
            const float v = speed_kms(w, i);
            const float e = minf(1.0f, std::sqrt(v / 5.5f));
            return pack(eval(COOL_TO_HOT, e), v > 4.5f);
        }
        case VisChannel::Temperature: {
            const float t = w.temperature[i];
            // The inner maxf keeps the root's argument from going negative below 240. A
            // temperature of 1090 gives 0.5, and the ramp ends at 3640.
            const float b = minf(1.0f, std::sqrt(maxf(0.0f, (t - 240.0f) / 3400.0f)));
            return pack(eval(HEAT, b), t > 2200.0f);
        }
        case VisChannel::VonMises: {
            if (reacted) return pack(255, 215, 85, false);
            const float s = w.von_mises_gpa(i);
            const float e = minf(1.0f, std::sqrt(s / 2.6f));
            return pack(eval(COOL_TO_HOT, e), s > 2.2f);
        }
        case VisChannel::XRay: {
            if (ignited) return pack(255, 130, 35, true);
            if (reacted) {
                const float age = w.reaction_age[i];
                // Fades with age to a floor of 0.22, reached at about 9.4 us, so old products stay
                // visible. At 6 us the factor is 0.5 and the colour (127, 109, 49).
                const float d = 1.0f - minf(0.78f, maxf(0.0f, age / 12.0f));
                return pack(value_byte(255.0f * d), value_byte(218.0f * d), value_byte(98.0f * d),
                            age < 3.0f);
            }
            const float v = speed_kms(w, i);
            // Matter that is both nearly intact and slow is shown by its material's initial
            // density, brighter when denser; damage or motion switches it to the speed ramp.
            if (w.damage[i] < 0.22f && v < 0.22f) {
                if (m.detonable) return pack(108, 72, 42, false);
                const float e = clampf(m.rho0 / 18.0f, 0.0f, 1.0f);
                return pack(ColorF{0.13f + 0.13f * e, 0.18f + 0.18f * e, 0.27f + 0.25f * e}, false);
            }
            // The floor of 0.15 matters only for damaged, slow particles: an intact one gets here
            // at 0.22 km/s or more, already about 0.19 on the ramp.
            const float e = clampf(std::sqrt(v / 6.2f), 0.15f, 1.0f);
            return pack(eval(COOL_TO_HOT, e), v > 3.2f);
        }
    }
    // Each case returns, so only a value outside the enumerators gets here. Having no default lets
    // compilers warn when a new channel lacks a case.
    QUILM_INVARIANT(false, "visualisation channel out of range");
    return 0;
}

}  // namespace

std::uint8_t color_byte(float c) {
    return value_byte(255.0f * c);
}

// The unit of x depends on the ramp: Gas takes a reaction age in us, the others a position in
// 0..1.
ColorF ramp_color(Ramp ramp, float x) {
    switch (ramp) {
        case Ramp::Heat:
            return eval(HEAT, x);
        case Ramp::CoolToHot:
            return eval(COOL_TO_HOT, x);
        case Ramp::Shock:
            return eval(SHOCK, x);
        case Ramp::Tension:
            return eval(TENSION, x);
        case Ramp::Gas:
            return eval(GAS, x);
        case Ramp::Blackbody:
            return eval(BLACKBODY, x);
    }
    // An unknown ramp value falls back to Heat, without the invariant check that color_of makes
    // for channels.
    return eval(HEAT, x);
}

std::uint32_t particle_color(const ContinuumWorld& world, std::size_t i, VisChannel channel) {
    return color_of(world, i, channel, LOOK_2D);
}

std::uint32_t particle_color_3d(const ContinuumWorld3D& world, std::size_t i, VisChannel channel) {
    return color_of(world, i, channel, LOOK_3D);
}

}  // namespace quilm
