// The pointer over the 3D view, driven frame by frame through the same
// steps the view runs: the zoom limits and the pinch floor, the orbit's
// pitch clamp, the pan that keeps the scene under the pointer, what each
// press starts, the sling launched in staging and into the running world,
// the blast click, the brush's body ids, and frames without a pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <variant>

#include "app/app_fixture.hpp"
#include "app/view3d_input.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

// The view's events carry separate pressed and released flags for each button; the helpers below
// turn one of these values into the matching flag.
enum class Button { Primary, Secondary, Middle };

// The corner is deliberately not at the origin, so code that forgot to subtract it from the
// pointer would miss. The centre of the view is at (500, 350).
constexpr ViewRect3D RECT{{100.0f, 50.0f}, {900.0f, 650.0f}};  // 800 x 600

// Plays the user against the real pointer step: each helper builds one frame's events from scratch
// and runs it through view3d_pointer_frame. Gestures last from one frame to the next in
// app->interaction, so a test has to send its press, drag and release in that order.
class View3DPointer : public test::AppCommands {
  protected:
    // The base SetUp has to run before app is used. The camera then looks straight at the origin
    // from 60 cm with no yaw or pitch, so the plane z = 0 faces the viewer and the expected
    // coordinates stay simple.
    void SetUp() override {
        AppCommands::SetUp();
        app->set_sim_dimension(true);
        app->camera_3d = Camera3D{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 60.0f, 42.0f};
    }
    // The screen point (points) of a world point.
    glm::vec2 screen_of(glm::vec3 world) const {
        // project answers in coordinates of the 800 by 600 view, so the corner is added to get a
        // screen point. If the point cannot be projected the test fails here, and the corner is
        // returned only so that it can go on.
        const std::optional<ScreenPoint3D> s = app->camera_3d.project(world, 800, 600);
        EXPECT_TRUE(s.has_value());
        return RECT.min + (s ? glm::vec2(s->x, s->y) : glm::vec2(0.0f));
    }
    // A frame with the pointer resting over a world point and no button touched. The projection
    // uses the camera as it is now, so the events must be built after any camera change.
    ViewEvents3D over(glm::vec3 world) const {
        ViewEvents3D e;
        e.hovered = true;
        e.pointer = screen_of(world);
        return e;
    }
    void frame(const ViewEvents3D& e) { view3d_pointer_frame(*app, RECT, e); }
    // Sends the frame in which the button goes down. Only the primary button also has a held flag
    // here, and it stays set just for this frame: a test that goes on holding must set
    // primary_down itself.
    void press(glm::vec3 at, Button b = Button::Primary, bool shift = false) {
        ViewEvents3D e = over(at);
        e.primary_pressed = b == Button::Primary;
        e.secondary_pressed = b == Button::Secondary;
        e.middle_pressed = b == Button::Middle;
        e.primary_down = b == Button::Primary;
        e.shift = shift;
        frame(e);
    }
    // The release frame leaves primary_down false, as the button is up by then.
    void release(glm::vec3 at, Button b = Button::Primary) {
        ViewEvents3D e = over(at);
        e.primary_released = b == Button::Primary;
        e.secondary_released = b == Button::Secondary;
        e.middle_released = b == Button::Middle;
        frame(e);
    }
    // A cube of aluminium, `n` particles a side, centred on `c`.
    void fill_cube(glm::vec3 c, int n) {
        ContinuumWorld3D& w = app->world_3d;
        // Subtracting half of n - 1 centres the lattice: with n = 5 the offsets run from -2 to 2
        // spacings.
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    w.push_particle(c + w.dx * (glm::vec3(x, y, z) - 0.5f * (n - 1.0f)), {0, 0, 0},
                                    MaterialId{mat::AL}, 1, 293.0f);
    }
    // Gives the index of the active gesture in the variant, or 99 when there is none, a value that
    // none of the expected gestures has.
    std::size_t code() const { return app->interaction ? app->interaction->index() : 99; }
};

TEST(View3DCamera, ZoomKeepsWithinItsLimitsAndFloorsThePinch) {
    struct Case {
        const char* what;
        float distance, scroll, pinch, want;
    };
    // Large enough to hit either limit in one step: a factor of exp(2.2), about 9, takes 680 far
    // beyond the limit, and the inverse takes 10 to about 1.1.
    const float down = -1000.0f, up = 1000.0f;
    // The distance is multiplied by exp(-0.0022 × scroll) and divided by the pinch, then held
    // between 10 and 680. A scroll of 100 from 100 cm gives about 80. The floor of 0.25 on the
    // pinch limits one frame to four times the distance, and it is also what keeps a pinch of zero
    // or NaN from ruining the camera.
    const Case cases[] = {
        {"far limit holds", 680.0f, down, 1.0f, 680.0f},
        {"near limit holds", 10.0f, up, 1.0f, 10.0f},
        {"scroll up comes closer", 100.0f, 100.0f, 1.0f, 100.0f * std::exp(-0.22f)},
        {"scroll down backs away", 100.0f, -100.0f, 1.0f, 100.0f * std::exp(0.22f)},
        {"pinch in by 2 halves the distance", 100.0f, 0.0f, 2.0f, 50.0f},
        {"pinch below 0.25 acts as 0.25", 100.0f, 0.0f, 0.1f, 400.0f},
        {"pinch of zero acts as 0.25", 100.0f, 0.0f, 0.0f, 400.0f},
        {"pinch not a number acts as 0.25", 100.0f, 0.0f, std::nanf(""), 400.0f},
        {"a factor within 1e-4 of 1 leaves it", 100.0f, 0.04f, 1.0f, 100.0f},
        {"scroll and pinch that cancel leave it", 100.0f, 0.0f, 1.00005f, 100.0f},
        {"a scroll not a number leaves it", 100.0f, std::nanf(""), 1.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera3D cam;
        cam.distance = c.distance;
        zoom_camera_3d(cam, c.scroll, c.pinch);
        EXPECT_NEAR(cam.distance, c.want, 1e-3f * c.want);
    }
}

TEST(View3DCamera, OrbitClampsThePitchAndTurnsTheYaw) {
    Camera3D cam;
    cam.yaw = 0.3f;
    cam.pitch = 0.2f;
    // Ten points to the right turn the yaw by -0.085, so 0.0085 radians a point. The pitch must
    // not move with it.
    orbit_camera_3d(cam, {10.0f, 0.0f});
    EXPECT_FLOAT_EQ(cam.yaw, 0.3f - 0.085f);
    orbit_camera_3d(cam, {0.0f, 4000.0f});  // far downward: the eye goes up
    EXPECT_FLOAT_EQ(cam.pitch, 1.48f);
    // A further push in the same direction holds at the limit. The limit of 1.48 lies just short
    // of a quarter turn, about 1.571, where the view would point straight down or up.
    orbit_camera_3d(cam, {0.0f, 20.0f});
    EXPECT_FLOAT_EQ(cam.pitch, 1.48f);
    orbit_camera_3d(cam, {0.0f, -8000.0f});
    EXPECT_FLOAT_EQ(cam.pitch, -1.48f);
    // The camera stays usable at the limit.
    const std::optional<ScreenPoint3D> c = cam.project(cam.target, 800, 600);
    // At the lowest pitch the target must still project, and to the middle of the view's width.
    ASSERT_TRUE(c.has_value());
    EXPECT_NEAR(c->x, 400.0f, 1e-3f);
}

TEST(View3DCamera, PanMovesTheSceneAtTheTargetsDepthWithThePointer) {
    // The pitches cover a level, a raised and a lowered eye, because a pan has to follow the
    // tilted screen axes and not simply the world's x and y.
    for (const float pitch : {0.0f, 0.7f, -1.2f}) {
        SCOPED_TRACE(pitch);
        Camera3D cam{{3.0f, -1.0f, 2.0f}, 0.4f, pitch, 80.0f, 42.0f};
        // A copy, since the pan moves cam.target. The old target started at the view's centre
        // (400, 300) and must now appear at (425, 288), moved by exactly the pointer's step, with
        // the distance unchanged.
        const glm::vec3 anchor = cam.target;
        pan_camera_3d(cam, {25.0f, -12.0f}, 600.0f);
        const std::optional<ScreenPoint3D> s = cam.project(anchor, 800, 600);
        ASSERT_TRUE(s.has_value());
        EXPECT_NEAR(s->x, 400.0f + 25.0f, 0.05f);
        EXPECT_NEAR(s->y, 300.0f - 12.0f, 0.05f);
        EXPECT_NEAR(cam.distance, 80.0f, 1e-4f);
    }
}

TEST_F(View3DPointer, ZoomActsOnlyWhileHoveredAndNeverAboutThePointer) {
    ViewEvents3D e = over({10, 5, 0});
    // The same scroll is sent twice. Outside the view it does nothing; inside it changes the
    // distance by exp(-0.44). The pointer lies well off centre, so an unmoved target shows that
    // the zoom does not pull towards it.
    e.scroll_y = 200.0f;
    e.hovered = false;
    frame(e);
    EXPECT_FLOAT_EQ(app->camera_3d.distance, 60.0f);
    e.hovered = true;
    frame(e);
    EXPECT_NEAR(app->camera_3d.distance, 60.0f * std::exp(-0.44f), 1e-3f);
    EXPECT_EQ(app->camera_3d.target, glm::vec3(0.0f));
}

TEST_F(View3DPointer, CursorLiesOnTheWorkingPlaneOrIsEmptyWithoutAPointer) {
    // Without a cutaway the working plane is z = 0, and with one it is the cut plane. Screen
    // points are made from known world points, so the cursor has to come back to the same place.
    frame(over({4, -3, 0}));
    ASSERT_TRUE(app->cursor_world_3d.has_value());
    EXPECT_NEAR(app->cursor_world_3d->x, 4.0f, 1e-3f);
    EXPECT_NEAR(app->cursor_world_3d->y, -3.0f, 1e-3f);
    EXPECT_NEAR(app->cursor_world_3d->z, 0.0f, 1e-4f);
    app->cutaway_3d = true;
    app->cut_plane_z = 5.0f;
    frame(over({4, -3, 5}));
    EXPECT_NEAR(app->cursor_world_3d->z, 5.0f, 1e-4f);
    // No pointer: no cursor, and a press in that frame does nothing.
    ViewEvents3D none;
    // The frame claims to be hovered and pressed but has no pointer position, so there is no point
    // on the plane for a gesture to start from.
    none.hovered = true;
    none.primary_pressed = true;
    none.secondary_pressed = true;
    frame(none);
    EXPECT_FALSE(app->cursor_world_3d.has_value());
    EXPECT_FALSE(app->interaction.has_value());
}

TEST_F(View3DPointer, WhatAPressStarts) {
    struct Case {
        const char* what;
        LiveTool tool;
        Button button;
        bool shift;
        std::size_t variant;  // code of the gesture started
        RunMode run_mode;
        bool paused;
    };
    // These are positions of the gestures in the interaction variant, so reordering its
    // alternatives means changing them here. 99 matches what code() gives for no gesture.
    constexpr std::size_t SLING3D = 5, ORBIT3D = 8, PAN3D = 9, BRUSH = 10, ERASE = 11, LASER = 12,
                          VORTEX = 13, NONE = 99;
    // The tools decide only what the primary button does; the secondary slings even with the laser
    // chosen and leaves the app in staging. Brush and eraser go live but paused, whereas laser,
    // vortex and blast go live and running.
    const Case cases[] = {
        {"secondary slings", LiveTool::Interact, Button::Secondary, false, SLING3D,
         RunMode::Staging, false},
        {"secondary slings with a tool too", LiveTool::ThermalLaser, Button::Secondary, false,
         SLING3D, RunMode::Staging, false},
        {"primary orbits", LiveTool::Interact, Button::Primary, false, ORBIT3D, RunMode::Staging,
         false},
        {"Shift and primary pans", LiveTool::Interact, Button::Primary, true, PAN3D,
         RunMode::Staging, false},
        {"middle pans", LiveTool::Interact, Button::Middle, false, PAN3D, RunMode::Staging, false},
        {"brush goes live, paused", LiveTool::MatterBrush, Button::Primary, false, BRUSH,
         RunMode::Live, true},
        {"eraser goes live, paused", LiveTool::VoidEraser, Button::Primary, false, ERASE,
         RunMode::Live, true},
        {"laser goes live, running", LiveTool::ThermalLaser, Button::Primary, false, LASER,
         RunMode::Live, false},
        {"vortex goes live, running", LiveTool::GravityVortex, Button::Primary, false, VORTEX,
         RunMode::Live, false},
        {"blast goes live, running, no gesture", LiveTool::ShockBlast, Button::Primary, false, NONE,
         RunMode::Live, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->set_sim_dimension(false);
        app->set_sim_dimension(true);
        app->live_tool = c.tool;
        // The brush and eraser rows leave the app paused. Clearing it before each press means the
        // expected value comes from this row's press.
        app->paused = false;
        press({1, 1, 0}, c.button, c.shift);
        EXPECT_EQ(code(), c.variant);
        EXPECT_EQ(app->run_mode, c.run_mode);
        EXPECT_EQ(app->paused, c.paused);
        // No release was sent, so the gesture is dropped by hand. Otherwise the blast row, which
        // expects none, would find the vortex stroke still there.
        app->interaction.reset();
    }
}

TEST_F(View3DPointer, PressesCountOnlyWhileHovered) {
    ViewEvents3D e = over({0, 0, 0});
    // All three buttons go down in one frame, so this covers the orbit, the sling and the pan
    // together.
    e.hovered = false;
    e.primary_pressed = e.secondary_pressed = e.middle_pressed = true;
    frame(e);
    EXPECT_FALSE(app->interaction.has_value());
}

TEST_F(View3DPointer, ASecondaryPressDuringAnOrbitBecomesASlingLaunchedOnPrimaryRelease) {
    stage(test::small_scene(1, 0));
    // Counted after staging, so that the difference at the end is the sling's own step.
    const std::size_t undo = app->undo_stack.size();
    press({-10, 0, 0});
    ASSERT_TRUE(std::holds_alternative<gesture::Orbit3D>(*app->interaction));
    // The primary button was never released. The sling simply takes the place of the orbit, since
    // interaction holds one gesture at a time.
    press({-10, 0, 0}, Button::Secondary);
    const auto* sling = std::get_if<gesture::Sling3D>(&*app->interaction);
    ASSERT_NE(sling, nullptr);
    // The start is the point on the working plane under the press, kept in world coordinates along
    // with the plane's z.
    EXPECT_NEAR(sling->start.x, -10.0f, 1e-3f);
    EXPECT_NEAR(sling->z, 0.0f, 1e-4f);
    // The orbit is over: moving the pointer no longer turns the camera.
    ViewEvents3D drag = over({-4, 2, 0});
    drag.pointer_delta = {30.0f, 30.0f};
    drag.primary_down = true;
    frame(drag);
    EXPECT_EQ(app->camera_3d.yaw, 0.0f);
    // Either button's release launches the sling, here the primary one. From (-10, 0) to (-4, 2)
    // the drag is 6.32 cm, so the speed is 0.24 × 6.32, about 1.52 km/s, and the angle about
    // 18.4°.
    release({-4, 2, 0});
    EXPECT_FALSE(app->interaction.has_value());
    ASSERT_EQ(app->scene.projectiles.size(), 1u);
    const ProjectileSpec& p = app->scene.projectiles[0];
    EXPECT_NEAR(p.x, -10.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    const float drag_cm = std::sqrt(36.0f + 4.0f);
    EXPECT_NEAR(p.speed_kms, 10.0f * 0.024f * drag_cm, 1e-3f);
    EXPECT_NEAR(p.angle_deg, std::atan2(2.0f, 6.0f) * 57.29578f, 1e-2f);
    // In staging the projectile is an edit of the scene: it is added there, selected, and recorded
    // as one undo step.
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
    EXPECT_EQ(app->undo_stack.size(), undo + 1);
    EXPECT_TRUE(app->scene.targets.size() == 1);
    EXPECT_GT(app->world_3d.size(), 0u);
}

TEST_F(View3DPointer, SlingLaunchLaw) {
    // Speed and angle of the template are values that no aimed drag in the table gives, so the
    // rows that keep the template cannot pass by chance.
    app->projectile_template.speed_kms = 2.5f;
    app->projectile_template.angle_deg = 33.0f;
    struct Case {
        const char* what;
        glm::vec2 drag;  // cm
        float gain;
        float speed, angle;
    };
    // A drag gives 0.24 km/s per cm times the gain: 10 cm give 2.4, and 5 cm at gain 3 give 3.6.
    // 900 cm would give 216 and are held at 100. A drag as short as 0.6 cm counts as a click,
    // because its direction would be mostly hand tremor.
    const Case cases[] = {
        {"0.6 cm keeps the template", {0.6f, 0.0f}, 1.0f, 2.5f, 33.0f},
        {"a click keeps the template", {0.0f, 0.0f}, 1.0f, 2.5f, 33.0f},
        {"a drag aims and speeds", {0.0f, -10.0f}, 1.0f, 2.4f, -90.0f},
        {"the gain scales", {5.0f, 0.0f}, 3.0f, 3.6f, 0.0f},
        {"a long drag saturates at 100 km/s", {-900.0f, 0.0f}, 1.0f, 100.0f, 180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->sling_gain = c.gain;
        // The drag is added to the start point (1, 2), and the projectile must be placed at that
        // start, not where the pointer ended.
        const ProjectileSpec p = sling_projectile_3d(*app, {1, 2}, glm::vec2(1, 2) + c.drag);
        EXPECT_EQ(p.x, 1.0f);
        EXPECT_EQ(p.y, 2.0f);
        EXPECT_NEAR(p.speed_kms, c.speed, 1e-3f);
        EXPECT_NEAR(p.angle_deg, c.angle, 1e-3f);
    }
}

TEST_F(View3DPointer, TheSlingsSpeedDoesNotDependOnTheCamerasDepth) {
    // The same drag on the plane, seen from two distances, launches the
    // same projectile: only x and y of the drag count.
    float speeds[2];
    for (int k = 0; k < 2; ++k) {
        // Each round starts with no projectiles, so index 0 is the one just launched.
        app->scene.projectiles.clear();
        app->camera_3d.distance = k == 0 ? 40.0f : 300.0f;
        press({0, 0, 0}, Button::Secondary);
        release({8, 0, 0}, Button::Secondary);
        ASSERT_EQ(app->scene.projectiles.size(), 1u);
        speeds[k] = app->scene.projectiles[0].speed_kms;
    }
    EXPECT_NEAR(speeds[0], speeds[1], 1e-3f);
    EXPECT_NEAR(speeds[0], 10.0f * 0.024f * 8.0f, 1e-3f);
}

TEST_F(View3DPointer, ALiveSlingEntersTheRunningWorldAtItsPlaneAndCommitsTheTimeline) {
    stage(test::small_scene(1, 0));
    app->launch();
    ASSERT_EQ(app->run_mode, RunMode::Live);
    // Twelve steps are enough for a second snapshot, which the test needs: with a single one,
    // committing snapshot 0 would drop nothing.
    for (int k = 0; k < 12; ++k) app->advance_physics_steps(0.14f);
    ASSERT_GE(app->timeline_3d.snapshots.size(), 2u);
    app->timeline_3d.pending_branch = 0;
    // Both numbers are taken before the sling. The first is also the index at which the new body's
    // particles begin, as they are appended behind the existing ones.
    const std::size_t before = app->world_3d.size();
    const std::size_t scene_projectiles = app->scene.projectiles.size();
    app->cutaway_3d = true;
    app->cut_plane_z = 2.0f;
    // The press lies on the cut plane at z = 2, so the projectile must enter at that depth rather
    // than at z = 0.
    press({-12, 0, 2}, Button::Secondary);
    release({-6, 0, 2});
    // The sling first commits the moment being viewed: the mark is cleared and only that snapshot
    // stays. The projectile goes into the running world and not into the staged scene.
    EXPECT_FALSE(app->timeline_3d.pending_branch.has_value());
    EXPECT_EQ(app->timeline_3d.snapshots.size(), 1u);
    EXPECT_GT(app->world_3d.size(), before);
    EXPECT_EQ(app->scene.projectiles.size(), scene_projectiles);
    // The new body sits about the sling's plane and flies along +x.
    double z = 0, vx = 0;
    for (std::size_t i = before; i < app->world_3d.size(); ++i) {
        z += app->world_3d.pos[i].z;
        vx += app->world_3d.vel[i].x;
    }
    // The new particles are averaged, because a body has thickness about its plane and its
    // particles are not all at z = 2.
    const double n = static_cast<double>(app->world_3d.size() - before);
    EXPECT_NEAR(z / n, 2.0, 0.5);
    EXPECT_GT(vx / n, 0.1);
}

TEST_F(View3DPointer, TheBlastPushesTheParticleAtItsCentreAlongPlusY) {
    ContinuumWorld3D& w = app->world_3d;
    // This particle sits exactly at the blast's centre, where there is no direction pointing away
    // from it. It must get the full impulse of 0.5 along +y instead of a NaN from dividing by a
    // zero distance. The second particle, 1 cm away in z, is pushed outward along +z.
    const std::size_t centre = w.push_particle({2, 3, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293);
    const std::size_t side = w.push_particle({2, 3, 1}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293);
    // Aimed exactly at the particle: the pointer's plane point is its
    // position, which the press reads back.
    app->live_tool = LiveTool::ShockBlast;
    app->blast_radius_cm = 4.0f;
    app->blast_impulse = 0.5f;
    app->auto_bullet_time = true;
    ViewEvents3D e;
    e.hovered = true;
    e.pointer = RECT.min + glm::vec2(400.0f, 300.0f);  // the image centre: the target
    app->camera_3d.target = {2, 3, 0};
    // The camera was aimed at the particle first, so the view's centre now looks straight at it
    // and the click lands on the particle itself.
    e.primary_pressed = e.primary_down = true;
    frame(e);
    EXPECT_NEAR(w.vel[centre].x, 0.0f, 1e-4f);
    EXPECT_NEAR(w.vel[centre].y, 0.5f, 1e-4f);
    EXPECT_NEAR(w.vel[centre].z, 0.0f, 1e-4f);
    EXPECT_GT(w.vel[side].z, 0.0f);
    // A blast is done within the press: the world goes live and runs, bullet time starts because
    // something was hit, and no gesture stays behind to wait for a release.
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_FALSE(app->paused);
    EXPECT_FLOAT_EQ(app->bullet_time_left_s, 0.45f);
    EXPECT_FALSE(app->interaction.has_value());
    // A blast that reaches nothing only sets the run going.
    app->paused = true;
    app->bullet_time_left_s = 0.0f;
    // With a radius of 4 cm nothing near (2, 3) can be reached from here. The same events are sent
    // again, and bullet time must stay at 0 this time.
    app->camera_3d.target = {80, 80, 0};
    frame(e);
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(app->bullet_time_left_s, 0.0f);
}

TEST_F(View3DPointer, TheBlastCommitsAScrubbedTimelineFirst) {
    stage(test::small_scene(1, 0));
    app->launch();
    for (int k = 0; k < 12; ++k) app->advance_physics_steps(0.14f);
    ASSERT_GE(app->timeline_3d.snapshots.size(), 2u);
    app->timeline_3d.pending_branch = 0;
    // Read before the blast, because committing cuts the timeline. The world has to be back at
    // this time when the blast has acted.
    const float t0 = app->timeline_3d.snapshots[0].time;
    blast_click_3d(*app, {6, 0, 0});
    EXPECT_EQ(app->world_3d.time, t0);
    EXPECT_EQ(app->timeline_3d.snapshots.size(), 1u);
    EXPECT_FALSE(app->timeline_3d.pending_branch.has_value());
}

TEST_F(View3DPointer, ABrushStrokeAfterBodyId65535LeavesOneAsTheNextId) {
    app->live_tool = LiveTool::MatterBrush;
    // 65535 is the largest 16-bit value, so counting on would wrap to 0. The stroke keeps 65535
    // for itself, and the next id skips 0 and becomes 1.
    app->world_3d.next_body_id = 65535;
    press({0, 0, 0});
    const auto* stroke = std::get_if<gesture::BrushStroke>(&*app->interaction);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->body_id, 65535);
    EXPECT_EQ(app->world_3d.next_body_id, 1);
    // The press alone already puts down matter, and each particle must carry the stroke's own id,
    // not the one that follows it.
    ASSERT_GT(app->world_3d.size(), 0u);
    for (std::size_t i = 0; i < app->world_3d.size(); ++i) {
        EXPECT_EQ(app->world_3d.body_id[i], 65535);
    }
    // The next stroke takes 1, never 0.
    release({0, 0, 0});
    press({20, 0, 0});
    EXPECT_EQ(std::get<gesture::BrushStroke>(*app->interaction).body_id, 1);
}

TEST_F(View3DPointer, StrokesActWhileHeldAndEndOnPrimaryRelease) {
    fill_cube({0, 0, 0}, 5);
    app->live_tool = LiveTool::GravityVortex;
    press({0, 0, 0});
    ASSERT_TRUE(app->vortex_3d.has_value());
    // The second member of the pair tells whether the vortex repels. It follows the Shift key.
    EXPECT_FALSE(app->vortex_3d->second);
    ViewEvents3D hold = over({0, 0, 0});
    hold.primary_down = true;
    hold.shift = true;
    // Shift goes down in the middle of the stroke and takes effect at once, in the gesture and in
    // the vortex given to the world alike, so the key is read on each frame and not just at the
    // press.
    frame(hold);
    EXPECT_TRUE(std::get<gesture::VortexDrag>(*app->interaction).repel);
    EXPECT_TRUE(app->vortex_3d->second);
    // The secondary release does not end a stroke.
    ViewEvents3D other = over({0, 0, 0});
    other.primary_down = true;
    other.secondary_released = true;
    frame(other);
    EXPECT_TRUE(app->interaction.has_value());
    // The end of the stroke must also clear the vortex; if it stayed set, it would outlive the
    // button that was holding it.
    release({0, 0, 0});
    EXPECT_FALSE(app->interaction.has_value());
    EXPECT_FALSE(app->vortex_3d.has_value());
}

TEST_F(View3DPointer, TheMiddleReleaseEndsAPanAnywhereAndAPrimaryReleaseEndsAnOrbit) {
    press({0, 0, 0}, Button::Middle);
    ViewEvents3D drag = over({0, 0, 0});
    drag.pointer_delta = {10.0f, 0.0f};
    // Panning uses the pointer's step in the frame, not its position, so the events may keep
    // pointing at the same world point.
    frame(drag);
    EXPECT_LT(app->camera_3d.target.x, 0.0f);  // the scene follows the pointer right
    ViewEvents3D away;                         // released outside the view, no pointer
    // The frame is neither hovered nor has a pointer. A release must still count, or the pan would
    // go on when the pointer came back.
    away.middle_released = true;
    frame(away);
    EXPECT_FALSE(app->interaction.has_value());

    press({0, 0, 0});
    ViewEvents3D turn = over({0, 0, 0});
    turn.primary_down = true;
    // Forty points downward raise the pitch by 0.3, that is 0.0075 radians a point.
    turn.pointer_delta = {0.0f, 40.0f};
    frame(turn);
    EXPECT_NEAR(app->camera_3d.pitch, 0.3f, 1e-5f);
    // A middle release does not end an orbit.
    ViewEvents3D mid = over({0, 0, 0});
    mid.middle_released = true;
    frame(mid);
    EXPECT_TRUE(std::holds_alternative<gesture::Orbit3D>(*app->interaction));
    release({0, 0, 0});
    EXPECT_FALSE(app->interaction.has_value());
}

TEST_F(View3DPointer, AReleaseOutsideTheWindowEndsTheGestureWithoutActing) {
    struct Case {
        const char* what;
        LiveTool tool;
        Button press, release;
    };
    const Case cases[] = {
        {"orbit", LiveTool::Interact, Button::Primary, Button::Primary},
        {"vortex stroke", LiveTool::GravityVortex, Button::Primary, Button::Primary},
        {"sling released by the secondary button", LiveTool::Interact, Button::Secondary,
         Button::Secondary},
        {"sling released by the primary button", LiveTool::Interact, Button::Secondary,
         Button::Primary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->set_sim_dimension(false);
        app->set_sim_dimension(true);
        // The camera is set back for each row, since the checks at the end expect a yaw and pitch
        // of exactly 0.
        app->camera_3d = Camera3D{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 60.0f, 42.0f};
        app->live_tool = c.tool;
        press({0, 0, 0}, c.press);
        ASSERT_TRUE(app->interaction.has_value());
        // Without a pointer there is no end point for a drag, so a sling is dropped rather than
        // launched: the scene must hold no projectile, whichever button was released.
        ViewEvents3D gone;  // no pointer: it left the window
        gone.primary_released = c.release == Button::Primary;
        gone.secondary_released = c.release == Button::Secondary;
        frame(gone);
        EXPECT_FALSE(app->interaction.has_value());
        EXPECT_FALSE(app->vortex_3d.has_value());
        EXPECT_TRUE(app->scene.projectiles.empty());
        // Moving back over the view with no button held turns nothing.
        ViewEvents3D back = over({0, 0, 0});
        back.pointer_delta = {40.0f, 40.0f};
        // A gesture that had survived would act on this movement. The orbit row, for one, would
        // turn the yaw by 0.34.
        frame(back);
        EXPECT_EQ(app->camera_3d.yaw, 0.0f);
        EXPECT_EQ(app->camera_3d.pitch, 0.0f);
    }
    // A release of another button leaves the gesture alone.
    app->live_tool = LiveTool::Interact;
    press({0, 0, 0});
    ViewEvents3D gone;
    // The orbit belongs to the primary button, so the secondary one going up outside the window
    // must leave it running.
    gone.secondary_released = true;
    frame(gone);
    EXPECT_TRUE(std::holds_alternative<gesture::Orbit3D>(*app->interaction));
}

}  // namespace
}  // namespace quilm
