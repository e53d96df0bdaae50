// The floating control dock that hangs from the top of the live views: run
// controls, the live-tool selector, capture and camera shortcuts, and the
// rows of 3D camera presets and of the selected tool's parameters.
#pragma once

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

// Drawn last among a live view's overlays, over the view rectangle
// [view_min, view_max] in screen points.
void draw_viewport_pill_dock(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max);

}  // namespace quilm
