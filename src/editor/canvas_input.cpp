// The canvas's pointer logic; see canvas_input.hpp.
#include "editor/canvas_input.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "editor/cad_tools.hpp"

namespace quilm {

namespace {

// Applies one frame of pointer events to the editor's state and design. canvas_step settles zoom
// and pan first, derives the view and pointer cell from them, and then routes the cell to a press,
// a running stroke or a shape commit, with canvas_release last. Between frames the gesture lives
// in the editor: stroke_base holds the design from before a stroke and marks it as running,
// last_paint_cell is where the stroke got to, and drag_start marks a shape drag. Undo entries are
// made from copies taken before the change.
bool inside(const PixelBlueprint& bp, GridCell c) {
    return c.x >= 0 && c.y >= 0 && static_cast<std::size_t>(c.x) < bp.width &&
           static_cast<std::size_t>(c.y) < bp.height;
}

// The copy must precede the first stamp, or undo would bring back a design that already contains
// it.
void start_stroke(BlueprintEditor& ed, GridCell cell, bool erase) {
    ed.stroke_base = ed.blueprint;
    ed.erasing = erase;
    stamp_brush(ed.blueprint, cell.x, cell.y, ed.brush_radius,
                erase ? blueprint_cell_empty : ed.material, ed.symmetry);
    ++ed.revision;
    ed.last_paint_cell = cell;
}

}  // namespace

CanvasView canvas_view(const BlueprintEditor& ed, glm::vec2 rect_min, glm::vec2 rect_max,
                       std::optional<glm::vec2> pointer) {
    CanvasView v;
    v.rect_min = rect_min;
    v.rect_max = rect_max;
    v.zoom = ed.zoom;
    v.size = glm::vec2(static_cast<float>(ed.blueprint.width) * ed.zoom,
                       static_cast<float>(ed.blueprint.height) * ed.zoom);
    // Per axis, rectangle centre plus pan minus half the grid: for a rectangle from 0 to 400, 100
    // cells at zoom 2 and pan 10, that is 200 + 20 - 100 = 120.
    v.origin = (rect_min + rect_max) * 0.5f + ed.pan * ed.zoom - v.size * 0.5f;
    if (pointer) v.pointer_cell = cell_at(v, *pointer);
    return v;
}

// Flooring keeps points left of or above the grid outside it: with origin 120 and zoom 2, point
// 119 gives -0.5 and so cell -1, where truncation would give 0.
GridCell cell_at(const CanvasView& view, glm::vec2 point) {
    return {floor_to_i32((point.x - view.origin.x) / view.zoom),
            floor_to_i32((point.y - view.origin.y) / view.zoom)};
}

CanvasView canvas_step(BlueprintEditor& ed, glm::vec2 rect_min, glm::vec2 rect_max,
                       const CanvasEvents& ev) {
    // The zoom scales about the design point at the centre of the canvas,
    // since the pan is kept in cells about that centre.
    if (ev.hovered && std::fabs(ev.scroll_y) > 0.1f) {
        // The exponential makes equal scrolls up and down cancel, as long as neither hits a zoom
        // limit.
        ed.zoom =
            std::clamp(ed.zoom * std::exp(0.0024f * ev.scroll_y), EDITOR_MIN_ZOOM, EDITOR_MAX_ZOOM);
    }
    if (ev.hovered && (ev.middle_pressed || ev.middle_released)) ed.panning = ev.middle_pressed;
    if (!ev.hovered && ev.middle_released) ed.panning = false;
    // Points become cells through the new zoom, so the design follows the pointer: 8 points at
    // zoom 4 pan by 2 cells.
    if (ed.panning) ed.pan += ev.pointer_delta / ed.zoom;

    const CanvasView view = canvas_view(ed, rect_min, rect_max, ev.pointer);
    const bool pp = ev.hovered && ev.primary_pressed;
    const bool ps = ev.hovered && ev.secondary_pressed;
    if (view.pointer_cell) {
        const GridCell cell = *view.pointer_cell;
        const bool in = inside(ed.blueprint, cell);
        if (pp && ev.alt && in) {
            canvas_eyedrop(ed, cell);
        } else if ((pp || ps) && !ev.alt && in) {
            // Starting needs a cell inside the grid; continuing does not, so a stroke may leave
            // the grid and return.
            canvas_press(ed, cell, ps);
        } else if ((ev.primary_down || ev.secondary_down) && ed.stroke_base) {
            // Every frame a button is held, moved or not.
            canvas_continue_stroke(ed, cell);
        }
        // Must come before canvas_release, which clears drag_start on a primary release. A release
        // without a pointer cell therefore drops the drag.
        if (ev.primary_released) canvas_commit_shape(ed, cell);
    }
    if (ev.primary_released || ev.secondary_released) canvas_release(ed, ev.primary_released);
    return view;
}

void canvas_press(BlueprintEditor& ed, GridCell cell, bool secondary) {
    const bool erase = ed.tool == CadTool::Erase || secondary;
    switch (ed.tool) {
        case CadTool::Brush:
        case CadTool::Erase:
            start_stroke(ed, cell, erase);
            break;
        case CadTool::Fill: {
            PixelBlueprint before = ed.blueprint;
            if (flood_fill(ed.blueprint, cell.x, cell.y,
                           erase ? blueprint_cell_empty : ed.material)) {
                ed.push_undo(std::move(before));
                ++ed.revision;
            }
            break;
        }
        case CadTool::Line:
        case CadTool::Rect:
        case CadTool::Ellipse:
        case CadTool::Cone:
            // A right drag erases with the brush in the shape tools too.
            if (secondary) {
                start_stroke(ed, cell, true);
            } else {
                // No cell changes until the release; the drag just remembers its start.
                ed.drag_start = cell;
                ed.erasing = false;
            }
            break;
    }
}

void canvas_eyedrop(BlueprintEditor& ed, GridCell cell) {
    const MaterialId m = ed.blueprint.get(cell.x, cell.y);
    if (!m.is_valid()) return;
    ed.material = m;
    // Otherwise the next press would erase instead of painting with the picked material.
    if (ed.tool == CadTool::Erase) ed.tool = CadTool::Brush;
}

void canvas_continue_stroke(BlueprintEditor& ed, GridCell cell) {
    // Joining from the previous cell closes the gaps a fast pointer leaves between frames.
    const GridCell from = ed.last_paint_cell.value_or(cell);
    ed.blueprint.paint_line(from.x, from.y, cell.x, cell.y, ed.brush_radius,
                            ed.erasing ? blueprint_cell_empty : ed.material, ed.symmetry);
    ++ed.revision;
    ed.last_paint_cell = cell;
}

void canvas_commit_shape(BlueprintEditor& ed, GridCell cell) {
    const std::optional<GridCell> start = ed.drag_start;
    // Cleared before the early return and the drawing, so one drag commits at most once.
    ed.drag_start.reset();
    if (!start) return;
    PixelBlueprint before = ed.blueprint;
    apply_shape_tool(ed.blueprint, ed.tool, start->x, start->y, cell.x, cell.y, ed.brush_radius,
                     ed.filled, ed.wall_thickness, ed.material, ed.symmetry);
    if (!(ed.blueprint == before)) {
        ed.push_undo(std::move(before));
        ++ed.revision;
    }
}

void canvas_release(BlueprintEditor& ed, bool primary_released) {
    std::optional<PixelBlueprint> base = std::move(ed.stroke_base);
    // Moving from an optional leaves it engaged, so without this reset the stroke would still
    // count as running.
    ed.stroke_base.reset();
    if (base && !(*base == ed.blueprint)) {
        ed.push_undo(std::move(*base));
        ++ed.revision;
    }
    ed.last_paint_cell.reset();
    if (primary_released) ed.drag_start.reset();
}

}  // namespace quilm
