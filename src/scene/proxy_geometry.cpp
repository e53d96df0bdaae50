// Boundary queries and contact tests on staging proxies. The predictor asks
// for contact at every sub-step of every close pair, so both functions stop
// at the first hit, allocate nothing, and bound their work by the outline
// sizes and a fixed blueprint search window. Contact is tested in layers,
// cheapest first: circle pairs in closed form, then one body's samples
// against the other's exact shape, and last the side crossings that catch
// thin polygons lying across each other with no sample inside.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/numeric.hpp"
#include "common/vecmath.hpp"
#include "scene/proxy.hpp"

namespace quilm {

namespace {

constexpr float ROW_PITCH = 0.8660254f;
constexpr float HALF_PI = 1.5707964f;

glm::vec2 to_local(glm::vec2 p, glm::vec2 axis) {
    return {p.x * axis.x + p.y * axis.y, -p.x * axis.y + p.y * axis.x};
}
glm::vec2 from_local(glm::vec2 l, glm::vec2 axis) {
    return {l.x * axis.x - l.y * axis.y, l.x * axis.y + l.y * axis.x};
}

glm::vec2 radial_dir(glm::vec2 p, float len) {
    return len > 1e-6f ? p / len : glm::vec2(1, 0);
}

ClosestBoundary query(const shape_geom::Circle& c, glm::vec2 p) {
    const float len = std::sqrt(length_sq(p));
    return {c.radius >= len, c.radius * radial_dir(p, len)};
}

ClosestBoundary query(const shape_geom::Ring& r, glm::vec2 p) {
    const float len = std::sqrt(length_sq(p));
    const glm::vec2 u = radial_dir(p, len);
    const bool inside = r.inner_radius <= len && len <= r.outer_radius;
    if (inside) {
        const float rho =
            (len - r.inner_radius < r.outer_radius - len) ? r.inner_radius : r.outer_radius;
        return {true, rho * u};
    }
    // Written out rather than clampf so a ring outside its contract (inner
    // above outer) still answers a finite point.
    const float rho =
        len < r.inner_radius ? r.inner_radius : (len > r.outer_radius ? r.outer_radius : len);
    return {false, rho * u};
}

ClosestBoundary query(const shape_geom::OrientedBox& b, glm::vec2 p) {
    const glm::vec2 l = to_local(p, b.axis);
    const float hx = b.half_extents.x, hy = b.half_extents.y;
    const bool inside = std::fabs(l.x) <= hx && std::fabs(l.y) <= hy;
    glm::vec2 r;
    if (inside) {
        const float ex = hx - std::fabs(l.x), ey = hy - std::fabs(l.y);
        r = ey <= ex ? glm::vec2(l.x, l.y >= 0 ? hy : -hy) : glm::vec2(l.x >= 0 ? hx : -hx, l.y);
    } else {
        r = {std::clamp(l.x, -std::fabs(hx), std::fabs(hx)),
             std::clamp(l.y, -std::fabs(hy), std::fabs(hy))};
    }
    return {inside, from_local(r, b.axis)};
}

// Newton on the parametric angle in the first quadrant, mirrored back.
ClosestBoundary query(const shape_geom::Ellipse& e, glm::vec2 p) {
    const glm::vec2 l = to_local(p, e.axis);
    const float a = e.semi_axes.x, b = e.semi_axes.y;
    const float qa = l.x / a, qb = l.y / b;
    const bool inside = qa * qa + qb * qb <= 1.0f;
    const float X = a * std::fabs(l.x), Y = b * std::fabs(l.y), E = a * a - b * b;
    float t = clampf(std::atan2(Y, X), 0.0f, HALF_PI);
    for (int i = 0; i < 6; ++i) {
        const float sn = std::sin(t), cs = std::cos(t);
        const float g = E * sn * cs - X * sn + Y * cs;
        const float gp = E * (cs * cs - sn * sn) - X * cs - Y * sn;
        if (!(std::fabs(gp) >= 1e-8f)) break;
        t = clampf(t - g / gp, 0.0f, HALF_PI);
    }
    const float sx = l.x < 0 ? -1.0f : 1.0f, sy = l.y < 0 ? -1.0f : 1.0f;
    return {inside, from_local({sx * a * std::cos(t), sy * b * std::sin(t)}, e.axis)};
}

ClosestBoundary query(const shape_geom::Polygon& poly, glm::vec2 p) {
    const std::vector<glm::vec2>& v = poly.points;
    if (v.size() < 3) return {false, p};
    bool inside = false;
    float best = std::numeric_limits<float>::infinity();
    glm::vec2 best_pt = v[0];
    std::size_t j = v.size() - 1;
    for (std::size_t i = 0; i < v.size(); j = i++) {
        const glm::vec2 A = v[j], B = v[i];
        if ((p.y < B.y) != (p.y < A.y)) {
            const float xs = (A.x - B.x) * (p.y - B.y) / (A.y - B.y + 1e-12f) + B.x;
            if (xs > p.x) inside = !inside;
        }
        const glm::vec2 e = B - A;
        const float t = clampf(((p.x - A.x) * e.x + (p.y - A.y) * e.y) / maxf(length_sq(e), 1e-12f),
                               0.0f, 1.0f);
        const glm::vec2 cand = A + t * e;
        const float d = length_sq(p - cand);
        if (d < best) {
            best = d;
            best_pt = cand;
        }
    }
    return {inside, best_pt};
}

ClosestBoundary query(const shape_geom::Blueprint& s, glm::vec2 p) {
    const PixelBlueprint& bp = s.blueprint;
    const glm::vec2 l = to_local(p, s.axis);
    const auto row = static_cast<std::int64_t>(
        saturating_cast<std::int32_t>(std::round(s.center_row - l.y / (ROW_PITCH * s.cell))));
    const auto col = static_cast<std::int64_t>(
        saturating_cast<std::int32_t>(std::round(s.center_col + l.x / s.cell)));
    // Cells a short list lacks read as empty rather than past its end.
    const auto rows = static_cast<std::int64_t>(bp.height);
    const auto cols = static_cast<std::int64_t>(bp.width);
    const std::size_t listed = bp.cells.size();
    const auto filled = [&](std::int64_t r, std::int64_t k) {
        const std::size_t i = static_cast<std::size_t>(r * cols + k);
        return i < listed && bp.cells[i].is_valid();
    };
    const bool inside = row >= 0 && row < rows && col >= 0 && col < cols && filled(row, col);

    const auto win =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(bp.width, bp.height)), 4, 12);
    float best = std::numeric_limits<float>::infinity();
    glm::vec2 best_pt{0, 0};
    for (std::int64_t r = std::max<std::int64_t>(row - win, 0); r <= std::min(row + win, rows - 1);
         ++r) {
        for (std::int64_t k = std::max<std::int64_t>(col - win, 0);
             k <= std::min(col + win, cols - 1); ++k) {
            if (!filled(r, k)) continue;
            const glm::vec2 c(
                (static_cast<float>(k) - s.center_col) * s.cell + ((r & 1) ? 0.5f * s.cell : 0.0f),
                (s.center_row - static_cast<float>(r)) * ROW_PITCH * s.cell);
            const float d = length_sq(c - l);
            if (d < best) {
                best = d;
                best_pt = c;
            }
        }
    }
    return {inside, from_local(best_pt, s.axis)};
}

// Shapes that answer in world-aligned offsets need no turning back; the
// turned ones did it in their own query.
ClosestBoundary to_world(ClosestBoundary local, glm::vec2 center) {
    local.point += center;
    return local;
}

// Whether a drawn body might be within tol of q: its cell under q is
// occupied or an occupied cell lies within a little more than tol. The full
// query scans a 25 x 25 window for the nearest cell; most samples of a
// sweep are nowhere near, and this rules them out from a few cells. It
// errs toward yes, and a yes goes through the full query, so answers are
// unchanged.
bool blueprint_may_touch(const shape_geom::Blueprint& s, glm::vec2 center, glm::vec2 q, float tol) {
    const PixelBlueprint& bp = s.blueprint;
    if (!(s.cell > 0) || !std::isfinite(s.cell)) return true;
    const glm::vec2 l = to_local(q - center, s.axis);
    const float lim = tol * 1.01f + 1e-4f;
    // Every cell of the grid lies in this box; far from it nothing can touch.
    const float x_lo = (0.0f - s.center_col) * s.cell,
                x_hi = (static_cast<float>(bp.width) - s.center_col) * s.cell;
    const float y_hi = s.center_row * ROW_PITCH * s.cell;
    const float y_lo = (s.center_row - static_cast<float>(bp.height)) * ROW_PITCH * s.cell;
    if (l.x < x_lo - lim || l.x > x_hi + lim || l.y < y_lo - lim || l.y > y_hi + lim) return false;
    const auto row = static_cast<std::int64_t>(
        saturating_cast<std::int32_t>(std::round(s.center_row - l.y / (ROW_PITCH * s.cell))));
    const auto col = static_cast<std::int64_t>(
        saturating_cast<std::int32_t>(std::round(s.center_col + l.x / s.cell)));
    const auto rows = static_cast<std::int64_t>(bp.height),
               cols = static_cast<std::int64_t>(bp.width);
    const std::size_t listed = bp.cells.size();
    const auto filled = [&](std::int64_t r, std::int64_t k) {
        const std::size_t i = static_cast<std::size_t>(r * cols + k);
        return i < listed && bp.cells[i].is_valid();
    };
    if (row >= 0 && row < rows && col >= 0 && col < cols && filled(row, col)) return true;
    const auto full =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(bp.width, bp.height)), 4, 12);
    // Only rows and columns whose cells could lie within lim, one spare each
    // way, and never beyond the window the full query searches.
    const float pitch = ROW_PITCH * s.cell;
    const std::int64_t r_lo = std::max<std::int64_t>(
        {floor_to_i32(s.center_row - (l.y + lim) / pitch) - 1, row - full, 0});
    const std::int64_t r_hi = std::min<std::int64_t>(
        {floor_to_i32(s.center_row - (l.y - lim) / pitch) + 2, row + full, rows - 1});
    const std::int64_t k_lo = std::max<std::int64_t>(
        {floor_to_i32(s.center_col + (l.x - lim) / s.cell) - 2, col - full, 0});
    const std::int64_t k_hi = std::min<std::int64_t>(
        {floor_to_i32(s.center_col + (l.x + lim) / s.cell) + 2, col + full, cols - 1});
    for (std::int64_t r = r_lo; r <= r_hi; ++r)
        for (std::int64_t k = k_lo; k <= k_hi; ++k) {
            if (!filled(r, k)) continue;
            const glm::vec2 c(
                (static_cast<float>(k) - s.center_col) * s.cell + ((r & 1) ? 0.5f * s.cell : 0.0f),
                (s.center_row - static_cast<float>(r)) * ROW_PITCH * s.cell);
            if (length_sq(c - l) <= lim * lim) return true;
        }
    return false;
}

bool touches(const BodyShapeGeom& shape, glm::vec2 center, glm::vec2 q, float tol_sq,
             glm::vec2& hit) {
    if (const auto* bp = std::get_if<shape_geom::Blueprint>(&shape.v))
        if (!blueprint_may_touch(*bp, center, q, std::sqrt(tol_sq))) return false;
    const ClosestBoundary cb = shape.closest_boundary_world(center, q);
    hit = cb.point;
    return cb.inside || length_sq(cb.point - q) <= tol_sq;
}

}  // namespace

ClosestBoundary BodyShapeGeom::closest_boundary_world(glm::vec2 center, glm::vec2 q) const {
    const glm::vec2 p = q - center;
    return std::visit([&](const auto& s) { return to_world(query(s, p), center); }, v);
}

std::optional<glm::vec2> collide_bodies(const BodyProxy& a, const BodyProxy& b, glm::vec2 ca,
                                        glm::vec2 cb) {
    const auto* circ_a = std::get_if<shape_geom::Circle>(&a.shape.v);
    const auto* circ_b = std::get_if<shape_geom::Circle>(&b.shape.v);
    if (circ_a && circ_b) {
        const glm::vec2 g = cb - ca;
        const float d2 = length_sq(g), d = std::sqrt(d2);
        const float rs = circ_a->radius + circ_b->radius;
        if (!(rs * rs >= d2)) return std::nullopt;
        return ca + minf(circ_a->radius, d) * (d > 1e-6f ? g / d : glm::vec2(1, 0));
    }
    if (circ_a || circ_b) {
        const float r = circ_a ? circ_a->radius : circ_b->radius;
        const glm::vec2 co = circ_a ? ca : cb;
        const BodyShapeGeom& other = circ_a ? b.shape : a.shape;
        const glm::vec2 cs = circ_a ? cb : ca;
        const ClosestBoundary q = other.closest_boundary_world(cs, co);
        if (q.inside || length_sq(q.point - co) <= r * r) return q.point;
        return std::nullopt;
    }
    const bool drawn = std::holds_alternative<shape_geom::Blueprint>(a.shape.v) ||
                       std::holds_alternative<shape_geom::Blueprint>(b.shape.v);
    const float tol = drawn ? 0.35f : 0.12f;
    const float tol_sq = tol * tol;
    glm::vec2 hit;
    for (glm::vec2 o : a.outline)
        if (touches(b.shape, cb, ca + o, tol_sq, hit)) return hit;
    for (glm::vec2 o : b.outline)
        if (touches(a.shape, ca, cb + o, tol_sq, hit)) return cb + o;
    for (const auto& [sa, ea] : a.edges) {
        const glm::vec2 a0 = ca + sa, da = ea - sa;
        for (const auto& [sb, eb] : b.edges) {
            const glm::vec2 b0 = cb + sb, db = eb - sb;
            const float den = da.x * db.y - da.y * db.x;
            if (!(std::fabs(den) >= 1e-8f)) continue;
            const glm::vec2 w = b0 - a0;
            const float t = (w.x * db.y - w.y * db.x) / den;
            const float u = (w.x * da.y - w.y * da.x) / den;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return a0 + t * da;
        }
    }
    return std::nullopt;
}

}  // namespace quilm
