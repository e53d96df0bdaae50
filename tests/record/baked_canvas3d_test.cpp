// The 3D baked renderer: the reference lines by camera distance, the
// outline only with both grid and cutaway, cutaway hiding and tinting, the
// near limit, depth-resolved spheres whatever their order, gas hidden by
// nearer spheres, the lens clamps, lighting, the brightening line, and a
// preset frame that comes out the same on any worker count and in every
// run, written to PNG for a look.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

constexpr std::size_t W = 320, H = 200;
// Eye at (0, 0, 50) looking down -z.
const Camera3D FRONT{{0, 0, 0}, 0, 0, 50, 50};
// The last two flags are the grid and the cutaway. With both off, a frame holds its particles over
// the backdrop, so pixel checks meet no lines and no tint.
const Render3DOptions PLAIN{0.0f, VisChannel::Material, false, false, false};
// Brighter than both grid colours in each channel, so a line that only brightens keeps this exact
// colour where it crosses the grid, and its pixels can be counted by equality.
constexpr Rgba8 OUTLINE{38, 108, 138, 255};

// Pixels are stored row by row. There is no range check, so x and y must lie inside the canvas.
Rgba8 at(const BakedCanvas& c, std::size_t x, std::size_t y) {
    return c.pixels[y * c.width + x];
}

// Each call draws into a new W x H canvas, so nothing can carry over between the frames a test
// compares.
BakedCanvas render(const std::vector<BakedParticle>& f, Render3DOptions o = PLAIN,
                   const Camera3D& cam = FRONT, float dx = 1.0f) {
    BakedCanvas c;
    c.render_3d(f, cam, W, H, dx, o);
    return c;
}

TEST(BakedCanvas3D, EmptyFrameIsAGradedBackdropWithNoDepth) {
    const BakedCanvas c = render({});
    EXPECT_EQ(at(c, 5, 0), (Rgba8{13, 18, 29, 255}));
    EXPECT_EQ(at(c, 5, H / 2), (Rgba8{10, 14, 22, 255}));
    // The gradient runs by row alone, so the two ends of a row must match.
    for (std::size_t y = 0; y < H; ++y) EXPECT_EQ(at(c, 0, y), at(c, W - 1, y));
    for (float d : c.depth) EXPECT_TRUE(std::isinf(d));
    // A 10 x 10 request is raised to 64 on each side, so a caller must take the size from the
    // canvas and not from what it asked for.
    BakedCanvas small;
    small.render_3d({}, FRONT, 10, 10, 1.0f, PLAIN);
    EXPECT_EQ(small.width, 64u);
    EXPECT_EQ(small.height, 64u);
}

TEST(BakedCanvas3D, FloorGridSpacingAndDepthFollowTheCameraDistance) {
    // The drops fit 0.24 times the distance, held between 14 and 55: 50 gives 12 and is raised to
    // 14, 100 gives 24, 200 gives 48, and 300 gives 72 and is held at 55.
    const struct {
        float distance, spacing, drop;
    } cases[] = {{50, 5, 14}, {100, 10, 24}, {200, 20, 48}, {300, 20, 55}};
    for (const auto& k : cases) {
        // A target off the origin and a turned camera show that the floor hangs below the target
        // (y = 2 - 14 = -12 at distance 50) and stays level whatever the view angles.
        const Camera3D cam{{3, 2, -1}, 0.4f, 0.5f, k.distance, 45};
        const ReferenceLines3D l =
            reference_lines_3d(cam, {0, VisChannel::Material, true, true, false});
        // Eleven offsets with two lines each make 22. The check stops the test before the fixed
        // indices below are read.
        ASSERT_EQ(l.count, 22u) << k.distance;
        for (std::size_t i = 0; i < l.count; ++i) {
            EXPECT_FLOAT_EQ(l.lines[i].a.y, 2.0f - k.drop) << k.distance;
            EXPECT_FLOAT_EQ(l.lines[i].b.y, 2.0f - k.drop);
        }
        // Lines come in pairs (along x, along z) for i = -5..5.
        EXPECT_NEAR(l.lines[2].a.z - l.lines[0].a.z, k.spacing, 1e-4f);
        EXPECT_NEAR(l.lines[0].b.x - l.lines[0].a.x, 10.0f * k.spacing, 1e-3f);
        // The pair for offset i starts at index 2 * (i + 5), so the brighter middle line is number
        // 10 and the outermost is number 0.
        EXPECT_EQ(l.lines[10].color, (Rgba8{30, 44, 68, 255}));  // i = 0
        EXPECT_EQ(l.lines[0].color, (Rgba8{18, 25, 39, 255}));
    }
}

TEST(BakedCanvas3D, TheCutPlaneOutlineNeedsBothGridAndCutaway) {
    const Camera3D cam{{0, 0, 0}, 0.6f, 0.3f, 80, 45};
    const struct {
        bool grid, cutaway, outline;
    } cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& k : cases) {
        const Render3DOptions o{0.0f, VisChannel::Material, false, k.grid, k.cutaway};
        const BakedCanvas c = render({}, o, cam);
        int outline = 0, lit = 0;
        for (std::size_t y = 0; y < H; ++y)
            for (std::size_t x = 0; x < W; ++x) {
                outline += at(c, x, y) == OUTLINE;
                // Green tells lines from backdrop: the top row of the backdrop has 18 and the
                // dimmer grid lines have 25, so 20 falls between them.
                lit += at(c, x, y).g > 20;
            }
        EXPECT_EQ(outline > 50, k.outline) << k.grid << k.cutaway;
        EXPECT_EQ(lit > 0, k.grid) << k.grid << k.cutaway;
        // The outline adds its four edges to the 22 grid lines. The cutaway without the grid gives
        // no lines at all.
        EXPECT_EQ(reference_lines_3d(cam, o).count, k.grid ? (k.cutaway ? 26u : 22u) : 0u);
    }
}

TEST(BakedCanvas3D, CutawayHidesSolidsBeyondThePlaneAndTintsThoseJustBehindIt) {
    // The plane lies at z = 0 and dx is 0.5, so the tint reaches 1.15 * 0.5 = 0.575 behind it:
    // steel at -0.1 is tinted and steel at -0.6 is drawn plain. Gas is neither cut nor tinted.
    const struct {
        const char* what;
        float z;
        std::uint32_t flags;
        bool cutaway, drawn;
        std::uint8_t cut_face;
    } cases[] = {
        {"steel just beyond the plane", 0.1f, BAKED_METAL, true, false, 0},
        {"steel just behind the plane", -0.1f, BAKED_METAL, true, true, 190},
        {"steel deeper than 1.15 dx", -0.6f, BAKED_METAL, true, true, 0},
        {"gas far beyond the plane", 5.0f, BAKED_REACTED, true, true, 0},
        {"gas just behind the plane", -0.1f, BAKED_REACTED, true, true, 0},
        {"steel beyond the plane, cutaway off", 0.1f, BAKED_METAL, false, true, 0},
    };
    const Camera3D side{{0, 0, 0}, 1.2f, 0.2f, 40, 50};
    for (const auto& k : cases) {
        const Render3DOptions o{0.0f, VisChannel::Material, false, false, k.cutaway};
        const BakedCanvas c =
            render(frame_of({{0, 0, k.z, {160, 160, 170}, k.flags}}), o, side, 0.5f);
        // Staged particles are the ones that passed the cut and the near limit. The assertion also
        // protects the read of staged[0] below.
        ASSERT_EQ(c.staged.size(), k.drawn ? 1u : 0u) << k.what;
        if (k.drawn) {
            EXPECT_EQ(c.staged[0].item.cut_face, k.cut_face) << k.what;
        }
    }
}

TEST(BakedCanvas3D, TheCutFaceIsTintedTowardsCyan) {
    const Render3DOptions cut{0.0f, VisChannel::Material, false, false, true};
    // The plane at -10 would hide this sphere if the cutaway were on, so the bare sphere also
    // shows that the plane is ignored when it is off.
    const Render3DOptions plain{-10.0f, VisChannel::Material, false, false, false};
    const auto f = frame_of({{0, 0, -0.1f, {150, 150, 150}, 0, 6}});
    const Rgba8 tinted = at(render(f, cut), W / 2, H / 2);
    const Rgba8 bare = at(render(f, plain), W / 2, H / 2);
    // Channel differences are taken as int, so a channel that gets darker gives a negative number
    // and does not wrap.
    EXPECT_GT(tinted.b - bare.b, 30);
    EXPECT_GT(tinted.g - bare.g, 20);
    EXPECT_LT(tinted.r - bare.r, tinted.b - bare.b);
}

TEST(BakedCanvas3D, ParticlesWithinOneCentimetreOfTheEyeAreNotDrawn) {
    // FRONT's eye is at z = 50 looking down -z.
    for (const auto& [z, drawn] : {std::pair{49.2f, false}, {49.0f, false}, {48.8f, true}}) {
        const BakedCanvas c = render(frame_of({{0, 0, z}}));
        EXPECT_EQ(c.staged.size(), drawn ? 1u : 0u) << z;
    }
    // Behind the eye too.
    EXPECT_TRUE(render(frame_of({{0, 0, 60}})).staged.empty());
}

TEST(BakedCanvas3D, TheNearerSphereWinsWhateverTheParticleOrder) {
    // The spheres sit at depths 48 and 50, shifted 0.2 to either side, so their discs overlap at
    // the centre pixel without being concentric.
    const Sprite near{0.2f, 0, 2.0f, {220, 20, 20}, 0, 8};
    const Sprite far{-0.2f, 0, 0.0f, {20, 20, 220}, 0, 8};
    const BakedCanvas a = render(frame_of({near, far}));
    const BakedCanvas b = render(frame_of({far, near}));
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.depth, b.depth);
    const Rgba8 centre = at(a, W / 2, H / 2);
    EXPECT_GT(centre.r, centre.b);
    // The sphere's centre is at depth 48. A smaller value shows that depth is stored for the
    // curved surface and not for a flat disc.
    EXPECT_LT(a.depth[H / 2 * W + W / 2], 48.0f);  // the near sphere's surface
}

// Hidden sprites are skipped whole; one that shows only at the rim of a
// nearer sphere, in the same screen tiles, must still be drawn there.
TEST(BakedCanvas3D, ASpherePeekingOutFromBehindANearerOneIsDrawnWhereItShows) {
    const Sprite near{0, 0, 5.0f, {200, 30, 30}, 0, 15};
    const BakedCanvas alone = render(frame_of({near}));
    const float r_near = alone.staged.at(0).item.radius;
    // A 50 degree lens on 200 rows has a focal length of 100 / tan(25) = 214.45 pixels, and the
    // near sphere is 45 from the eye. The far sphere is 50 away, so it lands at 0.9 * off near
    // radii from the centre: 0.765, 0.9 and 0.99, all just inside the rim.
    for (const float off : {0.85f, 1.0f, 1.1f}) {
        // A small far sphere centred near the rim of the near one, on screen.
        const float x = off * r_near / (214.45f / 45.0f);
        const Sprite far{x, 0, 0.0f, {30, 30, 200}, 0, 2};
        const BakedCanvas both = render(frame_of({near, far}));
        const BakedCanvas far_only = render(frame_of({far}));
        int shown = 0;
        for (std::size_t i = 0; i < both.pixels.size(); ++i) {
            // Infinite depth in the near-only frame means the near sphere left this pixel free,
            // and a colour that differs from that frame means the far sphere painted it.
            const bool far_here =
                far_only.pixels[i] != alone.pixels[i] && alone.depth[i] == INFINITY;
            if (!far_here) continue;
            ++shown;
            EXPECT_EQ(both.pixels[i], far_only.pixels[i]) << off << " at " << i;
        }
        // Without this count the loop would pass even if the far sphere were never visible.
        EXPECT_GT(shown, 0) << off;
    }
}

TEST(BakedCanvas3D, GasBehindASphereIsHiddenWhereTheSphereCoversIt) {
    const Sprite sphere{0, 0, 0, {120, 120, 120}, 0, 4};
    // BAKED_REACTED makes this a gas puff. It lies 6 behind the sphere and has the largest size
    // class, so it spreads past the sphere's edge.
    const Sprite puff{0, 0, -6.0f, {255, 180, 60}, BAKED_REACTED | BAKED_GLOW, 15};
    const BakedCanvas with = render(frame_of({sphere, puff}), PLAIN, FRONT, 3.0f);
    const BakedCanvas without = render(frame_of({sphere}), PLAIN, FRONT, 3.0f);
    // The same puff with the sphere out of sight behind the eye, so the puff
    // keeps its index and with it its noise.
    const Sprite unseen{0, 0, 90.0f, {120, 120, 120}, 0, 4};
    const BakedCanvas alone = render(frame_of({unseen, puff}), PLAIN, FRONT, 3.0f);
    // The radii below are read by position, so staged must keep the particles in input order.
    ASSERT_EQ(with.staged.size(), 2u);
    const float sphere_r = with.staged[0].item.radius, puff_r = with.staged[1].item.radius;
    // A gap of more than 6 pixels puts the sample point halfway between the radii at least 3
    // pixels from either edge, away from rounding at the rims.
    ASSERT_GT(puff_r, sphere_r + 6.0f);
    // Where the sphere is, the picture is the sphere's alone.
    EXPECT_EQ(at(with, W / 2, H / 2), at(without, W / 2, H / 2));
    // Around it, between the two radii, the puff shows.
    const auto x = static_cast<std::size_t>(W / 2.0f + 0.5f * (sphere_r + puff_r));
    EXPECT_NE(at(with, x, H / 2), at(without, x, H / 2));
    EXPECT_EQ(at(with, x, H / 2), at(alone, x, H / 2));
    // Puffs never write depth.
    for (float d : alone.depth) EXPECT_TRUE(std::isinf(d));
}

TEST(BakedCanvas3D, TheLensIsClampedAtBothEnds) {
    // Sizes chosen so neither the floor nor the cap of the radius hides
    // the lens: a big particle for the wide lens, a small one for the narrow.
    const auto radius_at = [](float fov, float dx) {
        // The particle stays at depth 50, so for a given dx the radius can change with the lens
        // alone.
        const Camera3D cam{{0, 0, 0}, 0, 0, 50, fov};
        return render(frame_of({{0, 0, 0}}), PLAIN, cam, dx).staged.at(0).item.radius;
    };
    // Half of 160 degrees is 1.40 rad and half of 170 is 1.48, both over the limit. Half of 140 is
    // 1.22, just under it, so that lens still changes the size.
    EXPECT_EQ(radius_at(170, 20), radius_at(160, 20));  // half angle held at 1.25 rad
    EXPECT_NE(radius_at(140, 20), radius_at(160, 20));
    // Half of 15 degrees is 0.13 rad and half of 5 is 0.04, both under the limit. Half of 20 is
    // 0.17 and stays free.
    EXPECT_EQ(radius_at(5, 1), radius_at(15, 1));  // held at 0.15 rad
    EXPECT_NE(radius_at(20, 1), radius_at(15, 1));
}

TEST(BakedCanvas3D, SpheresAreLitFromTheUpperLeftAndGlowingOnesShineOnTheirDarkSide) {
    const auto f = [](std::uint32_t flags) {
        return frame_of({{0, 0, 0, {140, 140, 140}, flags, 10}});
    };
    const BakedCanvas plain = render(f(0)), glowing = render(f(BAKED_GLOW));
    const float r = plain.staged.at(0).item.radius;
    // Half a radius along both axes is about 0.71 radii from the centre, well inside the disc.
    const auto d = static_cast<std::size_t>(0.5f * r);
    const Rgba8 ul = at(plain, W / 2 - d, H / 2 - d), lr = at(plain, W / 2 + d, H / 2 + d);
    EXPECT_GT(ul.r, lr.r + 40);
    EXPECT_GT(at(glowing, W / 2 + d, H / 2 + d).r, lr.r + 40);
    // A metal sphere carries a brighter highlight than a dull one.
    const BakedCanvas metal = render(f(BAKED_METAL));
    int brighter = 0;
    for (std::size_t i = 0; i < metal.pixels.size(); ++i)
        brighter += metal.pixels[i].r > plain.pixels[i].r;
    EXPECT_GT(brighter, 10);
}

TEST(BakedCanvas3D, BackgroundLinesOnlyBrightenAndSkipLongOrNonFiniteOnes) {
    BakedCanvas c = render({});
    const std::vector<Rgba8> before = c.pixels;
    c.draw_line_bg({10, 10}, {100, 10}, {200, 5, 5, 255});
    // Each channel keeps the larger value: red rises to 200, while the line's green and blue of 5
    // are below the backdrop and leave it unchanged.
    EXPECT_EQ(at(c, 50, 10), (Rgba8{200, before[10 * W + 50].g, before[10 * W + 50].b, 255}));
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += c.pixels[i] != before[i];
    // Columns 10 to 100 with both ends included make 91 pixels.
    EXPECT_EQ(changed, 91);
    // Taken after the good line, so the too long, zero-length and infinite lines must each add
    // nothing to it.
    const std::vector<Rgba8> drawn = c.pixels;
    c.draw_line_bg({0, 0}, {5000, 0}, {255, 255, 255, 255});
    c.draw_line_bg({3, 3}, {3, 3}, {255, 255, 255, 255});
    c.draw_line_bg({0, 0}, {std::numeric_limits<float>::infinity(), 0}, {255, 255, 255, 255});
    EXPECT_EQ(c.pixels, drawn);
}

TEST(BakedCanvas3D, StruckPlateIsTheSameOnAnyWorkerCountAndInEveryRun) {
    const BakedAnimation a = testing::struck_plate_3d();
    const auto& particles = a.frames.back().particles;
    ASSERT_GT(particles.size(), 10000u);
    const Camera3D cam{{0, 0, 0}, 0.7f, 0.35f, 60, 50};
    const Render3DOptions o{0.3f, VisChannel::Material, true, true, true};
    BakedCanvas one, many;
    pool::run_with_workers(1, [&] { one.render_3d(particles, cam, 640, 400, a.dx, o); });
    pool::run_with_workers(8, [&] { many.render_3d(particles, cam, 640, 400, a.dx, o); });
    EXPECT_EQ(one.pixels, many.pixels);
    EXPECT_EQ(one.depth, many.depth);
    // Shrinking and then growing the same canvas must leave nothing behind from earlier frames in
    // its reused buffers.
    many.render_3d(particles, cam, 200, 100, a.dx, o);
    many.render_3d(particles, cam, 640, 400, a.dx, o);
    EXPECT_EQ(one.pixels, many.pixels);
    // This pins the exact picture, so any intended change to the drawing, the packing or the
    // struck plate scene needs a new value. On failure the message prints the hash in hex.
    EXPECT_EQ(testing::pixel_hash(one.pixels), 0xbbb2a6083901bf98ull)
        << std::hex << testing::pixel_hash(one.pixels);
}

TEST(BakedCanvas3D, FramesForALook) {
    const struct {
        const char* name;
        // A negative count picks the struck plate; otherwise it is the number of solver steps to
        // run before the frame is packed.
        int steps;
        Render3DOptions o;
        Camera3D cam;
    } shots[] = {
        {"baked3d_struck",
         -1,
         {0.0f, VisChannel::Material, true, true, false},
         {{0, 0, 0}, 0.7f, 0.35f, 60, 50}},
        {"baked3d_struck_cut",
         -1,
         {0.3f, VisChannel::Material, true, true, true},
         {{0, 0, 0}, 0.7f, 0.35f, 60, 50}},
        {"baked3d_heat",
         40,
         {0.0f, VisChannel::Material, true, true, false},
         {{2, 0, 0}, 0.56f, 0.34f, 92, 42}},
        {"baked3d_heat_cut",
         40,
         {0.0f, VisChannel::Material, true, true, true},
         {{2, 0, 0}, 0.56f, 0.34f, 92, 42}},
        {"baked3d_heat_close",
         40,
         {0.0f, VisChannel::Material, false, true, true},
         {{0, 0, 0}, 1.1f, 0.25f, 40, 42}},
    };
    for (const auto& s : shots) {
        const BakedAnimation a =
            s.steps < 0 ? testing::struck_plate_3d() : testing::heat_animation_3d(s.steps);
        BakedCanvas c;
        c.render_3d(a.frames.back().particles, s.cam, 960, 600, a.dx, s.o);
        testing::look_png(s.name, c.pixels, c.width, c.height);
        // The pictures are meant for the eye, so the test itself checks just that a good number of
        // solid particles were drawn.
        EXPECT_GT(c.solid_items.size(), 1000u);
    }
}

}  // namespace
}  // namespace quilm
