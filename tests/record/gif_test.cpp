// The GIF encoder: the palette and its quantising rule, the downsampler and
// its degenerate images, the file layout, and frames that exercise every
// part of the LZW coder (widening, table resets, runs, noise, the empty
// frame) decoded back by Pillow.
#include "record/gif.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hash.hpp"
#include "image_checks.hpp"

namespace quilm {
namespace {

using analysis::GifFrame;

TEST(Gif, PaletteExamplesQuantiseAsDocumented) {
    const struct {
        Rgb8u rgb;
        std::uint8_t index;
    } cases[] = {
        {{255, 255, 255}, 253},
        {{250, 200, 100}, 254},
        {{3, 3, 3}, 255},
        {{11, 14, 20}, 0},
        {{255, 0, 0}, 211},
        {{248, 248, 248}, 253},
        {{247, 255, 255}, 1 + 42 * 5 + 6 * 6 + 5},  // not all >= 248: cube white
        {{244, 210, 120}, 1 + 42 * 5 + 6 * 5 + 2},  // amber needs R >= 245
        {{245, 231, 120}, 1 + 42 * 5 + 6 * 5 + 2},  // G above the amber band
        {{6, 0, 0}, 1},                             // not black: cube corner
        {{12, 14, 20}, 1},                          // near the background is not it
        {{0, 127, 128}, 1 + 6 * 3 + 3},
    };
    for (const auto& k : cases)
        EXPECT_EQ(analysis::gif_palette_index(k.rgb.r, k.rgb.g, k.rgb.b), k.index)
            << int(k.rgb.r) << "," << int(k.rgb.g) << "," << int(k.rgb.b);
    EXPECT_EQ(analysis::GIF_PALETTE[211], (Rgb8u{255, 0, 0}));
    EXPECT_EQ(analysis::GIF_PALETTE[254], (Rgb8u{255, 210, 120}));
    // Every palette colour quantises to itself, except the three cube
    // entries that an earlier rule takes: pure black, (255, 210, 102) in the
    // amber band and (255, 252, 255).
    for (int i = 0; i < 256; ++i) {
        const Rgb8u c = analysis::GIF_PALETTE[static_cast<std::size_t>(i)];
        const int want = i == 1 ? 255 : i == 243 ? 254 : i == 252 ? 253 : i;
        EXPECT_EQ(analysis::gif_palette_index(c.r, c.g, c.b), want) << i;
    }
}

TEST(Gif, DownsamplingKeepsTheAspectAndDegenerateImagesGiveTheBackgroundFrame) {
    const struct {
        const char* what;
        std::size_t w, h, max_w, pixels;
        std::uint16_t out_w, out_h;
        bool background;
    } cases[] = {
        {"wide viewport", 1000, 500, 520, 500000, 520, 260, false},
        {"small image kept", 100, 20, 520, 2000, 100, 20, false},
        {"never below 16 rows", 100, 10, 520, 1000, 100, 16, false},
        {"short pixel slice", 100, 20, 520, 1999, 16, 16, true},
        {"zero width", 0, 20, 520, 0, 16, 16, true},
        {"zero height", 100, 0, 520, 0, 16, 16, true},
        {"zero columns asked", 100, 20, 0, 2000, 16, 16, true},
        {"tall strip held to 16 bits", 1, 70000, 520, 70000, 1, 65535, false},
    };
    for (const auto& k : cases) {
        std::vector<Rgba8> px(k.pixels, Rgba8{255, 255, 255, 255});
        const GifFrame f = analysis::quantize_rgba_downsampled(px, k.w, k.h, k.max_w);
        EXPECT_EQ(f.width, k.out_w) << k.what;
        EXPECT_EQ(f.height, k.out_h) << k.what;
        ASSERT_EQ(f.indices.size(), std::size_t{f.width} * f.height) << k.what;
        const std::uint8_t want = k.background ? 0 : 253;
        EXPECT_EQ(std::count(f.indices.begin(), f.indices.end(), want),
                  static_cast<std::ptrdiff_t>(f.indices.size()))
            << k.what;
    }
}

TEST(Gif, DownsamplingTakesTheNearestSourcePixel) {
    // Each pixel's colour names its column (red) and row (green) in steps
    // that quantise apart: 6 red levels, 7 green levels.
    constexpr std::size_t W = 1000, H = 500;
    std::vector<Rgba8> px(W * H);
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x)
            px[y * W + x] = {std::uint8_t(51 * (x % 6)), std::uint8_t(42 * (y % 7)), 0, 255};
    const GifFrame f = analysis::quantize_rgba_downsampled(px, W, H, 520);
    for (std::size_t j = 0; j < f.height; j += 7)
        for (std::size_t k = 0; k < f.width; k += 5) {
            const std::size_t sx = k * W / 520, sy = H * j / 260;
            const Rgba8 p = px[sy * W + sx];
            ASSERT_EQ(f.indices[j * f.width + k], analysis::gif_palette_index(p.r, p.g, p.b))
                << k << "," << j;
        }
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

GifFrame frame(std::uint16_t w, std::uint16_t h, std::uint8_t fill) {
    return {std::vector<std::uint8_t>(std::size_t{w} * h, fill), w, h};
}

TEST(Gif, FileLayoutHeaderScreenPaletteAndLoop) {
    const std::vector<GifFrame> frames = {frame(40, 30, 7), frame(40, 30, 9)};
    const std::vector<std::uint8_t> b = analysis::encode_gif(frames, 5);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
    EXPECT_EQ(le16(b, 6), 40);
    EXPECT_EQ(le16(b, 8), 30);
    EXPECT_EQ(b[10], 0xF7);
    EXPECT_EQ(b[11], 0);
    EXPECT_EQ(b[12], 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb8u c = analysis::GIF_PALETTE[static_cast<std::size_t>(i)];
        ASSERT_EQ(b[13 + 3 * i], c.r);
        ASSERT_EQ(b[14 + 3 * i], c.g);
        ASSERT_EQ(b[15 + 3 * i], c.b);
    }
    const std::size_t app = 13 + 768;
    const std::vector<std::uint8_t> netscape = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                                'E',  '2',  '.',  '0', 3,   1,   0,   0,   0};
    EXPECT_TRUE(std::equal(netscape.begin(), netscape.end(), b.begin() + app));
    const std::size_t gce = app + netscape.size();
    const std::vector<std::uint8_t> control = {0x21, 0xF9, 4, 0x04, 5, 0,  0, 0, 0x2C, 0,
                                               0,    0,    0, 40,   0, 30, 0, 0, 8};
    EXPECT_TRUE(std::equal(control.begin(), control.end(), b.begin() + gce));
    EXPECT_EQ(b.back(), 0x3B);
}

TEST(Gif, LogicalScreenIsTheLargestFrame) {
    const struct {
        std::vector<GifFrame> frames;
        std::uint16_t w, h;
    } cases[] = {
        {{frame(30, 20, 1), frame(30, 20, 2)}, 30, 20},
        {{frame(30, 20, 1), frame(50, 10, 2), frame(10, 40, 3)}, 50, 40},
        {{frame(520, 260, 1), frame(400, 300, 2)}, 520, 300},
        {{frame(0, 0, 1)}, 1, 1},
    };
    for (const auto& k : cases) {
        const std::vector<std::uint8_t> b = analysis::encode_gif(k.frames, 5);
        EXPECT_EQ(le16(b, 6), k.w);
        EXPECT_EQ(le16(b, 8), k.h);
    }
}

std::vector<std::uint8_t> noise(std::size_t n, std::uint64_t seed, std::uint32_t levels) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(splitmix64(seed * 1000003 + i) % levels);
    return v;
}

// n indices in which no two neighbours repeat a pair seen before, so the
// coder emits exactly one code per index: the code count, and with it the
// width at the end of the stream, is known.
std::vector<std::uint8_t> distinct_pairs(std::size_t n) {
    std::vector<bool> used(256 * 256);
    std::vector<std::uint8_t> v = {0};
    while (v.size() < n) {
        const std::size_t a = v.back();
        std::size_t b = 0;
        while (used[a * 256 + b]) ++b;
        used[a * 256 + b] = true;
        v.push_back(static_cast<std::uint8_t>(b));
    }
    return v;
}

// Frames that drive the coder through its cases; Pillow must give every
// index back. Some frames differ in size from the first.
TEST(Gif, PillowDecodesEveryKindOfFrameBack) {
    std::vector<GifFrame> frames;
    frames.push_back(frame(64, 48, 0));                      // one long run
    frames.push_back({noise(520 * 300, 1, 256), 520, 300});  // many table resets
    frames.push_back({noise(300 * 200, 2, 4), 300, 200});    // few symbols, long strings
    frames.push_back({noise(17 * 16, 3, 256), 17, 16});      // shorter than one table
    frames.push_back({noise(1, 4, 256), 1, 1});              // one pixel
    frames.push_back({noise(480 * 300, 5, 40), 480, 300});
    // Single rows whose code counts fall around the points where the code
    // width grows.
    for (std::size_t n : {253u, 254u, 255u, 256u, 257u, 511u, 767u, 768u, 1791u})
        frames.push_back({noise(n, 6 + n, 256), static_cast<std::uint16_t>(n), 1});
    // One code per index: the stream ends just as the table reaches 512,
    // 1024 and 2048 entries, where the code width grows.
    for (std::size_t n : {254u, 255u, 256u, 766u, 767u, 768u, 1790u, 1791u, 1792u})
        frames.push_back({distinct_pairs(n), static_cast<std::uint16_t>(n), 1});
    std::vector<std::uint8_t> ramp(256 * 64);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
    frames.push_back({ramp, 256, 64});

    const std::string path = testing::scratch_path("gif_kinds.gif");
    testing::write_bytes(path, analysis::encode_gif(frames, 7));
    std::string log;
    EXPECT_EQ(testing::check_gif(path, frames, 7, log), 0) << log;
    std::remove(path.c_str());
}

TEST(Gif, EmptyFrameIsClearAndEndCodes) {
    // 9-bit clear (256) then end (257), least significant bit first.
    EXPECT_EQ(analysis::lzw_encode({}), (std::vector<std::uint8_t>{0x00, 0x03, 0x02}));
}

}  // namespace
}  // namespace quilm
