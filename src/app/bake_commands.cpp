// The bake and replay commands of the application: starting a bake from
// the live run or the staged scene, loading a saved replay. Both hand the
// bake fields to the recording core through the bake bridge and add what
// only the application knows: its resolution's spacings, its clock, and
// framing the camera on a replay once it is installed.
#include <filesystem>

#include "app/bake_bridge.hpp"
#include "app/quillmere_app.hpp"
#include "record/replay.hpp"

namespace quilm {

BakeSettings bake_settings_of(const QuillmereApp& app) {
    BakeSettings settings;
    settings.bake_frames = app.bake_frames;
    settings.bake_substeps = app.bake_substeps;
    settings.export_fps = app.export_fps;
    settings.vis_channel = app.vis_channel;
    settings.current_preset = app.current_preset;
    settings.spacing_2d = spacing_2d(app.resolution);
    settings.spacing_3d = spacing_3d(app.resolution);
    return settings;
}

void QuillmereApp::start_bake(bool export_after) {
    BakeServices services;
    // Only the start time is read here; the steps come with the frames.
    services.now = this->services.now;
    const BakeSettings settings = bake_settings_of(*this);
    with_bake_host(*this, [&](BakeHost& host) {
        quilm::start_bake(host, world_2d, world_3d, scene, settings, export_after, services);
    });
}

void QuillmereApp::cancel_bake_announced() {
    cancel_bake();
    set_toast("Bake cancelled");
}

bool QuillmereApp::load_qmv(const std::filesystem::path& path) {
    const bool installed = with_bake_host(
        *this, [&](BakeHost& host) { return quilm::load_qmv(host, world_2d, world_3d, path); });
    // A refused file leaves the animation, the run mode and the tab as they
    // were; only a running bake is gone.
    if (installed) fit_camera_to_baked();
    return installed;
}

}  // namespace quilm
