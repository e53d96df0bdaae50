// The dock's commands and faces; see dock_commands.hpp.
#include "app/dock_commands.hpp"

#include <array>

#include "common/text.hpp"
#include "render/palette.hpp"

namespace quilm {

namespace {

// Maps the application's state to what the dock shows and turns its presses into changes of that
// state. The faces and slider tables only read or describe; the commands write to the application
// passed in, and nothing is kept here between calls. A slider names its field by member pointer,
// so the tables are constants that fit any application object.
constexpr Rgba8 GO_TEXT{10, 22, 16, 255};
constexpr Rgba8 STOP_TEXT{22, 16, 8, 255};

using A = QuillmereApp;

// The brush and the eraser share one radius with their own upper bounds.
constexpr std::array<DockSlider, 1> BRUSH = {{{"R (cm)", &A::brush_radius, 0.8f, 20.0f, "%.1f"}}};
// Edits the field the brush uses, so a radius set here carries over to the brush. The command
// detonation near the cursor reads it too: 4 cm here arms charges within 12 cm.
constexpr std::array<DockSlider, 1> ERASER = {
    {{"Eraser R (cm)", &A::brush_radius, 0.8f, 22.0f, "%.1f"}}};
constexpr std::array<DockSlider, 2> LASER = {{
    {"Power ×", &A::laser_power, 0.4f, 8.0f, "%.2f"},
    {"Deg °", &A::laser_angle_deg, -180.0f, 180.0f, "%.0f"},
}};
constexpr std::array<DockSlider, 2> VORTEX = {{
    {"Pull G", &A::vortex_strength, 0.04f, 1.2f, "%.2f"},
    {"Swirl", &A::vortex_swirl, -0.6f, 0.6f, "%.2f"},
}};
constexpr std::array<DockSlider, 2> BLAST = {{
    {"Blast R", &A::blast_radius_cm, 1.5f, 24.0f, "%.1f"},
    {"Impulse", &A::blast_impulse, 0.08f, 1.2f, "%.2f"},
}};

}  // namespace

DockRunFace dock_run_face(const QuillmereApp& app) {
    // Staging is tested before the pause flag, so a staged scene shows Start even if that flag is
    // set.
    if (app.run_mode == RunMode::Staging) return {"▶ Start", palette::ACCENT_GREEN, GO_TEXT};
    if (app.paused) return {"▶ Resume", palette::ACCENT_GREEN, GO_TEXT};
    return {"⏸ Pause", palette::ACCENT_AMBER, STOP_TEXT};
}

void press_dock_run(QuillmereApp& app) {
    // There is no return after the cancel: the same press goes on to the switch, which reads the
    // run mode as the cancel left it.
    if (app.bake_job) {
        app.cancel_bake();
        app.set_toast("Bake cancelled");
    }
    switch (app.run_mode) {
        case RunMode::Staging:
            // Unlike Space, the button starts an empty scene too: the
            // brush can then fill the running world.
            app.launch();
            break;
        case RunMode::Live:
            app.paused = !app.paused;
            break;
        case RunMode::Playback:
            app.baked_playing = !app.baked_playing;
            break;
    }
}

void single_step(QuillmereApp& app) {
    // Sets the mode directly instead of calling launch().
    if (app.run_mode == RunMode::Staging) app.run_mode = RunMode::Live;
    // Taken from the world's present state on each call, before the step changes it.
    const float dt = app.dim_3d ? app.world_3d.compute_cfl_dt() : app.world_2d.compute_cfl_dt();
    app.paused = true;
    app.advance_physics_steps(dt);
}

void apply_dock_camera_preset(QuillmereApp& app, const CameraPreset3D& preset) {
    apply_camera_preset(preset, app.camera_3d, app.cutaway_3d, app.cut_plane_z);
}

DockGifFace dock_gif_face(const LiveGifCapture& gif) {
    // The count makes the label a built string: 12 captured frames give "⏹ 12f".
    if (gif.gif_recording)
        return {printf_string("⏹ %zuf", gif.gif_frames.size()), palette::ACCENT_RED};
    return {"🔴 GIF", palette::TEXT_BRIGHT};
}

// The spans view constants with static storage, so they outlive the call.
std::span<const DockSlider> dock_tool_sliders(LiveTool tool) {
    switch (tool) {
        case LiveTool::Interact:
            return {};
        case LiveTool::MatterBrush:
            return BRUSH;
        case LiveTool::VoidEraser:
            return ERASER;
        case LiveTool::ThermalLaser:
            return LASER;
        case LiveTool::GravityVortex:
            return VORTEX;
        case LiveTool::ShockBlast:
            return BLAST;
    }
    // Reached only by a value outside the listed tools, which gets no sliders.
    return {};
}

}  // namespace quilm
