// The bake job, on a small preset and hand-made worlds, with an injected
// clock and stand-in compute engines: the clamps of the settings, where a
// bake starts from (the live state, the scene, nothing), chunking with a
// time step per chunk, at least one frame per GUI frame however slow, the
// hand-over to playback with its report, the device hand-over between the
// bake and a live run resumed meanwhile, whole bakes whose frames advance
// in time and stay finite, and the timeline turned into an animation.
#include "record/bake_job.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bake_fakes.hpp"
#include "scene/build_world3d.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

using namespace std::chrono_literals;
using testing::fake_services;
using testing::FakeClock;
using testing::FakeEngine;

// The smallest armour preset: about 1.6k particles in 2D at the coarsest
// spacing, 2.2k in 3D.
constexpr ScenarioPreset SMALL_PRESET = ScenarioPreset::LowSpeedPlasticRicochet;

BakeSettings small_settings() {
    BakeSettings s;
    s.current_preset = SMALL_PRESET;
    s.spacing_2d = 0.46f;
    s.spacing_3d = 1.3f;
    s.bake_frames = 4;
    s.bake_substeps = 2;
    return s;
}

// Built anew on each call, so a test can hand the scene to a bake and build its own reference
// world from an equal one.
SceneSpec small_scene() {
    return preset_to_scene(SMALL_PRESET);
}

// Uses the same 0.46 spacing as small_settings, so its particle count can be compared with that of
// a bake started from the scene. The pointer is dereferenced unchecked: the build has to succeed
// for this preset and spacing.
ContinuumWorld scene_world_2d() {
    return *small_scene().build_world(0.46f).world;
}
// The 3D twin at the 1.3 spacing of small_settings. Changing the spacing in one place only would
// break the particle counts that tests compare.
ContinuumWorld3D scene_world_3d() {
    return build_world_3d_from_scene(small_scene(), 1.3f).world;
}

// Every list and clock a snapshot carries, as bytes, for exact comparison.
template <class World>
std::vector<std::vector<unsigned char>> state_bytes(const World& w) {
    // Bytes are compared instead of floats because float equality would let 0.0 match -0.0 and
    // would make a NaN differ from itself. Here two states are equal only if every bit is.
    std::vector<std::vector<unsigned char>> out;
    const auto snap = w.capture_snapshot();
    snap.for_each_list([&](const auto& list) {
        // The sizeof operand is not evaluated, so list[0] is fine for an empty list. Such a list
        // still adds an empty entry, which keeps the entries of two worlds aligned.
        std::vector<unsigned char> b(list.size() * sizeof(list[0]));
        if (!b.empty()) std::memcpy(b.data(), list.data(), b.size());
        out.push_back(std::move(b));
    });
    // Two floats and a 64-bit counter make 4 + 4 + 8 = 16 bytes, with the counter at offset 8. The
    // clocks are read from the world itself, not from the snapshot.
    std::vector<unsigned char> clocks(sizeof(float) * 2 + sizeof(std::uint64_t));
    std::memcpy(clocks.data(), &w.time, sizeof(float));
    std::memcpy(clocks.data() + 4, &w.last_dt, sizeof(float));
    std::memcpy(clocks.data() + 8, &w.step_count, sizeof(std::uint64_t));
    out.push_back(clocks);
    return out;
}

// Flattens only the frame times and particles. Name, fps, dx and channel are left out, so two
// animations can match here and still differ in those.
std::vector<unsigned char> animation_bytes(const BakedAnimation& a) {
    std::vector<unsigned char> out;
    for (const BakedFrame& f : a.frames) {
        const auto* t = reinterpret_cast<const unsigned char*>(&f.time_us);
        out.insert(out.end(), t, t + sizeof(float));
        const auto* p = reinterpret_cast<const unsigned char*>(f.particles.data());
        out.insert(out.end(), p, p + f.particles.size() * sizeof(BakedParticle));
    }
    return out;
}

// Advances with a clock that never moves until the bake completes.
void run_to_completion(BakeHost& host, ContinuumWorld& w2, ContinuumWorld3D& w3,
                       const BakeServices& services) {
    // The limit of 1000 calls turns a job that never ends into a failed assertion rather than a
    // hung test. A fatal assertion returns from this helper only, so callers still check the
    // animation before using it.
    for (int calls = 0; host.bake_job && calls < 1000; ++calls)
        advance_bake(host, w2, w3, services);
    ASSERT_FALSE(host.bake_job.has_value());
}

// Gives the null pointer below a class type that has step_batch for both worlds, so the same
// constant can fill the 2D or the 3D slot of fake_services.
struct NoEngine {
    void step_batch(ContinuumWorld&, std::size_t, float) {}
    void step_batch(ContinuumWorld3D&, std::size_t, float) {}
};
// With this in a slot the bake steps that dimension on the CPU.
constexpr NoEngine* NO_ENGINE = nullptr;

// Only start_bake runs here, so default services are enough: no frame is stepped, and everything
// checked is what the job holds right after its start.
TEST(BakeStart, SettingsAreClamped) {
    struct Case {
        std::size_t frames, substeps;
        std::uint16_t fps;
        bool export_after;
        std::size_t frames_total, substeps_per_frame;
        std::uint16_t animation_fps;
        std::string toast;
    };
    // The first two rows push values out of range: frames 0 and 1 become 2, substeps 0 and 100
    // become 1 and 32, fps 5 and 500 become 10 and 120. The third does so for frames alone, 10000
    // becoming 600. The last sits on the upper limits of substeps and fps and must pass unchanged.
    const Case cases[] = {
        {0, 0, 5, false, 2, 1, 10, "Baking 2 frames (1 substeps/f)..."},
        {1, 100, 500, true, 2, 32, 120, "Baking 2 frames (32 substeps/f) -> MP4..."},
        {10000, 6, 30, false, 600, 6, 30, "Baking 600 frames (6 substeps/f)..."},
        {120, 32, 120, false, 120, 32, 120, "Baking 120 frames (32 substeps/f)..."},
    };
    const SceneSpec scene = small_scene();
    const std::size_t scene_particles = scene_world_2d().size();
    for (const Case& c : cases) {
        BakeHost host;
        // Both worlds are empty and have spacings other than the settings' 0.46, so the dx and the
        // particle count checked below can only come from the scene build.
        ContinuumWorld w2(0.35f);
        ContinuumWorld3D w3(1.0f);
        BakeSettings s = small_settings();
        s.bake_frames = c.frames;
        s.bake_substeps = c.substeps;
        s.export_fps = c.fps;
        s.vis_channel = VisChannel::Temperature;
        start_bake(host, w2, w3, scene, s, c.export_after, BakeServices{});
        ASSERT_TRUE(host.bake_job.has_value()) << c.frames;
        const BakeJob& job = *host.bake_job;
        EXPECT_EQ(job.frames_total, c.frames_total);
        EXPECT_EQ(job.substeps_per_frame, c.substeps_per_frame);
        EXPECT_EQ(job.export_after, c.export_after);
        EXPECT_EQ(job.animation.fps, c.animation_fps);
        // The toast is optional. Comparing it with a string fails cleanly when it is unset, with
        // no need to dereference it first.
        EXPECT_EQ(host.toast, c.toast);
        // The first frame is the scene's state at time 0.
        ASSERT_EQ(job.animation.frames.size(), 1u);
        EXPECT_EQ(job.animation.frames[0].time_us, 0.0f);
        EXPECT_EQ(job.animation.frames[0].particles.size(), scene_particles);
        EXPECT_EQ(job.animation.name, "12. Sub-Hydrodynamic Plastic Dent (0.42 km/s)");
        EXPECT_EQ(job.animation.dx, 0.46f);
        EXPECT_FALSE(job.animation.is_3d);
        EXPECT_EQ(job.animation.channel, VisChannel::Temperature);
        EXPECT_FALSE(host.paused) << "a staged bake leaves the run as it was";
    }
}

// Both worlds are filled and stepped in each round, so a bake that picked the wrong dimension
// would show up in the time, the count or is_3d.
TEST(BakeStart, FromTheLiveStateInEitherDimension) {
    for (const bool dim_3d : {false, true}) {
        ContinuumWorld w2 = scene_world_2d();
        ContinuumWorld3D w3 = scene_world_3d();
        // Three real steps move the clocks off zero, which sets the live state apart from a
        // freshly built scene.
        for (int k = 0; k < 3; ++k) {
            w2.step(w2.compute_cfl_dt());
            w3.step(w3.compute_cfl_dt());
        }
        // Set after the steps and before the copies of the state are taken. The values are unusual
        // on purpose: a bake world left at its defaults would not match them.
        w2.self_gravity_on = w3.self_gravity_on = true;
        w2.self_gravity_g = w3.self_gravity_g = 3e-5f;
        w2.uniform_gravity = w3.uniform_gravity = 0.25f;
        const auto before_2d = state_bytes(w2);
        const auto before_3d = state_bytes(w3);

        BakeHost host;
        host.run_mode = RunMode::Live;
        host.dim_3d = dim_3d;
        // The scene passed here is not empty, yet it must be ignored: a live run with particles
        // takes precedence over it.
        start_bake(host, w2, w3, small_scene(), small_settings(), false, BakeServices{});
        ASSERT_TRUE(host.bake_job.has_value());
        EXPECT_TRUE(host.paused);
        const BakeJob& job = *host.bake_job;
        const float live_time = dim_3d ? w3.time : w2.time;
        const std::size_t live_n = dim_3d ? w3.size() : w2.size();
        // Guards the next check: with a live time of 0, a bake started from the scene would pass
        // as well.
        EXPECT_GT(live_time, 0.0f);
        EXPECT_EQ(job.animation.frames[0].time_us, live_time);
        EXPECT_EQ(job.animation.frames[0].particles.size(), live_n);
        EXPECT_EQ(job.animation.is_3d, dim_3d);
        // job.world holds either a 2D or a 3D world, and the generic lambda applies the same
        // checks to whichever is there. The bake's own world starts with no telemetry and with
        // gpu_dirty set, so its first batch on a device does not rely on data already there.
        std::visit(
            [&](const auto& w) {
                EXPECT_EQ(w->size(), live_n);
                EXPECT_EQ(w->time, live_time);
                EXPECT_TRUE(w->self_gravity_on);
                EXPECT_EQ(w->self_gravity_g, 3e-5f);
                EXPECT_EQ(w->uniform_gravity, 0.25f);
                EXPECT_TRUE(w->telemetry.empty());
                EXPECT_TRUE(w->gpu_dirty);
            },
            job.world);
        // Both live worlds are compared, including the one that was not baked. state_bytes covers
        // lists and clocks, not the gravity settings or gpu_dirty.
        EXPECT_EQ(state_bytes(w2), before_2d);
        EXPECT_EQ(state_bytes(w3), before_3d);
    }
}

// Live mode alone does not decide the source: with no particles in the live world the bake falls
// back to the scene, seen by its particle count and the start at time 0.
TEST(BakeStart, AnEmptyLiveWorldBakesTheScene) {
    BakeHost host;
    host.run_mode = RunMode::Live;
    ContinuumWorld w2(0.35f);
    ContinuumWorld3D w3(1.0f);
    start_bake(host, w2, w3, small_scene(), small_settings(), false, BakeServices{});
    ASSERT_TRUE(host.bake_job.has_value());
    EXPECT_EQ(host.bake_job->animation.frames[0].particles.size(), scene_world_2d().size());
    EXPECT_EQ(host.bake_job->animation.frames[0].time_us, 0.0f);
    // The pause follows the run mode and not the source of the particles, so it happens here
    // although the scene is baked.
    EXPECT_TRUE(host.paused);
}

TEST(BakeStart, NothingToBakeCancelsTheRunningJobAndSaysSo) {
    for (const bool dim_3d : {false, true}) {
        BakeHost host;
        host.dim_3d = dim_3d;
        ContinuumWorld w2(0.35f);
        ContinuumWorld3D w3(1.0f);
        start_bake(host, w2, w3, small_scene(), small_settings(), false, BakeServices{});
        ASSERT_TRUE(host.bake_job.has_value());
        // The first start may have left these set. Clearing them makes sure that the checks below
        // see the work of the second call.
        w2.gpu_dirty = w3.gpu_dirty = false;

        // An empty scene with an empty world leaves no source. The earlier job is still dropped,
        // so a failed start does not keep an old bake going.
        start_bake(host, w2, w3, SceneSpec{}, small_settings(), false, BakeServices{});
        EXPECT_FALSE(host.bake_job.has_value());
        EXPECT_EQ(host.toast, "Add targets or projectiles before baking");
        EXPECT_TRUE(w2.gpu_dirty);
        EXPECT_TRUE(w3.gpu_dirty);
    }
}

TEST(BakeStart, ASceneTheBuilderRefusesReportsWhy) {
    BakeHost host;
    ContinuumWorld w2(0.35f);
    ContinuumWorld3D w3(1.0f);
    BakeSettings s = small_settings();
    // A spacing of zero makes the 2D build fail, while the scene itself has content, so this takes
    // another path than the empty scene does.
    s.spacing_2d = 0.0f;
    start_bake(host, w2, w3, small_scene(), s, false, BakeServices{});
    EXPECT_FALSE(host.bake_job.has_value());
    ASSERT_TRUE(host.toast.has_value());
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the text gives the reason and is left free to change.
    EXPECT_EQ(host.toast->rfind("Scene not built", 0), 0u) << *host.toast;
}

TEST(BakeCancel, DropsTheJobMarksTheLiveWorldsAndAnnouncesWhenAsked) {
    BakeHost host;
    ContinuumWorld w2(0.35f);
    ContinuumWorld3D w3(1.0f);
    // The return value says whether a job was dropped. Even with announce set, a call without a
    // job must leave the toast unset.
    EXPECT_FALSE(cancel_bake(host, w2, w3, true));
    EXPECT_FALSE(host.toast.has_value()) << "nothing ran, nothing to announce";

    // Both rounds share one host. The first cancel leaves no job behind, so the second round
    // begins with a fresh start.
    for (const bool announce : {false, true}) {
        start_bake(host, w2, w3, small_scene(), small_settings(), false, BakeServices{});
        // Copied because a cancel may overwrite the toast. With announce off, the start message
        // has to survive.
        const std::string started = *host.toast;
        w2.gpu_dirty = w3.gpu_dirty = false;
        EXPECT_TRUE(cancel_bake(host, w2, w3, announce));
        EXPECT_FALSE(host.bake_job.has_value());
        EXPECT_TRUE(w2.gpu_dirty);
        EXPECT_TRUE(w3.gpu_dirty);
        EXPECT_EQ(host.toast, announce ? "Bake cancelled" : started);
    }
}

TEST(BakeAdvance, ChunksOfFourStepsEachWithItsOwnTimeStep) {
    struct Case {
        std::size_t substeps;
        std::vector<std::size_t> chunks;  // of one frame
    };
    // Chunks do not run across frames. Six substeps over two frames give 4, 2, 4, 2 and not 4, 4,
    // 4, since a frame must be recorded after its sixth step. Nine give 4, 4, 1 for each frame.
    const Case cases[] = {{6, {4, 2}}, {4, {4}}, {9, {4, 4, 1}}, {1, {1}}};
    for (const bool dim_3d : {false, true}) {
        for (const Case& c : cases) {
            FakeClock clock;
            FakeEngine<ContinuumWorld> e2;
            FakeEngine<ContinuumWorld3D> e3;
            const BakeServices services = fake_services(clock, &e2, &e3);
            BakeHost host;
            host.dim_3d = dim_3d;
            ContinuumWorld w2(0.35f);
            ContinuumWorld3D w3(1.0f);
            BakeSettings s = small_settings();
            // Three frames mean two stepped ones: start_bake has already recorded the first. This
            // is why frames_recorded is 2 and the expected chunks are repeated twice.
            s.bake_frames = 3;
            s.bake_substeps = c.substeps;
            start_bake(host, w2, w3, small_scene(), s, false, services);
            // The fake clock stands still, so the time budget is never used up and a single call
            // finishes the bake.
            const BakeAdvance r = advance_bake(host, w2, w3, services);
            EXPECT_TRUE(r.completed);
            EXPECT_EQ(r.frames_recorded, 2u);

            const auto& batches = dim_3d ? e3.batches : e2.batches;
            // The engine of the other dimension must not be touched, even though it is offered in
            // the same services.
            EXPECT_TRUE((dim_3d ? e2.batches : e3.batches).empty());
            std::vector<std::size_t> chunks;
            for (const auto& b : batches) chunks.push_back(b.substeps);
            std::vector<std::size_t> expected;
            for (int f = 0; f < 2; ++f)
                expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
            EXPECT_EQ(chunks, expected) << c.substeps << (dim_3d ? " 3D" : " 2D");
            // The smallest time step allowed, in the unit of world.time. Each batch runs at the
            // larger of this floor and the stable step of its own starting state, so a step
            // computed once per frame would fail from the second chunk on.
            const float floor = dim_3d ? 2.5e-4f : 1.5e-4f;
            for (const auto& b : batches) EXPECT_EQ(b.dt, maxf(b.cfl_dt, floor));
        }
    }
}

TEST(BakeAdvance, AtLeastOneFramePerCallHoweverSlow) {
    struct Case {
        std::chrono::nanoseconds per_reading;
        std::vector<std::size_t> frames_per_call;
    };
    // The counts in each row add up to 3, the stepped frames of a four-frame bake. The last row
    // brackets the budget between 13 and 26 ms: at 13 the call goes on, at 26 it stops.
    const Case cases[] = {
        {100ms, {1, 1, 1}},  // every frame overruns the budget
        {0ms, {3}},          // the whole bake fits
        {13ms, {2, 1}},      // 13 ms after the first frame, 26 ms after the second: over
    };
    for (const Case& c : cases) {
        FakeClock clock(c.per_reading);
        // The steps run on the CPU, but only clock readings move the fake time, so the speed of
        // the machine has no influence on the counts.
        const BakeServices services = fake_services(clock, NO_ENGINE, NO_ENGINE);
        BakeHost host;
        ContinuumWorld w2(0.35f);
        ContinuumWorld3D w3(1.0f);
        start_bake(host, w2, w3, small_scene(), small_settings(), false, services);
        std::vector<std::size_t> got;
        // The limit of ten calls ends the loop if the job never completes; the comparison of the
        // counts then fails.
        while (host.bake_job && got.size() < 10) {
            // Cleared before every call, so each one has to set the flags again itself, also those
            // that leave the bake unfinished.
            w2.gpu_dirty = w3.gpu_dirty = false;
            const BakeAdvance r = advance_bake(host, w2, w3, services);
            got.push_back(r.frames_recorded);
            EXPECT_EQ(r.completed, !host.bake_job.has_value());
            EXPECT_TRUE(w2.gpu_dirty && w3.gpu_dirty)
                << "every call's bake work ends with the hand-over";
        }
        EXPECT_EQ(got, c.frames_per_call) << c.per_reading.count();
        ASSERT_TRUE(host.baked_animation.has_value());
        // Three frames from the calls and the one recorded by start_bake.
        EXPECT_EQ(host.baked_animation->frames.size(), 4u);
    }
}

// A live world of exactly 16384 particles: four frames of it are 1 MiB.
ContinuumWorld mebibyte_world() {
    // 128 x 128 gives 16384 particles. Four frames hold 65536, and 1 MiB over that is 16 bytes for
    // each. A change in the size of BakedParticle would therefore change the megabytes in the
    // completion message.
    ContinuumWorld w(0.35f);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            w.push_particle({0.35f * float(x), 0.35f * float(y)}, {0, 0}, MaterialId{mat::AL}, 1);
    return w;
}

TEST(BakeAdvance, CompletionHandsTheAnimationToPlayback) {
    for (const bool export_after : {false, true}) {
        FakeClock clock;
        FakeEngine<ContinuumWorld> still;  // frames need no physics here
        // With physics off the engine accepts the batches and leaves the particles alone, which
        // keeps this large world cheap.
        still.run_physics = false;
        const BakeServices services = fake_services(clock, &still, NO_ENGINE);
        BakeHost host;
        // Every field that completion must change starts at another value: live mode, a playhead
        // at 5, playback stopped, an old animation. A field that is not reset then shows in the
        // checks below.
        host.run_mode = RunMode::Live;
        host.has_interaction = true;
        host.has_render_key_baked = true;
        host.playhead = 5.0f;
        host.baked_playing = false;
        host.bake_generation = 7;
        host.baked_animation = BakedAnimation{};
        host.baked_animation->name = "old";
        ContinuumWorld w2 = mebibyte_world();
        ContinuumWorld3D w3(1.0f);
        // The scene is empty, so the frames can come only from the live world.
        start_bake(host, w2, w3, SceneSpec{}, small_settings(), export_after, services);
        ASSERT_TRUE(host.bake_job.has_value());
        const std::string started = *host.toast;

        // Time passes between the start and the first advance. It counts in the reported duration,
        // where 2340 ms reads 2.3s, but not against the budget of the call, which still completes
        // all three frames.
        clock.advance(2340ms);
        w2.gpu_dirty = w3.gpu_dirty = false;
        const BakeAdvance r = advance_bake(host, w2, w3, services);
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.export_requested, export_after);
        EXPECT_FALSE(host.bake_job.has_value());
        EXPECT_EQ(host.run_mode, RunMode::Playback);
        EXPECT_TRUE(host.playback_began);
        EXPECT_FALSE(host.has_interaction);
        EXPECT_FALSE(host.has_render_key_baked);
        EXPECT_EQ(host.playhead, 0.0f);
        EXPECT_TRUE(host.baked_playing);
        // The counter goes up by one for each completed bake, from 7 to 8 here.
        EXPECT_EQ(host.bake_generation, 8u);
        ASSERT_TRUE(host.baked_animation.has_value());
        // The title follows the preset in the settings: the scene given to this bake was empty.
        EXPECT_EQ(host.baked_animation->name, "12. Sub-Hydrodynamic Plastic Dent (0.42 km/s)");
        EXPECT_EQ(host.baked_animation->frames.size(), 4u);
        EXPECT_TRUE(w2.gpu_dirty && w3.gpu_dirty);
        // With an export to follow, the start message stays in place and completion writes nothing
        // over it.
        if (export_after) {
            EXPECT_EQ(host.toast, started) << "the export reports instead of the bake";
            EXPECT_EQ(started, "Baking 4 frames (2 substeps/f) -> MP4...");
        } else {
            EXPECT_EQ(
                host.toast,
                "Baked 4 frames (1.0 MB) in 2.3s \xE2\x80\x94 Zero-lag movable playback active");
        }
    }
}

// The user resumes the live run while the bake steps on the same engine: the
// live world and the frames must come out as each would alone.
template <class World>
void check_shared_engine(World live_start, bool dim_3d) {
    const std::size_t calls = 3;  // frames 2..4, one per call
    auto live_step = [](World& w, FakeEngine<World>& e) { e.step_batch(w, 1, w.compute_cfl_dt()); };

    // Each alone, on the CPU.
    World ref_live = live_start;
    // This step stands for the live batch before the bake. The reference bake has to start from
    // the same state as the shared one, one step in.
    ref_live.step(ref_live.compute_cfl_dt());
    BakeHost ref_host;
    ref_host.run_mode = RunMode::Live;
    ref_host.dim_3d = dim_3d;
    {
        ContinuumWorld r2(0.35f);
        ContinuumWorld3D r3(1.0f);
        if constexpr (std::is_same_v<World, ContinuumWorld>)
            r2 = ref_live;
        else
            r3 = ref_live;
        FakeClock still;
        const BakeServices cpu = fake_services(still, NO_ENGINE, NO_ENGINE);
        // Baking copies the world, so ref_live and its copy in r2 or r3 stay independent of the
        // job.
        start_bake(ref_host, r2, r3, SceneSpec{}, small_settings(), false, cpu);
        run_to_completion(ref_host, r2, r3, cpu);
    }
    // Matches the live steps taken between the calls of the shared run: one before the bake and
    // three during it, four in all.
    for (std::size_t k = 0; k < calls; ++k) ref_live.step(ref_live.compute_cfl_dt());

    // Together, on one engine: one live batch before the bake, one after
    // every GUI frame of baking.
    FakeEngine<World> engine;
    // At 100 ms per reading each call overruns its budget after one frame. That puts a live batch
    // between any two baked frames, which is where stale device data would do harm.
    FakeClock slow(100ms);
    BakeServices gpu;
    if constexpr (std::is_same_v<World, ContinuumWorld>)
        gpu = fake_services(slow, &engine, NO_ENGINE);
    else
        gpu = fake_services(slow, NO_ENGINE, &engine);
    World live = live_start;
    ContinuumWorld other2(0.35f);
    ContinuumWorld3D other3(1.0f);
    World& w = live;
    // start_bake and advance_bake want one world of each dimension. These two references put the
    // live world in its own slot and an empty one in the other. The if constexpr is needed because
    // the branch not taken would return the wrong type and not compile.
    auto& w2 = [&]() -> ContinuumWorld& {
        if constexpr (std::is_same_v<World, ContinuumWorld>)
            return w;
        else
            return other2;
    }();
    auto& w3 = [&]() -> ContinuumWorld3D& {
        if constexpr (std::is_same_v<World, ContinuumWorld3D>)
            return w;
        else
            return other3;
    }();
    live_step(live, engine);
    BakeHost host;
    host.run_mode = RunMode::Live;
    host.dim_3d = dim_3d;
    start_bake(host, w2, w3, SceneSpec{}, small_settings(), false, gpu);
    std::size_t n_calls = 0;
    while (host.bake_job) {
        advance_bake(host, w2, w3, gpu);
        // The bake has just used the engine. This batch is correct only if advance_bake marked the
        // live world dirty, so that its data is uploaded again first.
        live_step(live, engine);
        ++n_calls;
    }
    // The comparisons below hold only for three calls, as ref_live took exactly that many steps
    // during the bake.
    ASSERT_EQ(n_calls, calls);

    EXPECT_EQ(engine.foreign_batches, 0u) << "a world was stepped on another world's device data";
    // Each of the three rounds switches the engine to the bake and back to the live world, and
    // both switches need an upload: 2 x 3 = 6. It is a lower bound because the live batch before
    // the bake may add one.
    EXPECT_GE(engine.uploads, 2 * calls);
    // Equality is exact, with no tolerance: sharing the engine may not alter even the last bit of
    // either result.
    EXPECT_EQ(state_bytes(live), state_bytes(ref_live));
    ASSERT_TRUE(host.baked_animation && ref_host.baked_animation);
    EXPECT_EQ(animation_bytes(*host.baked_animation), animation_bytes(*ref_host.baked_animation));
}

TEST(BakeGpuHandOver, LiveRunAndBakeShareAnEngine2D) {
    check_shared_engine(scene_world_2d(), false);
}

TEST(BakeGpuHandOver, LiveRunAndBakeShareAnEngine3D) {
    check_shared_engine(scene_world_3d(), true);
}

template <class World>
void check_whole_bake(bool from_live) {
    constexpr bool is_3d = std::is_same_v<World, ContinuumWorld3D>;
    // Only the dimension under test gets particles; the other world stays empty. Also when baking
    // from the scene, live holds that same scene, so live.size() is the expected particle count in
    // both modes.
    ContinuumWorld w2 = is_3d ? ContinuumWorld(0.35f) : scene_world_2d();
    ContinuumWorld3D w3 = is_3d ? scene_world_3d() : ContinuumWorld3D(1.0f);
    World& live = [&]() -> World& {
        if constexpr (is_3d)
            return w3;
        else
            return w2;
    }();
    BakeHost host;
    host.dim_3d = is_3d;
    // Without this branch the host keeps its default run mode and the bake starts from the scene
    // at time 0. With it, the bake starts four steps later, at the time of the live world.
    if (from_live) {
        host.run_mode = RunMode::Live;
        for (int k = 0; k < 4; ++k) live.step(live.compute_cfl_dt());
    }
    const auto live_before = state_bytes(live);
    const std::size_t live_telemetry = live.telemetry.size();
    const float start_time = from_live ? live.time : 0.0f;

    BakeSettings s = small_settings();
    s.bake_frames = 5;
    s.bake_substeps = 3;
    const BakeServices services;  // the real clock, the CPU
    start_bake(host, w2, w3, small_scene(), s, false, services);
    std::size_t calls = 0;
    // The real clock decides how many calls are needed. As each must record at least one frame,
    // four calls are enough for the four stepped frames.
    while (host.bake_job && calls < 100) {
        EXPECT_GE(advance_bake(host, w2, w3, services).frames_recorded, 1u);
        ++calls;
    }
    ASSERT_TRUE(host.baked_animation.has_value());
    const BakedAnimation& a = *host.baked_animation;
    ASSERT_EQ(a.frames.size(), 5u);
    EXPECT_EQ(a.is_3d, is_3d);
    EXPECT_EQ(a.frames[0].time_us, start_time);
    // Limits for one step, giving limits for three: in 2D a frame lasts from 3 x 1.5e-4 = 4.5e-4
    // to 3 x 0.085 = 0.255, in 3D from 7.5e-4 to 0.42. The factors 0.999 and 1.001 below allow for
    // float rounding in the summed times and their difference.
    const float floor = is_3d ? 2.5e-4f : 1.5e-4f;
    const float max_dt = is_3d ? 0.14f : 0.085f;
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        // Compares counts because a particle that is not finite is left out of a frame, and so
        // shows as a missing one.
        EXPECT_EQ(a.frames[f].particles.size(), live.size()) << "a particle became non-finite";
        for (const BakedParticle& p : a.frames[f].particles)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        if (f == 0) continue;
        // Three steps of a stable time step between frames.
        const float interval = a.frames[f].time_us - a.frames[f - 1].time_us;
        EXPECT_GE(interval, 3.0f * floor * 0.999f) << f;
        EXPECT_LE(interval, 3.0f * max_dt * 1.001f) << f;
    }
    // The projectile moves: the frames are not copies of the first.
    EXPECT_NE(animation_bytes(BakedAnimation{"", {a.frames[0]}}),
              animation_bytes(BakedAnimation{"", {a.frames[4]}}));
    EXPECT_EQ(state_bytes(live), live_before) << "the bake changed the world it copied";
    EXPECT_EQ(live.telemetry.size(), live_telemetry);
}

TEST(BakeWhole, SmallPresetFromTheScene2D) {
    check_whole_bake<ContinuumWorld>(false);
}
TEST(BakeWhole, SmallPresetFromTheScene3D) {
    check_whole_bake<ContinuumWorld3D>(false);
}
TEST(BakeWhole, SmallPresetFromARunningWorld2D) {
    check_whole_bake<ContinuumWorld>(true);
}
TEST(BakeWhole, SmallPresetFromARunningWorld3D) {
    check_whole_bake<ContinuumWorld3D>(true);
}

TEST(BakeFromTimeline, OneFramePerSnapshotAtTheSnapshotTimes) {
    BakeSettings s = small_settings();
    // Above the upper limit: the result must come out at 120, the same clamp as for a bake.
    s.export_fps = 500;
    s.vis_channel = VisChannel::Speed;
    for (const bool dim_3d : {false, true}) {
        ContinuumWorld w2(0.35f);
        ContinuumWorld3D w3(1.0f);
        for (int i = 0; i < 5; ++i) {
            w2.push_particle({float(i), 0}, {0, 0}, MaterialId{mat::RHA}, 1);
            w3.push_particle({float(i), 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        }
        TimelineRecorder t2;
        TimelineRecorder3D t3;
        // One snapshot of the active dimension is not an animation, whatever
        // the other holds.
        t2.maybe_record(w2);
        t3.maybe_record(w3);
        for (int k = 1; k < 10; ++k) {
            w2.time = w3.time = 2.0f * float(k);
            if (dim_3d) {
                t2.maybe_record(w2);
            } else {
                t3.maybe_record(w3);
            }
        }
        EXPECT_FALSE(build_baked_from_timeline(dim_3d, t2, t3, w2, w3, s).has_value());

        // 100 recordings of a moving particle: the recorder keeps its cap.
        for (int k = 1; k < 100; ++k) {
            const float t = 2.0f * float(k);
            w2.time = w3.time = t;
            // Moving the first particle to x = t stamps each snapshot with its own time, so a
            // frame paired with the wrong time is noticed.
            w2.pos[0].x = t;
            w3.pos[0].x = t;
            if (dim_3d) {
                t3.maybe_record(w3);
            } else {
                t2.maybe_record(w2);
            }
        }
        std::vector<float> snaps_times;
        if (dim_3d) {
            for (const auto& sn : t3.snapshots) snaps_times.push_back(sn.time);
        } else {
            for (const auto& sn : t2.snapshots) snaps_times.push_back(sn.time);
        }
        // The active recorder was offered 100 states, the one at time 0 and 99 from the loop. The
        // caps are 64 snapshots in 3D and 96 in 2D.
        ASSERT_EQ(snaps_times.size(), dim_3d ? 64u : 96u);
        const std::optional<BakedAnimation> a =
            build_baked_from_timeline(dim_3d, t2, t3, w2, w3, s);
        ASSERT_TRUE(a.has_value());
        ASSERT_EQ(a->frames.size(), snaps_times.size());
        for (std::size_t f = 0; f < a->frames.size(); ++f) {
            EXPECT_EQ(a->frames[f].time_us, snaps_times[f]);
            ASSERT_EQ(a->frames[f].particles.size(), 5u);
            // Only the state recorded at time 0 has this particle at x = 0. Finding it in frame 0
            // shows that the cap did not push out the start of the timeline.
            EXPECT_EQ(a->frames[f].particles[0].x, f == 0 ? 0.0f : snaps_times[f]);
        }
        EXPECT_EQ(a->is_3d, dim_3d);
        // The spacing comes from the world of the active dimension and not from the settings,
        // which say 0.46 and 1.3.
        EXPECT_EQ(a->dx, dim_3d ? 1.0f : 0.35f);
        EXPECT_EQ(a->fps, 120);
        EXPECT_EQ(a->channel, VisChannel::Speed);
        EXPECT_EQ(a->name, "12. Sub-Hydrodynamic Plastic Dent (0.42 km/s)");
    }
}

}  // namespace
}  // namespace quilm
