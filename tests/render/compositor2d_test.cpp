// The band compositor on hand-made sprites: seams between bands, draw order,
// size thresholds, the backdrop rules and the halo splat's bounds.
#include "render/compositor2d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "sim/materials.hpp"

namespace quilm {
namespace {

// A small canvas whose every band is composited with the same entries; the
// compositor clips each sprite to its band's rows.
struct Canvas {
    std::uint32_t width, height;
    std::vector<Rgba8> px;
    // Holds one list per band, indexed by band number. A star's y is still a canvas row, not a row
    // within its band.
    std::vector<std::vector<StarDot>> stars;
    std::vector<std::pair<std::uint32_t, Rgba8>> grid_x, grid_y;
    // Off by default, so the sprite tests start from plain BACKGROUND and each pixel that differs
    // from it was put there by a sprite.
    bool starfield = false;

    Canvas(std::uint32_t w = 64, std::uint32_t h = 64)
        : width(w), height(h), px(std::size_t{w} * h, BACKGROUND) {
        // Every band needs its own list here, even an empty one, because the context hands the
        // whole set over and bands are looked up by number.
        stars.resize(band_count(h));
    }

    // Entries passed to draw index into `items`, so particle_count and draw_items must describe
    // the same vector. The `fade` flag is what keeps the existing pixels as the backdrop.
    BandContext ctx(const std::vector<DrawItem>& items, bool material, bool fade) const {
        BandContext c;
        c.width = width;
        c.fade = fade;
        c.show_starfield = starfield;
        c.inv_height = 1.0f / static_cast<float>(height);
        c.band_stars = stars;
        c.grid_x_lines = grid_x;
        c.grid_y_lines = grid_y;
        c.particle_count = items.size();
        c.draw_items = items;
        c.material_channel = material;
        c.crumbs = &crumb_templates();
        return c;
    }

    // Composites every band; with `over` the existing pixels are the backdrop.
    Canvas& draw(const std::vector<DrawItem>& items, std::vector<std::uint32_t> entries,
                 bool over = false, bool material = true) {
        const BandContext c = ctx(items, material, over);
        for (std::uint32_t b = 0; b < band_count(height); ++b) {
            // Each band starts from a fresh copy, so whatever composite_band does to the order of
            // its list cannot carry over into the next band.
            std::vector<std::uint32_t> list = entries;
            const std::size_t begin = std::size_t{b} * BAND_ROWS * width;
            // A height that is not a multiple of BAND_ROWS leaves a short last band; the minimum
            // trims the span to the rows that exist.
            const std::size_t n =
                std::min<std::size_t>(std::size_t{BAND_ROWS} * width, px.size() - begin);
            composite_band(b, std::span<Rgba8>(px.data() + begin, n), list, c);
        }
        return *this;
    }
    Rgba8 at(std::uint32_t x, std::uint32_t y) const { return px[std::size_t{y} * width + x]; }
    std::size_t changed_from(Rgba8 c) const {
        return static_cast<std::size_t>(
            std::count_if(px.begin(), px.end(), [&](Rgba8 p) { return p != c; }));
    }
};

// Angle, seed, damage, shade and template are fixed, so two crumbs differ only by the arguments
// and their pictures can be compared pixel for pixel.
DrawItem crumb(float sx, float sy, float radius, Rgb8u rgb = {112, 128, 150}) {
    DrawItem it;
    it.sx = sx, it.sy = sy, it.radius = radius;
    it.angle_or_age = 0.7f;
    it.seed = 0x9E3779B9u;
    it.damage_or_density = 0.3f;
    it.shade_or_temp = 13;
    it.template_index = 5;
    it.rgb = rgb;
    it.material = mat::RHA;
    return it;
}

// Adds a trail, a glow and heat to the plain crumb. The trail (-9, 4) has squared length 97, far
// above the 0.64 at which streaks start to be drawn.
DrawItem hot_streaking_crumb(float sx, float sy) {
    DrawItem it = crumb(sx, sy, 4.0f, {240, 170, 90});
    it.trail_dx = -9.0f, it.trail_dy = 4.0f;
    it.glow_radius = 6.2f;
    it.heat = 200;
    it.template_index = 77;
    it.material = mat::B4C;
    return it;
}

// With is_gas set, the shared fields carry age, density and temperature instead of angle, damage
// and shade. Age and temperature are parameters because the heat tint test varies just those two.
DrawItem gas(float sx, float sy, float age = 3.0f, std::int16_t temp10 = 300) {
    DrawItem it;
    it.sx = sx, it.sy = sy, it.radius = 4.0f;
    it.angle_or_age = age;
    it.seed = 0x51ED2701u;
    it.damage_or_density = 0.6f;
    it.glow_radius = 6.0f;
    it.shade_or_temp = temp10;
    it.rgb = {255, 214, 82};
    it.is_gas = 1;
    it.material = mat::COMPB;
    return it;
}

TEST(Compositor2D, SpritesLookTheSameAcrossABandSeam) {
    struct Row {
        const char* what;
        // A maker rather than a finished item, since each row is built at two heights. The lambdas
        // capture nothing and so convert to this plain function pointer.
        DrawItem (*make)(float, float);
        std::uint32_t layer;
        bool material;
    };
    const Row rows[] = {
        {"textured crumb", [](float x, float y) { return crumb(x, y, 6.0f); }, LAYER_RESTING, true},
        {"crumb, other channel", [](float x, float y) { return crumb(x, y, 6.0f); }, LAYER_RESTING,
         false},
        {"streak, glow and hot crumb", hot_streaking_crumb, LAYER_MOVING, true},
        {"gas plume", [](float x, float y) { return gas(x, y); }, LAYER_GAS, true},
        {"gas plume, other channel", [](float x, float y) { return gas(x, y); }, LAYER_GAS, false},
        {"fireball halo", [](float x, float y) { return gas(x, y); }, LAYER_GAS_HALO, true},
        {"additive halo", [](float x, float y) { return gas(x, y); }, LAYER_GAS_HALO, false},
    };
    for (const Row& r : rows) {
        // Exactly 16 rows apart: the crossing sprite must be the inner one shifted.
        Canvas crossing, inside;
        // Both centres have the same fraction, .375, and 32.375 - 16.375 is exactly 16 in floating
        // point, so the sub-pixel coverage is identical and exact equality can be asked for.
        crossing.draw({r.make(30.25f, 32.375f)}, {draw_entry(0, r.layer)}, false, r.material);
        inside.draw({r.make(30.25f, 16.375f)}, {draw_entry(0, r.layer)}, false, r.material);
        // Without this a sprite that drew nothing in either canvas would pass the comparison
        // below.
        EXPECT_GT(inside.changed_from(BACKGROUND), 20u) << r.what;
        bool same = true;
        for (std::uint32_t y = 0; y < 64; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) {
                // Row 40 of the crossing canvas must equal row 24 of the inner one. The first 16
                // rows have no counterpart and must be untouched background.
                const Rgba8 want = y >= 16 ? inside.at(x, y - 16) : BACKGROUND;
                // Gathered into one flag so that a mismatch is reported once per sprite kind
                // instead of for up to 4096 pixels.
                same = same && crossing.at(x, y) == want;
            }
        EXPECT_TRUE(same) << r.what;
    }
}

TEST(Compositor2D, DrawOrderIsLayerThenParticle) {
    // The sprites all overlap near (30, 30); if they lay apart, no change of order could show.
    const std::vector<DrawItem> items = {
        hot_streaking_crumb(30, 30),         // 0: moving solid
        gas(34, 30),                         // 1: gas, and its halo
        crumb(28, 28, 7.0f, {60, 200, 90}),  // 2: resting
        crumb(31, 32, 6.0f, {200, 60, 60}),  // 3: resting, over 2
    };
    // Deliberately out of drawing order: equality with the sequential canvas then shows that
    // composite_band orders the entries itself.
    const std::vector<std::uint32_t> entries = {
        draw_entry(1, LAYER_GAS_HALO), draw_entry(0, LAYER_MOVING), draw_entry(3, LAYER_RESTING),
        draw_entry(1, LAYER_GAS), draw_entry(2, LAYER_RESTING)};
    Canvas all;
    all.draw(items, entries);
    // The same, drawn one entry at a time over the last.
    Canvas seq;
    // Only the first draw lays the background; the later ones pass `over` so that they blend onto
    // what is already there. The sequence spells out the expected order: resting by index, gas,
    // moving, halo.
    seq.draw(items, {draw_entry(2, LAYER_RESTING)})
        .draw(items, {draw_entry(3, LAYER_RESTING)}, true)
        .draw(items, {draw_entry(1, LAYER_GAS)}, true)
        .draw(items, {draw_entry(0, LAYER_MOVING)}, true)
        .draw(items, {draw_entry(1, LAYER_GAS_HALO)}, true);
    EXPECT_TRUE(all.px == seq.px);
    // Each swap shows: the order is not invisible in this fixture.
    Canvas swapped;
    // Exchanges the two resting crumbs, 3 before 2, and leaves the rest alone, which tests the
    // order within a layer.
    swapped.draw(items, {draw_entry(3, LAYER_RESTING)})
        .draw(items, {draw_entry(2, LAYER_RESTING)}, true)
        .draw(items, {draw_entry(1, LAYER_GAS)}, true)
        .draw(items, {draw_entry(0, LAYER_MOVING)}, true)
        .draw(items, {draw_entry(1, LAYER_GAS_HALO)}, true);
    EXPECT_FALSE(all.px == swapped.px);
    Canvas halo_first;
    // Exchanges the halo and the moving solid, which tests the order between layers.
    halo_first.draw(items, {draw_entry(2, LAYER_RESTING)})
        .draw(items, {draw_entry(3, LAYER_RESTING)}, true)
        .draw(items, {draw_entry(1, LAYER_GAS)}, true)
        .draw(items, {draw_entry(1, LAYER_GAS_HALO)}, true)
        .draw(items, {draw_entry(0, LAYER_MOVING)}, true);
    EXPECT_FALSE(all.px == halo_first.px);
}

TEST(Compositor2D, SizeThresholdsOfSprites) {
    struct Row {
        const char* what;
        DrawItem item;
        std::uint32_t layer;
        bool single_pixel;
    };
    DrawItem small_gas = gas(10.5f, 10.5f);
    // The radii 0.71 and 0.72 bracket the size at which a sprite stops being a single pixel;
    // crumbs and gas must switch within the same interval.
    small_gas.radius = 0.71f;
    DrawItem big_gas = small_gas;
    big_gas.radius = 0.72f;
    const Row rows[] = {
        {"crumb of 0.71 px", crumb(10.5f, 10.5f, 0.71f), LAYER_RESTING, true},
        {"crumb of 0.72 px", crumb(10.5f, 10.5f, 0.72f), LAYER_RESTING, false},
        {"gas of 0.71 px", small_gas, LAYER_GAS, true},
        {"gas of 0.72 px", big_gas, LAYER_GAS, false},
    };
    for (const Row& r : rows) {
        Canvas c(32, 32);
        // The centre (10.5, 10.5) is the middle of pixel (10, 10), so a single-pixel sprite has to
        // land exactly there.
        c.draw({r.item}, {draw_entry(0, r.layer)});
        if (r.single_pixel) {
            EXPECT_EQ(c.changed_from(BACKGROUND), 1u) << r.what;
            EXPECT_NE(c.at(10, 10), BACKGROUND) << r.what;
        } else {
            EXPECT_GT(c.changed_from(BACKGROUND), 1u) << r.what;
        }
    }
    // A crumb too small to draw, and one with a non-finite angle.
    DrawItem tiny = crumb(10.5f, 10.5f, 0.02f), spun = crumb(10.5f, 10.5f, 3.0f);
    spun.angle_or_age = std::numeric_limits<float>::infinity();
    Canvas c(32, 32);
    // Both items go into one draw, so the zero count below covers the two of them at once.
    c.draw({tiny, spun}, {draw_entry(0, LAYER_RESTING), draw_entry(1, LAYER_RESTING)});
    EXPECT_EQ(c.changed_from(BACKGROUND), 0u);
}

TEST(Compositor2D, StreaksOfSquaredLength064AndLessAreNotDrawn) {
    const auto with_trail = [](float tdx) {
        DrawItem it = crumb(10.5f, 10.5f, 0.5f);
        // trail_dy stays at its default, and the trail-free picture is the reference. Lengths
        // 0.7999999 and 0.81 square to just under 0.64 and to 0.6561, one on each side of the
        // limit.
        it.trail_dx = tdx;
        Canvas c(32, 32);
        c.draw({it}, {draw_entry(0, LAYER_MOVING)});
        return c.px;
    };
    EXPECT_TRUE(with_trail(0.7999999f) == with_trail(0.0f));
    EXPECT_FALSE(with_trail(0.81f) == with_trail(0.0f));
}

TEST(Compositor2D, OldPlumesHaveNoHeatTint) {
    const auto plume = [](float age, std::int16_t temp10) {
        Canvas c(32, 32);
        c.draw({gas(16, 16, age, temp10)}, {draw_entry(0, LAYER_GAS)});
        return c.px;
    };
    // At age 24.5 two very different temperatures must give the same bytes. The pair at age 10
    // below proves that temperature does matter while a plume is young.
    EXPECT_TRUE(plume(24.5f, 300) == plume(24.5f, 65));
    EXPECT_FALSE(plume(10.0f, 300) == plume(10.0f, 65));
}

TEST(Compositor2D, BackdropOfStarsAndGrid) {
    Canvas c(40, 64);
    c.starfield = true;
    const Rgba8 star{120, 130, 150, 255};
    c.stars[0] = {
        {39, 3, star, 1}, {20, 5, star, 1}, {7, 50, star, 0}};  // the last is not in band 0
    c.stars[1] = {{7, 50, star, 0}};
    // Column 400 lies beyond the 40-pixel width, a line that has no place on this canvas.
    c.grid_x = {{20, {23, 29, 40, 255}}, {400, {1, 1, 1, 255}}};
    c.grid_y = {{9, {34, 44, 62, 255}}};
    c.draw({}, {});
    // A bright star at the right edge lights only itself, not the next row.
    EXPECT_EQ(c.at(39, 3), star);
    // With a width of 40, pixel (0, 4) directly follows (39, 3) in memory, so light spilling right
    // from the edge star would land there. Its untouched neighbour serves as the reference.
    EXPECT_EQ(c.at(0, 4).r, c.at(1, 4).r);
    EXPECT_EQ(c.at(7, 50), star);
    // Grid lines cover stars; horizontal lines cover vertical ones.
    EXPECT_EQ(c.at(20, 5), (Rgba8{23, 29, 40, 255}));
    // The line covers the star itself but not its glow: the pixel beside it holds 0.6 of the
    // star's colour, 120, 130, 150 becoming 72, 78, 90.
    EXPECT_EQ(c.at(21, 5), (Rgba8{72, 78, 90, 255}));
    EXPECT_EQ(c.at(20, 9), (Rgba8{34, 44, 62, 255}));

    // With the fade flag nothing of the backdrop is painted.
    Canvas faded(40, 64);
    // This red is neither the background nor a star or grid colour, so any backdrop pixel painted
    // would be counted.
    std::fill(faded.px.begin(), faded.px.end(), Rgba8{200, 0, 0, 255});
    faded.starfield = true;
    faded.stars = c.stars, faded.grid_x = c.grid_x, faded.grid_y = c.grid_y;
    faded.draw({}, {}, true);
    EXPECT_EQ(faded.changed_from(Rgba8{200, 0, 0, 255}), 0u);
}

TEST(Compositor2D, HaloSplatFalloffAndBounds) {
    const Rgb8u c{200, 100, 50};
    std::vector<Rgba8> px(16 * 4, BACKGROUND);
    // The centre (8.5, 1.5) is the middle of pixel (8, 1), and rows 0 to 3 are given inclusively.
    splat_additive_halo_band(px, 16, 0, 3, 8.5f, 1.5f, 3.0f, c, 1.0f);
    // Full strength adds 199, not 200, as the weight tops out at 255 and is divided by 256: (200 *
    // 255) >> 8 = 199.
    EXPECT_EQ(px[1 * 16 + 8], (Rgba8{11 + 199, 14 + 99, 20 + 49, 255}))
        << "full strength at the centre";
    EXPECT_EQ(px[1 * 16 + 11], BACKGROUND) << "nothing at the radius";
    // Pixel 10 is 2 away from the centre with radius 3, so the falloff is (5/9)^2 = 0.309, or 78
    // of 255. The sum is 11 + 60 = 71.
    EXPECT_EQ(px[1 * 16 + 10].r, 11 + ((200 * 78) >> 8)) << "(1 - 4/9)^2 of full strength";

    // Nothing at all for broken arguments.
    std::vector<Rgba8> keep(16 * 4, BACKGROUND);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In turn: a NaN centre, an infinite radius, a last row before the first, and a zero width.
    splat_additive_halo_band(keep, 16, 0, 3, nan, 1, 3, c, 1);
    splat_additive_halo_band(keep, 16, 0, 3, 8, 1, std::numeric_limits<float>::infinity(), c, 1);
    splat_additive_halo_band(keep, 16, 3, 2, 8, 1, 3, c, 1);
    splat_additive_halo_band(keep, 0, 0, 3, 8, 1, 3, c, 1);
    EXPECT_TRUE(keep == std::vector<Rgba8>(16 * 4, BACKGROUND));

    // Rows asked for beyond the slice are not written (rows 40..41 here).
    std::vector<Rgba8> two(16 * 2, BACKGROUND);
    // The slice holds two rows starting at canvas row 40, so going on towards row 1000 would run
    // off the end of the vector. The large radius makes the halo reach both rows.
    splat_additive_halo_band(two, 16, 40, 1000, 8, 45, 20, c, 1);
    EXPECT_NE(two[0], BACKGROUND);
}

}  // namespace
}  // namespace quilm
