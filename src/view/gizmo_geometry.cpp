// The staging gizmos' shapes; see gizmo_geometry.hpp.
#include "view/gizmo_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/vecmath.hpp"
#include "view/view2d_input.hpp"

namespace quilm {
namespace {

// Radians per degree, pi/180: the angles reach these functions in degrees, while std::cos and
// std::sin take radians.
constexpr float DEG = 0.017453292519943295f;
constexpr float TWO_PI = 6.283185307179586f;
// The staging lattice of drawn designs: cell width and row pitch
// (0.35 cm times sqrt(3)/2).
constexpr float CELL_W = 0.35f;
constexpr float ROW_PITCH = 0.30310887f;
// A design with no occupied cell is still shown, as a square this wide.
constexpr float EMPTY_DESIGN_CM = 4.0f;

// A local point of a body turned by (c, s) and placed at `centre`.
glm::vec2 place(glm::vec2 centre, float c, float s, float lx, float ly) {
    // Rotates counter-clockwise about the local origin first, then shifts by `centre`; `c` and `s`
    // must be the cosine and sine of the same angle. For a quarter turn (c = 0, s = 1) the local
    // point (2, 0) lands at centre + (0, 2).
    return {centre.x + lx * c - ly * s, centre.y + lx * s + ly * c};
}

// Takes world points in outline order and hands their screen positions to GizmoList::path, which
// joins the last back to the first. That call also does the finite check, after the mapping, so
// one bad corner drops the whole outline.
template <std::size_t N>
void closed_path(GizmoList& out, const ViewMapping2D& m, const std::array<glm::vec2, N>& world,
                 GizmoStroke stroke) {
    // GizmoList::path tests this too; asking here spares the allocation and the mapping for a
    // stroke that draws nothing.
    if (!stroke.visible()) return;
    std::vector<glm::vec2> screen(N);
    for (std::size_t k = 0; k < N; ++k) screen[k] = m.to_screen(world[k]);
    out.path(std::move(screen), true, stroke);
}

glm::vec2 box_size_or_empty(const PixelBlueprint& bp) {
    return blueprint_box_size(bp).value_or(glm::vec2{EMPTY_DESIGN_CM});
}

const Rgba8 IMPACT_COLOR{255, 95, 75, 225};

}  // namespace

void GizmoList::path(std::vector<glm::vec2> points, bool closed, GizmoStroke stroke) {
    if (!stroke.visible() || points.size() < 2) return;
    // One point that is not finite rejects the whole path. Leaving out just that point would join
    // its neighbours and show a shape the body does not have.
    if (!std::all_of(points.begin(), points.end(), [](glm::vec2 p) { return all_finite(p); }))
        return;
    items.emplace_back(gizmo::Path{std::move(points), closed, stroke});
}

// Equal end points are accepted: the checks cover the stroke and finiteness, not the length.
void GizmoList::segment(glm::vec2 a, glm::vec2 b, GizmoStroke stroke) {
    if (!stroke.visible() || !all_finite(a) || !all_finite(b)) return;
    items.emplace_back(gizmo::Segment{a, b, stroke});
}

void GizmoList::circle(glm::vec2 centre, float radius, GizmoStroke stroke) {
    // "Not above zero" also turns away a NaN radius; an infinite one has no
    // outline to draw.
    if (!stroke.visible() || !all_finite(centre) || !(radius > 0.0f) || !std::isfinite(radius))
        return;
    items.emplace_back(gizmo::Circle{centre, radius, stroke});
}

// A disc has no stroke, so the alpha test stands in for GizmoStroke::visible(); the radius rules
// are those of circle().
void GizmoList::dot(glm::vec2 centre, float radius, Rgba8 color) {
    if (color.a == 0 || !all_finite(centre) || !(radius > 0.0f) || !std::isfinite(radius)) return;
    items.emplace_back(gizmo::Dot{centre, radius, color});
}

void GizmoList::label(glm::vec2 left_bottom, float size, Rgba8 color, std::string text) {
    if (color.a == 0 || text.empty() || !all_finite(left_bottom) || !(size > 0.0f) ||
        !std::isfinite(size))
        return;
    items.emplace_back(gizmo::Label{left_bottom, size, color, std::move(text)});
}

// The corners run round the box, so joining neighbours gives its four sides and no diagonal. With
// w = 4, h = 2 and 90 degrees about the origin, the first local corner (-2, -1) becomes (1, -2).
std::array<glm::vec2, 4> rot_box_corners(glm::vec2 centre, float w, float h, float angle_deg) {
    const float c = std::cos(angle_deg * DEG), s = std::sin(angle_deg * DEG);
    const float hw = 0.5f * w, hh = 0.5f * h;
    return {place(centre, c, s, -hw, -hh), place(centre, c, s, hw, -hh),
            place(centre, c, s, hw, hh), place(centre, c, s, -hw, hh)};
}

std::array<glm::vec2, ELLIPSE_OUTLINE_POINTS> ellipse_points(glm::vec2 centre, float a, float b,
                                                             float angle_deg) {
    const float c = std::cos(angle_deg * DEG), s = std::sin(angle_deg * DEG);
    std::array<glm::vec2, ELLIPSE_OUTLINE_POINTS> out;
    // The samples stand 10 degrees apart in t and stop at 350: a point at 360 would repeat the
    // first, which the closed path returns to anyway. At k = 9, t is a quarter turn and the local
    // point is (0, b).
    for (int k = 0; k < ELLIPSE_OUTLINE_POINTS; ++k) {
        const float t = TWO_PI * static_cast<float>(k) / static_cast<float>(ELLIPSE_OUTLINE_POINTS);
        out[static_cast<std::size_t>(k)] = place(centre, c, s, a * std::cos(t), b * std::sin(t));
    }
    return out;
}

// `centre` is the middle of the wedge's bounding box, halfway between base and apex, not the
// triangle's centroid, which lies w/6 nearer the base. The wedge therefore turns about the box's
// middle.
std::array<glm::vec2, 3> wedge_points(glm::vec2 centre, float w, float h, float angle_deg) {
    const float c = std::cos(angle_deg * DEG), s = std::sin(angle_deg * DEG);
    const float hw = 0.5f * w, hh = 0.5f * h;
    return {place(centre, c, s, -hw, -hh), place(centre, c, s, hw, 0.0f),
            place(centre, c, s, -hw, hh)};
}

void draw_rot_box_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float w,
                          float h, float angle_deg, GizmoStroke stroke) {
    closed_path(out, m, rot_box_corners(centre, w, h, angle_deg), stroke);
}

void draw_ellipse_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float a,
                          float b, float angle_deg, GizmoStroke stroke) {
    closed_path(out, m, ellipse_points(centre, a, b, angle_deg), stroke);
}

void draw_wedge_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float w, float h,
                        float angle_deg, GizmoStroke stroke) {
    closed_path(out, m, wedge_points(centre, w, h, angle_deg), stroke);
}

void draw_circle_outline(GizmoList& out, const ViewMapping2D& m, glm::vec2 centre, float radius,
                         GizmoStroke stroke) {
    // The centre goes through the full mapping, but a length has no position and takes just the
    // scale: 2 cm at a zoom of 10 gives 20 points.
    out.circle(m.to_screen(centre), radius * m.camera.zoom, stroke);
}

std::optional<glm::vec2> blueprint_box_size(const PixelBlueprint& bp) {
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return std::nullopt;
    // The bounds include both end cells, hence the + 1: columns 3 to 5 are three cells, 1.05 cm
    // wide, and a single occupied cell still has a size.
    const float cols = static_cast<float>(box->max_x - box->min_x + 1);
    const float rows = static_cast<float>(box->max_y - box->min_y + 1);
    return glm::vec2{cols * CELL_W, rows * ROW_PITCH};
}

// Dispatches on the target's kind at compile time. The last branch takes whatever kind is not
// named above it and reads its `blueprint`, so a new kind without that member fails to compile
// until it gets a branch of its own.
void draw_target_outline(GizmoList& out, const ViewMapping2D& m, const TargetSpec& t,
                         glm::vec2 centre, GizmoStroke stroke) {
    if (!stroke.visible()) return;
    const float angle = t.angle_deg;
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                draw_rot_box_outline(out, m, centre, k.width, k.height, angle, stroke);
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                draw_ellipse_outline(out, m, centre, k.rx, k.ry, angle, stroke);
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                draw_circle_outline(out, m, centre, k.outer_radius, stroke);
                // A wall that fills (nearly) the whole ring leaves no hole
                // worth a second line.
                const float inner = std::max(k.outer_radius - k.wall, 0.0f);
                // A wall thicker than the radius has already been clamped to a hole of zero. With
                // an outer radius of 5 and a wall of 4.9 the hole is 0.1 cm and one circle is
                // drawn; a wall of 4 leaves 1 cm and gives two.
                if (inner > 0.2f) draw_circle_outline(out, m, centre, inner, stroke);
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                draw_wedge_outline(out, m, centre, k.width, k.height, angle, stroke);
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                // The layer thicknesses add up to the box's width along local x: 1, 0.5 and 2 cm
                // make 3.5. With no layers the box collapses to a line of length `height`, which
                // GizmoList still accepts.
                float thickness = 0.0f;
                for (const ArmorLayer& layer : k.layers) thickness += layer.thickness;
                draw_rot_box_outline(out, m, centre, thickness, k.height, angle, stroke);
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                // The shells add up to the outer radius, and the boundaries between them are not
                // drawn. Without shells the radius is zero and GizmoList::circle refuses it.
                float radius = 0.0f;
                for (const PlanetShell& shell : k.shells) radius += shell.thickness;
                draw_circle_outline(out, m, centre, radius, stroke);
            } else {
                const glm::vec2 size = box_size_or_empty(k.blueprint);
                draw_rot_box_outline(out, m, centre, size.x, size.y, angle, stroke);
            }
        },
        t.kind);
}

// `size_a` is a full length along the heading, while `size_b` is a half height or radius; hence
// the doubled `size_b` for boxes and wedges and the halved `size_a` for the ellipse's semi-axis.
// With size_a = 6 and size_b = 1, a rod is 6 by 2 cm and an ellipse has semi-axes 3 and 1, filling
// the same box.
void draw_projectile_outline(GizmoList& out, const ViewMapping2D& m, const ProjectileSpec& p,
                             glm::vec2 centre, GizmoStroke stroke) {
    if (!stroke.visible()) return;
    const float angle = p.angle_deg;
    switch (p.shape.value) {
        case ProjectileShape::Blueprint: {
            // Two fallbacks differ here: with no design attached the box comes from the
            // projectile's own sizes, while an attached design without occupied cells gets the
            // empty-design square.
            const glm::vec2 size = p.blueprint ? box_size_or_empty(*p.blueprint)
                                               : glm::vec2{p.size_a, 2.0f * p.size_b};
            draw_rot_box_outline(out, m, centre, size.x, size.y, angle, stroke);
            return;
        }
        case ProjectileShape::Asteroid:
        case ProjectileShape::Sphere:
            draw_circle_outline(out, m, centre, p.size_b, stroke);
            return;
        case ProjectileShape::Ellipse:
            draw_ellipse_outline(out, m, centre, 0.5f * p.size_a, p.size_b, angle, stroke);
            return;
        case ProjectileShape::Ring: {
            draw_circle_outline(out, m, centre, p.size_b, stroke);
            // A larger core fraction means a smaller hole, and the clamp keeps both circles apart
            // at the extremes. With size_b = 2 and a fraction of 0.25 the inner radius is 1.5 cm;
            // with size_b = 1 and 0.85 it would be 0.15 and is raised to 0.2.
            const float core = std::clamp(p.core_fraction, 0.15f, 0.85f);
            draw_circle_outline(out, m, centre, std::max((1.0f - core) * p.size_b, 0.2f), stroke);
            return;
        }
        case ProjectileShape::Rod:
        case ProjectileShape::Slug:
        case ProjectileShape::Jet:
            draw_rot_box_outline(out, m, centre, p.size_a, 2.0f * p.size_b, angle, stroke);
            return;
        case ProjectileShape::Wedge:
            draw_wedge_outline(out, m, centre, p.size_a, 2.0f * p.size_b, angle, stroke);
            return;
    }
}

ProjectileArrow projectile_arrow(const ProjectileSpec& p) {
    const float a = p.angle_deg * DEG;
    const glm::vec2 heading{std::cos(a), std::sin(a)};
    // Written so a speed that is not a number counts as none.
    const float speed = p.speed_kms > 0.0f ? p.speed_kms : 0.0f;
    // `v` carries a tenth of the speed in km/s, and the 10 * len below restores it for
    // arrow_length_cm: 5 km/s gives len = 0.5 and an arrow for 5.
    const glm::vec2 v = speed * 0.1f * heading;
    const float v2 = length_sq(v);
    const float len = std::sqrt(v2);
    // The threshold guards the division by a zero length. It corresponds to 0.0001 km/s; at or
    // below that the arrow points along +x, while the aiming line still follows the heading.
    const glm::vec2 u = v2 > 1e-10f ? v / len : glm::vec2{1.0f, 0.0f};
    const glm::vec2 centre{p.x, p.y};
    return {centre, centre + u * arrow_length_cm(10.0f * len), centre + AIM_LINE_CM * heading};
}

std::optional<glm::vec2> target_arrow_tip(const TargetSpec& t) {
    const glm::vec2 v{t.vx, t.vy};
    const float v2 = length_sq(v);
    // Negated so that a NaN velocity also counts as rest. A velocity of (0.3, 0.4) has len = 0.5,
    // so the tip lies along (0.6, 0.8) at the arrow length for 5 km/s.
    if (!(v2 > 1e-10f)) return std::nullopt;
    const float len = std::sqrt(v2);
    return glm::vec2{t.x, t.y} + v / len * arrow_length_cm(10.0f * len);
}

std::vector<std::array<glm::vec2, 2>> trail_dashes(std::span<const glm::vec2> trail) {
    std::vector<std::array<glm::vec2, 2>> out;
    // Stepping by two leaves the gaps between dashes: five points give 0-1 and 2-3, and the
    // unpaired last point is dropped. The test adds to `k` because size() - 1 would wrap round on
    // an empty trail.
    for (std::size_t k = 0; k + 1 < trail.size(); k += 2) out.push_back({trail[k], trail[k + 1]});
    return out;
}

void draw_impact_mark(GizmoList& out, glm::vec2 at, const ViewFrame2D& view) {
    if (!view.contains(at)) return;  // a NaN point lies nowhere
    out.circle(at, 6.5f, {1.6f, IMPACT_COLOR});
    // The offsets are in screen points, so the mark keeps its size at any zoom. Each arm reaches
    // about 6.4 points from the centre, just within the ring's radius of 6.5.
    out.segment(at + glm::vec2{-4.5f, -4.5f}, at + glm::vec2{4.5f, 4.5f}, {1.5f, IMPACT_COLOR});
    out.segment(at + glm::vec2{-4.5f, 4.5f}, at + glm::vec2{4.5f, -4.5f}, {1.5f, IMPACT_COLOR});
}

}  // namespace quilm
