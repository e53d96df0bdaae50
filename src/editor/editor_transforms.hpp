// Whole-design transforms of the sidebar's grid card: resize, flips,
// rotation, crop, centre and clear. Each has a pure form on a design, and
// an editor form that records the undo entry and the revision the way the
// history expects: the flips and the rotation always record (the history
// itself drops a copy equal to its newest entry), crop and centre only when
// they changed something, and nothing at all happens to an empty design
// that crop, centre or clear would leave as it is.
#pragma once

#include <cstddef>
#include <optional>

#include "editor/blueprint_editor.hpp"
#include "scene/blueprint.hpp"

namespace quilm {

// Side limits of the Resize control and of the crop. Crop may use the
// largest size a blueprint has, so trimming never cuts a filled cell.
inline constexpr std::size_t RESIZE_MIN_SIDE = 12, RESIZE_MAX_SIDE = 300;
inline constexpr std::size_t CROP_MIN_SIDE = 16, CROP_MAX_SIDE = PixelBlueprint::MAX_SIDE;
inline constexpr std::size_t CROP_MARGIN = 4;

// The design on a w x h grid with its content centred: margins added on
// every side when growing (the odd cell right or down), equal cuts from
// both sides when shrinking.
PixelBlueprint resized_centred(const PixelBlueprint& bp, std::size_t w, std::size_t h);
void flip_horizontal(PixelBlueprint& bp);
void flip_vertical(PixelBlueprint& bp);
// Clockwise: the top row becomes the right-hand column.
PixelBlueprint rotated_clockwise(const PixelBlueprint& bp);
// The occupied box with a margin of 4 on a grid of at least 16 a side;
// none for an empty design.
std::optional<PixelBlueprint> cropped(const PixelBlueprint& bp);
// The occupied box moved to the middle of the same grid; none when empty.
std::optional<PixelBlueprint> centred(const PixelBlueprint& bp);

// The editor operations of the sidebar buttons.
void resize_to_grid(BlueprintEditor& ed);
void flip_design_horizontal(BlueprintEditor& ed);
void flip_design_vertical(BlueprintEditor& ed);
void rotate_design(BlueprintEditor& ed);
void crop_design(BlueprintEditor& ed);
void centre_design(BlueprintEditor& ed);
void clear_design(BlueprintEditor& ed);

}  // namespace quilm
