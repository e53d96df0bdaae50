// The 3D view's overlays, painted over its picture every frame in a fixed
// order, later ones over earlier ones: the staged projectiles' launch
// arrows, the sling's preview, the laser and vortex markers, the colour
// bar, the axis triad, the welcome card or the staging banner, the probe,
// the telemetry HUD, the toast and last the floating dock. Positions and
// texts come from app/overlay3d_geometry.hpp and app/probe3d.hpp; this file
// only strokes them. It changes nothing but the toast, which it expires,
// and what the welcome card and the dock do with their own buttons.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"
#include "app/view3d_input.hpp"

namespace quilm {

// What the view's earlier steps hand the overlays: where the view is and
// the pointer while it hovers.
struct OverlayFrame3D {
    ViewRect3D rect;
    bool hovered = false;
    std::optional<glm::vec2> hover;  // pointer, screen points
};

// Paints the whole stack with `painter`, which the caller has clipped to
// the view.
void draw_overlays_3d(QuillmereApp& app, ImDrawList& painter, const OverlayFrame3D& frame);

// The items one by one, in the stack's order, for the stack and its tests.
void draw_launch_arrows_3d(ImDrawList& painter, const QuillmereApp& app, const ViewRect3D& rect);
void draw_sling_preview_3d(ImDrawList& painter, const QuillmereApp& app,
                           const OverlayFrame3D& frame);
void draw_tool_markers_3d(ImDrawList& painter, const QuillmereApp& app, const ViewRect3D& rect);
void draw_staging_banner_3d(ImDrawList& painter, const ViewRect3D& rect, LiveTool tool);
// Returns the panel it painted, so the toast can keep clear of it.
std::optional<ImRect> draw_particle_probe_3d(ImDrawList& painter, const QuillmereApp& app,
                                             const OverlayFrame3D& frame);

}  // namespace quilm
