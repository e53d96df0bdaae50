// The part of a frame that moves simulated or baked time: a running bake
// gets its slice of the frame, then either the baked frames play on or the
// live world takes its steps, and last the follow camera catches up. It is
// the only place where the live run advances on its own, and it draws
// nothing, so the bench can time it and tests can drive it frame by frame.
// The single-step command lives here too: it is one live step taken by
// hand, recorded and checked for an impact the same way.
//
// The number of steps a frame owes follows the user's speed, not the frame
// rate: a fraction of a step is carried to the next frame, very slow speeds
// shorten the step itself instead of leaving most frames still, and a
// frame never runs more than LIVE_STEP_CAP steps, so a slow machine falls
// behind real time rather than into a spiral of ever longer frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/engine_steps.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

inline constexpr std::size_t LIVE_STEP_CAP = 40;
// Wall time the 3D world may step on the CPU per frame, s.
inline constexpr float LIVE_BUDGET_3D_S = 0.024f;
// Steps between two time-step proposals: per device batch, per 2D chunk on
// the CPU, and per 3D chunk on the CPU (which checks its budget after each).
inline constexpr std::size_t LIVE_CHUNK_STEPS = 4;
inline constexpr std::size_t LIVE_CHUNK_STEPS_3D_CPU = 2;
// Shortest live step, us.
inline constexpr float LIVE_DT_FLOOR_2D = 1.5e-4f;
inline constexpr float LIVE_DT_FLOOR_3D = 2.5e-4f;
// Bullet time: the speed factor, its length (s of unpaused wall time), and
// the remaining time at or below which a new event starts it over.
inline constexpr float BULLET_TIME_FACTOR = 0.22f;
inline constexpr float BULLET_TIME_S = 0.45f;
inline constexpr float BULLET_TIME_RETRIGGER_S = 0.05f;
// An impact event: more new reactions than this since the last check, or a
// peak pressure above this many GPa.
inline constexpr std::uint64_t EVENT_NEW_REACTIONS = 3;
inline constexpr float EVENT_PEAK_GPA = 18.0f;

// Bake, then playback or live stepping, then the follow camera; `raw_dt` is
// the frame's unclamped time (s).
void advance_simulation(QuillmereApp& app, EngineSteps& engines, float raw_dt);

// The pieces of advance_simulation, in their order.
void advance_bake_in_frame(QuillmereApp& app, EngineSteps& engines);
void advance_playback(QuillmereApp& app);
// The live world's steps of this frame (nothing when it owes none), then
// the recorders, the impact check and the physics time average.
void step_live(QuillmereApp& app, EngineSteps& engines);

// QuillmereApp::advance_physics_steps on the given engines.
void advance_physics_steps(QuillmereApp& app, float dt, EngineSteps& engines);

// After steps of the active world: updates the session peaks from the
// newest telemetry sample and starts bullet time on an impact event.
void note_impact_event(QuillmereApp& app, std::uint64_t reacted_count,
                       const std::vector<TelemetrySample>& telemetry);

}  // namespace quilm
