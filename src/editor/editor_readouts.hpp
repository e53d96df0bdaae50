// The numbers and texts the editor shows about a design and its materials:
// size and mass, the Gurney estimate of a warhead's fragment speed, the
// palette's material description and button text colour, and the canvas's
// information bar. Plain functions, so every figure can be checked without
// drawing it. Masses are per cm of depth, since a design is a 2D slice.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "editor/blueprint_editor.hpp"
#include "render/pixel.hpp"
#include "scene/blueprint.hpp"
#include "sim/materials.hpp"

namespace quilm {

// Height of one cell row relative to its width (the lattice's row pitch).
inline constexpr float ROW_PITCH = 0.8660254f;

struct DesignStats {
    std::size_t cells = 0;  // non-empty
    float width_cm = 4.0f;  // occupied box; 4 x 4 when empty
    float height_cm = 4.0f;
    float mass_g_per_cm = 0.0f;
};
DesignStats design_stats(const PixelBlueprint& bp, float cell_cm);
// "Blueprint: {} pts | {:.1} × {:.1} cm | {:.0} g/cm"
std::string stats_text(const DesignStats& s);

// The cylindrical Gurney relation over the design: explosive cells (fuzes
// excluded) are the charge C, every other cell the case M.
struct GurneyEstimate {
    float charge_g_per_cm = 0.0f;
    float case_g_per_cm = 0.0f;
    float ratio = 0.0f;  // C / M; 99 for a bare charge
    float velocity_kms = 0.0f;
};
// None when the design holds no explosive.
std::optional<GurneyEstimate> gurney_estimate(const PixelBlueprint& bp, float cell_cm);
std::string gurney_text(const GurneyEstimate& g);

// The material palette's description line for a material, with its size
// and colour.
struct MaterialDescription {
    std::string text;
    float size = 9.8f;
    Rgba8 color;
};
MaterialDescription material_description(MaterialId id);

// Dark text on light material colours, light text on dark ones.
inline constexpr Rgba8 PALETTE_TEXT_DARK{15, 18, 24, 255}, PALETTE_TEXT_LIGHT{242, 246, 252, 255};
Rgba8 palette_text_color(Rgb8 fill);

// The canvas's bottom line: the pointer cell and its material while the
// pointer is over the grid, the grid size and the controls otherwise.
std::string info_bar_text(const PixelBlueprint& bp, std::optional<GridCell> cell_inside,
                          float cell_cm);

}  // namespace quilm
