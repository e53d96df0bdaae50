// The pointer over the 2D view, driven frame by frame through the same
// steps the view runs: zoom about the pointer and its limits, what each
// press starts, witness gauges, the first use of a live tool, the blast,
// the sling's launch law, the arrow-tip speed law, drags as one undo entry
// each, and staging gestures that end when the run goes live.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_fixture.hpp"
#include "view/view2d_gestures.hpp"
#include "view/view2d_input.hpp"

namespace quilm {
namespace {

// Which button a helper presses or releases; the helpers turn it into the separate flags of
// ViewEvents2D.
enum class Button { Primary, Secondary, Middle };

// Drives the pointer code directly, without a GUI. Tests give world positions in cm; each helper
// call makes one event record and runs exactly one frame with it, so a gesture is a press, some
// holds and a release.
class View2DPointer : public test::AppCommands {
  protected:
    // Built from the camera on each call, so a pan or zoom made by one frame is already in force
    // when the next position is converted. The canvas is 800 x 600 at the screen origin.
    ViewMapping2D mapping() const {
        return view_mapping_2d({0.0f, 0.0f}, {800.0f, 600.0f}, app->camera_2d);
    }
    // The base of every helper's events: the pointer is over the canvas at the given world point
    // and no button is touched. Tests change single fields for what the helpers do not cover.
    ViewEvents2D over(glm::vec2 world) const {
        ViewEvents2D e;
        e.hovered = true;
        e.pointer = mapping().to_screen(world);
        return e;
    }
    void frame(const ViewEvents2D& e) {
        ViewMapping2D m = mapping();
        view2d_pointer_frame(*app, m, e);
    }
    // Only the primary button also has a "down" state here, set in the same frame as its press.
    // Live tools act on the press frame itself, so this one call can already change the world.
    void press(glm::vec2 world, Button b = Button::Primary, bool alt = false, bool shift = false) {
        ViewEvents2D e = over(world);
        e.primary_pressed = b == Button::Primary;
        e.secondary_pressed = b == Button::Secondary;
        e.middle_pressed = b == Button::Middle;
        e.primary_down = b == Button::Primary;
        e.alt = alt;
        e.shift = shift;
        frame(e);
    }
    // Pass false for `primary` while another button drives the drag, so that no held primary
    // button is reported.
    void hold(glm::vec2 world, bool primary = true) {
        ViewEvents2D e = over(world);
        e.primary_down = primary;
        frame(e);
    }
    // The primary button is no longer down in the release frame; only the release flag is set.
    void release(glm::vec2 world, Button b = Button::Primary) {
        ViewEvents2D e = over(world);
        e.primary_released = b == Button::Primary;
        e.secondary_released = b == Button::Secondary;
        e.middle_released = b == Button::Middle;
        frame(e);
    }
    // A new application, for each case of a table.
    void fresh() { app = std::make_unique<QuillmereApp>(test::test_services(clock)); }
    // A small scene: an RHA plate (3 x 4 cm) at (6, 0) and a tungsten ball
    // at (-6, 0) flying along +x at 1 km/s, whose arrow tip is at (0.7, 0).
    void stage_small() { stage(test::small_scene(1, 1)); }
};

// The wheel multiplies the zoom by exp(0.0022 * scroll), so 100 gives exp(0.22), and a pinch
// multiplies it directly. The result is held between 0.2 and 180: 170 * exp(0.66) is about 329 and
// stops at 180. A scroll of 0.04 changes the factor by only 0.000088, below the 1e-4 threshold.
TEST_F(View2DPointer, ZoomKeepsThePointUnderThePointerWithinItsLimits) {
    struct Case {
        const char* what;
        float zoom, scroll, gesture;
        std::optional<glm::vec2> anchor;
        float want_zoom;
    };
    // Away from the centre (400, 300), where a zoom that forgot to correct the pan would go
    // unnoticed.
    const glm::vec2 p{620.0f, 130.0f};
    const Case cases[] = {
        {"wheel up zooms in", 12.5f, 100.0f, 1.0f, p, 12.5f * std::exp(0.22f)},
        {"wheel down zooms out", 12.5f, -100.0f, 1.0f, p, 12.5f * std::exp(-0.22f)},
        {"pinch", 12.5f, 0.0f, 2.0f, p, 25.0f},
        {"at the top limit", 180.0f, 300.0f, 1.0f, p, 180.0f},
        {"clamped to the top", 170.0f, 300.0f, 1.0f, p, 180.0f},
        {"clamped to the bottom", 0.25f, -500.0f, 1.0f, p, 0.2f},
        {"a factor within 1e-4 of 1 is ignored", 12.5f, 0.04f, 1.0f, p, 12.5f},
        {"without a pointer only the zoom moves", 12.5f, 100.0f, 1.0f, std::nullopt,
         12.5f * std::exp(0.22f)},
    };
    for (const Case& c : cases) {
        Camera2D cam{{3.0f, -2.0f}, c.zoom};
        const ViewMapping2D before = view_mapping_2d({0, 0}, {800, 600}, cam);
        zoom_view_2d(cam, before, c.scroll, c.gesture, c.anchor);
        // The tolerance is relative, as the expected zooms reach from 0.2 to 180.
        EXPECT_NEAR(cam.zoom, c.want_zoom, 1e-4f * c.want_zoom) << c.what;
        if (c.anchor) {
            const ViewMapping2D after = view_mapping_2d({0, 0}, {800, 600}, cam);
            // The same screen point converted with the camera before and after the zoom has to
            // give the same world point, also when the zoom was cut off at a limit.
            const glm::vec2 was = before.to_world(p), now = after.to_world(p);
            EXPECT_NEAR(now.x, was.x, 1e-3f) << c.what;
            EXPECT_NEAR(now.y, was.y, 1e-3f) << c.what;
        } else {
            EXPECT_EQ(cam.pan, glm::vec2(3.0f, -2.0f)) << c.what;
        }
    }
    // The view zooms only while the pointer is over it.
    ViewEvents2D e = over({0, 0});
    e.scroll_y = 100.0f;
    // The same scroll is sent twice, first off the canvas and then over it, so only `hovered` can
    // make the difference.
    e.hovered = false;
    frame(e);
    EXPECT_EQ(app->camera_2d.zoom, 12.5f);
    e.hovered = true;
    frame(e);
    EXPECT_GT(app->camera_2d.zoom, 12.5f);
}

TEST_F(View2DPointer, MiddleDragPansByTheMotionAndEndsOnItsRelease) {
    press({0, 0}, Button::Middle);
    // The optional is tested first, since reading an empty one is undefined.
    ASSERT_TRUE(app->interaction && std::holds_alternative<gesture::Pan>(*app->interaction));
    ViewEvents2D e = over({0, 0});
    e.hovered = false;  // panning goes on off the canvas
    e.pointer_delta = {25.0f, -50.0f};
    frame(e);
    // At 12.5 pixels per cm, 25 pixels to the right are 2 cm, and the pan moves the opposite way
    // so the scene follows the pointer. Screen y grows downwards, so 50 pixels up are +4 cm and
    // the pan becomes -4.
    EXPECT_FLOAT_EQ(app->camera_2d.pan.x, -2.0f);
    EXPECT_FLOAT_EQ(app->camera_2d.pan.y, -4.0f);
    e.middle_released = true;
    frame(e);
    EXPECT_FALSE(app->interaction);
}

// Each row stages a scene, adjusts the application and makes one press, then compares the gesture,
// the selection and the tab. Together the rows fix the order of the rules: a secondary press, Alt
// and the caliper win over bodies, arrow tips win over the bodies themselves, and empty canvas
// depends on the tab.
TEST_F(View2DPointer, APressStartsWhatTheFirstMatchingRuleSays) {
    using Setup = std::function<void(QuillmereApp&)>;
    struct Case {
        const char* what;
        Setup setup;
        glm::vec2 at;
        Button button;
        bool alt;
        // Empty means the press must start no gesture at all.
        std::optional<CanvasInteraction> want;
        Selection want_selection;
        AppTab want_tab = AppTab::Simulation;
    };
    const Setup none = [](QuillmereApp&) {};
    // The plate spans y from -2 to 2 and is hit 0.5 above its centre, the ball 0.2 above its own.
    // The offsets expected below are centre minus pointer, hence (0, -0.5) and (0, -0.2). The tip
    // is at -6 + 4.5 + 2.2 = 0.7.
    const glm::vec2 plate{6.0f, 0.5f}, ball{-6.0f, 0.2f}, tip{0.7f, 0.0f}, empty{0.0f, 12.0f};
    const Case cases[] = {
        {"secondary press over a body slings", none, plate, Button::Secondary, false,
         gesture::Sling{plate, true}, selection::None{}},
        {"Alt never selects", none, plate, Button::Primary, true, std::nullopt, selection::None{}},
        {"the caliper comes before the bodies", [](QuillmereApp& a) { a.caliper_on = true; }, plate,
         Button::Primary, false, gesture::Caliper{plate}, selection::None{}},
        {"a target is dragged by its grab point", none, plate, Button::Primary, false,
         gesture::DragTarget{0, {0.0f, -0.5f}}, selection::Target{0}},
        {"a projectile", none, ball, Button::Primary, false,
         gesture::DragProjectile{0, {0.0f, -0.2f}}, selection::Projectile{0}},
        {"an arrow tip before the bodies", none, tip, Button::Primary, false,
         gesture::DragArrowTip{1, 0}, selection::Projectile{0}},
        {"empty canvas, Simulation tab pans", none, empty, Button::Primary, false, gesture::Pan{},
         selection::None{}},
        {"empty canvas, Targets tab draws a target",
         [](QuillmereApp& a) {
             a.active_tab = AppTab::Targets;
             a.targets_tab_designer = true;
             // The gesture stores the shape chosen at the press, so this value has to turn up in
             // the expected CreateTarget.
             a.create_shape = CreateShape::Ellipse;
         },
         empty, Button::Primary, false, gesture::CreateTarget{empty, CreateShape::Ellipse},
         selection::None{}, AppTab::Targets},
        {"empty canvas, Projectiles tab slings",
         [](QuillmereApp& a) {
             a.active_tab = AppTab::Projectiles;
             a.projectiles_tab_designer = true;
         },
         empty, Button::Primary, false, gesture::Sling{empty, true}, selection::None{},
         AppTab::Projectiles},
        {"a projectile picked on the Targets tab turns to Projectiles",
         [](QuillmereApp& a) {
             a.active_tab = AppTab::Targets;
             a.targets_tab_designer = true;
         },
         ball, Button::Primary, false, gesture::DragProjectile{0, {0.0f, -0.2f}},
         selection::Projectile{0}, AppTab::Projectiles},
        {"a target picked on the Projectiles tab turns to Targets",
         [](QuillmereApp& a) {
             a.active_tab = AppTab::Projectiles;
             a.projectiles_tab_designer = true;
         },
         plate, Button::Primary, false, gesture::DragTarget{0, {0.0f, -0.5f}}, selection::Target{0},
         AppTab::Targets},
        {"a live run pans over a body", [](QuillmereApp& a) { a.launch(); }, plate, Button::Primary,
         false, gesture::Pan{}, selection::None{}},
        {"a live secondary press slings into the run", [](QuillmereApp& a) { a.launch(); }, plate,
         Button::Secondary, false, gesture::Sling{plate, false}, selection::None{}},
    };
    for (const Case& c : cases) {
        fresh();
        stage_small();
        // Cleared after staging, so that a selection seen afterwards can only come from the setup
        // or the press.
        app->selection = selection::None{};
        c.setup(*app);
        press(c.at, c.button, c.alt);
        // Compares optionals, so a missing gesture and a wrong one both fail, and the gesture's
        // own fields are compared too.
        EXPECT_EQ(app->interaction, c.want) << c.what;
        EXPECT_EQ(app->selection, c.want_selection) << c.what;
        EXPECT_EQ(app->active_tab, c.want_tab) << c.what;
        EXPECT_FALSE(app->shown_pixel_editor()) << c.what;  // the view stays in place
        // Only the three gestures that edit an existing body keep a snapshot of the scene for
        // undo; pans, slings, the caliper and a target being drawn have none.
        const bool drag = c.want && (std::holds_alternative<gesture::DragTarget>(*c.want) ||
                                     std::holds_alternative<gesture::DragProjectile>(*c.want) ||
                                     std::holds_alternative<gesture::DragArrowTip>(*c.want));
        EXPECT_EQ(app->drag_undo_snapshot.has_value(), drag) << c.what;
    }
}

TEST_F(View2DPointer, PressesCountOnlyOverTheCanvasAndNeedAPointer) {
    stage_small();
    // This point lies on the plate, where a press that counted would start a drag.
    ViewEvents2D e = over({6.0f, 0.0f});
    e.primary_pressed = e.primary_down = true;
    e.hovered = false;
    frame(e);
    EXPECT_FALSE(app->interaction);
    e.hovered = true;
    // Hovered but without a position: the press is dropped and the world cursor is cleared as
    // well.
    e.pointer.reset();
    frame(e);
    EXPECT_FALSE(app->interaction);
    EXPECT_FALSE(app->cursor_world_2d);
}

// Gauge ids go on counting and are not reused: after nine pins the bank of eight holds ids 2 to 9.
// A click near a pinned particle removes its gauge instead of adding one.
TEST_F(View2DPointer, AltClicksPinGaugesUpToEightAndRemoveAPinnedOne) {
    stage(test::small_scene(1, 0));
    const ContinuumWorld& w = app->world_2d;
    ASSERT_GT(w.size(), 40u);
    // Nine pins on particles far enough apart that none removes another.
    std::vector<std::size_t> pinned;
    // Goes through the particles in order and takes each one that is more than 1 cm from all those
    // taken before. The comparison uses the squared distance, so no root is needed.
    for (std::size_t i = 0; pinned.size() < 9 && i < w.size(); ++i) {
        bool clear = true;
        for (std::size_t j : pinned) {
            const glm::vec2 d = w.pos[i] - w.pos[j];
            clear = clear && d.x * d.x + d.y * d.y > 1.0f;
        }
        if (clear) pinned.push_back(i);
    }
    ASSERT_EQ(pinned.size(), 9u);
    for (std::size_t i : pinned) {
        press(w.pos[i], Button::Primary, true);
        release(w.pos[i]);
    }
    // A reference to the application's own list, so the size checks further down see later
    // removals.
    const std::vector<WitnessGauge>& g = app->gauge_bank.gauges;
    ASSERT_EQ(g.size(), 8u);
    EXPECT_EQ(g.front().id, 2u);  // the ninth dropped the first
    EXPECT_EQ(g.back().id, 9u);
    EXPECT_EQ(g.back().particle, pinned[8]);
    EXPECT_EQ(g.back().label, "G9 (RHA Steel)");
    // Pinning takes a first sample at once, without waiting for a step of the run.
    EXPECT_EQ(g.back().samples.size(), 1u);
    ASSERT_TRUE(app->toast);
    char want[96];
    std::snprintf(want, sizeof want, "Pinned witness gauge G9 (RHA Steel) at (%.1f, %.1f) cm",
                  static_cast<double>(w.pos[pinned[8]].x), static_cast<double>(w.pos[pinned[8]].y));
    EXPECT_EQ(app->toast->text, want);
    EXPECT_FALSE(app->interaction);

    // Alt-clicking near a pinned particle removes its gauge.
    press(w.pos[pinned[3]] + glm::vec2(0.1f, 0.0f), Button::Primary, true);
    EXPECT_EQ(g.size(), 7u);
    EXPECT_EQ(app->toast->text, "Removed witness gauge G4 (RHA Steel)");
    // Far from any particle nothing happens and nothing is said.
    app->toast.reset();
    // With the earlier toast cleared, any message found afterwards would have to come from this
    // click.
    press({-40.0f, 30.0f}, Button::Primary, true);
    EXPECT_EQ(g.size(), 7u);
    EXPECT_FALSE(app->toast);
}

// Using a tool on a staged scene makes the run live. The brush and the eraser leave it paused,
// while the laser, the vortex and the blast let it run.
TEST_F(View2DPointer, TheFirstToolUseStartsTheRunPausedOnlyForMatterTools) {
    struct Case {
        LiveTool tool;
        bool paused;
        std::optional<std::size_t> gesture_code;  // none: the blast starts no gesture
    };
    // The codes are positions of the alternatives in the CanvasInteraction variant, so inserting
    // or moving an alternative there changes the numbers expected here.
    const Case cases[] = {
        {LiveTool::MatterBrush, true, 10},           {LiveTool::VoidEraser, true, 11},
        {LiveTool::ThermalLaser, false, 12},         {LiveTool::GravityVortex, false, 13},
        {LiveTool::ShockBlast, false, std::nullopt},
    };
    for (const Case& c : cases) {
        fresh();
        stage_small();
        app->live_tool = c.tool;
        // Both values are read before the press, because the brush already takes a body id and
        // adds particles in the press frame.
        const std::uint16_t next_id = app->world_2d.next_body_id;
        const std::size_t n = app->world_2d.size();
        // Shift is held for every tool, but only the vortex is checked for it: it makes the vortex
        // repel.
        press({6.0f, 0.0f}, Button::Primary, false, true);
        const int tool = static_cast<int>(c.tool);
        // The stroke acts on the press itself: matter is added or taken
        // away at once.
        if (c.tool == LiveTool::MatterBrush) {
            EXPECT_GT(app->world_2d.size(), n);
        }
        if (c.tool == LiveTool::VoidEraser) {
            EXPECT_LT(app->world_2d.size(), n);
        }
        EXPECT_EQ(app->run_mode, RunMode::Live) << tool;
        EXPECT_EQ(app->paused, c.paused) << tool;
        // Asserted, as the lines below read the gesture whenever the table names one.
        ASSERT_EQ(app->interaction.has_value(), c.gesture_code.has_value()) << tool;
        if (c.gesture_code) {
            EXPECT_EQ(app->interaction->index(), *c.gesture_code) << tool;
        }
        if (c.tool == LiveTool::MatterBrush) {
            // The whole stroke belongs to one new body: it takes the next free id and moves the
            // counter on by one.
            EXPECT_EQ(std::get<gesture::BrushStroke>(*app->interaction).body_id, next_id);
            EXPECT_EQ(app->world_2d.next_body_id, next_id + 1);
        }
        if (c.tool == LiveTool::GravityVortex) {
            EXPECT_TRUE(std::get<gesture::VortexDrag>(*app->interaction).repel);
            // hold() leaves Shift unset, so this shows that the direction is read again in each
            // frame and not fixed at the press.
            hold({6.0f, 0.0f});  // Shift let go: the pull is back
            EXPECT_FALSE(std::get<gesture::VortexDrag>(*app->interaction).repel);
        }
        if (c.gesture_code) {
            // Put in place by hand so that there is something to clear: the release has to remove
            // the vortex whichever tool's gesture it ends.
            app->vortex_2d = std::pair{glm::vec2(6.0f, 0.0f), false};
            release({6.0f, 0.0f});
            EXPECT_FALSE(app->interaction) << tool;
            EXPECT_FALSE(app->vortex_2d) << tool;
        }
    }
}

// Two blasts on a paused run, the first far from all matter and the second on the plate. Both
// unpause, but only the hit starts bullet time and records a gauge sample.
TEST_F(View2DPointer, ABlastThatHitsNothingOnlyUnpauses) {
    stage_small();
    app->launch();
    app->paused = true;
    app->auto_bullet_time = true;
    app->gauge_bank.pin(app->world_2d, 0);
    app->live_tool = LiveTool::ShockBlast;
    // A gesture set directly, without a press, to check that the blast neither ends nor replaces
    // it.
    app->interaction = gesture::Caliper{{1.0f, 1.0f}};
    const std::uint64_t revision = app->world_2d.revision;

    press({-60.0f, 40.0f});
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(app->bullet_time_left_s, 0.0f);
    // Still the single sample taken by the pin: a miss records nothing.
    EXPECT_EQ(app->gauge_bank.gauges[0].samples.size(), 1u);
    // The blast leaves the gesture in progress as it was.
    EXPECT_EQ(app->interaction, CanvasInteraction(gesture::Caliper{{1.0f, 1.0f}}));

    app->paused = true;
    // The world has not stepped since the pin, so the blast's sample falls on the same world time;
    // forgetting the last sample time lets it be recorded.
    app->gauge_bank.last_sample_time = GAUGE_NO_TIME;
    press({6.0f, 0.0f});
    EXPECT_FALSE(app->paused);
    EXPECT_FLOAT_EQ(app->bullet_time_left_s, 0.45f);
    EXPECT_EQ(app->gauge_bank.gauges[0].samples.size(), 2u);
    EXPECT_GT(app->world_2d.revision, revision);
}

// Beyond 0.6 cm the speed is 0.24 km/s per cm of drag times the gain, up to 100 km/s, and the
// angle is the drag's direction. For (-10, 10) with gain 2.5: 14.14 * 0.24 * 2.5 = 8.49, which is
// 6 * sqrt(2). The threshold looks at the bare length: 0.5 cm stays below it even at gain 3.
TEST_F(View2DPointer, ASlingLaunchesByTheDragOrAtTheTemplatesOwnSpeed) {
    struct Case {
        const char* what;
        glm::vec2 drag;
        float gain;
        float want_speed, want_angle;
    };
    // A copy, because fresh() replaces the application this value is read from.
    const ProjectileSpec tpl = app->projectile_template;
    const Case cases[] = {
        {"0.6 cm or less keeps the template", {0.59f, 0.0f}, 1.0f, tpl.speed_kms, tpl.angle_deg},
        {"a short drag keeps it too", {0.3f, -0.4f}, 3.0f, tpl.speed_kms, tpl.angle_deg},
        {"10 cm along +y", {0.0f, 10.0f}, 1.0f, 2.4f, 90.0f},
        {"scaled by the gain", {-10.0f, 10.0f}, 2.5f, 6.0f * std::sqrt(2.0f), 135.0f},
        {"capped at 10 cm/us", {300.0f, -300.0f}, 1.0f, 100.0f, -45.0f},
    };
    const glm::vec2 start{-20.0f, 15.0f};
    for (const Case& c : cases) {
        fresh();
        stage_small();
        app->sling_gain = c.gain;
        const std::size_t undo = app->undo_stack.size();
        press(start, Button::Secondary);
        // Halfway there; the result must depend on the release point alone. The primary button is
        // reported as up, since the secondary one drives this drag.
        hold(start + c.drag * 0.5f, false);
        release(start + c.drag, Button::Secondary);
        EXPECT_FALSE(app->interaction) << c.what;
        ASSERT_EQ(app->scene.projectiles.size(), 2u) << c.what;
        const ProjectileSpec& p = app->scene.projectiles.back();
        EXPECT_NEAR(p.speed_kms, c.want_speed, 1e-4f) << c.what;
        EXPECT_NEAR(p.angle_deg, c.want_angle, 1e-3f) << c.what;
        // The projectile starts where the press was, not where the button was let go.
        EXPECT_NEAR(p.x, start.x, 1e-4f) << c.what;
        EXPECT_NEAR(p.y, start.y, 1e-4f) << c.what;
        EXPECT_EQ(p.name, tpl.name) << c.what;
        EXPECT_EQ(app->selection, Selection(selection::Projectile{1})) << c.what;
        // The launch is a single undo entry, however many frames the drag took.
        EXPECT_EQ(app->undo_stack.size(), undo + 1) << c.what;
    }
}

TEST_F(View2DPointer, ALiveSlingEntersTheRunningWorldAndLeavesTheScene) {
    stage_small();
    app->launch();
    // Copied after the launch, so a later difference can only come from the sling.
    const SceneSpec staged = app->scene;
    const std::size_t n = app->world_2d.size();
    const std::size_t undo = app->undo_stack.size();
    press({-20.0f, 10.0f}, Button::Secondary);
    release({-10.0f, 10.0f}, Button::Secondary);
    EXPECT_EQ(app->scene, staged);
    // A shot into the running world does not edit the scene, so there is nothing to undo; only the
    // particle count shows that it arrived.
    EXPECT_EQ(app->undo_stack.size(), undo);
    EXPECT_GT(app->world_2d.size(), n);
    EXPECT_EQ(app->run_mode, RunMode::Live);
}

// The arrow is 4.5 + 2.2 * v^0.65 cm long for v in km/s, and this is the inverse, held between
// 0.05 and 100. At 4.6 cm the formula gives about 0.009, which is raised to 0.05; any length up to
// 4.5 has no solution and gives 0.05 too.
TEST_F(View2DPointer, TheArrowTipSpeedLawAtBothEnds) {
    struct Case {
        float length, want;
    };
    const float full = 4.5f + 2.2f * std::pow(100.0f, 0.65f);  // about 48.4 cm
    const Case cases[] = {
        {0.0f, 0.05f},         {4.5f, 0.05f},
        {4.6f, 0.05f},         {arrow_length_cm(3.0f), 3.0f},
        {full - 0.05f, 99.8f}, {full + 0.01f, 100.0f},
        {80.0f, 100.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(arrow_tip_speed_kms(c.length), c.want, 0.01f * c.want + 1e-4f) << c.length;

    // Dragged: the ball's tip pulled close to the body, then far up-left.
    stage_small();
    press({0.7f, 0.0f});
    hold({-6.0f, 2.0f});
    // A reference into the scene, so it shows the value after each further hold.
    const ProjectileSpec& p = app->scene.projectiles[0];
    // The pointer is 2 cm above the ball's centre, shorter than the 4.5 cm base length, so the
    // speed drops to its minimum while the angle still follows the pointer.
    EXPECT_FLOAT_EQ(p.speed_kms, 0.05f);
    EXPECT_NEAR(p.angle_deg, 90.0f, 1e-4f);
    hold({-66.0f, 60.0f});
    // From the centre (-6, 0) the pointer is at (-60, 60), about 85 cm away and past the 48.4 cm
    // of full speed; its direction is 135 degrees.
    EXPECT_FLOAT_EQ(p.speed_kms, 100.0f);
    EXPECT_NEAR(p.angle_deg, 135.0f, 1e-4f);
    release({-66.0f, 60.0f});
    EXPECT_FALSE(app->interaction);
}

// Targets store their velocity as components in cm/us, while the arrow law works in km/s, ten
// times the number. An arrow for 5 km/s pointing straight down therefore has to give vy = -0.5.
TEST_F(View2DPointer, ADriftingTargetsArrowTipSetsItsVelocity) {
    SceneSpec s = test::small_scene(1, 0);
    s.targets[0].vx = 0.1f;  // 1 km/s along +x: tip at 6 + 6.7 cm
    stage(s);
    press({12.7f, 0.0f});
    // The first field tells the kind of body: 0 for a target here, 1 for the projectile in the
    // press table. The second is its index.
    ASSERT_EQ(app->interaction, CanvasInteraction(gesture::DragArrowTip{0, 0}));
    const float len = arrow_length_cm(5.0f);
    hold({6.0f, -len});
    const TargetSpec& t = app->scene.targets[0];
    EXPECT_NEAR(t.vx, 0.0f, 1e-6f);
    EXPECT_NEAR(t.vy, -0.5f, 1e-3f);
    release({6.0f, -len});
    // One entry from staging the scene and one from the drag.
    EXPECT_EQ(app->undo_stack.size(), 2u);
}

TEST_F(View2DPointer, ABodyDragIsOneUndoEntryAndAClickInPlaceNone) {
    stage_small();
    const std::size_t undo = app->undo_stack.size();
    // The id changes when the staging world is rebuilt, so an unchanged id shows that the click
    // caused no rebuild.
    const std::uint64_t world = app->world_2d.world_id;
    // A click that does not move the body records nothing.
    press({6.0f, 0.5f});
    release({6.0f, 0.5f});
    EXPECT_EQ(app->undo_stack.size(), undo);
    EXPECT_EQ(app->world_2d.world_id, world);
    EXPECT_FALSE(app->drag_undo_snapshot);

    // The scene as it was before the press; the undo entry must hold this one and not a stage
    // along the way.
    const SceneSpec before = app->scene;
    press({6.0f, 0.5f});
    for (float x : {7.0f, 8.0f, 9.0f}) hold({x, 1.5f});
    // Released off the canvas: the release still ends the drag.
    ViewEvents2D e = over({10.0f, 2.5f});
    e.hovered = false;
    e.primary_released = true;
    frame(e);
    EXPECT_FALSE(app->interaction);
    EXPECT_NEAR(app->scene.targets[0].x, 10.0f, 1e-4f);
    // The plate was grabbed 0.5 above its centre and keeps that offset, so a pointer at y = 2.5
    // leaves the centre at 2.0.
    EXPECT_NEAR(app->scene.targets[0].y, 2.0f, 1e-4f);
    ASSERT_EQ(app->undo_stack.size(), undo + 1);
    EXPECT_EQ(app->undo_stack.back().scene, before);
    EXPECT_NE(app->world_2d.world_id, world);  // the staging world follows the body
    app->undo_active();
    EXPECT_EQ(app->scene, before);
}

// While a body is being dragged, another button starts its own gesture. The drag's move so far has
// to be recorded first, or the change could no longer be undone.
TEST_F(View2DPointer, APressThatCutsADragShortKeepsItsUndoEntry) {
    struct Case {
        const char* what;
        Button button;
        std::size_t gesture_code;
    };
    // 4 and 7 are the positions of Sling and Pan in the CanvasInteraction variant.
    const Case cases[] = {
        {"a secondary press slings", Button::Secondary, 4},
        {"a middle press pans", Button::Middle, 7},
    };
    for (const Case& c : cases) {
        fresh();
        stage_small();
        const SceneSpec before = app->scene;
        const std::size_t undo = app->undo_stack.size();
        press({6.0f, 0.5f});
        hold({9.0f, 0.5f});
        press({9.0f, 0.5f}, c.button);
        ASSERT_TRUE(app->interaction) << c.what;
        EXPECT_EQ(app->interaction->index(), c.gesture_code) << c.what;
        ASSERT_EQ(app->undo_stack.size(), undo + 1) << c.what;
        EXPECT_EQ(app->undo_stack.back().scene, before) << c.what;
        EXPECT_FALSE(app->drag_undo_snapshot) << c.what;
    }
}

// Each row leaves a gesture unfinished and then launches. The two drags have already changed the
// scene and so leave one undo entry; the unfinished target and the sling have changed nothing and
// leave none.
TEST_F(View2DPointer, LaunchingEndsTheGesturesThatEditTheStagedScene) {
    using Start = std::function<void()>;
    struct Case {
        const char* what;
        // The lambdas reach the application through the fixture when they are called, so they act
        // on the one fresh() has just made.
        Start start;
        std::size_t undo_after;  // entries beyond the staged scene's
    };
    const Case cases[] = {
        {"body drag keeps the move made",
         [&] {
             press({6.0f, 0.5f});
             hold({9.0f, 0.5f});
         },
         1},
        {"arrow-tip drag",
         [&] {
             press({0.7f, 0.0f});
             hold({-6.0f, 20.0f});
         },
         1},
        {"drag-built target",
         [&] {
             app->active_tab = AppTab::Targets;
             app->targets_tab_designer = true;
             press({0.0f, 12.0f});
             hold({8.0f, 20.0f});
         },
         0},
        {"staging sling",
         [&] {
             press({0.0f, 12.0f}, Button::Secondary);
         },
         0},
    };
    for (const Case& c : cases) {
        fresh();
        stage_small();
        const std::size_t undo = app->undo_stack.size();
        c.start();
        ASSERT_TRUE(app->interaction) << c.what;
        // Taken before launch() to show that neither the launch nor the frames after it alter the
        // scene.
        const SceneSpec at_launch = app->scene;
        app->launch();
        const std::uint64_t world = app->world_2d.world_id;
        // The next frame moves on and lets go: nothing more happens to the
        // scene or the running world.
        hold({-30.0f, -30.0f});
        // Both buttons are let go because the rows use different ones: the sling would fire on the
        // secondary release, the others would finish on the primary.
        release({-30.0f, -30.0f}, Button::Secondary);
        release({-30.0f, -30.0f});
        EXPECT_FALSE(app->interaction) << c.what;
        EXPECT_EQ(app->scene, at_launch) << c.what;
        // A rebuild of the world from the scene would show as a new id.
        EXPECT_EQ(app->world_2d.world_id, world) << c.what;
        EXPECT_FALSE(app->drag_undo_snapshot) << c.what;
        EXPECT_EQ(app->undo_stack.size(), undo + c.undo_after) << c.what;
    }
}

TEST_F(View2DPointer, SpaceDuringABodyDragLaunchesAndTheRunIsNotRebuiltByTheHeldDrag) {
    // Whole frames through the toolkit and the key map: a body is picked
    // and moved, Space launches while the button is still held and the
    // pointer keeps moving; the run steps on from the moved scene.
    stage_small();
    test::HeadlessGui gui(800, 600);
    // A first frame without input, before any pointer position is sent.
    gui.frame(*app, clock);
    // The canvas is only the central part of the window here, so screen positions come from that
    // rectangle and not from the fixture's mapping().
    const PanelRect central = test::default_central_rect(800, 600);
    const glm::vec2 plate =
        view_mapping_2d(central.min, central.max, app->camera_2d).to_screen({6.0f, 0.0f});
    FrameInput in;
    // The pointer arrives one frame before the button goes down, so the press lands where it is
    // already hovering.
    in.pointer = plate;
    gui.frame(*app, clock, in);
    in.pointer_events = {{PointerButton::Primary, true, plate}};
    gui.frame(*app, clock, in);
    // The press is sent once. No release event follows anywhere in this test, so the button counts
    // as held to the end.
    in.pointer_events.clear();
    in.pointer = plate + glm::vec2(25.0f, 0.0f);  // 2 cm right
    gui.frame(*app, clock, in);
    ASSERT_TRUE(app->interaction);
    // Read during the drag, before its entry exists; the launch is what adds it.
    const std::size_t undo = app->undo_stack.size();
    in.keys = {{Key::Space, false, {}}};
    gui.frame(*app, clock, in);
    // Cleared so that the following frames do not press Space again.
    in.keys.clear();
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_FALSE(app->interaction);
    EXPECT_EQ(app->undo_stack.size(), undo + 1);  // the move stays undoable
    const std::uint64_t world = app->world_2d.world_id;
    const std::uint64_t steps = app->world_2d.step_count;
    // Each frame moves the pointer 2 cm further down. A drag still alive would take the plate
    // along and rebuild the world.
    for (int k = 0; k < 3; ++k) {
        *in.pointer += glm::vec2(0.0f, 25.0f);
        gui.frame(*app, clock, in);
    }
    EXPECT_EQ(app->world_2d.world_id, world);
    // A higher step count under the same world id means the run went on from where it was and did
    // not start over.
    EXPECT_GT(app->world_2d.step_count, steps);
    EXPECT_NEAR(app->scene.targets[0].x, 8.0f, 1e-4f);
    // The plate stays where the drag had it at launch, 2 cm right of its start at (6, 0), despite
    // the later pointer motion.
    EXPECT_NEAR(app->scene.targets[0].y, 0.0f, 1e-4f);
}

// A target is drawn between the press and the release point. It joins the scene on release only,
// and only if it is big enough; a drag of 0.3 x 0.2 cm adds nothing.
TEST_F(View2DPointer, ADragBuiltTargetIsAddedOnReleaseWhenTheDragMakesOne) {
    stage_small();
    app->active_tab = AppTab::Targets;
    app->targets_tab_designer = true;
    press({0.0f, 12.0f});
    release({0.3f, 12.2f});  // too small for a plate
    EXPECT_EQ(app->scene.targets.size(), 1u);
    press({0.0f, 12.0f});
    hold({2.0f, 16.0f});
    EXPECT_EQ(app->scene.targets.size(), 1u);  // nothing until the release
    release({4.0f, 20.0f});
    ASSERT_EQ(app->scene.targets.size(), 2u);
    // The plate is centred between the two corners (0, 12) and (4, 20), which gives (2, 16).
    EXPECT_NEAR(app->scene.targets[1].x, 2.0f, 1e-4f);
    EXPECT_NEAR(app->scene.targets[1].y, 16.0f, 1e-4f);
    EXPECT_EQ(app->selection, Selection(selection::Target{1}));
    // One undo takes the new target out again, so adding it was a single entry.
    app->undo_active();
    EXPECT_EQ(app->scene.targets.size(), 1u);
}

}  // namespace
}  // namespace quilm
