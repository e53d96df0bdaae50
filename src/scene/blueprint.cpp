// The blueprint grid and its painting primitives. Strokes may reach far
// beyond the grid (the editor's pointer is not bounded by it), so the loops
// visit only the part of a stroke that can touch the grid; what they paint is
// exactly what a walk over the whole stroke would paint.
#include "scene/blueprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/numeric.hpp"

namespace quilm {

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

std::size_t clamp_side(std::size_t n) {
    return std::clamp(n, PixelBlueprint::MIN_SIDE, PixelBlueprint::MAX_SIDE);
}

// Writes go through 64-bit coordinates so mirror images of extreme
// coordinates cannot overflow before they are clipped.
void put(PixelBlueprint& bp, i64 x, i64 y, MaterialId material) {
    if (x < 0 || y < 0 || static_cast<u64>(x) >= bp.width || static_cast<u64>(y) >= bp.height)
        return;
    const std::size_t at = static_cast<std::size_t>(y) * bp.width + static_cast<std::size_t>(x);
    if (at >= bp.cells.size()) bp.complete_grid();
    bp.cells[at] = material;
}

bool inside(const PixelBlueprint& bp, i64 x, i64 y) {
    return x >= 0 && y >= 0 && static_cast<u64>(x) < bp.width && static_cast<u64>(y) < bp.height;
}

// Smallest i in [lo, hi] where `pred` holds, for a predicate that is false
// and then true along the range; hi + 1 when it never holds.
template <class Pred>
u64 first_true(u64 lo, u64 hi, Pred pred) {
    u64 end = hi + 1;
    while (lo < end) {
        const u64 mid = lo + (end - lo) / 2;
        if (pred(mid)) {
            end = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// One axis of a line walk: the coordinate at step i of n. Every operation in
// it is monotone in i, so the steps whose coordinate lies in a window form
// one run that binary search finds.
struct Axis {
    i64 start;
    float delta;

    i64 at(u64 i, float n) const {
        const float t = static_cast<float>(i) / n;
        return start + saturating_cast<std::int32_t>(std::round(t * delta));
    }

    // The run of steps in [0, n] whose coordinate lies within [lo, hi], as
    // the half-open range [first, end).
    std::pair<u64, u64> run_within(i64 lo, i64 hi, u64 n) const {
        const float fn = static_cast<float>(n);
        if (delta >= 0.0f) {
            return {first_true(0, n, [&](u64 i) { return at(i, fn) >= lo; }),
                    first_true(0, n, [&](u64 i) { return at(i, fn) > hi; })};
        }
        return {first_true(0, n, [&](u64 i) { return at(i, fn) <= hi; }),
                first_true(0, n, [&](u64 i) { return at(i, fn) < lo; })};
    }
};

}  // namespace

PixelBlueprint PixelBlueprint::new_empty(std::string name, std::size_t width, std::size_t height) {
    PixelBlueprint bp;
    bp.name = std::move(name);
    bp.width = clamp_side(width);
    bp.height = clamp_side(height);
    bp.cells.assign(bp.width * bp.height, blueprint_cell_empty);
    return bp;
}

std::span<const MaterialId> PixelBlueprint::grid_cells() const {
    return std::span<const MaterialId>(cells).first(std::min(cells.size(), width * height));
}

void PixelBlueprint::complete_grid() {
    cells.resize(width * height, blueprint_cell_empty);
}

void PixelBlueprint::set(std::int32_t x, std::int32_t y, MaterialId material) {
    put(*this, x, y, material);
}

void PixelBlueprint::set_sym(std::int32_t x, std::int32_t y, MaterialId material,
                             SymmetryMode symmetry) {
    put(*this, x, y, material);
    const i64 mx = static_cast<i64>(width) - 1 - x;
    const i64 my = static_cast<i64>(height) - 1 - y;
    switch (symmetry) {
        case SymmetryMode::None:
            break;
        case SymmetryMode::TopBottom:
            put(*this, x, my, material);
            break;
        case SymmetryMode::LeftRight:
            put(*this, mx, y, material);
            break;
        case SymmetryMode::Both:
            put(*this, x, my, material);
            put(*this, mx, y, material);
            put(*this, mx, my, material);
            break;
    }
}

void PixelBlueprint::paint_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                std::int32_t radius, MaterialId material, SymmetryMode symmetry) {
    const i64 dx = static_cast<i64>(x1) - x0;
    const i64 dy = static_cast<i64>(y1) - y0;
    const u64 n = static_cast<u64>(std::max<i64>({std::abs(dx), std::abs(dy), 1}));
    const Axis ax{x0, static_cast<float>(dx)};
    const Axis ay{y0, static_cast<float>(dy)};

    // A step farther than the brush radius from the grid paints nothing.
    const i64 r = std::max<i64>(radius, 0);
    const auto [fx, ex] = ax.run_within(-r, static_cast<i64>(width) - 1 + r, n);
    const auto [fy, ey] = ay.run_within(-r, static_cast<i64>(height) - 1 + r, n);
    const u64 end = std::min(ex, ey);

    const float fn = static_cast<float>(n);
    const i64 w = static_cast<i64>(width), h = static_cast<i64>(height);
    u64 i = std::max(fx, fy);
    while (i < end) {
        const i64 px = ax.at(i, fn);
        const i64 py = ay.at(i, fn);
        if (radius <= 0) {
            set_sym(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), material,
                    symmetry);
        } else {
            // A disc holding all four corners paints the whole grid, and
            // nothing after it can add to that.
            const u64 reach_x = static_cast<u64>(std::max(std::abs(px), std::abs(w - 1 - px)));
            const u64 reach_y = static_cast<u64>(std::max(std::abs(py), std::abs(h - 1 - py)));
            if (reach_x * reach_x + reach_y * reach_y <= static_cast<u64>(r * r)) {
                complete_grid();
                std::fill(cells.begin(), cells.end(), material);
                return;
            }
            // Only the part of the disc over the grid can leave a mark.
            const i64 j_lo = std::max(-r, -py), j_hi = std::min(r, h - 1 - py);
            const i64 k_lo = std::max(-r, -px), k_hi = std::min(r, w - 1 - px);
            for (i64 j = j_lo; j <= j_hi; ++j) {
                for (i64 k = k_lo; k <= k_hi; ++k) {
                    if (j * j + k * k > r * r) continue;
                    set_sym(static_cast<std::int32_t>(px + k), static_cast<std::int32_t>(py + j),
                            material, symmetry);
                }
            }
        }
        // Long strokes repeat a point over many steps (single precision runs
        // out of resolution, and rounded offsets saturate); skip the repeats
        // in one search instead of redrawing them.
        ++i;
        if (i < end && ax.at(i, fn) == px && ay.at(i, fn) == py) {
            i = first_true(i, end - 1,
                           [&](u64 j) { return ax.at(j, fn) != px || ay.at(j, fn) != py; });
        }
    }
}

void PixelBlueprint::paint_ellipse(std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                   std::int32_t y1, bool filled, std::int32_t thickness,
                                   MaterialId material, SymmetryMode symmetry) {
    const float rx = maxf(static_cast<float>(std::abs(static_cast<i64>(x0) - x1)) * 0.5f, 0.5f);
    const float ry = maxf(static_cast<float>(std::abs(static_cast<i64>(y0) - y1)) * 0.5f, 0.5f);
    const float t = static_cast<float>(std::max(thickness, 1));
    const float irx = maxf(rx - t, 0.0f);
    const float iry = maxf(ry - t, 0.0f);
    const float cx = static_cast<float>(static_cast<i64>(x0) + x1) * 0.5f;
    const float cy = static_cast<float>(static_cast<i64>(y0) + y1) * 0.5f;
    const bool solid = filled || irx <= 0.2f || iry <= 0.2f;

    // Cells off the grid paint nothing, mirror images included.
    const i64 xa = std::max<i64>(std::min(x0, x1), 0);
    const i64 xb = std::min<i64>(std::max(x0, x1), static_cast<i64>(width) - 1);
    const i64 ya = std::max<i64>(std::min(y0, y1), 0);
    const i64 yb = std::min<i64>(std::max(y0, y1), static_cast<i64>(height) - 1);
    for (i64 y = ya; y <= yb; ++y) {
        for (i64 x = xa; x <= xb; ++x) {
            const float ux = (static_cast<float>(x) - cx) / rx;
            const float uy = (static_cast<float>(y) - cy) / ry;
            if (ux * ux + uy * uy > 1.05f) continue;
            if (!solid) {
                const float vx = (static_cast<float>(x) - cx) / irx;
                const float vy = (static_cast<float>(y) - cy) / iry;
                if (vx * vx + vy * vy < 0.95f) continue;
            }
            set_sym(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), material, symmetry);
        }
    }
}

std::optional<CellBounds> PixelBlueprint::occupied_bounds() const {
    // A design read from a file may hold fewer cells than its grid: the
    // cells it lacks are empty, and nothing past the list is read.
    std::optional<CellBounds> box;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = y * width + x;
            if (at >= cells.size()) return box;
            if (cells[at] == blueprint_cell_empty) continue;
            if (!box) {
                box = CellBounds{x, y, x, y};
                continue;
            }
            box->min_x = std::min(box->min_x, x);
            box->max_x = std::max(box->max_x, x);
            box->min_y = std::min(box->min_y, y);
            box->max_y = std::max(box->max_y, y);
        }
    }
    return box;
}

}  // namespace quilm
