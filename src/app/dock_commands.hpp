// What the floating dock over the live views offers, without drawing it:
// the run button's face and its press, the single step, the camera views,
// the live GIF button's text and the table of each live tool's sliders. The
// dock (view/dock.cpp) draws these and calls them; the keyboard's single
// step is the same command, so the key and the button cannot drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/quillmere_app.hpp"
#include "render/camera_presets.hpp"
#include "render/pixel.hpp"

namespace quilm {

// The run button as the run mode shows it: green to go, amber to stop.
struct DockRunFace {
    std::string_view label;
    Rgba8 fill;
    Rgba8 text;
};
DockRunFace dock_run_face(const QuillmereApp& app);

// The run button: a running bake is dropped first (named in the toast, so
// its bar does not vanish unexplained), then a staged scene launches, a
// live run pauses or resumes, and baked frames play or stop.
void press_dock_run(QuillmereApp& app);

// One recorded step of the active world at its stable step length, left
// paused; a staged world goes live first and is stepped as it stands.
void single_step(QuillmereApp& app);

// "↺ Edit" is offered only while the run is live; it is the reset to
// staging (QuillmereApp::reset_to_staging).
inline bool dock_offers_edit(const QuillmereApp& app) {
    return app.run_mode == RunMode::Live;
}

// Turns the 3D camera to one of the snap views; the cutaway view also opens
// the cut at z = 0. The 3D view's render key sees the new angles.
void apply_dock_camera_preset(QuillmereApp& app, const CameraPreset3D& preset);

// "⏹ {n}f" in red while recording, else "🔴 GIF" in bright text.
struct DockGifFace {
    std::string label;
    Rgba8 text;
};
DockGifFace dock_gif_face(const LiveGifCapture& gif);

// One slider of the tool row: its label, the application field it edits
// in place, its linear range and the printf format of its value.
struct DockSlider {
    std::string_view label;
    float QuillmereApp::*field;
    float lo, hi;
    const char* format;
};

// The selected tool's sliders, in row order; none for Interact.
std::span<const DockSlider> dock_tool_sliders(LiveTool tool);
// Whether the tool row also offers the brush's material.
inline bool dock_tool_has_material(LiveTool tool) {
    return tool == LiveTool::MatterBrush;
}

inline constexpr std::string_view DOCK_STEP_LABEL = "⏭ Step";
inline constexpr std::string_view DOCK_EDIT_LABEL = "↺ Edit";
inline constexpr std::string_view DOCK_STARS_LABEL = "⭐ Stars";
inline constexpr std::string_view DOCK_FIT_LABEL = "⌖ Fit";
inline constexpr std::string_view DOCK_DETONATE_LABEL = "💥 Det (D)";
inline constexpr std::string_view DOCK_CUTAWAY_LABEL = "✂ Cutaway";
inline constexpr std::string_view DOCK_RADIUS_HINT = "[ / ]: Radius";
inline constexpr const char* DOCK_GIF_TIP = "Toggle live viewport GIF89a recording";
inline constexpr const char* DOCK_STARS_TIP = "Toggle deep-space parallax starfield";
inline constexpr const char* DOCK_FIT_TIP = "Fit camera to scene (Key: F)";
inline constexpr const char* DOCK_DETONATE_TIP = "Command-detonate unreacted explosives (Key: D)";
inline constexpr const char* DOCK_CUTAWAY_TIP =
    "Slice away front Z > slice plane to inspect internal 3D penetration & cores";

}  // namespace quilm
