// The staging card inside the whole frame on the headless context, driven
// with a scripted pointer: the empty scene and the start button, drag
// values dragged over many frames and held to their ranges, the orbit
// buttons, the edit jumps, saving and loading scenes through the data
// folder, and the rows at the panel's narrowest.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_fixture.hpp"
#include "app/staging_commands.hpp"
#include "panels/side_panel.hpp"
#include "panels/simulation_tab.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/scene_file.hpp"
#include "scene/temp_home.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"
#include "view/view2d_input.hpp"

namespace quilm {
namespace {

using Button = PointerButton;
using test::HeadlessGui;

// The lookup is for these exact words, and the start-button test uses the same constant to check
// that the note is gone once a body is staged. A rewording on the card alone would leave that
// absence check passing for nothing.
constexpr std::string_view EMPTY_TEXT =
    "Space is empty. Browse Scenarios above, open Targets/Projectiles CAD, or select Brush (B).";
constexpr std::string_view START = "▶ Start Simulation";
// Drawn once at least one saved scene is listed. The narrowest-panel test also uses it as the
// lower end of the rows it measures, so it has to save a scene first.
constexpr std::string_view LOAD_FACE = "📂 Load Saved .qsc...";

glm::vec2 centre(const test::TextHit& hit) {
    return {hit.rect.GetCenter().x, hit.rect.GetCenter().y};
}

// Tests set the application's state directly, run frames, and then look for text in what the last
// frame drew. The order matters: after a change without a frame, the lookups still see the old
// drawing.
class StagingCard : public testing::TempHome {
  protected:
    // The temporary home comes first, because the application reads its saved scenes from the data
    // folder when it starts.
    void SetUp() override {
        TempHome::SetUp();
        start_app();
    }
    // A fresh window and application over the data folder as it stands.
    void start_app() {
        // Destroys the old window before the new one is built. Assigning the result of make_unique
        // alone would construct the second window while the first still existed.
        gui.reset();
        gui = std::make_unique<HeadlessGui>(1280, 900);
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
    }
    // The events are dropped after the frame so that a press or release is delivered once. The
    // pointer position stays, so later frames see the pointer resting where it was left.
    void frame() {
        gui->frame(*app, clock, in);
        in.pointer_events.clear();
    }
    // Gives a change time to reach the drawing, since a frame may have drawn a row before the
    // change was made.
    void idle(int frames = 2) {
        for (int k = 0; k < frames; ++k) frame();
    }
    // Only queues the event; nothing reacts until frame() runs. It replaces the list, so a press
    // and a release queued without a frame between them would lose the press.
    void press(glm::vec2 p) {
        in.pointer = p;
        in.pointer_events = {{Button::Primary, true, p}};
    }
    void release(glm::vec2 p) {
        in.pointer = p;
        in.pointer_events = {{Button::Primary, false, p}};
    }
    // The press and the release go into separate frames, so the widget sees the button go down on
    // it and then come up on it.
    void click(glm::vec2 p) {
        press(p);
        frame();
        release(p);
        frame();
    }
    // Clicks the text where the last frame drew it; false when it is not
    // on screen.
    // The side panel's rectangle at its starting width: the card's values
    // are looked for there, since the view writes speeds beside the bodies
    // too.
    static ImRect side_panel() {
        // The size has to match the window start_app() opens; otherwise the rectangle would belong
        // to a panel laid out for another window.
        const PanelRect r =
            layout_rects({1280.0f, 900.0f}, SIDE_PANEL_DEFAULT_WIDTH, 0.0f).side_panel;
        return ImRect(r.min.x, r.min.y, r.max.x, r.max.y);
    }
    // When the text is not found it returns before running a frame, so the assertion around the
    // call stops the test with the state untouched.
    bool click_text(std::string_view text) {
        const auto hit = HeadlessGui::find_text(text);
        if (!hit) return false;
        click(centre(*hit));
        return true;
    }
    // Presses at `from`, moves `dx` points to the right over `frames`
    // frames with the button held, and releases there.
    void drag(glm::vec2 from, float dx, int frames = 30) {
        press(from);
        frame();
        // Counting from 1 up to `frames` makes the last held position the full distance: 150
        // points over 30 frames is 5 a frame, and k = 30 gives 150. The release at that same place
        // then adds no movement.
        for (int k = 1; k <= frames; ++k) {
            in.pointer = from + glm::vec2(dx * k / frames, 0.0f);
            frame();
        }
        release(from + glm::vec2(dx, 0.0f));
        frame();
    }
    // Assigns the scene past the card's own editing, so the particle world has to be rebuilt by
    // hand. The idle frames then draw the new rows, and text positions found earlier no longer
    // hold.
    void stage(SceneSpec s) {
        app->scene = std::move(s);
        app->rebuild_staging_world();
        idle();
    }

    // Declared before the application so that it is destroyed after it, as the application's
    // services are made from this clock.
    test::ManualClock clock;
    std::unique_ptr<HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
};

TEST_F(StagingCard, AnEmptySceneSaysSoAndItsStartButtonDoesNothing) {
    idle();
    ASSERT_TRUE(HeadlessGui::find_text(STAGING_CARD_TITLE));
    const auto note = HeadlessGui::find_text(EMPTY_TEXT);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->font, gui::font(gui::FontStyle::Regular, 11.0f));
    EXPECT_EQ(note->color, ui_theme::painter_color(ui_theme::TEXT_BODY));
    // The click has to find the button, so this also shows that an empty scene still draws it and
    // merely gives it no effect.
    ASSERT_TRUE(click_text(START));
    idle();
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_TRUE(HeadlessGui::find_text(STAGING_CARD_TITLE));
}

TEST_F(StagingCard, StartRunsOnlyAWorldWithParticlesAndStartsTheRunAfresh) {
    struct Case {
        const char* what;
        SceneSpec scene;
        bool starts;
    };
    // A box of zero width and height counts as a body but fills no particle. The scene is
    // therefore not empty, while the world has nothing to run.
    SceneSpec tiny = test::small_scene(1, 0);
    std::get<target_kind::Box>(tiny.targets[0].kind) = {0.0f, 0.0f, MaterialId{mat::RHA}};
    const Case cases[] = {
        {"a plate and a ball", test::small_scene(1, 1), true},
        {"a body too small for a particle", tiny, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left the application live, where the staging card is not drawn.
        app->reset_to_staging();
        stage(c.scene);
        // Checks the premise of the case before its result: the plate and ball give particles, the
        // zero-sized box gives none.
        ASSERT_EQ(app->world_2d.size() > 0, c.starts);
        // The note depends on bodies, not particles, so it is gone for the zero-sized box as well.
        EXPECT_FALSE(HeadlessGui::find_text(EMPTY_TEXT));
        const auto start = HeadlessGui::find_text(START);
        ASSERT_TRUE(start);
        press(centre(*start));
        frame();
        // Leftovers of an earlier run, planted between press and release. Whatever is checked
        // below was therefore written in the frame of the release, when the click completes.
        app->paused = true;
        app->step_accumulator = 0.7f;
        app->bullet_time_left_s = 2.0f;
        app->reacted_baseline = 99;
        app->active_tab = AppTab::Simulation;
        release(centre(*start));
        frame();
        if (!c.starts) {
            EXPECT_EQ(app->run_mode, RunMode::Staging);
            // The planted 99 survives, so a refused start leaves the run's bookkeeping alone and
            // does not reset it halfway.
            EXPECT_EQ(app->reacted_baseline, 99u);
            continue;
        }
        EXPECT_EQ(app->run_mode, RunMode::Live);
        EXPECT_FALSE(app->paused);
        EXPECT_EQ(app->step_accumulator, 0.0f);
        EXPECT_EQ(app->bullet_time_left_s, 0.0f);
        EXPECT_EQ(app->reacted_baseline, app->world_2d.reacted_count);
        EXPECT_EQ(app->world_2d.time, 0.0f);  // the staged world, not one run before
        // The button is part of the card, so the frame that started the run still had the card in
        // it. Its absence shows in the frames after.
        idle();
        EXPECT_FALSE(HeadlessGui::find_text(STAGING_CARD_TITLE));
    }
}

TEST_F(StagingCard, ADragValueDraggedOverManyFramesIsOneUndoStepAndHeldToItsRange) {
    struct Case {
        const char* shown;  // the value's text before the drag
        float dx;           // points
        // A pointer to member lets one table cover four different fields of the projectile.
        float ProjectileSpec::*field;
        float before;
        // Unbounded fields get an interval, since the exact gain per point is not what is tested:
        // x from -6 to between 30 and 45 is 36 to 51 cm for 150 points. Fields held to a range
        // have equal ends, so 99.5 km/s must stop at exactly 100.
        float after_min, after_max;
    };
    // Projectile fields; x and y are unbounded, speed and angle stop at
    // their ends.
    const Case cases[] = {
        {"-6.0 cm", 150.0f, &ProjectileSpec::x, -6.0f, 30.0f, 45.0f},
        {"0.0 cm", -150.0f, &ProjectileSpec::y, 0.0f, -45.0f, -30.0f},
        {"99.50 km/s", 120.0f, &ProjectileSpec::speed_kms, 99.5f, 100.0f, 100.0f},
        {"0.50 km/s", -120.0f, &ProjectileSpec::speed_kms, 0.5f, 0.0f, 0.0f},
        {"170.0°", 120.0f, &ProjectileSpec::angle_deg, 170.0f, 180.0f, 180.0f},
        {"-170.0°", -120.0f, &ProjectileSpec::angle_deg, -170.0f, -180.0f, -180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SceneSpec s = test::small_scene(0, 1);
        s.projectiles[0].*c.field = c.before;
        stage(s);
        // Cleared after staging, so that the count below covers the drag alone.
        app->undo_stack.clear();
        const auto value = HeadlessGui::find_text(c.shown, side_panel());
        ASSERT_TRUE(value);
        const float x_before = app->world_2d.pos.at(0).x;
        drag(centre(*value), c.dx);
        const float got = app->scene.projectiles[0].*c.field;
        EXPECT_GE(got, c.after_min);
        EXPECT_LE(got, c.after_max);
        idle();
        // The value changed over many of the 30 held frames, yet one step is stored, and it holds
        // the scene from before the press.
        ASSERT_EQ(app->undo_stack.size(), 1u);
        EXPECT_EQ(app->undo_stack[0].scene, s);
        // The staging world follows the edit.
        if (c.field == &ProjectileSpec::x) {
            // The field moved by at least 36 cm, from -6 to 30 or more. Asking 30 of the first
            // particle leaves some slack.
            EXPECT_GT(app->world_2d.pos.at(0).x, x_before + 30.0f);
        }
    }
    // A target's values are unbounded too.
    stage(test::small_scene(1, 0));
    app->undo_stack.clear();
    const auto deg = HeadlessGui::find_text("0.0°", side_panel());
    ASSERT_TRUE(deg);
    // Four points a frame for 60 frames. The result must pass 200°, beyond the 180° at which a
    // projectile's angle stops.
    drag(centre(*deg), 240.0f, 60);
    idle();
    EXPECT_GT(app->scene.targets[0].angle_deg, 200.0f);
    ASSERT_EQ(app->undo_stack.size(), 1u);
    app->undo_active();
    EXPECT_EQ(app->scene.targets[0].angle_deg, 0.0f);
}

TEST_F(StagingCard, ALaunchSetElsewherePastTheRangeIsStoredAsShownInOneUndoStep) {
    struct Case {
        float speed, angle;
        float shown_speed, shown_angle;
    };
    // Angles are held at the end of the range and not wrapped: 270° becomes 180°, not -90°. In the
    // first case the angle is within range and stays at 10° while the speed drops from 150 to 100.
    const Case cases[] = {{150.0f, 10.0f, 100.0f, 10.0f},
                          {-2.0f, 270.0f, 0.0f, 180.0f},
                          {5.0f, -200.0f, 5.0f, -180.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        SceneSpec s = test::small_scene(0, 1);
        s.projectiles[0].speed_kms = c.speed;
        s.projectiles[0].angle_deg = c.angle;
        // stage() is not used here because it runs frames, and the first frame already corrects
        // the values. The undo stack has to be empty before that happens.
        app->scene = s;
        app->rebuild_staging_world();
        app->undo_stack.clear();
        // Three frames but one undo step: once the first has stored the values in range, the later
        // ones find nothing to correct.
        idle(3);
        EXPECT_EQ(app->scene.projectiles[0].speed_kms, c.shown_speed);
        EXPECT_EQ(app->scene.projectiles[0].angle_deg, c.shown_angle);
        ASSERT_EQ(app->undo_stack.size(), 1u);
        EXPECT_EQ(app->undo_stack[0].scene, s);
    }
}

// A block at the origin, of `material`, and a ball 20 cm to its left.
SceneSpec orbit_scene(std::uint8_t material, bool self_gravity, bool with_target = true) {
    // Without a target the material goes unused, and the ball has no body to orbit.
    SceneSpec s;
    if (with_target) {
        s.targets.push_back(test::small_plate(0.0f, 6.0f, 6.0f));
        std::get<target_kind::Box>(s.targets[0].kind).material = MaterialId{material};
    }
    s.projectiles.push_back(test::small_ball(-20.0f, 3.0f));
    s.self_gravity = self_gravity;
    return s;
}

TEST_F(StagingCard, OrbitButtonsShowUnderEffectiveSelfGravityAndWriteTheProposedLaunch) {
    struct Case {
        const char* what;
        SceneSpec scene;
        bool shown;
    };
    const Case cases[] = {
        {"self-gravity on", orbit_scene(mat::RHA, true), true},
        {"an attractor, self-gravity off", orbit_scene(mat::ATTR, false), true},
        {"no gravity", orbit_scene(mat::RHA, false), false},
        {"no target", orbit_scene(mat::RHA, true, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage(c.scene);
        // The four cases show that the flag alone does not decide: the attractor shows the buttons
        // with the flag off, and a scene without a target hides them with it on.
        for (const OrbitButton& b : ORBIT_BUTTONS)
            EXPECT_EQ(HeadlessGui::find_text(b.label).has_value(), c.shown) << b.label;
        if (!c.shown) continue;
        for (const OrbitButton& b : ORBIT_BUTTONS) {
            SCOPED_TRACE(b.label);
            // Staged again for each button, because the previous click overwrote the launch.
            stage(c.scene);
            // Computed from the case's own copy of the scene, which the click cannot change. The
            // comparison below is exact, so the launch must also lie within the card's ranges, or
            // later frames would clamp it.
            const std::optional<OrbitLaunch> want =
                c.scene.compute_orbit_velocity(0, b.clockwise, b.factor);
            ASSERT_TRUE(want);
            app->undo_stack.clear();
            ASSERT_TRUE(click_text(b.label));
            idle();
            EXPECT_EQ(app->scene.projectiles[0].speed_kms, want->speed_kms);
            EXPECT_EQ(app->scene.projectiles[0].angle_deg, want->angle_deg);
            EXPECT_EQ(app->undo_stack.size(), 1u);
        }
    }
}

TEST_F(StagingCard, EditOpensTheDesignOfTheBodyInItsTab) {
    // A drawn target and a drawn warhead, placed and aimed.
    SceneSpec s;
    TargetSpec wall;
    wall.name = "Bunker";
    const PixelBlueprint bunker = BuiltinTargetBp::build(BuiltinTargetBp::ConcreteBunker);
    wall.kind = target_kind::Blueprint{bunker};
    wall.x = 12.0f;
    wall.angle_deg = 15.0f;
    s.targets.push_back(wall);
    const PixelBlueprint efp = BuiltinProjectileBp::build(BuiltinProjectileBp::EfpDish);
    s.projectiles.push_back(ProjectileSpec::from_blueprint(efp, -14.0f, 2.0f, 3.5f, -5.0f));
    s.projectiles[0].name = "Dish";
    stage(s);
    // Set to the opposite of what a drawn target needs, so the click has to switch it.
    app->targets_tab_designer = true;

    // The first "✏ Edit" belongs to the target row, the next to the
    // projectile's.
    ASSERT_TRUE(click_text("✏ Edit"));
    EXPECT_EQ(app->active_tab, AppTab::Targets);
    EXPECT_FALSE(app->targets_tab_designer);
    EXPECT_EQ(app->selection, Selection(selection::Target{0}));
    EXPECT_EQ(app->target_editor.blueprint, bunker);
    // The optional keeps target 0 distinct from no target at all.
    EXPECT_EQ(app->target_editor.editing_index, std::optional<std::size_t>(0));
    EXPECT_EQ(app->target_editor.place_x_cm, 12.0f);
    EXPECT_EQ(app->target_editor.place_angle_deg, 15.0f);
    idle();
    EXPECT_TRUE(HeadlessGui::find_text(TARGETS_TAB_TITLE));

    app->active_tab = AppTab::Simulation;
    idle();
    // The lookup gives the first match, the target's button, so it serves for the column while the
    // projectile's name below gives the row.
    const auto target_edit = HeadlessGui::find_text("✏ Edit");
    ASSERT_TRUE(target_edit);
    const auto dish = HeadlessGui::find_text("🚀 Dish");
    ASSERT_TRUE(dish);
    // The projectile's edit button sits on the row of its name.
    const glm::vec2 edit{centre(*target_edit).x, centre(*dish).y};
    click(edit);
    EXPECT_EQ(app->active_tab, AppTab::Projectiles);
    EXPECT_FALSE(app->projectiles_tab_designer);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
    EXPECT_EQ(app->projectile_editor.blueprint, efp);
    EXPECT_EQ(app->projectile_editor.place_x_cm, -14.0f);
    EXPECT_EQ(app->projectile_editor.launch_speed_kms, 3.5f);
    EXPECT_TRUE(app->undo_stack.empty());  // looking changes no scene

    // A shaped target opens the range-shape designer instead.
    app->active_tab = AppTab::Simulation;
    stage(test::small_scene(1, 0));
    // Again the opposite of the expected result, this time for a shaped target.
    app->targets_tab_designer = false;
    ASSERT_TRUE(click_text("✏ Edit"));
    EXPECT_EQ(app->active_tab, AppTab::Targets);
    EXPECT_TRUE(app->targets_tab_designer);
}

TEST_F(StagingCard, ClickingANameSelectsItsBodyWithoutAnUndoStep) {
    stage(test::small_scene(1, 1));
    app->undo_stack.clear();
    ASSERT_TRUE(click_text("🚀 Ball"));
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
    // Clicked second, so the check also shows that a new selection replaces the projectile's.
    ASSERT_TRUE(click_text("🎯 Plate"));
    EXPECT_EQ(app->selection, Selection(selection::Target{0}));
    idle();
    EXPECT_TRUE(app->undo_stack.empty());
}

TEST_F(StagingCard, SavingTwiceListsTheSceneOnceAndAFailedSaveKeepsTheList) {
    stage(test::small_scene(1, 1));
    app->scene_name = "Range A";
    EXPECT_FALSE(HeadlessGui::find_text(LOAD_FACE));  // nothing saved yet
    ASSERT_TRUE(click_text("💾 Save"));
    idle();
    // Changed between two saves under one name. The list must keep one entry and take the new
    // position.
    app->scene.targets[0].x = 9.0f;
    ASSERT_TRUE(click_text("💾 Save"));
    ASSERT_EQ(app->saved_scenes.size(), 1u);
    EXPECT_EQ(app->saved_scenes[0].first, "Range A");
    EXPECT_EQ(app->saved_scenes[0].second.targets[0].x, 9.0f);  // overwritten
    const std::filesystem::path file = data_dir("scenes") / scene_file_name("Range A");
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Saved scene: " + file.string());
    idle();
    EXPECT_TRUE(HeadlessGui::find_text(LOAD_FACE));

    // A file where the scenes folder should be.
    std::filesystem::remove_all(data_dir("scenes"));
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // save is tried.
    std::ofstream(data_dir("scenes")) << "not a folder";
    app->scene_name = "Range B";
    ASSERT_TRUE(click_text("💾 Save"));
    ASSERT_TRUE(app->toast);
    EXPECT_TRUE(app->toast->text.starts_with("Scene save error: ")) << app->toast->text;
    EXPECT_GT(app->toast->text.size(), std::string("Scene save error: ").size());
    // The folder with Range A has been deleted from disk by now, so a list read again after the
    // failure would be empty.
    ASSERT_EQ(app->saved_scenes.size(), 1u);
    EXPECT_EQ(app->saved_scenes[0].first, "Range A");
}

TEST_F(StagingCard, TheNameFieldShowsItsHintAndEditsTheSceneName) {
    // The hint stands in the field only while the name is empty, and it also gives the place to
    // click.
    app->scene_name.clear();
    idle();
    const auto hint = HeadlessGui::find_text("Scene name...");
    ASSERT_TRUE(hint);
    click(centre(*hint));
    // The characters wait in the toolkit's input queue until the next frame, where they go to the
    // field the click made active.
    ImGui::GetIO().AddInputCharactersUTF8("Crater");
    frame();
    idle();
    EXPECT_EQ(app->scene_name, "Crater");
}

TEST_F(StagingCard, LoadingASavedSceneIsOneUndoStepWithGaugesStartingAgainAtOne) {
    SceneSpec saved = test::small_scene(2, 1);
    saved.self_gravity = true;
    ASSERT_TRUE(save_scene_to_disk("Saved Range", saved).ok());
    // A file that does not read is left out, whatever its name.
    put_file("scenes", "broken.qsc", "QUILM_SCENE_V1\nname Broken\ntarget ???\n");
    put_file("scenes", "empty.qsc", "");
    // The saved scenes are read at start, so the application is made again now that the three
    // files exist. One of the three reads.
    start_app();
    ASSERT_EQ(app->saved_scenes.size(), 1u);

    stage(test::small_scene(1, 0));
    app->undo_stack.clear();
    app->selection = selection::Target{0};
    // Uses the first and the last particle, since toggling at one place twice could remove the
    // gauge just set. The count of two below confirms that both were added.
    for (glm::vec2 at : {app->world_2d.pos[0], app->world_2d.pos.back()})
        toggle_witness_gauge(*app, at);
    ASSERT_EQ(app->gauge_bank.gauges.size(), 2u);
    const SceneSpec before = app->scene;

    ASSERT_TRUE(click_text(LOAD_FACE));
    idle();
    // The list is open at this point, and the name written inside the unreadable file must not
    // appear in it.
    EXPECT_FALSE(HeadlessGui::find_text("Broken"));
    ASSERT_TRUE(click_text("Saved Range"));
    idle();
    EXPECT_EQ(app->scene, saved);
    EXPECT_EQ(app->scene_name, "Saved Range");
    // The selection is an index, and target 0 of the loaded scene is another body than the one
    // selected before.
    EXPECT_EQ(app->selection, Selection(selection::None{}));
    EXPECT_TRUE(app->gauge_bank.gauges.empty());
    EXPECT_EQ(app->gauge_bank.last_sample_time, GAUGE_NO_TIME);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Loaded scene 'Saved Range'");
    ASSERT_EQ(app->undo_stack.size(), 1u);
    EXPECT_EQ(app->undo_stack[0].scene, before);
    EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());  // the list closed

    toggle_witness_gauge(*app, app->world_2d.pos[0]);
    ASSERT_EQ(app->gauge_bank.gauges.size(), 1u);
    // Two gauges were set before the load, so a count carried over would have given this one the
    // number 3.
    EXPECT_EQ(app->gauge_bank.gauges[0].id, 1u);
    EXPECT_TRUE(app->gauge_bank.gauges[0].label.starts_with("G1 "))
        << app->gauge_bank.gauges[0].label;

    app->undo_active();
    EXPECT_EQ(app->scene, before);
}

TEST_F(StagingCard, AtThePanelsNarrowestEveryRowStaysInsideTheCard) {
    // Drag the panel's edge as far left as it goes.
    idle();
    const glm::vec2 edge{SIDE_PANEL_DEFAULT_WIDTH - 2.0f, 450.0f};
    // Ten frames of 30 points ask for far more than the panel can give; the assertion below
    // confirms that it stopped at its minimum.
    drag(edge, -300.0f, 10);
    ASSERT_EQ(side_panel_width(1280), SIDE_PANEL_MIN_WIDTH);

    // This scene brings up the orbit buttons too, and the long names and wide numbers set below
    // press the rows to their widest.
    SceneSpec s = orbit_scene(mat::RHA, true);
    s.targets[0].name = "Reinforced Concrete Bunker With A Long Name";
    s.targets[0].x = -1234.5f;
    s.targets[0].angle_deg = -179.5f;
    s.projectiles[0].name = "Tungsten Long Rod Penetrator Mark II";
    s.projectiles[0].speed_kms = 88.88f;
    s.projectiles[0].x = -888.8f;
    ASSERT_TRUE(save_scene_to_disk("A saved scene", s).ok());
    // The scene was written to disk behind the application's back, so its list is read again;
    // otherwise the load row would not be drawn.
    app->saved_scenes = list_saved_scenes();
    stage(s);

    const auto title = HeadlessGui::find_text(STAGING_CARD_TITLE);
    const auto last = HeadlessGui::find_text(LOAD_FACE);
    ASSERT_TRUE(title && last);
    for (const OrbitButton& b : ORBIT_BUTTONS) ASSERT_TRUE(HeadlessGui::find_text(b.label));
    // The card spans the panel's content, 10 points in from each side.
    const float card_right = SIDE_PANEL_MIN_WIDTH - 10.0f;
    int checked = 0;
    for (const test::DrawnGlyph& g : HeadlessGui::drawn_glyphs()) {
        // Tests the left edge, so a glyph that starts inside the panel and runs out of it is still
        // measured.
        if (g.rect.Min.x >= SIDE_PANEL_MIN_WIDTH) continue;  // not in the panel
        if (g.rect.Min.y < title->rect.Min.y || g.rect.Max.y > last->rect.Max.y) continue;
        ++checked;
        EXPECT_LE(g.rect.Max.x, card_right) << "glyph " << g.c << " at y " << g.rect.Min.y;
    }
    // Guards against a pass with nothing measured, should the filters above leave out too much.
    EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace quilm
