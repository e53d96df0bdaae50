// The two procedural tables the rasterizers texture sprites with: the crumb
// polygons solid particles are drawn as, and the tileable plume noise of gas
// and fireballs. Both are built once on first use and then shared read-only
// by every worker; their bytes are fixed by the construction, not by data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quilm {

// A convex polygon in a unit frame centred on the origin: the points p with
// dot(normal_k, p) <= offset_k for every edge k < edge_count.
struct CrumbTemplate {
    std::uint32_t edge_count = 6;
    std::array<float, 6> nx{};
    std::array<float, 6> ny{};
    std::array<float, 6> offset{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float radius = 1.25f;  // farthest corner, 1.05..1.65
};

inline constexpr std::size_t CRUMB_TEMPLATE_COUNT = 128;
// Templates below this index are hexagons, the rest pentagons.
inline constexpr std::size_t CRUMB_FIRST_PENTAGON = 64;

using CrumbTable = std::array<CrumbTemplate, CRUMB_TEMPLATE_COUNT>;

const CrumbTable& crumb_templates();

// One texel of the plume noise: smooth value noise (8-texel cells) and a
// ridged mix read as flame density.
struct PlumeTexel {
    std::uint8_t smooth;
    std::uint8_t ridged;
};

inline constexpr std::size_t PLUME_SIZE = 256;
inline constexpr std::size_t PLUME_TEXELS = PLUME_SIZE * PLUME_SIZE;

// Row-major 256 x 256, texel (x, y) at y * 256 + x; tiles with period 256.
std::span<const PlumeTexel, PLUME_TEXELS> plume_fbm_lut();

// The radial falloff (1 - d2)^exponent of a gas puff, d2 in [0, 1], as a
// table read with linear interpolation: a power per pixel was most of the
// cost of a frame full of gas, and at 4096 steps the table is within a few
// millionths of the power, far below one step of an 8-bit channel. Shared
// by the live 3D renderer and the baked canvases.
struct PuffFalloff {
    static constexpr std::size_t STEPS = 4096;
    std::array<float, STEPS + 2> at{};

    explicit PuffFalloff(float exponent);
    float operator()(float d2) const {
        const float t = d2 * static_cast<float>(STEPS);
        const auto i = static_cast<std::size_t>(t);
        return at[i] + (t - static_cast<float>(i)) * (at[i + 1] - at[i]);
    }
};

}  // namespace quilm
