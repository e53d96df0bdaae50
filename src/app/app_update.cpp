// The frame logic that needs no GUI frame; see app_update.hpp.
#include "app/app_update.hpp"

#include <algorithm>
#include <variant>

#include "app/frame_stepping.hpp"
#include "app/key_commands.hpp"

namespace quilm {

float advance_frame_clock(QuillmereApp& app) {
    const Instant now = app.services.now();
    // A clock that reads earlier than the last frame counts as no time.
    const float raw_dt = now > app.last_frame_instant
                             ? std::chrono::duration<float>(now - app.last_frame_instant).count()
                             : 0.0f;
    app.last_frame_instant = now;
    app.frame_dt = std::min(std::max(raw_dt, 0.001f), 0.05f);
    if (raw_dt > 1e-5f && raw_dt < 0.25f) {
        app.fps_ema = 0.9f * app.fps_ema + 0.1f * std::min(1.0f / raw_dt, 240.0f);
    }
    // The tools draw their markers again while they act; a held vortex
    // keeps its marker between the frames of the drag.
    app.laser_beam_2d.reset();
    app.laser_beam_3d.reset();
    if (!(app.interaction && std::holds_alternative<gesture::VortexDrag>(*app.interaction))) {
        app.vortex_2d.reset();
        app.vortex_3d.reset();
    }
    if (!app.paused && app.bullet_time_left_s > 0.0f) {
        app.bullet_time_left_s = std::max(app.bullet_time_left_s - raw_dt, 0.0f);
    }
    return raw_dt;
}

void handle_keys(QuillmereApp& app, const FrameInput& input) {
    // Typing into a field is never a command.
    if (input.text_field_active) return;
    run_key_commands(app, input);
}

FrameOutcome repaint_decision(const QuillmereApp& app) {
    const bool world_has_particles = app.dim_3d ? app.world_3d.size() > 0 : app.world_2d.size() > 0;
    if (app.run_mode == RunMode::Live && !app.paused && world_has_particles) return {true};
    if (app.run_mode == RunMode::Playback && app.baked_playing) return {true};
    // A bake progresses and a gesture follows the pointer only while frames
    // keep coming.
    if (app.bake_job || app.interaction) return {true};
    // A toast fades on its own; without frames it would stand for ever.
    if (app.toast) return {true};
    return {false};
}

void frame_before_drawing(QuillmereApp& app, const FrameInput& input, EngineSteps& engines) {
    const float raw_dt = advance_frame_clock(app);
    handle_keys(app, input);
    advance_simulation(app, engines, raw_dt);
    // The view showing the toast discards it at 4 s as well; this keeps a
    // view that draws none (a pixel editor) from holding it for ever.
    expire_toast(app.toast, app.services.now());
}

}  // namespace quilm
