// Building staging proxies from target and projectile descriptions. The
// sample counts are fixed per kind (a 4 x 4 grid, a hexagonal disk of at
// most 81 candidates, 16 blueprint accumulators), so a proxy's cost does not
// grow with the body; only straight sides grow with their length, and those
// are capped per side. Every body keeps at least one mass node: the
// predictor divides by node sums, and an empty list would make a body
// massless without saying so.
#include "scene/proxy.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "common/numeric.hpp"

namespace quilm {

namespace {

constexpr float PI = 3.1415927f;
// Degrees to radians, pi / 180.
constexpr float DEG = 0.017453292f;
// Half the square root of 3: the distance between rows of a hexagonal lattice whose points are one
// unit apart.
constexpr float ROW_PITCH = 0.8660254f;
// Upper bound on the spacing of outline points along a straight side, until the cap per side takes
// over.
constexpr float TARGET_SIDE_STEP = 0.7f;
constexpr float PROJECTILE_SIDE_STEP = 0.65f;
// Raw radius of a drawn body with nothing drawn.
constexpr float EMPTY_BLUEPRINT_RADIUS = 2.828427f;

float rho0(MaterialId m) {
    return material_props(m).rho0;
}
// Ratio of gravitational to inertial mass; each node's mass is multiplied by it to get the node's
// pull.
float gfac(MaterialId m) {
    return gravity_factor(m.value);
}

// A cell holds material only when its code is in the table; cells a short
// list lacks read as empty (PixelBlueprint::cell).
bool occupied(MaterialId m) {
    return m.is_valid();
}

// Counter-clockwise rotation about the origin. The caller passes cosine and sine, so one body's
// outline, nodes and shape all share the same pair.
glm::vec2 turn(glm::vec2 p, float c, float s) {
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Sides in order, the last closing back to the first vertex; each corner is
// the first point of the side that starts there.
void sample_polygon(const std::vector<glm::vec2>& verts, float step, BodyProxy& out) {
    for (std::size_t i = 0; i < verts.size(); ++i) {
        const glm::vec2 a = verts[i], b = verts[(i + 1) % verts.size()];
        const glm::vec2 d = b - a;
        // Rounding up keeps the spacing at or below the step: a side of 5 at step 0.7 gives 7.14,
        // so 8 points 0.625 apart.
        std::size_t n =
            saturating_cast<std::uint32_t>(std::ceil(std::sqrt(d.x * d.x + d.y * d.y) / step));
        // A side of zero length still gives one point, which also keeps fn from being zero in the
        // division below.
        n = std::min(std::max<std::size_t>(n, 1), MAX_OUTLINE_POINTS_PER_SIDE);
        const float fn = static_cast<float>(n);
        for (std::size_t k = 0; k < n; ++k)
            out.outline.push_back(a + d * (static_cast<float>(k) / fn));
        // The exact side is stored whole, so the cap on points costs the edge list no accuracy.
        out.edges.emplace_back(a, b);
    }
}

// Keeps the order of the vertices, on which the sides built by sample_polygon depend.
std::vector<glm::vec2> turned_all(std::initializer_list<glm::vec2> local, float c, float s) {
    std::vector<glm::vec2> v;
    v.reserve(local.size());
    for (glm::vec2 p : local) v.push_back(turn(p, c, s));
    return v;
}

// Points about the body's own centre, starting on the +x axis. Unlike sample_polygon it adds no
// edges.
void circle_outline(float r, int count, BodyProxy& out) {
    for (int k = 0; k < count; ++k) {
        const float th = 2.0f * PI * static_cast<float>(k) / static_cast<float>(count);
        out.outline.emplace_back(r * std::cos(th), r * std::sin(th));
    }
}

// Spreads the mass evenly on one circle of radius mid. With equal shares the centre of mass stays
// at the origin, and finish gets a spread_sq of mid squared.
void ring_nodes(float mid, int count, float mass, float f, BodyProxy& out) {
    const float m = mass / static_cast<float>(count);
    for (int k = 0; k < count; ++k) {
        const float th = 2.0f * PI * static_cast<float>(k) / static_cast<float>(count);
        out.mass_nodes.push_back({mid * std::cos(th), mid * std::sin(th), m, f * m});
    }
}

// The occupied box's extent at the fixed drawing pitch, whatever dx is, so
// the broad tests do not change with the resolution level.
std::optional<float> occupied_box_radius(const PixelBlueprint& bp) {
    // Half the diagonal of the occupied box, or nothing for an empty drawing, so that the caller
    // picks the fallback. 30 rows by 40 columns give a = 4.55 and b = 7, so a radius of about
    // 8.35.
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return std::nullopt;
    // The bounds are inclusive, hence the + 1: a single occupied row has a height of 1, not 0.
    const float nr = static_cast<float>(box->max_y - box->min_y + 1);
    const float nc = static_cast<float>(box->max_x - box->min_x + 1);
    // 0.30310887 is 0.35 times the hexagonal row pitch, so rows lie closer together than columns.
    const float a = nr * 0.5f * 0.30310887f, b = nc * 0.5f * 0.35f;
    return std::sqrt(a * a + b * b);
}

// Must run after the mass nodes are in place, since it sums them. The mass is a divisor; both
// callers hold it above zero, at 1 for targets and 0.5 for projectiles.
void finish(BodyProxy& p, float mass, float raw_radius, float min_radius) {
    p.mass = mass;
    float g = 0, spread = 0;
    for (const MassNode& n : p.mass_nodes) {
        g += n.grav_mass;
        spread += n.mass * (n.x * n.x + n.y * n.y);
    }
    p.grav_mass = g;
    // Mean squared distance of the mass from the body's centre, taken before the centre is added,
    // as nodes are stored relative to it.
    p.spread_sq = spread / mass;
    // Written as a comparison so that a NaN radius fails it and falls back to the minimum.
    p.radius = raw_radius > min_radius ? raw_radius : min_radius;
}

}  // namespace

// Nodes sit at the middles of a 4 x 4 division of the box and are turned afterwards. For hw = 2
// the columns are at -1.5, -0.5, 0.5 and 1.5, so the outermost reach three quarters of the
// half-width.
std::vector<MassNode> sample_rect_mass_nodes(float hw, float hh, float m, float f, float c,
                                             float s) {
    std::vector<MassNode> nodes;
    nodes.reserve(16);
    const float mn = m / 16.0f;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) * (2.0f * hw / 4.0f) - hw;
            const float y = (static_cast<float>(j) + 0.5f) * (2.0f * hh / 4.0f) - hh;
            const glm::vec2 p = turn({x, y}, c, s);
            nodes.push_back({p.x, p.y, mn, f * mn});
        }
    }
    return nodes;
}

// Lays a hexagonal lattice over the disk, weights each point by the shell it falls in, then scales
// the weights to the requested mass. The shells must come innermost first with growing radii,
// because the first match wins.
std::vector<MassNode> sample_disk_mass_nodes(const std::vector<DiskShell>& shells, float radius,
                                             float mass) {
    const float r = maxf(radius, 0.5f);
    // The floor of 0.45 thins out small disks: r = 0.9 gives h = 0.45 and n = 2, so 25 candidates
    // instead of 81.
    const float h = maxf(r / 3.8f, 0.45f);
    // h >= r / 3.8 keeps n at 4; the clamp only guards infinities.
    const std::int32_t n = std::clamp(saturating_cast<std::int32_t>(std::ceil(r / h)), 0, 4);
    std::vector<MassNode> nodes;
    nodes.reserve(static_cast<std::size_t>((2 * n + 1) * (2 * n + 1)));
    for (std::int32_t j = -n; j <= n; ++j) {
        const float y = static_cast<float>(j) * ROW_PITCH * h;
        // Odd rows move by half a pitch. The test is against 0 because j % 2 is -1 for negative
        // odd rows.
        const float shift = (j % 2 != 0) ? 0.5f * h : 0.0f;
        for (std::int32_t k = -n; k <= n; ++k) {
            const float x = static_cast<float>(k) * h + shift;
            const float d = std::hypot(x, y);
            // Negated so that a NaN distance is dropped as well.
            if (!(d <= r)) continue;
            if (shells.empty()) {
                nodes.push_back({x, y, 1.0f, 1.0f});
                continue;
            }
            // Points beyond the outermost shell take that last shell, which happens when the
            // radius was raised above the shells' own.
            const DiskShell* sh = &shells.back();
            for (const DiskShell& cand : shells)
                if (cand.outer_radius >= d) {
                    // The comparison includes equality, so a point on a boundary belongs to the
                    // inner shell. With radii 1 and 3, d = 1 takes the first and d = 1.4 the
                    // second.
                    sh = &cand;
                    break;
                }
            nodes.push_back({x, y, sh->weight, sh->weight * sh->factor});
        }
    }
    float total = 0;
    for (const MassNode& nd : nodes) total += nd.mass;
    if (total > 0) {
        // The lattice weights are only relative. Weights of 2 and 6 for a mass of 40 give q = 5
        // and nodes of 10 and 30; the same factor on both fields keeps each node's gravity ratio.
        const float q = mass / total;
        for (MassNode& nd : nodes) {
            nd.mass *= q;
            nd.grav_mass *= q;
        }
    }
    // The centre point passes for a finite radius, so this covers the rest and puts the whole mass
    // at the centre.
    if (nodes.empty())
        nodes.push_back({0, 0, mass, mass * (shells.empty() ? 1.0f : shells.front().factor)});
    return nodes;
}

// One pass over the occupied box gathers both the outline cells and 16 regional sums. Results are
// relative to the box's middle and already turned by c and s; the caller adds the world position.
BodyProxy::BlueprintParts BodyProxy::build_blueprint_proxy(const PixelBlueprint& bp, float cell,
                                                           float c, float s, float mass) {
    BlueprintParts out;
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) {
        // An empty drawing still gets a small outline, a circle of radius 1.5 and one node with
        // the full mass, so later steps have something to work on.
        out.outline = {{1.5f, 0.0f}, {-1.5f, 0.0f}};
        out.shape.v = shape_geom::Circle{1.5f};
        out.mass_nodes = {{0, 0, mass, mass}};
        return out;
    }
    const std::size_t r0 = box->min_y, r1 = box->max_y, c0 = box->min_x, c1 = box->max_x;
    const float nr = static_cast<float>(r1 - r0 + 1), nc = static_cast<float>(c1 - c0 + 1);
    // The middle may fall between two columns: bounds 3..8 give 5.5. The division is done in float
    // to keep that half.
    const float center_col = static_cast<float>(c0 + c1) / 2.0f;
    const float center_row = static_cast<float>(r0 + r1) / 2.0f;

    // Density-weighted position sums, the weight itself, and the weight times the gravity factor,
    // for one of the 4 x 4 regions.
    struct Acc {
        float xw = 0, yw = 0, w = 0, gw = 0;
    };
    std::array<Acc, 16> acc{};
    float w_all = 0;
    // Positions outside the grid count as empty, so an occupied cell on the grid's border belongs
    // to the outline. Signed indices let the callers pass -1.
    const auto empty_at = [&](std::int64_t r, std::int64_t k) {
        if (r < 0 || k < 0 || r >= static_cast<std::int64_t>(bp.height) ||
            k >= static_cast<std::int64_t>(bp.width))
            return true;
        return !occupied(bp.cell(static_cast<std::size_t>(k), static_cast<std::size_t>(r)));
    };
    for (std::size_t r = r0; r <= r1; ++r) {
        for (std::size_t k = c0; k <= c1; ++k) {
            const MaterialId m = bp.cell(k, r);
            if (!occupied(m)) continue;
            // Odd rows are shifted by half a cell. Parity comes from the grid row, not the row
            // within the box, so cropping does not change the pattern.
            const float x =
                (static_cast<float>(k) - center_col) * cell + ((r & 1) ? 0.5f * cell : 0.0f);
            // Grid rows count downward while y points up, hence the reversed difference.
            const float y = (center_row - static_cast<float>(r)) * ROW_PITCH * cell;
            // Maps a row to one of four bands: in 10 rows, offset 5 gives band 2 and offset 9
            // gives 3.6, so band 3. The min guards against rounding up to 4, which would index
            // past the array.
            const int qr = std::min(floor_to_i32(static_cast<float>(r - r0) / nr * 4.0f), 3);
            const int qc = std::min(floor_to_i32(static_cast<float>(k - c0) / nc * 4.0f), 3);
            // Density alone serves as the weight; cells have equal area, which drops out when the
            // sums are scaled to the mass.
            const float w = rho0(m);
            Acc& a = acc[static_cast<std::size_t>(4 * qr + qc)];
            a.xw += x * w;
            a.yw += y * w;
            a.w += w;
            a.gw += gfac(m) * w;
            w_all += w;
            const auto ri = static_cast<std::int64_t>(r), ki = static_cast<std::int64_t>(k);
            // A cell is on the outline if one of its four direct grid neighbours is empty;
            // interior cells add mass but no outline point.
            if (empty_at(ri, ki - 1) || empty_at(ri, ki + 1) || empty_at(ri - 1, ki) ||
                empty_at(ri + 1, ki))
                out.outline.push_back(turn({x, y}, c, s));
        }
    }
    if (out.outline.size() > MAX_BLUEPRINT_OUTLINE) {
        // Rounds up so the thinned list fits: one point more than twice the cap gives a step of 3,
        // not 2.
        const std::size_t step =
            (out.outline.size() + MAX_BLUEPRINT_OUTLINE - 1) / MAX_BLUEPRINT_OUTLINE;
        std::size_t kept = 0;
        // Compacts in place. The write index never passes the read index, so no point is
        // overwritten before it is read.
        for (std::size_t i = 0; i < out.outline.size(); i += step)
            out.outline[kept++] = out.outline[i];
        out.outline.resize(kept);
    }
    // Scales density sums to mass. A zero total leaves the regions without weight, so all are
    // skipped and the single-node fallback below applies.
    const float q = w_all > 0 ? mass / w_all : 1.0f;
    for (const Acc& a : acc) {
        // Regions without material produce no node, which also avoids a division by zero in the
        // next step.
        if (!(a.w > 0)) continue;
        const glm::vec2 p = turn({a.xw / a.w, a.yw / a.w}, c, s);
        out.mass_nodes.push_back({p.x, p.y, q * a.w, q * a.gw});
    }
    if (out.mass_nodes.empty()) out.mass_nodes = {{0, 0, mass, mass}};
    // The shape gets the rotation, pitch and middle as separate values beside the grid, unlike the
    // outline and nodes, which are already turned.
    out.shape.v = shape_geom::Blueprint{bp, {c, s}, cell, center_col, center_row};
    return out;
}

// The second argument is unused, so the result does not vary with the cell size passed. The
// visitor fills outline, nodes and shape relative to the body's centre and returns the raw
// bounding radius, which finish then completes.
BodyProxy BodyProxy::from_target(const TargetSpec& body, float /*dx*/) {
    BodyProxy p;
    const float m = maxf(body.estimate_mass(), 1.0f);
    const float c = std::cos(body.angle_deg * DEG), s = std::sin(body.angle_deg * DEG);
    const float raw = std::visit(
        [&](const auto& k) -> float {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                const float hw = k.width / 2, hh = k.height / 2;
                const std::vector<glm::vec2> v =
                    turned_all({{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}, c, s);
                sample_polygon(v, TARGET_SIDE_STEP, p);
                p.mass_nodes = sample_rect_mass_nodes(hw, hh, m, gfac(k.material), c, s);
                p.shape.v = shape_geom::OrientedBox{{c, s}, {hw, hh}};
                return 0.5f * std::sqrt(k.width * k.width + k.height * k.height);
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                for (int i = 0; i < 32; ++i) {
                    const float th = 2.0f * PI * static_cast<float>(i) / 32.0f;
                    p.outline.push_back(turn({k.rx * std::cos(th), k.ry * std::sin(th)}, c, s));
                }
                const float f = gfac(k.material);
                // Points lie 0.45 semi-axes apart, so the outermost kept are at 0.9. Once both
                // axes are large enough for the 0.5 floor not to apply, 13 of the 25 candidates
                // fall inside and each takes m / 13.
                const float sx = maxf(0.45f * k.rx, 0.5f), sy = maxf(0.45f * k.ry, 0.5f);
                std::vector<glm::vec2> pts;
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i) {
                        const float x = static_cast<float>(i) * sx, y = static_cast<float>(j) * sy;
                        const float ex = x / k.rx, ey = y / k.ry;
                        if (ex * ex + ey * ey <= 1.0f) pts.push_back(turn({x, y}, c, s));
                    }
                // A zero semi-axis makes even the centre test 0/0; the body
                // still has its mass, so it keeps it at the centre.
                if (pts.empty()) pts.push_back({0, 0});
                const float mn = m / static_cast<float>(pts.size());
                for (glm::vec2 q : pts) p.mass_nodes.push_back({q.x, q.y, mn, f * mn});
                p.shape.v = shape_geom::Ellipse{{c, s}, {k.rx, k.ry}};
                return maxf(k.rx, k.ry);
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                // A wall thicker than the radius gives an inner radius of 0, a full disk. Radius
                // 10 with wall 2 gives 8, and the nodes sit midway, at 9.
                const float r = k.outer_radius, ri = maxf(r - k.wall, 0.0f);
                circle_outline(r, 24, p);
                ring_nodes((r + ri) / 2, 16, m, gfac(k.material), p);
                p.shape.v = shape_geom::Ring{ri, r};
                return r;
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                const float a = maxf(k.width / 2, 1.0f), b = maxf(k.height / 2, 1.0f);
                std::vector<glm::vec2> v = turned_all({{-a, -b}, {a, 0}, {-a, b}}, c, s);
                sample_polygon(v, TARGET_SIDE_STEP, p);
                // A triangle's centroid is the mean of its corners: (-a + a - a) / 3 = -a / 3, so
                // the single node lies behind the body's centre.
                const glm::vec2 cen = turn({-a / 3, 0}, c, s);
                p.mass_nodes = {{cen.x, cen.y, m, gfac(k.material) * m}};
                // The vertices are moved out here, so sampling has to come first.
                p.shape.v = shape_geom::Polygon{std::move(v)};
                return 0.5f * std::sqrt(k.width * k.width + k.height * k.height);
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                float t = 0;
                for (const ArmorLayer& l : k.layers) t += l.thickness;
                const float hx = t / 2, hy = k.height / 2;
                const std::vector<glm::vec2> v =
                    turned_all({{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}, c, s);
                sample_polygon(v, TARGET_SIDE_STEP, p);
                // Layers are stacked along local x from the left face. Thicknesses 2 and 4 start
                // at -3 and have their middles at -2 and 1.
                float x0 = -t / 2;
                for (const ArmorLayer& l : k.layers) {
                    const float xi = x0 + l.thickness / 2;
                    // Each layer's area times its density, split over four nodes, so the mass sits
                    // at the layer's own depth rather than being averaged over the stack.
                    const float mn = k.height * l.thickness * rho0(l.material) / 4;
                    for (int j = 0; j < 4; ++j) {
                        const glm::vec2 q =
                            turn({xi, (static_cast<float>(j) + 0.5f) * k.height / 4 - k.height / 2},
                                 c, s);
                        p.mass_nodes.push_back({q.x, q.y, mn, gfac(l.material) * mn});
                    }
                    x0 += l.thickness;
                }
                if (p.mass_nodes.empty()) p.mass_nodes = {{0, 0, m, m}};
                p.shape.v = shape_geom::OrientedBox{{c, s}, {hx, hy}};
                return 0.5f * std::sqrt(k.height * k.height + t * t);
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                // Two radii are kept: thin shells are drawn at least 0.5 thick, while the bounding
                // radius uses the true sum. Thicknesses 0.2 and 3 give 3.2 true and 3.5 drawn.
                float true_r = 0, drawn_r = 0;
                std::vector<DiskShell> shells;
                for (const PlanetShell& sh : k.shells) {
                    true_r += sh.thickness;
                    drawn_r += maxf(sh.thickness, 0.5f);
                    // Running outer radii from the core outward, the order sample_disk_mass_nodes
                    // needs.
                    shells.push_back({drawn_r, rho0(sh.material), gfac(sh.material)});
                }
                const float rp = maxf(drawn_r, 1.0f);
                circle_outline(rp, 24, p);
                p.mass_nodes = sample_disk_mass_nodes(shells, rp, m);
                p.shape.v = shape_geom::Circle{rp};
                return maxf(true_r, 1.0f);
            } else {
                BlueprintParts parts =
                    build_blueprint_proxy(k.blueprint, BLUEPRINT_CELL_CM, c, s, m);
                p.outline = std::move(parts.outline);
                p.shape = std::move(parts.shape);
                p.mass_nodes = std::move(parts.mass_nodes);
                // The fallback covers a drawing without material, for which there is no box.
                return maxf(occupied_box_radius(k.blueprint).value_or(EMPTY_BLUEPRINT_RADIUS),
                            1.0f);
            }
        },
        body.kind);
    p.center = {body.x, body.y};
    p.velocity = {body.vx, body.vy};
    p.is_projectile = false;
    finish(p, m, raw, 0.6f);
    return p;
}

// Each shape sets three things before finish runs: the mass, the raw radius and the geometry. The
// cell-size argument is unused.
BodyProxy BodyProxy::from_projectile(const ProjectileSpec& body, float /*dx*/) {
    BodyProxy p;
    const float c = std::cos(body.angle_deg * DEG), s = std::sin(body.angle_deg * DEG);
    const float f = gfac(body.material), rho = rho0(body.material);
    // Two floors on the same half-height: w goes into the mass formulas, b into the outline and
    // nodes. For size_b of 0.45 or more they are equal.
    const float w = maxf(body.size_b, 0.4f), b = maxf(body.size_b, 0.45f);
    const float len = body.size_a, cf = body.core_fraction;
    const float long_radius = std::hypot(len / 2, body.size_b);

    const auto box_body = [&](float m) {
        // The drawn half-length is held at 1 or more, but the mass passed in still comes from the
        // real length.
        const float h = maxf(len / 2, 1.0f);
        sample_polygon(turned_all({{-h, -b}, {h, -b}, {h, b}, {-h, b}}, c, s), PROJECTILE_SIDE_STEP,
                       p);
        p.mass_nodes = sample_rect_mass_nodes(h, b, m, f, c, s);
        p.shape.v = shape_geom::OrientedBox{{c, s}, {h, b}};
    };
    const auto polygon_body = [&](std::vector<glm::vec2> v) {
        // Sampling must precede the move, which empties the vertex list.
        sample_polygon(v, PROJECTILE_SIDE_STEP, p);
        p.shape.v = shape_geom::Polygon{std::move(v)};
    };

    float m = 0, raw = 0;
    switch (body.shape.value) {
        case ProjectileShape::Blueprint:
            if (body.blueprint) {
                const PixelBlueprint& bp = *body.blueprint;
                float sum = 0;
                // Sums over the whole grid; 0.1225 is the square of 0.35. A thousand cells of
                // density 8 give 980.
                for (MaterialId cell : bp.grid_cells())
                    if (occupied(cell)) sum += rho0(cell) * 0.1225f;
                m = maxf(maxf(sum, 1.0f), 0.5f);
                BlueprintParts parts = build_blueprint_proxy(bp, BLUEPRINT_CELL_CM, c, s, m);
                p.outline = std::move(parts.outline);
                p.shape = std::move(parts.shape);
                p.mass_nodes = std::move(parts.mass_nodes);
                raw = occupied_box_radius(bp).value_or(EMPTY_BLUEPRINT_RADIUS);
            } else {
                m = maxf(2 * len * w * rho, 0.5f);
                box_body(m);
                raw = long_radius;
            }
            break;
        case ProjectileShape::Slug:
            // The length times the full height 2w is the box's area; w is a half-height.
            m = maxf(2 * len * w * rho, 0.5f);
            box_body(m);
            raw = long_radius;
            break;
        case ProjectileShape::Asteroid: {
            // The clamp keeps both core and crust present. A fraction of 0.5 with w = 4 gives rc =
            // 2, so the core has a quarter of the area.
            const float rc = clampf(cf, 0.1f, 0.9f) * w;
            const MaterialId core = body.core_material;
            m = maxf(PI * ((w * w - rc * rc) * rho + rc * rc * rho0(core)), 0.5f);
            const float r = b;
            circle_outline(r, 20, p);
            // The node layout clamps the fraction more tightly than the mass formula. That alters
            // the distribution only, since the nodes are rescaled to m.
            const float rc2 = maxf(clampf(cf, 0.15f, 0.85f) * r, 0.4f);
            p.mass_nodes =
                sample_disk_mass_nodes({{rc2, rho0(core), gfac(core)}, {r, rho, f}}, r, m);
            p.shape.v = shape_geom::Circle{r};
            raw = body.size_b;
            break;
        }
        case ProjectileShape::Sphere:
            m = maxf(PI * w * w * rho, 0.5f);
            circle_outline(b, 20, p);
            p.mass_nodes = sample_disk_mass_nodes({{b, rho, f}}, b, m);
            p.shape.v = shape_geom::Circle{b};
            raw = body.size_b;
            break;
        case ProjectileShape::Ellipse: {
            // Pi / 2 times len times w equals pi times the two semi-axes len / 2 and w.
            m = maxf(1.5707964f * len * w * rho, 0.5f);
            const float a = maxf(len / 2, 1.0f);
            for (int k = 0; k < 24; ++k) {
                const float th = 2.0f * PI * static_cast<float>(k) / 24.0f;
                p.outline.push_back(turn({a * std::cos(th), b * std::sin(th)}, c, s));
            }
            // Shrinking the box to 0.75 puts its corner nodes at 0.5625 of each semi-axis, which
            // is inside the ellipse.
            p.mass_nodes = sample_rect_mass_nodes(0.75f * a, 0.75f * b, m, f, c, s);
            p.shape.v = shape_geom::Ellipse{{c, s}, {a, b}};
            raw = long_radius;
            break;
        }
        case ProjectileShape::Ring: {
            // The fraction is the wall's share of the radius, and its cap of 0.9 keeps a hole.
            // With 0.25 and w = 4 the hole has radius 3.
            const float ri = maxf((1 - clampf(cf, 0.1f, 0.9f)) * w, 0.0f);
            m = maxf(PI * (w * w - ri * ri) * rho, 0.5f);
            const float r = b, ri2 = maxf((1 - clampf(cf, 0.15f, 0.85f)) * r, 0.0f);
            circle_outline(r, 20, p);
            ring_nodes((r + ri2) / 2, 12, m, f, p);
            p.shape.v = shape_geom::Ring{ri2, r};
            raw = body.size_b;
            break;
        }
        case ProjectileShape::Rod: {
            m = maxf(1.8f * len * w * rho, 0.5f);
            const float h = maxf(len / 2, 2.0f);
            // A flared tail at -h narrows to the shaft by -0.72h, and the nose tapers from 0.58h
            // to a blunt end.
            polygon_body(turned_all({{-h, 2.15f * b},
                                     {-0.72f * h, b},
                                     {0.58f * h, b},
                                     {h, 0.18f * b},
                                     {h, -0.18f * b},
                                     {0.58f * h, -b},
                                     {-0.72f * h, -b},
                                     {-h, -2.15f * b}},
                                    c, s));
            p.mass_nodes = sample_rect_mass_nodes(0.85f * h, b, m, f, c, s);
            raw = long_radius;
            break;
        }
        case ProjectileShape::Wedge: {
            // The triangle's area: base 2w times length, halved.
            m = maxf(len * w * rho, 0.5f);
            const float a = maxf(len / 2, 1.0f);
            polygon_body(turned_all({{-a, -b}, {a, 0}, {-a, b}}, c, s));
            const glm::vec2 cen = turn({-a / 3, 0}, c, s);
            p.mass_nodes = {{cen.x, cen.y, m, f * m}};
            raw = long_radius;
            break;
        }
        case ProjectileShape::Jet:
        // Shape values without a case of their own are built as a jet, so m and raw get set for
        // them too.
        default: {
            m = maxf(2 * len * w * rho, 0.5f);
            const float h = maxf(len / 2, 3.0f);
            // A trapezoid, wider at the tail, 1.45b, than at the front, 0.8b.
            polygon_body(turned_all(
                {{-h, 1.45f * b}, {h, 0.8f * b}, {h, -0.8f * b}, {-h, -1.45f * b}}, c, s));
            p.mass_nodes = sample_rect_mass_nodes(0.85f * h, b, m, f, c, s);
            raw = long_radius;
            break;
        }
    }
    p.center = {body.x, body.y};
    // The factor 0.1 turns km/s into cm per microsecond, so 20 becomes 2. Negative speeds are held
    // at zero, and the direction is the body's own axis.
    p.velocity = 0.1f * maxf(body.speed_kms, 0.0f) * glm::vec2(c, s);
    p.is_projectile = true;
    finish(p, m, maxf(raw, 0.8f), 0.8f);
    return p;
}

}  // namespace quilm
