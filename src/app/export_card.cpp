// The render, bake and export card's logic; see export_card.hpp.
#include "app/export_card.hpp"

#include <cstdio>

namespace quilm {

// Turns the application's state into what the export card shows and carries out its presses. The
// button state and labels are worked out anew on each call, with nothing kept in between;
// press_player_button and load_chosen_replay are the functions here that change the application.
ExportCardState export_card_state(const QuillmereApp& app) {
    ExportCardState s;
    s.bake_running = app.bake_job.has_value();
    s.world_has_particles = app.active_world_size() > 0;
    const std::size_t snapshots =
        app.dim_3d ? app.timeline_3d.snapshots.size() : app.timeline_2d.snapshots.size();
    s.has_source = snapshots >= 2 || app.baked_animation.has_value();
    return s;
}

std::string cached_line(const BakedAnimation& a) {
    char tail[96];
    // The name is joined on below as a string, so a long one cannot cut off the figures in this
    // fixed buffer.
    std::snprintf(tail, sizeof tail, "%zuf @ %u FPS · %.1f MB)", a.frames.size(),
                  static_cast<unsigned>(a.fps), static_cast<double>(a.megabytes()));
    return "Cached: '" + a.name + "' (" + (a.is_3d ? "3D" : "2D") + " · " + tail;
}

std::string replay_list_label(std::size_t count) {
    return "📂 Load Saved .qmv (" + std::to_string(count) + ")...";
}

std::string_view player_button_label(RunMode mode) {
    return mode == RunMode::Playback ? BACK_TO_LIVE_LABEL : OPEN_PLAYER_LABEL;
}

void press_player_button(QuillmereApp& app) {
    if (app.run_mode == RunMode::Playback) {
        app.leave_playback();
        return;
    }
    // With nothing baked the press ends here, and the tab and run mode stay as they were.
    if (!app.baked_animation) return;
    app.interaction.reset();
    app.render_key_baked.reset();
    app.active_tab = AppTab::Simulation;
    app.run_mode = RunMode::Playback;
}

void load_chosen_replay(QuillmereApp& app, const std::optional<std::filesystem::path>& chosen) {
    if (chosen) app.load_qmv(*chosen);
}

}  // namespace quilm
