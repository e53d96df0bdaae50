// Centred text for the overlays; see gui_paint.hpp.
#include "view/gui_paint.hpp"

#include <cfloat>

namespace quilm::gui {

void add_text_centred(ImDrawList& painter, ImFont* font, float size, ImVec2 centre, ImU32 color,
                      const char* text) {
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    painter.AddText(font, size, ImVec2(centre.x - 0.5f * extent.x, centre.y - 0.5f * extent.y),
                    color, text);
}

}  // namespace quilm::gui
