// The bake job: runs the physics of a run ahead of time in a world of its
// own and records a baked animation, a few frames per GUI frame within a
// wall-clock budget, so the interface never stalls. It also turns the live
// timeline into an animation with no physics at all.
//
// The functions take what they touch of the application as plain values:
// BakeHost holds the application fields a bake reads and writes, the live
// worlds come by reference, and BakeServices carries the injected clock and
// the GPU batch steps, so the application can hand over its own state and a
// test can drive the clock and stand in for a compute engine.
//
// The compute engines are shared between the bake and the live run, and an
// engine uploads a world only when the world's gpu_dirty flag is set or the
// particle count differs from what it holds. The bake therefore marks its
// own world before its first batch of every call, and both live worlds
// whenever a call's bake work ends or a job is cancelled; otherwise an
// engine could step one world on the other's device data.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/app_modes.hpp"
#include "record/baked.hpp"
#include "record/timeline.hpp"
#include "render/colormap.hpp"
#include "scene/scenarios.hpp"
#include "scene/scene.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Bounds of a bake.
inline constexpr std::size_t BAKE_MIN_FRAMES = 2;
inline constexpr std::size_t BAKE_MAX_FRAMES = 600;
inline constexpr std::size_t BAKE_MAX_SUBSTEPS = 32;
inline constexpr std::size_t BAKE_CHUNK_STEPS = 4;  // steps per time-step computation
inline constexpr std::uint16_t BAKE_MIN_FPS = 10;
inline constexpr std::uint16_t BAKE_MAX_FPS = 120;
inline constexpr float BAKE_BUDGET_S = 0.024f;      // wall time per GUI frame
inline constexpr float BAKE_DT_FLOOR_2D = 1.5e-4f;  // us
inline constexpr float BAKE_DT_FLOOR_3D = 2.5e-4f;  // us

// The world a bake owns, boxed so moving a job moves a pointer.
using BakeWorld = std::variant<std::unique_ptr<ContinuumWorld>, std::unique_ptr<ContinuumWorld3D>>;

struct BakeJob {
    BakeWorld world;
    BakedAnimation animation;
    MonotonicInstant started_at;
    std::size_t frames_total = 0;
    std::size_t substeps_per_frame = 1;
    bool export_after = false;
};

// The application fields a bake reads and writes, besides the live worlds.
// `has_interaction` and `has_render_key_baked` stand for whether the
// application's pointer interaction and baked-view cache key hold a value;
// a completed bake clears both. `playback_began` tells the host that a new
// animation is installed and playing, so it can bring the controls of
// playback into view.
struct BakeHost {
    RunMode run_mode = RunMode::Staging;
    bool paused = false;
    bool dim_3d = false;
    std::optional<BakeJob> bake_job;
    std::optional<BakedAnimation> baked_animation;
    std::uint64_t bake_generation = 0;
    float playhead = 0;
    bool baked_playing = true;
    bool has_interaction = false;
    bool has_render_key_baked = false;
    bool playback_began = false;
    std::optional<std::string> toast;  // the last message shown
};

// The application's bake settings and what they are read against.
struct BakeSettings {
    std::size_t bake_frames = 120;
    std::size_t bake_substeps = 6;
    std::uint16_t export_fps = 30;
    VisChannel vis_channel = VisChannel::Material;
    ScenarioPreset current_preset = ScenarioPreset::EmptySpace;
    // Particle spacings of the current resolution level, cm.
    float spacing_2d = 0.35f;
    float spacing_3d = 1.0f;
};

// The injected clock and compute engines. An empty step callable means the
// engine of that dimension does not exist; a batch takes the world, the
// number of substeps and the time step (us).
struct BakeServices {
    bool use_gpu = false;
    std::function<void(ContinuumWorld&, std::size_t, float)> step_batch_2d;
    std::function<void(ContinuumWorld3D&, std::size_t, float)> step_batch_3d;
    std::function<MonotonicInstant()> now = [] { return std::chrono::steady_clock::now(); };
};

// What one call of advance_bake did.
struct BakeAdvance {
    std::size_t frames_recorded = 0;
    bool completed = false;
    // The job asked for the MP4 export: the caller runs it now, and it
    // reports its own outcome (no bake report was shown).
    bool export_requested = false;
};

// Makes `animation` the one shown: a new generation, played from frame 0 in
// playback, and the host told that playback began; the pointer gesture and
// the baked view's cache key are cleared. A finished bake and a loaded replay end this way.
void install_baked_animation(BakeHost& host, BakedAnimation animation);

// Drops a running job and marks both live worlds for upload. With
// `announce`, a dropped job is reported as "Bake cancelled". Returns whether
// a job was running.
bool cancel_bake(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
                 bool announce);

// Starts a bake of the active dimension: from a copy of the live world when
// the run is live and that world holds particles, else from the scene built
// afresh. A running job is cancelled first; an empty world starts nothing.
void start_bake(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
                const SceneSpec& scene, const BakeSettings& settings, bool export_after,
                const BakeServices& services);

// One GUI frame of baking: records frames until the budget is spent (at
// least one), then puts the job back, or completes it into playback.
BakeAdvance advance_bake(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
                         const BakeServices& services);

// The active dimension's timeline as an animation, one frame per snapshot,
// or nothing when it holds fewer than two. The live world lends its spacing
// and gravity settings to the scratch world the snapshots are unpacked in.
std::optional<BakedAnimation> build_baked_from_timeline(
    bool dim_3d, const TimelineRecorder& timeline_2d, const TimelineRecorder3D& timeline_3d,
    const ContinuumWorld& world_2d, const ContinuumWorld3D& world_3d, const BakeSettings& settings);

}  // namespace quilm
