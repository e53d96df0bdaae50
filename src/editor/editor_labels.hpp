// The editor's fixed texts and menu tables in one place: tool, symmetry and
// category labels, the tool hints, the preset menus with the launch speed
// each warhead preset sets, and the canvas banners. The projectile and
// target editors of the side panel list the same presets, so the tables
// are shared from here; the preset names themselves are the built-in
// designs' own labels.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "editor/blueprint_editor.hpp"
#include "scene/builtin_designs.hpp"

namespace quilm {

inline constexpr std::array<std::string_view, CAD_TOOL_COUNT> CAD_TOOL_LABELS = {
    "✏ Brush", "📏 Line", "■ Rect", "▫ Ellipse", "▶ Cone/Wedge", "💧 Fill", "✖ Erase",
};

inline constexpr std::array<std::string_view, 4> SYMMETRY_LABELS = {"Off", "Horiz ↔", "Vert ↕",
                                                                    "4-Way +"};

// What a drag with the tool does; the shape tools say more when hollow.
std::string_view tool_hint(CadTool tool, bool filled);

// Entry i of the warhead menu loads built-in warhead i and sets its speed.
inline const std::array<std::string_view, BuiltinProjectileBp::COUNT> WARHEAD_PRESET_LABELS = [] {
    std::array<std::string_view, BuiltinProjectileBp::COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = BuiltinProjectileBp::label(BuiltinProjectileBp::ALL[i]);
    return out;
}();
inline constexpr std::array<float, BuiltinProjectileBp::COUNT> PRESET_LAUNCH_SPEEDS_KMS = {
    0.32f, 0.30f, 0.25f, 1.75f, 1.70f, 1.15f, 0.73f, 0.68f,
};
// The launch speed (km/s) the warhead preset sets.
constexpr float preset_launch_speed_kms(BuiltinProjectileBp::Design design) {
    return PRESET_LAUNCH_SPEEDS_KMS[design];
}
inline const std::array<std::string_view, BuiltinTargetBp::COUNT> CUTAWAY_PRESET_LABELS = [] {
    std::array<std::string_view, BuiltinTargetBp::COUNT> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = BuiltinTargetBp::label(BuiltinTargetBp::ALL[i]);
    return out;
}();

inline constexpr std::string_view WARHEAD_BANNER =
    "WARHEAD BLUEPRINT CAD  —  Rear (-X)  ◀----  NOSE / FLIGHT DIRECTION (+X) ➡";
inline constexpr std::string_view TARGET_BANNER =
    "TARGET STRUCTURE CAD  —  ➡ Incoming Threat (+X) Strikes Left Strike-Face First";

// Card titles of the sidebar.
inline constexpr std::string_view DESIGN_CARD_TITLE = "BLUEPRINT PRESET & GRID";
inline constexpr std::string_view TOOLS_CARD_TITLE = "CAD TOOLS & SYMMETRY";
inline constexpr std::string_view PLACEMENT_CARD_TITLE = "PLACEMENT & LAUNCH PARAMETERS";
// The palette's title with the number of materials.
inline constexpr std::string_view PALETTE_CARD_TITLE = "MATERIAL PALETTE (34 CONTINUUM MATERIALS)";
static_assert(MATERIAL_COUNT == 34, "the palette title counts the materials");

}  // namespace quilm
