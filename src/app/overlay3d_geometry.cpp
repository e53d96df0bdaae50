// The 3D view's overlay geometry; see overlay3d_geometry.hpp.
#include "app/overlay3d_geometry.hpp"

#include <cmath>

#include "app/staging_labels.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"
#include "common/vecmath.hpp"

namespace quilm {

std::optional<glm::vec2> project_to_view(const Camera3D& camera, const ViewRect3D& rect,
                                         glm::vec3 point) {
    if (!all_finite(point)) return std::nullopt;
    const glm::vec2 size = rect.size();
    const std::optional<ScreenPoint3D> s = camera.project(point, size.x, size.y);
    // A finite world point can still give a screen coordinate that is not finite, so the result is
    // checked as well as the input.
    if (!s || !std::isfinite(s->x) || !std::isfinite(s->y)) return std::nullopt;
    // The camera works in coordinates local to the view. With rect.min at (100, 50), a projected
    // (20, 30) becomes (120, 80).
    return rect.min + glm::vec2(s->x, s->y);
}

float launch_arrow_length_3d(float speed_kms) {
    // Written so a speed that is not a number counts as none.
    const float s = speed_kms > 0.0f ? speed_kms : 0.0f;
    // The power below one compresses high speeds: 10 km/s gives about 16.7 cm, and the 42 cm cap
    // is reached near 64 km/s.
    return clampf(6.0f + 2.4f * std::pow(s, 0.65f), 6.0f, 42.0f);
}

LaunchArrow3D launch_arrow_3d(const ProjectileSpec& p) {
    constexpr float DEG = 0.017453292519943295f;
    const float v = (p.speed_kms > 0.0f ? p.speed_kms : 0.0f) * 0.1f;
    glm::vec3 dir{1.0f, 0.0f, 0.0f};
    // v is a tenth of the speed in km/s, so at or below 0.001 km/s the angle is ignored and the
    // arrow keeps +x.
    if (v > 0.0001f) dir = {std::cos(p.angle_deg * DEG), std::sin(p.angle_deg * DEG), 0.0f};
    LaunchArrow3D a;
    a.base = {p.x, p.y, 0.0f};
    a.tip = a.base + launch_arrow_length_3d(p.speed_kms) * dir;
    return a;
}

std::optional<LaunchArrowShape> launch_arrow_shape(const Camera3D& camera, const ViewRect3D& rect,
                                                   const ProjectileSpec& p) {
    const LaunchArrow3D a = launch_arrow_3d(p);
    const std::optional<glm::vec2> base = project_to_view(camera, rect, a.base);
    const std::optional<glm::vec2> tip = project_to_view(camera, rect, a.tip);
    // There is no clipping: one end that fails to project drops the whole arrow, label included.
    if (!base || !tip) return std::nullopt;
    LaunchArrowShape s;
    s.base = *base;
    s.tip = *tip;
    s.label_at = *tip + glm::vec2(8.0f, -6.0f);
    s.label = printf_string("%.2f km/s", static_cast<double>(p.speed_kms));
    return s;
}

std::optional<SlingPreviewShape> sling_preview_shape(const QuillmereApp& app,
                                                     const ViewRect3D& rect,
                                                     const gesture::Sling3D& sling,
                                                     glm::vec2 hover) {
    const glm::vec2 size = rect.size();
    // The pointer is made local to the view before it is cast onto the plane, the reverse of the
    // shift project_to_view adds on the way back.
    const glm::vec2 h = rect.local(hover);
    const glm::vec3 cur = app.camera_3d.screen_to_plane_z(h.x, h.y, size.x, size.y, sling.z);
    const std::optional<glm::vec2> a =
        project_to_view(app.camera_3d, rect, {sling.start.x, sling.start.y, sling.z});
    const std::optional<glm::vec2> b = project_to_view(app.camera_3d, rect, cur);
    if (!a || !b) return std::nullopt;
    SlingPreviewShape s;
    s.start = *a;
    s.end = *b;
    s.label_at = *b + glm::vec2(10.0f, -10.0f);
    // Worked out from world x and y rather than from the two screen ends, so the band's length on
    // screen does not enter the label.
    s.label = sling_label_3d(sling_projectile_3d(app, sling.start, {cur.x, cur.y}));
    return s;
}

glm::vec2 staging_banner_centre_3d(const ViewRect3D& rect, LiveTool tool) {
    return {(rect.min.x + rect.max.x) * 0.5f,
            rect.min.y + (tool == LiveTool::Interact ? 82.0f : 112.0f)};
}

ProbePanel3D probe_panel_3d(const ViewRect3D& rect, std::optional<glm::vec2> hud_top_left) {
    // Both edges are measured from the view's left side, so the panel stays 535 points wide
    // however narrow the view is.
    return probe_panel(rect.min.x + 100.0f, rect.min.x + 635.0f, rect.max.y, hud_top_left);
}

std::optional<glm::vec2> pinned_marker_3d(const Camera3D& camera, const ViewRect3D& rect,
                                          glm::vec3 position) {
    const std::optional<glm::vec2> s = project_to_view(camera, rect, position);
    if (!s) return std::nullopt;
    // Projection can succeed for a point outside the rectangle, so success alone does not mean the
    // marker is in view.
    const bool inside =
        s->x >= rect.min.x && s->x <= rect.max.x && s->y >= rect.min.y && s->y <= rect.max.y;
    if (!inside) return std::nullopt;
    return s;
}

}  // namespace quilm
