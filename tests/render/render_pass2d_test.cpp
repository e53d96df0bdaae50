// The 2D render pass: backdrop (grid, stars, trail fade), staging rules and
// the order-keeping parallel staging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "common/pool.hpp"
#include "render/canvas2d.hpp"
#include "render/compositor2d.hpp"
#include "scene_world.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

// Checks the 2D picture at several levels: finished pixels, the lists the canvas keeps, and single
// steps called directly. A frame paints or fades the backdrop, stages the particles, sorts them
// into bands of 32 rows and composites each band. The tests on shortcuts and column tiles run that
// last step again from the canvas's own lists and expect the same picture. Those lists belong to
// the latest frame, so a replay must finish before the canvas renders again. Grid lines are
// recognised by their colour, so the four colours here must differ.
constexpr Rgba8 FINE{14, 18, 25, 255}, MEDIUM{16, 20, 28, 255}, MAJOR{23, 29, 40, 255},
    AXIS{34, 44, 62, 255};

Rgba8 at(const PixelCanvas& c, std::uint32_t x, std::uint32_t y) {
    return c.pixels[std::size_t{y} * c.width + x];
}

TEST(RenderPass2D, EmptyWorldShowsOnlyTheBackdrop) {
    ContinuumWorld w(0.35f);
    PixelCanvas c;
    c.render_with_opts(w, {{0.1f, 0.1f}, 12.5f}, 96, 70, VisChannel::Material, false, false);
    ASSERT_EQ(c.pixels.size(), 96u * 70u);
    // At zoom 12.5 no fine lines are drawn, so FINE is missing from the set and a single fine
    // pixel would fail.
    const std::set<std::tuple<int, int, int>> allowed = {
        {11, 14, 20}, {16, 20, 28}, {23, 29, 40}, {34, 44, 62}};
    for (const Rgba8 p : c.pixels) {
        EXPECT_TRUE(allowed.count({p.r, p.g, p.b}))
            << int(p.r) << "," << int(p.g) << "," << int(p.b);
        EXPECT_EQ(p.a, 255);
    }
    // The world axes: column round(48 - 1.25) = 47, row round(35 + 1.25) = 36;
    // horizontal lines cover vertical ones where they cross.
    EXPECT_EQ(at(c, 47, 0), AXIS);
    EXPECT_EQ(at(c, 0, 36), AXIS);
    EXPECT_EQ(at(c, 47, 36), AXIS);
    EXPECT_EQ(at(c, 1, 1), BACKGROUND);
    EXPECT_TRUE(c.staged.empty());

    // With the starfield: a vertical gradient behind the stars and the grid,
    // brightest in the middle row. The commonest colour of a row is its
    // gradient colour.
    c.render_with_opts(w, {{0.1f, 0.1f}, 12.5f}, 96, 64, VisChannel::Material, false, true);
    // Once sorted, equal colours lie next to each other, and the loop jumps from run to run by
    // starting the next one at j. Stars and vertical lines are outvoted as long as they cover
    // fewer pixels than the gradient. A row that is itself a horizontal grid line would give the
    // line's colour, so such rows must not be asked for.
    const auto row_colour = [&](std::uint32_t y) {
        std::vector<std::tuple<int, int, int>> v;
        for (std::uint32_t x = 0; x < c.width; ++x)
            v.emplace_back(at(c, x, y).r, at(c, x, y).g, at(c, x, y).b);
        std::sort(v.begin(), v.end());
        std::tuple<int, int, int> best{};
        std::size_t best_n = 0;
        for (std::size_t i = 0, j; i < v.size(); i = j) {
            for (j = i; j < v.size() && v[j] == v[i]; ++j) {
            }
            if (j - i > best_n) best_n = j - i, best = v[i];
        }
        return best;
    };
    // The gradient is not symmetric: the bottom row is almost as bright as the middle one, and the
    // top row is the darkest of the three.
    EXPECT_EQ(row_colour(0), std::make_tuple(7, 10, 16));
    EXPECT_EQ(row_colour(32), std::make_tuple(13, 17, 28));
    EXPECT_EQ(row_colour(63), std::make_tuple(12, 16, 26));
}

struct GridCount {
    std::size_t fine = 0, medium = 0, major = 0, axis = 0;
};

// Fills in just the size and asks for the grid lines without drawing a frame. Each line is put
// into its family by colour, so giving two families one colour would count a line twice.
GridCount count_vertical(float zoom) {
    PixelCanvas c;
    c.width = c.height = 400;
    build_grid_lines(c, {{0.1f, 0.1f}, zoom});
    GridCount n;
    for (const auto& [col, color] : c.grid_x_lines) {
        EXPECT_LT(col, 400u);
        n.fine += color == FINE, n.medium += color == MEDIUM, n.major += color == MAJOR,
            n.axis += color == AXIS;
    }
    return n;
}

TEST(RenderPass2D, GridFamiliesAppearAtTheirZooms) {
    struct Row {
        float zoom;
        bool fine, medium;
        std::size_t major_and_axis;
    };
    // 400 px around x = 0.1: at zoom 2.99 the 100 cm step leaves only the
    // axis; at zoom 3 the 10 cm step gives x = -60 .. 60.
    const Row rows[] = {{2.99f, false, false, 1}, {3.0f, false, false, 13},
                        {9.99f, false, false, 4}, {10.0f, false, true, 4},
                        {35.99f, false, true, 1}, {36.0f, true, true, 1}};
    // Each pair of rows lies on both sides of a zoom where the grid changes. At 9.99 the 400 px
    // show about 40 units, from -19.9 to 20.1, so the 10 cm step gives -10, 0, 10 and 20: four
    // lines. At 35.99 the view is about 11 wide and just the axis is left of that step.
    for (const Row& r : rows) {
        const GridCount n = count_vertical(r.zoom);
        EXPECT_EQ(n.fine > 0, r.fine) << r.zoom;
        EXPECT_EQ(n.medium > 0, r.medium) << r.zoom;
        EXPECT_EQ(n.major + n.axis, r.major_and_axis) << r.zoom;
        EXPECT_EQ(n.axis, 1u) << r.zoom;
    }
}

TEST(RenderPass2D, GridSurvivesDegenerateCameras) {
    // A broken camera must not stall the frame in an endless line loop.
    const float bad[] = {0.0f, -1.0f, 1e-30f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    for (float zoom : bad) {
        PixelCanvas c;
        // A zoom of 1e-30 puts about 6e31 units into 64 px, more lines than a loop could ever
        // finish. Getting as far as the size check is the real test; what the picture shows is
        // left open.
        c.render_with_opts(w, {{0, 0}, zoom}, 64, 64, VisChannel::Material, false, true);
        EXPECT_EQ(c.pixels.size(), 64u * 64u);
    }
    PixelCanvas c;
    c.render_with_opts(w, {{std::numeric_limits<float>::quiet_NaN(), 1e30f}, 12.5f}, 64, 64,
                       VisChannel::Material, false, true);
}

TEST(RenderPass2D, FadeFixedPoints) {
    // Repeated fading brings every brighter value exactly to the background
    // and stops darker ones at most 3 levels below it.
    std::vector<Rgba8> px(256);
    for (int v = 0; v < 256; ++v) px[v] = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 7};
    // 64 rounds are ample: each leaves about 185/256 of the distance to the background, so even
    // the largest, 255 - 11 = 244, is below one level after about 17.
    for (int k = 0; k < 64; ++k) fade_pixels(px);
    for (int v = 0; v < 256; ++v) {
        const Rgba8 p = px[v];
        EXPECT_EQ(p.a, 255);
        // The fade cuts its result down instead of rounding it. Values coming from above therefore
        // slide right onto the background, while those from below stop as soon as a step gains
        // less than one level.
        const auto check = [&](int got, int bg) {
            if (v > bg)
                EXPECT_EQ(got, bg) << v;
            else
                EXPECT_TRUE(got <= bg && got >= bg - 3) << v << " -> " << got;
        };
        check(p.r, 11), check(p.g, 14), check(p.b, 20);
    }
    std::vector<int> red_fixed;
    for (int v = 0; v < 256; ++v) {
        std::vector<Rgba8> one{{std::uint8_t(v), 0, 0, 255}};
        fade_pixels(one);
        if (one[0].r == v) red_fixed.push_back(v);
    }
    // Red fades to (185 * v + 781) >> 8. For 8 that is 2261 >> 8 = 8, which stays; for 7 it is
    // 2076 >> 8 = 8, which rises; for 12 it is 3001 >> 8 = 11, which falls. The values 8 to 11
    // therefore hold still.
    EXPECT_EQ(red_fixed, (std::vector<int>{8, 9, 10, 11}));
}

TEST(RenderPass2D, TrailsFadeTheLastFrameUnlessTheSizeChanged) {
    ContinuumWorld w(0.35f);
    const Camera2D cam{{0.1f, 0.1f}, 12.5f};
    PixelCanvas c;
    c.render_with_opts(w, cam, 96, 70, VisChannel::Material, true, true);  // new size: no fade
    const Rgba8 grid = at(c, 47, 0);
    EXPECT_EQ(grid, AXIS);
    // Index 5 is column 5 of the top row. Its red fades to (185 * 255 + 781) >> 8 = 187, whereas a
    // repainted backdrop would leave a dark colour there.
    c.pixels[5] = {255, 255, 255, 255};
    c.render_with_opts(w, cam, 96, 70, VisChannel::Material, true, true);
    // Nothing repainted: the white pixel and the grid only faded.
    EXPECT_EQ(c.pixels[5], (Rgba8{187, 188, 189, 255}));
    // 781, 994 and 1420 are 71 times the background's 11, 14 and 20, and 185 + 71 = 256, so the
    // two weights add up to one. The axis colour (34, 44, 62) becomes (27, 35, 50).
    EXPECT_EQ(at(c, 47, 0),
              (Rgba8{std::uint8_t((185 * 34 + 781) >> 8), std::uint8_t((185 * 44 + 994) >> 8),
                     std::uint8_t((185 * 62 + 1420) >> 8), 255}));
    // A new size starts over: background and grid, no trail.
    c.render_with_opts(w, cam, 96, 71, VisChannel::Material, true, false);
    EXPECT_EQ(c.pixels[5], BACKGROUND);
    EXPECT_EQ(at(c, 47, 0), AXIS);
}

TEST(RenderPass2D, ResizeKeepsOldPixelsAndFillsNewOnesWithBackground) {
    PixelCanvas c;
    // The return value says whether the canvas already had this size, which is what lets the last
    // frame serve as a trail. A new canvas therefore gives false.
    EXPECT_FALSE(resize_canvas(c, 4, 2));
    std::fill(c.pixels.begin(), c.pixels.end(), Rgba8{1, 2, 3, 255});
    EXPECT_TRUE(resize_canvas(c, 4, 2));
    EXPECT_FALSE(resize_canvas(c, 4, 3));
    // 4 by 2 fills indices 0 to 7, so 7 is the last pixel kept and 8 the first of the added row.
    EXPECT_EQ(c.pixels[7], (Rgba8{1, 2, 3, 255}));
    EXPECT_EQ(c.pixels[8], BACKGROUND);
}

std::vector<std::tuple<int, int, int, int, int>> stars_of(std::uint32_t width) {
    PixelCanvas c;
    c.width = width, c.height = 64;
    // build_stars files the stars by band, and no frame has run here to set up the band lists, so
    // they are sized by hand first.
    c.band_stars.resize(band_count(64));
    build_stars(c, {{0, 0}, 1.0f});
    std::vector<std::tuple<int, int, int, int, int>> out;
    for (const auto& band : c.band_stars)
        for (const StarDot& s : band) out.emplace_back(s.x, s.y, s.color.r, s.color.g, s.color.b);
    // std::includes needs both of its lists sorted, and the order by band is not the order of the
    // tuples.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RenderPass2D, StarLayerBeyondItsCellSpanIsSkipped) {
    // Layer 0 (64 px cells) spans columns -1 .. ceil(w / 64) + 1: 80 at a
    // width of 4992, 81 at 4993, where the whole layer drops out.
    const auto wide = stars_of(4992), wider = stars_of(4993);
    EXPECT_GT(wide.size(), wider.size() + 20);
    // At width 4992 the 64 px layer has the columns -1 to 78, which is 80; one more pixel adds a
    // column and passes the limit. The stars that remain come from the other layer and must be the
    // same ones at both widths.
    EXPECT_TRUE(std::includes(wide.begin(), wide.end(), wider.begin(), wider.end()));
    EXPECT_FALSE(wider.empty()) << "the 96 px layer stays";
    for (const auto& s : wide) {
        EXPECT_LT(std::get<0>(s), 4992);
        EXPECT_LT(std::get<1>(s), 64);
    }
}

// A stage frame of zoom 64 and r = 0.87 * 0.72 * 64 = 40 px.
struct Stage {
    ContinuumWorld w{0.72f};
    StageParams p;
    // The parameters are taken from the still empty world, so one set serves the particles a test
    // adds later. The camera looks at the origin of a 64 by 64 canvas, which puts a particle at
    // (0, 0) on pixel (32, 32).
    Stage(VisChannel ch = VisChannel::Material) {
        p = stage_params(w, {{0, 0}, 64.0f}, 64, 64, ch);
    }
    std::size_t add(glm::vec2 pos, glm::vec2 vel, std::uint8_t m, float temp = 293.0f) {
        return w.push_particle(pos, vel, MaterialId{m}, 1, temp);
    }
    std::optional<StagedDraw> stage(std::size_t i) const { return stage_particle(w, i, p); }
};

TEST(Staging, ParticleExactlyAtTheMarginIsStaged) {
    Stage s;
    EXPECT_GT(11.0f * s.p.r, s.p.margin) << "a streak reaches in from the margin";
    // sx = 32 + 64 x is exact here; the rod moves left, so its streak points in.
    const float x = (-s.p.margin - 32.0f) / 64.0f;
    const std::size_t on = s.add({x, 0}, {-2, 0}, mat::RHA, 600.0f);
    // nextafter gives the neighbouring float to the left, the smallest possible step beyond the
    // margin, so the two particles show that the margin itself still counts as inside. Both are
    // hot and fast, because this far out it is the streak that earns a particle its place.
    const std::size_t beyond = s.add({std::nextafter(x, -1e9f), 0}, {-2, 0}, mat::RHA, 600.0f);
    ASSERT_TRUE(s.stage(on).has_value());
    EXPECT_EQ(s.stage(on)->item.sx, -s.p.margin);
    EXPECT_FALSE(s.stage(beyond).has_value());
    // At rest the same particle is off the canvas with nothing reaching in.
    s.w.vel[on] = {0, 0};
    // Position and parameters are unchanged; losing the speed removes the streak and with it the
    // reason to keep the particle.
    EXPECT_FALSE(s.stage(on).has_value());
}

TEST(Staging, LayersStreaksAndTemplates) {
    struct Row {
        const char* what;
        std::uint8_t material;
        glm::vec2 vel;
        float temp, damage;
        std::uint8_t status;
        VisChannel channel;
        std::uint8_t layer;
        bool streak;
    };
    constexpr std::uint8_t IGN = status_code(ParticleStatus::Ignited);
    const VisChannel M = VisChannel::Material, S = VisChannel::Speed;
    // Rows come in pairs around the limits. In the material channel a streak appears at
    // temperature 480 with speed 0.11, at damage 0.48 with speed 0.18, and for copper at 0.25;
    // slightly slower particles have none. The ignited particle goes to the moving layer though it
    // stands still.
    const Row rows[] = {
        {"resting", mat::RHA, {0, 0}, 293, 0, 0, M, LAYER_RESTING, false},
        {"just above the rest threshold",
         mat::RHA,
         {0.0501f, 0},
         293,
         0,
         0,
         M,
         LAYER_MOVING,
         false},
        {"ignited at rest moves", mat::TNT, {0, 0}, 293, 0, IGN, M, LAYER_MOVING, false},
        {"hot and fast", mat::RHA, {0.11f, 0}, 480, 0, 0, M, LAYER_MOVING, true},
        {"hot but slow", mat::RHA, {0.109f, 0}, 480, 0, 0, M, LAYER_MOVING, false},
        {"hot and fast, other channel", mat::RHA, {0.11f, 0}, 480, 0, 0, S, LAYER_MOVING, false},
        {"broken and fast", mat::RHA, {0, 0.18f}, 293, 0.48f, 0, M, LAYER_MOVING, true},
        {"broken, not fast enough", mat::RHA, {0, 0.17f}, 293, 0.48f, 0, M, LAYER_MOVING, false},
        {"copper jet", mat::CU, {0.25f, 0}, 293, 0, 0, M, LAYER_MOVING, true},
        {"slow copper", mat::CU, {0.24f, 0}, 293, 0, 0, M, LAYER_MOVING, false},
    };
    for (const Row& r : rows) {
        Stage s(r.channel);
        const std::size_t i = s.add({0, 0}, r.vel, r.material, r.temp);
        s.w.damage[i] = r.damage;
        s.w.status[i] = r.status;
        const auto st = s.stage(i);
        ASSERT_TRUE(st.has_value()) << r.what;
        EXPECT_EQ(st->layer, r.layer) << r.what;
        EXPECT_EQ(st->item.trail_dx != 0 || st->item.trail_dy != 0, r.streak) << r.what;
        if (r.streak) {
            // Backwards along the motion, in screen coordinates (y down).
            const glm::vec2 v = r.vel / std::sqrt(r.vel.x * r.vel.x + r.vel.y * r.vel.y);
            const float len = std::hypot(st->item.trail_dx, st->item.trail_dy);
            EXPECT_NEAR(st->item.trail_dx / len, -v.x, 1e-5f) << r.what;
            // The world's y points up and the screen's down, so the backward direction is (-v.x,
            // +v.y). For the particle moving up at 0.18 the streak runs down the screen, towards
            // larger y.
            EXPECT_NEAR(st->item.trail_dy / len, v.y, 1e-5f) << r.what;
            EXPECT_LE(len, 11.0f * s.p.r + 1e-3f) << r.what;
        }
        // Template numbers from 64 on go to particles whose material fails below a strain of 0.15
        // or whose own damage has reached 0.55.
        const bool brittle = material_props(r.material).failure_strain < 0.15f;
        EXPECT_EQ(st->item.template_index >= 64, brittle || r.damage >= 0.55f) << r.what;
    }
}

TEST(Staging, GasHalosAndSizes) {
    constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);
    Stage s;
    const std::size_t fuze = s.add({0, 0}, {0, 0}, mat::FUZE, 3000.0f);
    const std::size_t hexg = s.add({0, 0}, {0, 0}, mat::COMPB, 3000.0f);
    const std::size_t old = s.add({0, 0}, {0, 0}, mat::COMPB, 900.0f);
    for (std::size_t i : {fuze, hexg, old}) s.w.status[i] = REACTED;
    s.w.reaction_age[old] = 40.0f;
    const auto f = s.stage(fuze), h = s.stage(hexg), o = s.stage(old);
    ASSERT_TRUE(f && h && o);
    EXPECT_EQ(f->has_halo, 0u);
    EXPECT_EQ(f->item.glow_radius, 0.0f);
    // Gas temperature is held in tens: 3000 becomes 300 for the COMPB particle, and a quarter of
    // it, 750, becomes 75 here.
    EXPECT_EQ(f->item.shade_or_temp, 75) << "fuze gas is drawn at a quarter of its temperature";
    EXPECT_EQ(h->has_halo, 1u);
    EXPECT_EQ(h->layer, LAYER_GAS);
    EXPECT_GT(h->item.glow_radius, h->item.radius);
    EXPECT_EQ(h->item.shade_or_temp, 300);
    EXPECT_EQ(o->has_halo, 0u) << "old gas that no longer glows has no halo";
    EXPECT_GT(o->item.radius, h->item.radius) << "old gas has spread";
    EXPECT_LT(f->item.radius, h->item.radius);
}

TEST(Staging, NonFiniteParticlesAreDropped) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    Stage s;
    const std::size_t a = s.add({NaN, 0}, {0, 0}, mat::RHA);
    const std::size_t b = s.add({0, Inf}, {0, 0}, mat::RHA);
    const std::size_t c = s.add({0, 0}, {0, 0}, mat::RHA);
    s.w.angle[c] = Inf;
    const std::size_t d = s.add({0, 0}, {0, 0}, mat::COMPB);
    s.w.status[d] = status_code(ParticleStatus::Reacted);
    s.w.reaction_age[d] = Inf;
    const std::size_t e = s.add({0, 0}, {NaN, NaN}, mat::RHA);
    s.w.damage[e] = NaN;
    // The bad values enter in five ways: x position, y position, angle, the age of a gas, and
    // velocity together with damage. Staging has to stop each of them before it works out pixel
    // bounds, because converting a non-finite float to an integer is undefined.
    for (std::size_t i : {a, b, c, d, e}) EXPECT_FALSE(s.stage(i).has_value()) << i;
}

// Many overlapping particles of every kind in a small area, so any change of
// draw order shows in the picture.
ContinuumWorld crowd(std::size_t n) {
    ContinuumWorld w(0.35f);
    for (std::size_t i = 0; i < n; ++i) {
        const float jx = testing::jitter(i, 0), jy = testing::jitter(i, 1);
        const auto m = static_cast<std::uint8_t>(i % 34);
        const std::size_t k =
            w.push_particle({8.0f * jx, 5.0f * jy}, {0.3f * jy, -0.3f * jx}, MaterialId{m}, 1,
                            300.0f + 2500.0f * (testing::jitter(i, 2) + 0.5f));
        w.damage[k] = testing::jitter(i, 3) + 0.5f;
        // The comma joins both assignments into one statement under the if. Every 77th particle
        // also meets the next condition and ends up ignited, since that status is written last,
        // but it keeps the reaction age set here.
        if (i % 7 == 0)
            w.status[k] = status_code(ParticleStatus::Reacted),
            w.reaction_age[k] = 30.0f * (jx + 0.5f);
        if (i % 11 == 0) w.status[k] = status_code(ParticleStatus::Ignited);
    }
    return w;
}

TEST(RenderPass2D, ParallelStagingKeepsParticleOrder) {
    // 2048 particles are staged on the pool, 2047 on the calling thread; the
    // extra particle is far off the canvas, so the pictures must be equal.
    ContinuumWorld small = crowd(2047), large = crowd(2047);
    large.push_particle({1e4f, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    for (VisChannel ch : {VisChannel::Material, VisChannel::Speed}) {
        PixelCanvas a, b;
        a.render_with_opts(small, {{0, 0}, 40.0f}, 300, 200, ch, false, true);
        b.render_with_opts(large, {{0, 0}, 40.0f}, 300, 200, ch, false, true);
        // Equal counts show that the extra particle, about 400000 px to the right, was dropped in
        // staging and added nothing but the change of path.
        EXPECT_EQ(a.staged.size(), b.staged.size());
        EXPECT_TRUE(a.pixels == b.pixels);
    }
}

TEST(RenderPass2D, SameImageOnOneAndEightWorkers) {
    const ContinuumWorld w = testing::impact_scene();
    for (int ch = 0; ch < VIS_CHANNEL_COUNT; ++ch) {
        PixelCanvas one, eight, again;
        const Camera2D cam{{0.0f, 2.0f}, 20.0f};
        pool::run_with_workers(
            1, [&] { one.render_with_opts(w, cam, 500, 330, VisChannel(ch), false, true); });
        pool::run_with_workers(
            8, [&] { eight.render_with_opts(w, cam, 500, 330, VisChannel(ch), false, true); });
        again.render_with_opts(w, cam, 500, 330, VisChannel(ch), false, true);
        EXPECT_TRUE(one.pixels == eight.pixels) << "channel " << ch;
        EXPECT_TRUE(one.pixels == again.pixels) << "channel " << ch;
    }
}

TEST(RenderPass2D, ShortcutsChangeNothing) {
    // The bands skip pixels a later crumb's interior paints over, fill crumb
    // interiors without the edge test and try only the columns a sprite can
    // reach. Replaying the same draw lists with every pixel of every box
    // through the full test must give the same picture, in every channel.
    const ContinuumWorld w = testing::impact_scene();
    for (const float zoom : {12.5f, 40.0f, 150.0f}) {
        for (int ch = 0; ch < VIS_CHANNEL_COUNT; ++ch) {
            const Camera2D cam{{0.5f, 2.0f}, zoom};
            PixelCanvas c;
            c.render_with_opts(w, cam, 400, 260, VisChannel(ch), false, true);
            const std::vector<Rgba8> backdrop = c.pixels;
            c.render_with_opts(w, cam, 400, 260, VisChannel(ch), true, true);

            // The second frame again, from the same faded backdrop.
            std::vector<Rgba8> reference = backdrop;
            fade_pixels(reference);
            BandContext ctx;
            ctx.width = c.width;
            ctx.fade = true;
            ctx.inv_height = 1.0f / static_cast<float>(c.height);
            ctx.particle_count = w.size();
            // These views point into the canvas, which must keep the second frame's lists while
            // the bands are replayed.
            ctx.draw_items = c.draw_items;
            ctx.material_channel = VisChannel(ch) == VisChannel::Material;
            ctx.crumbs = &crumb_templates();
            ctx.shortcuts = false;
            for (std::uint32_t b = 0; b < band_count(c.height); ++b) {
                const std::size_t begin = std::size_t{b} * 32 * c.width;
                // The last band is shorter: 260 rows make 8 bands of 32 and one of 4, so the
                // length is capped by what is left of the picture.
                const std::size_t n = std::min<std::size_t>(32 * c.width, reference.size() - begin);
                composite_band(b, std::span<Rgba8>(reference.data() + begin, n), c.band_items[b],
                               ctx);
            }
            EXPECT_TRUE(reference == c.pixels) << "zoom " << zoom << ", channel " << ch;
        }
    }
}

TEST(RenderPass2D, ColumnTilesPaintTheWholeBandsPicture) {
    // Bands are painted in column tiles; replaying a frame's band lists
    // whole, or in tiles of other widths with and without the per-item
    // column test, must give the frame's picture: a frame with stars and grid,
    // then one over the faded first.
    const ContinuumWorld w = testing::impact_scene();
    for (const float zoom : {12.5f, 40.0f, 150.0f}) {
        for (const VisChannel ch : {VisChannel::Material, VisChannel::Speed}) {
            const Camera2D cam{{0.5f, 2.0f}, zoom};
            PixelCanvas c;
            std::vector<Rgba8> previous;
            for (const bool fade : {false, true}) {
                // Copied before the render, so in the second round it holds the first frame, the
                // one that gets faded. In the first round it is empty and not used.
                previous = c.pixels;
                c.render_with_opts(w, cam, 613, 200, ch, fade, true);
                for (const std::uint32_t tile :
                     {613u, 97u, 1u + static_cast<std::uint32_t>(zoom)}) {
                    for (const bool cull : {false, true}) {
                        // A finished frame is opaque, so a pixel that no tile painted would stand
                        // out by its alpha of 4.
                        std::vector<Rgba8> again(c.pixels.size(), Rgba8{1, 2, 3, 4});
                        if (fade) {
                            again = previous;
                            fade_pixels(again);
                        }
                        // The marks start at 7 rather than at a cleared value, so the picture must
                        // not depend on what an earlier use left in them. The tiles of a band
                        // share one stretch of this buffer in turn.
                        std::vector<std::uint32_t> cover(again.size(), 7u);
                        BandContext ctx;
                        ctx.width = c.width;
                        ctx.fade = fade;
                        ctx.show_starfield = true;
                        ctx.inv_height = 1.0f / static_cast<float>(c.height);
                        ctx.band_stars = std::span<const std::vector<StarDot>>(
                            c.band_stars.data(), band_count(c.height));
                        ctx.grid_x_lines = c.grid_x_lines;
                        ctx.grid_y_lines = c.grid_y_lines;
                        ctx.particle_count = w.size();
                        ctx.draw_items = c.draw_items;
                        ctx.material_channel = ch == VisChannel::Material;
                        ctx.crumbs = &crumb_templates();
                        if (cull) ctx.item_columns = c.item_columns;
                        for (std::uint32_t b = 0; b < band_count(c.height); ++b) {
                            const std::size_t begin = std::size_t{b} * 32 * c.width;
                            const std::size_t n =
                                std::min<std::size_t>(32 * c.width, again.size() - begin);
                            const std::span<Rgba8> rows(again.data() + begin, n);
                            const std::span<std::uint32_t> marks(cover.data() + begin, n);
                            // The right end is inclusive and may lie beyond the canvas: with tiles
                            // of 97 the last runs from 582 to 678 while the last column is 612, so
                            // the call has to cope with the excess. A tile of 613 takes the band
                            // whole.
                            for (std::uint32_t x = 0; x < c.width; x += tile)
                                composite_band_columns(b, rows, c.band_items[b], ctx, marks, x,
                                                       x + tile - 1);
                        }
                        EXPECT_TRUE(again == c.pixels) << "zoom " << zoom << ", fade " << fade
                                                       << ", tile " << tile << ", cull " << cull;
                    }
                }
            }
        }
    }
}

TEST(RenderPass2D, WarmCanvasKeepsItsBuffers) {
    const ContinuumWorld w = crowd(5000);
    PixelCanvas c;
    const Camera2D cam{{0, 0}, 30.0f};
    c.render_with_opts(w, cam, 320, 200, VisChannel::Material, false, true);
    // Addresses are compared later, not contents: a vector that had to grow would have moved its
    // data. The second of the three further frames has a trail, so the fading path is held to the
    // same rule.
    const auto* px = c.pixels.data();
    const auto* staged = c.staged.data();
    const auto* items = c.draw_items.data();
    const auto* band0 = c.band_items[0].data();
    for (int k = 0; k < 3; ++k)
        c.render_with_opts(w, cam, 320, 200, VisChannel::Material, k == 1, true);
    EXPECT_EQ(c.pixels.data(), px);
    EXPECT_EQ(c.staged.data(), staged);
    EXPECT_EQ(c.draw_items.data(), items);
    EXPECT_EQ(c.band_items[0].data(), band0);
}

TEST(RenderPass2D, BinsEachSpriteIntoEveryBandItTouches) {
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    PixelCanvas c;
    // r = 0.87 * 0.35 * 100 = 30 px around row 48: rows 13..83, bands 0..2.
    c.render_with_opts(w, {{0, 0}, 100.0f}, 96, 96, VisChannel::Material, false, false);
    ASSERT_EQ(c.staged.size(), 1u);
    EXPECT_LT(c.staged[0].y0, 32u);
    EXPECT_GE(c.staged[0].y1, 64u);
    // The bands hold rows 0 to 31, 32 to 63 and 64 to 95, so a sprite on rows 13 to 83 belongs in
    // all three. The single entry 0 is its index among the draw items.
    for (std::uint32_t b = 0; b < 3; ++b)
        EXPECT_EQ(c.band_items[b], (std::vector<std::uint32_t>{0})) << b;
    // The centre pixel is the particle's own colour, opaque.
    EXPECT_NE(at(c, 48, 48), BACKGROUND);
}

}  // namespace
}  // namespace quilm
