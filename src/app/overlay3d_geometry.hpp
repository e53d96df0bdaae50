// Where the 3D view's overlays go and what they say, as plain functions of
// the application and the camera: the staged projectiles' launch arrows,
// the sling's preview, the staging banner's place, the probe's panel and
// the pinned particle's marker. The painter (view/overlays3d.cpp) only
// strokes what these return, so every position and every rule about what
// is left out is tested without a GUI.
//
// Nothing that does not project, or is not finite, leaves these functions
// as a screen point: such an overlay is skipped, never drawn at a made-up
// place.
#pragma once

#include <optional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/probe.hpp"
#include "app/quillmere_app.hpp"
#include "app/view3d_input.hpp"
#include "render/camera3d.hpp"

namespace quilm {

// The screen point (points) of a world point in the view, or none when it
// does not project (behind the eye, too near, not finite).
std::optional<glm::vec2> project_to_view(const Camera3D& camera, const ViewRect3D& rect,
                                         glm::vec3 point);

// --- Launch arrows of the staged projectiles.

// Length (cm) of the arrow for a speed in km/s: 6 cm at rest, 42 at most.
// A speed below zero or not a number draws as rest.
float launch_arrow_length_3d(float speed_kms);

struct LaunchArrow3D {
    glm::vec3 base{0.0f}, tip{0.0f};  // on z = 0
};
// From the projectile's place along its heading; +x when it does not move.
LaunchArrow3D launch_arrow_3d(const ProjectileSpec& p);

// The arrow on screen with its label ("{:.2} km/s"), or none when either
// end does not project.
struct LaunchArrowShape {
    glm::vec2 base{0.0f}, tip{0.0f};
    glm::vec2 label_at{0.0f};  // left-bottom corner of the label
    std::string label;
};
std::optional<LaunchArrowShape> launch_arrow_shape(const Camera3D& camera, const ViewRect3D& rect,
                                                   const ProjectileSpec& p);

// --- The sling's preview.

struct SlingPreviewShape {
    glm::vec2 start{0.0f}, end{0.0f};  // screen points
    glm::vec2 label_at{0.0f};          // left-bottom corner of the label
    std::string label;                 // "3D Launch: ..." of what the release fires
};
// The rubber band of the sling in progress from its start to the pointer's
// point on the sling's plane, or none when either does not project.
std::optional<SlingPreviewShape> sling_preview_shape(const QuillmereApp& app,
                                                     const ViewRect3D& rect,
                                                     const gesture::Sling3D& sling,
                                                     glm::vec2 hover);

// --- Staging banner, probe.

inline constexpr const char* STAGING_BANNER_3D_TEXT =
    "3D VOLUMETRIC STAGING  ·  Left-Drag: Orbit  ·  Right-Drag: Sling  ·  Space to Launch";
// The banner's centre: lower while a live tool's own row of the dock is on
// screen.
glm::vec2 staging_banner_centre_3d(const ViewRect3D& rect, LiveTool tool);

using ProbePanel3D = ProbePanel;
// Along the bottom-left of the view; in a view too narrow for it beside
// the telemetry HUD whose top-left corner is `hud_top_left`, lifted to sit
// just above the HUD instead of under it.
ProbePanel3D probe_panel_3d(const ViewRect3D& rect,
                            std::optional<glm::vec2> hud_top_left = std::nullopt);

// The pinned particle's marker centre: only for a finite position that
// projects inside the view (edges included).
std::optional<glm::vec2> pinned_marker_3d(const Camera3D& camera, const ViewRect3D& rect,
                                          glm::vec3 position);

}  // namespace quilm
