// The top, status and bottom bars in the headless context, each in its
// panel at the size and place the frame layout gives it: clicks are
// scripted at the labels as drawn, and what the bars say is read back from
// the drawn glyphs or from the strings they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/bar_texts.hpp"
#include "app_fixture.hpp"
#include "bar_panels.hpp"
#include "panels/bars.hpp"
#include "shell/shell.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

using test::HeadlessGui;

// A toast that starts with `head` and names a file that exists.
void expect_written(const std::string& toast, const std::string& head) {
    // With a start position of 0, rfind can match only at index 0, so this is a prefix test that
    // gives 0 or npos. It is an ASSERT because substr below throws when the toast is shorter than
    // `head`. A failure ends only this helper, and the calling test goes on.
    ASSERT_EQ(toast.rfind(head, 0), 0u) << toast;
    EXPECT_TRUE(std::filesystem::is_regular_file(toast.substr(head.size()))) << toast;
}

// The bars right of the side panel are 1520 - 358 = 1162 points wide. The status bar takes rows
// 894 to 920, and a bottom bar ends at row 894.
const ImVec2 DISPLAY{1520, 920};

// The fixture behind all the bar tests. A test sets fields of `app` directly, draws with frame()
// or click(), and then reads the glyphs of the last rendered frame through the find helpers. Only
// the bars are drawn, so whatever changes between two frames comes from the test itself or from a
// bar's control.
class Bars : public testing::TempHome {
  protected:
    // The base set-up comes first, so create_app runs with it done. The app's services are built
    // from the same clock that frame() advances.
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(DISPLAY.x, DISPLAY.y);
        app = create_app(test::test_services(clock));
    }
    // Setting the scene alone would leave the world as it was built from the old one, so the
    // staging world is rebuilt straight after.
    void stage(SceneSpec s) {
        app->scene = std::move(s);
        app->rebuild_staging_world();
    }
    // The order matters: time moves and input is queued before NewFrame, which is where ImGui
    // takes them in, and the glyphs can be read only after Render. A state changed by a test shows
    // up in the find helpers only after another call of this.
    void frame(const FrameInput& in = {}) {
        clock.advance(gui->frame_seconds);
        gui->feed(in);
        ImGui::NewFrame();
        test::draw_bars(*app, DISPLAY);
        ImGui::Render();
    }
    // Without `press` the pointer only moves. True adds a press of the primary button at `p`, and
    // false adds its release.
    static FrameInput at(ImVec2 p, std::optional<bool> press = std::nullopt) {
        FrameInput in;
        in.pointer = glm::vec2(p.x, p.y);
        if (press) in.pointer_events.push_back({PointerButton::Primary, *press, {p.x, p.y}});
        return in;
    }
    // The first run of glyphs spelling `text` whose centre lies in the rows
    // from `y0` to `y1`.
    static std::optional<test::TextHit> find_in(std::string_view text, float y0, float y1) {
        // Spaces are dropped from the wanted text because the match runs over drawn glyphs, one
        // directly after the other: "⏸ Pause" is sought as ⏸ followed at once by Pause.
        std::u16string want;
        for (char16_t c : gui::gui_chars(text))
            if (c != u' ') want.push_back(c);
        // Glyphs outside the rows are removed before the search, so those left are neighbours in
        // drawing order and a label in another bar can neither match nor break up a run.
        std::vector<test::DrawnGlyph> glyphs = HeadlessGui::drawn_glyphs();
        std::erase_if(glyphs, [&](const test::DrawnGlyph& g) {
            const float y = g.rect.GetCenter().y;
            return y < y0 || y > y1;
        });
        // The bound is written as a sum because the sizes are unsigned: `glyphs.size() -
        // want.size()` would wrap round when the text is longer than what was drawn.
        for (std::size_t i = 0; i + want.size() <= glyphs.size(); ++i) {
            std::size_t k = 0;
            while (k < want.size() && glyphs[i + k].c == want[k]) ++k;
            if (k < want.size()) continue;
            // The box grows to cover the whole run, so its centre is the middle of the label,
            // where click() presses. The colour is the first glyph's alone, which is what
            // alpha_of() reads.
            test::TextHit hit;
            hit.rect = glyphs[i].rect;
            hit.color = glyphs[i].color;
            for (std::size_t j = i; j < i + want.size(); ++j) hit.rect.Add(glyphs[j].rect);
            return hit;
        }
        return std::nullopt;
    }
    // The rows of a bar in the window.
    static std::pair<float, float> rows(test::Bar b) {
        // 358 has to equal the default side width of draw_bars, which frame() relies on. For the
        // transport bar this gives 920 - 26 - 38 = 856 to 894.
        const ImVec2 p = test::bar_pos(b, DISPLAY, 358);
        return {p.y, p.y + test::bar_frame(b).height};
    }
    // Bars are told apart by rows alone. The bake, transport and timeline bars share most of their
    // rows, but draw_bars opens at most one of them in a frame.
    std::optional<test::TextHit> find_on(test::Bar b, std::string_view text) {
        const auto [y0, y1] = rows(b);
        return find_in(text, y0, y1);
    }
    // Draws a frame, then clicks the centre of `text` on bar `b` (press and
    // release, a frame each). False when the text is not drawn.
    bool click(test::Bar b, std::string_view text) {
        // A fresh frame first, so the label is looked up where the present state puts it and not
        // where an earlier frame had it.
        frame();
        const auto hit = find_on(b, text);
        if (!hit) return false;
        const ImVec2 c = hit->rect.GetCenter();
        // Press and release need a frame each, since an ImGui button by default fires on the
        // release after it has seen the press on itself.
        frame(at(c, true));
        frame(at(c, false));
        // Row 400 lies between the top bar, which ends at 48, and the bottom bars, which start at
        // 856 or lower. This frame also redraws the bars after the click, so callers can search
        // for the new labels at once.
        frame(at(ImVec2(c.x, 400)));  // the pointer leaves
        return true;
    }
    // Alpha of the first glyph of `text`: the toolkit fades disabled items.
    std::optional<int> alpha_of(test::Bar b, std::string_view text) {
        const auto hit = find_on(b, text);
        if (!hit) return std::nullopt;
        // The drawn colour is packed into 32 bits with 8 bits of alpha. The tests take 255 as
        // enabled and anything lower as disabled.
        return static_cast<int>((hit->color >> IM_COL32_A_SHIFT) & 0xFF);
    }

    // Members are destroyed in reverse order, so the app goes first, then the GUI context, and the
    // clock outlives both.
    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
};

// ------------------------------------------------------------- top bar

TEST_F(Bars, LaunchIsDisabledOnAnEmptyWorldAndLaunchesAStagedOne) {
    struct Case {
        const char* name;
        SceneSpec scene;
        bool enabled;
    };
    const Case cases[] = {{"empty scene", {}, false}, {"one plate", test::small_scene(1, 0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The app is shared by the cases, so each starts again from staging before its own scene
        // is put in.
        app->reset_to_staging();
        stage(c.scene);
        // Starting on a tab other than Simulation makes the switch that a launch performs visible.
        // A click without effect leaves Targets in place.
        app->active_tab = AppTab::Targets;
        app->targets_tab_designer = true;
        frame();
        const std::optional<int> a = alpha_of(test::Bar::Top, "▶ Launch");
        ASSERT_TRUE(a);
        EXPECT_EQ(*a == 255, c.enabled);
        // click() reports only that the label was drawn, so it returns true for the disabled
        // button too. The checks below tell whether the click did anything.
        ASSERT_TRUE(click(test::Bar::Top, "▶ Launch"));
        EXPECT_EQ(app->run_mode, c.enabled ? RunMode::Live : RunMode::Staging);
        EXPECT_EQ(app->active_tab, c.enabled ? AppTab::Simulation : AppTab::Targets);
        EXPECT_FALSE(app->paused);
    }
}

TEST_F(Bars, StepAdvancesOneStepAndLeavesTheRunPaused) {
    stage(test::small_scene(1, 1));
    app->launch();
    frame();
    EXPECT_TRUE(find_on(test::Bar::Top, "⏸ Pause"));
    // Both values are read before the click because the step changes the state from which the step
    // length is computed. click() draws four frames, yet the time may grow by one `dt` only.
    const float t0 = app->world_2d.time;
    const float dt = app->world_2d.compute_cfl_dt();
    ASSERT_TRUE(click(test::Bar::Top, "⏭ Step"));
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_NEAR(app->world_2d.time, t0 + dt, 1e-6f);
    frame();
    EXPECT_TRUE(find_on(test::Bar::Top, "▶ Resume"));
    EXPECT_FALSE(find_on(test::Bar::Top, "⏸ Pause"));
    // Resume, then Edit back to the staged scene.
    ASSERT_TRUE(click(test::Bar::Top, "▶ Resume"));
    EXPECT_FALSE(app->paused);
    ASSERT_TRUE(click(test::Bar::Top, "↺ Edit"));
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    // Edit drops the run's progress: the world is back at time 0, not at the time where the run
    // was paused.
    EXPECT_EQ(app->world_2d.time, 0.0f);
}

TEST_F(Bars, UndoAndRedoAppearWhereAHistoryIsShownAndReachIt) {
    struct Case {
        const char* name;
        RunMode mode;
        AppTab tab;
        bool designer;
        bool shown;
        bool scene_history;  // enabled by the scene's stacks
    };
    // The cases trace one rule: the simulation tab shows the scene's history while staging only,
    // and a pixel editor shows its own even during a live run. The designer shows none in a live
    // run.
    const Case cases[] = {
        {"staging, simulation tab", RunMode::Staging, AppTab::Simulation, false, true, true},
        {"live, simulation tab", RunMode::Live, AppTab::Simulation, false, false, false},
        {"playback, simulation tab", RunMode::Playback, AppTab::Simulation, false, false, false},
        {"live, targets pixel editor", RunMode::Live, AppTab::Targets, false, true, false},
        {"live, targets designer", RunMode::Live, AppTab::Targets, true, false, false},
        {"staging, projectiles pixel editor", RunMode::Staging, AppTab::Projectiles, false, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene has an undo entry, the editors none.
        app->undo_stack.assign(1, app->snapshot());
        app->redo_stack.clear();
        app->run_mode = c.mode;
        app->active_tab = c.tab;
        // Both tabs get the same designer flag, so a case needs just one value whichever tab it
        // opens.
        app->targets_tab_designer = app->projectiles_tab_designer = c.designer;
        frame();
        EXPECT_EQ(find_on(test::Bar::Top, "↪").has_value(), c.shown);
        if (!c.shown) continue;
        // The redo button is drawn but faded wherever a history is shown, as neither the scene nor
        // the editors have anything to redo.
        EXPECT_EQ(*alpha_of(test::Bar::Top, "↪") == 255, false) << "redo stacks are empty";
        // "↩" is the first glyph run of the undo button once the run
        // controls left of it hold no "↩".
        const auto undo = find_on(test::Bar::Top, "↩");
        ASSERT_TRUE(undo);
        // The one undo entry belongs to the scene. A bright button therefore means the scene's
        // stack is in use, and a faded one means an editor's empty stack is.
        EXPECT_EQ(((undo->color >> IM_COL32_A_SHIFT) & 0xFF) == 255, c.scene_history);
    }
}

TEST_F(Bars, ChoosingTheShownPresetReloadsNothingAndAnotherLoadsIt) {
    // The scene differs from the preset's, so a reload would be seen.
    app->current_preset = ScenarioPreset::HeatVsRhaArmor;
    stage(test::small_scene(1, 0));
    // An ASSERT that fails in this lambda ends the lambda and not the test, so the checks after
    // choose() still run.
    const auto choose = [&](ScenarioPreset p) {
        // The combo box shows the start of the name.
        const std::string_view shown = app->current_preset.label().substr(0, 8);
        frame();
        const auto combo = find_on(test::Bar::Top, shown);
        ASSERT_TRUE(combo);
        ASSERT_TRUE(click(test::Bar::Top, shown));
        frame();
        // The row in the open list, below the box.
        const auto row = find_in(p.label(), combo->rect.Max.y + 2, DISPLAY.y);
        ASSERT_TRUE(row) << p.label();
        const ImVec2 c = row->rect.GetCenter();
        frame(at(c, true));
        frame(at(c, false));
        frame(at(ImVec2(700, 500)));
    };
    choose(ScenarioPreset::HeatVsRhaArmor);
    // The small scene is still there, so choosing the preset already shown did not load it over
    // the edited scene.
    EXPECT_EQ(app->scene, test::small_scene(1, 0));
    EXPECT_EQ(app->current_preset, ScenarioPreset::HeatVsRhaArmor);
    choose(ScenarioPreset::ApfsdsVsKontakt5Era);
    EXPECT_EQ(app->current_preset, ScenarioPreset::ApfsdsVsKontakt5Era);
    EXPECT_EQ(app->scene, preset_to_scene(ScenarioPreset::ApfsdsVsKontakt5Era));
}

TEST_F(Bars, AnotherResolutionRebuildsAndEndsARunTheSelectedOneDoesNothing) {
    struct Case {
        const char* name;
        RunMode mode;
        std::string_view click;
        ResolutionLevel want;
        RunMode want_mode;
    };
    const Case cases[] = {
        {"staging, Ultra", RunMode::Staging, "Ultra", ResolutionLevel::Ultra, RunMode::Staging},
        {"live, Fast", RunMode::Live, "Fast", ResolutionLevel::Fast, RunMode::Staging},
        {"live, the selected Balanced", RunMode::Live, "Balanced", ResolutionLevel::Balanced,
         RunMode::Live},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The level is set before the world is staged. The last case clicks the level already
        // selected, which rebuilds nothing, yet `dx` must match Balanced at the end.
        app->resolution = ResolutionLevel::Balanced;
        app->reset_to_staging();
        stage(test::small_scene(1, 0));
        if (c.mode == RunMode::Live) app->launch();
        ASSERT_TRUE(click(test::Bar::Top, c.click));
        EXPECT_EQ(app->resolution, c.want);
        EXPECT_EQ(app->run_mode, c.want_mode);
        // The particle spacing shows that the world itself was rebuilt at the new level, beyond
        // the change of the setting.
        EXPECT_FLOAT_EQ(app->world_2d.dx, spacing_2d(c.want));
    }
}

TEST_F(Bars, TheDeviceBadgeAndTheBackendLabelFollowTheirEngines) {
    struct Case {
        const char* name;
        bool use_gpu, engine_2d, engine_3d, dim_3d;
        std::string_view badge, backend;
    };
    // The badge and the label can disagree. With `use_gpu` on and just the 2D engine present, the
    // badge stays VK-GPU in 3D, while the backend label looks at the 3D engine and says CPU.
    const Case cases[] = {
        {"no device", false, false, false, false, "CPU", "2D · Worker-pool CPU"},
        {"device, use_gpu off", false, true, true, false, "CPU", "2D · Worker-pool CPU"},
        {"2D device on", true, true, false, false, "⚡ VK-GPU", "2D · Vulkan GPU"},
        {"3D without its engine", true, true, false, true, "⚡ VK-GPU", "3D · Worker-pool CPU"},
        {"3D with its engine", true, true, true, true, "⚡ VK-GPU", "3D · Vulkan GPU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->use_gpu = c.use_gpu;
        // Engines that were never opened: only their presence is read.
        app->gpu_2d = c.engine_2d ? std::make_unique<VulkanPhysicsEngine>() : nullptr;
        app->gpu_3d = c.engine_3d ? std::make_unique<VulkanPhysicsEngine3D>() : nullptr;
        app->dim_3d = c.dim_3d;
        EXPECT_EQ(backend_label(*app), c.backend);
        frame();
        EXPECT_TRUE(find_on(test::Bar::Top, c.badge));
        EXPECT_TRUE(find_on(test::Bar::Status, c.backend));
        if (c.badge == "CPU") {
            EXPECT_FALSE(find_on(test::Bar::Top, "VK-GPU"));
        }
    }
    app->gpu_2d.reset();
    app->gpu_3d.reset();
}

TEST_F(Bars, HoverTextsNameTheirShortcuts) {
    struct Case {
        std::string_view label, hover;
    };
    const Case cases[] = {
        {"3D", "Switch between 2D and 3D Volumetric Continuum Physics (Key: F3)"},
        {"▶ Launch", "Start continuum physics simulation (Space)"},
        {"🗑 Clear", "Clear scene to empty space (Key: C)"},
        {"📏 RHAe", "Ballistic Caliper & Line-of-Sight RHAe Armor Analyzer (Key: M)"},
        {"?", "Controls & Continuum Solver Reference (F1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        frame();
        const auto hit = find_on(test::Bar::Top, c.label);
        ASSERT_TRUE(hit);
        // The pointer rests on the label for two frames because ImGui keeps a new auto-sized
        // window, such as a tooltip, hidden in its first frame while it measures it.
        frame(at(hit->rect.GetCenter()));
        frame(at(hit->rect.GetCenter()));
        // The whole window is searched, as a tooltip is not confined to the rows of its bar.
        EXPECT_TRUE(HeadlessGui::find_text(c.hover));
    }
}

TEST_F(Bars, TheTopBarFitsItsRowFromTheWidestToTheNarrowestWindow) {
    // At the window's default width every label is whole; at its minimum
    // width the tabs and tools show their icons, and in both the left-hand
    // controls end before the right-hand group starts, all centred in the
    // 48-point strip.
    struct Case {
        float width;
        bool full_labels;
    };
    for (const Case c : {Case{1520, true}, Case{1024, false}}) {
        SCOPED_TRACE(c.width);
        // The old GUI and app are released first. Assigning the new ones directly would construct
        // the second GUI while the first still existed.
        gui = nullptr;
        app = nullptr;
        gui = std::make_unique<test::HeadlessGui>(c.width, 640);
        app = create_app(test::test_services(clock));
        stage(test::small_scene(1, 0));
        app->launch();  // the widest run controls
        // These steps stand in for frame(), which draws the bars at the width of DISPLAY and not
        // at the case's width.
        clock.advance(gui->frame_seconds);
        ImGui::NewFrame();
        test::in_bar_panel(test::Bar::Top, {0, 0}, c.width, [&] { draw_top_bar(*app); });
        ImGui::Render();
        const auto preset = HeadlessGui::find_text("13.");
        const auto extreme = HeadlessGui::find_text("Extreme");
        const auto help = HeadlessGui::find_text("?");
        ASSERT_TRUE(preset && extreme && help);
        // The preset box marks the end of the left-hand controls and Extreme the start of the
        // right-hand group. At least 8 points must stay free between them.
        EXPECT_LT(preset->rect.Max.x, extreme->rect.Min.x - 8);
        // 12 is the top bar's inner margin, so the last label may reach 1508 in the wide window
        // and 1012 in the narrow one.
        EXPECT_LE(help->rect.Max.x, c.width - 12);
        // Right to left: help, the device badge, then the levels from Fast.
        float right = c.width;
        // `right` moves to the left edge of each label found, so the next one must end before it.
        // This proves both the order and that no two labels overlap.
        for (std::string_view t : {"?", "CPU", "Fast", "Balanced", "Ultra", "Extreme"}) {
            const auto hit = HeadlessGui::find_text(t);
            ASSERT_TRUE(hit) << t;
            EXPECT_LT(hit->rect.Max.x, right) << t;
            right = hit->rect.Min.x;
        }
        EXPECT_EQ(HeadlessGui::find_text("Projectiles").has_value(), c.full_labels);
        EXPECT_EQ(HeadlessGui::find_text("v1.1.0").has_value(), c.full_labels);
        for (std::string_view t : {"QUILM", "2D", "⏸ Pause", "⏭ Step", "Fast", "CPU"}) {
            const auto hit = HeadlessGui::find_text(t);
            ASSERT_TRUE(hit) << t;
            EXPECT_NEAR(hit->rect.GetCenter().y, 24.0f, 3.0f) << t;
        }
    }
}

// ---------------------------------------------------------- status bar

TEST_F(Bars, StatusStrings) {
    struct Pointer {
        const char* name;
        bool dim_3d;
        std::optional<glm::vec2> c2;
        std::optional<glm::vec3> c3;
        std::string_view want;
    };
    // Values have one decimal and a sign. -0.04 rounds to zero but keeps its minus, and 1.25,
    // which a float holds exactly, is a tie that goes to the even digit and gives +1.2.
    const Pointer pointers[] = {
        {"2D off the view", false, {}, {}, "Cursor (--, --) cm"},
        {"2D near zero below", false, glm::vec2(3.0f, -0.04f), {}, "Cursor (+3.0, -0.0) cm"},
        {"2D origin", false, glm::vec2(0.0f), {}, "Cursor (+0.0, +0.0) cm"},
        {"3D", true, {}, glm::vec3(1.25f, -2.0f, 10.0f), "3D (+1.2, -2.0, +10.0) cm"},
        {"3D off the view",
         true,
         {},
         {},
         "3D Orbit · Left-Drag:Rotate · Mid/Shift:Pan · Right-Drag:Fire"},
    };
    for (const Pointer& p : pointers) {
        app->dim_3d = p.dim_3d;
        app->cursor_world_2d = p.c2;
        app->cursor_world_3d = p.c3;
        EXPECT_EQ(pointer_line(*app), p.want) << p.name;
    }
    app->dim_3d = false;

    // The live statistics: dt in ns, rounded.
    stage(test::small_scene(1, 0));
    // The values are set after stage(), which rebuilds the world. Time is in µs, so a `last_dt` of
    // 0.0123 is 12.3 ns and shows as 12. The tie 3.25 shows as 3.2.
    app->world_2d.last_dt = 0.0123f;
    app->world_2d.time = 4.56f;
    app->fps_ema = 59.6f;
    app->physics_ms_ema = 3.25f;
    app->render_ms_ema = 1.04f;
    const std::string live = stats_line(*app)->text;
    EXPECT_EQ(live, "2D · Worker-pool CPU  |  " + std::to_string(app->world_2d.size()) +
                        " pts  |  t 4.6 µs  |  dt 12 ns  |  60 FPS  |  phys 3.2 ms  |  ren 1.0 ms");

    // Baked playback: the frame counted from 1, clamped to the last.
    BakedAnimation a;
    // Frame k holds k + 1 particles at k / 2 µs, so the point count and the time each reveal which
    // frame the line was made from.
    for (int k = 0; k < 10; ++k) {
        a.frames.push_back({std::vector<BakedParticle>(static_cast<std::size_t>(k + 1)),
                            0.5f * static_cast<float>(k)});
    }
    app->baked_animation = a;
    app->run_mode = RunMode::Playback;
    struct Frame {
        float playhead;
        std::string_view want;
    };
    // The playhead is cut to a whole index and then clamped: 7.9 gives index 7, hence 8 points, F
    // 8/10 and 3.5 µs. Infinity ends on the last frame, and a playhead that is not a number falls
    // back to the first.
    const Frame frames[] = {
        {7.9f, "2D Baked (No Physics)  |  8 pts  |  F 8/10  |  t 3.5 µs"},
        {25.0f, "2D Baked (No Physics)  |  10 pts  |  F 10/10  |  t 4.5 µs"},
        {-3.0f, "2D Baked (No Physics)  |  1 pts  |  F 1/10  |  t 0.0 µs"},
        {std::numeric_limits<float>::quiet_NaN(),
         "2D Baked (No Physics)  |  1 pts  |  F 1/10  |  t 0.0 µs"},
        {std::numeric_limits<float>::infinity(),
         "2D Baked (No Physics)  |  10 pts  |  F 10/10  |  t 4.5 µs"},
    };
    for (const Frame& f : frames) {
        app->playhead = f.playhead;
        const std::optional<StatsLine> s = stats_line(*app);
        ASSERT_TRUE(s);
        // Only the start of the line is compared, so text after the time may change without
        // failing this test.
        EXPECT_EQ(s->text.substr(0, f.want.size()), f.want) << f.playhead;
        EXPECT_EQ(s->color, ui_theme::ACCENT_VIOLET);
    }
    app->baked_animation.reset();
    // Playback without an animation has no statistics to show, while the pointer line still
    // follows the run mode.
    EXPECT_FALSE(stats_line(*app));
    EXPECT_EQ(pointer_line(*app), "2D Movable Replay · Drag:Pan · Scroll:Zoom (0 physics)");
}

TEST_F(Bars, StatusPillsFollowTheRunAndTheBake) {
    struct Case {
        const char* name;
        RunMode mode;
        bool paused, baking, recording;
        std::string_view state;
        bool tool_shown;
    };
    // A bake takes the state pill over from both the live run and playback. The tool pill depends
    // on the run mode alone, so it stays hidden when baking in playback.
    const Case cases[] = {
        {"staging", RunMode::Staging, false, false, false, "• STAGING", true},
        {"running, recording", RunMode::Live, false, false, true, "▶ RUNNING", true},
        {"paused", RunMode::Live, true, false, false, "⏸ PAUSED", true},
        {"baking from live", RunMode::Live, false, true, false, "⚙ BAKING", true},
        {"playback", RunMode::Playback, false, false, false, "🎞 BAKED · ZERO-LAG", false},
        {"baking in playback", RunMode::Playback, false, true, false, "⚙ BAKING", false},
    };
    app->live_tool = LiveTool::ThermalLaser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The playback cases have no baked animation, so draw_bars opens no transport bar for
        // them. The status bar is drawn all the same.
        app->run_mode = c.mode;
        app->paused = c.paused;
        app->bake_job.reset();
        if (c.baking) app->bake_job.emplace();
        app->gif.gif_recording = c.recording;
        // Empty frames are enough here, because the pill shows just their number, "7f".
        app->gif.gif_frames.assign(c.recording ? 7 : 0, {});
        frame();
        EXPECT_EQ(run_state_pill(*app).text, c.state);
        EXPECT_TRUE(find_on(test::Bar::Status, c.state));
        EXPECT_EQ(find_on(test::Bar::Status, "🔥 Laser (L)").has_value(), c.tool_shown);
        EXPECT_EQ(find_on(test::Bar::Status, "• REC GIF 7f").has_value(), c.recording);
    }
    app->bake_job.reset();
}

// --------------------------------------------------------- bottom bars

TEST_F(Bars, BakeBarShowsProgressAndCancels) {
    struct Case {
        std::size_t done, total;
        std::string_view want;
        float fraction;
    };
    // A total of 0 gives the fraction 0 instead of a division by zero. With more frames done than
    // planned the fraction stops at 1, though the text keeps the raw count 130/120.
    const Case cases[] = {{60, 120, "60/120 frames (50%)", 0.5f},
                          {0, 0, "0/0 frames (0%)", 0.0f},
                          {130, 120, "130/120 frames (100%)", 1.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(bake_progress_text(c.done, c.total), c.want);
        EXPECT_FLOAT_EQ(bake_fraction(c.done, c.total), c.fraction);
    }
    // draw_bars looks at the bake job before the run mode, so the bake bar appears although the
    // app is still in staging.
    app->bake_job.emplace();
    app->bake_job->frames_total = 120;
    app->bake_job->animation.frames.resize(60);
    app->bake_job->started_at = app->services.now();
    frame();
    EXPECT_TRUE(find_on(test::Bar::Bake, "⚙ BAKING PRE-RENDERED MOVABLE AREA"));
    EXPECT_TRUE(find_on(test::Bar::Bake, "60/120 frames (50%)"));
    ASSERT_TRUE(click(test::Bar::Bake, "✖ Cancel (Esc)"));
    EXPECT_FALSE(app->bake_job);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Bake cancelled");
}

// Puts the app straight into baked playback. draw_bars opens the transport bar only with the run
// mode at Playback, an animation present and no bake job.
class Transport : public Bars {
  protected:
    // Frames lie 0.25 µs apart with 4 particles each, so five of them end at 1.0 µs.
    void play(std::size_t frames, float playhead, bool playing) {
        BakedAnimation a;
        for (std::size_t k = 0; k < frames; ++k)
            a.frames.push_back({std::vector<BakedParticle>(4), 0.25f * static_cast<float>(k)});
        app->baked_animation = a;
        app->run_mode = RunMode::Playback;
        app->playhead = playhead;
        app->baked_playing = playing;
    }
};

TEST_F(Transport, FrameButtonsStepStopOrLeavePlaybackAlone) {
    struct Case {
        const char* name;
        std::size_t frames;
        float playhead;
        std::string_view button;
        float want_playhead;
        bool want_playing;
    };
    // A single step works on the whole frame number: 3.6 counts as frame 3 and goes back to 2.0,
    // while 0.4 is already frame 0 and is left as it is, still playing. ⏮ and ⏭ stop playback even
    // when the playhead has nowhere to go.
    const Case cases[] = {
        {"◀ at frame 0 keeps playing", 5, 0.4f, "◀", 0.4f, true},
        {"◀ from frame 3", 5, 3.6f, "◀", 2.0f, false},
        {"⏮ stops", 5, 3.0f, "⏮", 0.0f, false},
        {"⏮ at frame 0 stops", 5, 0.0f, "⏮", 0.0f, false},
        {"▶| at the last frame keeps playing", 5, 4.0f, "▶|", 4.0f, true},
        {"▶| from frame 1", 5, 1.0f, "▶|", 2.0f, false},
        {"⏭ stops at the last", 5, 1.0f, "⏭", 4.0f, false},
        {"one frame: ▶| does nothing", 1, 0.0f, "▶|", 0.0f, true},
        {"one frame: ⏭ only stops", 1, 0.0f, "⏭", 0.0f, false},
        {"⏸ pauses", 5, 2.0f, "⏸", 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts out playing, so `want_playing` tells whether the button stopped it.
        play(c.frames, c.playhead, true);
        ASSERT_TRUE(click(test::Bar::Transport, c.button));
        EXPECT_FLOAT_EQ(app->playhead, c.want_playhead);
        EXPECT_EQ(app->baked_playing, c.want_playing);
    }
}

TEST_F(Transport, SpeedsLoopReadoutAndRequests) {
    struct Speed {
        float speed;
        int selected;  // index into PLAYBACK_SPEEDS, -1 none
    };
    // The match has a small tolerance: 1.005 and 0.495 still select a button, but 2.02 and 3.0
    // select none.
    const Speed speeds[] = {{1.005f, 2}, {3.0f, -1}, {0.25f, 0}, {0.495f, 1}, {2.02f, -1}};
    for (const Speed& s : speeds) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(speed_selected(s.speed, PLAYBACK_SPEEDS[k]), k == s.selected) << s.speed;
    }
    // Playback starts paused at frame 2, the frame the readout below is checked against.
    play(5, 2.0f, false);
    ASSERT_TRUE(click(test::Bar::Transport, "2×"));
    EXPECT_FLOAT_EQ(app->playback_speed, 2.0f);
    ASSERT_TRUE(click(test::Bar::Transport, "🔁"));
    EXPECT_FALSE(app->baked_loop);
    frame();
    // 5 frames of 4 particles: 320 bytes.
    EXPECT_TRUE(find_on(test::Bar::Transport, "F 2/5 · t   0.5 µs (0.0 MB)"));
    // Both exports write their file and name it in the toast.
    ASSERT_TRUE(click(test::Bar::Transport, "🎬 MP4"));
    expect_written(app->toast->text, "Exported MP4 (1280x720, 5f @ 30fps): ");
    ASSERT_TRUE(click(test::Bar::Transport, "🌐 HTML"));
    expect_written(app->toast->text, "Exported Standalone Movable HTML (5f): ");
    // The world never ran: leaving goes back to staging.
    ASSERT_TRUE(click(test::Bar::Transport, "↩ Live"));
    EXPECT_EQ(app->run_mode, RunMode::Staging);
}

class Timeline : public Bars {
  protected:
    // A live 2D run with `n` snapshots at 0, 1, 2, ... µs, the world at the
    // newest.
    void record(std::size_t n) {
        stage(test::small_scene(1, 0));
        app->launch();
        // The reset already stores the world at time 0 as the first snapshot, which is why the
        // loop starts at 1.
        app->timeline_2d.reset(app->world_2d);
        for (std::size_t k = 1; k < n; ++k) {
            app->world_2d.time = static_cast<float>(k);
            app->timeline_2d.maybe_record(app->world_2d);
        }
        // maybe_record() need not store on each call, so the count is checked before a test relies
        // on its indices. `n` must be above 1 for draw_bars to open the timeline bar.
        ASSERT_EQ(app->timeline_2d.size(), n);
    }
};

TEST_F(Timeline, JumpsPauseOnTheirKeyframeAndResumeCutsTheRest) {
    record(4);
    frame();
    // The readout counts keyframes from 1 and `pending_branch` from 0, so KF 4/4 is index 3 below.
    EXPECT_TRUE(find_on(test::Bar::Timeline, "t =   3.0 µs  (KF 4/4)"));
    EXPECT_FALSE(find_on(test::Bar::Timeline, "▶ Resume From Here"));

    // ⏭ on an unbranched timeline pauses on the newest snapshot.
    ASSERT_TRUE(click(test::Bar::Timeline, "⏭"));
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(3));
    frame();
    EXPECT_TRUE(find_on(test::Bar::Timeline, "▶ Resume From Here"));

    struct Step {
        std::string_view button;
        std::size_t want;
    };
    // The walk starts at index 3. A further ◀ at 0 stays at 0. The Resume label also begins with
    // ▶, so click() finds the step button only as long as that is drawn first.
    const Step steps[] = {{"◀", 2}, {"◀", 1}, {"⏮", 0}, {"◀", 0}, {"▶", 1}, {"▶", 2}};
    for (const Step& s : steps) {
        ASSERT_TRUE(click(test::Bar::Timeline, s.button));
        EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(s.want)) << s.button;
        EXPECT_FLOAT_EQ(app->world_2d.time, static_cast<float>(s.want)) << s.button;
    }
    frame();
    EXPECT_TRUE(find_on(test::Bar::Timeline, "t =   2.0 µs  (KF 3/4)"));
    ASSERT_TRUE(click(test::Bar::Timeline, "▶ Resume From Here"));
    EXPECT_FALSE(app->paused);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    // Resuming from index 2 keeps snapshots 0, 1 and 2 and drops the one at 3 µs, so the run goes
    // on from 2 µs without a stale future.
    EXPECT_EQ(app->timeline_2d.size(), 3u);
    EXPECT_FLOAT_EQ(app->world_2d.time, 2.0f);
}

TEST_F(Timeline, MovingTheScrubberJumps) {
    record(5);
    frame();
    // The slider sits between "◀" and "▶"; a press at its left end takes
    // it to keyframe 0.
    const auto prev = find_on(test::Bar::Timeline, "◀");
    const auto next = find_on(test::Bar::Timeline, "▶");
    ASSERT_TRUE(prev && next);
    const ImVec2 left(prev->rect.Max.x + 9 + 7 + 4, prev->rect.GetCenter().y);
    frame(at(left, true));
    frame(at(left, false));
    // The world stood at the newest keyframe, index 4, so index 0 can only come from the press on
    // the slider.
    EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(0));
    EXPECT_TRUE(app->paused);
    EXPECT_FLOAT_EQ(app->world_2d.time, 0.0f);
    // With nothing baked the timeline's keyframes are the video's frames.
    ASSERT_TRUE(click(test::Bar::Timeline, "🎬 Export MP4"));
    expect_written(app->toast->text, "Exported MP4 (1280x720, 5f @ 30fps): ");
    // The export must not leave an animation behind, as the run would then look as if it had been
    // baked.
    EXPECT_FALSE(app->baked_animation);
}

}  // namespace
}  // namespace quilm
