// The editor's canvas in the central panel: it turns the toolkit's pointer
// input into CanvasEvents for canvas_step (canvas_input.hpp), keeps the
// design's one-pixel-per-cell texture current, and paints the grid, its
// lines and symmetry axes, the pointer indicator, the title banner and the
// information bar over it. The texture is rebuilt only when what it shows
// changes (CanvasTextureKey), so an idle frame costs one textured quad.
#pragma once

#include <imgui.h>

#include <optional>

#include "app/services.hpp"
#include "editor/blueprint_editor.hpp"
#include "editor/canvas_input.hpp"

namespace quilm {

// Painting colours of the canvas.
inline constexpr Rgba8 CANVAS_FILL{10, 13, 19, 255};
inline constexpr Rgba8 GRID_LINE_COLOR{55, 70, 95, 70};  // straight alpha
inline constexpr Rgba8 GRID_OUTLINE_COLOR{78, 118, 168, 255};
inline constexpr Rgba8 SYMMETRY_AXIS_COLOR{90, 225, 255, 175};
inline constexpr Rgba8 POINTER_MARK_COLOR{255, 235, 150, 255};
inline constexpr Rgba8 INFO_TEXT_COLOR{195, 212, 235, 255};
// Grid lines are drawn from this zoom (points per cell) up.
inline constexpr float GRID_LINES_FROM_ZOOM = 6.5f;

// The canvas over the rest of the current window's content region.
void draw_canvas(BlueprintEditor& ed, float cell_cm, const TextureSink& textures);
// The canvas in the screen rectangle (min, max) of the current window.
void draw_canvas_in(BlueprintEditor& ed, ImVec2 min, ImVec2 max, float cell_cm,
                    const TextureSink& textures);

// What the texture would show with the pointer at `pointer_cell`.
CanvasTextureKey canvas_texture_key(const BlueprintEditor& ed,
                                    std::optional<GridCell> pointer_cell);
// Creates or replaces the canvas texture when its key changed; a shape
// drag in progress is shown as a preview on a copy of the design. A sink
// that cannot make a texture leaves the editor without one, to be tried
// again next frame.
void refresh_canvas_texture(BlueprintEditor& ed, std::optional<GridCell> pointer_cell,
                            const TextureSink& textures);
// Hands the texture back to the sink (the editor's owner calls it before
// the renderer goes away).
void release_canvas_texture(BlueprintEditor& ed, const TextureSink& textures);

}  // namespace quilm
