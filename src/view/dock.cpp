// The floating control dock of the live views.
#include "view/dock.hpp"

namespace quilm {

void draw_viewport_pill_dock(QuillmereApp&, glm::vec2, glm::vec2) {}

}  // namespace quilm
