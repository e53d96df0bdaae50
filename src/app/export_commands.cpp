// The capture and export commands the bars, cards and keys share: each
// gathers what it needs from the application object, calls the recording
// core and shows the core's report as the toast. The remnant analysis sits
// with them as the instruments card's other on-demand reading; its result
// is shown by the card, not as a toast. The MP4 and HTML exports have no
// encoder in the program yet; until they do, asking for one says so rather
// than doing nothing.
#include <string>

#include "app/bake_bridge.hpp"
#include "app/quillmere_app.hpp"
#include "record/captures.hpp"
#include "record/remnants.hpp"
#include "record/replay.hpp"
#include "record/telemetry_csv.hpp"

namespace quilm {

void QuillmereApp::export_png_now() {
    const ImageRef image = shown_image(run_mode, dim_3d, baked_canvas, canvas_2d, canvas_3d);
    const std::string name =
        capture_name(run_mode, baked_animation ? &*baked_animation : nullptr, current_preset);
    set_toast(quilm::export_png_now(image, name));
}

void QuillmereApp::toggle_or_save_gif_now() {
    set_toast(quilm::toggle_or_save_gif_now(gif, current_preset));
}

void QuillmereApp::export_telemetry_csv_now() {
    const StoreResult written = analysis::export_telemetry_csv(
        current_preset.label(), world_2d.telemetry, gauge_bank.gauges);
    set_toast(written.ok() ? "Exported CSV waveforms: " + written.path.string()
                           : "CSV export failed: " + written.error);
}

void QuillmereApp::analyze_remnants_now() {
    remnant_stats = analysis::analyze_remnant_clusters(world_2d);
}

void QuillmereApp::export_replay_gif_now() {
    ReplayGifView view;
    view.camera_2d = camera_2d;
    view.camera_3d = camera_3d;
    view.vis_channel = vis_channel;
    view.show_starfield = show_starfield;
    view.cut_plane_z = cut_plane_z;
    view.show_grid_3d = show_grid_3d;
    view.cutaway_3d = cutaway_3d;
    set_toast(quilm::export_replay_gif_now(dim_3d, timeline_2d, timeline_3d, world_2d, world_3d,
                                           view, current_preset));
}

void QuillmereApp::save_baked_qmv_now() {
    BakeSettings settings;
    settings.bake_frames = bake_frames;
    settings.bake_substeps = bake_substeps;
    settings.export_fps = export_fps;
    settings.vis_channel = vis_channel;
    settings.current_preset = current_preset;
    settings.spacing_2d = spacing_2d(resolution);
    settings.spacing_3d = spacing_3d(resolution);
    with_bake_host(*this, [&](BakeHost& host) {
        quilm::save_baked_qmv_now(host, timeline_2d, timeline_3d, world_2d, world_3d, settings,
                                  saved_replays);
    });
}

void QuillmereApp::export_baked_mp4_now() {
    set_toast("MP4 export is not available yet");
}

void QuillmereApp::export_movable_html_now() {
    set_toast("HTML viewer export is not available yet");
}

}  // namespace quilm
