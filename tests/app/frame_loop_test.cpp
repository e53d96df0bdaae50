// The frame update driven frame by frame with a hand-moved clock: how many
// live steps a frame owes at each speed and how long they are, the step
// cap, bullet time and its re-trigger rule, a scrubbed timeline resumed,
// baked playback, a stalled frame, the follow camera, the repaint flag, the
// 3D CPU time budget, a failing device, the hand-over of the shared engine
// between a bake and the live run, and a preset run long enough to fill
// and evict the timeline.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "app/bake_bridge.hpp"
#include "app/follow_camera.hpp"
#include "app/frame_stepping.hpp"
#include "app_fixture.hpp"
#include "common/vecmath.hpp"
#include "fake_engine.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using test::FakeDevice;

class FrameLoop : public AppCommands {
  protected:
    // A small 2D scene, launched.
    void launch_small(bool three_d = false) {
        app->set_sim_dimension(three_d);
        stage(test::small_scene(1, 1));
        app->launch();
        ASSERT_GT(app->active_world_size(), 0u);
    }
    FrameOutcome frame(EngineSteps& engines, double seconds = 1.0 / 60.0) {
        return test::frame_on(gui, *app, clock, engines, seconds);
    }
    test::HeadlessGui gui;
};

// Steps of each frame and their lengths, on a device that steps nothing (so
// the stable step stays what it was at the start).
TEST_F(FrameLoop, StepsPerFrameFollowTheSpeedTheCapAndBulletTime) {
    struct Case {
        const char* what;
        float time_scale;
        std::size_t steps_per_frame;
        float bullet_left;               // s; bullet time is on when positive
        std::vector<std::size_t> steps;  // per frame
        float dt_scale;
        float accumulator;  // after the last frame
        std::vector<std::size_t> last_chunks;
    };
    const std::vector<std::size_t> forty_in_fours(10, 4);
    const Case cases[] = {
        {"speed 1 at 8 a frame", 1.0f, 8, 0, {8, 8, 8}, 1.0f, 0.0f, {4, 4}},
        // The solver card holds the speed at 0.05 or more; bullet time takes
        // it below the loop's floor of 0.02.
        {"speed 0.05 in bullet time at 1 a frame: the floor, a quarter step every 12.5 frames",
         0.05f,
         1,
         0.4f,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         0.25f,
         0.04f,
         {1}},
        {"speed 4 at 32 a frame runs 40 and drops the rest",
         4.0f,
         32,
         0,
         {40, 40},
         1.0f,
         1.0f,
         forty_in_fours},
        {"bullet time at speed 1 and 8 a frame: 1.76 a frame",
         1.0f,
         8,
         0.4f,
         {1, 2, 2, 2},
         1.0f,
         0.04f,
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch_small();
        FakeDevice device;
        EngineSteps engines = device.steps();
        app->time_scale = c.time_scale;
        app->steps_per_frame = c.steps_per_frame;
        app->auto_bullet_time = c.bullet_left > 0;
        app->bullet_time_left_s = c.bullet_left;
        const float dt = std::max(app->world_2d.compute_cfl_dt() * c.dt_scale, 1.5e-4f);
        std::size_t before = 0;
        for (const std::size_t want : c.steps) {
            before = device.batches.size();
            frame(engines);
            std::size_t got = 0;
            for (std::size_t k = before; k < device.batches.size(); ++k) {
                got += device.batches[k].substeps;
                EXPECT_FLOAT_EQ(device.batches[k].dt, dt);
            }
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(device.chunks(before), c.last_chunks);
        EXPECT_NEAR(app->step_accumulator, c.accumulator, 1e-4f);
        EXPECT_EQ(device.stale_batches, 0);
    }
}

// The CPU paths step the world itself and mark it for the next upload; the
// recorders run after the steps.
TEST_F(FrameLoop, CpuStepsMarkTheWorldAndRecord) {
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        launch_small(three_d);
        EngineSteps cpu;
        app->steps_per_frame = 8;
        auto step_count = [&] {
            return three_d ? app->world_3d.step_count : app->world_2d.step_count;
        };
        if (three_d) {
            app->world_3d.gpu_dirty = false;
        } else {
            app->world_2d.gpu_dirty = false;
        }
        frame(cpu);
        EXPECT_EQ(step_count(), 8u);
        EXPECT_TRUE(three_d ? app->world_3d.gpu_dirty : app->world_2d.gpu_dirty);
        // Recording follows the stepped world: the newest snapshot is at
        // most one interval behind it.
        const float behind = three_d ? app->world_3d.time - app->timeline_3d.last_time
                                     : app->world_2d.time - app->timeline_2d.last_time;
        EXPECT_LT(behind, three_d ? 1.1f : 0.85f);
        EXPECT_GT(app->active_world_time(), 0.0f);
    }
}

// A 3D world on the CPU gives up the rest of its steps once a frame's
// stepping has taken 24 ms, checked after every two steps; the 2D world
// always runs all it owes.
TEST_F(FrameLoop, The3DCpuBudgetStopsAfterTwentyFourMilliseconds) {
    struct Case {
        const char* what;
        bool three_d;
        std::uint64_t steps;
    };
    // Each reading of the clock moves it by 13 ms: the check after the
    // first two steps reads 13 ms, after the next two 26 ms.
    const Case cases[] = {{"3D stops after 4", true, 4}, {"2D runs all 8", false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch_small(c.three_d);
        app->steps_per_frame = 8;
        clock.advance(1.0 / 60.0);
        advance_frame_clock(*app);
        app->services.now = [this] {
            clock.advance(0.013);
            return clock.now;
        };
        EngineSteps cpu;
        step_live(*app, cpu);
        app->services.now = clock.clock();
        EXPECT_EQ(c.three_d ? app->world_3d.step_count : app->world_2d.step_count, c.steps);
        // The dropped steps are not owed to the next frame.
        EXPECT_EQ(app->step_accumulator, 0.0f);
        // The physics time is measured on the same clock: the wall time
        // the steps took (the readings around them) enters the average.
        EXPECT_GT(app->physics_ms_ema, 0.0f);
    }
}

TEST_F(FrameLoop, ImpactEventsStartBulletTimeOnlyNearItsEnd) {
    struct Case {
        const char* what;
        bool enabled;
        float left_before;
        std::uint64_t new_reactions;
        float peak_gpa;
        float left_after;
    };
    const Case cases[] = {
        {"four new reactions", true, 0.0f, 4, 1.0f, 0.45f},
        {"three are no event", true, 0.0f, 3, 1.0f, 0.0f},
        {"a peak above 18 GPa", true, 0.0f, 0, 18.5f, 0.45f},
        {"18 GPa exactly is no event", true, 0.0f, 0, 18.0f, 0.0f},
        {"0.3 s left is not restarted", true, 0.3f, 10, 30.0f, 0.3f},
        {"0.05 s left restarts", true, 0.05f, 10, 1.0f, 0.45f},
        {"switched off", false, 0.0f, 10, 30.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->auto_bullet_time = c.enabled;
        app->bullet_time_left_s = c.left_before;
        app->reacted_baseline = 100;
        TelemetrySample s;
        s.peak_pressure_gpa = c.peak_gpa;
        s.max_speed_kms = 2.0f;
        note_impact_event(*app, 100 + c.new_reactions, {s});
        EXPECT_FLOAT_EQ(app->bullet_time_left_s, c.left_after);
        EXPECT_EQ(app->reacted_baseline, 100 + c.new_reactions);
    }
    // The session peaks keep their maxima; a sample that is not a number
    // leaves them as they were; no telemetry, no peaks.
    app->session_peak_speed_kms = 3.0f;
    app->session_peak_pressure_gpa = 40.0f;
    TelemetrySample nan;
    nan.peak_pressure_gpa = std::numeric_limits<float>::quiet_NaN();
    nan.max_speed_kms = std::numeric_limits<float>::quiet_NaN();
    note_impact_event(*app, 0, {nan});
    EXPECT_EQ(app->session_peak_speed_kms, 3.0f);
    EXPECT_EQ(app->session_peak_pressure_gpa, 40.0f);
    TelemetrySample more;
    more.peak_pressure_gpa = 12.0f;
    more.max_speed_kms = 5.0f;
    note_impact_event(*app, 0, {more});
    EXPECT_EQ(app->session_peak_speed_kms, 5.0f);
    EXPECT_EQ(app->session_peak_pressure_gpa, 40.0f);
}

// Through whole frames: an impact slows the run to 0.22 of its speed for
// 0.45 s of unpaused wall time, and new impacts during it do not stretch it.
TEST_F(FrameLoop, BulletTimeInTheFrameLoop) {
    launch_small();
    app->auto_bullet_time = true;
    FakeDevice device;
    device.reactions_per_batch = 4;
    EngineSteps engines = device.steps();
    frame(engines);  // 8 steps in two batches, each an impact
    EXPECT_FLOAT_EQ(app->bullet_time_left_s, 0.45f);
    std::size_t before = device.batches.size();
    frame(engines, 0.1);
    EXPECT_NEAR(app->bullet_time_left_s, 0.35f, 1e-5f);  // counted down, not restarted
    EXPECT_EQ(device.batches.size() - before, 1u);       // 1.76 steps owed: one
    // The last 0.05 s: the next impact starts it over.
    frame(engines, 0.31);
    EXPECT_FLOAT_EQ(app->bullet_time_left_s, 0.45f);
    // Paused, it holds.
    app->paused = true;
    frame(engines, 0.2);
    EXPECT_FLOAT_EQ(app->bullet_time_left_s, 0.45f);
}

// A scrubbed timeline stays a view until a frame owes a step; then the run
// goes on from the scrubbed moment and the later snapshots are gone.
TEST_F(FrameLoop, AScrubbedTimelineIsCommittedByTheFirstFrameThatSteps) {
    launch_small();
    ContinuumWorld& w = app->world_2d;
    app->timeline_2d = TimelineRecorder{};
    w.telemetry.clear();
    for (int k = 0; k < 10; ++k) {
        w.time = static_cast<float>(k);
        TelemetrySample s;
        s.time_us = w.time;
        w.telemetry.push_back(s);
        app->timeline_2d.maybe_record(w);
    }
    ASSERT_EQ(app->timeline_2d.size(), 10u);
    app->timeline_2d.pending_branch = 3;
    FakeDevice device;
    EngineSteps engines = device.steps();
    // At speed 0.05 the first frame owes nothing: still a view.
    app->time_scale = 0.05f;
    app->steps_per_frame = 1;
    frame(engines);
    EXPECT_EQ(app->timeline_2d.size(), 10u);
    EXPECT_EQ(app->timeline_2d.pending_branch, std::optional<std::size_t>(3));
    EXPECT_EQ(w.time, 9.0f);
    app->time_scale = 1.0f;
    app->steps_per_frame = 8;
    frame(engines);
    EXPECT_EQ(app->timeline_2d.size(), 4u);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    EXPECT_EQ(w.time, 3.0f);  // the device stepped nothing after the restore
    EXPECT_EQ(app->timeline_2d.last_time, 3.0f);
    ASSERT_FALSE(w.telemetry.empty());
    EXPECT_EQ(w.telemetry.back().time_us, 3.0f);
    // The restored world was uploaded before the device stepped it.
    ASSERT_FALSE(device.batches.empty());
    EXPECT_TRUE(device.batches.front().uploaded);
}

// Nothing to step: the timeline is left alone and the physics time decays.
TEST_F(FrameLoop, AnEmptyOrPausedWorldIsNotStepped) {
    struct Case {
        const char* what;
        RunMode mode;
        bool paused;
        bool empty;
    };
    const Case cases[] = {
        {"staging", RunMode::Staging, false, false},
        {"paused", RunMode::Live, true, false},
        {"live on an empty world", RunMode::Live, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch_small();
        if (c.empty) app->world_2d = ContinuumWorld(0.35f);
        app->run_mode = c.mode;
        app->paused = c.paused;
        app->timeline_2d.pending_branch = 0;
        app->physics_ms_ema = 10.0f;
        FakeDevice device;
        EngineSteps engines = device.steps();
        frame(engines);
        EXPECT_TRUE(device.batches.empty());
        EXPECT_EQ(app->world_2d.step_count, 0u);
        EXPECT_TRUE(app->timeline_2d.pending_branch);
        EXPECT_FLOAT_EQ(app->physics_ms_ema, 9.0f);
    }
}

BakedAnimation frames_of(std::size_t n) {
    BakedAnimation a;
    a.fps = 30;
    a.frames.resize(n);
    return a;
}

// Playback at 30 fps with 1/60 s frames: half a frame per GUI frame.
TEST_F(FrameLoop, PlaybackAdvancesAndWraps) {
    struct Case {
        const char* what;
        std::size_t frames;
        bool loop;
        float speed;
        float start;
        int gui_frames;
        float playhead;
        bool playing;
    };
    const Case cases[] = {
        {"a single frame never moves", 1, true, 1.0f, 0.0f, 5, 0.0f, true},
        {"half a frame per GUI frame", 10, true, 1.0f, 0.0f, 3, 1.5f, true},
        {"wraps from 9.x to 0.x", 10, true, 1.0f, 9.25f, 2, 0.25f, true},
        {"twice the speed", 10, true, 2.0f, 0.0f, 3, 3.0f, true},
        {"without looping it stops on the last frame", 10, false, 1.0f, 9.25f, 2, 9.0f, false},
    };
    EngineSteps cpu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->baked_animation = frames_of(c.frames);
        app->run_mode = RunMode::Playback;
        app->baked_playing = true;
        app->baked_loop = c.loop;
        app->playback_speed = c.speed;
        app->playhead = c.start;
        app->physics_ms_ema = 5.0f;
        for (int k = 0; k < c.gui_frames; ++k) frame(cpu);
        EXPECT_NEAR(app->playhead, c.playhead, 1e-4f);
        EXPECT_EQ(app->baked_playing, c.playing);
        EXPECT_EQ(app->physics_ms_ema, 0.0f);
    }
}

// A 0.3 s stall: the frame time is held to 0.05 s, the rate average keeps
// its value, and the follow camera takes its largest gain.
TEST_F(FrameLoop, AStalledFrame) {
    launch_small();
    app->fps_ema = 60.0f;
    app->follow_mode = FollowMode::SystemCom;
    app->camera_2d.pan = {0.0f, 0.0f};
    FakeDevice device;  // moves nothing, so the centre of mass stays put
    EngineSteps engines = device.steps();
    glm::dvec2 com(0.0);
    double mass = 0;
    const ContinuumWorld& w = app->world_2d;
    for (std::size_t i = 0; i < w.size(); ++i) {
        com += static_cast<double>(w.mass[i]) * glm::dvec2(w.pos[i]);
        mass += w.mass[i];
    }
    com /= mass;
    frame(engines, 0.3);
    EXPECT_FLOAT_EQ(app->frame_dt, 0.05f);
    EXPECT_EQ(app->fps_ema, 60.0f);
    EXPECT_NEAR(app->camera_2d.pan.x, 0.55 * com.x, 1e-4);
    EXPECT_NEAR(app->camera_2d.pan.y, 0.55 * com.y, 1e-4);
}

TEST_F(FrameLoop, FollowGain) {
    struct Case {
        float raw_dt, gain;
    };
    const Case cases[] = {
        {0.0f, 0.02f}, {1.0f / 60, 0.125f}, {0.05f, 0.375f}, {0.1f, 0.55f}, {0.3f, 0.55f},
    };
    for (const Case& c : cases) EXPECT_NEAR(follow_gain(c.raw_dt), c.gain, 1e-6f) << c.raw_dt;
}

// What the camera follows, on a world laid out by hand: a slow heavy body
// at x = 0, a fast light one at x = 10, and a gas cloud at x = -50.
TEST_F(FrameLoop, TheFollowCameraPointAndWhenItHoldsStill) {
    auto lay_out = [](auto& w, auto vec) {
        using V = decltype(vec);
        auto put = [&](float x, float vx, float m, ParticleStatus s) {
            V p(0.0f), v(0.0f);
            p.x = x;
            v.x = vx;
            const std::size_t i = w.push_particle(p, v, MaterialId{mat::RHA}, 1, 300.0f);
            w.mass[i] = m;
            w.status[i] = status_code(s);
        };
        put(0.0f, 0.1f, 3.0f, ParticleStatus::Intact);
        put(10.0f, 1.0f, 1.0f, ParticleStatus::Intact);
        put(-50.0f, 5.0f, 50.0f, ParticleStatus::Reacted);  // detonation gas is ignored
    };
    struct Case {
        const char* what;
        bool three_d;
        FollowMode mode;
        bool paused;
        bool all_gas;
        std::optional<CanvasInteraction> gesture;
        float moved_x;  // share of the way to x = 10 ... as the new x
    };
    const float a = follow_gain(0.1f);
    const Case cases[] = {
        {"centre of mass", false, FollowMode::SystemCom, false, false, {}, a * 2.5f},
        {"the fast core", false, FollowMode::FastestCore, false, false, {}, a * 10.0f},
        {"3D centre of mass", true, FollowMode::SystemCom, false, false, {}, a * 2.5f},
        {"3D fast core", true, FollowMode::FastestCore, false, false, {}, a * 10.0f},
        {"free", false, FollowMode::Free, false, false, {}, 0.0f},
        {"paused", false, FollowMode::SystemCom, true, false, {}, 0.0f},
        {"all gas", false, FollowMode::SystemCom, false, true, {}, 0.0f},
        {"a pan gesture wins", false, FollowMode::SystemCom, false, false, gesture::Pan{}, 0.0f},
        {"an orbit gesture wins", true, FollowMode::FastestCore, false, false, gesture::Orbit3D{},
         0.0f},
        {"another gesture does not", false, FollowMode::SystemCom, false, false,
         gesture::VortexDrag{}, a * 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->run_mode = RunMode::Live;
        app->dim_3d = c.three_d;
        app->paused = c.paused;
        app->follow_mode = c.mode;
        app->interaction = c.gesture;
        app->world_2d = ContinuumWorld(0.35f);
        app->world_3d = ContinuumWorld3D(1.0f);
        lay_out(app->world_2d, glm::vec2{});
        lay_out(app->world_3d, glm::vec3{});
        if (c.all_gas) {
            for (auto& s : app->world_2d.status) s = status_code(ParticleStatus::Reacted);
        }
        app->camera_2d.pan = {0.0f, 0.0f};
        app->camera_3d.target = glm::vec3(0.0f);
        follow_camera(*app, 0.1f);
        const float x = c.three_d ? app->camera_3d.target.x : app->camera_2d.pan.x;
        EXPECT_NEAR(x, c.moved_x, 1e-5f);
    }
}

TEST_F(FrameLoop, RepaintWhileAnythingMovesOrIsUnderWay) {
    struct Case {
        const char* what;
        RunMode mode;
        bool paused, baked_playing, baking, gesture, repaint;
    };
    const Case cases[] = {
        {"live and running", RunMode::Live, false, false, false, false, true},
        {"live but paused", RunMode::Live, true, false, false, false, false},
        {"paused with a bake running", RunMode::Live, true, false, true, false, true},
        {"staging during a drag", RunMode::Staging, false, false, false, true, true},
        {"staging at rest", RunMode::Staging, false, false, false, false, false},
        {"playing back", RunMode::Playback, false, true, false, false, true},
        {"playback stopped", RunMode::Playback, false, false, false, false, false},
    };
    launch_small();
    EngineSteps cpu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->run_mode = c.mode;
        app->paused = c.paused;
        app->baked_playing = c.baked_playing;
        if (c.baking) {
            BakeJob job;
            job.world = std::make_unique<ContinuumWorld>(0.35f);
            job.frames_total = 1000;
            app->bake_job = std::move(job);
        } else {
            app->bake_job.reset();
        }
        app->interaction =
            c.gesture ? std::optional<CanvasInteraction>(gesture::Pan{}) : std::nullopt;
        EXPECT_EQ(repaint_decision(*app).repaint, c.repaint);
    }
}

// A device lost in the middle of a frame: the rest of the frame's steps and
// the following frames run on the CPU, and the user is told why.
TEST_F(FrameLoop, ADeviceFaultFallsBackToTheCpuAndSaysWhy) {
    launch_small();
    FakeDevice device;
    EngineSteps engines = device.steps();
    frame(engines);
    const std::size_t batches = device.batches.size();
    device.fault = "vkQueueSubmit: VK_ERROR_DEVICE_LOST";
    frame(engines);
    EXPECT_EQ(device.batches.size(), batches);  // nothing more went to the device
    EXPECT_EQ(app->world_2d.step_count, 8u);    // the whole frame was stepped on the host
    EXPECT_TRUE(app->world_2d.gpu_dirty);
    ASSERT_TRUE(app->toast);
    EXPECT_NE(app->toast->text.find("vkQueueSubmit: VK_ERROR_DEVICE_LOST"), std::string::npos);
    EXPECT_NE(app->toast->text.find("CPU"), std::string::npos);
    EXPECT_EQ(app->gpu_error, "vkQueueSubmit: VK_ERROR_DEVICE_LOST");
    frame(engines);
    EXPECT_EQ(device.batches.size(), batches);
    EXPECT_EQ(app->world_2d.step_count, 16u);
}

// The bake and the live run share one device. The bake world is a copy of
// the live one, so the particle counts match and only the dirty flags can
// tell the device which world it holds: a live step after a bake frame
// must upload the live world again, and the bake's first batch of a frame
// must upload the bake world.
TEST_F(FrameLoop, TheBakeAndTheLiveRunHandTheDeviceOver) {
    launch_small();
    FakeDevice device;
    device.physics = true;
    EngineSteps engines = device.steps();
    frame(engines);
    frame(engines);
    EXPECT_EQ(device.uploads, 1);  // the live world stays on the device
    const std::size_t live_batches = device.batches.size();

    BakeSettings settings;
    settings.bake_frames = 50;
    settings.bake_substeps = 4;
    BakeServices services;
    services.now = app->services.now;
    with_bake_host(*app, [&](BakeHost& host) {
        start_bake(host, app->world_2d, app->world_3d, app->scene, settings, false, services);
    });
    ASSERT_TRUE(app->bake_job);
    EXPECT_TRUE(app->paused);  // the live run waits while the bake starts
    const ContinuumWorld* bake_world = std::get<0>(app->bake_job->world).get();
    ASSERT_EQ(bake_world->size(), app->world_2d.size());

    // The user resumes the live run while the bake goes on. Every reading
    // of the clock moves it by 13 ms, so the bake's budget ends its work
    // for a frame after two baked frames and leaves it unfinished.
    app->paused = false;
    app->services.now = [this] {
        clock.advance(0.013);
        return clock.now;
    };
    for (int k = 0; k < 3; ++k) {
        const std::size_t from = device.batches.size();
        frame(engines);
        // This frame: bake batches first, then the live ones; each side's
        // first batch uploads its own world.
        ASSERT_LT(from, device.batches.size());
        EXPECT_EQ(device.batches[from].world, bake_world);
        EXPECT_TRUE(device.batches[from].uploaded);
        bool seen_live = false;
        for (std::size_t b = from; b < device.batches.size(); ++b) {
            if (device.batches[b].world != &app->world_2d || seen_live) continue;
            seen_live = true;
            EXPECT_TRUE(device.batches[b].uploaded);
        }
        EXPECT_TRUE(seen_live);
    }
    EXPECT_GT(device.batches.size(), live_batches);
    EXPECT_EQ(device.stale_batches, 0);
}

// A preset run on the CPU, through the whole frame update: every position
// stays finite, and the timeline fills to its limit and then keeps its
// first snapshot and gives up the second-oldest for each new one.
TEST_F(FrameLoop, APresetRunStaysFiniteAndItsTimelineFillsAndEvicts) {
    struct Case {
        bool three_d;
        std::size_t steps_per_frame;
        int frames;
        std::size_t limit;
        float interval;
    };
    // At the largest stable step (0.085 us in 2D, 0.14 us in 3D) each frame
    // moves past the recording interval, so each frame records once: just
    // enough frames for a few evictions.
    const Case cases[] = {{false, 11, 102, 96, 0.85f}, {true, 8, 70, 64, 1.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.three_d ? "3D" : "2D");
        app->resolution = ResolutionLevel::Fast;
        app->set_sim_dimension(c.three_d);
        app->load_preset(ScenarioPreset::GravitySlingshotOrbits);
        app->launch();
        app->steps_per_frame = c.steps_per_frame;
        ASSERT_GT(app->active_world_size(), 0u);
        const auto last_time = [&] {
            return c.three_d ? app->timeline_3d.last_time : app->timeline_2d.last_time;
        };
        std::vector<float> taken{last_time()};
        for (int k = 0; k < c.frames; ++k) {
            EXPECT_TRUE(gui.frame(*app, clock).repaint);
            if (last_time() != taken.back()) taken.push_back(last_time());
            const std::size_t n = c.three_d ? app->timeline_3d.size() : app->timeline_2d.size();
            ASSERT_EQ(n, std::min(taken.size(), c.limit));
        }
        ASSERT_GE(taken.size(), c.limit + 4);
        // The first snapshot and the newest limit - 1.
        std::vector<float> kept{taken.front()};
        kept.insert(kept.end(), taken.end() - static_cast<std::ptrdiff_t>(c.limit - 1),
                    taken.end());
        const auto check = [&](const auto& world, const auto& timeline) {
            for (const auto& p : world.pos) ASSERT_TRUE(all_finite(p));
            std::vector<float> times;
            for (const auto& snap : timeline.snapshots) times.push_back(snap.time);
            EXPECT_EQ(times, kept);
            EXPECT_EQ(times.front(), 0.0f);
            for (std::size_t k = 1; k < taken.size(); ++k) {
                EXPECT_GE(taken[k] - taken[k - 1], c.interval - 1e-4f);
            }
        };
        if (c.three_d) {
            check(app->world_3d, app->timeline_3d);
        } else {
            check(app->world_2d, app->timeline_2d);
        }
    }
}

}  // namespace
}  // namespace quilm
