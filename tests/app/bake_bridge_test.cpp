// The application's fields lent to the recording core and taken back: by
// moving (the job's world and the animation's frames are the same objects
// afterwards), with the core's message as the toast, with the gesture and
// the baked view's key cleared only when the core cleared them, and back
// even when the call throws. Then a real bake and a replay holding broken
// particles, each through the bridge.
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "app/bake_bridge.hpp"
#include "app/quillmere_app.hpp"
#include "app_fixture.hpp"
#include "common/vecmath.hpp"
#include "record/replay.hpp"

namespace quilm {
namespace {

using test::AppCommands;

BakedAnimation two_frames() {
    BakedAnimation a;
    a.name = "run";
    a.frames.push_back({{{1, 2, 0, 0x00FFFFFFu}, {3, 2, 0, 0x00FFFFFFu}}, 0.0f});
    a.frames.push_back({{{5, 5, 0, 0x00FFFFFFu}}, 1.0f});
    return a;
}

TEST_F(AppCommands, TheBridgeMovesTheFieldsOutAndBack) {
    BakeJob job;
    job.world = std::make_unique<ContinuumWorld>(0.35f);
    const ContinuumWorld* job_world = std::get<0>(job.world).get();
    app->bake_job = std::move(job);
    app->baked_animation = two_frames();
    const BakedFrame* frames = app->baked_animation->frames.data();
    app->run_mode = RunMode::Live;
    app->paused = true;
    app->dim_3d = false;
    app->active_tab = AppTab::Targets;
    app->bake_generation = 4;
    app->playhead = 1.5f;
    app->baked_playing = false;
    app->interaction = gesture::Pan{};
    app->render_key_baked = RenderKeyBaked{};
    app->set_toast("before");
    const Instant stamped = app->toast->shown_at;

    const int answer = with_bake_host(*app, [&](BakeHost& host) {
        // While lent the application holds neither; the host has them all.
        EXPECT_FALSE(app->bake_job);
        EXPECT_FALSE(app->baked_animation);
        EXPECT_EQ(host.run_mode, RunMode::Live);
        EXPECT_TRUE(host.paused);
        EXPECT_FALSE(host.playback_began);
        EXPECT_EQ(host.bake_generation, 4u);
        EXPECT_EQ(host.playhead, 1.5f);
        EXPECT_FALSE(host.baked_playing);
        EXPECT_TRUE(host.has_interaction);
        EXPECT_TRUE(host.has_render_key_baked);
        EXPECT_FALSE(host.toast);
        host.bake_generation = 5;
        return 42;
    });
    EXPECT_EQ(answer, 42);
    ASSERT_TRUE(app->bake_job && app->baked_animation);
    EXPECT_EQ(std::get<0>(app->bake_job->world).get(), job_world);
    EXPECT_EQ(app->baked_animation->frames.data(), frames);
    EXPECT_EQ(app->bake_generation, 5u);
    EXPECT_TRUE(app->interaction && app->render_key_baked);
    // No message from the call: the old toast stands as it was.
    EXPECT_EQ(app->toast->text, "before");
    EXPECT_EQ(app->toast->shown_at, stamped);

    clock.advance(1.0);
    with_bake_host(*app, [](BakeHost& host) {
        host.has_interaction = false;
        host.has_render_key_baked = false;
        host.toast = "from the core";
        host.run_mode = RunMode::Playback;
    });
    EXPECT_FALSE(app->interaction || app->render_key_baked);
    EXPECT_EQ(app->toast->text, "from the core");
    EXPECT_EQ(app->toast->shown_at, clock.now);
    EXPECT_EQ(app->run_mode, RunMode::Playback);
    // Only an animation the core installed brings the Simulation tab up.
    EXPECT_EQ(app->active_tab, AppTab::Targets);

    EXPECT_THROW(with_bake_host(*app,
                                [](BakeHost& host) {
                                    host.baked_animation->name = "renamed";
                                    throw std::runtime_error("fails");
                                }),
                 std::runtime_error);
    ASSERT_TRUE(app->baked_animation);
    EXPECT_EQ(app->baked_animation->name, "renamed");
    EXPECT_EQ(app->baked_animation->frames.data(), frames);
}

TEST_F(AppCommands, ABakeRunsAndCompletesThroughTheBridge) {
    app->scene = test::small_scene(1, 1);
    app->rebuild_staging_world();
    app->interaction = gesture::Pan{};
    app->render_key_baked = RenderKeyBaked{};
    app->active_tab = AppTab::Projectiles;
    BakeSettings settings;
    settings.bake_frames = 3;
    settings.bake_substeps = 1;
    BakeServices services;
    services.now = [] { return MonotonicInstant{}; };  // no time passes: one call bakes it all
    with_bake_host(*app, [&](BakeHost& host) {
        start_bake(host, app->world_2d, app->world_3d, app->scene, settings, false, services);
    });
    ASSERT_TRUE(app->bake_job);
    EXPECT_EQ(app->toast->text, "Baking 3 frames (1 substeps/f)...");
    const BakeAdvance done = with_bake_host(*app, [&](BakeHost& host) {
        return advance_bake(host, app->world_2d, app->world_3d, services);
    });
    EXPECT_TRUE(done.completed);
    EXPECT_FALSE(app->bake_job);
    ASSERT_TRUE(app->baked_animation);
    EXPECT_EQ(app->baked_animation->frames.size(), 3u);
    EXPECT_EQ(app->run_mode, RunMode::Playback);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_EQ(app->bake_generation, 1u);
    EXPECT_FALSE(app->interaction || app->render_key_baked);
    EXPECT_EQ(app->toast->text.rfind("Baked 3 frames", 0), 0u) << app->toast->text;

    // Leaving the baked frames: the staged world never ran, so back to staging.
    app->leave_playback();
    EXPECT_EQ(app->run_mode, RunMode::Staging);
}

TEST_F(AppCommands, AReplayWithBrokenParticlesStillGivesAFiniteCamera) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    BakedAnimation a;
    a.name = "broken";
    a.is_3d = true;
    a.dx = 1.0f;
    a.frames.push_back({{{1, 2, 3, 0x00FFFFFFu},
                         {NaN, 0, 0, 0x00FFFFFFu},
                         {3, 2, 3, 0x00FFFFFFu},
                         {0, -Inf, 0, 0x00FFFFFFu | BAKED_REACTED}},
                        0.0f});
    const std::filesystem::path file = data_dir("replays") / "broken_3d_1.qmv";
    std::filesystem::create_directories(file.parent_path());
    const std::vector<std::uint8_t> bytes = encode_qmv(a);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const bool installed = with_bake_host(
        *app, [&](BakeHost& host) { return load_qmv(host, app->world_2d, app->world_3d, file); });
    ASSERT_TRUE(installed) << app->toast->text;
    ASSERT_EQ(app->run_mode, RunMode::Playback);
    // The file's records come back as they were written, broken ones too.
    ASSERT_EQ(app->baked_animation->frames[0].particles.size(), 4u);
    EXPECT_TRUE(std::isnan(app->baked_animation->frames[0].particles[1].x));
    app->fit_camera_to_world();  // in playback: the baked fit
    EXPECT_TRUE(all_finite(app->camera_3d.target));
    EXPECT_NEAR(app->camera_3d.target.x, 2.0f, 1e-6f);
    EXPECT_NEAR(app->camera_3d.target.y, 2.0f, 1e-6f);
    EXPECT_NEAR(app->camera_3d.target.z, 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(app->camera_3d.distance, 26.6f);
}

}  // namespace
}  // namespace quilm
