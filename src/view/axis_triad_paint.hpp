// Paints the orientation triad over a 3D picture with the GUI painter. The
// geometry and painting order come from axis_triad_layout in the core, so
// the triad the painter draws is the one the core tests check.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "render/camera3d.hpp"

namespace quilm::render3d {

// `rect_min`/`rect_max`: the viewport in points; the triad sits in its
// lower-left corner. Reads the camera only.
void draw_axis_triad_3d(ImDrawList& painter, ImVec2 rect_min, ImVec2 rect_max,
                        const Camera3D& camera);

// The square the triad's disc covers (its letters stay inside it), for
// overlays that must keep clear of it; the same for every camera.
ImRect axis_triad_rect(ImVec2 rect_min, ImVec2 rect_max);

}  // namespace quilm::render3d
