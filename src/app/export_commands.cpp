// The capture and export commands the bars, cards and keys share: each
// gathers what it needs from the application object, calls the recording
// core and shows the core's report as the toast. The remnant analysis sits
// with them as the instruments card's other on-demand reading; its result
// is shown by the card, not as a toast. The MP4 and HTML exports take the
// baked animation, or one built from the live timeline for that export
// only.
#include "app/export_commands.hpp"

#include <optional>
#include <string>

#include "app/bake_bridge.hpp"
#include "app/quillmere_app.hpp"
#include "record/captures.hpp"
#include "record/html_viewer.hpp"
#include "record/mp4_export.hpp"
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

namespace {

// Runs f on the baked animation, or on one built from the timeline for
// this call (null when neither exists).
template <class F>
decltype(auto) with_export_source(const QuillmereApp& app, F&& f) {
    if (app.baked_animation) return f(&*app.baked_animation);
    const std::optional<BakedAnimation> built =
        build_baked_from_timeline(app.dim_3d, app.timeline_2d, app.timeline_3d, app.world_2d,
                                  app.world_3d, bake_settings_of(app));
    return f(built ? &*built : nullptr);
}

}  // namespace

Mp4Size mp4_export_size(const QuillmereApp& app, bool animation_3d) {
    switch (app.mp4_quality) {
        case Mp4Quality::Hd720:
            return MP4_HD720;
        case Mp4Quality::Hd1080:
            return MP4_HD1080;
        case Mp4Quality::Viewport:
            break;
    }
    if (app.run_mode == RunMode::Playback && app.baked_canvas.width > 0)
        return mp4_viewport_size(app.baked_canvas.width, app.baked_canvas.height);
    if (animation_3d && app.canvas_3d.width > 0)
        return mp4_viewport_size(app.canvas_3d.width, app.canvas_3d.height);
    if (app.canvas_2d.width > 0)
        return mp4_viewport_size(app.canvas_2d.width, app.canvas_2d.height);
    return mp4_viewport_size(1280, 720);
}

void QuillmereApp::save_baked_qmv_now() {
    const BakeSettings settings = bake_settings_of(*this);
    with_bake_host(*this, [&](BakeHost& host) {
        quilm::save_baked_qmv_now(host, timeline_2d, timeline_3d, world_2d, world_3d, settings,
                                  saved_replays);
    });
}

void QuillmereApp::export_baked_mp4_now() {
    set_toast(with_export_source(*this, [&](const BakedAnimation* a) {
        Mp4View view;
        view.camera_2d = camera_2d;
        view.camera_3d = camera_3d;
        view.show_starfield = show_starfield;
        // The colours are the animation's own; its channel goes with them.
        view.options_3d = Render3DOptions{cut_plane_z, a ? a->channel : vis_channel, show_starfield,
                                          show_grid_3d, cutaway_3d};
        const Mp4Size size = mp4_export_size(*this, a ? a->is_3d : dim_3d);
        return export_mp4_report(a, size, view).toast;
    }));
}

void QuillmereApp::export_movable_html_now() {
    set_toast(
        with_export_source(*this, [](const BakedAnimation* a) { return export_movable_html(a); }));
}

}  // namespace quilm
