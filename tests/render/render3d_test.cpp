// The 3D renderer: backdrop, reference lines, staging rules, depth-resolved
// solids, gas blending, worker-count independence, and a whole struck plate
// and the 3D presets written to PNG for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "png_write.hpp"
#include "render/canvas3d.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"
#include "sim/particles.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// Draws hand-built worlds and a few larger scenes with PixelCanvas3D and checks the pixels, depths
// and staging lists the canvas holds afterwards. world_of builds a world, render draws it into a
// fresh canvas, and gradient recomputes the bare backdrop, so a pixel that differs from it must
// have been painted. Order, worker count and shading width are checked by drawing one world in two
// ways and comparing whole images. The shading width is pinned outside the canvas, so a test that
// pins it must release it with 0.
constexpr std::size_t W = 320, H = 200;
// Eye at (0, 0, 50) looking down -z.
const Camera3D FRONT{{0, 0, 0}, 0, 0, 50, 50};
// The three switches turn on stars, floor grid and cutaway, in that order. With all of them off an
// empty world shows nothing but the gradient, which is what changed_pixels counts against.
const Render3DOptions PLAIN{0.0f, VisChannel::Material, false, false, false};

struct P {
    glm::vec3 pos;
    std::uint8_t material = mat::RHA;
    bool gas = false;
    float age = 0;
};

// Particles are pushed in list order, so the list decides which one wins a tie in depth. The seed
// depends on the material alone: swapping two entries changes no colours, which the order tests
// need in order to compare images exactly.
ContinuumWorld3D world_of(std::initializer_list<P> ps, float dx = 1.0f) {
    ContinuumWorld3D w(dx);
    for (const P& p : ps) {
        const std::size_t i = w.push_particle(p.pos, {0, 0, 0}, MaterialId{p.material}, 1, 293.0f);
        // Seeds (and so colour jitter) follow the particle, not its index.
        w.seed[i] = 7919u * (p.material + 1u);
        if (p.gas) {
            w.status[i] = status_code(ParticleStatus::Reacted);
            w.reaction_age[i] = p.age;
        }
    }
    return w;
}

PixelCanvas3D render(const ContinuumWorld3D& w, Render3DOptions o = PLAIN,
                     const Camera3D& cam = FRONT) {
    PixelCanvas3D c;
    c.render(w, cam, W, H, o);
    return c;
}

Rgba8 at(const PixelCanvas3D& c, std::size_t x, std::size_t y) {
    return c.pixels[y * c.width + x];
}

// t falls from 1 in the top row to 1/200 in the last, and the conversions cut off the fraction.
// Row 100 has t = 0.5 and gives (10, 14, 22), the blue being 22.5 cut down. The height is fixed to
// H, so the result fits canvases 200 rows high and no others.
Rgba8 gradient(std::size_t y) {
    const float t = 1.0f - static_cast<float>(y) / H;
    return {std::uint8_t(6 * t + 7), std::uint8_t(8 * t + 10), std::uint8_t(13 * t + 16), 255};
}

int changed_pixels(const PixelCanvas3D& c) {
    int n = 0;
    for (std::size_t y = 0; y < c.height; ++y)
        for (std::size_t x = 0; x < c.width; ++x) n += at(c, x, y) != gradient(y);
    return n;
}

TEST(Render3D, EmptyWorldShowsBackdropStarsGridAndOutline) {
    const ContinuumWorld3D empty = world_of({});
    PixelCanvas3D c = render(empty);
    ASSERT_EQ(c.pixels.size(), W * H);
    EXPECT_EQ(at(c, 5, 0), (Rgba8{13, 18, 29, 255}));
    EXPECT_EQ(at(c, 5, H - 1), gradient(H - 1));
    EXPECT_EQ(changed_pixels(c), 0);
    // An infinite depth means that no solid covers the pixel. Later tests use the same rule when
    // they count finite depths as covered pixels.
    EXPECT_TRUE(std::all_of(c.depth.begin(), c.depth.end(), [](float d) { return std::isinf(d); }));

    const Camera3D above{{0, 0, 0}, 0.3f, 0.5f, 60, 50};
    const int stars =
        changed_pixels(render(empty, {0, VisChannel::Material, true, false, false}, above));
    const int grid =
        changed_pixels(render(empty, {0, VisChannel::Material, false, true, false}, above));
    const int both =
        changed_pixels(render(empty, {0, VisChannel::Material, false, true, true}, above));
    const int cut_only =
        changed_pixels(render(empty, {0, VisChannel::Material, false, false, true}, above));
    EXPECT_GT(stars, 20);
    EXPECT_LT(stars, 380);
    EXPECT_GT(grid, 200);
    EXPECT_GT(both, grid);   // the cut-plane outline
    EXPECT_EQ(cut_only, 0);  // no outline without the grid
    // The stars repeat from frame to frame.
    PixelCanvas3D s = render(empty, {0, VisChannel::Material, true, false, false}, above);
    const std::vector<Rgba8> first = s.pixels;
    s.render(empty, above, W, H, {0, VisChannel::Material, true, false, false});
    EXPECT_EQ(first, s.pixels);
}

TEST(Render3D, LinesOnlyBrightenAndRefuseDegenerateSpans) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        bool draws;
    };
    const Case cases[] = {
        {"coincident ends", 10, 10, 10, 10, false},
        {"longer than 4096 px", -3000, 10, 3000, 10, false},
        {"non-finite end", 10, 10, nan, 50, false},
        {"infinite end", 10, 10, INFINITY, 50, false},
        {"partly off the image", -50, 20, 100, 20, true},
        {"diagonal", 0, 0, 50, 30, true},
    };
    for (const Case& k : cases) {
        PixelCanvas3D c = render(world_of({}));
        const std::vector<Rgba8> before = c.pixels;
        // The colour is packed with red in the lowest byte: 0x00204060 is red 0x60, green 0x40,
        // blue 0x20, as the checks below expect.
        c.draw_line_bg(0x00204060u, k.x0, k.y0, k.x1, k.y1);
        EXPECT_EQ(c.pixels != before, k.draws) << k.what;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const Rgba8 a = before[i], b = c.pixels[i];
            // An unchanged channel passes by comparing with itself. A changed one must equal the
            // larger of the old value and the line's, so a pixel made darker, or blended to
            // something between, fails. With red 13 in the top row and 0x60 = 96 in the line, the
            // one changed value accepted is 96.
            ASSERT_EQ(b.r, std::max<std::uint8_t>(a.r, a.r == b.r ? a.r : 0x60)) << k.what;
            ASSERT_EQ(b.g, std::max<std::uint8_t>(a.g, a.g == b.g ? a.g : 0x40)) << k.what;
            ASSERT_EQ(b.b, std::max<std::uint8_t>(a.b, a.b == b.b ? a.b : 0x20)) << k.what;
        }
    }
}

TEST(Render3D, StagingRules) {
    struct Case {
        const char* what;
        P particle;
        Render3DOptions options;
        bool staged;
        std::uint8_t cut_glow;
    };
    const Render3DOptions cut{0.0f, VisChannel::Material, false, false, true};
    // Neighbouring rows enclose the limits for particles of spacing 1. A distance of 1 from the
    // eye is refused and 1.1 is accepted; with the cut on, a solid at z = -1.1 still gets the face
    // glow of 190 and one at -1.2 gets none. Gas stays where the cut removes a solid.
    const Case cases[] = {
        {"in view", {{0, 0, 0}}, PLAIN, true, 0},
        {"1 cm before the eye", {{0, 0, 49}}, PLAIN, false, 0},
        {"1.1 cm before the eye", {{0, 0, 48.9f}}, PLAIN, true, 0},
        {"behind the eye", {{0, 0, 60}}, PLAIN, false, 0},
        {"off the image", {{80, 0, 0}}, PLAIN, false, 0},
        {"solid beyond the cut", {{0, 0, 0.5f}}, cut, false, 0},
        {"gas beyond the cut", {{0, 0, 0.5f}, mat::TNT, true, 2}, cut, true, 0},
        {"solid at the cut face", {{0, 0, -1.1f}}, cut, true, 190},
        {"solid deeper inside", {{0, 0, -1.2f}}, cut, true, 0},
    };
    for (const Case& k : cases) {
        const PixelCanvas3D c = render(world_of({k.particle}), k.options);
        ASSERT_EQ(c.staged.size(), k.staged ? 1u : 0u) << k.what;
        if (k.staged) {
            EXPECT_EQ(c.staged[0].cut_glow, k.cut_glow) << k.what;
        }
    }
    // Far away a sprite keeps a visible size; close up it is capped.
    const Camera3D far{{0, 0, 0}, 0, 0, 5000, 50};
    EXPECT_FLOAT_EQ(render(world_of({{{0, 0, 0}}}), PLAIN, far).staged.at(0).radius_px, 0.85f);
    // The particles have a spacing of 3 and lie just 3 away from the eye, so their sprites run
    // into the size limits: 36 px for a solid, 52 px for gas.
    EXPECT_FLOAT_EQ(render(world_of({{{0, 0, 47}}}, 3.0f)).staged.at(0).radius_px, 36.0f);
    EXPECT_FLOAT_EQ(
        render(world_of({{{0, 0, 47}, mat::TNT, true, 1}}, 3.0f)).staged.at(0).radius_px, 52.0f);
}

TEST(Render3D, FloorGridCoarsensWithDistance) {
    // Each limit belongs to the finer spacing: 70 still gives 5 and 160 still gives 10, while 70.1
    // and 160.5 give the next one.
    const struct {
        float distance, spacing;
    } cases[] = {{10, 5}, {70, 5}, {70.1f, 10}, {160, 10}, {160.5f, 20}, {5000, 20}};
    for (const auto& k : cases) EXPECT_EQ(floor_grid_spacing(k.distance), k.spacing) << k.distance;
}

TEST(Render3D, SurfaceAndGlowOfSolids) {
    struct Case {
        const char* what;
        std::uint8_t material;
        float temperature;
        std::uint8_t status;
        std::uint8_t specular, emissive;
    };
    const std::uint8_t ignited = status_code(ParticleStatus::Ignited);
    // The burning explosive glows at 293 because of its status, not its temperature. A NaN
    // temperature must act like a cold one: less-than and greater-than tests with NaN are both
    // false, so the direction of a comparison in the renderer decides that row.
    const Case cases[] = {
        {"cold metal", mat::RHA, 293, 0, 165, 0},
        {"molten metal", mat::AL, 1500, 0, 220, 54},
        {"red-hot steel", mat::RHA, 1800, 0, 165, 95},
        {"cold rock", mat::ROCK, 293, 0, 55, 0},
        {"attractor", mat::ATTR, 293, 0, 210, 200},
        {"repulsor", mat::REPL, 293, 0, 210, 200},
        {"burning explosive", mat::TNT, 293, ignited, 55, 200},
        {"NaN temperature", mat::RHA, std::nanf(""), 0, 165, 0},
    };
    for (const Case& k : cases) {
        ContinuumWorld3D w(1.0f);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{k.material}, 1, k.temperature);
        w.status[0] = k.status;
        const PixelCanvas3D c = render(w);
        ASSERT_EQ(c.staged.size(), 1u) << k.what;
        EXPECT_EQ(c.staged[0].specular, k.specular) << k.what;
        // A glowing colour also lights a sprite; only check the floor.
        if (k.emissive != 200)
            EXPECT_TRUE(c.staged[0].emissive == k.emissive || c.staged[0].emissive == 200)
                << k.what;
        else
            EXPECT_EQ(c.staged[0].emissive, 200) << k.what;
    }
    // The cut face shows as a cyan disc.
    const ContinuumWorld3D face = world_of({{{0, 0, -0.2f}}});
    const Rgba8 plain = at(render(face), W / 2, H / 2);
    const Rgba8 cut =
        at(render(face, {0.0f, VisChannel::Material, false, false, true}), W / 2, H / 2);
    EXPECT_GT(cut.g, plain.g);
    EXPECT_GT(cut.b, plain.b);
}

TEST(Render3D, NearerSurfaceWinsWhateverTheOrder) {
    // Seen from (0, 0, 50) the CU particle is at distance 48 and the RHA one at 50 on the same
    // line. The farther sprite is smaller on screen and lies behind, so no trace of it may show
    // and the picture must equal that of the nearer one alone.
    const P near{{0, 0, 2.0f}, mat::CU}, far{{0, 0, 0}, mat::RHA};
    const PixelCanvas3D alone = render(world_of({near}));
    const PixelCanvas3D near_first = render(world_of({near, far}));
    const PixelCanvas3D far_first = render(world_of({far, near}));
    EXPECT_EQ(near_first.pixels, alone.pixels);
    EXPECT_EQ(far_first.pixels, alone.pixels);
    EXPECT_EQ(far_first.depth, alone.depth);
    EXPECT_NE(at(alone, W / 2, H / 2), gradient(H / 2));
    // The depth is that of the sprite's curved surface, not of the particle's centre: 48 to the
    // centre less a bulge of 0.68 gives 47.32. The tolerance leaves room for the pixel not lying
    // exactly on the sprite's middle.
    EXPECT_NEAR(alone.depth[H / 2 * W + W / 2], 48.0f - 0.68f, 0.03f);

    // At exactly equal depth the first drawn stays.
    const P cu{{0, 0, 0}, mat::CU}, al{{0, 0, 0}, mat::AL};
    EXPECT_EQ(render(world_of({cu, al})).pixels, render(world_of({cu})).pixels);
    EXPECT_EQ(render(world_of({al, cu})).pixels, render(world_of({al})).pixels);
}

TEST(Render3D, PiledSolidsShowTheNearestWithTheCameraInside) {
    // The eye inside a ball of solids, so dozens of capped sprites cover
    // each pixel, with pairs at one spot (equal depths) and a wall right
    // before the eye hiding most of the rest. Each pixel must show what the
    // particle nearest there draws on its own, the first in particle order
    // on a tie: whatever order the renderer shades them in and whatever it
    // skips as hidden.
    ContinuumWorld3D w(1.0f);
    SplitMix64 rng{99};
    const std::uint8_t mats[] = {mat::RHA, mat::CU, mat::AL, mat::WHA};
    for (int k = 0; k < 160; ++k) {
        // Values inside braces are evaluated from left to right, so x, y and z take the random
        // numbers in that order. As arguments of a plain function call their order would be open
        // and the pile could differ between compilers.
        const glm::vec3 p{6.0f * rng.next_unit() - 3.0f, 4.0f * rng.next_unit() - 2.0f,
                          -6.0f * rng.next_unit()};
        const std::uint8_t m = mats[k % 4];
        w.push_particle(p, {0, 0, 0}, MaterialId{m}, 1, 293.0f);
        // Every sixteenth particle, 10 in all, gets a twin at the same spot in the next material.
        // The twin is pushed directly after it and so has the higher index, which means the first
        // of the two must win the tie.
        if (k % 16 == 0) w.push_particle(p, {0, 0, 0}, MaterialId{mats[(k + 1) % 4]}, 1, 293.0f);
    }
    for (int k = 0; k < 12; ++k)
        w.push_particle({-1.1f + 0.2f * float(k), 0.1f, -1.5f}, {0, 0, 0}, MaterialId{mat::CU}, 1,
                        293.0f);
    for (std::size_t i = 0; i < w.size(); ++i) w.seed[i] = static_cast<std::uint32_t>(i * 7919u);
    const Camera3D inside{{0, 0, 0}, 0, 0, 1.2f, 50};
    // The reference starts as the empty scene: backdrop colours and infinite depths. Each particle
    // is then drawn alone, with its seed copied over so that its colour jitter is the same as in
    // the crowd, and merged in by depth.
    PixelCanvas3D ref = render(ContinuumWorld3D(1.0f), PLAIN, inside);
    for (std::size_t i = 0; i < w.size(); ++i) {
        ContinuumWorld3D one(1.0f);
        one.push_particle(w.pos[i], {0, 0, 0}, MaterialId{w.material[i]}, 1, 293.0f);
        one.seed[0] = w.seed[i];
        const PixelCanvas3D alone = render(one, PLAIN, inside);
        // The strict comparison in this loop keeps the earlier particle at equal depth. With <=
        // the later twin would replace the first, and the reference would follow the wrong rule.
        for (std::size_t q = 0; q < W * H; ++q)
            if (alone.depth[q] < ref.depth[q]) {
                ref.depth[q] = alone.depth[q];
                ref.pixels[q] = alone.pixels[q];
            }
    }
    for (const int workers : {1, 8}) {
        PixelCanvas3D c;
        pool::run_with_workers(workers, [&] { c.render(w, inside, W, H, PLAIN); });
        EXPECT_TRUE(c.pixels == ref.pixels) << workers << " workers";
        EXPECT_TRUE(c.depth == ref.depth) << workers << " workers";
        EXPECT_GT(changed_pixels(c), int(W * H * 9 / 10));
        // The band lists still name every solid whose rows reach the band,
        // in particle order, though the band shades them nearest first.
        ASSERT_EQ(c.band_solid.size(), (H + BAND_ROWS_3D - 1) / BAND_ROWS_3D);
        // row_min and row_max are both inclusive, so a solid is wanted in each band from row_min /
        // BAND_ROWS_3D to row_max / BAND_ROWS_3D. The stored number is the index in staged, and
        // walking i upwards gives the ascending order the lists must have.
        for (std::size_t b = 0; b < c.band_solid.size(); ++b) {
            std::vector<std::uint32_t> want;
            for (std::size_t i = 0; i < c.staged.size(); ++i)
                if (c.staged[i].row_min / BAND_ROWS_3D <= b &&
                    b <= c.staged[i].row_max / BAND_ROWS_3D)
                    want.push_back(static_cast<std::uint32_t>(i));
            EXPECT_EQ(c.band_solid[b], want) << "band " << b;
        }
    }
}

TEST(Render3D, GasRespectsSolidsAndBlendsByAge) {
    const P solid{{0, 0, 0}, mat::RHA};
    const PixelCanvas3D bare = render(world_of({solid}));
    const std::size_t cx = W / 2, cy = H / 2;
    // A puff behind the plate leaves the plate's pixel alone.
    const PixelCanvas3D behind = render(world_of({solid, {{0, 0, -4}, mat::TNT, true, 1}}));
    EXPECT_EQ(at(behind, cx, cy), at(bare, cx, cy));

    // Hot gas in front adds light.
    const PixelCanvas3D hot = render(world_of({solid, {{0, 0, 4}, mat::TNT, true, 1}}));
    const Rgba8 b = at(bare, cx, cy), h = at(hot, cx, cy);
    EXPECT_GE(h.r, b.r);
    EXPECT_GE(h.g, b.g);
    EXPECT_GE(h.b, b.b);
    // The three checks above would also pass if the gas had drawn nothing; the strict sum makes
    // sure that it added light.
    EXPECT_GT(h.r + h.g + h.b, b.r + b.g + b.b);

    // Cooled smoke veils the background with at most 55 % of its colour.
    for (float age : {11.05f, 12.0f, 40.0f}) {
        const PixelCanvas3D smoke = render(world_of({{{0, 0, 4}, mat::TNT, true, age}}));
        ASSERT_EQ(smoke.gas_items.size(), 1u);
        const Rgb8u g = smoke.gas_items[0].rgb;
        const Rgba8 bg = gradient(cy), px = at(smoke, cx, cy);
        const int cs[3][3] = {{g.r, bg.r, px.r}, {g.g, bg.g, px.g}, {g.b, bg.b, px.b}};
        bool moved = false;
        for (const auto& ch : cs) {
            // Each channel may move at most 55 % of the way from background to smoke, plus one
            // level for rounding. The backdrop blue is 22 in this row: smoke with blue 122 would
            // allow a change of 0.55 * 100 + 1 = 56. The sign is ignored, as smoke may be lighter
            // or darker than what it covers.
            EXPECT_LE(std::abs(ch[2] - ch[1]), 0.55 * std::abs(ch[0] - ch[1]) + 1) << age;
            moved = moved || ch[2] != ch[1];
        }
        EXPECT_TRUE(moved) << age;
    }
}

TEST(Render3D, BrokenCameraShowsOnlyTheBackdrop) {
    const float nan = std::nanf("");
    const Camera3D broken[] = {{{0, 0, 0}, 0, 0, nan, 50},
                               {{nan, 0, 0}, 0, 0, 50, 50},
                               {{0, 0, 0}, nan, 0.3f, 50, 50},
                               {{0, 0, 0}, 0, 0, INFINITY, 50}};
    // One solid and one gas particle, with the grid and the cut outline switched on below, so a
    // broken camera is tried on each of these drawing paths.
    const ContinuumWorld3D w = world_of({{{0, 0, 0}}, {{1, 0, 0}, mat::TNT, true, 1}});
    for (const Camera3D& cam : broken) {
        // Stars need only the view direction, which survives; nothing else may draw.
        const PixelCanvas3D c = render(w, {0, VisChannel::Material, false, true, true}, cam);
        EXPECT_EQ(changed_pixels(c), 0);
        EXPECT_TRUE(c.staged.empty());
    }
}

TEST(Render3D, ZeroSizeIsRefused) {
    // The threadsafe style runs the test program anew for the dying child instead of only forking.
    // That matters with a thread pool, since a fork copies just the calling thread. The empty
    // pattern accepts whatever message the process leaves.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PixelCanvas3D c;
    const ContinuumWorld3D w = world_of({{{0, 0, 0}}});
    EXPECT_DEATH(c.render(w, FRONT, 0, 10, PLAIN), "");
    EXPECT_DEATH(c.render(w, FRONT, 10, 0, PLAIN), "");
}

// Turns a key into a repeatable value in [0, 1). The shift keeps the top 24 of 64 bits, which a
// float holds exactly, and 16777216 is 2^24. As the key is multiplied by 4, which has to stay
// within 0 to 3, or it would run into the numbers of the next key.
float unit(std::uint64_t key, int which) {
    return static_cast<float>(splitmix64(key * 4 + static_cast<std::uint64_t>(which)) >> 40) /
           16777216.0f;
}

// An RHA plate struck by a tungsten rod: a hot crater, a glowing rod tip,
// spall off the back, and fresh and cooled detonation products.
ContinuumWorld3D struck_plate() {
    const float dx = 0.5f;
    ContinuumWorld3D w(dx);
    for (float x = -12; x <= 12; x += dx)
        for (float y = -12; y <= 12; y += dx)
            for (float z = -1.5f; z <= 1.5f; z += dx) {
                const float r = std::sqrt(x * x + y * y);
                if (r < 1.2f) continue;
                // Heat and damage fall off linearly with the distance from the axis: at r = 2 the
                // temperature is 293 + 2000 * 0.6 = 1493 and the damage 0.5. From r = 5 on the
                // plate is at 293, and from r = 4 on its damage is left as pushed.
                const std::size_t i = w.push_particle({x, y, z}, {0, 0, 0}, MaterialId{mat::RHA}, 1,
                                                      293.0f + (r < 5 ? 2000.0f * (1 - r / 5) : 0));
                if (r < 4) w.damage[i] = 1 - r / 4;
            }
    // The steps land near -0.9, -0.4, 0.1 and 0.6, and the circle test leaves 9 of the 16 columns.
    // The four lowest layers, z = 2 to 3.5, form the hot tip at 1600.
    for (float x = -0.9f; x <= 0.9f; x += dx)
        for (float y = -0.9f; y <= 0.9f; y += dx)
            for (float z = 2; z <= 16; z += dx)
                if (x * x + y * y <= 0.81f)
                    w.push_particle({x, y, z}, {0, 0, -0.15f}, MaterialId{mat::WHA}, 2,
                                    z < 4 ? 1600.0f : 293.0f);
    for (int k = 0; k < 600; ++k) {
        const float a = 6.2831855f * unit(k, 0), r = 5 * unit(k, 1);
        w.push_particle({r * std::cos(a), r * std::sin(a), -2.5f - 6 * unit(k, 2)}, {0, 0, -0.2f},
                        MaterialId{mat::RHA}, 3, 500.0f);
    }
    for (int k = 0; k < 900; ++k) {
        // The square root spreads the gas evenly over a disc of radius 6; without it, as for the
        // spall above, particles crowd towards the middle. Keys from 5000 on keep these numbers
        // apart from those of the 600 spall particles.
        const float a = 6.2831855f * unit(5000 + k, 0), r = 6 * std::sqrt(unit(5000 + k, 1));
        const std::size_t i =
            w.push_particle({9 + r * std::cos(a), 8 + r * std::sin(a), 3 + 4 * unit(5000 + k, 2)},
                            {0, 0, 0}, MaterialId{mat::COMPB}, 4, 3000.0f);
        w.status[i] = status_code(ParticleStatus::Reacted);
        // The first half has ages from 2 to 8, the second from 16 to 22. Both were pushed at 3000,
        // so here age is what marks the second half as cooled.
        w.reaction_age[i] = k < 450 ? 2.0f + r : 16.0f + r;
        w.rho[i] = w.rho_ref[i] * 0.3f;
    }
    return w;
}

TEST(Render3D, SameImageOnOneAndEightWorkers) {
    const ContinuumWorld3D w = struck_plate();
    const Camera3D cam{{0, 0, 0}, 0.7f, 0.35f, 60, 50};
    for (int ch = 0; ch < VIS_CHANNEL_COUNT; ++ch) {
        // Odd channels are drawn with the cut on and even ones without it.
        const Render3DOptions o{0.3f, VisChannel(ch), true, true, ch % 2 == 1};
        PixelCanvas3D one, eight;
        pool::run_with_workers(1, [&] { one.render(w, cam, 480, 300, o); });
        pool::run_with_workers(8, [&] { eight.render(w, cam, 480, 300, o); });
        EXPECT_TRUE(one.pixels == eight.pixels) << ch;
        EXPECT_TRUE(one.depth == eight.depth) << ch;
        // A warm canvas gives the same frame again.
        pool::run_with_workers(8, [&] { eight.render(w, cam, 480, 300, o); });
        EXPECT_TRUE(one.pixels == eight.pixels) << ch;
    }
}

// The vector shadings of solids against the scalar one, pixel by pixel, on
// the struck plate in every channel (cut glow and emissive matter
// included), from outside, from inside the matter and grazing it, where
// rows of every length and ties in depth occur.
TEST(Render3D, EveryShadingWidthGivesTheScalarImage) {
    const ContinuumWorld3D w = struck_plate();
    const Camera3D cams[] = {{{0, 0, 0}, 0.7f, 0.35f, 60, 50},
                             {{0, 0, 0}, 0.2f, 0.1f, 4, 70},
                             {{0, 0, 0}, 1.3f, 0.02f, 22, 35}};
    // Pins the shading width for one render and releases it with 0 before returning, so a later
    // render is not left with a forced width. The image width of 333 = 20 * 16 + 13 is a multiple
    // of neither 8 nor 16.
    const auto shaded = [&](unsigned width, const Camera3D& cam, const Render3DOptions& o) {
        pin_shading_width_3d(width);
        PixelCanvas3D c;
        c.render(w, cam, 333, 211, o);
        pin_shading_width_3d(0);
        return c;
    };
    pin_shading_width_3d(1);
    EXPECT_EQ(shading_width_3d(), 1u);
    pin_shading_width_3d(0);
    for (const unsigned width : {8u, 16u}) {
        pin_shading_width_3d(width);
        // Pinning is a request: the width really in use is read back, and 1 means the scalar code,
        // which would only be compared with itself.
        const unsigned used = shading_width_3d();
        pin_shading_width_3d(0);
        if (used == 1) continue;  // the processor has neither vector form
        for (const Camera3D& cam : cams)
            for (int ch = 0; ch < VIS_CHANNEL_COUNT; ++ch) {
                const Render3DOptions o{0.3f, VisChannel(ch), false, false, ch % 2 == 1};
                const PixelCanvas3D wide = shaded(width, cam, o);
                const PixelCanvas3D scalar = shaded(1, cam, o);
                EXPECT_TRUE(wide.pixels == scalar.pixels)
                    << used << " " << cam.distance << " " << ch;
                EXPECT_TRUE(wide.owner == scalar.owner) << used << " " << cam.distance << " " << ch;
                // Bits, so a -0 against a +0 or two NaNs are told apart alike.
                ASSERT_EQ(wide.depth.size(), scalar.depth.size());
                EXPECT_EQ(0, std::memcmp(wide.depth.data(), scalar.depth.data(),
                                         wide.depth.size() * sizeof(float)))
                    << used << " " << cam.distance << " " << ch;
            }
    }
}

TEST(Render3D, StruckPlateScene) {
    const ContinuumWorld3D w = struck_plate();
    Camera3D cam{{0, 0, 0}, 0.7f, 0.35f, 60, 50};
    cam.fit_world(w);
    struct Shot {
        const char* name;
        Render3DOptions o;
    };
    const Shot shots[] = {{"material", {0, VisChannel::Material, true, true, false}},
                          {"cutaway", {0.2f, VisChannel::Material, true, true, true}},
                          {"temperature", {0, VisChannel::Temperature, true, true, false}}};
    for (const Shot& s : shots) {
        PixelCanvas3D c;
        c.render(w, cam, 800, 500, s.o);
        const std::string path = ::testing::TempDir() + "quilm_plate3d_" + s.name + ".png";
        ASSERT_TRUE(testing::write_png(path, c.pixels, 800, 500)) << path;
        std::printf("wrote %s\n", path.c_str());
        EXPECT_GT(c.solid_items.size(), 1000u);
        EXPECT_GT(c.gas_items.size(), 100u);
        // The plate covers the image centre (the crater's rim at worst).
        std::size_t covered = 0;
        for (float d : c.depth) covered += std::isfinite(d);
        EXPECT_GT(covered, 800u * 500u / 20) << s.name;
    }
}

// The two presets the bench times, as the view first frames them: the HEAT
// round a few microseconds after launch and the planets at contact.
TEST(Render3D, PresetWorlds) {
    struct Shot {
        ScenarioPreset::Value preset;
        const char* name;
        int steps;
    };
    for (const Shot s : {Shot{ScenarioPreset::HeatVsRhaArmor, "heat", 40},
                         Shot{ScenarioPreset::PlanetaryImpact, "planetary", 0}}) {
        World3DBuildResult built = build_world_3d_from_scene(preset_to_scene(s.preset), 1.0f);
        ASSERT_TRUE(built.ok()) << built.error;
        ContinuumWorld3D& w = built.world;
        // The time step is worked out anew each time, because the stable step depends on the
        // current state of the world. The camera is fitted after this loop, so that it frames the
        // particles where they have moved to.
        for (int k = 0; k < s.steps; ++k) w.step(w.compute_cfl_dt());
        Camera3D cam{{0, 0, 0}, 0.56f, 0.34f, 92, 42};
        cam.fit_world(w);
        for (const bool cut : {false, true}) {
            PixelCanvas3D c;
            c.render(w, cam, 960, 540, {0.0f, VisChannel::Material, true, true, cut});
            const std::string path =
                ::testing::TempDir() + "quilm_preset3d_" + s.name + (cut ? "_cut" : "") + ".png";
            ASSERT_TRUE(testing::write_png(path, c.pixels, 960, 540)) << path;
            std::printf("wrote %s\n", path.c_str());
            // Fitted to the world, the bodies fill a fair share of the frame
            // and every solid surface has a finite depth in front of the eye.
            std::size_t covered = 0;
            for (float d : c.depth) {
                if (!std::isfinite(d)) continue;
                ++covered;
                EXPECT_GT(d, 0.0f);
            }
            EXPECT_GT(covered, 960u * 540u / 25) << s.name << " cut " << cut;
            // A quarter leaves room for the cut, which takes away the solids on one side, and for
            // gas, which is kept in a separate list.
            EXPECT_GT(c.solid_items.size(), w.size() / 4) << s.name;
        }
    }
}

}  // namespace
}  // namespace quilm
