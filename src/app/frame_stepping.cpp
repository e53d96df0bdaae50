// The simulation share of a frame; see frame_stepping.hpp. The 2D and 3D
// live paths differ only in their world, recorders, step floor and the 3D
// CPU budget, so the stepping loop is written once over the world type.
#include "app/frame_stepping.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/bake_bridge.hpp"
#include "app/follow_camera.hpp"
#include "common/numeric.hpp"

namespace quilm {
namespace {

float seconds_since(const QuillmereApp& app, Instant from) {
    const Instant now = app.services.now();
    return now > from ? std::chrono::duration<float>(now - from).count() : 0.0f;
}

// How many steps this frame owes and how long each is relative to the
// stable step.
struct LivePlan {
    std::size_t steps = 0;  // at most LIVE_STEP_CAP
    float dt_scale = 1.0f;
    float accumulator = 0.0f;  // carried to the next frame
};

LivePlan plan_live_steps(const QuillmereApp& app) {
    const bool slow_motion = app.auto_bullet_time && app.bullet_time_left_s > 0.0f;
    const float k = slow_motion ? BULLET_TIME_FACTOR : 1.0f;
    const float s =
        minf(maxf(k * app.time_scale, 0.02f), 4.0f) * static_cast<float>(app.steps_per_frame);
    LivePlan p;
    // Below 0.35 steps a frame the step shrinks (to a quarter at most)
    // rather than most frames standing still.
    p.dt_scale = s < 0.35f ? minf(maxf(s / 0.35f, 0.25f), 1.0f) : 1.0f;
    const float acc = s / p.dt_scale + app.step_accumulator;
    const auto due = saturating_cast<std::uint64_t>(std::floor(acc));
    p.steps = static_cast<std::size_t>(std::min<std::uint64_t>(due, LIVE_STEP_CAP));
    // Steps beyond the cap are dropped, not owed.
    p.accumulator = minf(maxf(acc - static_cast<float>(p.steps), 0.0f), 1.0f);
    return p;
}

// A scrubbed timeline becomes the present only once the world is about to
// change; the abandoned future is dropped.
void commit_branch_of(QuillmereApp& app, ContinuumWorld& w) {
    app.timeline_2d.commit_branch(w);
}
void commit_branch_of(QuillmereApp& app, ContinuumWorld3D& w) {
    app.timeline_3d.commit_branch(w);
}

// After a batch of live steps: the recorders, then the impact check.
void record_steps(QuillmereApp& app, const ContinuumWorld& w) {
    app.gauge_bank.record_now(w);
    app.timeline_2d.maybe_record(w);
    note_impact_event(app, w.reacted_count, w.telemetry);
}
void record_steps(QuillmereApp& app, const ContinuumWorld3D& w) {
    app.timeline_3d.maybe_record(w);
    note_impact_event(app, w.reacted_count, w.telemetry);
}

template <class World>
void step_live_world(QuillmereApp& app, EngineSteps& engines, World& w, std::size_t n,
                     float dt_scale) {
    constexpr bool is_3d = std::is_same_v<World, ContinuumWorld3D>;
    constexpr float floor = is_3d ? LIVE_DT_FLOOR_3D : LIVE_DT_FLOOR_2D;
    commit_branch_of(app, w);

    const Instant loop_start = app.services.now();
    std::optional<std::string> fault;
    for (std::size_t done = 0; done < n;) {
        const bool on_device = engines.has(w);
        const std::size_t chunk_max =
            is_3d && !on_device ? LIVE_CHUNK_STEPS_3D_CPU : LIVE_CHUNK_STEPS;
        const std::size_t chunk = std::min(chunk_max, n - done);
        const float dt = maxf(w.compute_cfl_dt() * dt_scale, floor);
        if (std::optional<std::string> f = run_batch(engines, w, chunk, dt)) fault = std::move(f);
        done += chunk;
        // A large 3D world on the CPU gives up the rest of its steps rather
        // than the frame rate.
        if (is_3d && !on_device && done < n && seconds_since(app, loop_start) > LIVE_BUDGET_3D_S)
            break;
    }
    if (fault) report_device_fault(app, *fault, is_3d);
    record_steps(app, w);
}

template <class World>
void single_step(QuillmereApp& app, EngineSteps& engines, World& w, float dt) {
    commit_branch_of(app, w);
    const std::optional<std::string> fault = run_batch(engines, w, 1, dt);
    if (fault) report_device_fault(app, *fault, std::is_same_v<World, ContinuumWorld3D>);
    record_steps(app, w);
}

}  // namespace

void note_impact_event(QuillmereApp& app, std::uint64_t reacted_count,
                       const std::vector<TelemetrySample>& telemetry) {
    bool event = reacted_count > app.reacted_baseline + EVENT_NEW_REACTIONS;
    app.reacted_baseline = reacted_count;
    if (!telemetry.empty()) {
        const TelemetrySample& s = telemetry.back();
        if (s.peak_pressure_gpa > EVENT_PEAK_GPA) event = true;
        // A sample that is not a number leaves the peaks as they were.
        app.session_peak_speed_kms = maxf(app.session_peak_speed_kms, s.max_speed_kms);
        app.session_peak_pressure_gpa = maxf(app.session_peak_pressure_gpa, s.peak_pressure_gpa);
    }
    // A running slow motion is not stretched by every fragment that reacts
    // during it; only one about to end starts over.
    if (event && app.auto_bullet_time && app.bullet_time_left_s <= BULLET_TIME_RETRIGGER_S)
        app.bullet_time_left_s = BULLET_TIME_S;
}

void advance_bake_in_frame(QuillmereApp& app, EngineSteps& engines) {
    if (!app.bake_job) return;
    // The bake shares the engines with the live run; the job itself marks
    // its world before its first batch and both live worlds when its work
    // for this frame ends, so neither is stepped on the other's device data.
    std::optional<std::string> fault;
    bool fault_3d = false;
    BakeServices services;
    services.now = app.services.now;
    if (engines.has(app.world_2d)) {
        services.step_batch_2d = [&](ContinuumWorld& w, std::size_t n, float dt) {
            if (std::optional<std::string> f = run_batch(engines, w, n, dt)) fault = std::move(f);
        };
    }
    if (engines.has(app.world_3d)) {
        services.step_batch_3d = [&](ContinuumWorld3D& w, std::size_t n, float dt) {
            if (std::optional<std::string> f = run_batch(engines, w, n, dt)) {
                fault = std::move(f);
                fault_3d = true;
            }
        };
    }
    services.use_gpu = services.step_batch_2d || services.step_batch_3d;

    // A bake started for the MP4 export runs the same command as the
    // buttons once its animation is installed; the export's toast is the
    // bake's report.
    const BakeAdvance advance = with_bake_host(app, [&](BakeHost& host) {
        return advance_bake(host, app.world_2d, app.world_3d, services);
    });
    if (fault) report_device_fault(app, *fault, fault_3d);
    if (advance.export_requested) app.export_baked_mp4_now();
}

void advance_playback(QuillmereApp& app) {
    if (!app.baked_playing || !app.baked_animation) return;
    const std::size_t n = app.baked_animation->frames.size();
    if (n <= 1) return;
    const float frames = static_cast<float>(n);
    app.playhead +=
        static_cast<float>(app.baked_animation->fps) * app.frame_dt * app.playback_speed;
    if (app.playhead >= frames) {
        if (app.baked_loop) {
            app.playhead = std::fmod(app.playhead, frames);
        } else {
            app.playhead = frames - 1.0f;
            app.baked_playing = false;
        }
    }
}

void step_live(QuillmereApp& app, EngineSteps& engines) {
    const Instant started = app.services.now();
    const LivePlan plan = plan_live_steps(app);
    app.step_accumulator = plan.accumulator;
    if (plan.steps > 0) {
        if (app.dim_3d) {
            step_live_world(app, engines, app.world_3d, plan.steps, plan.dt_scale);
        } else {
            step_live_world(app, engines, app.world_2d, plan.steps, plan.dt_scale);
        }
    }
    const float ms = 1000.0f * seconds_since(app, started);
    app.physics_ms_ema = 0.85f * app.physics_ms_ema + 0.15f * ms;
}

void advance_physics_steps(QuillmereApp& app, float dt, EngineSteps& engines) {
    if (app.active_world_size() == 0) return;
    if (app.dim_3d) {
        single_step(app, engines, app.world_3d, dt);
    } else {
        single_step(app, engines, app.world_2d, dt);
    }
}

void QuillmereApp::advance_physics_steps(float dt) {
    EngineSteps engines = engine_steps_of(*this);
    quilm::advance_physics_steps(*this, dt, engines);
}

void advance_simulation(QuillmereApp& app, EngineSteps& engines, float raw_dt) {
    advance_bake_in_frame(app, engines);
    if (app.run_mode == RunMode::Playback) {
        app.physics_ms_ema = 0.0f;
        advance_playback(app);
    } else if (app.run_mode == RunMode::Live && !app.paused && app.active_world_size() > 0) {
        step_live(app, engines);
    } else {
        app.physics_ms_ema *= 0.9f;
    }
    if (app.run_mode == RunMode::Live) follow_camera(app, raw_dt);
}

}  // namespace quilm
