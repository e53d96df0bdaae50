// A drawn design becomes one body on the world's hexagonal lattice. The
// design has one size in the world whatever the particle spacing (a column
// 0.35 cm wide, rows 0.30310887 cm apart, odd rows shifted half a column),
// so its outline, its proxy, its 3D build and its particles agree, and an
// experiment run at another resolution is the same experiment. Each lattice
// point of the world's spacing looks up the design cell under it; at the
// spacing of the drawing itself (0.35 cm) point and cell coincide, so the
// body is exactly one particle per occupied cell, in row order from the top.
//
// Only interior cells of inert materials are jittered: a surface keeps its
// exact outline, and explosive trains and fuzes keep the spacing their
// detonation depends on. Lattice row parity is that of the index, which at
// the drawing's own spacing is the grid row, so a design keeps its
// staggering wherever it is drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/numeric.hpp"
#include "scene/blueprint.hpp"
#include "scene/body_spawn.hpp"
#include "scene/build_world3d.hpp"
#include "sim/world2d.hpp"

namespace quilm {

namespace {

constexpr float ROW_PITCH = 0.8660254f;
constexpr float HALF_CELL_CM = 0.5f * BLUEPRINT_CELL_CM;
// The rescue priority of every material that is no fuze, liner or explosive.
constexpr int PLAIN_PRIORITY = 1;

// The drawn-body mix: two odd multipliers spread column and row over the
// whole word before the body id enters the high half.
std::uint64_t cell_hash(std::uint64_t c, std::uint64_t r, std::uint16_t body) {
    std::uint64_t h = (c * 0x9E3779B97F4A7C15ull) ^ (r * 0xBF58476D1CE4E5B9ull) ^
                      (static_cast<std::uint64_t>(body) << 32);
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

// A cell holds material only when its code names one; anything else, like a
// cell off the grid or past a short list, is empty.
MaterialId material_at(const PixelBlueprint& bp, std::int64_t c, std::int64_t r) {
    if (c < 0 || r < 0 || c > std::numeric_limits<std::int32_t>::max() ||
        r > std::numeric_limits<std::int32_t>::max())
        return blueprint_cell_empty;
    const MaterialId m = bp.get(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    return m.is_valid() ? m : blueprint_cell_empty;
}

bool interior_cell(const PixelBlueprint& bp, std::int64_t c, std::int64_t r, MaterialId m) {
    return material_at(bp, c, r) == m && material_at(bp, c - 1, r) == m &&
           material_at(bp, c + 1, r) == m && material_at(bp, c, r - 1) == m &&
           material_at(bp, c, r + 1) == m;
}

// Local place of a design cell's centre; row 0 lies highest.
float cell_x(float cc, std::int64_t c, std::int64_t r) {
    return (static_cast<float>(c) - cc) * BLUEPRINT_CELL_CM + ((r & 1) ? HALF_CELL_CM : 0.0f);
}
float cell_y(float cr, std::int64_t r) {
    return (cr - static_cast<float>(r)) * BLUEPRINT_ROW_CM;
}

// Held to 32 bits, so a spare index added in 64 bits cannot overflow.
std::int64_t floor_i64(float x) {
    return saturating_cast<std::int32_t>(std::floor(x));
}
std::int64_t ceil_i64(float x) {
    return saturating_cast<std::int32_t>(std::ceil(x));
}

// One body's lattice: the design, its occupied box in cell units, and the
// range of lattice indices whose points can reach it.
struct Layout {
    const PixelBlueprint& bp;
    CellBounds box;
    float dx;
    float cc, cr;  // centre of the occupied box, cells
    std::int64_t c_lo, c_hi, r_lo, r_hi;
    // Where the spacing is coarser than a cell a point stands for more than
    // one cell; then the thin-feature rescue runs over its footprint.
    bool rescue;
    float half_w, half_h;  // the footprint of one lattice point, cm
};

Layout layout_of(const PixelBlueprint& bp, const CellBounds& box, float dx) {
    Layout l{bp, box, dx, 0, 0, 0, 0, 0, 0, false, 0, 0};
    l.cc = static_cast<float>(box.min_x + box.max_x) * 0.5f;
    l.cr = static_cast<float>(box.min_y + box.max_y) * 0.5f;
    const float hw = static_cast<float>(box.max_x - box.min_x + 1) * HALF_CELL_CM;
    const float hh = static_cast<float>(box.max_y - box.min_y + 1) * 0.5f * BLUEPRINT_ROW_CM;
    // One spare index each way covers the odd-row shift and the footprint
    // of a point just beyond the box.
    const float nx = hw / dx, ny = hh / (ROW_PITCH * dx);
    l.c_lo = floor_i64(l.cc - nx) - 1;
    l.c_hi = ceil_i64(l.cc + nx) + 1;
    l.r_lo = floor_i64(l.cr - ny) - 1;
    l.r_hi = ceil_i64(l.cr + ny) + 1;
    l.rescue = dx > BLUEPRINT_CELL_CM;
    l.half_w = 0.5f * dx;
    l.half_h = 0.5f * ROW_PITCH * dx;
    return l;
}

std::uint64_t lattice_points(const Layout& l) {
    const std::uint64_t cols = static_cast<std::uint64_t>(l.c_hi - l.c_lo + 1);
    const std::uint64_t rows = static_cast<std::uint64_t>(l.r_hi - l.r_lo + 1);
    if (cols > MAX_BODY_LATTICE_POINTS || rows > MAX_BODY_LATTICE_POINTS)
        return MAX_BODY_LATTICE_POINTS + 1;
    return cols * rows;
}

// Lattice point (c, r) of the world's spacing, in the body's frame: the
// formulas of the drawing itself, with dx for its pitch.
float lattice_x(const Layout& l, std::int64_t c, std::int64_t r) {
    return (static_cast<float>(c) - l.cc) * l.dx + ((r & 1) ? 0.5f * l.dx : 0.0f);
}
float lattice_y(const Layout& l, std::int64_t r) {
    return (l.cr - static_cast<float>(r)) * ROW_PITCH * l.dx;
}

// The design cell under a local point: the row whose band holds it, then
// the column of that row (odd rows are shifted half a column).
std::int64_t sample_row(const Layout& l, float ly) {
    return nint_i32(l.cr - ly / BLUEPRINT_ROW_CM);
}
std::int64_t sample_col(const Layout& l, float lx, std::int64_t row) {
    return nint_i32(l.cc + (lx - ((row & 1) ? HALF_CELL_CM : 0.0f)) / BLUEPRINT_CELL_CM);
}

// The thin-feature rescue of a point coarser than a cell. The point stands
// for its own lattice cell, its footprint (dx wide, 0.866 dx high), and the
// design cells whose centres lie in that footprint are exactly the cells no
// other point samples: a neighbouring point is at least dx along its row or
// 0.866 dx across, more than half a footprint plus half a cell once dx
// exceeds the cell. So only those cells are looked at, never a wider
// neighbourhood, and the rescue can only bring in a cell that would
// otherwise have no particle at all.
//
// Of them, only a higher rescue priority wins (a fuze over a liner or an
// explosive, those over any other material): the point keeps its own cell
// unless such a cell lies in its footprint, and an empty point takes one.
// Those are the parts whose continuity decides how a warhead works (a gap
// in a fuze train can stop the detonation, a liner with holes forms a
// broken jet), so a
// one-cell fuze, liner or explosive layer stays unbroken at the point
// spacing. Plain materials are not rescued into empty points: filling every
// empty point that touches the body, as the 3D rescue does, would lay a rim
// of extra particles around every drawn body, which then grows by half a
// point on each side and gains up to a tenth of its mass at the coarsest
// level. What the rescue adds is confined to the rims of those few
// features.
MaterialId rescued(const Layout& l, float lx, float ly, MaterialId m) {
    int p = rescue_priority(m);
    const std::int64_t r_first =
        std::max<std::int64_t>(floor_i64(l.cr - (ly + l.half_h) / BLUEPRINT_ROW_CM),
                               static_cast<std::int64_t>(l.box.min_y));
    const std::int64_t r_last =
        std::min<std::int64_t>(ceil_i64(l.cr - (ly - l.half_h) / BLUEPRINT_ROW_CM),
                               static_cast<std::int64_t>(l.box.max_y));
    for (std::int64_t r = r_first; r <= r_last; ++r) {
        if (std::fabs(cell_y(l.cr, r) - ly) > l.half_h) continue;
        const float shift = (r & 1) ? HALF_CELL_CM : 0.0f;
        const std::int64_t c_first =
            std::max<std::int64_t>(floor_i64(l.cc + (lx - l.half_w - shift) / BLUEPRINT_CELL_CM),
                                   static_cast<std::int64_t>(l.box.min_x));
        const std::int64_t c_last =
            std::min<std::int64_t>(ceil_i64(l.cc + (lx + l.half_w - shift) / BLUEPRINT_CELL_CM),
                                   static_cast<std::int64_t>(l.box.max_x));
        for (std::int64_t c = c_first; c <= c_last; ++c) {
            if (std::fabs(cell_x(l.cc, c, r) - lx) > l.half_w) continue;
            const MaterialId n = material_at(l.bp, c, r);
            const int q = rescue_priority(n);
            if (q > p && q > PLAIN_PRIORITY) {
                m = n;
                p = q;
            }
        }
    }
    return m;
}

// Visits the lattice row by row from the top, each row left to right, and
// hands every point that takes a material to `emit` (lattice indices, the
// local place, the material and the design cell under the point); stops
// when emit says so.
template <class Emit>
void for_each_point(const Layout& l, Emit&& emit) {
    for (std::int64_t r = l.r_lo; r <= l.r_hi; ++r) {
        const float ly = lattice_y(l, r);
        const std::int64_t row = sample_row(l, ly);
        for (std::int64_t c = l.c_lo; c <= l.c_hi; ++c) {
            const float lx = lattice_x(l, c, r);
            const std::int64_t col = sample_col(l, lx, row);
            MaterialId m = material_at(l.bp, col, row);
            if (l.rescue) m = rescued(l, lx, ly, m);
            if (!m.is_valid()) continue;
            if (!emit(c, r, lx, ly, m, col, row)) return;
        }
    }
}

}  // namespace

SpawnResult PixelBlueprint::spawn_into(ContinuumWorld& world, glm::vec2 pos, float angle,
                                       glm::vec2 vel, float temperature,
                                       std::size_t particle_limit) const {
    const std::optional<CellBounds> box = occupied_bounds();
    if (!box) return {};
    const Layout l = layout_of(*this, *box, world.dx);
    const std::uint64_t points = lattice_points(l);
    if (const SpawnRefusal r = check_body(world, points, 0.0, particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);
    // The count is not one per occupied cell at other spacings; a first
    // pass counts the points exactly so a body that cannot fit is refused
    // before it takes an id.
    std::size_t count = 0;
    for_each_point(l, [&](auto&&...) {
        ++count;
        return true;
    });
    if (const SpawnRefusal r =
            check_body(world, points, static_cast<double>(count), particle_limit);
        r != SpawnRefusal::None)
        return refuse_body(r, world, particle_limit);

    BodySpawn spawn(world, particle_limit);
    const std::uint16_t b = world.alloc_body_id();
    const float sn = std::sin(angle), cs = std::cos(angle);
    const float amplitude = 0.025f * l.dx;
    for_each_point(l, [&](std::int64_t c, std::int64_t r, float lx, float ly, MaterialId m,
                          std::int64_t col, std::int64_t row) {
        const std::uint64_t h =
            cell_hash(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r), b);
        const float jx = static_cast<float>(h & 0xFFFF) / 65535.0f - 0.5f;
        const float jy = static_cast<float>((h >> 16) & 0xFFFF) / 65535.0f - 0.5f;
        const float a =
            interior_cell(*this, col, row, m) && !material_props(m).detonable ? amplitude : 0.0f;
        const float px = lx + jx * a, py = ly + jy * a;
        const glm::vec2 p(pos.x + (cs * px - sn * py), pos.y + (sn * px + cs * py));
        return spawn.push(p, vel, m, b, temperature);
    });
    world.mark_host_changed();
    return spawn.finish();
}

}  // namespace quilm
