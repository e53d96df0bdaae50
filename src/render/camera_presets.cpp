// The camera's snap views and its readout; see camera_presets.hpp.
#include "render/camera_presets.hpp"

#include <cstdio>

namespace quilm {

namespace {

// Applies a preset's angles, and for some presets the cut, to state the caller owns, and formats
// the camera's state as one line of text.
constexpr double DEG_PER_RAD = 57.29578;

}  // namespace

void apply_camera_preset(const CameraPreset3D& preset, Camera3D& camera, bool& cutaway,
                         float& cut_plane_z) {
    camera.yaw = preset.yaw;
    camera.pitch = preset.pitch;
    if (preset.opens_cutaway) {
        cutaway = true;
        cut_plane_z = 0.0f;
    }
}

std::string camera_readout(float dx_cm, const Camera3D& camera) {
    char text[128];
    // Angles are converted but not wrapped, so a yaw of 7 rad prints as 401°. snprintf cuts the
    // text at the buffer's size instead of overrunning it.
    std::snprintf(text, sizeof text, "3D Spacing dx=%.2f cm | Yaw %.0f° Pitch %.0f° Dist %.0f cm",
                  static_cast<double>(dx_cm), camera.yaw * DEG_PER_RAD, camera.pitch * DEG_PER_RAD,
                  static_cast<double>(camera.distance));
    return text;
}

}  // namespace quilm
