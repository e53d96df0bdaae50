// The canvas; see editor_canvas.hpp. Everything painted here is clipped to
// the canvas rectangle, and the pointer logic runs before any painting so
// the frame shows the state after its own input.
#include "editor/editor_canvas.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_input.hpp"
#include "editor/cad_tools.hpp"
#include "editor/editor_labels.hpp"
#include "editor/editor_readouts.hpp"
#include "view/fonts.hpp"
#include "view/gui_paint.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

// Runs and paints one canvas frame. draw_canvas_in places an invisible button over the rectangle,
// gather_events reads the pointer relative to it, and canvas_step applies those events to the
// editor and returns the view. refresh_canvas_texture then brings the texture up to date with the
// edited design or the shape preview. Painting goes from back to front: fill, texture, grid lines,
// outline, axes, pointer mark, banner and information bar. The helpers share that one CanvasView,
// so what is painted lines up with the cell the tools acted on.
ImU32 col(Rgba8 c) {
    return ui_theme::painter_color(c);
}

ImVec2 iv(glm::vec2 v) {
    return ImVec2(v.x, v.y);
}

// The handle's own value serves as the toolkit's texture ID, passed through a pointer-sized
// integer; nothing is looked up here.
ImTextureID texture_id(TextureHandle h) {
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(h));
}

// The view's pointer cell may lie off the grid, so the mark and the bar's cell readout are guarded
// by this.
bool inside(const PixelBlueprint& bp, GridCell c) {
    return c.x >= 0 && c.y >= 0 && static_cast<std::size_t>(c.x) < bp.width &&
           static_cast<std::size_t>(c.y) < bp.height;
}

// The frame's pointer input as the canvas item just added sees it.
CanvasEvents gather_events() {
    const ImGuiIO& io = ImGui::GetIO();
    CanvasEvents ev;
    ev.hovered = ImGui::IsItemHovered();
    // An item stays active while a press that began on it is held, which keeps the pointer present
    // when a drag leaves the canvas.
    if ((ev.hovered || ImGui::IsItemActive()) && ImGui::IsMousePosValid())
        ev.pointer = glm::vec2(io.MousePos.x, io.MousePos.y);
    // These button queries cover the whole window system of the toolkit, not this item, so
    // canvas_step has to combine presses with hovered.
    ev.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ev.secondary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    ev.middle_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    ev.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ev.secondary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    ev.middle_released = ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    ev.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    ev.secondary_down = ImGui::IsMouseDown(ImGuiMouseButton_Right);
    ev.alt = io.KeyAlt;
    ev.pointer_delta = glm::vec2(io.MouseDelta.x, io.MouseDelta.y);
    // The toolkit reports wheel notches, while canvas_step works in points.
    ev.scroll_y = io.MouseWheel * WHEEL_POINTS_PER_NOTCH;
    return ev;
}

// Line ends are trimmed to the overlap of grid and canvas, and lines outside the canvas are
// skipped, so a zoomed-in grid submits just its visible part.
void grid_lines(ImDrawList& dl, const CanvasView& v, const PixelBlueprint& bp) {
    const ImU32 c = col(GRID_LINE_COLOR);
    const float top = std::max(v.origin.y, v.rect_min.y);
    const float bottom = std::min(v.origin.y + v.size.y, v.rect_max.y);
    const float left = std::max(v.origin.x, v.rect_min.x);
    const float right = std::min(v.origin.x + v.size.x, v.rect_max.x);
    if (top < bottom) {
        // Runs one past the last cell to close the far edge: 10 columns have 11 lines, from 120 to
        // 200 at origin 120 and zoom 8.
        for (std::size_t i = 0; i <= bp.width; ++i) {
            const float x = v.origin.x + static_cast<float>(i) * v.zoom;
            if (x < v.rect_min.x || x > v.rect_max.x) continue;
            dl.AddLine(ImVec2(x, top), ImVec2(x, bottom), c, 1.0f);
        }
    }
    if (left < right) {
        for (std::size_t j = 0; j <= bp.height; ++j) {
            const float y = v.origin.y + static_cast<float>(j) * v.zoom;
            if (y < v.rect_min.y || y > v.rect_max.y) continue;
            dl.AddLine(ImVec2(left, y), ImVec2(right, y), c, 1.0f);
        }
    }
}

void symmetry_axes(ImDrawList& dl, const CanvasView& v, SymmetryMode s) {
    const ImU32 c = col(SYMMETRY_AXIS_COLOR);
    // The axis follows the grid's middle, not the canvas's. With an even cell count it falls
    // between two cells, with an odd one through the middle cell: 5 columns at zoom 10 put it at
    // 25, halfway across column 2.
    const glm::vec2 mid = v.origin + v.size * 0.5f;
    if (s == SymmetryMode::TopBottom || s == SymmetryMode::Both)
        dl.AddLine(ImVec2(v.origin.x, mid.y), ImVec2(v.origin.x + v.size.x, mid.y), c, 1.3f);
    if (s == SymmetryMode::LeftRight || s == SymmetryMode::Both)
        dl.AddLine(ImVec2(mid.x, v.origin.y), ImVec2(mid.x, v.origin.y + v.size.y), c, 1.3f);
}

void pointer_mark(ImDrawList& dl, const CanvasView& v, const BlueprintEditor& ed, GridCell cell) {
    const ImU32 c = col(POINTER_MARK_COLOR);
    const glm::vec2 corner =
        v.origin + glm::vec2(static_cast<float>(cell.x), static_cast<float>(cell.y)) * v.zoom;
    switch (ed.tool) {
        case CadTool::Brush:
        case CadTool::Line:
        case CadTool::Erase:
            // The extra half cell takes the circle from the centre cell's middle to the outer edge
            // of the farthest cells: radius 2 at zoom 8 gives 20 points. The segment count of 0
            // lets the toolkit choose.
            dl.AddCircle(iv(corner + glm::vec2(0.5f * v.zoom)),
                         (static_cast<float>(ed.brush_radius) + 0.5f) * v.zoom, c, 0, 1.3f);
            break;
        default:
            dl.AddRect(iv(corner), iv(corner + glm::vec2(v.zoom)), c, 0.0f, 0, 1.3f);
            break;
    }
}

// The panel has a fixed size of 660 by 26 points; on a narrower canvas the caller's clip rectangle
// cuts its ends.
void banner(ImDrawList& dl, const CanvasView& v, bool warhead) {
    const float cx = 0.5f * (v.rect_min.x + v.rect_max.x);
    const ImVec2 a(cx - 330.0f, v.rect_min.y + 7.0f), b(cx + 330.0f, v.rect_min.y + 33.0f);
    ui_theme::draw_glass_panel(dl, a, b, ui_theme::BORDER, 8);
    const std::string t = gui::gui_text(warhead ? WARHEAD_BANNER : TARGET_BANNER);
    ImFont* f = gui::font(gui::FontStyle::Mono, 11.0f);
    gui::add_text_centred(dl, f, f->FontSize, ImVec2(cx, 0.5f * (a.y + b.y)),
                          col(warhead ? ui_theme::ACCENT_AMBER : ui_theme::ACCENT_SKY), t.c_str());
}

void info_bar(ImDrawList& dl, const CanvasView& v, const BlueprintEditor& ed, float cell_cm) {
    std::optional<GridCell> over;
    if (v.pointer_cell && inside(ed.blueprint, *v.pointer_cell)) over = v.pointer_cell;
    const std::string text = info_bar_text(ed.blueprint, over, cell_cm);
    const float rect_w = v.rect_max.x - v.rect_min.x;
    // The width is estimated from the byte count, not measured, with a floor of 520 and a cap at
    // the canvas width less 28, itself never under 320. 100 bytes ask for 713 points; a canvas 500
    // wide allows 472.
    const float w = std::min(std::max(6.85f * static_cast<float>(text.size()) + 28.0f, 520.0f),
                             std::max(rect_w - 28.0f, 320.0f));
    const ImVec2 a(v.rect_min.x + 14.0f, v.rect_max.y - 36.0f), b(a.x + w, a.y + 26.0f);
    ui_theme::draw_glass_panel(dl, a, b, ui_theme::BORDER, 8);
    ImFont* f = gui::font(gui::FontStyle::Mono, 11.0f);
    const std::string t = gui::gui_text(text);
    dl.AddText(f, f->FontSize, ImVec2(a.x + 10.0f, a.y + 0.5f * (26.0f - f->FontSize)),
               col(INFO_TEXT_COLOR), t.c_str());
}

}  // namespace

// Holds what the pixels depend on, with revision standing in for the cells. A new setting that
// affects the shape preview must be added here, or the texture will go stale when it changes. Zoom
// and pan are absent because they just stretch or move the quad.
CanvasTextureKey canvas_texture_key(const BlueprintEditor& ed,
                                    std::optional<GridCell> pointer_cell) {
    CanvasTextureKey k;
    k.revision = ed.revision;
    // The pointer cell enters the key just during a drag, so plain hovering causes no rebuild.
    if (ed.drag_start && pointer_cell) k.preview = std::pair{*ed.drag_start, *pointer_cell};
    k.brush_radius = ed.brush_radius;
    k.wall_thickness = ed.wall_thickness;
    k.filled = ed.filled;
    k.symmetry = ed.symmetry;
    k.tool = ed.tool;
    k.material = ed.material;
    return k;
}

void refresh_canvas_texture(BlueprintEditor& ed, std::optional<GridCell> pointer_cell,
                            const TextureSink& textures) {
    const CanvasTextureKey key = canvas_texture_key(ed, pointer_cell);
    if (ed.canvas_texture && ed.texture_cache_key == key) return;
    std::vector<Rgba8> pixels;
    if (key.preview) {
        // The shape is drawn on a copy with the same call and settings as canvas_commit_shape, so
        // the preview matches what a release would commit.
        PixelBlueprint preview = ed.blueprint;
        const auto [start, end] = *key.preview;
        apply_shape_tool(preview, ed.tool, start.x, start.y, end.x, end.y, ed.brush_radius,
                         ed.filled, ed.wall_thickness, ed.material, ed.symmetry);
        pixels = blueprint_image(preview);
    } else {
        pixels = blueprint_image(ed.blueprint);
    }
    const RgbaImageView image{pixels, static_cast<std::uint32_t>(ed.blueprint.width),
                              static_cast<std::uint32_t>(ed.blueprint.height)};
    if (ed.canvas_texture) {
        if (textures.update) textures.update(*ed.canvas_texture, image);
    } else if (textures.create) {
        ed.canvas_texture = textures.create(image);
    }
    // Without a texture the key stays unset, and the early return above also requires a texture,
    // so creation is attempted again on the next call.
    if (ed.canvas_texture) ed.texture_cache_key = key;
}

void release_canvas_texture(BlueprintEditor& ed, const TextureSink& textures) {
    if (ed.canvas_texture && textures.release) textures.release(*ed.canvas_texture);
    ed.canvas_texture.reset();
    // Dropped together with the handle, so no key outlives the texture it described.
    ed.texture_cache_key.reset();
}

void draw_canvas(BlueprintEditor& ed, float cell_cm, const TextureSink& textures) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 max(min.x + std::max(avail.x, 1.0f), min.y + std::max(avail.y, 1.0f));
    draw_canvas_in(ed, min, max, cell_cm, textures);
}

void draw_canvas_in(BlueprintEditor& ed, ImVec2 min, ImVec2 max, float cell_cm,
                    const TextureSink& textures) {
    ImGui::SetCursorScreenPos(min);
    // The toolkit asserts on a zero-sized invisible button, hence the minimum of 1 point. The
    // flags add the right and middle buttons, since by default just the left one makes the item
    // active.
    ImGui::InvisibleButton("##bp_canvas",
                           ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    // Must directly follow the button: the hover and active queries refer to the last item added.
    const CanvasEvents ev = gather_events();
    const CanvasView v = canvas_step(ed, glm::vec2(min.x, min.y), glm::vec2(max.x, max.y), ev);
    // Comes after canvas_step so that edits, and the pointer cell of this frame's zoom and pan,
    // reach the texture before it is drawn.
    refresh_canvas_texture(ed, v.pointer_cell, textures);

    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // Passing true intersects with the clip rectangle already in force, so the canvas cannot paint
    // outside its window.
    dl.PushClipRect(min, max, true);
    dl.AddRectFilled(min, max, col(CANVAS_FILL));
    const ImVec2 o = iv(v.origin), o_end = iv(v.origin + v.size);
    if (ed.canvas_texture) dl.AddImage(texture_id(*ed.canvas_texture), o, o_end);
    if (v.zoom >= GRID_LINES_FROM_ZOOM) grid_lines(dl, v, ed.blueprint);
    dl.AddRect(o, o_end, col(GRID_OUTLINE_COLOR), 0.0f, 0, 1.5f);
    symmetry_axes(dl, v, ed.symmetry);
    if (v.pointer_cell && inside(ed.blueprint, *v.pointer_cell))
        pointer_mark(dl, v, ed, *v.pointer_cell);
    banner(dl, v, ed.is_projectile);
    info_bar(dl, v, ed, cell_cm);
    dl.PopClipRect();
}

}  // namespace quilm
