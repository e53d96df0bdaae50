// The side panel inside the whole frame on the headless context: the edit
// capture around it, driven with real widgets and a scripted pointer (a
// slider dragged over many frames, a typed field, a change dragged back, no
// capture outside staging), the resize edge and its limits, the builder
// tabs' head and an editor action clicked in the sidebar, the central view
// the tabs choose, and the library window loading a scenario.
#include <gtest/gtest.h>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <functional>
#include <string>

#include "app/frame_stepping.hpp"
#include "editor/editor_labels.hpp"
#include "editor/editor_readouts.hpp"
#include "panels/library_window.hpp"
#include "panels/side_panel.hpp"
#include "panels/window_frame.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/temp_home.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using Button = PointerButton;

class SidePanel : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(1280, 800);
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
    }

    // One whole frame with `body` in the side panel (the program's own
    // body when none is given); `chars` are typed during the frame.
    void frame(const SidePanelBody& body = {}, const std::u32string& chars = {}) {
        clock.advance(gui->frame_seconds);
        gui->feed(in);
        for (char32_t c : chars) ImGui::GetIO().AddInputCharacter(c);
        ImGui::NewFrame();
        EngineSteps engines = engine_steps_of(*app);
        frame_before_drawing(*app, in, engines);
        draw_frame_layout(*app, body ? body : SidePanelBody(draw_side_panel));
        ImGui::Render();
        in.pointer_events.clear();
    }
    void move(glm::vec2 p) { in.pointer = p; }
    void press(glm::vec2 p) {
        in.pointer = p;
        in.pointer_events = {{Button::Primary, true, p}};
    }
    void release(glm::vec2 p) {
        in.pointer = p;
        in.pointer_events = {{Button::Primary, false, p}};
    }
    void stage_plate_at(float x) {
        SceneSpec s;
        TargetSpec t;
        t.name = "Plate";
        t.kind = target_kind::Box{3.0f, 4.0f, MaterialId{mat::RHA}};
        t.x = x;
        s.targets.push_back(t);
        app->scene = s;
        app->rebuild_staging_world();
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
};

// A slider over the first target's x, 0 to 20 cm, as a tab would draw it.
struct SliderBody {
    ImRect rect;
    void operator()(QuillmereApp& app) {
        if (app.scene.targets.empty()) return;
        ImGui::SetNextItemWidth(240);
        const bool changed = ImGui::SliderFloat("##x", &app.scene.targets[0].x, 0.0f, 20.0f);
        rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        if (changed && app.run_mode == RunMode::Staging) app.rebuild_staging_world();
    }
    glm::vec2 at(float t) const { return {rect.Min.x + t * rect.GetWidth(), rect.GetCenter().y}; }
};

TEST_F(SidePanel, ASliderDraggedOverSixtyFramesIsOneUndoStepOnRelease) {
    stage_plate_at(6.0f);
    app->redo_stack.push_back(app->snapshot());  // something to discard
    SliderBody slider;
    const SidePanelBody body = std::ref(slider);
    frame(body);
    press(slider.at(0.5f));
    frame(body);
    ASSERT_NE(app->scene.targets[0].x, 6.0f);
    // The first changed frame keeps the state from before and empties redo.
    ASSERT_TRUE(app->pending_edit_snapshot);
    EXPECT_EQ(app->pending_edit_snapshot->scene.targets[0].x, 6.0f);
    EXPECT_TRUE(app->redo_stack.empty());
    EXPECT_TRUE(app->undo_stack.empty());
    float last = app->scene.targets[0].x;
    int changed_frames = 0;
    for (int k = 1; k <= 60; ++k) {
        move(slider.at(0.5f + 0.4f * k / 60.0f));
        frame(body);
        changed_frames += app->scene.targets[0].x != last;
        last = app->scene.targets[0].x;
        ASSERT_TRUE(app->undo_stack.empty()) << "frame " << k;
        ASSERT_EQ(app->pending_edit_snapshot->scene.targets[0].x, 6.0f);
    }
    EXPECT_GT(changed_frames, 40);
    release(slider.at(0.9f));
    frame(body);
    ASSERT_EQ(app->undo_stack.size(), 1u);
    EXPECT_EQ(app->undo_stack[0].scene.targets[0].x, 6.0f);
    EXPECT_FALSE(app->pending_edit_snapshot);
    EXPECT_GT(app->scene.targets[0].x, 16.0f);
    // Further idle frames record nothing more; one undo goes back to 6.
    frame(body);
    EXPECT_EQ(app->undo_stack.size(), 1u);
    app->undo_active();
    EXPECT_EQ(app->scene.targets[0].x, 6.0f);
}

TEST_F(SidePanel, AChangeDraggedBackBeforeTheReleaseRecordsNothing) {
    stage_plate_at(0.0f);
    SliderBody slider;
    const SidePanelBody body = std::ref(slider);
    frame(body);
    press(slider.at(0.6f));
    frame(body);
    ASSERT_TRUE(app->pending_edit_snapshot);
    move(slider.at(0.3f));
    frame(body);
    move(slider.at(-0.5f));  // past the left end: back to exactly 0
    frame(body);
    EXPECT_EQ(app->scene.targets[0].x, 0.0f);
    release(slider.at(-0.5f));
    frame(body);
    EXPECT_TRUE(app->undo_stack.empty());
    EXPECT_FALSE(app->pending_edit_snapshot);
}

TEST_F(SidePanel, ATypedNameIsRecordedOnlyOnceTheFieldLosesFocus) {
    stage_plate_at(6.0f);
    ImRect field;
    const SidePanelBody body = [&](QuillmereApp& a) {
        ImGui::SetNextItemWidth(240);
        ImGui::InputText("##name", &a.scene.targets[0].name);
        field = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    };
    frame(body);
    const glm::vec2 inside{field.GetCenter().x, field.GetCenter().y};
    press(inside);
    frame(body);
    release(inside);
    frame(body);
    frame(body, U"Wall");
    EXPECT_EQ(app->scene.targets[0].name, "PlateWall");
    for (int k = 0; k < 5; ++k) frame(body);  // button up, the field still focused
    EXPECT_TRUE(app->undo_stack.empty());
    ASSERT_TRUE(app->pending_edit_snapshot);
    // A click elsewhere in the panel takes the focus; the entry follows
    // once the button is up.
    const glm::vec2 empty{150.0f, 700.0f};
    press(empty);
    frame(body);
    EXPECT_TRUE(app->undo_stack.empty());
    release(empty);
    frame(body);
    ASSERT_EQ(app->undo_stack.size(), 1u);
    EXPECT_EQ(app->undo_stack[0].scene.targets[0].name, "Plate");
}

TEST_F(SidePanel, NothingIsCapturedInALiveRunOrInPlayback) {
    for (RunMode mode : {RunMode::Live, RunMode::Playback}) {
        stage_plate_at(6.0f);
        app->undo_stack.clear();
        app->redo_stack = {app->snapshot()};
        if (mode == RunMode::Live) {
            app->launch();
            app->paused = true;
        } else {
            BakedAnimation anim;
            anim.frames.push_back({});
            app->baked_animation = std::move(anim);
            app->run_mode = RunMode::Playback;
        }
        SliderBody slider;
        const SidePanelBody body = std::ref(slider);
        frame(body);
        press(slider.at(0.5f));
        frame(body);
        move(slider.at(0.8f));
        frame(body);
        release(slider.at(0.8f));
        frame(body);
        EXPECT_NE(app->scene.targets[0].x, 6.0f) << int(mode);
        EXPECT_EQ(app->run_mode, mode);
        EXPECT_FALSE(app->pending_edit_snapshot) << int(mode);
        EXPECT_TRUE(app->undo_stack.empty()) << int(mode);
        EXPECT_EQ(app->redo_stack.size(), 1u) << int(mode);
        app->reset_to_staging();
    }
}

TEST_F(SidePanel, StartsAt358AndItsRightEdgeDragsNoNarrowerThan316) {
    frame();
    const ImGuiWindow* central = ImGui::FindWindowByName("##central");
    ASSERT_TRUE(central);
    EXPECT_EQ(side_panel_width(1280), 358.0f);
    EXPECT_EQ(central->Pos.x, 358.0f);
    const glm::vec2 edge{356.0f, 400.0f};
    move(edge);
    frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    press(edge);
    frame();
    move({100.0f, 420.0f});
    frame();
    EXPECT_EQ(side_panel_width(1280), 316.0f);
    move({600.0f, 420.0f});
    frame();
    EXPECT_EQ(side_panel_width(1280), 602.0f);  // grabbed 2 points inside the edge
    release({600.0f, 420.0f});
    frame();
    frame();
    EXPECT_EQ(side_panel_width(1280), 602.0f);
    EXPECT_EQ(central->Pos.x, 602.0f);
    // The width stays between frames but never exceeds the window.
    EXPECT_EQ(side_panel_width(500), 500.0f);
    EXPECT_EQ(side_panel_width(200), 316.0f);
}

TEST(SidePanelEdge, TheCursorIsTwoWayOverTheEdgeAndEastOnlyAtTheMinimumWidth) {
    struct Case {
        bool over;
        float width;
        EdgeCursor want;
    };
    const Case cases[] = {
        {false, 358, EdgeCursor::None},      {false, 316, EdgeCursor::None},
        {true, 358, EdgeCursor::ResizeEW},   {true, 317, EdgeCursor::ResizeEW},
        {true, 316, EdgeCursor::ResizeEast}, {true, 316.2f, EdgeCursor::ResizeEast},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edge_cursor_kind(c.over, c.width), c.want) << c.over << " " << c.width;
}

TEST_F(SidePanel, TheEdgeAsksTheShellForTheCursorOfItsWidth) {
    frame();
    EXPECT_EQ(side_panel_edge_cursor(), EdgeCursor::None);
    move({356.0f, 400.0f});
    frame();
    EXPECT_EQ(side_panel_edge_cursor(), EdgeCursor::ResizeEW);
    press({356.0f, 400.0f});
    frame();
    move({100.0f, 420.0f});
    frame();
    frame();  // drawn at its new width
    EXPECT_EQ(side_panel_width(1280), 316.0f);
    EXPECT_EQ(side_panel_edge_cursor(), EdgeCursor::ResizeEast);
    release({100.0f, 420.0f});
    frame();
    move({800.0f, 420.0f});
    frame();
    EXPECT_EQ(side_panel_edge_cursor(), EdgeCursor::None);
}

TEST_F(SidePanel, TheBuilderTabsShowTheirHeadAndModeRowAndPickTheCentralView) {
    app->active_tab = AppTab::Targets;
    frame();
    frame();
    const auto title = test::HeadlessGui::find_text(TARGETS_TAB_TITLE);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color, ui_theme::painter_color(TARGETS_TAB_ACCENT));
    EXPECT_EQ(title->font, gui::font(gui::FontStyle::Strong, 13.0f));
    ASSERT_TRUE(test::HeadlessGui::find_text(TARGETS_CAD_MODE));
    const auto designer = test::HeadlessGui::find_text(DESIGNER_MODE);
    ASSERT_TRUE(designer);
    EXPECT_TRUE(test::HeadlessGui::find_text(DESIGN_CARD_TITLE));  // the editor's sidebar
    EXPECT_TRUE(test::HeadlessGui::find_text(TARGET_BANNER));      // the editor's canvas
    EXPECT_TRUE(app->target_editor.canvas_texture);

    const glm::vec2 at{designer->rect.GetCenter().x, designer->rect.GetCenter().y};
    press(at);
    frame();
    release(at);
    frame();
    EXPECT_TRUE(app->targets_tab_designer);
    frame();
    EXPECT_FALSE(test::HeadlessGui::find_text(DESIGN_CARD_TITLE));
    EXPECT_FALSE(test::HeadlessGui::find_text(TARGET_BANNER));
    EXPECT_TRUE(test::HeadlessGui::find_text(TARGETS_TAB_TITLE));
    EXPECT_TRUE(app->render_key_2d);  // the 2D view took the central area

    // The Projectiles tab in its editor during playback: the editor's
    // canvas in the centre, and the transport bar still at the bottom.
    app->active_tab = AppTab::Projectiles;
    BakedAnimation anim;
    anim.frames.push_back({});
    app->baked_animation = std::move(anim);
    app->run_mode = RunMode::Playback;
    frame();
    EXPECT_TRUE(test::HeadlessGui::find_text(PROJECTILES_TAB_TITLE));
    EXPECT_TRUE(test::HeadlessGui::find_text(PROJECTILES_CAD_MODE));
    EXPECT_TRUE(test::HeadlessGui::find_text(WARHEAD_BANNER));
    const ImGuiWindow* bar = ImGui::FindWindowByName("##transport_bar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->Active);
    EXPECT_EQ(bar->Size.y, 38.0f);

    // The Simulation tab shows no editor, whatever the flags hold.
    app->active_tab = AppTab::Simulation;
    app->targets_tab_designer = false;
    frame();
    EXPECT_FALSE(test::HeadlessGui::find_text(DESIGN_CARD_TITLE));
    EXPECT_FALSE(test::HeadlessGui::find_text(TARGETS_TAB_TITLE));
}

TEST_F(SidePanel, TheBuildersMeasureADesignAtItsOwnCellSizeAtEveryResolution) {
    // A drawn body is as large at every resolution as at the default one, so
    // the design card and the canvas read its size, mass and cell at the
    // drawing's 0.35 cm, never at the world's spacing. The display is tall
    // enough to show the whole sidebar.
    gui.reset();
    gui = std::make_unique<test::HeadlessGui>(1280, 2600);
    PixelBlueprint bp = PixelBlueprint::new_empty("Slab", 32, 32);
    for (int y = 10; y < 30; ++y)
        for (int x = 4; x < 14; ++x) bp.set(x, y, MaterialId{mat::RHA});
    app->target_editor.load_blueprint(bp, std::nullopt);
    app->active_tab = AppTab::Targets;
    for (const ResolutionLevel level : {ResolutionLevel::Fast, ResolutionLevel::Extreme}) {
        SCOPED_TRACE(spacing_2d(level));
        app->resolution = level;
        frame();
        frame();
        EXPECT_TRUE(test::HeadlessGui::find_text(stats_text(design_stats(bp, 0.35f))));
        EXPECT_TRUE(test::HeadlessGui::find_text(info_bar_text(bp, std::nullopt, 0.35f)));
        EXPECT_FALSE(test::HeadlessGui::find_text(stats_text(design_stats(bp, spacing_2d(level)))));
    }
}

TEST_F(SidePanel, PlaybackWithNothingToPlayLeavesItAndDrawsNoView) {
    stage_plate_at(6.0f);
    app->run_mode = RunMode::Playback;
    frame();
    EXPECT_EQ(app->run_mode, RunMode::Staging);  // the world never ran
    EXPECT_FALSE(app->render_key_2d);            // the area stayed empty
    frame();
    EXPECT_TRUE(app->render_key_2d);
}

TEST_F(SidePanel, AStampClickedInTheSidebarIsOneUndoStepNotTwo) {
    gui.reset();
    gui = std::make_unique<test::HeadlessGui>(1520, 1500);  // the whole sidebar on screen
    app->active_tab = AppTab::Targets;
    app->target_editor.load_blueprint(BuiltinTargetBp::build(BuiltinTargetBp::ConcreteBunker),
                                      std::nullopt);
    frame();
    frame();
    const auto stamp = test::HeadlessGui::find_text("+ Stamp Another Copy into Scene (Stay Here)");
    ASSERT_TRUE(stamp);
    const glm::vec2 at{stamp->rect.GetCenter().x, stamp->rect.GetCenter().y};
    for (int k = 0; k < 2; ++k) {
        press(at);
        frame();
        release(at);
        frame();
    }
    frame();
    ASSERT_EQ(app->scene.targets.size(), 2u);
    EXPECT_FLOAT_EQ(app->scene.targets[1].x - app->scene.targets[0].x, 12.0f);
    EXPECT_EQ(app->undo_stack.size(), 2u);
    EXPECT_FALSE(app->pending_edit_snapshot);
    EXPECT_EQ(app->active_tab, AppTab::Targets);
}

TEST_F(SidePanel, ChoosingAScenarioInTheLibraryLoadsItAndClosesTheWindowInOneFrame) {
    app->library_open = true;
    frame();
    frame();
    const ImGuiWindow* w = ImGui::FindWindowByName(gui::gui_text(LIBRARY_TITLE).c_str());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Size.x, 860.0f);
    EXPECT_EQ(w->Size.y, 560.0f);
    const ScenarioPreset heat = ScenarioPreset::HeatVsRhaArmor;
    ASSERT_TRUE(test::HeadlessGui::find_text(heat.label()));
    // The first card is HEAT's, so the first load button drawn is its own.
    const auto button = test::HeadlessGui::find_text(LIBRARY_LOAD_LABEL);
    ASSERT_TRUE(button);
    const glm::vec2 at{button->rect.GetCenter().x, button->rect.GetCenter().y};
    press(at);
    frame();
    release(at);
    frame();
    EXPECT_EQ(app->current_preset, heat);
    EXPECT_FALSE(app->library_open);
    EXPECT_EQ(app->scene, preset_to_scene(heat));
    frame();
    EXPECT_FALSE(test::HeadlessGui::find_text(heat.label()));

    // The close button clears the flag.
    app->library_open = true;
    frame();
    frame();
    const ImGuiWindow* again = ImGui::FindWindowByName(gui::gui_text(LIBRARY_TITLE).c_str());
    const ImRect close = again->TitleBarRect();
    const glm::vec2 x_button{close.Max.x - ImGui::GetStyle().FramePadding.x - 6.0f,
                             close.GetCenter().y};
    press(x_button);
    frame();
    release(x_button);
    frame();
    EXPECT_FALSE(app->library_open);
    EXPECT_EQ(app->current_preset, heat);
}

}  // namespace
}  // namespace quilm
