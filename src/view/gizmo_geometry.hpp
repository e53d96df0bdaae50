// The staging gizmos' shapes as plain values: a body's outline (rotated
// rectangle, ellipse, wedge, circles) by its kind, the velocity arrows and
// the aiming line, the dashes of a predicted path and the impact mark. The
// outline functions write into a GizmoList, the frame's list of strokes in
// screen points, which the painter (staging_gizmos.cpp) only hands on to the
// GUI toolkit; so every place, width and colour is tested without a GUI.
//
// A GizmoList refuses what would draw nothing (a width of zero or less, a
// fully transparent colour, a circle without radius) and everything that is
// not finite: a hand-edited scene with a NaN position or size loses that
// body's marks, and the painter never sees a made-up coordinate.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "render/pixel.hpp"
#include "scene/scene.hpp"
#include "view/overlay_geometry.hpp"
#include "view/view2d_mapping.hpp"

namespace quilm {

// A line's width in points and its unmultiplied colour.
struct GizmoStroke {
    float width = 1.0f;
    Rgba8 color;
    bool visible() const { return width > 0.0f && color.a > 0; }
    friend bool operator==(const GizmoStroke&, const GizmoStroke&) = default;
};

namespace gizmo {
// A polyline through screen points, closed back to its first point or not.
struct Path {
    std::vector<glm::vec2> points;
    bool closed = true;
    GizmoStroke stroke;
};
struct Segment {
    glm::vec2 a{0.0f}, b{0.0f};
    GizmoStroke stroke;
};
// A circle's outline, no fill; radius in points.
struct Circle {
    glm::vec2 centre{0.0f};
    float radius = 0;
    GizmoStroke stroke;
};
// A filled disc; radius in points.
struct Dot {
    glm::vec2 centre{0.0f};
    float radius = 0;
    Rgba8 color;
};
// Monospace text whose box has its left-bottom corner at `left_bottom`.
struct Label {
    glm::vec2 left_bottom{0.0f};
    float size = 12.0f;  // points
    Rgba8 color;
    std::string text;
};
}  // namespace gizmo

using GizmoItem =
    std::variant<gizmo::Path, gizmo::Segment, gizmo::Circle, gizmo::Dot, gizmo::Label>;

// A frame's gizmos in painting order, in screen points.
struct GizmoList {
    std::vector<GizmoItem> items;

    void path(std::vector<glm::vec2> points, bool closed, GizmoStroke stroke);
    void segment(glm::vec2 a, glm::vec2 b, GizmoStroke stroke);
    void circle(glm::vec2 centre, float radius, GizmoStroke stroke);
    void dot(glm::vec2 centre, float radius, Rgba8 color);
    void label(glm::vec2 left_bottom, float size, Rgba8 color, std::string text);
};

// --- Outline primitives, in world cm: corners or samples of a shape
// centred on `centre` and turned by `angle_deg` counter-clockwise.

// (-W/2, -H/2), (W/2, -H/2), (W/2, H/2), (-W/2, H/2) of the local frame.
std::array<glm::vec2, 4> rot_box_corners(glm::vec2 centre, float w, float h, float angle_deg);
inline constexpr int ELLIPSE_OUTLINE_POINTS = 36;
// (a cos t, b sin t) at t = 2 pi k / 36.
std::array<glm::vec2, ELLIPSE_OUTLINE_POINTS> ellipse_points(glm::vec2 centre, float a, float b,
                                                             float angle_deg);
// The base of length H at local x = -W/2, the apex at (W/2, 0).
std::array<glm::vec2, 3> wedge_points(glm::vec2 centre, float w, float h, float angle_deg);

// The same shapes mapped to the screen and added as closed paths.
void draw_rot_box_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float w,
                          float h, float angle_deg, GizmoStroke stroke);
void draw_ellipse_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float a,
                          float b, float angle_deg, GizmoStroke stroke);
void draw_wedge_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float w, float h,
                        float angle_deg, GizmoStroke stroke);
// Radius in cm; drawn at radius times the zoom.
void draw_circle_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float radius,
                         GizmoStroke stroke);

// A body's outline by its kind, centred on `centre` (its own place, or
// where a preview puts it) and turned by its own angle. Rings and planets
// are circles and ignore the angle; a projectile turns along its heading.
void draw_target_outline(GizmoList& out, const ViewMapping2D& m, const TargetSpec& t,
                         glm::vec2 centre, GizmoStroke stroke);
void draw_projectile_outline(GizmoList& out, const ViewMapping2D& m, const ProjectileSpec& p,
                             glm::vec2 centre, GizmoStroke stroke);

// The occupied cell box of a drawn design, cm on the staging lattice
// (0.35 cm cells, 0.30310887 cm rows); none when no cell is occupied.
// Cells that a short list lacks count as empty.
std::optional<glm::vec2> blueprint_box_size(const PixelBlueprint& bp);

// --- Arrows, in world cm.

// A projectile's velocity arrow and aiming line: the tip lies one arrow
// length (arrow_length_cm of its speed) along its velocity, or along +x at
// rest; the aiming line runs on to 130 cm along its heading whatever its
// speed.
struct ProjectileArrow {
    glm::vec2 centre{0.0f}, tip{0.0f}, aim_end{0.0f};
};
ProjectileArrow projectile_arrow(const ProjectileSpec& p);
inline constexpr float AIM_LINE_CM = 130.0f;

// A drifting target's arrow tip; none for a target at rest.
std::optional<glm::vec2> target_arrow_tip(const TargetSpec& t);

// --- Paths and contacts.

// The dashes of a predicted path: the segments from point k to point k + 1
// for even k.
std::vector<std::array<glm::vec2, 2>> trail_dashes(std::span<const glm::vec2> trail);

// The mark of a contact at screen point `at`: a ring and an X, drawn only
// when the point lies in the view (its edges included).
void draw_impact_mark(GizmoList& out, glm::vec2 at, const ViewFrame2D& view);

}  // namespace quilm
