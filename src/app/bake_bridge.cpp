// Lending the bake and playback fields to the recording core; see
// bake_bridge.hpp.
#include "app/bake_bridge.hpp"

namespace quilm {

BakeHost lend_bake_host(QuillmereApp& app) {
    BakeHost host;
    host.run_mode = app.run_mode;
    host.paused = app.paused;
    host.dim_3d = app.dim_3d;
    host.bake_job = std::exchange(app.bake_job, std::nullopt);
    host.baked_animation = std::exchange(app.baked_animation, std::nullopt);
    host.bake_generation = app.bake_generation;
    host.playhead = app.playhead;
    host.baked_playing = app.baked_playing;
    host.has_interaction = app.interaction.has_value();
    host.has_render_key_baked = app.render_key_baked.has_value();
    return host;
}

void return_bake_host(QuillmereApp& app, BakeHost&& host) {
    app.run_mode = host.run_mode;
    app.paused = host.paused;
    app.dim_3d = host.dim_3d;
    // Playback is steered from the Simulation tab.
    if (host.playback_began) app.active_tab = AppTab::Simulation;
    app.bake_job = std::exchange(host.bake_job, std::nullopt);
    app.baked_animation = std::exchange(host.baked_animation, std::nullopt);
    app.bake_generation = host.bake_generation;
    app.playhead = host.playhead;
    app.baked_playing = host.baked_playing;
    // The host can only say "gone": a gesture or key it did not clear is
    // the application's as it was.
    if (!host.has_interaction) app.interaction.reset();
    if (!host.has_render_key_baked) app.render_key_baked.reset();
    if (host.toast) app.set_toast(std::move(*host.toast));
}

}  // namespace quilm
