// The 2D view's picture: what makes it render again and what does not (a
// sink that counts uploads stands in for the GUI's textures), the image
// size limits, the trails flag, the live GIF frames, and whole headless
// frames that draw the one texture over the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_fixture.hpp"
#include "view/view2d.hpp"
#include "view/view2d_render.hpp"

namespace quilm {
namespace {

// A texture sink that counts what it is asked to do.
struct Uploads {
    int created = 0, updated = 0, released = 0;
    // One entry goes in for each create or update, in call order, so back() is the size of the
    // latest picture uploaded.
    std::vector<ViewImageSize> sizes;
    // Releases are left out, so the difference of two totals is the number of pictures uploaded in
    // between.
    int total() const { return created + updated; }
};

// Each callback holds its own shared_ptr to the log, so the counters stay alive as long as the app
// keeps the callbacks, while the fixture reads the same object.
AppServices counting_services(test::ManualClock& clock, std::shared_ptr<Uploads> log) {
    AppServices s = test::test_services(clock);
    s.textures.create = [log](const RgbaImageView& img) {
        ++log->created;
        log->sizes.push_back({img.width, img.height});
        // The view must hand over exactly one element per pixel, with no row padding. Widening the
        // width first keeps the product from being worked out in a narrower type.
        EXPECT_EQ(img.pixels.size(), std::size_t{img.width} * img.height);
        // The number is arbitrary, but the update check below and the search through the draw
        // commands in the whole-frame test both rely on it.
        return std::optional<TextureHandle>(41);
    };
    s.textures.update = [log](TextureHandle t, const RgbaImageView& img) {
        EXPECT_EQ(t, 41u);  // always the one texture, replaced in place
        ++log->updated;
        log->sizes.push_back({img.width, img.height});
    };
    s.textures.release = [log](TextureHandle) { ++log->released; };
    return s;
}

class View2DRender : public testing::TempHome {
  protected:
    // The snapshot is pushed before the scene is replaced, so every test starts with one undo
    // entry, which the drag test counts on. The world is rebuilt last because it has to be made
    // from the new scene.
    void SetUp() override {
        TempHome::SetUp();
        app = std::make_unique<QuillmereApp>(counting_services(clock, log));
        SceneSpec s = test::small_scene(1, 1);
        app->push_undo(app->snapshot());
        app->scene = std::move(s);
        app->rebuild_staging_world();
    }
    // Returns whether the view really rendered; false means the picture already on the texture was
    // kept.
    bool render() { return refresh_view_texture_2d(*app, size); }

    // Members are destroyed in reverse order, so the app goes before the clock and the log that
    // its services were built from.
    test::ManualClock clock;
    std::shared_ptr<Uploads> log = std::make_shared<Uploads>();
    std::unique_ptr<QuillmereApp> app;
    ViewImageSize size{320, 200};
};

// The cases run in order on one app and their changes add up; none is undone. Each row is
// therefore judged against the picture left by the row before it, and moving a row can change what
// it tests.
TEST_F(View2DRender, RendersOnlyWhenWhatItShowsChanged) {
    using Change = std::function<void(QuillmereApp&, ViewImageSize&)>;
    struct Case {
        const char* what;
        Change change;
        bool renders;
    };
    // The pan rows show that the comparison is exact, with no tolerance: zoom is in pixels per
    // world unit, so 0.01 / zoom is a hundredth of a pixel, and still it must render.
    const Case cases[] = {
        {"nothing changed", [](QuillmereApp&, ViewImageSize&) {}, false},
        {"a pan by one ulp",
         [](QuillmereApp& a, ViewImageSize&) {
             a.camera_2d.pan.x = std::nextafter(a.camera_2d.pan.x, 1.0f);
         },
         true},
        {"a sub-pixel pan",
         [](QuillmereApp& a, ViewImageSize&) { a.camera_2d.pan.y += 0.01f / a.camera_2d.zoom; },
         true},
        {"a zoom", [](QuillmereApp& a, ViewImageSize&) { a.camera_2d.zoom *= 1.001f; }, true},
        {"the channel",
         [](QuillmereApp& a, ViewImageSize&) { a.vis_channel = VisChannel::Temperature; }, true},
        {"the starfield", [](QuillmereApp& a, ViewImageSize&) { a.show_starfield = false; }, true},
        {"the image size", [](QuillmereApp&, ViewImageSize& s) { s.width += 1; }, true},
        {"a change of the particles",
         [](QuillmereApp& a, ViewImageSize&) { a.world_2d.mark_host_changed(); }, true},
        {"a new world", [](QuillmereApp& a, ViewImageSize&) { a.rebuild_staging_world(); }, true},
        {"a cleared key", [](QuillmereApp& a, ViewImageSize&) { a.render_key_2d.reset(); }, true},
        {"trails asked for while staging",
         [](QuillmereApp& a, ViewImageSize&) { a.show_motion_trails = true; }, false},
        {"a paused run of the same world",
         [](QuillmereApp& a, ViewImageSize&) {
             // The trails flag is still set from the row above. Leaving staging would turn the
             // trails on if the run were moving; because it is paused they stay off and the
             // picture stays valid.
             a.run_mode = RunMode::Live;
             a.paused = true;
         },
         false},
    };
    // The first render creates the texture and sets the state that the "nothing changed" row is
    // compared with.
    ASSERT_TRUE(render());
    EXPECT_EQ(log->created, 1);
    ASSERT_TRUE(app->viewport_texture);
    for (const Case& c : cases) {
        const int before = log->total();
        c.change(*app, size);
        EXPECT_EQ(render(), c.renders) << c.what;
        EXPECT_EQ(log->total() - before, c.renders ? 1 : 0) << c.what;
        // Rendering again with no further change shows that the new state was remembered, not
        // merely noticed.
        EXPECT_FALSE(render()) << c.what << ": a second frame is not drawn again";
    }
    EXPECT_EQ(log->created, 1);  // one texture, updated in place from then on
    // Only one row widens the image, 320 + 1 = 321, and the later rows that render keep that
    // width.
    EXPECT_EQ(log->sizes.back(), (ViewImageSize{321, 200}));
}

// The trails need both the flag and an unpaused live run. The test takes away one condition at a
// time: staging first, then the pause, then the flag.
TEST_F(View2DRender, TrailsOnlyWhileTheRunMoves) {
    app->show_motion_trails = true;
    EXPECT_FALSE(motion_trails_on(*app));
    app->launch();
    EXPECT_TRUE(motion_trails_on(*app));
    ASSERT_TRUE(render());
    EXPECT_TRUE(app->render_key_2d->motion_trails);
    // Pausing turns the trails off, so the next frame renders without the
    // fade of the last moving picture.
    app->paused = true;
    EXPECT_FALSE(motion_trails_on(*app));
    // Nothing but the pause has changed since the last render, so it is the trails entry of the
    // key going from true to false that asks for this picture.
    EXPECT_TRUE(render());
    EXPECT_FALSE(app->render_key_2d->motion_trails);
    app->show_motion_trails = false;
    app->paused = false;
    EXPECT_FALSE(motion_trails_on(*app));
}

// Width is held to 64..4096 and height to 64..2560, after rounding to the nearest whole number:
// 99.6 becomes 100, while 63.4 becomes 63 and is then raised to 64. NaN needs care because it
// passes through std::clamp unchanged; here it must end at the lower limit.
TEST_F(View2DRender, TheImageSizeIsRoundedAndHeldWithinItsLimits) {
    struct Case {
        glm::vec2 points;
        ViewImageSize want;
    };
    const Case cases[] = {
        {{1162.0f, 846.0f}, {1162, 846}},   {{100.4f, 99.6f}, {100, 100}},
        {{5000.0f, 3000.0f}, {4096, 2560}}, {{10.0f, 63.4f}, {64, 64}},
        {{4096.4f, 2560.6f}, {4096, 2560}}, {{NAN, -5.0f}, {64, 64}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view_image_size(c.points), c.want) << c.points.x << " x " << c.points.y;
    }
}

// A frame is due once the run is at least four steps past the last frame taken. Frames come at
// steps 4, 8 and 30; step 6 is only two past 4, and the jump from 8 to 30 still gives one frame,
// not five.
TEST_F(View2DRender, LiveGifFramesOnlyWhileTheRunMovesAndOncePerRender) {
    struct Step {
        const char* what;
        RunMode mode;
        bool paused;
        std::uint64_t steps;
        std::size_t frames;  // held after this render
    };
    const Step steps[] = {
        {"staging", RunMode::Staging, false, 0, 0},
        {"paused", RunMode::Live, true, 8, 0},
        {"running, four steps on", RunMode::Live, false, 4, 1},
        {"two steps later", RunMode::Live, false, 6, 1},
        {"four after the last frame", RunMode::Live, false, 8, 2},
        {"many steps between two renders", RunMode::Live, false, 30, 3},
        {"paused again", RunMode::Live, true, 40, 3},
    };
    app->gif.gif_recording = true;
    for (const Step& s : steps) {
        app->run_mode = s.mode;
        app->paused = s.paused;
        app->world_2d.step_count = s.steps;
        // Without the reset, a row that alters only the step count would find its picture still
        // valid, and render() would return false.
        app->render_key_2d.reset();  // a fresh render each time
        ASSERT_TRUE(render()) << s.what;
        EXPECT_EQ(app->gif.gif_frames.size(), s.frames) << s.what;
    }
    // A frame is taken only when the view renders.
    app->world_2d.step_count = 80;
    app->paused = false;
    app->render_key_2d.reset();
    EXPECT_TRUE(render());
    EXPECT_EQ(app->gif.gif_frames.size(), 4u);
    app->world_2d.step_count = 120;
    // Step 120 is forty past the last frame, so one is due, but the step count alone does not make
    // the view render and no frame is taken.
    EXPECT_FALSE(render());
    EXPECT_EQ(app->gif.gif_frames.size(), 4u);
    ASSERT_FALSE(app->gif.gif_frames.empty());
    // At 320 the picture is already under the width limit, so the frame keeps its size.
    EXPECT_EQ(app->gif.gif_frames.back().width, 320);  // 520 wide at most
    EXPECT_EQ(app->gif.gif_frames.back().height, 200);
}

// Steps go 4, 8, up to 480, so each render is due a frame. The 120th ends the recording and
// empties the list, which is why the count can be read only from the toast.
TEST_F(View2DRender, TheHundredTwentiethGifFrameSavesTheRecording) {
    app->gif.gif_recording = true;
    app->run_mode = RunMode::Live;
    for (std::uint64_t k = 1; k <= 120; ++k) {
        app->world_2d.step_count = 4 * k;
        app->render_key_2d.reset();
        render();
    }
    EXPECT_FALSE(app->gif.gif_recording);
    EXPECT_TRUE(app->gif.gif_frames.empty());
    ASSERT_TRUE(app->toast);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test and
    // the path after it may be anything.
    EXPECT_EQ(app->toast->text.rfind("Saved GIF (120 frames): ", 0), 0u) << app->toast->text;
}

TEST_F(View2DRender, WholeFramesDrawTheOneTextureOverTheCanvas) {
    test::HeadlessGui gui(800, 500);
    const PanelRect central = test::default_central_rect(800, 500);
    gui.frame(*app, clock);
    EXPECT_EQ(log->created, 1);
    EXPECT_EQ(log->sizes.back(), (ViewImageSize{442, 426}));
    // The texture is drawn as one rectangle over the whole central area.
    const auto drawn = [] {
        // The draw data belongs to the last finished frame, so the lambda has to be called after
        // gui.frame and before the next one begins.
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; l < dd->CmdListsCount; ++l) {
            const ImDrawList& dl = *dd->CmdLists[l];
            for (const ImDrawCmd& cmd : dl.CmdBuffer) {
                if (cmd.TextureId != reinterpret_cast<ImTextureID>(std::intptr_t{41})) continue;
                // ImGui builds an image from two triangles with indices 0, 1, 2 and 0, 2, 3, so
                // the first index is the top left corner and the third is the bottom right one.
                const ImDrawVert& a = dl.VtxBuffer[dl.IdxBuffer[cmd.IdxOffset]];
                const ImDrawVert& c = dl.VtxBuffer[dl.IdxBuffer[cmd.IdxOffset + 2]];
                return std::pair{ImVec2(a.pos.x, a.pos.y), ImVec2(c.pos.x, c.pos.y)};
            }
        }
        // With no matching command the result is a rectangle at -1, which fails the comparisons
        // below instead of passing unnoticed.
        return std::pair{ImVec2(-1, -1), ImVec2(-1, -1)};
    };
    auto [lo, hi] = drawn();
    EXPECT_EQ(lo.x, central.min.x);
    EXPECT_EQ(lo.y, central.min.y);
    EXPECT_EQ(hi.x, central.max.x);
    EXPECT_EQ(hi.y, central.max.y);

    // A still staged scene is not uploaded again; a wheel notch over the
    // view zooms and renders once.
    gui.frame(*app, clock);
    gui.frame(*app, clock);
    EXPECT_EQ(log->total(), 1);
    // The pointer enters the view one frame ahead of the wheel. The total of 2 below covers both
    // frames, so the hover alone must not upload.
    FrameInput in;
    in.pointer = (central.min + central.max) * 0.5f;
    gui.frame(*app, clock, in);
    in.scroll.y = WHEEL_POINTS_PER_NOTCH;
    gui.frame(*app, clock, in);
    EXPECT_NEAR(app->camera_2d.zoom, 12.5f * std::exp(0.0022f * WHEEL_POINTS_PER_NOTCH), 1e-3f);
    EXPECT_EQ(log->total(), 2);
    EXPECT_EQ(log->created, 1);
    // The same input is used again, so a scroll left in it would zoom once more.
    in.scroll.y = 0;
    gui.frame(*app, clock, in);
    EXPECT_EQ(log->total(), 2);
    std::tie(lo, hi) = drawn();
    EXPECT_EQ(hi.x, central.max.x);  // drawn again from the kept texture
}

TEST_F(View2DRender, WholeFramesDragABodyAndPanThroughTheToolkit) {
    test::HeadlessGui gui(800, 500);
    gui.frame(*app, clock);
    const PanelRect central = test::default_central_rect(800, 500);
    // The mapping is taken before any gesture. It still holds for the pan below, since dragging a
    // body leaves the camera alone.
    const ViewMapping2D m = view_mapping_2d(central.min, central.max, app->camera_2d);
    const glm::vec2 plate = m.to_screen({6.0f, 0.0f});
    FrameInput in;
    in.pointer = plate;
    gui.frame(*app, clock, in);
    // Press, motion and release go in separate frames, as a real drag would arrive.
    in.pointer_events = {{PointerButton::Primary, true, plate}};
    gui.frame(*app, clock, in);
    ASSERT_TRUE(app->interaction);
    EXPECT_TRUE(std::holds_alternative<gesture::DragTarget>(*app->interaction));
    in.pointer_events.clear();
    in.pointer = plate + glm::vec2(25.0f, -50.0f);  // 2 cm right, 4 cm up
    gui.frame(*app, clock, in);
    in.pointer_events = {{PointerButton::Primary, false, *in.pointer}};
    gui.frame(*app, clock, in);
    EXPECT_FALSE(app->interaction);
    // At a zoom of 12.5 pixels per cm, 25 pixels are 2 cm and 50 are 4 cm. Screen y grows
    // downwards, so -50 raises the body: (6, 0) becomes (8, 4).
    EXPECT_NEAR(app->scene.targets[0].x, 8.0f, 1e-4f);
    EXPECT_NEAR(app->scene.targets[0].y, 4.0f, 1e-4f);
    // One entry comes from SetUp and one from the drag, however many frames the drag took.
    EXPECT_EQ(app->undo_stack.size(), 2u);

    // The middle button pans the view by the pointer's motion, pressed on
    // empty space below the dock that hangs from the view's top.
    const glm::vec2 empty = m.to_screen({-12.0f, -10.0f});
    in.pointer_events.clear();
    in.pointer = empty;
    gui.frame(*app, clock, in);
    in.pointer_events = {{PointerButton::Middle, true, empty}};
    gui.frame(*app, clock, in);
    in.pointer_events.clear();
    in.pointer = empty + glm::vec2(50.0f, 25.0f);
    gui.frame(*app, clock, in);
    // The camera moves against the pointer so that the scene follows it: 50 / 12.5 gives -4 in x,
    // and 25 pixels down gives +2 in y.
    EXPECT_NEAR(app->camera_2d.pan.x, -4.0f, 1e-4f);
    EXPECT_NEAR(app->camera_2d.pan.y, 2.0f, 1e-4f);
    in.pointer_events = {{PointerButton::Middle, false, *in.pointer}};
    gui.frame(*app, clock, in);
    EXPECT_FALSE(app->interaction);
}

}  // namespace
}  // namespace quilm
