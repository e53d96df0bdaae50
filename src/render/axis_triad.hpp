// Layout of the orientation triad a 3D view shows in its lower-left corner:
// where each world axis points on screen for a camera, and the order the
// axes are painted in. Kept apart from any painter so the geometry can be
// checked without a GUI; the view paints the disc, segments and labels.
#pragma once

#include <array>

#include <glm/vec2.hpp>

#include "render/camera3d.hpp"
#include "render/pixel.hpp"

namespace quilm {

struct TriadAxis {
    char label = 'X';
    Rgb8u color{};
    glm::vec2 dir{0.0f};   // screen direction (x right, y down); length <= 1
    glm::vec2 tip{0.0f};   // segment end, points
    glm::vec2 text{0.0f};  // label centre, points
    float depth_key = 0;   // axis . forward; larger points away from the viewer
};

struct AxisTriad {
    glm::vec2 centre{0.0f};
    float disc_radius = 30.0f;
    Rgba8 disc_fill{12, 17, 27, 200};  // unmultiplied
    Rgb8u disc_outline{52, 68, 96};
    // Painting order: away-pointing axes first, so the axis nearest the
    // viewer lies on top; equal keys keep X, Y, Z.
    std::array<TriadAxis, 3> axes{};
};

// The triad of a viewport whose left edge is `left` and bottom edge
// `bottom` (points).
AxisTriad axis_triad_layout(const Camera3D& camera, float left, float bottom);

}  // namespace quilm
