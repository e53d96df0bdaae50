// The floating control dock that hangs from the top of the live views: run
// controls, the live-tool selector, capture and camera shortcuts, and the
// rows of 3D camera presets and of the selected tool's parameters. What
// each control shows and does is app/dock_commands.hpp's; this file lays
// the rows out and dispatches the clicks.
#pragma once

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

// The fixed name of the dock's floating frame.
inline constexpr const char* DOCK_ID = "##viewport_pill_dock";
// Between the dock's top and the view's top edge, points.
inline constexpr float DOCK_TOP_GAP = 8.0f;

// Drawn last among a live view's overlays, over the view rectangle
// [view_min, view_max] in screen points. Absent while the scenario library
// or the help window is open. The 3D camera row shows while the 3D world is
// active, the tool row while a live tool other than Interact is chosen.
void draw_viewport_pill_dock(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max);

}  // namespace quilm
