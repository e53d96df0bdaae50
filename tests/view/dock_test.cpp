// The floating dock through whole frames of the program, clicked and
// dragged as a person would: where it hangs and when it is absent, Step
// from staging, Start while a bake runs, the tool buttons, the live GIF
// recorded on rendered frames and saved at the second press (read back by
// Pillow), the detonate button that comes and goes with the charges, and
// every slider of the tool row moving the field its tool uses. Then the
// dock alone over a 3D view (its camera row) and over a view as narrow as
// the smallest window leaves, where it must still fit.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/bar_texts.hpp"
#include "app/dock_commands.hpp"
#include "record/image_checks.hpp"
#include "view/dock.hpp"
#include "view/live_view_driver.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view START = "▶ Start";
constexpr std::string_view PAUSE = "⏸ Pause";
constexpr std::string_view RESUME = "▶ Resume";
constexpr std::string_view STEP = "⏭ Step";
constexpr std::string_view EDIT = "↺ Edit";
constexpr std::string_view GIF = "🔴 GIF";
constexpr std::string_view DETONATE = "💥 Det (D)";
constexpr std::string_view RADIUS_HINT = "[ / ]: Radius";

std::string record_script(const char* name) {
    return std::string(QUILM_TEST_SOURCE_DIR) + "/../record/" + name;
}

class Dock : public test::LiveViewDriver {
  protected:
    static std::optional<ImRect> dock_box() {
        const ImGuiWindow* w = ImGui::FindWindowByName(DOCK_ID);
        if (w == nullptr || !w->WasActive) return std::nullopt;
        return w->Rect();
    }
    // A text drawn inside the dock.
    static std::optional<test::TextHit> in_dock(std::string_view text) {
        const auto box = dock_box();
        if (!box) return std::nullopt;
        return test::HeadlessGui::find_text(text, *box);
    }
    void click_in_dock(std::string_view text) {
        const auto hit = in_dock(text);
        ASSERT_TRUE(hit) << text;
        click(hit->rect.GetCenter());
        rest_pointer();
    }
    void stage_small_scene() {
        app->scene = test::small_scene(1, 1);
        app->rebuild_staging_world();
    }
    // The rail of the slider labelled `label`: the sliders draw their label
    // right of the rail.
    std::optional<ImRect> slider_rail(std::string_view label) {
        const auto hit = in_dock(label);
        if (!hit) return std::nullopt;
        const float right = hit->rect.Min.x - ImGui::GetStyle().ItemInnerSpacing.x;
        const float cy = hit->rect.GetCenter().y;
        return ImRect(right - ui_theme::SLIDER_WIDTH, cy - 8, right, cy + 8);
    }
};

TEST_F(Dock, HangsFromTheTopCentreOfTheViewAndIsAbsentUnderAWindow) {
    frames(2);
    const PanelRect view = view_rect();
    auto box = dock_box();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->GetCenter().x, (view.min.x + view.max.x) / 2, 1.0f);
    EXPECT_NEAR(box->Min.y, view.min.y + DOCK_TOP_GAP, 0.5f);
    EXPECT_GE(box->Min.x, view.min.x);
    EXPECT_LE(box->Max.x, view.max.x);
    for (std::string_view label :
         {START, STEP, GIF, std::string_view("⭐ Stars"), std::string_view("⌖ Fit")})
        EXPECT_TRUE(in_dock(label)) << label;
    for (LiveTool t : {LiveTool::Interact, LiveTool::MatterBrush, LiveTool::VoidEraser,
                       LiveTool::ThermalLaser, LiveTool::GravityVortex, LiveTool::ShockBlast})
        EXPECT_TRUE(in_dock(live_tool_label(t))) << live_tool_label(t);
    // Neither the way back to staging, nor the camera row in 2D, nor a tool
    // row for Interact, nor a detonator for a world without charges.
    for (std::string_view label : {EDIT, std::string_view("Iso 3/4"), RADIUS_HINT, DETONATE})
        EXPECT_FALSE(in_dock(label)) << label;
    // The run button's label dark on its green.
    EXPECT_EQ(in_dock("Start")->color, IM_COL32(10, 22, 16, 255));

    for (bool* window : {&app->library_open, &app->help_open}) {
        *window = true;
        frames(2);
        EXPECT_FALSE(dock_box());
        *window = false;
        frames(2);
        EXPECT_TRUE(dock_box());
    }
}

TEST_F(Dock, LeavesTheStagingBannerAndTheTopPanelsClearWithEveryRow) {
    stage_small_scene();
    for (std::size_t gauge : {0u, 5u}) app->gauge_bank.pin(app->world_2d, gauge);
    app->vis_channel = VisChannel::ShockSpall;
    for (LiveTool t : {LiveTool::Interact, LiveTool::MatterBrush, LiveTool::ThermalLaser}) {
        SCOPED_TRACE(static_cast<int>(t));
        app->live_tool = t;
        frames(3);
        const auto box = dock_box();
        ASSERT_TRUE(box);
        const PanelRect view = view_rect();
        // The banner sits lower while a tool's row is on screen.
        const float banner_top = view.min.y + (t == LiveTool::Interact ? 56.0f : 86.0f) - 12.0f;
        EXPECT_LT(box->Max.y, banner_top);
        const auto banner = test::HeadlessGui::find_text("SCENE STAGING");
        ASSERT_TRUE(banner);
        EXPECT_GT(banner->rect.Min.y, box->Max.y);
        // The oscilloscope's title and the colour bar's title below it.
        const auto scope = test::HeadlessGui::find_text("WITNESS GAUGE OSCILLOSCOPE");
        ASSERT_TRUE(scope);
        EXPECT_FALSE(box->Overlaps(scope->rect));
        const auto bar = test::HeadlessGui::find_text("SHOCK / SPALL P");
        ASSERT_TRUE(bar);
        EXPECT_FALSE(box->Overlaps(bar->rect));
    }
}

TEST_F(Dock, StepFromStagingGoesLivePausedAfterOneStepAndEditGoesBack) {
    stage_small_scene();
    frames(2);
    const std::uint64_t id = app->world_2d.world_id;
    click_in_dock(STEP);
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->world_2d.step_count, 1u);
    EXPECT_EQ(app->world_2d.world_id, id);
    // Paused, the frames take no step of their own.
    frames(5);
    EXPECT_EQ(app->world_2d.step_count, 1u);
    EXPECT_TRUE(in_dock(RESUME));
    click_in_dock(STEP);
    EXPECT_EQ(app->world_2d.step_count, 2u);

    click_in_dock(RESUME);
    EXPECT_FALSE(app->paused);
    frames(3);
    EXPECT_GT(app->world_2d.step_count, 2u);
    EXPECT_TRUE(in_dock(PAUSE));
    ASSERT_TRUE(in_dock(EDIT));
    click_in_dock(EDIT);
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_EQ(app->world_2d.time, 0.0f);
    EXPECT_FALSE(in_dock(EDIT));
    EXPECT_TRUE(in_dock(START));
}

TEST_F(Dock, StartWhileABakeRunsCancelsItFirst) {
    stage_small_scene();
    // The dock alone: a whole frame would advance the bake, which the
    // test's clock, standing still within a frame, lets finish at once.
    const PanelRect view = view_rect();
    alone = [&] { draw_viewport_pill_dock(*app, view.min, view.max); };
    BakeJob job;
    job.world = std::make_unique<ContinuumWorld>(0.35f);
    job.frames_total = 400;
    app->bake_job = std::move(job);
    app->world_2d.gpu_dirty = app->world_3d.gpu_dirty = false;
    frames(2);
    click_in_dock(START);
    EXPECT_FALSE(app->bake_job);
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_FALSE(app->paused);
    EXPECT_TRUE(app->world_3d.gpu_dirty);
    EXPECT_GT(app->world_2d.size(), 0u);
    EXPECT_EQ(toast(), "Bake cancelled");
}

TEST_F(Dock, EachToolButtonPicksItsToolAndShowsItsRow) {
    frames(2);
    const LiveTool tools[] = {LiveTool::ShockBlast, LiveTool::GravityVortex, LiveTool::ThermalLaser,
                              LiveTool::VoidEraser, LiveTool::MatterBrush,   LiveTool::Interact};
    for (LiveTool t : tools) {
        SCOPED_TRACE(std::string(live_tool_label(t)));
        click_in_dock(live_tool_label(t));
        EXPECT_EQ(app->live_tool, t);
        // The picked button's label in white, the others in the body text.
        EXPECT_EQ(in_dock(live_tool_label(t))->glyphs.back().color, IM_COL32_WHITE);
        for (const DockSlider& s : dock_tool_sliders(t)) EXPECT_TRUE(in_dock(s.label)) << s.label;
        EXPECT_EQ(in_dock(RADIUS_HINT).has_value(), t != LiveTool::Interact);
        EXPECT_EQ(app->run_mode, RunMode::Staging);
    }
}

TEST_F(Dock, EveryToolSliderMovesTheFieldItsToolUses) {
    struct Case {
        LiveTool tool;
        std::string_view label;
        float QuillmereApp::*field;
        float lo, hi;
    };
    using A = QuillmereApp;
    const Case cases[] = {
        {LiveTool::MatterBrush, "R (cm)", &A::brush_radius, 0.8f, 20.0f},
        {LiveTool::VoidEraser, "Eraser R (cm)", &A::brush_radius, 0.8f, 22.0f},
        {LiveTool::ThermalLaser, "Power ×", &A::laser_power, 0.4f, 8.0f},
        {LiveTool::ThermalLaser, "Deg °", &A::laser_angle_deg, -180.0f, 180.0f},
        {LiveTool::GravityVortex, "Pull G", &A::vortex_strength, 0.04f, 1.2f},
        {LiveTool::GravityVortex, "Swirl", &A::vortex_swirl, -0.6f, 0.6f},
        {LiveTool::ShockBlast, "Blast R", &A::blast_radius_cm, 1.5f, 24.0f},
        {LiveTool::ShockBlast, "Impulse", &A::blast_impulse, 0.08f, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        app->live_tool = c.tool;
        rest_pointer();
        frames(2);
        const auto rail = slider_rail(c.label);
        ASSERT_TRUE(rail);
        // Dragged past either end, the field takes the end of the range.
        drag(rail->GetCenter(), ImVec2(rail->Max.x + 60, rail->GetCenter().y));
        EXPECT_FLOAT_EQ((*app).*c.field, c.hi);
        drag(rail->GetCenter(), ImVec2(rail->Min.x - 60, rail->GetCenter().y));
        EXPECT_FLOAT_EQ((*app).*c.field, c.lo);
        // Halfway along the rail, about halfway through the range.
        drag(ImVec2(rail->Min.x + 4, rail->GetCenter().y), rail->GetCenter());
        EXPECT_NEAR((*app).*c.field, (c.lo + c.hi) / 2, (c.hi - c.lo) * 0.08f);
    }
    // The brush's material is chosen in the row too.
    app->live_tool = LiveTool::MatterBrush;
    rest_pointer();
    frames(2);
    EXPECT_TRUE(in_dock(material_props(app->brush_material).short_name));
}

TEST_F(Dock, TheGifButtonRecordsRenderedFramesAndSavesAtItsSecondPress) {
    stage_small_scene();
    app->launch();
    frames(2);
    click_in_dock(GIF);
    EXPECT_TRUE(app->gif.gif_recording);
    EXPECT_EQ(toast(), "Recording live viewport GIF (up to 120 frames)...");
    for (int k = 0; k < 40 && app->gif.gif_frames.size() < 5; ++k) frame();
    ASSERT_GE(app->gif.gif_frames.size(), 5u);
    app->paused = true;  // nothing more is captured, so the count holds
    frames(2);
    const std::vector<analysis::GifFrame> given = app->gif.gif_frames;
    const std::string stop = "⏹ " + std::to_string(given.size()) + "f";
    ASSERT_TRUE(in_dock(stop));
    EXPECT_EQ(in_dock(stop)->glyphs.back().color, IM_COL32(248, 113, 113, 255));
    EXPECT_FALSE(in_dock(GIF));
    click_in_dock(stop);
    EXPECT_FALSE(app->gif.gif_recording);
    const std::string prefix = "Saved GIF (" + std::to_string(given.size()) + " frames): ";
    ASSERT_EQ(toast().rfind(prefix, 0), 0u) << toast();
    const fs::path gif = toast().substr(prefix.size());
    EXPECT_EQ(gif.parent_path(), data_dir("captures"));
    EXPECT_TRUE(in_dock(GIF));

    const std::string expect = testing::scratch_path("dock_gif_expect.bin");
    testing::write_gif_expectation(expect, given, GIF_LIVE_DELAY);
    std::string log;
    EXPECT_EQ(testing::run_checker(testing::python() + " '" + record_script("gif_check.py") +
                                       "' '" + gif.string() + "' '" + expect + "'",
                                   log),
              0)
        << log;
    std::remove(expect.c_str());
}

TEST_F(Dock, TheDetonatorComesAndGoesWithTheCharges) {
    SceneSpec s = test::small_scene(1, 0);
    s.targets[0].kind = target_kind::Box{3.0f, 3.0f, MaterialId{mat::TNT}};
    app->scene = s;
    app->rebuild_staging_world();
    frames(2);
    ASSERT_TRUE(in_dock(DETONATE));
    EXPECT_EQ(test::HeadlessGui::find_text("Det(D)")->color, IM_COL32(24, 14, 10, 255));
    click_in_dock(DETONATE);
    // Every charge, from staging: the run goes live and the charge is lit.
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_EQ(toast().rfind("Detonated ", 0), 0u) << toast();
    EXPECT_FALSE(app->has_unreacted_energetics());
    EXPECT_FALSE(in_dock(DETONATE));
    // An inert world never shows it.
    app->scene = test::small_scene(1, 1);
    app->reset_to_staging();
    frames(2);
    EXPECT_FALSE(in_dock(DETONATE));
}

TEST_F(Dock, AloneOverA3DViewItShowsTheCameraRow) {
    app->dim_3d = true;
    const glm::vec2 min{358, 48}, max{1520, 894};
    alone = [&] { draw_viewport_pill_dock(*app, min, max); };
    frames(2);
    for (const CameraPreset3D& p : CAMERA_PRESETS_3D) EXPECT_TRUE(in_dock(p.label)) << p.label;
    EXPECT_TRUE(in_dock("✂ Cutaway"));
    EXPECT_FALSE(in_dock("Z"));
    // The Cutaway view opens the cut at z = 0, and the Z slider with it.
    app->cut_plane_z = 9.0f;
    click_in_dock("Cutaway");
    EXPECT_TRUE(app->cutaway_3d);
    EXPECT_EQ(app->cut_plane_z, 0.0f);
    EXPECT_EQ(app->camera_3d.yaw, 0.42f);
    frames(1);
    ASSERT_TRUE(slider_rail("Z"));
    drag(slider_rail("Z")->GetCenter(), ImVec2(slider_rail("Z")->Max.x + 40, 0));
    EXPECT_EQ(app->cut_plane_z, 24.0f);
    click_in_dock("Top");
    EXPECT_EQ(app->camera_3d.pitch, 1.46f);
    EXPECT_TRUE(app->cutaway_3d);
    // The toggle closes the cut again, and the slider goes.
    click_in_dock("✂ Cutaway");
    EXPECT_FALSE(app->cutaway_3d);
    EXPECT_FALSE(slider_rail("Z"));
    // Library or help open: absent in 3D too.
    app->help_open = true;
    frames(2);
    EXPECT_FALSE(dock_box());
}

TEST_F(Dock, FitsAViewAsNarrowAsTheSmallestWindowLeaves) {
    // The smallest window with the side panel at its starting width.
    const PanelRect narrow = layout_rects({1024, 640}, SIDE_PANEL_DEFAULT_WIDTH, 0.0f).central;
    struct Case {
        const char* what;
        glm::vec2 min, max;
        bool full_labels;
    };
    const Case cases[] = {
        {"full size", {358, 48}, {1520, 894}, true},
        {"smallest window", narrow.min, narrow.max, false},
        {"narrower still", narrow.min, narrow.min + glm::vec2(420, 500), false},
    };
    app->scene.targets.push_back(test::small_plate(4));
    app->scene.targets[0].kind = target_kind::Box{3.0f, 3.0f, MaterialId{mat::TNT}};
    app->rebuild_staging_world();
    app->launch();
    app->live_tool = LiveTool::MatterBrush;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alone = [&] { draw_viewport_pill_dock(*app, c.min, c.max); };
        frames(3);
        const auto box = dock_box();
        ASSERT_TRUE(box);
        EXPECT_GE(box->Min.x, c.min.x) << box->Min.x;
        EXPECT_LE(box->Max.x, c.max.x) << box->Max.x;
        EXPECT_EQ(in_dock("Interact(Q)").has_value(), c.full_labels);
        EXPECT_TRUE(in_dock(PAUSE));
        EXPECT_TRUE(in_dock(DETONATE));
        EXPECT_TRUE(in_dock(RADIUS_HINT));
        // Every glyph of the dock inside its box.
        for (const test::DrawnGlyph& g : test::HeadlessGui::drawn_glyphs())
            if (box->Overlaps(g.rect)) {
                EXPECT_TRUE(box->Contains(g.rect));
            }
        // The symbol alone still names the tool when hovered.
        if (!c.full_labels) {
            const auto symbol = in_dock("✏");
            ASSERT_TRUE(symbol);
            in.pointer = glm::vec2{symbol->rect.GetCenter().x, symbol->rect.GetCenter().y};
            frames(2);
            EXPECT_TRUE(shown("✏ Brush (B)"));
            rest_pointer();
        }
    }
}

}  // namespace
}  // namespace quilm
