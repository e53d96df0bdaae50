// Animated GIF89a of the program's own: one fixed 256-colour palette for
// every file, a per-pixel quantising rule with no colour search, nearest
// sampling down to a maximum width, and an LZW coder over a fixed 8192-slot
// hash table. A fixed palette keeps quantising a frame cheap enough to run
// inside the frame that captured it, and lets every frame of a file share
// the global table, so frames need no local palettes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/pixel.hpp"
#include "scene/storage.hpp"

namespace quilm::analysis {

// One quantised frame: a palette index per pixel, row-major.
struct GifFrame {
    std::vector<std::uint8_t> indices;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Index 0 is the viewport background, 1..252 a 6 x 7 x 6 colour cube (more
// steps of green, which the eye resolves best), then white, amber, black.
inline constexpr std::uint8_t GIF_BACKGROUND_INDEX = 0;
inline constexpr std::uint8_t GIF_WHITE_INDEX = 253;
inline constexpr std::uint8_t GIF_AMBER_INDEX = 254;
inline constexpr std::uint8_t GIF_BLACK_INDEX = 255;
inline constexpr std::uint16_t GIF_MIN_SIDE = 16;

constexpr std::array<Rgb8u, 256> gif_palette() {
    std::array<Rgb8u, 256> p{};
    p[0] = {11, 14, 20};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                p[static_cast<std::size_t>(1 + 42 * r + 6 * g + b)] = {
                    static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(42 * g),
                    static_cast<std::uint8_t>(51 * b)};
    p[253] = {255, 255, 255};
    p[254] = {255, 210, 120};
    p[255] = {0, 0, 0};
    return p;
}
inline constexpr std::array<Rgb8u, 256> GIF_PALETTE = gif_palette();

// The palette index of one colour.
constexpr std::uint8_t gif_palette_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto cube = [&] {
        const unsigned ri = (5u * r + 127u) / 255u, gi = (6u * g + 127u) / 255u,
                       bi = (5u * b + 127u) / 255u;
        return static_cast<std::uint8_t>(1u + 42u * ri + 6u * gi + bi);
    };
    if (r == 11 && g == 14 && b == 20) return GIF_BACKGROUND_INDEX;
    if (r >= 248 && g >= 248 && b >= 248) return GIF_WHITE_INDEX;
    if (r < 245) return (r <= 5 && g <= 5 && b <= 5) ? GIF_BLACK_INDEX : cube();
    if (g >= 190 && g <= 230 && b >= 95 && b <= 145) return GIF_AMBER_INDEX;
    return cube();
}

// A w x h RGBA image sampled (nearest, no filtering) down to at most
// `max_width` columns, keeping the aspect, never below 16 rows, and
// quantised. An image shorter than its stated size, of zero width or
// height, or asked for zero columns gives a 16 x 16 background frame; the
// sides are held to what the file's 16-bit fields take.
GifFrame quantize_rgba_downsampled(std::span<const Rgba8> pixels, std::size_t width,
                                   std::size_t height, std::size_t max_width);

// The LZW code stream of one frame (minimum code size 8) as bytes, before
// it is cut into sub-blocks.
std::vector<std::uint8_t> lzw_encode(std::span<const std::uint8_t> indices);

// The whole GIF89a file: the logical screen is as wide and as tall as the
// largest frame, the animation loops for ever, every frame shows for
// `delay` hundredths of a second.
std::vector<std::uint8_t> encode_gif(std::span<const GifFrame> frames, std::uint16_t delay);

// Writes the file into the captures folder as "{prefix}_{unix seconds}.gif",
// the prefix made from `name`; "No frames recorded for GIF export" when
// there is nothing to write.
StoreResult export_animated_gif(std::string_view name, std::span<const GifFrame> frames,
                                std::uint16_t delay);

}  // namespace quilm::analysis
