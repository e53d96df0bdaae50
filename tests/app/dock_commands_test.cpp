// The dock's commands without a frame: the run button in each run mode and
// with a bake under way, the single step from every mode of either world,
// the camera views and the cut they open, the run and GIF buttons' faces,
// and the table of the tool row's sliders against the fields the tools use.
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "app/dock_commands.hpp"
#include "app/key_commands.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using test::small_scene;

// An absent toast reads as an empty string, so a table row can expect "" to claim that nothing was
// announced.
std::string toast_of(const QuillmereApp& app) {
    return app.toast ? app.toast->text : std::string();
}

// The job holds just an empty 2D world of its own, enough for bake_job to count as set. Both dirty
// flags are cleared last, so a flag found true afterwards was raised by the command under test and
// not by the setup.
void give_a_running_bake(QuillmereApp& app) {
    BakeJob job;
    job.world = std::make_unique<ContinuumWorld>(0.35f);
    app.bake_job = std::move(job);
    app.world_2d.gpu_dirty = false;
    app.world_3d.gpu_dirty = false;
}

// Each row builds a staging world first and then overwrites run_mode, paused and baked_playing by
// hand, so the Live and Playback rows begin from an unstepped world without going through a real
// launch or bake.
TEST_F(AppCommands, TheDockRunButtonInEachModeDropsARunningBakeFirst) {
    struct Case {
        const char* what;
        RunMode mode;
        bool paused, playing, baking;
        RunMode mode_after;
        bool paused_after, playing_after;
    };
    // The button flips a different flag in each mode. Live flips paused and leaves baked_playing,
    // Playback flips baked_playing and leaves paused, and Staging clears paused whatever it was.
    // In "playback plays", for instance, playing goes from false to true while paused stays false.
    const Case cases[] = {
        {"staging starts", RunMode::Staging, true, true, false, RunMode::Live, false, true},
        {"staging starts, bake dropped", RunMode::Staging, false, true, true, RunMode::Live, false,
         true},
        {"live pauses", RunMode::Live, false, true, false, RunMode::Live, true, true},
        {"live resumes, bake dropped", RunMode::Live, true, true, true, RunMode::Live, false, true},
        {"playback stops the frames", RunMode::Playback, false, true, false, RunMode::Playback,
         false, false},
        {"playback plays, bake dropped", RunMode::Playback, false, false, true, RunMode::Playback,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->scene = small_scene(1, 1);
        app->rebuild_staging_world();
        app->run_mode = c.mode;
        app->paused = c.paused;
        app->baked_playing = c.playing;
        // The toast outlives a row: the second row raises "Bake cancelled", and the third, which
        // has no bake, expects an empty text.
        app->toast.reset();
        app->world_2d.gpu_dirty = app->world_3d.gpu_dirty = false;
        if (c.baking) give_a_running_bake(*app);
        // Starting from a tab other than Simulation makes the switch on a start visible, and shows
        // that pausing or playback leaves the tab alone.
        app->active_tab = AppTab::Targets;
        // The id is taken after the setup's own rebuild, so a change seen later can only come from
        // the button.
        const std::uint64_t id = app->world_2d.world_id;

        press_dock_run(*app);
        EXPECT_EQ(app->run_mode, c.mode_after);
        EXPECT_EQ(app->paused, c.paused_after);
        EXPECT_EQ(app->baked_playing, c.playing_after);
        EXPECT_FALSE(app->bake_job);
        // A dropped bake is named, so its bar does not vanish unexplained;
        // both worlds go to the engine afresh.
        EXPECT_EQ(toast_of(*app), c.baking ? "Bake cancelled" : "");
        // The flags are checked for the bake rows alone; a press without a bake makes no promise
        // about them here.
        if (c.baking) {
            EXPECT_TRUE(app->world_2d.gpu_dirty && app->world_3d.gpu_dirty);
        }
        // Only a start rebuilds the world from the scene and shows the run.
        const bool started = c.mode == RunMode::Staging;
        // Comparing two booleans checks both directions at once: a start must give the world a new
        // id, and every other press must keep the old one.
        EXPECT_EQ(app->world_2d.world_id != id, started);
        EXPECT_EQ(app->active_tab, started ? AppTab::Simulation : AppTab::Targets);
    }
}

// This relies on the fixture beginning with an empty scene in Staging. The toggle has to come
// first: it leaves the mode as it was, so the dock press that follows still starts from Staging.
TEST_F(AppCommands, TheDockStartsAnEmptySceneTooUnlikeSpace) {
    app->toggle_run();
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    press_dock_run(*app);
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(app->world_2d.size(), 0u);
}

TEST_F(AppCommands, ASingleStepFromAnyLiveOrStagedStateTakesOneStepAndPauses) {
    struct Case {
        const char* what;
        bool dim_3d;
        RunMode mode;
        bool paused;
    };
    const Case cases[] = {
        {"2D staging", false, RunMode::Staging, false},
        {"2D running", false, RunMode::Live, false},
        {"2D paused", false, RunMode::Live, true},
        {"3D staging", true, RunMode::Staging, false},
        {"3D running", true, RunMode::Live, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This flag decides which world is active, and every read below picks the stepped world
        // and the idle one by the same flag.
        app->dim_3d = c.dim_3d;
        app->scene = small_scene(1, 1);
        app->rebuild_staging_world();
        app->run_mode = c.mode;
        app->paused = c.paused;
        const std::uint64_t steps = c.dim_3d ? app->world_3d.step_count : app->world_2d.step_count;
        // The stable step is measured before stepping, because it depends on the state of the
        // particles and the step changes that state. Read afterwards, it could differ from the one
        // that was taken.
        const float dt = c.dim_3d ? app->world_3d.compute_cfl_dt() : app->world_2d.compute_cfl_dt();
        const std::uint64_t other = c.dim_3d ? app->world_2d.step_count : app->world_3d.step_count;
        const std::uint64_t id = c.dim_3d ? app->world_3d.world_id : app->world_2d.world_id;

        single_step(*app);
        EXPECT_EQ(app->run_mode, RunMode::Live);
        EXPECT_TRUE(app->paused);
        const std::uint64_t after = c.dim_3d ? app->world_3d.step_count : app->world_2d.step_count;
        EXPECT_EQ(after, steps + 1);
        // A freshly rebuilt world starts at step 0, so after is 1 and the expected time is one dt.
        // A step of any other length would miss the tolerance.
        EXPECT_NEAR(app->active_world_time(), dt * static_cast<float>(after), 1e-5f);
        EXPECT_TRUE(std::isfinite(app->active_world_time()));
        // The staged world itself is stepped, not a rebuilt one, and the
        // other dimension's world is left alone.
        EXPECT_EQ(c.dim_3d ? app->world_3d.world_id : app->world_2d.world_id, id);
        EXPECT_EQ(c.dim_3d ? app->world_2d.step_count : app->world_3d.step_count, other);
    }
}

// The count goes from 0 to 1 by the key and from 1 to 2 by the dock. Had the second command
// rebuilt the scene instead of carrying on with the same world, the count would be back at 1.
TEST_F(AppCommands, TheStepKeyAndTheDockStepAreOneCommand) {
    app->scene = small_scene(1, 1);
    app->rebuild_staging_world();
    FrameInput in;
    in.keys = {{Key::S, false, {}}};
    run_key_commands(*app, in);
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->world_2d.step_count, 1u);
    single_step(*app);
    EXPECT_EQ(app->world_2d.step_count, 2u);
}

// The face names what a press would do, not the present state: a paused live run reads Resume on
// green, a running one Pause on amber. Staging reads Start whether or not paused is set. The
// Playback row keeps the fixture's baked_playing, so it covers that one state.
TEST_F(AppCommands, TheRunAndGifButtonsFaces) {
    struct Case {
        RunMode mode;
        bool paused;
        std::string_view label;
        Rgba8 fill, text;
    };
    const Rgba8 green{52, 211, 153, 255}, amber{251, 191, 36, 255};
    const Rgba8 go{10, 22, 16, 255}, stop{22, 16, 8, 255};
    const Case cases[] = {
        {RunMode::Staging, false, "▶ Start", green, go},
        {RunMode::Staging, true, "▶ Start", green, go},
        {RunMode::Live, true, "▶ Resume", green, go},
        {RunMode::Live, false, "⏸ Pause", amber, stop},
        {RunMode::Playback, false, "⏸ Pause", amber, stop},
    };
    for (const Case& c : cases) {
        app->run_mode = c.mode;
        app->paused = c.paused;
        const DockRunFace f = dock_run_face(*app);
        EXPECT_EQ(f.label, c.label);
        EXPECT_EQ(f.fill, c.fill) << c.label;
        EXPECT_EQ(f.text, c.text) << c.label;
        // Editing is offered in both Live rows, paused or not, and in neither Staging nor
        // Playback.
        EXPECT_EQ(dock_offers_edit(*app), c.mode == RunMode::Live) << c.label;
    }
    LiveGifCapture gif;
    EXPECT_EQ(dock_gif_face(gif).label, "🔴 GIF");
    // The parentheses around the colour are needed: the preprocessor does not group by braces, so
    // its commas would split the macro's arguments.
    EXPECT_EQ(dock_gif_face(gif).text, (Rgba8{232, 240, 250, 255}));
    gif.gif_recording = true;
    EXPECT_EQ(dock_gif_face(gif).label, "⏹ 0f");
    // Only the number of frames matters to the label, so 37 default frames are enough to turn "0f"
    // into "37f".
    gif.gif_frames.resize(37);
    EXPECT_EQ(dock_gif_face(gif).label, "⏹ 37f");
    EXPECT_EQ(dock_gif_face(gif).text, (Rgba8{248, 113, 113, 255}));
}

TEST_F(AppCommands, TheCameraViewsTurnTheCameraAndOnlyTheCutawayViewOpensTheCut) {
    // The copy is taken once, before any view is applied, so target, distance and field of view
    // must survive the whole sequence of presets and not just one.
    const Camera3D before = app->camera_3d;
    for (const CameraPreset3D& p : CAMERA_PRESETS_3D) {
        SCOPED_TRACE(std::string(p.label));
        // Both cut settings are put back for each preset, or the cut opened by Cutaway would still
        // be open for the next one. The plane starts at 7.5 so that its move to 0 can be seen.
        app->cutaway_3d = false;
        app->cut_plane_z = 7.5f;
        apply_dock_camera_preset(*app, p);
        EXPECT_EQ(app->camera_3d.yaw, p.yaw);
        EXPECT_EQ(app->camera_3d.pitch, p.pitch);
        EXPECT_EQ(app->camera_3d.target, before.target);
        EXPECT_EQ(app->camera_3d.distance, before.distance);
        EXPECT_EQ(app->camera_3d.fov_deg, before.fov_deg);
        EXPECT_EQ(app->cutaway_3d, p.label == "Cutaway");
        EXPECT_EQ(app->cut_plane_z, p.label == "Cutaway" ? 0.0f : 7.5f);
    }
    // The comparison is exact, so the preset must round to the same float as a quarter turn in
    // radians. The fixed index also ties this line to the order of the presets.
    EXPECT_EQ(CAMERA_PRESETS_3D[3].yaw, 1.5707964f);
}

TEST_F(AppCommands, TheToolRowSlidersEditTheFieldsTheToolsUse) {
    struct Want {
        std::string_view label;
        // A pointer to member identifies the field itself, so a slider bound to another field that
        // happens to hold an equal value still fails.
        float QuillmereApp::*field;
        float lo, hi;
    };
    struct Case {
        LiveTool tool;
        std::vector<Want> sliders;
        bool material;
    };
    using A = QuillmereApp;
    // Sliders are compared by position, so their order within a tool counts. The brush and the
    // eraser share brush_radius and differ in the upper limit, 20 against 22.
    const Case cases[] = {
        {LiveTool::Interact, {}, false},
        {LiveTool::MatterBrush, {{"R (cm)", &A::brush_radius, 0.8f, 20.0f}}, true},
        {LiveTool::VoidEraser, {{"Eraser R (cm)", &A::brush_radius, 0.8f, 22.0f}}, false},
        {LiveTool::ThermalLaser,
         {{"Power ×", &A::laser_power, 0.4f, 8.0f}, {"Deg °", &A::laser_angle_deg, -180, 180}},
         false},
        {LiveTool::GravityVortex,
         {{"Pull G", &A::vortex_strength, 0.04f, 1.2f}, {"Swirl", &A::vortex_swirl, -0.6f, 0.6f}},
         false},
        {LiveTool::ShockBlast,
         {{"Blast R", &A::blast_radius_cm, 1.5f, 24.0f},
          {"Impulse", &A::blast_impulse, 0.08f, 1.2f}},
         false},
    };
    for (const Case& c : cases) {
        const auto got = dock_tool_sliders(c.tool);
        // This must stop the test on a mismatch, since the loop indexes the expected list by the
        // size of the returned one. Interact has no sliders and skips the loop.
        ASSERT_EQ(got.size(), c.sliders.size()) << static_cast<int>(c.tool);
        for (std::size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(std::string(c.sliders[k].label));
            EXPECT_EQ(got[k].label, c.sliders[k].label);
            EXPECT_EQ(got[k].field, c.sliders[k].field);
            EXPECT_EQ(got[k].lo, c.sliders[k].lo);
            EXPECT_EQ(got[k].hi, c.sliders[k].hi);
            // Every range holds the tool's starting value.
            const float start = (*app).*(got[k].field);
            EXPECT_GE(start, got[k].lo);
            EXPECT_LE(start, got[k].hi);
        }
        EXPECT_EQ(dock_tool_has_material(c.tool), c.material);
    }
}

}  // namespace
}  // namespace quilm
