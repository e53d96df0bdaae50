// The 2D baked renderer: the minimum size, grid spacing by zoom and the
// brighter x axis, sprite radii and their caps, the visibility boundary,
// draw order, disc shading, glowing and blended gas, the starfield, and a
// whole impact frame that comes out the same on any worker count and in
// every run, written to PNG for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "baked_frames.hpp"
#include "common/pool.hpp"
#include "image_checks.hpp"
#include "record/baked_canvas.hpp"

namespace quilm {
namespace {

using testing::frame_of;
using testing::Sprite;

// The grid test tells what a pixel is by its colour alone. These three must match the renderer
// exactly and stay distinct from each other; in all of them red is below blue, which the disc test
// relies on to recognise the backdrop.
constexpr Rgba8 PLAIN{10, 13, 19, 255};
constexpr Rgba8 LINE{17, 22, 33, 255};
constexpr Rgba8 AXIS{26, 36, 54, 255};

// Pixels are stored row by row from the top. There is no range check, so callers keep x and y
// inside the canvas.
Rgba8 at(const BakedCanvas& c, std::size_t x, std::size_t y) {
    return c.pixels[y * c.width + x];
}

TEST(BakedCanvas2D, SmallRequestsAreRaisedToTheMinimumSide) {
    const struct {
        std::size_t w, h, want_w, want_h;
    } cases[] = {{10, 10, 64, 64}, {0, 0, 64, 64}, {10, 200, 64, 200}, {300, 63, 300, 64}};
    // Each side is raised on its own: 10 x 200 becomes 64 x 200, and 300 x 63 becomes 300 x 64.
    // The pixel buffer must have the raised size, not the requested one.
    for (const auto& k : cases) {
        BakedCanvas c;
        c.render_2d({}, Camera2D{}, k.w, k.h, 0.35f, true);
        EXPECT_EQ(c.width, k.want_w);
        EXPECT_EQ(c.height, k.want_h);
        EXPECT_EQ(c.pixels.size(), k.want_w * k.want_h);
    }
}

// Runs of consecutive indices in a sorted list: (first, length).
std::vector<std::pair<std::size_t, std::size_t>> runs(const std::vector<std::size_t>& v) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i : v) {
        // An index extends the last run when it is the next one after its end, so 4, 5, 9 gives
        // (4, 2) and (9, 1). The list must be ascending; an empty one gives no runs.
        if (!out.empty() && out.back().first + out.back().second == i)
            ++out.back().second;
        else
            out.emplace_back(i, 1);
    }
    return out;
}

TEST(BakedCanvas2D, GridSpacingFollowsZoomAndOnlyTheXAxisIsBrighter) {
    const struct {
        float zoom, spacing_cm;
    } cases[] = {{2.5f, 20}, {2.99f, 20}, {3.0f, 10}, {5.0f, 10}, {10.0f, 5}, {12.0f, 5}};
    constexpr std::size_t W = 900, H = 700;
    // A pan off the round values, so the lines do not fall on whole pixels and rounding is tested
    // too.
    const glm::vec2 pan{0.13f, 0.29f};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zoom);
        BakedCanvas c;
        c.render_2d({}, {pan, k.zoom}, W, H, 0.35f, false);
        const float px = k.zoom * k.spacing_cm;

        // Columns: find a plain row and read its line columns.
        std::size_t plain_row = H;
        for (std::size_t y = 0; y < H && plain_row == H; ++y)
            if (at(c, 0, y) == PLAIN || at(c, 1, y) == PLAIN) plain_row = y;
        ASSERT_LT(plain_row, H);
        std::vector<std::size_t> cols;
        for (std::size_t x = 0; x < W; ++x) {
            const Rgba8 p = at(c, x, plain_row);
            if (p == PLAIN) continue;
            EXPECT_TRUE(p == LINE || p == AXIS) << x;
            cols.push_back(x);
        }
        ASSERT_GE(cols.size(), 3u);
        for (std::size_t i = 1; i < cols.size(); ++i)
            EXPECT_NEAR(static_cast<float>(cols[i] - cols[i - 1]), px, 1.0f);
        // World x = 0 on screen. At zoom 12 this is 450 - 0.13 x 12 = 448.44, so column 448.
        const auto axis_x = static_cast<std::size_t>(std::round(W / 2.0f - pan.x * k.zoom));
        // Works in both directions: the line at that column must have the axis colour, and no
        // other line may have it.
        for (std::size_t x : cols) EXPECT_EQ(at(c, x, plain_row) == AXIS, x == axis_x) << x;

        // Rows: a column with no vertical line shows the horizontal ones,
        // one pixel thick, two at world y = 0, never in the axis colour.
        const std::size_t free_col = cols[0] + 3;
        std::vector<std::size_t> rows;
        for (std::size_t y = 0; y < H; ++y) {
            const Rgba8 p = at(c, free_col, y);
            EXPECT_NE(p, AXIS);
            if (p == LINE) rows.push_back(y);
        }
        const auto r = runs(rows);
        ASSERT_GE(r.size(), 3u);
        // Screen rows grow downwards, so the pan is added here, whereas it is subtracted for
        // columns. At zoom 10 this is 350 + 2.9 = 352.9.
        const float zero_row = H / 2.0f + pan.y * k.zoom;
        int thick = 0;
        for (const auto& [first, len] : r) {
            if (len == 1) continue;
            ++thick;
            EXPECT_EQ(len, 2u);
            EXPECT_NEAR(static_cast<float>(first), zero_row, 1.5f);
        }
        EXPECT_EQ(thick, 1);
        // The tolerance is wider than for the columns: the double line can begin a row early, on
        // top of the usual rounding.
        for (std::size_t i = 1; i < r.size(); ++i)
            EXPECT_NEAR(static_cast<float>(r[i].first - r[i - 1].first), px, 1.5f);
    }
}

TEST(BakedCanvas2D, SpriteRadiiScaleWithZoomAndAreCapped) {
    // Below the caps a radius is factor x 0.72 x dx x zoom. The factors used here fit 0.75 + 0.2 x
    // class: 0.95 for class 1, 1.35 for 3, 3.15 for 12. The first row would give 0.24 and is
    // raised to 0.85. The two 100 px rows differ only in the gas flag, which shows the separate
    // caps of 42 and 56.
    const struct {
        const char* what;
        std::uint32_t flags, size_class;
        float dx, zoom, radius;
    } cases[] = {
        {"tiny solid held at the floor", 0, 1, 0.35f, 1.0f, 0.85f},
        {"solid at a normal zoom", 0, 3, 0.35f, 20.0f, 1.35f * 0.72f * 0.35f * 20.0f},
        {"solid that would be 100 px", 0, 1, 1.0f, 100.0f / (0.95f * 0.72f), 42.0f},
        {"gas that would be 100 px", BAKED_REACTED, 1, 1.0f, 100.0f / (0.95f * 0.72f), 56.0f},
        {"big gas class below the cap", BAKED_REACTED, 12, 0.35f, 12.5f,
         3.15f * 0.72f * 0.35f * 12.5f},
    };
    for (const auto& k : cases) {
        BakedCanvas c;
        const auto f = frame_of({{0, 0, 0, {200, 90, 40}, k.flags, k.size_class}});
        c.render_2d(f, {{0, 0}, k.zoom}, 320, 240, k.dx, false);
        ASSERT_EQ(c.staged.size(), 1u) << k.what;
        EXPECT_FLOAT_EQ(c.staged[0].item.radius, k.radius) << k.what;
        EXPECT_EQ(c.staged[0].item.is_gas, k.flags == BAKED_REACTED) << k.what;
        // A staged particle goes to either the solid or the gas list, never to both.
        EXPECT_EQ(c.solid_items.size() + c.plume_items.size(), 1u);
    }
}

// At 1024 px/cm and a 64 px canvas the cap of 42 px holds, and every
// position below is exact in floats, so the boundary is met exactly.
TEST(BakedCanvas2D, ParticlesJustTouchingAnEdgeAreStagedOnePixelFurtherAreNot) {
    // The centre is at pixel 32 and the radius is 42. On the right, 32 + 73 - 42 = 63 is still the
    // last column, while 74 gives 64, outside. On the left, 32 - 74 + 42 = 0 is the first column
    // and -75 gives -1. The vertical pair is mirrored because world y points up.
    const struct {
        const char* edge;
        float x_in, y_in, x_out, y_out;
    } cases[] = {
        {"right", 73, 0, 74, 0},
        {"left", -74, 0, -75, 0},
        {"top", 0, 74, 0, 75},
        {"bottom", 0, -73, 0, -74},
    };
    for (const auto& k : cases) {
        for (const bool inside : {true, false}) {
            // Dividing by 1024, a power of two, is exact, and the zoom multiplies it back to the
            // whole pixel number.
            const float x = (inside ? k.x_in : k.x_out) / 1024.0f;
            const float y = (inside ? k.y_in : k.y_out) / 1024.0f;
            BakedCanvas c;
            c.render_2d(frame_of({{x, y}}), {{0, 0}, 1024.0f}, 64, 64, 0.35f, false);
            EXPECT_EQ(c.staged.size(), inside ? 1u : 0u) << k.edge << " inside " << inside;
            if (inside) {
                EXPECT_EQ(c.staged[0].item.radius, 42.0f);
                // The disc reaches past the canvas, but the rows it covers must already be cut to
                // the canvas.
                EXPECT_LE(c.staged[0].row_first, c.staged[0].row_last);
                EXPECT_LT(c.staged[0].row_last, 64u);
            }
        }
    }
}

TEST(BakedCanvas2D, NonFiniteParticlesAreSkipped) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BakedCanvas c;
    c.render_2d(frame_of({{inf, 0}, {0, nan}, {1, 1}}), {{0, 0}, 12.5f}, 200, 200, 0.35f, false);
    ASSERT_EQ(c.staged.size(), 1u);
    // Seeds follow the index in the frame, not the position among the drawn.
    EXPECT_EQ(c.staged[0].item.seed, (2u * 0x9E3779B9u) ^ 0xA5A51234u);
}

TEST(BakedCanvas2D, LaterParticlesCoverEarlierOnesAndGasLiesOverSolids) {
    // Each colour leaves the other's channel at zero. A zero after drawing therefore means that
    // the later disc covered the earlier one completely.
    constexpr Rgb8u RED{200, 0, 0}, BLUE{0, 0, 200};
    const Camera2D cam{{0, 0}, 20.0f};
    const auto centre_of = [&](std::vector<BakedParticle> f) {
        BakedCanvas c;
        c.render_2d(f, cam, 128, 128, 0.35f, false);
        return at(c, 64, 64);
    };
    // Two discs, the second a little to the right; their overlap is at the centre.
    const Rgba8 red_then_blue = centre_of(frame_of({{-0.05f, 0, 0, RED}, {0.05f, 0, 0, BLUE}}));
    const Rgba8 blue_then_red = centre_of(frame_of({{0.05f, 0, 0, BLUE}, {-0.05f, 0, 0, RED}}));
    EXPECT_EQ(red_then_blue.r, 0);
    EXPECT_GT(red_then_blue.b, 150);
    EXPECT_EQ(blue_then_red.b, 0);
    EXPECT_GT(blue_then_red.r, 150);

    // Gas listed first still lies over a solid listed after it.
    const Rgba8 solid = centre_of(frame_of({{0, 0, 0, BLUE}}));
    // The gas comes first in the list, so plain list order would hide it under the blue solid. Red
    // above that of the bare solid shows that gas is drawn in a later pass.
    const Rgba8 gas_first =
        centre_of(frame_of({{0, 0, 0, {250, 200, 40}, BAKED_REACTED, 3}, {0, 0, 0, BLUE}}));
    EXPECT_NE(gas_first, solid);
    EXPECT_GT(gas_first.r, solid.r);
}

TEST(BakedCanvas2D, DiscsAreLitFromTheUpperLeft) {
    BakedCanvas c;
    // A 20 px disc at the canvas centre.
    c.render_2d(frame_of({{0, 0, 0, {150, 150, 150}, 0, 5}}), {{0, 0}, 1.0f / (0.016f)}, 128, 128,
                0.5f, false);
    ASSERT_EQ(c.staged.size(), 1u);
    const float r = c.staged[0].item.radius;
    ASSERT_GT(r, 15.0f);
    // Half the radius along both axes is about 0.71 of the radius from the centre, so both samples
    // are inside the disc. The cap of 42 keeps the offset at 21 or less, and the subtraction from
    // 64 cannot wrap.
    const auto off = static_cast<std::size_t>(r * 0.5f);
    const Rgba8 upper_left = at(c, 64 - off, 64 - off), lower_right = at(c, 64 + off, 64 + off);
    // The base colour is 150, so one sample has to be lightened and the other darkened.
    EXPECT_GT(upper_left.r, 150);
    EXPECT_LT(lower_right.r, 150);
    EXPECT_EQ(upper_left.r, upper_left.g);
    const Rgba8 outside = at(c, 60, 64 + static_cast<std::size_t>(r) + 2);
    EXPECT_LT(outside.r, outside.b);  // backdrop, not the grey disc
}

TEST(BakedCanvas2D, GlowingGasAddsLightOtherGasBlendsTowardsItsColour) {
    constexpr Rgb8u WHITE{250, 250, 250};
    constexpr Rgb8u DARK_RED{120, 10, 10};
    const Camera2D cam{{0, 0}, 40.0f};
    // A white solid under a large puff; the solid is drawn first either way.
    const auto centre = [&](std::uint32_t gas_flags) {
        BakedCanvas c;
        c.render_2d(frame_of({{0, 0, 0, WHITE, 0, 15}, {0, 0, 0, DARK_RED, gas_flags, 8}}), cam,
                    160, 160, 0.35f, false);
        return at(c, 80, 80);
    };
    // The solid without gas, as the reference for what the puff adds or takes away.
    const Rgba8 bare = [&] {
        BakedCanvas c;
        c.render_2d(frame_of({{0, 0, 0, WHITE, 0, 15}}), cam, 160, 160, 0.35f, false);
        return at(c, 80, 80);
    }();
    const Rgba8 glowing = centre(BAKED_REACTED | BAKED_GLOW);
    const Rgba8 blended = centre(BAKED_REACTED);
    // Not strictly greater: the white solid is close to 255 already, and added light can do no
    // more than saturate the channel.
    EXPECT_GE(glowing.r, bare.r);
    EXPECT_GE(glowing.g, bare.g);
    // Green and blue fall most clearly, as the gas has only 10 in each. Its red of 120 is why red
    // stays above green.
    EXPECT_LT(blended.g, bare.g);  // pulled towards the dark red
    EXPECT_LT(blended.b, bare.b);
    EXPECT_GT(blended.r, blended.g);
}

TEST(BakedCanvas2D, StarsAreFixedSparseAndBlueTinted) {
    const Camera2D cam{{3.0f, -2.0f}, 12.5f};
    BakedCanvas dark, starry, again;
    dark.render_2d({}, cam, 640, 400, 0.35f, false);
    starry.render_2d({}, cam, 640, 400, 0.35f, true);
    again.render_2d({}, cam, 640, 400, 0.35f, true);
    // Two separate canvases must agree, so the stars cannot depend on anything kept from an
    // earlier drawing.
    EXPECT_EQ(starry.pixels, again.pixels);
    int stars = 0;
    for (std::size_t i = 0; i < dark.pixels.size(); ++i) {
        // The two canvases differ only in the star switch, so any pixel that is not equal belongs
        // to a star.
        if (dark.pixels[i] == starry.pixels[i]) continue;
        ++stars;
        const Rgba8 s = starry.pixels[i];
        EXPECT_EQ(s.r, s.g);
        EXPECT_GE(s.r, 75);
        // Blue is 18 above red and green but stops at 255: a star of 245 has blue 255, not 263.
        EXPECT_EQ(s.b, std::min(255, s.r + 18));
    }
    // Counts changed pixels. Stars that fall on the same pixel count once, which is why the number
    // may stay below 220.
    EXPECT_GT(stars, 150);
    EXPECT_LE(stars, 220);
}

TEST(BakedCanvas2D, ImpactFrameIsTheSameOnAnyWorkerCountAndInEveryRun) {
    const BakedFrame frame = testing::impact_frame_2d();
    ASSERT_GT(frame.particles.size(), 1500u);
    const Camera2D cam{{-2.0f, 1.0f}, 22.0f};
    BakedCanvas one, many;
    // One worker fixes the drawing order and serves as reference. With eight, any dependence on
    // how the work is split shows as a different pixel.
    pool::run_with_workers(1, [&] { one.render_2d(frame.particles, cam, 720, 480, 0.35f, true); });
    pool::run_with_workers(8, [&] { many.render_2d(frame.particles, cam, 720, 480, 0.35f, true); });
    EXPECT_EQ(one.pixels, many.pixels);
    // A warm canvas that last drew another size gives the same frame again.
    many.render_2d(frame.particles, cam, 300, 200, 0.35f, true);
    many.render_2d(frame.particles, cam, 720, 480, 0.35f, true);
    EXPECT_EQ(one.pixels, many.pixels);
    // Pins the picture across runs and builds, which comparing two canvases of one run cannot do.
    // A deliberate change to the rendering needs a new value here; a failure prints the current
    // one in hex.
    EXPECT_EQ(testing::pixel_hash(one.pixels), 0x1d82babdc132f1e6ull)
        << std::hex << testing::pixel_hash(one.pixels);
    // Makes sure that the frame has plenty of both gas and solids. With few of either, the
    // comparisons above would say little about that pass.
    EXPECT_GT(one.plume_items.size(), 300u);
    EXPECT_GT(one.solid_items.size(), 1400u);
}

TEST(BakedCanvas2D, ImpactFramesForALook) {
    const struct {
        const char* name;
        VisChannel channel;
        Camera2D cam;
    } shots[] = {
        {"baked2d_material", VisChannel::Material, {{-2.0f, 1.0f}, 22.0f}},
        {"baked2d_temperature", VisChannel::Temperature, {{-2.0f, 1.0f}, 22.0f}},
        {"baked2d_closeup", VisChannel::Material, {{-8.0f, 6.0f}, 70.0f}},
        {"baked2d_far", VisChannel::Material, {{0.0f, 0.0f}, 2.5f}},
    };
    // The pictures are for the eye: the only check is that each camera has something in view, so a
    // change in appearance does not fail here.
    for (const auto& s : shots) {
        const BakedFrame frame = testing::impact_frame_2d(s.channel);
        BakedCanvas c;
        c.render_2d(frame.particles, s.cam, 960, 600, 0.35f, true);
        testing::look_png(s.name, c.pixels, c.width, c.height);
        EXPECT_FALSE(c.staged.empty());
    }
}

}  // namespace
}  // namespace quilm
