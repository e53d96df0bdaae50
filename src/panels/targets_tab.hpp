// The Targets tab's parametric designer: a banner while the run is live,
// the designer card that picks a create shape and edits its template (the
// template is also what a left drag on the 2D canvas draws), the list of
// the scene's targets and the card of the selected one with its quick
// actions. What the buttons do is app/target_commands.hpp; this file only
// draws and collects the requests.
#pragma once

#include <array>
#include <string_view>

#include "app/quillmere_app.hpp"

namespace quilm {

inline constexpr std::string_view LIVE_BANNER_TEXT = "Simulation is currently running.";
inline constexpr Rgba8 LIVE_BANNER_COLOR{255, 195, 95, 255};
inline constexpr std::string_view STOP_AND_STAGE_LABEL = "↺ Stop & Return to Scene Setup (to edit)";
inline constexpr std::string_view DESIGNER_CARD_TITLE = "PARAMETRIC TARGET DESIGNER";
inline constexpr std::string_view SHAPE_PROMPT = "Select shape (Left-Drag canvas or click Add):";
inline constexpr Rgba8 SHAPE_HINT_COLOR{155, 200, 225, 255};
inline constexpr std::string_view ADD_TARGET_LABEL = "+ Add Target to Scene";
// Why Add is off during a live 3D run.
inline constexpr const char* ADD_TARGET_2D_ONLY_HOVER =
    "Live additions are 2D only: stop and return to scene setup to add this target to the 3D "
    "scene.";
inline constexpr std::string_view NO_TARGETS_TEXT =
    "No targets yet. Paint in Pixel Blueprint CAD or Left-Drag on canvas.";
inline constexpr Rgba8 NO_TARGETS_COLOR{112, 130, 158, 255};
inline constexpr Rgba8 TARGETS_CARD_ACCENT{56, 189, 248, 255};

// One create shape of the designer's grid, in code order.
struct CreateShapeChoice {
    CreateShape shape;
    std::string_view label;
    std::string_view hint;
};
inline constexpr std::array<CreateShapeChoice, 8> CREATE_SHAPE_CHOICES = {{
    {CreateShape::Line, "📏 Line", "Line / Wall (drag endpoint A to B on canvas)"},
    {CreateShape::Rect, "■ Rect", "Rectangle / Block (drag corner A to corner B)"},
    {CreateShape::Ellipse, "▫ Ellipse", "Ellipse / Oval (drag bounding box corner to corner)"},
    {CreateShape::Circle, "⚪ Circle", "Solid Circle / Disk (click or drag center to radius)"},
    {CreateShape::Ring, "⭕ Ring", "Hollow Ring / Tube (click or drag center to radius)"},
    {CreateShape::Wedge, "▶ Wedge", "Triangle / Wedge (drag box corner to corner)"},
    {CreateShape::Layers, "☰ Layers", "Multi-Layer Composite Armor (drag A to B)"},
    {CreateShape::Planet, "🌍 Planet", "Differentiated Planet / Moon (click or drag radius)"},
}};

// The selected target's quick actions, in the row's order.
inline constexpr std::string_view DUPLICATE_LABEL = "Duplicate";
inline constexpr std::string_view DELETE_LABEL = "Delete";
inline constexpr std::string_view CENTER_Y_LABEL = "Y=0";
inline constexpr std::string_view FLIP_LABEL = "↔ Flip";
inline constexpr std::string_view STOP_DRIFT_LABEL = "Vel=0";
inline constexpr std::string_view EDIT_PIXELS_LABEL = "✏ Edit Pixels in Blueprint CAD";

// "TARGETS IN SCENE ({n})" and "SELECTED TARGET #{i+1}".
std::string targets_list_title(std::size_t count);
std::string selected_target_title(std::size_t i);

// The designer content of the Targets tab, below the tab's head.
void draw_targets_designer(QuillmereApp& app);

}  // namespace quilm
