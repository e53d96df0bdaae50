// The steps between staging, the live run and baked playback, whichever
// control calls them: what a launch starts from, what a reset throws away,
// where leaving playback lands, and what Space does in each mode.
#include <memory>

#include "app/quillmere_app.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using test::small_scene;

// Puts a bake job with a small world of its own into the app, as if a bake were under way. Both
// upload flags are cleared as well, so a flag found true later must have been set by the command
// under test. Call it after the worlds are in place, since a rebuild would replace the world whose
// flag was cleared.
void give_a_running_bake(QuillmereApp& app) {
    BakeJob job;
    job.world = std::make_unique<ContinuumWorld>(0.35f);
    app.bake_job = std::move(job);
    app.world_2d.gpu_dirty = false;
    app.world_3d.gpu_dirty = false;
}

TEST_F(AppCommands, ALaunchStartsARunningWorldBuiltAfreshFromTheScene) {
    app->scene = small_scene(1, 1);
    app->rebuild_staging_world();
    // Counted before the extra copper particle goes in, so finding this same count after the
    // launch proves that the particle went with the old world.
    const std::size_t staged = app->world_2d.size();
    // Something a live tool might have left in the staging world.
    app->world_2d.push_particle({50, 50}, {0, 0}, MaterialId{mat::CU}, 99);
    // A rebuilt world gets a new id, which tells a real rebuild from the old world edited back
    // into shape.
    const std::uint64_t id = app->world_2d.world_id;
    give_a_running_bake(*app);
    app->baked_animation = BakedAnimation{};
    app->paused = true;
    app->active_tab = AppTab::Targets;
    app->bullet_time_left_s = 0.8f;
    app->step_accumulator = 0.4f;
    app->reacted_baseline = 99;

    app->launch();
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_FALSE(app->paused);
    EXPECT_NE(app->world_2d.world_id, id);
    EXPECT_EQ(app->world_2d.size(), staged);
    // The new world's starting state is the one entry, so the timeline can go back to the moment
    // of launch.
    EXPECT_EQ(app->timeline_2d.size(), 1u);
    // The bake is dropped and both worlds go to the engine afresh; the
    // baked animation is kept.
    EXPECT_FALSE(app->bake_job);
    EXPECT_TRUE(app->world_2d.gpu_dirty && app->world_3d.gpu_dirty);
    EXPECT_TRUE(app->baked_animation);
    // The baseline is measured against the new world's own count. The 99 set above belonged to the
    // old world and would throw off any later difference.
    EXPECT_EQ(app->reacted_baseline, app->world_2d.reacted_count);
    EXPECT_EQ(app->bullet_time_left_s, 0.0f);
    EXPECT_EQ(app->step_accumulator, 0.0f);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_FALSE(app->toast);
}

TEST_F(AppCommands, AResetThrowsAwayWhatTheRunDidAndGoesBackToTheScene) {
    app->scene = small_scene(1, 1);
    app->launch();
    // Launching first and counting afterwards gives the size of an untouched run, which the
    // rebuilt staging world has to match.
    const std::size_t staged = app->world_2d.size();
    // Three steps of 0.01 bring the clock to about 0.03, so a time of exactly 0 after the reset
    // can only come from a world built again.
    for (int k = 0; k < 3; ++k) app->world_2d.step(0.01f);
    app->world_2d.push_particle({50, 50}, {0, 0}, MaterialId{mat::CU}, 99);
    give_a_running_bake(*app);
    app->paused = true;
    app->interaction = gesture::BrushStroke{7};
    // Tools of both dimensions are armed although the app is in 2D, because a reset has to clear
    // the beams and vortices of the hidden dimension too.
    app->laser_beam_2d = std::pair{glm::vec2(0), glm::vec2(1)};
    app->laser_beam_3d = std::pair{glm::vec3(0), glm::vec3(1)};
    app->vortex_2d = std::pair{glm::vec2(0), false};
    app->vortex_3d = std::pair{glm::vec3(0), true};
    app->bullet_time_left_s = 1.0f;
    app->reacted_baseline = 5;
    app->remnant_stats = analysis::RemnantStats{};
    app->active_tab = AppTab::Projectiles;

    app->reset_to_staging();
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(app->world_2d.size(), staged);
    EXPECT_EQ(app->world_2d.time, 0.0f);
    EXPECT_FALSE(app->bake_job);
    EXPECT_FALSE(app->interaction);
    EXPECT_FALSE(app->laser_beam_2d || app->laser_beam_3d || app->vortex_2d || app->vortex_3d);
    EXPECT_EQ(app->bullet_time_left_s, 0.0f);
    EXPECT_EQ(app->reacted_baseline, 0u);
    EXPECT_FALSE(app->remnant_stats);
    // Unlike a launch, which moves to the simulation tab, a reset leaves the user on the tab they
    // were on.
    EXPECT_EQ(app->active_tab, AppTab::Projectiles);
}

// The clock of the active world decides where playback ends. At 0 nothing has run yet, so the app
// is staging and not paused; at 12.5 it returns to the live run, paused so that the world does not
// move on by itself.
TEST_F(AppCommands, LeavingPlaybackKeepsARunThatHadStartedAndPausesIt) {
    struct Case {
        const char* what;
        bool dim_3d;
        float world_time;
        RunMode mode_after;
        bool paused_after;
    };
    const Case cases[] = {
        {"a 2D world at time 0", false, 0.0f, RunMode::Staging, false},
        {"a 2D world at 12.5 us", false, 12.5f, RunMode::Live, true},
        {"a 3D world at 12.5 us", true, 12.5f, RunMode::Live, true},
        {"a 3D world at 0 with the 2D one run on", true, 0.0f, RunMode::Staging, false},
    };
    for (const Case& c : cases) {
        app->dim_3d = c.dim_3d;
        // The inactive world gets a time of 30, so reading the wrong clock would show. In the
        // first row the 2D world is at 0 and the 3D one at 30: the answer must be staging, not
        // live.
        app->world_2d.time = c.dim_3d ? 30.0f : c.world_time;
        app->world_3d.time = c.dim_3d ? c.world_time : 30.0f;
        app->run_mode = RunMode::Playback;
        app->paused = false;
        app->interaction = gesture::Orbit3D{};
        app->render_key_2d = RenderKey2D{};
        app->render_key_3d = RenderKey3D{};
        app->render_key_baked = RenderKeyBaked{};
        const std::uint64_t id = app->world_2d.world_id, rev = app->world_2d.revision;
        app->leave_playback();
        EXPECT_EQ(app->run_mode, c.mode_after) << c.what;
        EXPECT_EQ(app->paused, c.paused_after) << c.what;
        EXPECT_FALSE(app->interaction) << c.what;
        // The keys of the two live views are dropped, so neither can pass for up to date after
        // playback. The key of the baked view still holds, because the baked frames have not
        // changed.
        EXPECT_FALSE(app->render_key_2d || app->render_key_3d) << c.what;
        EXPECT_TRUE(app->render_key_baked) << c.what;
        // The world is kept as it stands, not rebuilt.
        EXPECT_EQ(app->world_2d.world_id, id) << c.what;
        EXPECT_EQ(app->world_2d.revision, rev) << c.what;
    }
}

TEST_F(AppCommands, SpaceInEachMode) {
    struct Case {
        const char* what;
        RunMode mode;
        bool dim_3d, filled_2d, filled_3d, paused, playing;
        RunMode mode_after;
        bool paused_after, playing_after;
    };
    // In playback Space flips only the playing flag, and the pause flag keeps whatever value the
    // row starts with. In a live run it is the other way round. In staging it launches, which
    // clears the pause, but only if the active world holds particles.
    const Case cases[] = {
        {"playback stops the frames", RunMode::Playback, false, true, false, true, true,
         RunMode::Playback, true, false},
        {"playback plays the frames", RunMode::Playback, false, true, false, false, false,
         RunMode::Playback, false, true},
        {"live pauses", RunMode::Live, false, true, false, false, true, RunMode::Live, true, true},
        {"live resumes", RunMode::Live, false, true, false, true, true, RunMode::Live, false, true},
        {"staging launches a filled world", RunMode::Staging, false, true, false, true, true,
         RunMode::Live, false, true},
        {"staging an empty world does nothing", RunMode::Staging, false, false, false, true, true,
         RunMode::Staging, true, true},
        {"staging in 2D looks at the 2D world only", RunMode::Staging, false, false, true, true,
         true, RunMode::Staging, true, true},
        {"staging in 3D looks at the 3D world", RunMode::Staging, true, false, true, true, true,
         RunMode::Live, false, true},
    };
    for (const Case& c : cases) {
        app->dim_3d = c.dim_3d;
        // A launch rebuilds the active world from the scene, so the scene
        // holds bodies exactly when the active world does.
        const bool active_filled = c.dim_3d ? c.filled_3d : c.filled_2d;
        // Without bodies in the scene, a launch from a filled world would build an empty one, and
        // the row would no longer describe a usable launch.
        app->scene = active_filled ? small_scene(1, 0) : SceneSpec{};
        app->world_2d = c.filled_2d ? std::move(*small_scene(1, 0).build_world(0.35f).world)
                                    : ContinuumWorld(0.35f);
        app->world_3d = ContinuumWorld3D(1.0f);
        // One particle is enough here, since the question is only whether the world is empty.
        if (c.filled_3d) {
            app->world_3d.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        }
        // The mode and both flags are set anew for each row, because the row before may have
        // launched a run or flipped one of them.
        app->run_mode = c.mode;
        app->paused = c.paused;
        app->baked_playing = c.playing;
        app->toggle_run();
        EXPECT_EQ(app->run_mode, c.mode_after) << c.what;
        EXPECT_EQ(app->paused, c.paused_after) << c.what;
        EXPECT_EQ(app->baked_playing, c.playing_after) << c.what;
    }
}

}  // namespace
}  // namespace quilm
