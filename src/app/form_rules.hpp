// Rules the Targets and Projectiles tabs apply alike to the bodies they
// edit: the angle wrap both flips go through, and the count of a design's
// painted cells that both read-outs show.
#pragma once

#include <cstddef>

#include "scene/blueprint.hpp"

namespace quilm {

// The cells of a design that hold material, cells past a short list not
// counted.
std::size_t painted_cell_count(const PixelBlueprint& bp);

// The angle wrapped into (-180, 180]: the remainder of the division by
// 360, plus 360 if negative, less 360 if above 180.
float wrapped_deg(float angle_deg);
// 180° less `angle_deg`, wrapped: a direction mirrored left to right.
float flipped_angle_deg(float angle_deg);

}  // namespace quilm
