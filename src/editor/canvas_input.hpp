// What the pointer does to the design on the canvas, one frame at a time,
// without the GUI toolkit: the canvas drawing code gathers the frame's
// pointer events into CanvasEvents and hands them to canvas_step, and tests
// do the same by hand. Every change of the cells keeps the undo history in
// step: a brush or erase stroke is one undo step from press to release, a
// fill and a shape one step each, and an operation that changed nothing
// leaves no entry.
#pragma once

#include <optional>

#include <glm/vec2.hpp>

#include "editor/blueprint_editor.hpp"

namespace quilm {

// One frame of pointer input as the canvas sees it. Presses count only
// while the canvas is hovered; releases count anywhere.
struct CanvasEvents {
    bool hovered = false;
    // Screen position: present while the canvas is hovered or a press that
    // began on it is held, even off the canvas.
    std::optional<glm::vec2> pointer;
    bool primary_pressed = false, secondary_pressed = false, middle_pressed = false;
    bool primary_released = false, secondary_released = false, middle_released = false;
    bool primary_down = false, secondary_down = false;
    bool alt = false;
    glm::vec2 pointer_delta{0.0f};  // points moved this frame
    float scroll_y = 0.0f;          // points scrolled this frame, up positive
};

// Where the grid lies in a canvas rectangle this frame.
struct CanvasView {
    glm::vec2 rect_min{0.0f}, rect_max{0.0f};
    glm::vec2 origin{0.0f};  // top-left corner of cell (0, 0)
    glm::vec2 size{0.0f};    // grid size, points
    float zoom = 1.0f;       // points per cell
    std::optional<GridCell> pointer_cell;
};

// Grid placement for the editor's zoom and pan in the rectangle: the pan
// (in cells) is kept about the rectangle's centre.
CanvasView canvas_view(const BlueprintEditor& ed, glm::vec2 rect_min, glm::vec2 rect_max,
                       std::optional<glm::vec2> pointer);

// The cell under a screen point, saturated to 32 bits.
GridCell cell_at(const CanvasView& view, glm::vec2 point);

// One frame: wheel zoom, middle-button pan, then the tools at the pointer
// cell and the end of strokes and drags on release. Returns the view the
// frame is drawn with (after the zoom and pan of this frame).
CanvasView canvas_step(BlueprintEditor& ed, glm::vec2 rect_min, glm::vec2 rect_max,
                       const CanvasEvents& ev);

// The steps of canvas_step, for callers that drive the tools cell by cell.
// A press inside the grid: starts a brush or erase stroke (`secondary`
// erases with the brush in every tool but Fill), fills, or starts a shape
// drag.
void canvas_press(BlueprintEditor& ed, GridCell cell, bool secondary);
// The Alt-click eyedropper: picks the material of a filled cell.
void canvas_eyedrop(BlueprintEditor& ed, GridCell cell);
// A held button during a stroke: joins the previous cell to this one.
void canvas_continue_stroke(BlueprintEditor& ed, GridCell cell);
// The primary release of a shape drag at this cell.
void canvas_commit_shape(BlueprintEditor& ed, GridCell cell);
// Any release: ends the stroke, recording it when it changed the design.
void canvas_release(BlueprintEditor& ed, bool primary_released);

}  // namespace quilm
