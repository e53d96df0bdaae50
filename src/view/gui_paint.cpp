// Font choice and centred text for the overlays; see gui_paint.hpp.
#include "view/gui_paint.hpp"

#include <cfloat>

namespace quilm::gui {

namespace {
ImFont* g_monospace = nullptr;
}

ImFont* monospace_font() {
    if (g_monospace != nullptr) return g_monospace;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.empty() ? ImGui::GetFont() : atlas->Fonts[0];
}

void set_monospace_font(ImFont* font) {
    g_monospace = font;
}

void add_text_centred(ImDrawList& painter, ImFont* font, float size, ImVec2 centre, ImU32 color,
                      const char* text) {
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    painter.AddText(font, size, ImVec2(centre.x - 0.5f * extent.x, centre.y - 0.5f * extent.y),
                    color, text);
}

}  // namespace quilm::gui
