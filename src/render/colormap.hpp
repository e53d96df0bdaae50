// Visualisation channels and the per-particle colour functions shared by the
// 2D rasterizer, the 3D renderer and the baked animations. Both functions are
// pure reads of one particle, called from pool workers many at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quilm {

struct ContinuumWorld;
struct ContinuumWorld3D;

// The channel a picture shows; keys 1 to 8 pick codes 0 to 7.
enum class VisChannel : std::uint8_t {
    Material = 0,
    ShockSpall = 1,
    PlasticStrain = 2,
    FracturePhase = 3,
    Speed = 4,
    Temperature = 5,
    VonMises = 6,
    XRay = 7,
};
inline constexpr int VIS_CHANNEL_COUNT = 8;

// Packed colour: red in bits 0-7, green 8-15, blue 16-23, the glow flag in
// bit 24 (a bright, hot or energetic particle); bits 25-31 are 0.
inline constexpr std::uint32_t COLOR_GLOW = 1u << 24;

constexpr std::uint8_t color_r(std::uint32_t c) {
    return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t color_g(std::uint32_t c) {
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t color_b(std::uint32_t c) {
    return static_cast<std::uint8_t>(c >> 16);
}
constexpr bool color_glows(std::uint32_t c) {
    return (c & COLOR_GLOW) != 0;
}

// Colour of particle i of a 2D world in a channel; i must be below the
// particle count.
std::uint32_t particle_color(const ContinuumWorld& world, std::size_t i, VisChannel channel);

// The same for a 3D world (slightly calmer jitter and cracks, no crack lines).
std::uint32_t particle_color_3d(const ContinuumWorld3D& world, std::size_t i, VisChannel channel);

// A colour fraction as a byte: 255 c truncated, held within 0..255 (NaN gives 0).
std::uint8_t color_byte(float c);

struct ColorF {
    float r, g, b;
};

// Colour of a named ramp at position x.
enum class Ramp : std::uint8_t { Heat, CoolToHot, Shock, Tension, Gas, Blackbody };
ColorF ramp_color(Ramp ramp, float x);

}  // namespace quilm
