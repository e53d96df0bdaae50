// The centred cards the live views show over an empty world: what the
// program is, what the view is, and a few one-click starting points.
#pragma once

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

// The 3D view's card, centred on the view rectangle [view_min, view_max].
// The caller decides whether the card is due.
void draw_welcome_card_3d(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max);

}  // namespace quilm
