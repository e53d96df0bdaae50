// Starting, advancing, completing and cancelling a bake, and the timeline
// conversion. The 2D and 3D paths differ only in the world type, the time
// step floor and the engine, so each step is written once over the world.
#include "record/bake_job.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/numeric.hpp"
#include "scene/build_world3d.hpp"

namespace quilm {
namespace {

constexpr const char* EMPTY_BAKE_TEXT = "Add targets or projectiles before baking";

// The argument is never read; its static type picks the overload, which lets the templated
// stepping code fetch the right floor without a dimension flag.
float dt_floor(const ContinuumWorld&) {
    return BAKE_DT_FLOOR_2D;
}
float dt_floor(const ContinuumWorld3D&) {
    return BAKE_DT_FLOOR_3D;
}

void push_frame(BakedAnimation& a, const ContinuumWorld& w) {
    a.push_from_world_2d(w);
}
void push_frame(BakedAnimation& a, const ContinuumWorld3D& w) {
    a.push_from_world_3d(w);
}

// Returns a reference into the services, so it is valid only while they live. The callable may be
// empty, and the caller has to test it before calling.
const std::function<void(ContinuumWorld&, std::size_t, float)>& engine_of(const BakeServices& s,
                                                                          const ContinuumWorld&) {
    return s.step_batch_2d;
}
const std::function<void(ContinuumWorld3D&, std::size_t, float)>& engine_of(
    const BakeServices& s, const ContinuumWorld3D&) {
    return s.step_batch_3d;
}

// An independent copy of the live state; the copy's telemetry starts empty.
template <class World>
std::unique_ptr<World> copy_of_live(const World& live) {
    std::unique_ptr<World> w = scratch_world_like(live);
    w->restore_snapshot(live.capture_snapshot(), false);
    return w;
}

// The channel has to be set before the first push_frame, because packing a frame bakes its colours
// in. The frame rate is clamped to 10..120, so a setting of 5 gives 10.
BakedAnimation new_animation(const BakeSettings& settings, float dx, bool is_3d) {
    BakedAnimation a;
    a.name = std::string(settings.current_preset.label());
    a.dx = dx;
    a.fps = std::clamp(settings.export_fps, BAKE_MIN_FPS, BAKE_MAX_FPS);
    a.is_3d = is_3d;
    a.channel = settings.vis_channel;
    return a;
}

// The world a new bake starts from, or the reason there is none.
struct BakeStart {
    // May hold a null pointer: a 2D build that fails gives one along with its error.
    BakeWorld world;
    std::string error;
};

BakeStart world_to_bake(const BakeHost& host, const ContinuumWorld& world_2d,
                        const ContinuumWorld3D& world_3d, const SceneSpec& scene,
                        const BakeSettings& settings) {
    const bool live = host.run_mode == RunMode::Live;
    if (host.dim_3d) {
        // A live world without particles falls through to the scene build, so it does not by
        // itself stop a bake.
        if (live && world_3d.size() > 0) return {copy_of_live(world_3d), {}};
        World3DBuildResult built = build_world_3d_from_scene(scene, settings.spacing_3d);
        // Unlike the 2D path, this hands on a world even when the builder reports an error;
        // start_bake reads the error only if that world is empty.
        return {std::make_unique<ContinuumWorld3D>(std::move(built.world)), std::move(built.error)};
    }
    if (live && world_2d.size() > 0) return {copy_of_live(world_2d), {}};
    WorldBuildResult built = scene.build_world(settings.spacing_2d);
    if (!built.ok()) return {std::unique_ptr<ContinuumWorld>{}, std::move(built.error)};
    return {std::make_unique<ContinuumWorld>(std::move(*built.world)), {}};
}

// A null pointer counts as zero particles, so one test in start_bake covers both a refused build
// and an empty scene.
std::size_t world_size(const BakeWorld& w) {
    return std::visit([](const auto& p) { return p ? p->size() : std::size_t{0}; }, w);
}

// Physics between two frames, a time step per chunk of at most four steps.
template <class World>
void step_between_frames(World& w, std::size_t substeps, const BakeServices& services) {
    const auto& engine = engine_of(services, w);
    // Both conditions matter: calling an empty std::function throws, so a missing engine falls
    // back to the CPU step.
    const bool gpu = services.use_gpu && static_cast<bool>(engine);
    // The CPU step changes the arrays behind any engine's back.
    if (!gpu) w.gpu_dirty = true;
    // With 6 substeps this runs a chunk of 4, then one of 2.
    for (std::size_t done = 0; done < substeps;) {
        const std::size_t chunk = std::min(BAKE_CHUNK_STEPS, substeps - done);
        // Recomputed for each chunk as the state changes, then held for all of its steps. The
        // floor wins over a smaller CFL step, so a demanding state cannot shrink the step without
        // bound.
        const float dt = maxf(w.compute_cfl_dt(), dt_floor(w));
        if (gpu) {
            engine(w, chunk, dt);
        } else {
            for (std::size_t k = 0; k < chunk; ++k) w.step(dt);
        }
        done += chunk;
    }
}

// Whole seconds and the remainder are converted separately: 2,500,000,000 ns splits into 2 and
// 500,000,000, giving 2 + 0.5 = 2.5.
float seconds_between(MonotonicInstant from, MonotonicInstant to) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    const auto whole = ns / 1'000'000'000;
    const auto rest = ns % 1'000'000'000;
    return static_cast<float>(whole) + static_cast<float>(rest) / 1e9f;
}

void mark_live_dirty(ContinuumWorld& world_2d, ContinuumWorld3D& world_3d) {
    world_2d.gpu_dirty = true;
    world_3d.gpu_dirty = true;
}

}  // namespace

// Leaves bake_job, paused and the toast alone; those stay with the caller.
void install_baked_animation(BakeHost& host, BakedAnimation animation) {
    host.bake_generation += 1;
    host.baked_animation = std::move(animation);
    host.playhead = 0.0f;
    host.baked_playing = true;
    host.has_render_key_baked = false;
    host.has_interaction = false;
    host.playback_began = true;
    host.run_mode = RunMode::Playback;
}

// Without a job it returns before touching anything, so the live worlds are not flagged for a
// needless upload and the toast stays.
bool cancel_bake(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
                 bool announce) {
    if (!host.bake_job) return false;
    host.bake_job.reset();
    mark_live_dirty(world_2d, world_3d);
    if (announce) host.toast = "Bake cancelled";
    return true;
}

void start_bake(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
                const SceneSpec& scene, const BakeSettings& settings, bool export_after,
                const BakeServices& services) {
    // Runs before the new world is checked, so a request that turns out to have nothing to bake
    // still ends the earlier job. It is silent because a new toast follows either way.
    cancel_bake(host, world_2d, world_3d, false);

    BakeStart start = world_to_bake(host, world_2d, world_3d, scene, settings);
    if (world_size(start.world) == 0) {
        // A scene the builder refused says why; an empty one asks for bodies.
        host.toast = start.error.empty() ? std::string(EMPTY_BAKE_TEXT) : start.error;
        return;
    }

    BakeJob job;
    // From here the variant's held type decides the dimension; advance_bake does not consult
    // dim_3d again.
    job.world = std::move(start.world);
    std::visit(
        [&](auto& w) {
            w->gpu_dirty = true;
            job.animation = new_animation(settings, w->dx, host.dim_3d);
            // Frame 0 is the starting state, before any step. It counts towards frames_total, so
            // 120 frames take 119 rounds of stepping.
            push_frame(job.animation, *w);
        },
        job.world);
    job.frames_total = std::clamp(settings.bake_frames, BAKE_MIN_FRAMES, BAKE_MAX_FRAMES);
    // Zero becomes 1, since otherwise no physics would run between frames; 40 becomes 32.
    job.substeps_per_frame =
        settings.bake_substeps == 0 ? 1 : std::min(settings.bake_substeps, BAKE_MAX_SUBSTEPS);
    job.export_after = export_after;

    if (host.run_mode == RunMode::Live) host.paused = true;
    // Taken after the world is built and frame 0 packed, so the reported duration leaves that work
    // out.
    job.started_at = services.now();

    char buf[160];
    std::snprintf(buf, sizeof buf, "Baking %zu frames (%zu substeps/f)%s...", job.frames_total,
                  job.substeps_per_frame, export_after ? " -> MP4" : "");
    host.toast = buf;
    // Moved last, because the message above still reads the job's fields.
    host.bake_job = std::move(job);
}

BakeAdvance advance_bake(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
                         const BakeServices& services) {
    BakeAdvance out;
    if (!host.bake_job) return out;
    BakeJob job = std::move(*host.bake_job);
    // Moving out of the optional's value leaves the optional engaged, so it must be reset. The
    // host then holds no job unless the budget branch puts it back.
    host.bake_job.reset();
    const MonotonicInstant t0 = services.now();

    // The live run may have used the engines since the last call.
    std::visit([](auto& w) { w->gpu_dirty = true; }, job.world);

    while (job.animation.frames.size() < job.frames_total) {
        std::visit(
            [&](auto& w) {
                step_between_frames(*w, job.substeps_per_frame, services);
                push_frame(job.animation, *w);
            },
            job.world);
        ++out.frames_recorded;
        // Checked after a frame is recorded, so each call makes progress even if one frame exceeds
        // the budget. At 10 ms a frame, the checks see 10, 20 and 30 ms, and the call stops after
        // three frames.
        if (seconds_between(t0, services.now()) > BAKE_BUDGET_S) {
            // When the last frame also uses up the budget, the job completes now instead of
            // waiting for another call.
            if (job.animation.frames.size() >= job.frames_total) break;
            host.bake_job = std::move(job);
            mark_live_dirty(world_2d, world_3d);
            return out;
        }
    }

    // Completion: the animation takes over the view.
    mark_live_dirty(world_2d, world_3d);
    // Wall time since the start, including the time between calls, not just the time spent
    // stepping.
    const float seconds = seconds_between(job.started_at, services.now());
    // Size and frame count are read before the animation is moved into the host.
    const float megabytes = job.animation.megabytes();
    const std::size_t frames = job.animation.frames.size();
    install_baked_animation(host, std::move(job.animation));
    out.completed = true;
    if (job.export_after) {
        out.export_requested = true;
    } else {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "Baked %zu frames (%.1f MB) in %.1fs — Zero-lag movable playback active",
                      frames, static_cast<double>(megabytes), static_cast<double>(seconds));
        host.toast = buf;
    }
    return out;
}

std::optional<BakedAnimation> build_baked_from_timeline(bool dim_3d,
                                                        const TimelineRecorder& timeline_2d,
                                                        const TimelineRecorder3D& timeline_3d,
                                                        const ContinuumWorld& world_2d,
                                                        const ContinuumWorld3D& world_3d,
                                                        const BakeSettings& settings) {
    // Generic over the recorder and world types, so both dimensions share one body; only the one
    // chosen at the end runs.
    auto convert = [&](const auto& timeline, const auto& live) -> std::optional<BakedAnimation> {
        if (timeline.snapshots.size() < 2) return std::nullopt;
        // One scratch world serves every snapshot, each restore replacing the last state, and the
        // live world is only read.
        auto scratch = scratch_world_like(live);
        BakedAnimation a = new_animation(settings, live.dx, dim_3d);
        a.frames.reserve(timeline.snapshots.size());
        for (const auto& snap : timeline.snapshots) {
            scratch->restore_snapshot(snap, false);
            push_frame(a, *scratch);
        }
        return a;
    };
    return dim_3d ? convert(timeline_3d, world_3d) : convert(timeline_2d, world_2d);
}

}  // namespace quilm
