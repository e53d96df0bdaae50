// The steps between the three run modes. Every control that launches,
// resets, pauses or leaves playback calls one of these, so the effect is
// the same whichever button or key asked for it.
#include "app/quillmere_app.hpp"

namespace quilm {

void QuillmereApp::launch() {
    cancel_bake();
    // The run starts from the scene as staged, never from a world a tool or
    // an earlier run left behind.
    rebuild_staging_world();
    run_mode = RunMode::Live;
    paused = false;
    // The impact-event test counts reactions from here on.
    reacted_baseline = dim_3d ? world_3d.reacted_count : world_2d.reacted_count;
    bullet_time_left_s = 0.0f;
    step_accumulator = 0.0f;
    active_tab = AppTab::Simulation;
}

void QuillmereApp::reset_to_staging() {
    cancel_bake();
    run_mode = RunMode::Staging;
    paused = false;
    interaction.reset();
    laser_beam_2d.reset();
    laser_beam_3d.reset();
    vortex_2d.reset();
    vortex_3d.reset();
    bullet_time_left_s = 0.0f;
    reacted_baseline = 0;
    remnant_stats.reset();
    rebuild_staging_world();
}

void QuillmereApp::leave_playback() {
    // A world that has run is kept as it stands, paused, so the user can go
    // on from it; one that never ran is still the staged scene.
    if (active_world_time() > 0.0f) {
        run_mode = RunMode::Live;
        paused = true;
    } else {
        run_mode = RunMode::Staging;
    }
    interaction.reset();
    render_key_2d.reset();
    render_key_3d.reset();
}

void QuillmereApp::toggle_run() {
    switch (run_mode) {
        case RunMode::Playback:
            baked_playing = !baked_playing;
            break;
        case RunMode::Live:
            paused = !paused;
            break;
        case RunMode::Staging:
            if (active_world_size() > 0) launch();
            break;
    }
}

}  // namespace quilm
