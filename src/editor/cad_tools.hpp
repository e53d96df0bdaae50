// The drawing tools' geometry as plain functions on a design: the shapes a
// drag commits (line, rectangle, ellipse, cone), the round brush stamp and
// the flood fill, and the one-pixel-per-cell image the canvas shows. Start
// and end cells may lie anywhere in the 32-bit range, as the pointer can
// leave the grid; only cells inside are written, and the loops visit only
// the part of a shape that overlaps the grid, so a wild drag costs no more
// than a tame one.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/blueprint_editor.hpp"
#include "render/pixel.hpp"
#include "scene/blueprint.hpp"

namespace quilm {

// Line, Rect, Ellipse and Cone from (x0, y0) to (x1, y1); other tools leave
// the design alone. `radius` is the Line's stamp radius and `thickness` the
// wall of hollow shapes (at least 1). Cones have their base at x0 and their
// tip at x1 on the centre row between y0 and y1.
void apply_shape_tool(PixelBlueprint& bp, CadTool tool, std::int32_t x0, std::int32_t y0,
                      std::int32_t x1, std::int32_t y1, std::int32_t radius, bool filled,
                      std::int32_t thickness, MaterialId material, SymmetryMode symmetry);

// The round brush at (x, y): the disc of cells within `radius`, or the one
// cell at radius 0 or below, with its mirror images.
void stamp_brush(PixelBlueprint& bp, std::int32_t x, std::int32_t y, std::int32_t radius,
                 MaterialId value, SymmetryMode symmetry);

// Four-way flood fill of the region of (x, y)'s value with `value`; it never
// crosses a diagonal gap and ignores symmetry. True when a cell changed.
bool flood_fill(PixelBlueprint& bp, std::int32_t x, std::int32_t y, MaterialId value);

// Colour of an empty cell at (x, y): a dark checkerboard.
inline constexpr Rgba8 EMPTY_CELL_EVEN{17, 22, 31, 255}, EMPTY_CELL_ODD{20, 26, 36, 255};

// One opaque pixel per cell, row-major from the top row: the material's
// colour, or the checkerboard where the cell is empty.
std::vector<Rgba8> blueprint_image(const PixelBlueprint& bp);

}  // namespace quilm
