// Framing the camera: the mass-weighted fit of the 2D world and its
// bounds, the 3D fit, and the fit to the first baked frame, including
// frames that hold non-finite particles (a replay file may carry them).
#include <cmath>
#include <limits>
#include <vector>

#include "app/quillmere_app.hpp"
#include "app_fixture.hpp"
#include "common/vecmath.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

using test::AppCommands;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// The defaults describe a solid particle of unit mass, so the tables can write `{{3, -4}}` for the
// plain case and give mass or the gas flag only where it matters.
struct Dot2 {
    glm::vec2 p;
    float mass = 1.0f;
    bool gas = false;
};

// The particles differ only in place, mass and gas status. The last two are written through the
// index that push_particle returns, as the call takes neither of them.
ContinuumWorld world_of(const std::vector<Dot2>& dots) {
    ContinuumWorld w(0.35f);
    for (const Dot2& d : dots) {
        const std::size_t i = w.push_particle(d.p, {0, 0}, MaterialId{mat::RHA}, 1);
        w.mass[i] = d.mass;
        if (d.gas) w.status[i] = status_code(ParticleStatus::Reacted);
    }
    return w;
}

TEST_F(AppCommands, TheTwoDimensionalFitFramesTheMassAndStaysInBounds) {
    struct Case {
        const char* what;
        std::vector<Dot2> dots;
        std::uint32_t canvas_w, canvas_h;
        glm::vec2 pan;
        float zoom;
    };
    // The expected zooms follow min(width, 1.35 x height) / (4.6 x radius), held between 0.35 and
    // 80. On 1200 x 800 the height decides, 1.35 x 800 = 1080, and the least radius 6 gives 4.6 x
    // 6 = 27.6. Radius 5000 would come to about 0.05 and is raised to 0.35; radius 6 on 4000 x
    // 4000 would come to about 145 and is cut to 80. The mass-weighted centre is (0 x 1 + 4 x 3) /
    // 4 = 3.
    const Case cases[] = {
        {"an empty world", {}, 1200, 800, {0, 0}, 12.5f},
        {"detonation gas only", {{{5, 5}, 1, true}, {{9, 1}, 2, true}}, 1200, 800, {0, 0}, 12.5f},
        {"one particle: the radius counts as 6", {{{3, -4}}}, 1200, 800, {3, -4}, 1080.0f / 27.6f},
        {"a canvas not laid out counts as 800 x 600", {{{3, -4}}}, 0, 0, {3, -4}, 800.0f / 27.6f},
        {"the centre is mass-weighted; gas and broken positions are left out",
         {{{0, 0}, 1}, {{4, 0}, 3}, {{100, 100}, 50, true}, {{NaN, 0}, 40}, {{0, Inf}, 40}},
         1200,
         800,
         {3, 0},
         1080.0f / 27.6f},
        {"a spread of radius 10", {{{-10, 2}}, {{10, 2}}}, 1200, 800, {0, 2}, 1080.0f / 46.0f},
        {"a wide canvas is limited by its height",
         {{{-10, 0}}, {{10, 0}}},
         2000,
         600,
         {0, 0},
         810.0f / 46.0f},
        {"a huge body: never below 0.35", {{{-5000, 0}}, {{5000, 0}}}, 1200, 800, {0, 0}, 0.35f},
        {"a tiny body on a huge canvas: never above 80", {{{1, 1}}}, 4000, 4000, {1, 1}, 80.0f},
    };
    for (const Case& c : cases) {
        app->world_2d = world_of(c.dots);
        app->canvas_2d.width = c.canvas_w;
        app->canvas_2d.height = c.canvas_h;
        // No case expects this pan or zoom, so a fit that returned without touching the camera
        // would fail. That includes the empty world, which has to go back to the origin at 12.5.
        app->camera_2d = Camera2D{{-7, -7}, 1};
        app->fit_camera_to_world();
        EXPECT_NEAR(app->camera_2d.pan.x, c.pan.x, 1e-5f) << c.what;
        EXPECT_NEAR(app->camera_2d.pan.y, c.pan.y, 1e-5f) << c.what;
        EXPECT_NEAR(app->camera_2d.zoom, c.zoom, 1e-4f) << c.what;
    }
    EXPECT_NEAR(1080.0f / 27.6f, 39.13f, 0.005f);
}

TEST_F(AppCommands, TheFitFollowsTheActiveView) {
    // In 3D the world's own fit moves target and distance only.
    app->dim_3d = true;
    app->world_3d.push_particle({1, 2, 3}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    const Camera2D cam2 = app->camera_2d;
    app->fit_camera_to_world();
    EXPECT_EQ(app->camera_3d.target, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(app->camera_3d.distance, 30.8f);
    EXPECT_FLOAT_EQ(app->camera_3d.yaw, 0.56f);
    EXPECT_EQ(app->camera_2d.pan, cam2.pan);

    // In playback the first baked frame is framed, not the one shown.
    BakedAnimation a;
    a.is_3d = true;
    a.frames.push_back({{{10, 0, 0, 0}, {30, 0, 0, 0}}, 0.0f});
    a.frames.push_back({{{-500, 0, 0, 0}}, 1.0f});
    app->baked_animation = a;
    // The playhead sits on the second frame's time, whose lone particle at x = -500 would pull the
    // target there. The expected target, (10 + 30) / 2 = 20, can only come from the first frame.
    app->playhead = 1.0f;
    app->run_mode = RunMode::Playback;
    app->fit_camera_to_world();
    EXPECT_EQ(app->camera_3d.target, glm::vec3(20, 0, 0));
    EXPECT_FLOAT_EQ(app->camera_3d.distance, 38.0f);  // radius 10
}

struct Dot3 {
    float x, y, z;
    bool gas = false;
};

// Turns the dots into frames in the given order and leaves each frame's time at its default. Gas
// is marked by or-ing BAKED_REACTED into the particle's fourth field, on top of a fixed value.
BakedAnimation animation_of(bool is_3d, std::vector<std::vector<Dot3>> frames) {
    BakedAnimation a;
    a.is_3d = is_3d;
    for (const auto& f : frames) {
        BakedFrame frame;
        for (const Dot3& d : f)
            frame.particles.push_back({d.x, d.y, d.z, 0x00FF8040u | (d.gas ? BAKED_REACTED : 0u)});
        a.frames.push_back(std::move(frame));
    }
    return a;
}

TEST_F(AppCommands, TheBakedFitFramesTheFirstFrameAndIgnoresBrokenParticles) {
    struct Case {
        const char* what;
        std::vector<std::vector<Dot3>> frames;
        glm::vec3 target;
        float distance;
    };
    // The distance is 3.8 x radius, with the radius at least 7 and the distance at most 420: 3.8 x
    // 7 = 26.6 and 3.8 x 50 = 190, while 3.8 x 500 = 1900 is cut to 420. Without a finite particle
    // the target is the origin and the distance 76, which is 3.8 x 20. In the last case each
    // coordinate fits in a float but their difference, 6e38, does not, and the distance must still
    // come out as 420.
    const Case cases[] = {
        {"no frame", {}, {0, 0, 0}, 76.0f},
        {"an empty first frame", {{}, {{5, 5, 5}}}, {0, 0, 0}, 76.0f},
        {"two close particles: the radius counts as 7", {{{1, 2, 3}, {3, 2, 3}}}, {2, 2, 3}, 26.6f},
        {"a spread of radius 50", {{{-50, 0, 0}, {50, 0, 0}}}, {0, 0, 0}, 190.0f},
        {"a spread far beyond the view: at most 420",
         {{{-500, 0, 0}, {500, 0, 0}}},
         {0, 0, 0},
         420.0f},
        {"gas only: centred on the gas, radius 7",
         {{{0, 0, 0, true}, {10, 0, 0, true}}},
         {5, 0, 0},
         26.6f},
        {"gas is left out of centre and spread",
         {{{0, 0, 0}, {20, 0, 0}, {1000, 0, 0, true}}},
         {10, 0, 0},
         38.0f},
        {"non-finite particles are left out",
         {{{1, 2, 3},
           {NaN, 0, 0},
           {3, 2, 3},
           {0, Inf, 0},
           {0, 0, -Inf, true},
           {NaN, NaN, NaN, true}}},
         {2, 2, 3},
         26.6f},
        {"nothing finite at all",
         {{{NaN, 0, 0}, {Inf, 1, 1}, {0, 0, NaN, true}}},
         {0, 0, 0},
         76.0f},
        {"finite extremes stay finite",
         {{{3.0e38f, -3.0e38f, 0}, {-3.0e38f, 3.0e38f, 0}}},
         {0, 0, 0},
         420.0f},
    };
    for (const Case& c : cases) {
        app->baked_animation = animation_of(true, c.frames);
        // The start values match no expected target or distance, so stale ones would show. Yaw,
        // pitch and lens must be found unchanged below.
        app->camera_3d = Camera3D{{9, 9, 9}, 0.2f, 0.1f, 50, 42};
        app->fit_camera_to_baked();
        EXPECT_TRUE(all_finite(app->camera_3d.target)) << c.what;
        EXPECT_NEAR(app->camera_3d.target.x, c.target.x, 1e-4f) << c.what;
        EXPECT_NEAR(app->camera_3d.target.y, c.target.y, 1e-4f) << c.what;
        EXPECT_NEAR(app->camera_3d.target.z, c.target.z, 1e-4f) << c.what;
        EXPECT_NEAR(app->camera_3d.distance, c.distance, 1e-4f) << c.what;
        // The direction and the lens stay.
        EXPECT_EQ(app->camera_3d.yaw, 0.2f) << c.what;
        EXPECT_EQ(app->camera_3d.pitch, 0.1f) << c.what;
        EXPECT_EQ(app->camera_3d.fov_deg, 42.0f) << c.what;
    }

    // Without an animation nothing moves.
    app->baked_animation.reset();
    app->camera_3d.target = {9, 9, 9};
    app->camera_2d.pan = {9, 9};
    app->fit_camera_to_baked();
    EXPECT_EQ(app->camera_2d.pan, glm::vec2(9, 9));
    EXPECT_EQ(app->camera_3d.target, glm::vec3(9, 9, 9));
}

TEST_F(AppCommands, TheTwoDimensionalBakedFitUsesTheLargerOfBothCanvases) {
    struct Case {
        const char* what;
        std::vector<Dot3> frame;
        std::size_t view_w, view_h, baked_w, baked_h;
        glm::vec2 pan;
        float zoom;
    };
    // Each side is the larger of the two canvases, but at least 800 x 600. The first case gets
    // width max(1000, 1200) = 1200 and height max(500, 400) = 500, raised to 600; 1.35 x 600 = 810
    // is below 1200, and radius 30 gives 4.6 x 30 = 138. With both canvases at zero, 800 is below
    // 810, so the width decides, and radius 20 gives 92.
    const Case cases[] = {
        {"the wider of the two and the 600 floor",
         {{-30, 5, 0}, {30, 5, 0}},
         1000,
         500,
         1200,
         400,
         {0, 5},
         810.0f / 138.0f},
        {"nothing finite: radius 20 about the origin",
         {{NaN, 5, 0}, {Inf, 0, 0}},
         0,
         0,
         0,
         0,
         {0, 0},
         800.0f / 92.0f},
        {"never above 80", {{1, 1, 0}}, 0, 0, 3000, 2000, {1, 1}, 80.0f},
    };
    for (const Case& c : cases) {
        app->baked_animation = animation_of(false, {c.frame});
        app->canvas_2d.width = static_cast<std::uint32_t>(c.view_w);
        app->canvas_2d.height = static_cast<std::uint32_t>(c.view_h);
        app->baked_canvas.width = c.baked_w;
        app->baked_canvas.height = c.baked_h;
        const Camera3D cam3 = app->camera_3d;
        app->fit_camera_to_baked();
        EXPECT_NEAR(app->camera_2d.pan.x, c.pan.x, 1e-5f) << c.what;
        EXPECT_NEAR(app->camera_2d.pan.y, c.pan.y, 1e-5f) << c.what;
        EXPECT_NEAR(app->camera_2d.zoom, c.zoom, 1e-4f) << c.what;
        EXPECT_EQ(app->camera_3d.target, cam3.target) << c.what;
    }
}

}  // namespace
}  // namespace quilm
