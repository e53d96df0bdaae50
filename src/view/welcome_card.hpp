// The centred cards the live views show over an empty world: what the
// program is, what the view is, and a few one-click starting points. The
// texts, the buttons and what they do are app/welcome.hpp's; this file lays
// them out in the shared floating frame.
#pragma once

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

// The fixed names of the cards' floating frames.
inline constexpr const char* WELCOME_CARD_2D_ID = "##welcome_card_2d";
inline constexpr const char* WELCOME_CARD_3D_ID = "##welcome_card_3d";

// The 2D view's card, centred on the view rectangle [view_min, view_max].
// The caller decides whether the card is due (welcome_card_due).
void draw_welcome_card_2d(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max);

// The 3D view's card, centred on the view rectangle [view_min, view_max].
// The caller decides whether the card is due.
void draw_welcome_card_3d(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max);

}  // namespace quilm
