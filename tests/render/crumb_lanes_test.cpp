// The vector forms of the crumb rows against the scalar loop, bit for bit:
// crumbs of every material pattern and of the plain shading of the other
// channels, small and large, cold, warm and incandescent, brittle and
// tough, piled on each other, painted with and without cover marks, with
// and without the shortcuts, whole and in column tiles of odd widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/hash.hpp"
#include "render/compositor2d.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

float unit(std::uint64_t key) {
    return static_cast<float>(splitmix64(key) >> 40) / 16777216.0f;
}

constexpr std::uint32_t W = 203, H = 77;  // three bands, the last one short

// A heap of crumbs per material over the canvas, each material in its own
// strip; `big` crumbs span several vectors per row and many texture cells.
std::vector<DrawItem> heap(std::uint64_t seed) {
    std::vector<DrawItem> items;
    for (std::uint32_t m = 0; m < MATERIAL_COUNT; ++m)
        for (int k = 0; k < 14; ++k) {
            const std::uint64_t key = seed * 100000 + m * 100 + static_cast<std::uint64_t>(k);
            DrawItem it;
            const float strip = static_cast<float>(W) / MATERIAL_COUNT;
            it.sx = (static_cast<float>(m) + unit(key * 8 + 0)) * strip;
            it.sy = -4.0f + (static_cast<float>(H) + 8.0f) * unit(key * 8 + 1);
            const int size = k % 7;
            it.radius = size == 0   ? 0.75f + 0.2f * unit(key * 8 + 2)  // no texture detail
                        : size < 4  ? 0.9f + 3.5f * unit(key * 8 + 2)
                        : size == 6 ? 9.0f + 14.0f * unit(key * 8 + 2)
                                    : 3.0f + 1.0f * unit(key * 8 + 2);
            it.angle_or_age = 6.2831855f * unit(key * 8 + 3);
            it.seed = static_cast<std::uint32_t>(splitmix64(key * 8 + 4));
            it.damage_or_density = k % 3 == 0 ? 0.6f : 0.1f;
            it.shade_or_temp = k % 2 == 0 ? 13 : 20;
            it.template_index = static_cast<std::uint8_t>(splitmix64(key * 8 + 5) % 128);
            const int heat = k % 4;
            it.heat = heat == 0 ? 0 : heat == 1 ? 150 : heat == 2 ? 179 : 255;
            it.rgb = {static_cast<std::uint8_t>(40 + 200 * unit(key * 8 + 6)),
                      static_cast<std::uint8_t>(20 + 220 * unit(key * 8 + 7)),
                      static_cast<std::uint8_t>(unit(key * 8 + 5) * 255.0f)};
            it.material = static_cast<std::uint8_t>(m);
            items.push_back(it);
        }
    return items;
}

enum class Marks { Cover, NoScratch, NoShortcuts };

std::vector<Rgba8> paint(const std::vector<DrawItem>& items, unsigned lanes, bool material,
                         Marks marks, std::uint32_t tile) {
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < items.size(); ++i)
        entries.push_back(draw_entry(i, i % 3 == 0 ? LAYER_MOVING : LAYER_RESTING));
    std::sort(entries.begin(), entries.end());
    BandContext ctx;
    ctx.width = W;
    ctx.particle_count = items.size();
    ctx.draw_items = items;
    ctx.material_channel = material;
    ctx.crumbs = &crumb_templates();
    ctx.shortcuts = marks != Marks::NoShortcuts;
    std::vector<Rgba8> px(std::size_t{W} * H);
    std::vector<std::uint32_t> cover(std::size_t{BAND_ROWS} * W);
    pin_crumb_lanes_2d(lanes);
    for (std::uint32_t b = 0; b < band_count(H); ++b) {
        const std::size_t begin = std::size_t{b} * BAND_ROWS * W;
        const std::size_t n = std::min<std::size_t>(std::size_t{BAND_ROWS} * W, px.size() - begin);
        const std::span<std::uint32_t> scratch =
            marks == Marks::Cover ? std::span<std::uint32_t>(cover) : std::span<std::uint32_t>();
        for (std::uint32_t c0 = 0; c0 < W; c0 += tile)
            composite_band_columns(b, std::span<Rgba8>(px.data() + begin, n), entries, ctx, scratch,
                                   c0, c0 + tile - 1);
    }
    pin_crumb_lanes_2d(0);
    return px;
}

TEST(CrumbLanes, PinningCapsTheWidth) {
    pin_crumb_lanes_2d(1);
    EXPECT_EQ(crumb_lanes_2d(), 1u);
    pin_crumb_lanes_2d(0);
    const unsigned widest = crumb_lanes_2d();
    EXPECT_TRUE(widest == 1 || widest == 8 || widest == 16) << widest;
    pin_crumb_lanes_2d(8);
    EXPECT_EQ(crumb_lanes_2d(), widest >= 8 ? 8u : 1u);
    pin_crumb_lanes_2d(0);
}

TEST(CrumbLanes, EveryWidthGivesTheScalarPicture) {
    struct Case {
        bool material;
        Marks marks;
        std::uint32_t tile;
    };
    const Case cases[] = {
        {true, Marks::Cover, W},       {false, Marks::Cover, W},      {true, Marks::NoScratch, W},
        {true, Marks::NoShortcuts, W}, {false, Marks::NoScratch, 37}, {true, Marks::Cover, 13},
    };
    for (const unsigned lanes : {8u, 16u}) {
        pin_crumb_lanes_2d(lanes);
        const unsigned used = crumb_lanes_2d();
        pin_crumb_lanes_2d(0);
        if (used == 1) continue;  // the processor has neither vector form
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            const std::vector<DrawItem> items = heap(seed);
            for (const Case& c : cases) {
                const std::vector<Rgba8> scalar = paint(items, 1, c.material, c.marks, c.tile);
                const std::vector<Rgba8> wide = paint(items, used, c.material, c.marks, c.tile);
                std::size_t differ = 0, painted = 0;
                for (std::size_t i = 0; i < scalar.size(); ++i) {
                    differ += scalar[i] != wide[i];
                    painted += scalar[i] != BACKGROUND;
                }
                EXPECT_EQ(differ, 0u)
                    << "lanes " << used << " seed " << seed << " material " << c.material
                    << " marks " << static_cast<int>(c.marks) << " tile " << c.tile;
                EXPECT_GT(painted, scalar.size() / 2);
            }
        }
    }
}

// The rows a crumb reaches and its interior rows, worked out many rows to
// a vector, against the four-rows-at-a-time form: every bound, on crumbs of
// every template at every size and heat, at angles that lay an edge
// parallel to the rows, straddling band edges and the canvas sides.
TEST(CrumbLanes, RowBoundsOfEveryWidthAreTheScalarOnes) {
    const CrumbTable& table = crumb_templates();
    std::vector<DrawItem> items;
    for (std::uint32_t t = 0; t < CRUMB_TEMPLATE_COUNT; ++t)
        for (int k = 0; k < 8; ++k) {
            const std::uint64_t key = t * 16 + static_cast<std::uint64_t>(k);
            DrawItem it;
            it.sx = -6.0f + 80.0f * unit(key * 4);
            it.sy = 20.0f + 24.0f * unit(key * 4 + 1);
            it.radius = k < 4 ? 0.75f + 4.0f * unit(key * 4 + 2) : 4.0f + 10.0f * unit(key * 4 + 2);
            // Half the crumbs turned so that edge k % 6 lies along the rows.
            const std::size_t e = static_cast<std::size_t>(k) % table[t].edge_count;
            it.angle_or_age = k % 2 == 0 ? std::atan2(table[t].nx[e], table[t].ny[e])
                                         : 6.2831855f * unit(key * 4 + 3);
            it.damage_or_density = k % 3 == 0 ? 0.6f : 0.1f;
            it.heat = static_cast<std::uint8_t>(k * 36);
            it.template_index = static_cast<std::uint8_t>(t);
            it.material = static_cast<std::uint8_t>(key % MATERIAL_COUNT);
            items.push_back(it);
        }
    const auto bounds = [](const DrawItem& it, unsigned lanes) {
        pin_crumb_lanes_2d(lanes);
        const std::optional<CrumbRowBounds> r = crumb_row_bounds_2d(it, 1, 64);
        pin_crumb_lanes_2d(0);
        return r;
    };
    std::size_t flat = 0, core_rows = 0;
    for (const unsigned lanes : {8u, 16u}) {
        pin_crumb_lanes_2d(lanes);
        const unsigned used = crumb_lanes_2d();
        pin_crumb_lanes_2d(0);
        if (used == 1) continue;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto scalar = bounds(items[i], 1), wide = bounds(items[i], used);
            ASSERT_EQ(scalar.has_value(), wide.has_value()) << i;
            if (!scalar) continue;
            EXPECT_EQ(scalar->reach_rows, wide->reach_rows) << used << " " << i;
            EXPECT_EQ(scalar->core_rows, wide->core_rows) << used << " " << i;
            core_rows += static_cast<std::size_t>(__builtin_popcount(scalar->core_rows));
            flat += i % 2 == 0;
            for (std::uint32_t y = 0; y < BAND_ROWS; ++y) {
                EXPECT_EQ(scalar->reach_lo[y], wide->reach_lo[y]) << used << " " << i << " " << y;
                EXPECT_EQ(scalar->reach_hi[y], wide->reach_hi[y]) << used << " " << i << " " << y;
                EXPECT_EQ(scalar->core_lo[y], wide->core_lo[y]) << used << " " << i << " " << y;
                EXPECT_EQ(scalar->core_hi[y], wide->core_hi[y]) << used << " " << i << " " << y;
            }
        }
    }
    if (crumb_lanes_2d() > 1) {
        EXPECT_GT(flat, 100u);
        EXPECT_GT(core_rows, 1000u);
    }
}

}  // namespace
}  // namespace quilm
