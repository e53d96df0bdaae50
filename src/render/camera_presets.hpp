// The snap views of the 3D orbit camera and the line that reports where the
// camera stands. The side panel's camera card and the viewport docks offer
// the same five views, so they share this table. A view turns the camera
// only: the target, the distance and the lens stay, so a view picked after
// zooming keeps the zoom.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "render/camera3d.hpp"

namespace quilm {

struct CameraPreset3D {
    std::string_view label;
    float yaw = 0.0f;    // rad
    float pitch = 0.0f;  // rad
    // Also opens the cross-section cut through the middle of the volume.
    bool opens_cutaway = false;
};

// In button order.
inline constexpr std::array<CameraPreset3D, 5> CAMERA_PRESETS_3D = {{
    {"Iso 3/4", 0.56f, 0.34f, false},
    {"Front", 0.0f, 0.0f, false},
    {"Top", 0.0f, 1.46f, false},
    {"Side", 1.5707964f, 0.08f, false},
    {"Cutaway", 0.42f, 0.26f, true},
}};

// How far either side of z = 0 the cut plane can be put (cm).
inline constexpr float CUT_PLANE_LIMIT_CM = 24.0f;

// Turns `camera` to the preset's yaw and pitch; the cutaway preset also sets
// `cutaway` and puts the plane at z = 0. The other presets leave the cut as
// it is.
void apply_camera_preset(const CameraPreset3D& preset, Camera3D& camera, bool& cutaway,
                         float& cut_plane_z);

// "3D Spacing dx=0.55 cm | Yaw 32° Pitch 19° Dist 92 cm": the particle
// spacing, the camera's angles in whole degrees and its distance in cm.
std::string camera_readout(float dx_cm, const Camera3D& camera);

}  // namespace quilm
