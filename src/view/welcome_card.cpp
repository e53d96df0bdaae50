// The welcome cards of the live views.
#include "view/welcome_card.hpp"

namespace quilm {

void draw_welcome_card_3d(QuillmereApp&, glm::vec2, glm::vec2) {}

}  // namespace quilm
