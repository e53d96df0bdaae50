// The Projectiles tab's parametric designer: a banner while the run is
// live, the designer card that edits the template projectile and adds it
// to the scene or fires it into the running world, the list of the
// scene's projectiles and the card of the selected one with its quick
// actions and orbit launches. What the buttons do is
// app/projectile_commands.hpp; this file only draws and collects the
// requests.
#pragma once

#include <string>
#include <string_view>

#include "app/quillmere_app.hpp"

namespace quilm {

inline constexpr std::string_view PROJECTILE_LIVE_BANNER_TEXT =
    "Simulation is running — adding launches live, or click 'Edit Scene' to stage.";
inline constexpr std::string_view PROJECTILE_DESIGNER_TITLE = "NEW PROJECTILE & WARHEAD DESIGNER";
inline constexpr std::string_view FIRE_NOW_LABEL = "🚀 Fire Projectile Now!";
inline constexpr std::string_view ADD_PROJECTILE_LABEL = "+ Add Projectile to Scene";
inline constexpr std::string_view NO_PROJECTILES_TEXT =
    "No projectiles yet. Design a warhead in Blueprint CAD or Right-Drag on canvas.";
inline constexpr std::string_view EDIT_WARHEAD_PIXELS_LABEL =
    "✏ Edit Warhead Pixels in Blueprint CAD";
inline constexpr const char* CENTER_PROJECTILE_Y_HOVER =
    "Align projectile center vertically to Y=0";
inline constexpr const char* FLIP_PROJECTILE_HOVER = "Mirror launch direction horizontally";

// "PROJECTILES IN SCENE ({n})" and "SELECTED PROJECTILE #{i+1}".
std::string projectiles_list_title(std::size_t count);
std::string selected_projectile_title(std::size_t i);

// The designer content of the Projectiles tab, below the tab's head.
void draw_projectiles_designer(QuillmereApp& app);

}  // namespace quilm
