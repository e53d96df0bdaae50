// The application object without a window: creation with no compute device,
// the values later parts of the program start from, the saved lists, the
// toast, the frame clock, the keys of this stage, the repaint decision, the
// window options, and the program's answer when there is no display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_update.hpp"
#include "app/quillmere_app.hpp"
#include "panels/window_frame.hpp"
#include "scene/scene_file.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

// Each test builds its application from this one clock, so advancing it by hand is what makes time
// pass for an application already created.
class App : public testing::TempHome {
  protected:
    // The services come in by value and are moved on, so a test can replace one of them, such as
    // an engine opener, before the application is built.
    std::unique_ptr<QuillmereApp> make(AppServices s) {
        return std::make_unique<QuillmereApp>(std::move(s));
    }
    test::ManualClock clock;
};

// The openers count their calls through captured references, which shows the order of the attempts
// as well as the result.
TEST_F(App, CreationWithoutAComputeDeviceKeepsTheReason) {
    int opened_2d = 0, opened_3d = 0;
    AppServices s = test::test_services(clock);
    s.engines.open_2d = [&] {
        ++opened_2d;
        return NoEngine{"no Vulkan loader (libvulkan.so.1)"};
    };
    // This reason differs from the 2D one on purpose: if the 3D opener ran and its text were kept,
    // the check of gpu_error would fail.
    s.engines.open_3d = [&] {
        ++opened_3d;
        return NoEngine{"3D"};
    };
    const auto app = make(std::move(s));
    EXPECT_FALSE(app->use_gpu);
    EXPECT_EQ(app->gpu_error, "no Vulkan loader (libvulkan.so.1)");
    EXPECT_EQ(opened_2d, 1);
    EXPECT_EQ(opened_3d, 0);  // the 3D engine is tried only after the 2D one opened
    EXPECT_FALSE(app->gpu_3d);
    EXPECT_FALSE(app->toast);  // nothing is reported at creation
}

// Pins the starting values in one place. A changed default fails here directly rather than as a
// puzzling difference in a test that relies on it.
TEST_F(App, StartsStagingAnEmptyBalanced2DSceneOnTheSimulationTab) {
    const auto app = make(test::test_services(clock));
    EXPECT_TRUE(app->scene.targets.empty());
    EXPECT_TRUE(app->scene.projectiles.empty());
    EXPECT_FLOAT_EQ(app->scene.grav_g, 7.0e-5f);
    EXPECT_FALSE(app->scene.self_gravity);
    EXPECT_TRUE(std::holds_alternative<selection::None>(app->selection));
    // The position inside the variant is pinned too, so moving None among the alternatives fails
    // even though the line above still holds.
    EXPECT_EQ(app->selection.index(), 2u);
    EXPECT_EQ(app->scene_name, "Custom_Armor_Range");
    EXPECT_EQ(app->current_preset, ScenarioPreset::EmptySpace);
    EXPECT_TRUE(app->undo_stack.empty() && app->redo_stack.empty());
    // One check covers both fields: the expression is true as soon as either of them holds a
    // snapshot.
    EXPECT_FALSE(app->pending_edit_snapshot || app->drag_undo_snapshot);
    EXPECT_EQ(app->world_2d.size(), 0u);
    EXPECT_FLOAT_EQ(app->world_2d.dx, 0.35f);
    EXPECT_EQ(app->world_3d.size(), 0u);
    EXPECT_FLOAT_EQ(app->world_3d.dx, 1.0f);
    EXPECT_FALSE(app->dim_3d);
    EXPECT_EQ(app->resolution, ResolutionLevel::Balanced);
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_FALSE(app->help_open || app->library_open);
    // The stamp is the clock's reading at creation, so the first frame measures its time from
    // there and not from zero.
    EXPECT_EQ(app->last_frame_instant, clock.now);
    // The stepping and view values the frame loop and the views start from.
    EXPECT_EQ(app->steps_per_frame, 8u);
    EXPECT_FLOAT_EQ(app->frame_dt, 0.016f);
    EXPECT_FLOAT_EQ(app->fps_ema, 60.0f);
    EXPECT_FLOAT_EQ(app->camera_2d.zoom, 12.5f);
    EXPECT_EQ(app->camera_3d.target, glm::vec3(2, 0, 0));
    EXPECT_FLOAT_EQ(app->camera_3d.yaw, 0.56f);
    EXPECT_FLOAT_EQ(app->camera_3d.pitch, 0.34f);
    EXPECT_FLOAT_EQ(app->camera_3d.distance, 92.0f);
    EXPECT_FLOAT_EQ(app->camera_3d.fov_deg, 42.0f);
    EXPECT_EQ(app->brush_material, MaterialId{mat::RHA});
    EXPECT_EQ(app->create_shape, CreateShape::Rect);
    EXPECT_EQ(app->bake_frames, 120u);
    EXPECT_EQ(app->bake_substeps, 6u);
    EXPECT_EQ(app->export_fps, 30u);
    EXPECT_TRUE(app->baked_playing && app->baked_loop);
    // Recording starts empty, with the whole history reserved so recording
    // never grows it.
    EXPECT_EQ(app->timeline_2d.size(), 0u);
    EXPECT_EQ(app->timeline_2d.max_snapshots, 96u);
    // The standard lets reserve give more room than asked for, hence "at least" and not "equal".
    // The same holds for the 3D history below.
    EXPECT_GE(app->timeline_2d.snapshots.capacity(), 96u);
    EXPECT_FLOAT_EQ(app->timeline_2d.last_time, -10.0f);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    EXPECT_EQ(app->timeline_3d.max_snapshots, 64u);
    EXPECT_GE(app->timeline_3d.snapshots.capacity(), 64u);
    EXPECT_FLOAT_EQ(app->timeline_3d.last_time, -10.0f);
    EXPECT_TRUE(app->gauge_bank.gauges.empty());
    EXPECT_EQ(app->gauge_bank.next_id, 1u);
    EXPECT_FLOAT_EQ(app->gauge_bank.last_sample_time, -10.0f);
    EXPECT_EQ(app->gauge_bank.channel, GaugeChannel::Pressure);
    EXPECT_FALSE(app->bake_job || app->baked_animation || app->remnant_stats);
}

// Each finer level has a smaller spacing in both dimensions, and the 3D spacing stays the wider
// one at each level, for example 0.35 against 1.0 at Balanced.
TEST_F(App, ResolutionSpacings) {
    struct Case {
        ResolutionLevel r;
        float dx2, dx3;
    };
    for (const Case c :
         {Case{ResolutionLevel::Fast, 0.46f, 1.3f}, Case{ResolutionLevel::Balanced, 0.35f, 1.0f},
          Case{ResolutionLevel::Ultra, 0.27f, 0.8f},
          Case{ResolutionLevel::Extreme, 0.21f, 0.65f}}) {
        EXPECT_FLOAT_EQ(spacing_2d(c.r), c.dx2);
        EXPECT_FLOAT_EQ(spacing_3d(c.r), c.dx3);
    }
}

// Checks the objects the designers start from. The table order matters: entry k must hold
// alternative k of the kind variant, which the std::get calls below rely on.
TEST_F(App, TemplatesOfTheDesigners) {
    const auto app = make(test::test_services(clock));
    const std::array<TargetSpec, 6>& t = app->target_templates;
    const char* names[] = {"RHA Steel Plate", "RHA Steel Ellipse", "Al 7075 Ring",
                           "RHA Steel Wedge", "Chobham Armor",     "Proto-Planet"};
    const float angles[] = {0, 0, 0, 180, -20, 0};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(t[k].name, names[k]);
        // This ties the template order to the order of the variant's alternatives, so reordering
        // either one alone fails here.
        EXPECT_EQ(t[k].kind.index(), k);  // box, ellipse, ring, wedge, composite, planet
        EXPECT_FLOAT_EQ(t[k].x, 10.0f);
        EXPECT_FLOAT_EQ(t[k].y, 0.0f);
        EXPECT_FLOAT_EQ(t[k].angle_deg, angles[k]);
        EXPECT_FLOAT_EQ(t[k].vx, 0.0f);
    }
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators between macro arguments.
    EXPECT_EQ(std::get<target_kind::Box>(t[0].kind),
              (target_kind::Box{8, 48, MaterialId{mat::RHA}}));
    EXPECT_EQ(std::get<target_kind::Ring>(t[2].kind),
              (target_kind::Ring{14, 3.2f, MaterialId{mat::AL}}));
    // std::get throws when the entry holds another alternative, so a wrong kind ends the test here
    // instead of reading the wrong type.
    const auto& layers = std::get<target_kind::Composite>(t[4].kind);
    // A fatal check, because the lines below index into the layers and a shorter list would be
    // read out of bounds.
    ASSERT_EQ(layers.layers.size(), 3u);
    EXPECT_EQ(layers.layers[0], (ArmorLayer{4.0f, MaterialId{mat::B4C}}));
    EXPECT_EQ(layers.layers[2], (ArmorLayer{2.2f, MaterialId{mat::KEV}}));
    EXPECT_FLOAT_EQ(layers.height, 50.0f);
    const auto& planet = std::get<target_kind::Planet>(t[5].kind);
    ASSERT_EQ(planet.shells.size(), 2u);
    EXPECT_EQ(planet.shells[0], (PlanetShell{5.5f, 950.0f, MaterialId{mat::FENI}}));
    EXPECT_EQ(planet.shells[1], (PlanetShell{7.5f, 420.0f, MaterialId{mat::ROCK}}));
    // The planet starts at 300 K while the steel plate starts at 293 K, so the two must not be
    // folded into one shared default.
    EXPECT_FLOAT_EQ(t[5].temperature_k, 300.0f);
    EXPECT_FLOAT_EQ(t[0].temperature_k, 293.0f);
    const ProjectileSpec& p = app->projectile_template;
    EXPECT_EQ(p.shape, ProjectileShape::Blueprint);
    // Fatal because the next line reads through the blueprint.
    ASSERT_TRUE(p.blueprint);
    EXPECT_EQ(p.blueprint->name, "PG-7 HEAT Warhead");
    EXPECT_FLOAT_EQ(p.x, -16.0f);
    EXPECT_FLOAT_EQ(p.speed_kms, 0.32f);
    EXPECT_FLOAT_EQ(p.angle_deg, 0.0f);
}

// Two applications are created over the same temporary HOME, one before and one after files are
// put there, since the lists are read at creation.
TEST_F(App, SavedListsAreReadAtCreationAndAMissingFolderIsEmpty) {
    {
        // The inner scope ends this application before the files are written, so the second one
        // starts from the disk alone.
        const auto app = make(test::test_services(clock));
        EXPECT_TRUE(app->saved_scenes.empty());
        EXPECT_TRUE(app->saved_replays.empty());
    }
    SceneSpec scene;
    scene.grav_g = 1.0e-4f;
    ASSERT_TRUE(save_scene_to_disk("Range A", scene).ok());
    // The header line is right but the body does not parse. The list below must still come out
    // with one scene, so a bad file is left out without spoiling the good one.
    put_file("scenes", "broken.qsc", "QUILM_SCENE_V1\nnot a scene line\n");
    // These twelve bytes are far too short to be a playable replay, yet the entry is listed: the
    // list holds names and paths, and the contents are not decoded for it.
    put_file("replays", "run_2d_17.qmv", "QUILM_PLAY01");
    const auto app = make(test::test_services(clock));
    ASSERT_EQ(app->saved_scenes.size(), 1u);
    EXPECT_EQ(app->saved_scenes[0].first, "Range A");
    EXPECT_FLOAT_EQ(app->saved_scenes[0].second.grav_g, 1.0e-4f);
    ASSERT_EQ(app->saved_replays.size(), 1u);
    EXPECT_EQ(app->saved_replays[0].first, "run_2d_17");
    EXPECT_EQ(app->saved_replays[0].second.filename(), "run_2d_17.qmv");
}

TEST_F(App, ANewToastReplacesTheOldWithAFreshFourSeconds) {
    const auto app = make(test::test_services(clock));
    app->set_toast("first");
    // The pause gives the two toasts different stamps. Without it a second toast that kept the
    // first one's stamp would pass unnoticed.
    clock.advance(0.7);
    app->set_toast("second");
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "second");
    EXPECT_EQ(app->toast->shown_at, clock.now);
    struct Case {
        double age_s;
        bool visible;
        float opacity;
    };
    // The toast is opaque up to 3.2 s and then fades evenly to nothing at 4 s. At 3.6 s that
    // leaves (4 - 3.6) / 0.8 = 0.5, and at 3.99 s 0.01 / 0.8 = 0.0125.
    const Case cases[] = {{0.0, true, 1.0f},     {3.2, true, 1.0f},  {3.6, true, 0.5f},
                          {3.99, true, 0.0125f}, {4.0, false, 0.0f}, {9.0, false, 0.0f}};
    for (const Case& c : cases) {
        // The age in fractional seconds is cast down to the clock's own tick, which drops what is
        // smaller than a tick; the opacity is therefore compared with a tolerance.
        const Instant at = app->toast->shown_at + std::chrono::duration_cast<Instant::duration>(
                                                      std::chrono::duration<double>(c.age_s));
        EXPECT_EQ(app->toast->visible(at), c.visible) << c.age_s;
        EXPECT_NEAR(app->toast->opacity(at), c.opacity, 1e-3f) << c.age_s;
    }
    // A clock that reads before the stamp counts as a brand-new toast.
    EXPECT_EQ(app->toast->age_s(app->toast->shown_at - std::chrono::seconds(1)), 0.0f);
}

// The colour channels are fractions of 255, and the alpha is below one (180 / 255, about 0.71), so
// the background is cleared partly transparent.
TEST_F(App, ShellInterfaceAnswers) {
    const auto app = make(test::test_services(clock));
    const std::array<float, 4> c = app->clear_color();
    EXPECT_FLOAT_EQ(c[0], 8 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 8 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 8 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 180 / 255.0f);
    EXPECT_EQ(app->auto_save_interval(), std::chrono::seconds(30));
    EXPECT_TRUE(app->persist_widget_memory());
}

// Two results come from one raw step. frame_dt is the step held between 0.001 and 0.05 s, while
// the frame rate average uses the raw step and skips stalls and steps that are not positive.
TEST_F(App, FrameClock) {
    struct Case {
        const char* what;
        double raw_s;  // negative: the clock went backwards
        float frame_dt;
        bool fps_moves;
    };
    // The 0.0005 s burst is raised to 0.001 for frame_dt yet still moves the average, because its
    // raw time is positive. The 0.3 s stall is cut to 0.05 and leaves the average alone.
    const Case cases[] = {
        {"a 60 Hz frame", 1.0 / 60, 1.0f / 60, true},     {"a stall", 0.3, 0.05f, false},
        {"a clock going backwards", -0.5, 0.001f, false}, {"no time at all", 0.0, 0.001f, false},
        {"a 1000 Hz burst", 0.0005, 0.001f, true},
    };
    for (const Case& c : cases) {
        // A new application for each case takes the clock's present reading as its last frame, so
        // the steps of earlier cases do not add up.
        const auto app = make(test::test_services(clock));
        // The average is moved off its default of 60, because a 60 Hz frame would leave 60 nearly
        // unchanged. From 50 it goes to 0.9 * 50 + 0.1 * 60 = 51.
        app->fps_ema = 50.0f;
        clock.advance(c.raw_s);
        advance_frame_clock(*app);
        EXPECT_FLOAT_EQ(app->frame_dt, c.frame_dt) << c.what;
        EXPECT_EQ(app->fps_ema != 50.0f, c.fps_moves) << c.what;
        // The stamp follows the clock even when it went backwards, so the next frame is measured
        // from the new reading.
        EXPECT_EQ(app->last_frame_instant, clock.now) << c.what;
    }
    const auto app = make(test::test_services(clock));
    clock.advance(0.1);
    advance_frame_clock(*app);
    // A frame of 0.1 s counts as 10 frames a second, giving 55. Had the clamped 0.05 s been used
    // it would count as 20.
    EXPECT_FLOAT_EQ(app->fps_ema, 0.9f * 60 + 0.1f * 10);
    clock.advance(0.001);
    advance_frame_clock(*app);
    // A step of 0.001 s would be 1000 frames a second. Capped at 240 it gives 0.9 * 55 + 24 =
    // 73.5.
    EXPECT_FLOAT_EQ(app->fps_ema, 0.9f * (0.9f * 60 + 0.1f * 10) + 0.1f * 240);  // capped at 240
    // Bullet time runs down on wall time, not while paused.
    app->bullet_time_left_s = 0.45f;
    // The whole 0.2 s is taken off, leaving 0.25, although frame_dt for such a step is held at
    // 0.05.
    clock.advance(0.2);
    advance_frame_clock(*app);
    EXPECT_NEAR(app->bullet_time_left_s, 0.25f, 1e-4f);
    app->paused = true;
    clock.advance(0.2);
    advance_frame_clock(*app);
    EXPECT_NEAR(app->bullet_time_left_s, 0.25f, 1e-4f);
    app->paused = false;
    // More time passes than is left (0.3 against 0.25), and the remainder stops at exactly zero
    // instead of going negative.
    clock.advance(0.3);
    advance_frame_clock(*app);
    EXPECT_EQ(app->bullet_time_left_s, 0.0f);
}

// Toggles the help window by either of its keys and closes both windows with Escape. The key
// presses are handed over directly, without a text field in the way.
TEST_F(App, HelpKeysAndEscape) {
    test::HeadlessGui gui;
    const auto app = make(test::test_services(clock));
    const auto keys = [](std::initializer_list<KeyPress> k) {
        FrameInput in;
        in.keys = k;
        return in;
    };
    const Modifiers shift{true, false, false, false};
    struct Case {
        const char* what;
        bool help_before, library_before;
        FrameInput in;
        bool help_after, library_after;
    };
    // Several presses in one frame must count as one toggle. If each press toggled, F1 together
    // with Shift+/ would open the help and close it again in the same frame.
    const Case cases[] = {
        {"F1 opens", false, false, keys({{Key::F1, false, {}}}), true, false},
        {"F1 closes", true, false, keys({{Key::F1, false, {}}}), false, false},
        {"held F1 repeating still toggles once a frame", false, false,
         keys({{Key::F1, false, {}}, {Key::F1, true, {}}}), true, false},
        {"Shift+/ toggles", false, false, keys({{Key::Slash, false, shift}}), true, false},
        {"/ alone does nothing", false, false, keys({{Key::Slash, false, {}}}), false, false},
        {"F1 and Shift+/ together toggle once", false, false,
         keys({{Key::F1, false, {}}, {Key::Slash, false, shift}}), true, false},
        {"Escape closes both windows", true, true, keys({{Key::Escape, false, {}}}), false, false},
    };
    for (const Case& c : cases) {
        // Both flags are set before each case, so one application serves the whole table and no
        // case depends on the one before.
        app->help_open = c.help_before;
        app->library_open = c.library_before;
        handle_keys(*app, c.in);
        EXPECT_EQ(app->help_open, c.help_after) << c.what;
        EXPECT_EQ(app->library_open, c.library_after) << c.what;
    }
}

TEST_F(App, KeysDoNothingWhileATextFieldHasFocus) {
    test::HeadlessGui gui;
    const auto app = make(test::test_services(clock));
    char name[32] = "scene";
    // Runs one whole GUI frame. The keys are handled between NewFrame and Render, where ImGui's
    // state for this frame, including its claim on text input, is current.
    const auto field_frame = [&](const FrameInput& in) {
        gui.feed(in);
        ImGui::NewFrame();
        ImGui::Begin("panel");
        // Focus is asked for until ImGui reports that a text field wants the keyboard; asking
        // again after that is not needed.
        if (!ImGui::GetIO().WantTextInput) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("name", name, sizeof name);
        ImGui::End();
        // The window's frame hands the keys on with the field's hold.
        handle_keys(*app, gui_frame_input(in));
        ImGui::Render();
    };
    FrameInput none, f1;
    f1.keys.push_back({Key::F1, false, {}});
    // ImGui raises WantTextInput in a NewFrame after the field became active, so a few empty
    // frames pass before F1 is sent.
    for (int k = 0; k < 4; ++k) field_frame(none);
    // Without this check a field that failed to take focus would make the test fail at the F1 step
    // for the wrong reason.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    field_frame(f1);
    EXPECT_FALSE(app->help_open);
}

// Decides from the run mode which flags count: a live run needs particles and no pause, while
// playback needs only baked_playing.
TEST_F(App, RepaintOnlyWhileSomethingMoves) {
    const auto app = make(test::test_services(clock));
    ContinuumWorld one(0.35f);
    one.pos.push_back({0, 0});
    struct Case {
        const char* what;
        RunMode mode;
        bool paused, particles, baked_playing, repaint;
    };
    // The two playback rows have no particles and differ in baked_playing alone. The staging row
    // has both particles and baked_playing set, and still asks for no repaint.
    const Case cases[] = {
        {"staging", RunMode::Staging, false, true, true, false},
        {"live and running", RunMode::Live, false, true, false, true},
        {"live but paused", RunMode::Live, true, true, false, false},
        {"live on an empty world", RunMode::Live, false, false, false, false},
        {"playing back", RunMode::Playback, false, false, true, true},
        {"playback stopped", RunMode::Playback, false, false, false, false},
    };
    for (const Case& c : cases) {
        app->run_mode = c.mode;
        app->paused = c.paused;
        app->baked_playing = c.baked_playing;
        // One particle at the origin or none is enough, because the decision turns on whether the
        // world is empty.
        app->world_2d.pos.assign(c.particles ? 1 : 0, glm::vec2(0.0f));
        EXPECT_EQ(repaint_decision(*app).repaint, c.repaint) << c.what;
    }
}

// Draws one real frame and reads the panel rectangles back from the vertices, so it tests what
// reaches the draw lists and not just the layout numbers.
TEST_F(App, TheFrameFillsEachPanelWithItsOwnFill) {
    test::HeadlessGui gui(1520, 920);
    // create_app is used here instead of the fixture's make because the theme check at the end
    // needs the style it puts into the ImGui context, which the GUI above must have created first.
    const auto app = create_app(test::test_services(clock));
    gui.frame(*app, clock);
    // The fill of each panel window covers exactly its rectangle.
    const FrameRects r = layout_rects({1520, 920}, 358, 0);
    struct Case {
        const char* window;
        PanelRect rect;
        Rgba8 fill;
    } cases[] = {{"##central", r.central, CENTRAL_FILL},
                 {"##top_bar", r.top_bar, TOP_BAR_FRAME.fill},
                 {"##side_panel", r.side_panel, SIDE_PANEL_FRAME.fill},
                 {"##status_bar", r.status_bar, STATUS_BAR_FRAME.fill}};
    for (const Case& c : cases) {
        // The lookup gives null for a window that was not submitted, so the check below must come
        // before the draw list is read.
        const ImGuiWindow* w = ImGui::FindWindowByName(c.window);
        ASSERT_TRUE(w) << c.window;
        // The bounds start inside out, so the first matching vertex sets both corners. If no
        // vertex matches they stay that way and the comparisons fail.
        ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            // Only opaque vertices in exactly the fill colour count, which keeps text and other
            // shapes in the window from changing the measured rectangle.
            if (v.col != IM_COL32(c.fill.r, c.fill.g, c.fill.b, 255)) continue;
            lo = ImMin(lo, v.pos);
            hi = ImMax(hi, v.pos);
        }
        EXPECT_EQ(lo.x, c.rect.min.x) << c.window;
        EXPECT_EQ(lo.y, c.rect.min.y) << c.window;
        EXPECT_EQ(hi.x, c.rect.max.x) << c.window;
        EXPECT_EQ(hi.y, c.rect.max.y) << c.window;
    }
    // The theme went into the context with the application.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]),
              IM_COL32(16, 21, 32, 255));
}

TEST(WindowOptions, NamesSizesAndTheEmbeddedIcon) {
    const WindowOptions o = window_options();
    EXPECT_EQ(o.app_name, "Quillmere");
    EXPECT_EQ(o.app_id, "quilm");
    EXPECT_EQ(o.title, "Quillmere (quilm) — Continuum Impact & Shock Physics");
    EXPECT_EQ(o.width, 1520);
    EXPECT_EQ(o.height, 920);
    EXPECT_EQ(o.min_width, 1024);
    EXPECT_EQ(o.min_height, 640);
    // Fatal, since the checks below read through the icon.
    ASSERT_TRUE(o.icon);
    EXPECT_EQ(o.icon->width, 256);
    EXPECT_EQ(o.icon->height, 256);
    // Four bytes for each pixel, 262144 in all. The size is checked fatally because fixed offsets
    // are read next.
    ASSERT_EQ(o.icon->rgba.size(), 256u * 256u * 4u);
    // The corners of the tile are clear, its middle is not.
    EXPECT_EQ(o.icon->rgba[3], 0);
    // Row 230, column 128, and the fourth byte of that pixel, its alpha: (230 * 256 + 128) * 4 + 3
    // = 236035.
    EXPECT_EQ(o.icon->rgba[(230 * 256 + 128) * 4 + 3], 255);
}

// Three kinds of bad input must give an empty result and no crash: no bytes, a cut file, and bytes
// that are not a PNG.
TEST(WindowOptions, AnIconThatDoesNotDecodeIsNone) {
    const std::span<const std::uint8_t> png = embedded_icon_png();
    // A PNG's signature and header chunk take 33 bytes, so a cut at 40 leaves a readable header
    // without complete image data.
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 40);
    const std::vector<std::uint8_t> garbage(500, 0x5A);
    EXPECT_FALSE(decode_icon({}));
    EXPECT_FALSE(decode_icon(truncated));
    EXPECT_FALSE(decode_icon(garbage));
}

// Runs the built program as a child process, because its exit code and error output can only be
// seen from outside.
TEST(WindowPath, NoDisplayIsAnErrorWithItsReason) {
    char err_path[] = "/tmp/quilm-err-XXXXXX";
    // mkstemp writes the chosen name over the X characters, so this must be a writable array. The
    // descriptor is closed at once because the shell opens the file again by its path.
    const int fd = ::mkstemp(err_path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // All three variables are removed for the child: the first two name a display, and the third
    // could select a video driver that needs none.
    const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") +
                            QUILM_BINARY + " > /dev/null 2> " + err_path;
    const int status = std::system(cmd.c_str());
    std::ifstream in(err_path);
    std::stringstream err;
    err << in.rdbuf();
    // The file is removed before the first fatal check, so a failing test leaves nothing behind in
    // /tmp.
    std::remove(err_path);
    // system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only when the
    // child ended by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = err.str();
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
    // The bare prefix with its newline is 8 characters, so a longer text means that a reason
    // follows the prefix.
    EXPECT_GT(text.size(), std::string("Error: \n").size()) << text;
    // Exactly one newline: the whole error is a single line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
}  // namespace quilm
