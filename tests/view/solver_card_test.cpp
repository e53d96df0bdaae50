// The GPU and solver card of the Simulation tab through whole frames: the
// device line or the reason there is none, the speed presets picked and
// shown, the rails held in their ranges, the time-step readout of the
// active world, self-gravity on the staged scene (rebuilt as it changes)
// and on the running world (never rebuilt), the view toggles reaching the
// next picture or the loop, the tracking choices, and the whole card
// fitting the panel at its default and its narrowest width.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_stepping.hpp"
#include "app/solver_readouts.hpp"
#include "common/text.hpp"
#include "gpu/vulkan_engine.hpp"
#include "view/side_panel_driver.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

// Drives the solver card with a scripted pointer through whole frames and checks both sides of a
// control: what is drawn, and the app, scene or world field behind it. The fixture finds controls
// by their drawn label and works out a rail's position from the label's rectangle, so these
// strings must match the card's text exactly. A test sets state directly or through the pointer,
// draws, then reads the glyphs or the fields back. State lasts through a test, so looped cases
// first put back the run mode, dimension, scene or engine they depend on.
constexpr std::string_view GPU_CHECK = "⚡ Vulkan GPU Compute Acceleration";
constexpr std::string_view GRAVITY_CHECK = "Planetary Self-Gravity";
constexpr std::string_view GRAVITY_CHECK_3D = "Planetary Self-Gravity (3D)";
constexpr std::string_view GRAVITY_SLIDER = "Gravity G";
constexpr std::string_view GRAVITY_SLIDER_3D = "3D Gravity G";
constexpr std::string_view AUTO_ACTIVE = "Auto-active (Attractor / Repulsor material)";
constexpr std::string_view SPEED_SLIDER = "Slow-Mo / Speed";
constexpr std::string_view SUBSTEPS_SLIDER = "Substeps / Frame";
constexpr std::string_view SLING_SLIDER = "Right-Drag Fire Speed ×";
constexpr std::string_view CPU_DECLINED =
    "Only a CPU Vulkan driver is present, slower than the worker pool; "
    "QUILM_VULKAN_CPU=1 turns it on";
// The fit test looks for each of these, but its column checks and the toggle test spell the labels
// out again, so a renamed toggle has to be changed there too.
constexpr std::string_view TOGGLES[] = {"Motion Trails", "Parallax Stars", "Vectors (V)",
                                        "HUD Graphs", "Bullet-Time"};
constexpr std::string_view TRACK_LABELS[] = {"Free", "Fastest Core", "System CoM"};

// Builds the expected number from a value the app holds, so 2.71828 would read "2.72".
std::string two_decimals(float v) {
    return printf_string("%.2f", static_cast<double>(v));
}

// The material is what matters to the card: with RHA gravity depends on the scene's switch alone,
// while ATTR and REPL bring it into effect with the switch off.
TargetSpec box(float x, std::uint8_t material) {
    TargetSpec t;
    t.name = "Box";
    t.kind = target_kind::Box{4.0f, 4.0f, MaterialId{material}};
    t.x = x;
    return t;
}

// Adds to the shared driver lookups limited to this card, positions on its rails and single
// pointer steps. Here press, move and release each draw exactly one frame, so a test can check the
// state between the steps of a drag.
class SolverCard : public test::SidePanelDriver {
  protected:
    static std::optional<test::TextHit> in_solver(std::string_view text) {
        return in_card(SOLVER_CARD_TITLE, text);
    }
    void click_check_box(std::string_view label) {
        // The qualified name is needed: the one-argument function hides the driver's function of
        // the same name, and an unqualified call with two arguments would not compile.
        SidePanelDriver::click_check_box(SOLVER_CARD_TITLE, label);
    }
    void click_text(std::string_view text) {
        const auto hit = in_solver(text);
        ASSERT_TRUE(hit) << text;
        click(*hit);
    }
    void press(ImVec2 p) {
        in.pointer = glm::vec2{p.x, p.y};
        // The event takes its position from in.pointer, which is an optional, so the pointer has
        // to be set first.
        in.pointer_events = {{PointerButton::Primary, true, *in.pointer}};
        frame();
    }
    // Sends no button event, so between a press and a release it continues the drag.
    void move(ImVec2 p) {
        in.pointer = glm::vec2{p.x, p.y};
        frame();
    }
    void release(ImVec2 p) {
        in.pointer = glm::vec2{p.x, p.y};
        in.pointer_events = {{PointerButton::Primary, false, *in.pointer}};
        frame();
    }
    // A point on the rail of the slider labelled `label`, `t` of the way
    // along (rails start at the card's inner edge, in the theme's width).
    ImVec2 on_rail(std::string_view label, float t) const {
        const auto hit = in_solver(label);
        EXPECT_TRUE(hit) << label;
        // An ASSERT cannot be used in a function that returns a value, so a missing label is
        // reported by the EXPECT and the point (0, 0) is handed back.
        if (!hit) return {};
        // The label stands on the same line as its rail, so its vertical centre serves for both.
        // The fraction is not limited to 0 to 1: 1.6 gives a point 0.6 of a rail's width past the
        // right end, which the drag tests use.
        return {card_text_left() + t * ui_theme::SLIDER_WIDTH, hit->rect.GetCenter().y};
    }

    void stage(std::vector<TargetSpec> targets) {
        // A fresh scene also resets the gravity switch and constant, so nothing an earlier case
        // set there survives.
        app->scene = SceneSpec{};
        app->scene.targets = std::move(targets);
        app->rebuild_staging_world();
    }
    // Launched and paused at once, for tests that need the live controls but no moving run. The
    // toggle test calls launch itself because motion trails need a run that moves.
    void go_live() {
        app->launch();
        app->paused = true;
    }
    // An engine record with a name and a memory kind and nothing opened:
    // the card only reads those two fields. Never stepped: the tests that
    // plant one stay in staging.
    void plant_engine(std::string name, bool unified) {
        app->gpu_2d = std::make_unique<VulkanPhysicsEngine>();
        app->gpu_2d->device_name = std::move(name);
        app->gpu_2d->unified_memory = unified;
        app->gpu_error.reset();
        // The switch starts on, which the device test relies on: its first click must turn the
        // device off.
        app->use_gpu = true;
    }

    // The preset labels in their row, found as one run of glyphs: "1×" is
    // also the end of "0.1×", so each label is cut from the run by length.
    static std::vector<test::TextHit> preset_hits() {
        std::string all;
        for (const TimeScalePreset& p : TIME_SCALE_PRESETS) all += p.label;
        const auto run = in_solver(all);
        std::vector<test::TextHit> out;
        // An empty list means the row was not found as one run. Callers compare the size or index
        // with at(), which throws instead of reading past the end.
        if (!run) return out;
        std::size_t at = 0;
        for (const TimeScalePreset& p : TIME_SCALE_PRESETS) {
            // The length is counted in characters, as the glyphs are, and not in bytes: "×" takes
            // two bytes in UTF-8, so "0.1×" is five bytes but four glyphs, and the next label
            // starts four glyphs further on.
            const std::size_t n = gui::gui_chars(p.label).size();
            test::TextHit h;
            // The rectangle starts from the label's first glyph because Add only ever grows it; a
            // default one would stretch from the screen's origin.
            h.rect = run->glyphs[at].rect;
            for (std::size_t k = at; k < at + n; ++k) {
                h.rect.Add(run->glyphs[k].rect);
                h.glyphs.push_back(run->glyphs[k]);
            }
            out.push_back(h);
            at += n;
        }
        return out;
    }
};

TEST_F(SolverCard, TheDeviceLineNamesTheDeviceOrTheReasonThereIsNone) {
    struct Case {
        const char* what;
        std::optional<std::string> device;  // none: no engine
        bool unified;
        std::optional<std::string> error;
        // The whole text when there is no device. With a device it is only the part before the
        // physics time, which is known once the frame has been drawn.
        std::string line;
    };
    const Case cases[] = {
        {"no device and no reason", std::nullopt, false, std::nullopt,
         "Vulkan unavailable (no device) — Worker-pool CPU fallback"},
        {"a CPU driver declined", std::nullopt, false, std::string(CPU_DECLINED),
         "Vulkan unavailable (" + std::string(CPU_DECLINED) + ") — Worker-pool CPU fallback"},
        {"no loader", std::nullopt, false,
         "Failed to load Vulkan loader: it is not installed or cannot be opened",
         "Vulkan unavailable (Failed to load Vulkan loader: it is not installed or cannot be "
         "opened) — Worker-pool CPU fallback"},
        {"host-cached staging memory", "Test iGPU", true, std::nullopt,
         "Test iGPU (UMA Zero-Copy | "},
        {"any other staging memory", "Test dGPU", false, std::nullopt, "Test dGPU (VRAM | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Engine, switch and reason are all cleared, since the cases share one app and a planted
        // engine would otherwise still be there in the next one.
        app->gpu_2d.reset();
        app->use_gpu = false;
        app->gpu_error = c.error;
        if (c.device) plant_engine(*c.device, c.unified);
        app->physics_ms_ema = 2.71828f;
        frame();
        const auto line = in_solver(c.line);
        ASSERT_TRUE(line);
        EXPECT_EQ(in_solver(GPU_CHECK).has_value(), c.device.has_value());
        if (!c.device) {
            EXPECT_EQ(line->color, ui_theme::painter_color(ui_theme::ACCENT_AMBER));
            EXPECT_EQ(line->font, gui::font(gui::FontStyle::Regular, gui::BODY_SIZE));
            // Without a device the card has no switch, so the remaining checks apply to planted
            // engines only.
            continue;
        }
        // The physics time with two decimals, whatever the frame left it at.
        EXPECT_TRUE(in_solver(c.line + two_decimals(app->physics_ms_ema) + " ms/frame)"));
        EXPECT_EQ(line->color, ui_theme::painter_color(ui_theme::TEXT_BODY));
        EXPECT_EQ(line->font, gui::font(gui::FontStyle::Mono, 10.0f));
        const auto check = in_solver(GPU_CHECK);
        EXPECT_EQ(check->glyphs.back().color, ui_theme::painter_color(ui_theme::ACCENT_GREEN));
        EXPECT_EQ(check->font, gui::font(gui::FontStyle::Strong, gui::BODY_SIZE));
        // The switch turns the device off and on again.
        click_check_box(GPU_CHECK);
        EXPECT_FALSE(app->use_gpu);
        click_check_box(GPU_CHECK);
        EXPECT_TRUE(app->use_gpu);
    }
}

TEST_F(SolverCard, APresetReadsSelectedWithinItsMarginAndAClickSetsItExactly) {
    struct Case {
        float time_scale;
        int selected;  // index into TIME_SCALE_PRESETS, -1 for none
    };
    // 0.26 and 0.27 lie on either side of the second preset's margin: the first lights that label,
    // the other lights none. 1.5 is far from every preset, so the row may well have no label lit.
    const Case cases[] = {{0.26f, 1}, {0.27f, -1}, {1.0f, 3}, {0.1f, 0}, {3.99f, 5}, {1.5f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time_scale);
        app->time_scale = c.time_scale;
        rest_pointer();
        const std::vector<test::TextHit> hits = preset_hits();
        ASSERT_EQ(hits.size(), TIME_SCALE_PRESETS.size());
        for (std::size_t k = 0; k < hits.size(); ++k) {
            EXPECT_EQ(highlighted(hits[k]), static_cast<int>(k) == c.selected)
                << TIME_SCALE_PRESETS[k].label;
        }
    }
    // From the fastest down, so every click changes the speed.
    for (std::size_t k = TIME_SCALE_PRESETS.size(); k-- > 0;) {
        // The last case above left the speed at 1.5, which lights no preset, so the first click
        // changes it as well.
        SCOPED_TRACE(std::string(TIME_SCALE_PRESETS[k].label));
        // The row is looked up afresh for each click, so the position comes from the latest
        // drawing.
        click(preset_hits().at(k));
        EXPECT_EQ(app->time_scale, TIME_SCALE_PRESETS[k].value);
        rest_pointer();
        EXPECT_TRUE(highlighted(preset_hits().at(k)));
    }
}

TEST_F(SolverCard, EveryRailPullsAValueIntoItsRange) {
    stage({box(0.0f, mat::ATTR)});  // gravity in effect while staging
    struct Case {
        const char* what;
        bool dim_3d, live;
        // Returning a reference lets one table both write and read back fields of the app, the
        // scene and either world.
        std::function<float&(QuillmereApp&)> field;
        // The first value is written to the field before the frame, the second is what the field
        // must hold after it. No pointer is involved: drawing the card is enough to correct the
        // value.
        float set, shown;
    };
    const auto time_scale = [](QuillmereApp& a) -> float& { return a.time_scale; };
    const auto sling = [](QuillmereApp& a) -> float& { return a.sling_gain; };
    const auto staged_g = [](QuillmereApp& a) -> float& { return a.scene.grav_g; };
    // While staging the gravity rail works on the scene's constant, in a live run on the constant
    // of the active world, hence three accessors for it.
    const auto live_g = [](QuillmereApp& a) -> float& { return a.world_2d.self_gravity_g; };
    const auto live_g_3d = [](QuillmereApp& a) -> float& { return a.world_3d.self_gravity_g; };
    // A value outside its range goes to the nearer bound: a speed of 9 becomes 4 and one of 0.001
    // becomes 0.05. A gravity constant of zero or less is instead replaced by a fixed value inside
    // the range: 7.5e-5 while staging, 7e-5 live in 2D, 6e-6 live in 3D. A tiny positive one such
    // as 1e-9 is still only clamped, to 5e-6 staged or 5e-7 in 3D.
    const Case cases[] = {
        {"speed above", false, false, time_scale, 9.0f, 4.0f},
        {"speed below", false, false, time_scale, 0.001f, 0.05f},
        {"sling above", false, false, sling, 50.0f, 10.0f},
        {"sling below", false, false, sling, 0.0f, 0.2f},
        {"staged G above", false, false, staged_g, 1.0f, 4e-4f},
        {"staged G below", false, false, staged_g, 1e-9f, 5e-6f},
        {"staged G zero", false, false, staged_g, 0.0f, 7.5e-5f},
        {"staged G negative", false, false, staged_g, -3.0f, 7.5e-5f},
        {"live 2D G above", false, true, live_g, 1.0f, 4e-4f},
        {"live 2D G zero", false, true, live_g, 0.0f, 7e-5f},
        {"live 3D G above", true, true, live_g_3d, 1.0f, 8e-5f},
        {"live 3D G below", true, true, live_g_3d, 1e-9f, 5e-7f},
        {"live 3D G negative", true, true, live_g_3d, -1.0f, 6e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (app->run_mode != RunMode::Staging) app->reset_to_staging();
        if (app->dim_3d != c.dim_3d) app->set_sim_dimension(c.dim_3d);
        if (c.live) {
            go_live();
            // The live gravity rail is drawn only while the active world's gravity is on, so it is
            // turned on in both, whichever the case uses.
            app->world_2d.self_gravity_on = true;
            app->world_3d.self_gravity_on = true;
        }
        // Written once the mode and dimension are settled, so that only the frame lies between
        // this value and the check.
        c.field(*app) = c.set;
        frame();
        EXPECT_FLOAT_EQ(c.field(*app), c.shown);
    }
}

TEST_F(SolverCard, SubstepsAreWholeNumbersFromOneTo32) {
    struct Case {
        std::size_t set, shown;
    };
    // The field is unsigned, so 0 is the only value below the range. 12 shows that a value inside
    // it is left alone.
    for (const Case c : {Case{0, 1}, Case{1000, 32}, Case{12, 12}}) {
        app->steps_per_frame = c.set;
        frame();
        EXPECT_EQ(app->steps_per_frame, c.shown) << c.set;
    }
    // Dragged past either end the rail stops at its bound; anywhere between
    // it gives a whole number, shown as one.
    press(on_rail(SUBSTEPS_SLIDER, 0.5f));
    // The press in the middle made the slider ImGui's active item, and an active slider keeps
    // following the pointer beyond its ends. A press that began out here would miss it.
    move(on_rail(SUBSTEPS_SLIDER, 1.6f));
    release(on_rail(SUBSTEPS_SLIDER, 1.6f));
    EXPECT_EQ(app->steps_per_frame, 32u);
    press(on_rail(SUBSTEPS_SLIDER, 0.5f));
    move(on_rail(SUBSTEPS_SLIDER, -0.6f));
    release(on_rail(SUBSTEPS_SLIDER, -0.6f));
    EXPECT_EQ(app->steps_per_frame, 1u);
    click(on_rail(SUBSTEPS_SLIDER, 0.37f));
    // The exact number is left open, as it depends on how the slider maps its width. The strict
    // bounds only show that the click landed between the ends.
    EXPECT_GT(app->steps_per_frame, 1u);
    EXPECT_LT(app->steps_per_frame, 32u);
    const auto row = in_solver(SUBSTEPS_SLIDER);
    ASSERT_TRUE(row);
    // A box around the rail alone, 4 points higher and lower than the label, so that digits or a
    // decimal point elsewhere on the card cannot decide the checks below.
    const ImRect rail(card_text_left(), row->rect.Min.y - 4,
                      card_text_left() + ui_theme::SLIDER_WIDTH, row->rect.Max.y + 4);
    const std::string shown = std::to_string(app->steps_per_frame);
    EXPECT_TRUE(test::HeadlessGui::find_text(shown, rail)) << shown;
    EXPECT_FALSE(test::HeadlessGui::find_text(".", rail));
}

TEST_F(SolverCard, TheTimeStepReadoutIsThatOfTheActiveWorld) {
    // 2D comes round a second time to show that the readout also switches back.
    for (const bool is_3d : {false, true, false}) {
        SCOPED_TRACE(is_3d ? "3D" : "2D");
        if (app->dim_3d != is_3d) app->set_sim_dimension(is_3d);
        // The two worlds get different steps, so reading the wrong one shows up. To four decimals
        // 0.012345 reads 0.0123 and 0.067891 reads 0.0679.
        app->world_2d.last_dt = 0.012345f;
        app->world_3d.last_dt = 0.067891f;
        frame();
        const std::string_view want = is_3d ? "CFL dt = 0.0679 µs" : "CFL dt = 0.0123 µs";
        const std::string_view other = is_3d ? "CFL dt = 0.0123 µs" : "CFL dt = 0.0679 µs";
        const auto readout = in_solver(std::string(want) + " | 4-step Courant batching | CFL OK");
        ASSERT_TRUE(readout);
        EXPECT_FALSE(in_solver(other));
        EXPECT_EQ(readout->font, gui::font(gui::FontStyle::Mono, 10.0f));
        EXPECT_EQ(readout->color, ui_theme::painter_color(ui_theme::ACCENT_GREEN));
    }
}

TEST_F(SolverCard, AnAttractorShowsGravityAutoActiveWhileStagingAndTheLiveSwitchIsTheWorlds) {
    struct Case {
        const char* what;
        std::uint8_t material;
        bool switch_on;
        bool slider, auto_label;
    };
    // The rail shows when the switch is on or a material brings gravity with it. The label shows
    // only when the material alone does, so an attractor with the switch on has the rail but no
    // label.
    const Case cases[] = {
        {"steel, switch off", mat::RHA, false, false, false},
        {"steel, switch on", mat::RHA, true, true, false},
        {"an attractor, switch off", mat::ATTR, false, true, true},
        {"a repulsor, switch off", mat::REPL, false, true, true},
        {"an attractor, switch on", mat::ATTR, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage({box(0.0f, c.material)});
        // Set after staging, which replaces the scene and would put the switch back.
        app->scene.self_gravity = c.switch_on;
        frame();
        EXPECT_TRUE(in_solver(GRAVITY_CHECK));
        EXPECT_EQ(in_solver(GRAVITY_SLIDER).has_value(), c.slider);
        const auto label = in_solver(AUTO_ACTIVE);
        ASSERT_EQ(label.has_value(), c.auto_label);
        if (label) {
            EXPECT_EQ(label->font, gui::font(gui::FontStyle::Regular, 10.0f));
            EXPECT_EQ(label->color, IM_COL32(95, 215, 255, 255));
        }
    }

    // After the launch the box and the rail are the running world's: off
    // there, no rail and no auto label; ticked, the world's gravity is on
    // and the scene's switch stays as it was.
    stage({box(0.0f, mat::ATTR)});
    go_live();
    // The scene's switch is off, so it was the attractor alone that turned gravity on in the
    // launched world. Clearing the flag below while the attractor stays shows that the live card
    // follows the world's flag and not the materials.
    ASSERT_TRUE(app->world_2d.self_gravity_on);
    app->world_2d.self_gravity_on = false;
    // A rebuild changes the id, so the same id at the end means the run kept its world.
    const std::uint64_t id = app->world_2d.world_id;
    frame();
    EXPECT_TRUE(in_solver(GRAVITY_CHECK));
    EXPECT_FALSE(in_solver(GRAVITY_SLIDER));
    EXPECT_FALSE(in_solver(AUTO_ACTIVE));
    click_check_box(GRAVITY_CHECK);
    EXPECT_TRUE(app->world_2d.self_gravity_on);
    EXPECT_FALSE(app->scene.self_gravity);
    EXPECT_TRUE(in_solver(GRAVITY_SLIDER));
    EXPECT_FALSE(in_solver(AUTO_ACTIVE));
    EXPECT_EQ(app->world_2d.world_id, id) << "the running world is never rebuilt";
}

TEST_F(SolverCard, TickingGravityRebuildsTheStagedWorldOnceAndMovingGOnEveryChangedFrame) {
    stage({box(0.0f, mat::RHA)});
    frame();
    std::uint64_t id = app->world_2d.world_id;
    // Reports whether the staged world was replaced since the last call and takes the current id
    // as the new reference. Each call therefore answers for the frames since the one before, and a
    // step left unchecked would be counted with the next.
    const auto rebuilt = [&] {
        const bool changed = app->world_2d.world_id != id;
        id = app->world_2d.world_id;
        return changed;
    };
    const auto check = in_solver(GRAVITY_CHECK);
    ASSERT_TRUE(check);
    // ImGui draws the box as a square of one frame height, a small gap to the left of its label,
    // so half that height left of the text lies inside it.
    const ImVec2 square(check->rect.Min.x - ImGui::GetFrameHeight() / 2, check->rect.GetCenter().y);
    press(square);
    // An ImGui check box changes on release, so the press alone must not rebuild anything.
    EXPECT_FALSE(rebuilt());
    release(square);
    EXPECT_TRUE(app->scene.self_gravity);
    EXPECT_TRUE(rebuilt());
    EXPECT_TRUE(app->world_2d.self_gravity_on);
    // Idle frames with the box still ticked: a rebuild tied to the switch being on, and not to its
    // change, would fail here.
    for (int k = 0; k < 3; ++k) {
        rest_pointer();
        EXPECT_FALSE(rebuilt()) << k;
    }

    // The rail: every frame that moves the constant rebuilds with it, a
    // frame that leaves it alone does not.
    ASSERT_TRUE(in_solver(GRAVITY_SLIDER));
    // A slider jumps to the pointer as soon as it is pressed, so this frame already changes the
    // constant.
    press(on_rail(GRAVITY_SLIDER, 0.3f));
    EXPECT_TRUE(rebuilt());
    for (const float t : {0.45f, 0.6f, 0.75f}) {
        const float before = app->scene.grav_g;
        move(on_rail(GRAVITY_SLIDER, t));
        EXPECT_GT(app->scene.grav_g, before) << t;
        EXPECT_TRUE(rebuilt()) << t;
        // Had the world been rebuilt before the new constant was stored, it would lag one step
        // behind the scene and differ here.
        EXPECT_FLOAT_EQ(app->world_2d.self_gravity_g, app->scene.grav_g) << t;
    }
    // The same point as the last step of the loop: the button is still held, but the value stays,
    // so neither this frame nor the release rebuilds.
    move(on_rail(GRAVITY_SLIDER, 0.75f));
    EXPECT_FALSE(rebuilt());
    release(on_rail(GRAVITY_SLIDER, 0.75f));
    EXPECT_FALSE(rebuilt());

    // Unticked: rebuilt once more, without gravity; no material keeps it
    // on, so no label says one does, not even in the frame of the click.
    click_check_box(GRAVITY_CHECK);
    EXPECT_FALSE(app->scene.self_gravity);
    EXPECT_TRUE(rebuilt());
    EXPECT_FALSE(in_solver(AUTO_ACTIVE));
    EXPECT_FALSE(app->world_2d.self_gravity_on);
    rest_pointer();
    EXPECT_FALSE(rebuilt());
    EXPECT_FALSE(in_solver(GRAVITY_SLIDER));
}

TEST_F(SolverCard, In3DTheLiveGravityControlsAreTheThreeDWorlds) {
    app->set_sim_dimension(true);
    stage({box(0.0f, mat::RHA)});
    go_live();
    // Turned off by hand, so that the click below has to turn it on.
    app->world_3d.self_gravity_on = false;
    frame();
    ASSERT_TRUE(in_solver(GRAVITY_CHECK_3D));
    EXPECT_FALSE(in_solver(GRAVITY_SLIDER_3D));
    click_check_box(GRAVITY_CHECK_3D);
    EXPECT_TRUE(app->world_3d.self_gravity_on);
    // Only the active world's flag may change; the 2D world and the scene's switch keep their
    // values.
    EXPECT_FALSE(app->world_2d.self_gravity_on);
    EXPECT_FALSE(app->scene.self_gravity);
    ASSERT_TRUE(in_solver(GRAVITY_SLIDER_3D));
    // The 3D rail spans 5e-7 to 8e-5: its ends are its bounds.
    for (const auto& [t, g] : {std::pair{-0.5f, 5e-7f}, std::pair{1.5f, 8e-5f}}) {
        // Each drag starts in the middle and ends half a rail's width past one end, so the
        // pointer's exact position there does not matter.
        press(on_rail(GRAVITY_SLIDER_3D, 0.5f));
        move(on_rail(GRAVITY_SLIDER_3D, t));
        release(on_rail(GRAVITY_SLIDER_3D, t));
        EXPECT_FLOAT_EQ(app->world_3d.self_gravity_g, g);
    }
    // The middle of the rail is the geometric mean of its ends (6.3e-6),
    // far from the arithmetic one (4e-5); a point is about 3 % of the value.
    click(on_rail(GRAVITY_SLIDER_3D, 0.5f));
    // The geometric mean is sqrt(5e-7 × 8e-5) = sqrt(4e-11), about 6.32e-6. The tolerance is about
    // 6 % of that, or some two points of pointer position.
    EXPECT_NEAR(app->world_3d.self_gravity_g, 6.32e-6f, 0.4e-6f);
    // Back in 2D the same run shows the 2D labels only.
    app->set_sim_dimension(false);
    go_live();
    frame();
    EXPECT_TRUE(in_solver(GRAVITY_CHECK));
    EXPECT_FALSE(in_solver(GRAVITY_CHECK_3D));
    EXPECT_FALSE(in_solver(GRAVITY_SLIDER_3D));
}

TEST_F(SolverCard, EachViewToggleReachesTheNextPictureOrTheLoop) {
    stage({box(0.0f, mat::RHA)});
    app->launch();  // running: trails show only while the run moves
    frame();
    ASSERT_TRUE(app->render_key_2d);
    struct Case {
        std::string_view label;
        // A pointer to the member lets one loop read whichever flag belongs to the label.
        bool QuillmereApp::*field;
        std::function<bool(const QuillmereApp&)> shown;  // none: nothing draws it yet
    };
    const Case cases[] = {
        {"Motion Trails", &QuillmereApp::show_motion_trails,
         [](const QuillmereApp& a) { return a.render_key_2d->motion_trails; }},
        {"Parallax Stars", &QuillmereApp::show_starfield,
         [](const QuillmereApp& a) { return a.render_key_2d->show_starfield; }},
        {"Vectors (V)", &QuillmereApp::show_flow_vectors, nullptr},
        {"HUD Graphs", &QuillmereApp::show_hud, nullptr},
        {"Bullet-Time", &QuillmereApp::auto_bullet_time, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        // Clicked twice, so each toggle is seen going both ways and ends as it began.
        for (int k = 0; k < 2; ++k) {
            const bool before = (*app).*c.field;
            click_check_box(c.label);
            ASSERT_EQ((*app).*c.field, !before);
            // One more frame after the change, so that the picture's key read below was made with
            // the new value.
            frame();
            if (c.shown) {
                EXPECT_EQ(c.shown(*app), !before);
            }
        }
    }
    // Bullet time switched off: an impact no longer slows the run.
    for (const bool on : {true, false}) {
        // Clicked only when the flag differs from what the pass needs, so the starting value does
        // not matter.
        if (app->auto_bullet_time != on) click_check_box("Bullet-Time");
        ASSERT_EQ(app->auto_bullet_time, on);
        // Both fields are put back in each pass, so that the slowing from the first cannot be
        // taken for a result of the second.
        app->bullet_time_left_s = 0.0f;
        app->reacted_baseline = 0;
        TelemetrySample impact;
        impact.peak_pressure_gpa = 40.0f;
        // One made-up sample with a peak of 40 GPa is passed in directly, so no impact has to be
        // simulated.
        note_impact_event(*app, 100, {impact});
        EXPECT_EQ(app->bullet_time_left_s, on ? BULLET_TIME_S : 0.0f) << on;
    }
}

TEST_F(SolverCard, TheTrackingChoicesSetTheFollowMode) {
    const auto label = in_solver("Cam Track:");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->font, gui::font(gui::FontStyle::Regular, 11.0f));
    EXPECT_EQ(label->color, ui_theme::painter_color(ui_theme::TEXT_BODY));
    // In the same order as TRACK_LABELS, since the callback pairs label k with mode k.
    const FollowMode modes[] = {FollowMode::Free, FollowMode::FastestCore, FollowMode::SystemCom};
    click_each_choice(SOLVER_CARD_TITLE, TRACK_LABELS,
                      [&](std::size_t k) { EXPECT_EQ(app->follow_mode, modes[k]); });
}

TEST_F(SolverCard, FitsThePanelAtItsDefaultAndItsNarrowestWidth) {
    struct Case {
        const char* what;
        bool dim_3d, live;
        std::optional<std::string> device;
        std::vector<std::string_view> texts;
    };
    // Long on purpose: a device line that ran past the card would put glyphs beyond the right
    // margin checked below.
    const std::string long_device = "NVIDIA GeForce RTX 4090 Laptop GPU with a long name";
    // The cases keep string views into this text and the device name above, so both have to be
    // named variables that outlive the table.
    const std::string unavailable = gpu_unavailable_text(std::string(CPU_DECLINED));
    const Case cases[] = {
        {"staging, no device",
         false,
         false,
         std::nullopt,
         {unavailable, SPEED_SLIDER, SUBSTEPS_SLIDER, GRAVITY_CHECK, AUTO_ACTIVE, GRAVITY_SLIDER,
          SLING_SLIDER}},
        {"staging, a device",
         false,
         false,
         long_device,
         {GPU_CHECK, long_device, SPEED_SLIDER, GRAVITY_SLIDER}},
        {"live 3D", true, true, std::nullopt, {GRAVITY_CHECK_3D, GRAVITY_SLIDER_3D, SLING_SLIDER}},
    };
    for (const bool narrow : {false, true}) {
        // The narrow pass comes second because nothing here widens the panel again.
        if (narrow) narrow_panel();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(narrow ? "narrowest, " : "default, ") + c.what);
            if (app->run_mode != RunMode::Staging) app->reset_to_staging();
            if (app->dim_3d != c.dim_3d) app->set_sim_dimension(c.dim_3d);
            stage({box(0.0f, mat::ATTR)});
            app->gpu_2d.reset();
            // Set for each case; plant_engine clears it again where there is a device.
            app->gpu_error = std::string(CPU_DECLINED);
            if (c.device) plant_engine(*c.device, false);
            if (c.live) {
                go_live();
                app->world_3d.self_gravity_on = true;
            }
            // Both worlds get the same step, so one expected text serves 2D and 3D: 0.123456
            // rounds to 0.1235.
            app->world_2d.last_dt = app->world_3d.last_dt = 0.123456f;
            rest_pointer();
            // A copy of the case's own list, to which the texts expected in all the cases are
            // added.
            std::vector<std::string_view> texts = c.texts;
            texts.insert(texts.end(), std::begin(TOGGLES), std::end(TOGGLES));
            texts.insert(texts.end(), std::begin(TRACK_LABELS), std::end(TRACK_LABELS));
            texts.push_back("Cam Track:");
            texts.push_back("CFL dt = 0.1235 µs | 4-step Courant batching | CFL OK");
            for (std::string_view t : texts) EXPECT_TRUE(in_solver(t)) << t;
            // preset_hits gives either every label or none, so this also shows that the row stays
            // one run at the narrow width.
            EXPECT_EQ(preset_hits().size(), TIME_SCALE_PRESETS.size());
            // Every glyph of the card within its margins (a glyph may start a
            // little left of its pen position).
            const auto region = card(SOLVER_CARD_TITLE);
            ASSERT_TRUE(region);
            for (const test::DrawnGlyph& g : test::HeadlessGui::drawn_glyphs()) {
                // A glyph belongs to the card by its centre, so one that sticks out over the
                // card's edge is still held to the margins.
                if (!region->Contains(g.rect.GetCenter())) continue;
                EXPECT_GE(g.rect.Min.x, card_text_left() - 1.0f) << char(g.c);
                EXPECT_LE(g.rect.Max.x, card_text_right() + 1.0f) << char(g.c);
            }
            // The toggles in two columns, filled row by row.
            const auto trails = in_solver("Motion Trails"), stars = in_solver("Parallax Stars");
            const auto vectors = in_solver("Vectors (V)"), hud = in_solver("HUD Graphs");
            const auto bullet = in_solver("Bullet-Time");
            ASSERT_TRUE(trails && stars && vectors && hud && bullet);
            // (Brackets and ascenders reach a little higher than capitals.)
            EXPECT_NEAR(trails->rect.Max.y, stars->rect.Max.y, 2.0f);
            // This row is compared by its upper edges, as the "p" in "HUD Graphs" reaches below
            // the line and would lower that label's bottom edge.
            EXPECT_NEAR(vectors->rect.Min.y, hud->rect.Min.y, 2.0f);
            EXPECT_GT(vectors->rect.Min.y, trails->rect.Max.y);
            EXPECT_GT(bullet->rect.Min.y, vectors->rect.Max.y);
            EXPECT_NEAR(vectors->rect.Min.x, trails->rect.Min.x, 1.0f);
            EXPECT_NEAR(bullet->rect.Min.x, trails->rect.Min.x, 1.0f);
            EXPECT_NEAR(hud->rect.Min.x, stars->rect.Min.x, 1.0f);
            // The right column starts beyond the end of the left label, so the two do not overlap
            // even in the narrow panel.
            EXPECT_GT(stars->rect.Min.x, trails->rect.Max.x);
            // The tracking choices on one line beside their label.
            const auto track = in_solver("Cam Track:");
            ASSERT_TRUE(track);
            for (std::string_view t : TRACK_LABELS) {
                const auto hit = in_solver(t);
                ASSERT_TRUE(hit) << t;
                // Centres differ a little with the letters in each label, while a choice wrapped
                // onto the next line would be off by a whole line.
                EXPECT_NEAR(hit->rect.GetCenter().y, track->rect.GetCenter().y, 3.0f) << t;
                EXPECT_GT(hit->rect.Min.x, track->rect.Max.x) << t;
            }
        }
    }
}

}  // namespace
}  // namespace quilm
