// The drawing tools' geometry; see cad_tools.hpp.
#include "editor/cad_tools.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/numeric.hpp"

namespace quilm {

namespace {

using i64 = std::int64_t;

// Turns tool gestures into cell writes on a PixelBlueprint, and a design into pixels.
// apply_shape_tool picks the geometry for a drag: rectangles and cones are worked out here, while
// lines and ellipses go to the blueprint's own painters. Coordinates are widened to 64 bits before
// they are added or subtracted, so cells near the 32-bit limits cannot overflow, and they are
// clipped to the grid or brought back into range before a write. Shapes and brush stamps carry the
// symmetry mode with them, whereas flood_fill writes the cell array directly.
std::int32_t clamp_i32(i64 v) {
    return static_cast<std::int32_t>(std::clamp<i64>(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

// The span [lo, hi] cut to [0, size - 1]; empty when lo > hi afterwards.
std::pair<i64, i64> clip(i64 lo, i64 hi, std::size_t size) {
    return {std::max<i64>(lo, 0), std::min<i64>(hi, static_cast<i64>(size) - 1)};
}

// The casts do not check the range, so callers first bring x and y within 32 bits, by clip or by
// comparing with clamp_i32.
void put(PixelBlueprint& bp, i64 x, i64 y, MaterialId m, SymmetryMode s) {
    bp.set_sym(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), m, s);
}

void rectangle(PixelBlueprint& bp, i64 x0, i64 y0, i64 x1, i64 y1, bool filled, i64 n, MaterialId m,
               SymmetryMode s) {
    const i64 ax = std::min(x0, x1), bx = std::max(x0, x1);
    const i64 ay = std::min(y0, y1), by = std::max(y0, y1);
    const auto [cx0, cx1] = clip(ax, bx, bp.width);
    const auto [ry0, ry1] = clip(ay, by, bp.height);
    for (i64 y = ry0; y <= ry1; ++y) {
        // Distances run from the uncut edges, so a box hanging off the grid keeps its true wall:
        // with ay = -2 and n = 3, row 0 is top wall (0 + 2 < 3) and row 1 is not.
        if (filled || y - ay < n || by - y < n) {
            for (i64 x = cx0; x <= cx1; ++x) put(bp, x, y, m, s);
            continue;
        }
        // The left and right walls, n columns each (they meet when the box
        // is narrow).
        const auto [l0, l1] = clip(ax, std::min(ax + n - 1, bx), bp.width);
        for (i64 x = l0; x <= l1; ++x) put(bp, x, y, m, s);
        // In a narrow box the walls overlap: ax = 2, bx = 4, n = 2 gives columns 2 to 3 and 3 to
        // 4, and column 3 just gets the same value twice.
        const auto [r0, r1] = clip(std::max(bx - n + 1, ax), bx, bp.width);
        for (i64 x = r0; x <= r1; ++x) put(bp, x, y, m, s);
    }
}

void cone(PixelBlueprint& bp, i64 x0, i64 y0, i64 x1, i64 y1, bool filled, i64 n, MaterialId m,
          SymmetryMode s) {
    const i64 cy = (y0 + y1) / 2;
    // At least 1, so a drag along a single row still opens into a cone.
    const i64 u = std::max<i64>(std::abs(y1 - y0) / 2, 1);
    if (filled) {
        const float k = static_cast<float>(std::max<i64>(std::abs(x1 - x0), 1));
        const auto [cx0, cx1] = clip(std::min(x0, x1), std::max(x0, x1), bp.width);
        for (i64 x = cx0; x <= cx1; ++x) {
            const float along = static_cast<float>(std::abs(x - x0)) / k;
            // The half-height shrinks linearly from u at the base to 0 at the tip. For x 0 to 10
            // and y 0 to 10, cy and u are 5; column 4 gets h = 3, rows 2 to 8.
            const i64 h =
                saturating_cast<std::int32_t>(std::round((1.0f - along) * static_cast<float>(u)));
            const auto [ry0, ry1] = clip(cy - h, cy + h, bp.height);
            for (i64 y = ry0; y <= ry1; ++y) put(bp, x, y, m, s);
        }
        return;
    }
    // Two walls from the ends of the base to the apex; an even wall takes a
    // second pair one cell nearer the apex, so the wall is n cells thick.
    const std::int32_t t = static_cast<std::int32_t>((n - 1) / 2);
    // The clamps matter because the shift, or u's minimum of 1, can step just past the 32-bit
    // range that paint_line takes.
    const auto walls = [&](i64 shift) {
        bp.paint_line(clamp_i32(x0 + shift), clamp_i32(cy - u), clamp_i32(x1 + shift),
                      clamp_i32(cy), t, m, s);
        bp.paint_line(clamp_i32(x0 + shift), clamp_i32(cy + u), clamp_i32(x1 + shift),
                      clamp_i32(cy), t, m, s);
    };
    walls(0);
    if (n % 2 == 0) walls(x0 < x1 ? 1 : -1);
}

}  // namespace

void apply_shape_tool(PixelBlueprint& bp, CadTool tool, std::int32_t x0, std::int32_t y0,
                      std::int32_t x1, std::int32_t y1, std::int32_t radius, bool filled,
                      std::int32_t thickness, MaterialId material, SymmetryMode symmetry) {
    const i64 n = std::max(thickness, 1);
    switch (tool) {
        case CadTool::Line:
            bp.paint_line(x0, y0, x1, y1, radius, material, symmetry);
            break;
        case CadTool::Rect:
            rectangle(bp, x0, y0, x1, y1, filled, n, material, symmetry);
            break;
        case CadTool::Ellipse:
            bp.paint_ellipse(x0, y0, x1, y1, filled, thickness, material, symmetry);
            break;
        case CadTool::Cone:
            cone(bp, x0, y0, x1, y1, filled, n, material, symmetry);
            break;
        case CadTool::Brush:
        case CadTool::Fill:
        case CadTool::Erase:
            break;
    }
}

void stamp_brush(PixelBlueprint& bp, std::int32_t x, std::int32_t y, std::int32_t radius,
                 MaterialId value, SymmetryMode symmetry) {
    if (radius <= 0) {
        bp.set_sym(x, y, value, symmetry);
        return;
    }
    const i64 r = radius;
    for (i64 j = -r; j <= r; ++j) {
        for (i64 i = -r; i <= r; ++i) {
            // The test includes the rim: radius 1 gives a plus of 5 cells, radius 2 gives 13.
            if (i * i + j * j > r * r) continue;
            const i64 px = static_cast<i64>(x) + i, py = static_cast<i64>(y) + j;
            // Beyond 32 bits nothing can be on the grid.
            if (px != clamp_i32(px) || py != clamp_i32(py)) continue;
            put(bp, px, py, value, symmetry);
        }
    }
}

bool flood_fill(PixelBlueprint& bp, std::int32_t x, std::int32_t y, MaterialId value) {
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= bp.width ||
        static_cast<std::size_t>(y) >= bp.height)
        return false;
    const std::size_t w = bp.width, h = bp.height;
    const MaterialId target = bp.cell(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    // Also what lets the fill end: with equal values a visited cell would still match the target
    // and be queued again without limit.
    if (target == value) return false;
    // The fill walks the cells by index: a short list is made whole first.
    bp.complete_grid();
    std::vector<std::size_t> queue;
    queue.reserve(64);
    // Cells are recoloured when queued, not when taken out, so no cell enters the queue twice.
    const auto visit = [&](std::size_t cell) {
        if (bp.cells[cell] != target) return;
        bp.cells[cell] = value;
        queue.push_back(cell);
    };
    visit(static_cast<std::size_t>(y) * w + x);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        // Copied out, because visit may grow the vector and move its elements.
        const std::size_t cell = queue[head];
        const std::size_t cx = cell % w, cyy = cell / w;
        // The column tests stop an index step from wrapping into the neighbouring row: at w = 5,
        // cell 5 is (0, 1) but cell 4 is (4, 0).
        if (cx > 0) visit(cell - 1);
        if (cx + 1 < w) visit(cell + 1);
        if (cyy > 0) visit(cell - w);
        if (cyy + 1 < h) visit(cell + w);
    }
    return true;
}

std::vector<Rgba8> blueprint_image(const PixelBlueprint& bp) {
    std::vector<Rgba8> px(bp.width * bp.height);
    for (std::size_t y = 0; y < bp.height; ++y) {
        for (std::size_t x = 0; x < bp.width; ++x) {
            const std::size_t i = y * bp.width + x;
            const MaterialId m = bp.cell(x, y);
            // Validity is checked before the value is used as an index into MATERIALS.
            if (m.is_valid()) {
                const Rgb8 c = MATERIALS[m.value].color;
                px[i] = {c.r, c.g, c.b, 255};
            } else {
                px[i] = (x + y) % 2 == 0 ? EMPTY_CELL_EVEN : EMPTY_CELL_ODD;
            }
        }
    }
    return px;
}

}  // namespace quilm
