// The 3D view as the frame draws it: what makes it render again and what
// does not (a sink that counts uploads stands in for the GUI's textures),
// the image size, the live GIF frames, whole headless frames that draw the
// one texture over the central area and orbit through the toolkit, the
// overlays found on screen by their text, and F12 writing the 3D picture
// as a PNG that pngcheck and Pillow read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/overlay3d_geometry.hpp"
#include "app/view3d_render.hpp"
#include "record/image_checks.hpp"
#include "view/view3d.hpp"

namespace quilm {
namespace {

// A texture sink that counts what it is asked to do.
struct Uploads {
    // Only creates and updates are counted here; the release callback stays the one test_services
    // supplies.
    int created = 0, updated = 0;
    std::vector<RenderSize3D> sizes;
    int total() const { return created + updated; }
};

// The callbacks share ownership of the log with the fixture, so tests read the counts while the
// app holds the services.
AppServices counting_services(test::ManualClock& clock, std::shared_ptr<Uploads> log) {
    AppServices s = test::test_services(clock);
    s.textures.create = [log](const RgbaImageView& img) {
        ++log->created;
        log->sizes.push_back({img.width, img.height});
        EXPECT_EQ(img.pixels.size(), std::size_t{img.width} * img.height);
        // Any fixed number would do, as long as the update check and drawn_texture look for the
        // same one.
        return std::optional<TextureHandle>(43);
    };
    s.textures.update = [log](TextureHandle t, const RgbaImageView& img) {
        EXPECT_EQ(t, 43u);  // always the one texture, replaced in place
        ++log->updated;
        log->sizes.push_back({img.width, img.height});
    };
    return s;
}

class View3D : public testing::TempHome {
  protected:
    // The switch to 3D comes before the rebuild so that the staged scene fills world_3d. As in any
    // later edit, the scene must be in place before the world is built from it.
    void SetUp() override {
        TempHome::SetUp();
        app = std::make_unique<QuillmereApp>(counting_services(clock, log));
        app->set_sim_dimension(true);
        app->push_undo(app->snapshot());
        app->scene = test::small_scene(1, 1);
        app->rebuild_staging_world();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to index
        // into an empty world.
        ASSERT_GT(app->world_3d.size(), 0u);
    }
    bool render() { return refresh_view_texture_3d(*app, size); }

    test::ManualClock clock;
    std::shared_ptr<Uploads> log = std::make_shared<Uploads>();
    std::unique_ptr<QuillmereApp> app;
    RenderSize3D size{320, 200};
};

// Changes pile up from row to row on one app, so each expectation concerns only the step from the
// row before.
TEST_F(View3D, RendersOnlyWhenWhatItShowsChanged) {
    using Change = std::function<void(QuillmereApp&, RenderSize3D&)>;
    struct Case {
        const char* what;
        Change change;
        bool renders;
    };
    // Two kinds of row that must not render are the lens angle and the 2D camera, neither of which
    // is part of what is compared. The cut plane is compared even while the cutaway is closed, so
    // moving it costs a render.
    const Case cases[] = {
        {"nothing changed", [](QuillmereApp&, RenderSize3D&) {}, false},
        {"the lens angle", [](QuillmereApp& a, RenderSize3D&) { a.camera_3d.fov_deg = 70.0f; },
         false},
        {"a yaw by one ulp",
         [](QuillmereApp& a, RenderSize3D&) {
             // The smallest possible step of a float must count, so angles are compared exactly
             // and a slow orbit never sticks.
             a.camera_3d.yaw = std::nextafter(a.camera_3d.yaw, 10.0f);
         },
         true},
        {"the pitch", [](QuillmereApp& a, RenderSize3D&) { a.camera_3d.pitch += 0.01f; }, true},
        {"the distance", [](QuillmereApp& a, RenderSize3D&) { a.camera_3d.distance *= 1.01f; },
         true},
        {"the target", [](QuillmereApp& a, RenderSize3D&) { a.camera_3d.target.z += 0.1f; }, true},
        {"the cut plane while the cutaway is closed",
         [](QuillmereApp& a, RenderSize3D&) { a.cut_plane_z = 3.0f; }, true},
        {"the cutaway", [](QuillmereApp& a, RenderSize3D&) { a.cutaway_3d = true; }, true},
        {"the grid", [](QuillmereApp& a, RenderSize3D&) { a.show_grid_3d = false; }, true},
        {"the starfield", [](QuillmereApp& a, RenderSize3D&) { a.show_starfield = false; }, true},
        {"the channel",
         [](QuillmereApp& a, RenderSize3D&) { a.vis_channel = VisChannel::Temperature; }, true},
        {"the image size", [](QuillmereApp&, RenderSize3D& s) { s.height += 1; }, true},
        {"a change of the particles",
         [](QuillmereApp& a, RenderSize3D&) { a.world_3d.mark_host_changed(); }, true},
        {"a new world", [](QuillmereApp& a, RenderSize3D&) { a.rebuild_staging_world(); }, true},
        {"a cleared key", [](QuillmereApp& a, RenderSize3D&) { a.render_key_3d.reset(); }, true},
        {"the 2D camera", [](QuillmereApp& a, RenderSize3D&) { a.camera_2d.zoom *= 2.0f; }, false},
        {"a paused run of the same world",
         [](QuillmereApp& a, RenderSize3D&) {
             // Going from staging to a paused run changes the mode but not the particles, so the
             // staged picture is still right.
             a.run_mode = RunMode::Live;
             a.paused = true;
         },
         false},
    };
    // This first picture is what the "nothing changed" row must find still valid.
    ASSERT_TRUE(render());
    EXPECT_EQ(log->created, 1);
    ASSERT_TRUE(app->viewport_texture);
    for (const Case& c : cases) {
        const int before = log->total();
        c.change(*app, size);
        EXPECT_EQ(render(), c.renders) << c.what;
        EXPECT_EQ(log->total() - before, c.renders ? 1 : 0) << c.what;
        // If the key were not stored after a render, the same change would be seen again and this
        // second call would render.
        EXPECT_FALSE(render()) << c.what << ": a second frame is not drawn again";
    }
    EXPECT_EQ(log->created, 1);  // one texture, updated in place from then on
    // The image size row adds one to the height, 200 + 1 = 201, and no later row alters it.
    EXPECT_EQ(log->sizes.back(), (RenderSize3D{320, 201}));
    // The picture on the texture is the canvas's.
    EXPECT_EQ(app->canvas_3d.width, 320u);
    EXPECT_EQ(app->canvas_3d.height, 201u);
}

// Keys are built here without rendering, so the comparison is tested by itself.
TEST_F(View3D, TheKeyIgnoresOnlyTheLens) {
    const RenderKey3D a = current_render_key_3d(*app, size);
    app->camera_3d.fov_deg = 10.0f;
    EXPECT_EQ(current_render_key_3d(*app, size), a);
    // A NaN in the camera still matches the same NaN: no render every frame.
    app->camera_3d.yaw = std::nanf("");
    const RenderKey3D b = current_render_key_3d(*app, size);
    // The yaw has gone from a number to NaN, and that must count as a change.
    EXPECT_FALSE(b == a);
    // Under ordinary float comparison NaN differs from itself, and a key holding one would never
    // match. The view would then render on every frame, so equality of keys has to accept the same
    // NaN.
    EXPECT_EQ(current_render_key_3d(*app, size), b);
}

// The limits are 64..4096 across and 64..2560 down, applied to the rounded size. NaN and negative
// sizes, which have no sensible rounding, end at 64.
TEST_F(View3D, TheImageSizeIsRoundedAndHeldWithinItsLimits) {
    struct Case {
        glm::vec2 points;
        RenderSize3D want;
    };
    const Case cases[] = {
        {{1162.0f, 846.0f}, {1162, 846}},   {{100.4f, 99.6f}, {100, 100}},
        {{5000.0f, 3000.0f}, {4096, 2560}}, {{10.0f, 63.4f}, {64, 64}},
        {{NAN, -5.0f}, {64, 64}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_size_3d(c.points), c.want) << c.points.x << " x " << c.points.y;
    }
}

// The paused render at step 8 takes nothing. The loop then runs from step 12 to step 488 in fours,
// so each of its 120 renders is due one frame.
TEST_F(View3D, LiveGifFramesOnlyWhileTheRunMovesAndTheHundredTwentiethSaves) {
    app->gif.gif_recording = true;
    app->world_3d.step_count = 8;
    app->run_mode = RunMode::Live;
    app->paused = true;
    ASSERT_TRUE(render());
    EXPECT_TRUE(app->gif.gif_frames.empty());
    app->paused = false;
    for (std::uint64_t k = 1; k <= 120; ++k) {
        app->world_3d.step_count = 8 + 4 * k;
        // A frame is taken only in a render, so the world has to be marked as changed on every
        // pass for the count to reach 120.
        app->world_3d.mark_host_changed();  // a step changes the world
        ASSERT_TRUE(render());
        // The frames are looked at now because the last pass empties the list when it saves.
        if (k == 1) {
            ASSERT_EQ(app->gif.gif_frames.size(), 1u);
            EXPECT_EQ(app->gif.gif_frames[0].width, 320);
        }
    }
    EXPECT_FALSE(app->gif.gif_recording);
    EXPECT_TRUE(app->gif.gif_frames.empty());
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text.rfind("Saved GIF (120 frames): ", 0), 0u) << app->toast->text;
}

// The textured rectangle of the last frame drawn with the view's texture.
std::pair<ImVec2, ImVec2> drawn_texture() {
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList& dl = *dd->CmdLists[l];
        for (const ImDrawCmd& cmd : dl.CmdBuffer) {
            if (cmd.TextureId != reinterpret_cast<ImTextureID>(std::intptr_t{43})) continue;
            // The image's six indices run 0, 1, 2, 0, 2, 3 around the rectangle, so entries 0 and
            // 2 are opposite corners.
            const ImDrawVert& a = dl.VtxBuffer[dl.IdxBuffer[cmd.IdxOffset]];
            const ImDrawVert& c = dl.VtxBuffer[dl.IdxBuffer[cmd.IdxOffset + 2]];
            return {ImVec2(a.pos.x, a.pos.y), ImVec2(c.pos.x, c.pos.y)};
        }
    }
    return {ImVec2(-1, -1), ImVec2(-1, -1)};
}

TEST_F(View3D, WholeFramesDrawTheOneTextureAndOrbitThroughTheToolkit) {
    test::HeadlessGui gui(900, 560);
    const PanelRect central = test::default_central_rect(900, 560);
    gui.frame(*app, clock);
    EXPECT_EQ(log->created, 1);
    // The casts cut off a fraction where the view rounds, so this expectation suits a central area
    // measured in whole points.
    EXPECT_EQ(log->sizes.back(), (RenderSize3D{static_cast<std::uint32_t>(central.size().x),
                                               static_cast<std::uint32_t>(central.size().y)}));
    auto [lo, hi] = drawn_texture();
    EXPECT_EQ(lo.x, central.min.x);
    EXPECT_EQ(lo.y, central.min.y);
    EXPECT_EQ(hi.x, central.max.x);
    EXPECT_EQ(hi.y, central.max.y);
    // A still staged scene is not uploaded again, and the banner says how
    // to work the view.
    gui.frame(*app, clock);
    EXPECT_EQ(log->total(), 1);
    EXPECT_TRUE(test::HeadlessGui::find_text("3D VOLUMETRIC STAGING"));
    EXPECT_TRUE(test::HeadlessGui::find_text("Space to Launch"));

    // A primary drag over empty space orbits: one render per frame it
    // moves, none once it stops.
    const glm::vec2 spot = central.min + glm::vec2(40.0f, central.size().y - 160.0f);
    FrameInput in;
    in.pointer = spot;
    gui.frame(*app, clock, in);
    in.pointer_events = {{PointerButton::Primary, true, spot}};
    gui.frame(*app, clock, in);
    ASSERT_TRUE(app->interaction);
    EXPECT_TRUE(std::holds_alternative<gesture::Orbit3D>(*app->interaction));
    // Angles and uploads are noted after the press, so what follows measures the motion alone.
    const float yaw = app->camera_3d.yaw, pitch = app->camera_3d.pitch;
    const int uploads = log->total();
    in.pointer_events.clear();
    in.pointer = spot + glm::vec2(20.0f, 10.0f);
    gui.frame(*app, clock, in);
    // Twenty points to the right lower the yaw by 0.0085 * 20 = 0.17, and ten points down raise
    // the pitch by 0.0075 * 10 = 0.075.
    EXPECT_NEAR(app->camera_3d.yaw, yaw - 0.0085f * 20.0f, 1e-5f);
    EXPECT_NEAR(app->camera_3d.pitch, pitch + 0.0075f * 10.0f, 1e-5f);
    EXPECT_EQ(log->total(), uploads + 1);
    in.pointer_events = {{PointerButton::Primary, false, *in.pointer}};
    gui.frame(*app, clock, in);
    EXPECT_FALSE(app->interaction);
    // The input is reused, so the release has to be cleared or it would be sent again.
    in.pointer_events.clear();
    gui.frame(*app, clock, in);
    // Neither the frame with the release nor the idle one after it may upload, since the camera no
    // longer moves.
    EXPECT_EQ(log->total(), uploads + 1);
    std::tie(lo, hi) = drawn_texture();
    EXPECT_EQ(hi.x, central.max.x);  // drawn again from the kept texture
}

TEST_F(View3D, TheProbeReadsTheParticleUnderThePointerAndThePin) {
    test::HeadlessGui gui(1280, 720);
    const PanelRect central = test::default_central_rect(1280, 720);
    gui.frame(*app, clock);
    const ViewRect3D rect{central.min, central.max};
    // Aim at a particle of the plate.
    std::size_t plate = 0;
    while (app->world_3d.material[plate] != mat::RHA) ++plate;
    // The particle is projected with the camera and rectangle of the frame just drawn, which puts
    // the pointer exactly over it. The result is empty when there is no screen position, hence the
    // check before it is used.
    const std::optional<glm::vec2> at =
        project_to_view(app->camera_3d, rect, app->world_3d.pos[plate]);
    ASSERT_TRUE(at);
    FrameInput in;
    in.pointer = *at;
    gui.frame(*app, clock, in);
    gui.frame(*app, clock, in);
    EXPECT_TRUE(test::HeadlessGui::find_text("3D PROBE (I:Pin)"));
    EXPECT_TRUE(test::HeadlessGui::find_text("RHA Steel [ELASTIC SOLID]"));
    // Hovering alone must not show the pin's label, so finding it later proves that the pin was
    // used.
    EXPECT_FALSE(test::HeadlessGui::find_text("[3D PIN · I]"));
    // Pinned, the probe stays when the pointer leaves the view; a pin past
    // the particle count is ignored.
    app->pinned_particle_3d = plate;
    // This point lies outside the central area, so no particle is hovered and the probe can come
    // only from the pin.
    in.pointer = glm::vec2(5.0f, 5.0f);
    gui.frame(*app, clock, in);
    EXPECT_TRUE(test::HeadlessGui::find_text("[3D PIN · I]"));
    // An index can outlive the world it was chosen in. Three past the count must be treated as no
    // pin, not used to read the arrays; with the pointer still outside, the whole probe
    // disappears.
    app->pinned_particle_3d = app->world_3d.size() + 3;
    gui.frame(*app, clock, in);
    EXPECT_FALSE(test::HeadlessGui::find_text("[3D PIN · I]"));
    EXPECT_FALSE(test::HeadlessGui::find_text("3D PROBE"));
}

// With no particles the staging banner and the probe must both stay away, but the view still
// renders its empty picture and creates the texture.
TEST_F(View3D, AnEmptyWorldLeavesTheBannerToTheWelcomeCard) {
    app->clear_scene();
    ASSERT_EQ(app->world_3d.size(), 0u);
    test::HeadlessGui gui(1280, 720);
    gui.frame(*app, clock);
    gui.frame(*app, clock);
    EXPECT_FALSE(test::HeadlessGui::find_text("3D VOLUMETRIC STAGING"));
    EXPECT_FALSE(test::HeadlessGui::find_text("3D PROBE"));
    // Its picture is still drawn (and the triad over it).
    EXPECT_EQ(log->created, 1);
    // The axis label is searched for because it shows that the overlays are still drawn without
    // particles.
    EXPECT_TRUE(test::HeadlessGui::find_text("X"));
}

TEST_F(View3D, F12WritesThePictureOfThe3DView) {
    test::HeadlessGui gui(1000, 640);
    gui.frame(*app, clock);
    gui.frame(*app, clock);
    FrameInput in;
    in.keys.push_back({Key::F12, false, {}});
    gui.frame(*app, clock, in);
    ASSERT_TRUE(app->toast);
    // The path is known only from the toast, so the prefix is checked first and then cut off. A
    // different message would otherwise be taken for a file name.
    const std::string saved = "Saved PNG capture: ";
    ASSERT_EQ(app->toast->text.rfind(saved, 0), 0u) << app->toast->text;
    const std::string path = app->toast->text.substr(saved.size());
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;

    // No frame is drawn after the one with F12, so the canvas still holds the picture that was
    // saved.
    const PixelCanvas3D& c = app->canvas_3d;
    const PanelRect central = test::default_central_rect(1000, 640);
    ASSERT_EQ(c.width, static_cast<std::size_t>(central.size().x));
    ASSERT_EQ(c.height, static_cast<std::size_t>(central.size().y));
    std::string log_text;
    EXPECT_EQ(testing::run_checker("pngcheck -q '" + path + "'", log_text), 0) << log_text;
    std::vector<std::uint8_t> rgb;
    // Alpha is dropped and three bytes are kept per pixel, in canvas order, giving width * height
    // * 3 bytes of raw RGB.
    for (const Rgba8& p : c.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    const std::string expect = testing::scratch_path("view3d_expect.rgb");
    testing::write_bytes(expect, rgb);
    // The script gets the PNG, the raw bytes and the size, which raw bytes cannot tell by
    // themselves. Exit code 0 means a match, and on failure its output goes into the message. The
    // quotes keep paths with spaces in one piece.
    EXPECT_EQ(
        testing::run_checker(
            testing::python() + " '" QUILM_TEST_SOURCE_DIR "/../record/png_check.py' '" + path +
                "' '" + expect + "' " + std::to_string(c.width) + " " + std::to_string(c.height),
            log_text),
        0)
        << log_text;
    std::remove(expect.c_str());
}

}  // namespace
}  // namespace quilm
