// The pixel type of the software rasterizers and the two integer pixel
// operations every sprite is built from. They are integer-only on purpose:
// the same picture must come out on any machine and any worker count.
#pragma once

#include <cstdint>

namespace quilm {

// One 8-bit RGBA pixel, red first in memory, as the GUI texture takes it.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(Rgba8, Rgba8) = default;
};
static_assert(sizeof(Rgba8) == 4);

struct Rgb8u {
    std::uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Rgb8u, Rgb8u) = default;
};

// The canvas clear colour.
inline constexpr Rgba8 BACKGROUND{11, 14, 20, 255};

// Cross-fade of p towards c by a/256 (a in 0..256); the result is opaque.
inline void blend_pixel(Rgba8& p, std::uint32_t cr, std::uint32_t cg, std::uint32_t cb,
                        std::uint32_t a) {
    const std::uint32_t ia = 256u - a;
    p.r = static_cast<std::uint8_t>((p.r * ia + cr * a) >> 8);
    p.g = static_cast<std::uint8_t>((p.g * ia + cg * a) >> 8);
    p.b = static_cast<std::uint8_t>((p.b * ia + cb * a) >> 8);
    p.a = 255;
}

// Light added to p: c scaled by strength/256, saturating at white.
inline void add_pixel(Rgba8& p, std::uint32_t cr, std::uint32_t cg, std::uint32_t cb,
                      std::uint32_t strength) {
    const auto add = [](std::uint8_t v, std::uint64_t c, std::uint64_t s) {
        const std::uint64_t sum = v + ((c * s) >> 8);
        return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    };
    p.r = add(p.r, cr, strength);
    p.g = add(p.g, cg, strength);
    p.b = add(p.b, cb, strength);
    p.a = 255;
}

}  // namespace quilm
