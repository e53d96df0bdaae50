// The baked view's plain steps: camera gestures over 2D and 3D replays at
// their limits, the frame a playhead shows, the render cache (what renders
// again and what does not) and the dock's requests in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "app/baked_view.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;

// Each frame holds 50 particles with x from -10 to 9.6 in steps of 0.4, so the cloud's middle is x
// = -0.2, which the dock test relies on. The whole cloud rises by 0.2 per frame, and a 2D
// animation keeps z at 0.
BakedAnimation small_animation(std::size_t frames, bool is_3d) {
    BakedAnimation a;
    a.name = "Cloud";
    a.dx = 0.5f;
    a.is_3d = is_3d;
    for (std::size_t f = 0; f < frames; ++f) {
        BakedFrame fr;
        for (int i = 0; i < 50; ++i)
            fr.particles.push_back(
                {0.4f * i - 10.0f, 0.2f * f, is_3d ? 0.3f * i - 5.0f : 0.0f, 0x100080FFu});
        a.frames.push_back(std::move(fr));
    }
    return a;
}

class BakedView : public AppCommands {
  protected:
    void install(bool is_3d, std::size_t frames = 10) {
        app->baked_animation = small_animation(frames, is_3d);
        // The generation is part of the render key, so raising it with each new animation keeps a
        // picture of the former one from being taken as current.
        app->bake_generation += 1;
        app->run_mode = RunMode::Playback;
    }
    // The view is 800 by 600 with its centre at (500, 350). The render size and the zoom about a
    // point are worked out from these numbers.
    const BakedViewRect rect{{100.0f, 50.0f}, {900.0f, 650.0f}};
    BakedViewEvents hover_at(glm::vec2 p) const {
        BakedViewEvents ev;
        ev.hovered = true;
        ev.pointer = p;
        return ev;
    }
};

TEST_F(BakedView, ZoomIn3DStopsAtItsLimits) {
    install(true);
    struct Case {
        float distance, scroll, want;
    };
    // A negative scroll moves the camera away and a positive one brings it closer. The first two
    // cases already stand at the limits, 680 and 10, and must stay there. The third shows the
    // rate: 100 units of scroll scale the distance by exp(-0.22), from 100 to about 80.25.
    for (const Case c : {Case{680.0f, -500.0f, 680.0f}, Case{10.0f, 500.0f, 10.0f},
                         Case{100.0f, 100.0f, 100.0f * std::exp(-0.22f)}}) {
        app->camera_3d.distance = c.distance;
        BakedViewEvents ev = hover_at({500, 300});
        ev.scroll_y = c.scroll;
        baked_pointer_frame(*app, rect, ev, true);
        EXPECT_FLOAT_EQ(app->camera_3d.distance, c.want);
    }
    // Not hovered: no zoom.
    BakedViewEvents away;
    away.scroll_y = 300.0f;
    baked_pointer_frame(*app, rect, away, true);
    EXPECT_FLOAT_EQ(app->camera_3d.distance, 100.0f * std::exp(-0.22f));
}

TEST_F(BakedView, PressesStartOrbitOrPanIn3D) {
    install(true);
    struct Case {
        bool primary, secondary, middle, shift;
        bool want_orbit;
    };
    // Only the primary button without shift orbits. With shift, or with the secondary or middle
    // button, the press pans.
    for (const Case c :
         {Case{true, false, false, false, true}, Case{true, false, false, true, false},
          Case{false, true, false, false, false}, Case{false, false, true, false, false}}) {
        // Dropping the gesture of the previous case makes sure that the one found below was
        // started by this case's press.
        app->interaction.reset();
        BakedViewEvents ev = hover_at({500, 300});
        ev.primary_pressed = c.primary;
        ev.secondary_pressed = c.secondary;
        ev.middle_pressed = c.middle;
        ev.shift = c.shift;
        baked_pointer_frame(*app, rect, ev, true);
        ASSERT_TRUE(app->interaction);
        EXPECT_EQ(std::holds_alternative<gesture::Orbit3D>(*app->interaction), c.want_orbit);
        EXPECT_EQ(std::holds_alternative<gesture::Pan3D>(*app->interaction), !c.want_orbit);
    }
    // A pan moves the target, not the angles; the release ends it.
    const Camera3D before = app->camera_3d;
    // The gesture still held is the pan from the last case. These events are not hovered, so the
    // drag also shows that a held gesture goes on without the pointer being over the view.
    BakedViewEvents drag;
    drag.pointer_delta = {40.0f, 0.0f};
    baked_pointer_frame(*app, rect, drag, true);
    EXPECT_NE(app->camera_3d.target.x, before.target.x);
    EXPECT_EQ(app->camera_3d.yaw, before.yaw);
    drag.primary_released = true;
    baked_pointer_frame(*app, rect, drag, true);
    EXPECT_FALSE(app->interaction);
}

TEST_F(BakedView, OrbitKeepsPitchWithinItsLimit) {
    install(true);
    app->interaction = gesture::Orbit3D{};
    // The second drag starts from the limit the first one reached and swings to the other side.
    // The limit of 1.48 radians lies just short of a quarter turn, about 1.571, where the camera
    // would look straight up or down.
    for (const float dy : {1e5f, -1e5f}) {
        BakedViewEvents ev;  // the pointer may leave the view while held
        ev.pointer_delta = {10.0f, dy};
        baked_pointer_frame(*app, rect, ev, true);
        EXPECT_FLOAT_EQ(std::fabs(app->camera_3d.pitch), 1.48f);
    }
}

TEST_F(BakedView, Zoom2DKeepsThePointAndStopsAtTheLimit) {
    install(false);
    app->camera_2d = {{3.0f, -2.0f}, 20.0f};
    const glm::vec2 p{700.0f, 200.0f};
    const glm::vec2 centre = (rect.min + rect.max) * 0.5f;
    // This is the screen to world mapping that the zoom must keep fixed under the pointer; y is
    // subtracted because screen y grows downwards. Here p is (200, -150) from the centre, so at
    // zoom 20 and pan (3, -2) it lies over (13, 5.5).
    const auto world_at = [&](const Camera2D& c) {
        return glm::vec2{c.pan.x + (p.x - centre.x) / c.zoom, c.pan.y - (p.y - centre.y) / c.zoom};
    };
    const glm::vec2 before = world_at(app->camera_2d);
    BakedViewEvents ev = hover_at(p);
    ev.scroll_y = 150.0f;
    baked_pointer_frame(*app, rect, ev, false);
    EXPECT_GT(app->camera_2d.zoom, 20.0f);
    EXPECT_NEAR(world_at(app->camera_2d).x, before.x, 1e-4f);
    EXPECT_NEAR(world_at(app->camera_2d).y, before.y, 1e-4f);

    // At the top zoom, zooming in more leaves zoom and pan alone.
    app->camera_2d.zoom = 180.0f;
    const glm::vec2 pan = app->camera_2d.pan;
    baked_pointer_frame(*app, rect, ev, false);
    EXPECT_EQ(app->camera_2d.zoom, 180.0f);
    EXPECT_EQ(app->camera_2d.pan, pan);

    // Any press pans; the pan follows the pointer.
    ev = hover_at(p);
    ev.secondary_pressed = true;
    baked_pointer_frame(*app, rect, ev, false);
    ASSERT_TRUE(app->interaction);
    EXPECT_TRUE(std::holds_alternative<gesture::Pan>(*app->interaction));
    BakedViewEvents move;
    move.pointer_delta = {36.0f, -18.0f};
    baked_pointer_frame(*app, rect, move, false);
    // Pointer travel is divided by the zoom to give world units: 36 points at zoom 180 are 0.2.
    // The pan moves against the pointer in x, so the picture moves with it.
    EXPECT_FLOAT_EQ(app->camera_2d.pan.x, pan.x - 36.0f / 180.0f);
    EXPECT_FLOAT_EQ(app->camera_2d.pan.y, pan.y - 18.0f / 180.0f);
}

TEST_F(BakedView, FrameIndexIsClampedToTheAnimation) {
    struct Case {
        float playhead;
        std::size_t frames, want;
    };
    // A playhead is cut down to its whole frame, 9.7 to 9, and held between 0 and the last frame.
    // NaN gives frame 0. Converting NaN or 1e30 straight to an integer is undefined in C++, so the
    // limits have to apply before the conversion.
    for (const Case c : {Case{9.7f, 10, 9}, Case{0.0f, 10, 0}, Case{25.0f, 10, 9},
                         Case{-3.0f, 10, 0}, Case{std::nanf(""), 10, 0}, Case{1e30f, 1, 0}}) {
        EXPECT_EQ(baked_frame_index(c.playhead, c.frames), c.want) << c.playhead;
    }
}

TEST_F(BakedView, RendersOnlyWhenTheKeyChanges) {
    for (const bool is_3d : {false, true}) {
        SCOPED_TRACE(is_3d);
        install(is_3d);
        const RenderSize3D size = baked_render_size(rect);
        EXPECT_EQ(size.width, 800u);
        EXPECT_EQ(size.height, 600u);
        EXPECT_TRUE(refresh_view_texture_baked(*app, 9, size));
        EXPECT_FALSE(refresh_view_texture_baked(*app, 9, size));
        EXPECT_TRUE(refresh_view_texture_baked(*app, 3, size));
        // Every display option is part of the key, in 2D too (where the 3D
        // ones change nothing drawn).
        const auto flips = [&](auto change) {
            // Frame and size stay the same here, so a render can only come from the change just
            // made. Each call compares with the key left by the call before, which makes the order
            // of the checks matter.
            change();
            return refresh_view_texture_baked(*app, 3, size);
        };
        EXPECT_TRUE(flips([&] { app->show_starfield = !app->show_starfield; }));
        EXPECT_TRUE(flips([&] { app->show_grid_3d = !app->show_grid_3d; }));
        EXPECT_TRUE(flips([&] { app->cutaway_3d = !app->cutaway_3d; }));
        EXPECT_TRUE(flips([&] { app->cut_plane_z += 1.0f; }));
        // In 2D this adds zero, so the key is unchanged and no render may happen. The zoom below
        // does the same in 3D by multiplying with 1.
        EXPECT_TRUE(flips([&] { app->camera_3d.yaw += is_3d ? 0.1f : 0.0f; }) == is_3d);
        EXPECT_TRUE(flips([&] { app->camera_2d.zoom *= is_3d ? 1.0f : 1.5f; }) == !is_3d);
        EXPECT_TRUE(flips([&] { app->bake_generation += 1; }));
        EXPECT_EQ(app->baked_canvas.width, 800u);
    }
    // Sizes outside the bounds.
    EXPECT_EQ(baked_render_size({{0, 0}, {10, 5000}}).width, 64u);
    // Width is held to at least 64 and height to at most 2560. In the next line a NaN height must
    // not disturb the width, which is cut from 9000 to 4096.
    EXPECT_EQ(baked_render_size({{0, 0}, {10, 5000}}).height, 2560u);
    EXPECT_EQ(baked_render_size({{0, 0}, {9000, std::nanf("")}}).width, 4096u);
}

TEST_F(BakedView, TitlePlate) {
    const BakedAnimation a = small_animation(12, true);
    const std::string t = baked_title_text(a);
    EXPECT_EQ(t, "PRE-RENDERED 3D · 'Cloud' (12f @ 30 FPS) · ZERO PHYSICS");
    // The width counts bytes, not characters. The title has 55 characters but 57 bytes, as each
    // "·" takes two, giving 6.8 * 57 + 20 = 407.6. With only 200 available the plate is held to
    // 176.
    EXPECT_FLOAT_EQ(baked_title_width(t, 2000.0f), 6.8f * static_cast<float>(t.size()) + 20.0f);
    EXPECT_FLOAT_EQ(baked_title_width(t, 200.0f), 176.0f);
}

TEST_F(BakedView, DockRequestsRunInOrderLeavingLast) {
    stage(test::small_scene(1, 1));
    install(false);
    // The camera starts far from the cloud, so a pan near -0.2 afterwards can only come from the
    // fit.
    app->camera_2d = {{500.0f, 500.0f}, 3.0f};
    refresh_view_texture_baked(*app, 0, baked_render_size(rect));
    BakedDockRequests all;
    all.export_mp4 = all.save_replay = all.export_html = all.export_png = all.fit_camera =
        all.leave_playback = true;
    run_baked_dock_requests(*app, all);
    // The replay was saved and the PNG taken while still in playback; the
    // camera fitted to the replay; then playback left.
    EXPECT_EQ(app->saved_replays.size(), 1u);
    ASSERT_TRUE(app->toast);
    // The toast left at the end is the one about the PNG, so neither fitting the camera nor
    // leaving playback may replace it with a message of its own.
    EXPECT_NE(app->toast->text.find(".png"), std::string::npos) << app->toast->text;
    EXPECT_NEAR(app->camera_2d.pan.x, 0.4f * 24.5f - 10.0f, 1e-3f);
    EXPECT_EQ(app->run_mode, RunMode::Staging);

    // Nothing asked, nothing done.
    app->run_mode = RunMode::Playback;
    run_baked_dock_requests(*app, BakedDockRequests{});
    EXPECT_EQ(app->run_mode, RunMode::Playback);
}

}  // namespace
}  // namespace quilm
