// The canvas's pointer logic frame by frame, without the GUI: strokes as
// one undo step, strokes that leave the grid, the eyedropper, right-drag
// erasing, shape drags, zoom and pan, and the texture that is rebuilt only
// when what it shows changes.
#include <gtest/gtest.h>

#include <vector>

#include "editor/cad_tools.hpp"
#include "editor/canvas_input.hpp"
#include "editor/editor_canvas.hpp"
#include "editor_util.hpp"

namespace quilm {
namespace {

const MaterialId RHA{mat::RHA}, CU{mat::CU};
const glm::vec2 R0{0.0f, 0.0f}, R1{1200.0f, 800.0f};

enum class Button { Primary, Secondary };

// Drives an editor the way the canvas does, one frame per call.
struct Pointer {
    BlueprintEditor& ed;

    glm::vec2 screen(GridCell c) const {
        const CanvasView v = canvas_view(ed, R0, R1, std::nullopt);
        return v.origin +
               (glm::vec2(static_cast<float>(c.x), static_cast<float>(c.y)) + glm::vec2(0.5f)) *
                   v.zoom;
    }
    CanvasEvents at(GridCell c) const {
        CanvasEvents ev;
        ev.pointer = screen(c);
        ev.hovered = ev.pointer->x >= R0.x && ev.pointer->y >= R0.y && ev.pointer->x < R1.x &&
                     ev.pointer->y < R1.y;
        return ev;
    }
    CanvasView press(GridCell c, Button b = Button::Primary, bool alt = false) {
        CanvasEvents ev = at(c);
        (b == Button::Primary ? ev.primary_pressed : ev.secondary_pressed) = true;
        (b == Button::Primary ? ev.primary_down : ev.secondary_down) = true;
        ev.alt = alt;
        return canvas_step(ed, R0, R1, ev);
    }
    CanvasView hold(GridCell c, Button b = Button::Primary) {
        CanvasEvents ev = at(c);
        ev.hovered = true;  // a held press keeps the pointer even off the canvas
        (b == Button::Primary ? ev.primary_down : ev.secondary_down) = true;
        return canvas_step(ed, R0, R1, ev);
    }
    CanvasView release(GridCell c, Button b = Button::Primary) {
        CanvasEvents ev = at(c);
        ev.hovered = true;
        (b == Button::Primary ? ev.primary_released : ev.secondary_released) = true;
        return canvas_step(ed, R0, R1, ev);
    }
};

BlueprintEditor brush_editor() {
    BlueprintEditor ed = projectile_editor_initial();  // 96 x 48, zoom 9.5
    ed.symmetry = SymmetryMode::None;
    ed.brush_radius = 0;
    ed.material = RHA;
    return ed;
}

TEST(CanvasStroke, OneStrokeIsOneUndoStepAndEveryFrameCounts) {
    BlueprintEditor ed = brush_editor();
    Pointer p{ed};
    p.press({10, 10});
    p.hold({14, 10});
    p.hold({14, 10});  // held without moving still counts as a frame
    EXPECT_EQ(ed.revision, 4u);
    EXPECT_TRUE(ed.undo_stack.empty()) << "nothing is recorded before the release";
    p.release({14, 10});
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 5u);
    EXPECT_EQ(test::cells_with(ed.blueprint, RHA),
              (test::CellSet{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}));
    ed.undo();
    EXPECT_TRUE(test::filled_cells(ed.blueprint).empty());
}

TEST(CanvasStroke, AStrokeThatLeavesTheGridWritesOnlyCellsInside) {
    BlueprintEditor ed = brush_editor();
    Pointer p{ed};
    p.press({93, 20});
    p.hold({110, 20});  // off the grid's right edge
    p.release({110, 20});
    EXPECT_EQ(test::cells_with(ed.blueprint, RHA), (test::CellSet{{93, 20}, {94, 20}, {95, 20}}));
    // A press just outside starts nothing at all.
    BlueprintEditor outside = brush_editor();
    Pointer q{outside};
    q.press({96, 20});
    q.hold({90, 20});
    q.release({90, 20});
    EXPECT_TRUE(test::filled_cells(outside.blueprint).empty());
    EXPECT_EQ(outside.revision, 1u);
}

TEST(CanvasStroke, RepaintingTheSameMaterialRecordsNothing) {
    BlueprintEditor ed = brush_editor();
    ed.blueprint.set(5, 5, RHA);
    Pointer p{ed};
    p.press({5, 5});
    p.release({5, 5});
    EXPECT_TRUE(ed.undo_stack.empty());
    EXPECT_EQ(ed.revision, 2u);
}

TEST(CanvasStroke, UndoMidStrokeDropsTheStroke) {
    BlueprintEditor ed = brush_editor();
    ed.push_undo(ed.blueprint);  // something to undo to
    ed.blueprint.set(0, 0, CU);
    Pointer p{ed};
    p.press({10, 10});
    p.hold({12, 10});
    ed.undo();
    EXPECT_EQ(ed.redo_stack.size(), 1u);
    p.hold({20, 10});  // no stroke copy any more: nothing is painted
    p.release({20, 10});
    EXPECT_TRUE(ed.undo_stack.empty());
    EXPECT_EQ(ed.redo_stack.size(), 1u) << "the release recorded nothing";
    EXPECT_TRUE(test::filled_cells(ed.blueprint).empty());
}

TEST(CanvasStroke, RightDragErasesInEveryToolButFill) {
    for (CadTool tool : {CadTool::Brush, CadTool::Line, CadTool::Rect, CadTool::Cone}) {
        BlueprintEditor ed = brush_editor();
        ed.tool = tool;
        for (int x = 0; x < 20; ++x) ed.blueprint.set(x, 4, RHA);
        Pointer p{ed};
        p.press({2, 4}, Button::Secondary);
        p.hold({5, 4}, Button::Secondary);
        p.release({5, 4}, Button::Secondary);
        EXPECT_EQ(test::cells_with(ed.blueprint, RHA).size(), 16u) << int(tool);
        EXPECT_EQ(ed.undo_stack.size(), 1u) << int(tool);
        EXPECT_FALSE(ed.drag_start);
    }
    // Right-click Fill clears the region; on an empty cell it does nothing.
    BlueprintEditor fill = brush_editor();
    fill.tool = CadTool::Fill;
    Pointer p{fill};
    p.press({3, 3}, Button::Secondary);
    p.release({3, 3}, Button::Secondary);
    EXPECT_TRUE(fill.undo_stack.empty());
    EXPECT_EQ(fill.revision, 1u);
    p.press({3, 3});
    p.release({3, 3});
    EXPECT_EQ(test::filled_cells(fill.blueprint).size(), 96u * 48u);
    EXPECT_EQ(fill.undo_stack.size(), 1u);
}

TEST(CanvasEyedropper, PicksAFilledCellsMaterialAndPaintsNothing) {
    BlueprintEditor ed = brush_editor();
    ed.tool = CadTool::Erase;
    ed.blueprint.set(7, 7, CU);
    Pointer p{ed};
    p.press({8, 8}, Button::Primary, true);  // empty: nothing changes
    p.release({8, 8});
    EXPECT_EQ(ed.material, RHA);
    EXPECT_EQ(ed.tool, CadTool::Erase);
    p.press({7, 7}, Button::Primary, true);
    p.release({7, 7});
    EXPECT_EQ(ed.material, CU);
    EXPECT_EQ(ed.tool, CadTool::Brush);
    EXPECT_EQ(test::filled_cells(ed.blueprint).size(), 1u);
    EXPECT_EQ(ed.revision, 1u);
}

TEST(CanvasShapes, ADragCommitsOneShapeAtTheRelease) {
    BlueprintEditor ed = brush_editor();
    ed.tool = CadTool::Rect;
    Pointer p{ed};
    p.press({10, 10});
    p.hold({13, 12});
    EXPECT_TRUE(test::filled_cells(ed.blueprint).empty()) << "only previewed while dragging";
    p.release({14, 12});
    EXPECT_EQ(test::filled_cells(ed.blueprint).size(), 5u * 3u);
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 2u);
    EXPECT_FALSE(ed.drag_start);

    // A release with no drag running ends nothing else; a press and release
    // in one frame commits a one-cell shape.
    p.release({30, 30});
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    CanvasEvents click = p.at({40, 40});
    click.primary_pressed = click.primary_released = true;
    canvas_step(ed, R0, R1, click);
    EXPECT_EQ(ed.blueprint.get(40, 40), RHA);
    EXPECT_EQ(ed.undo_stack.size(), 2u);
}

TEST(CanvasView, WheelZoomHasAThresholdAndLimitsAndMiddleDragPans) {
    BlueprintEditor ed = brush_editor();
    CanvasEvents ev;
    ev.hovered = true;
    ev.scroll_y = 0.1f;
    canvas_step(ed, R0, R1, ev);
    EXPECT_EQ(ed.zoom, 9.5f);
    ev.scroll_y = 50.0f;
    canvas_step(ed, R0, R1, ev);
    EXPECT_FLOAT_EQ(ed.zoom, 9.5f * std::exp(0.12f));
    for (float dy : {1e4f, -1e4f}) {
        ev.scroll_y = dy;
        canvas_step(ed, R0, R1, ev);
        EXPECT_EQ(ed.zoom, dy > 0 ? EDITOR_MAX_ZOOM : EDITOR_MIN_ZOOM);
    }
    ev.hovered = false;
    ev.scroll_y = 1e4f;
    canvas_step(ed, R0, R1, ev);
    EXPECT_EQ(ed.zoom, EDITOR_MIN_ZOOM) << "the wheel zooms only over the canvas";

    // Middle press on the canvas pans by the pointer movement in cells;
    // the release ends it even off the canvas.
    ed.zoom = 10.0f;
    CanvasEvents mid;
    mid.hovered = true;
    mid.middle_pressed = true;
    mid.pointer_delta = {30.0f, -20.0f};
    canvas_step(ed, R0, R1, mid);
    EXPECT_TRUE(ed.panning);
    EXPECT_EQ(ed.pan, glm::vec2(3.0f, -2.0f));
    CanvasEvents up;
    up.middle_released = true;
    up.pointer_delta = {10.0f, 10.0f};
    canvas_step(ed, R0, R1, up);
    EXPECT_FALSE(ed.panning);
    EXPECT_EQ(ed.pan, glm::vec2(3.0f, -2.0f));
    // The grid's centre follows the pan about the canvas centre.
    const CanvasView v = canvas_view(ed, R0, R1, std::nullopt);
    EXPECT_EQ(v.origin + v.size * 0.5f, glm::vec2(630.0f, 380.0f));
}

struct CountingSink {
    int created = 0, updated = 0;
    std::vector<Rgba8> last;
    TextureSink sink() {
        return {[this](const RgbaImageView& v) {
                    ++created;
                    last.assign(v.pixels.begin(), v.pixels.end());
                    return std::optional<TextureHandle>(7);
                },
                [this](TextureHandle, const RgbaImageView& v) {
                    ++updated;
                    last.assign(v.pixels.begin(), v.pixels.end());
                },
                [](TextureHandle) {}};
    }
};

TEST(CanvasTexture, RebuiltOnlyWhenWhatItShowsChangesWithTheShapePreview) {
    BlueprintEditor ed = brush_editor();
    CountingSink counts;
    const TextureSink sink = counts.sink();
    refresh_canvas_texture(ed, std::nullopt, sink);
    refresh_canvas_texture(ed, GridCell{3, 3}, sink);  // the pointer alone changes nothing
    EXPECT_EQ(counts.created, 1);
    EXPECT_EQ(counts.updated, 0);
    ed.brush_radius = 2;
    refresh_canvas_texture(ed, std::nullopt, sink);
    EXPECT_EQ(counts.updated, 1);

    // A shape drag shows the shape on a copy; the design stays untouched.
    ed.tool = CadTool::Rect;
    ed.drag_start = GridCell{0, 0};
    refresh_canvas_texture(ed, GridCell{1, 1}, sink);
    EXPECT_EQ(counts.updated, 2);
    const Rgb8 rha = MATERIALS[mat::RHA].color;
    EXPECT_EQ(counts.last[96 + 1], (Rgba8{rha.r, rha.g, rha.b, 255}));
    EXPECT_EQ(counts.last[2], EMPTY_CELL_EVEN);
    EXPECT_TRUE(test::filled_cells(ed.blueprint).empty());
    refresh_canvas_texture(ed, GridCell{2, 1}, sink);
    EXPECT_EQ(counts.updated, 3);
    EXPECT_EQ(counts.last[2], (Rgba8{rha.r, rha.g, rha.b, 255}));

    // A sink that cannot make textures leaves none, and is asked again.
    BlueprintEditor bare = brush_editor();
    TextureSink failing = sink;
    int asked = 0;
    failing.create = [&](const RgbaImageView&) {
        ++asked;
        return std::optional<TextureHandle>();
    };
    refresh_canvas_texture(bare, std::nullopt, failing);
    refresh_canvas_texture(bare, std::nullopt, failing);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(bare.canvas_texture);
}

}  // namespace
}  // namespace quilm
