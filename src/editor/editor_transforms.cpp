// The whole-design transforms; see editor_transforms.hpp.
#include "editor/editor_transforms.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace quilm {

namespace {

using i64 = std::int64_t;

// A w x h grid of the same name holding the cells of the box of `bp` whose
// top-left corner is (bx, by) and size bw x bh, moved so that the corner
// lands on (ox, oy); cells landing outside are dropped.
PixelBlueprint moved_box(const PixelBlueprint& bp, i64 bx, i64 by, i64 bw, i64 bh, std::size_t w,
                         std::size_t h, i64 ox, i64 oy) {
    // Cells that no source cell lands on stay as new_empty made them, which is how margins appear.
    PixelBlueprint out = PixelBlueprint::new_empty(bp.name, w, h);
    for (i64 j = 0; j < bh; ++j) {
        const i64 ny = oy + j;
        // The signed type matters here: a shrinking resize passes negative offsets. Going from 20
        // to 16 columns gives ox = -2, so columns 0 and 1 land at -2 and -1 and are dropped, 2 to
        // 17 fill the grid, and 18 and 19 fall off the right.
        if (ny < 0 || ny >= static_cast<i64>(out.height)) continue;
        for (i64 i = 0; i < bw; ++i) {
            const i64 nx = ox + i;
            if (nx < 0 || nx >= static_cast<i64>(out.width)) continue;
            // The box must lie inside `bp`, because only the destination is range-checked.
            out.cells[static_cast<std::size_t>(ny) * out.width + static_cast<std::size_t>(nx)] =
                bp.cell(static_cast<std::size_t>(bx + i), static_cast<std::size_t>(by + j));
        }
    }
    return out;
}

bool has_filled_cell(const PixelBlueprint& bp) {
    const std::span<const MaterialId> cells = bp.grid_cells();
    return std::any_of(cells.begin(), cells.end(),
                       [](MaterialId m) { return m != blueprint_cell_empty; });
}

// Installs a transformed design when it differs, recording the old one.
void apply_if_changed(BlueprintEditor& ed, PixelBlueprint next) {
    // An unchanged design leaves no undo entry and no new revision.
    if (next == ed.blueprint) return;
    // The old design is moved out and handed to the history, so neither version is copied. From
    // here until the next line ed.blueprint is in a moved-from state and must not be read.
    PixelBlueprint before = std::move(ed.blueprint);
    ed.blueprint = std::move(next);
    ed.push_undo(std::move(before));
    ++ed.revision;
}

}  // namespace

PixelBlueprint resized_centred(const PixelBlueprint& bp, std::size_t w, std::size_t h) {
    // Integer division truncates toward zero, so the odd cell goes to the right or bottom in both
    // directions: 16 to 19 puts 1 column left and 2 right, 19 to 16 cuts 1 left and 2 right.
    const i64 dx = (static_cast<i64>(w) - static_cast<i64>(bp.width)) / 2;
    const i64 dy = (static_cast<i64>(h) - static_cast<i64>(bp.height)) / 2;
    return moved_box(bp, 0, 0, static_cast<i64>(bp.width), static_cast<i64>(bp.height), w, h, dx,
                     dy);
}

// The flips move cells in place: a short list is made whole first, its
// missing cells empty, so both halves of every swap exist.
void flip_horizontal(PixelBlueprint& bp) {
    bp.complete_grid();
    for (std::size_t y = 0; y < bp.height; ++y) {
        // Row iterators are taken after complete_grid, as lengthening the list could invalidate
        // earlier ones.
        const auto row = bp.cells.begin() + static_cast<std::ptrdiff_t>(y * bp.width);
        std::reverse(row, row + static_cast<std::ptrdiff_t>(bp.width));
    }
}

void flip_vertical(PixelBlueprint& bp) {
    bp.complete_grid();
    // Only the upper half is walked, since a full pass would swap every row back. With 5 rows, 0
    // swaps with 4 and 1 with 3, and row 2 stays.
    for (std::size_t y = 0; y < bp.height / 2; ++y) {
        const auto top = bp.cells.begin() + static_cast<std::ptrdiff_t>(y * bp.width);
        const auto bottom =
            bp.cells.begin() + static_cast<std::ptrdiff_t>((bp.height - 1 - y) * bp.width);
        std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(bp.width), bottom);
    }
}

PixelBlueprint rotated_clockwise(const PixelBlueprint& bp) {
    PixelBlueprint out = PixelBlueprint::new_empty(bp.name, bp.height, bp.width);
    for (std::size_t y = 0; y < bp.height; ++y) {
        for (std::size_t x = 0; x < bp.width; ++x) {
            // Cell (x, y) goes to row x, column height - 1 - y. On a 4 x 3 design, (0, 0) lands at
            // column 2, row 0 and (3, 2) at column 0, row 3 of the 3 x 4 result.
            out.cells[x * out.width + (bp.height - 1 - y)] = bp.cell(x, y);
        }
    }
    return out;
}

std::optional<PixelBlueprint> cropped(const PixelBlueprint& bp) {
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return std::nullopt;
    const std::size_t bw = box->max_x - box->min_x + 1, bh = box->max_y - box->min_y + 1;
    // A box 5 wide asks for 5 + 8 = 13 and is raised to 16, with ox = 5; a box 30 wide gets 38,
    // with ox = 4. Near CROP_MAX_SIDE the margin shrinks rather than the content.
    const std::size_t w = std::clamp(bw + 2 * CROP_MARGIN, CROP_MIN_SIDE, CROP_MAX_SIDE);
    const std::size_t h = std::clamp(bh + 2 * CROP_MARGIN, CROP_MIN_SIDE, CROP_MAX_SIDE);
    const i64 ox = std::max<i64>((static_cast<i64>(w) - static_cast<i64>(bw)) / 2, 0);
    const i64 oy = std::max<i64>((static_cast<i64>(h) - static_cast<i64>(bh)) / 2, 0);
    return moved_box(bp, static_cast<i64>(box->min_x), static_cast<i64>(box->min_y),
                     static_cast<i64>(bw), static_cast<i64>(bh), w, h, ox, oy);
}

std::optional<PixelBlueprint> centred(const PixelBlueprint& bp) {
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return std::nullopt;
    const i64 bw = static_cast<i64>(box->max_x - box->min_x + 1);
    const i64 bh = static_cast<i64>(box->max_y - box->min_y + 1);
    // In a grid 20 wide, a box of 5 starts at column 7, leaving 8 to its right. A design already
    // placed this way comes back equal, which centre_design relies on to record nothing.
    const i64 ox = std::max<i64>((static_cast<i64>(bp.width) - bw) / 2, 0);
    const i64 oy = std::max<i64>((static_cast<i64>(bp.height) - bh) / 2, 0);
    return moved_box(bp, static_cast<i64>(box->min_x), static_cast<i64>(box->min_y), bw, bh,
                     bp.width, bp.height, ox, oy);
}

void resize_to_grid(BlueprintEditor& ed) {
    if (ed.blueprint.width == ed.grid_w && ed.blueprint.height == ed.grid_h) return;
    // Recorded before the clamp: a request that clamps back to the current
    // size still leaves its entry.
    ed.push_undo(ed.blueprint);
    // A request of 0 becomes 12 and one of 400 becomes 300.
    const std::size_t w = std::clamp(ed.grid_w, RESIZE_MIN_SIDE, RESIZE_MAX_SIDE);
    const std::size_t h = std::clamp(ed.grid_h, RESIZE_MIN_SIDE, RESIZE_MAX_SIDE);
    if (w != ed.blueprint.width || h != ed.blueprint.height)
        ed.blueprint = resized_centred(ed.blueprint, w, h);
    ++ed.revision;
}

void flip_design_horizontal(BlueprintEditor& ed) {
    // The history needs the design as it was, so the copy is pushed before the flip changes the
    // cells in place.
    ed.push_undo(ed.blueprint);
    flip_horizontal(ed.blueprint);
    ++ed.revision;
}

void flip_design_vertical(BlueprintEditor& ed) {
    ed.push_undo(ed.blueprint);
    flip_vertical(ed.blueprint);
    ++ed.revision;
}

void rotate_design(BlueprintEditor& ed) {
    ed.push_undo(ed.blueprint);
    ed.blueprint = rotated_clockwise(ed.blueprint);
    // The sides have swapped, so the requested size follows; otherwise the next Resize click would
    // force the old shape back on the rotated design.
    ed.grid_w = ed.blueprint.width;
    ed.grid_h = ed.blueprint.height;
    ++ed.revision;
}

void crop_design(BlueprintEditor& ed) {
    std::optional<PixelBlueprint> next = cropped(ed.blueprint);
    // Returning before the grid fields are set leaves a pending size request alone when there is
    // nothing to trim.
    if (!next || *next == ed.blueprint) return;
    // Read before `next` is moved away below.
    ed.grid_w = next->width;
    ed.grid_h = next->height;
    apply_if_changed(ed, std::move(*next));
}

void centre_design(BlueprintEditor& ed) {
    // Centring keeps the grid size, so grid_w and grid_h need no update.
    if (std::optional<PixelBlueprint> next = centred(ed.blueprint))
        apply_if_changed(ed, std::move(*next));
}

void clear_design(BlueprintEditor& ed) {
    if (!has_filled_cell(ed.blueprint)) return;
    ed.push_undo(ed.blueprint);
    // Only the cells are overwritten; name and grid size survive a clear.
    std::fill(ed.blueprint.cells.begin(), ed.blueprint.cells.end(), blueprint_cell_empty);
    ++ed.revision;
}

}  // namespace quilm
