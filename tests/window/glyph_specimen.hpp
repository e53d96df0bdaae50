// A full-window sheet of the GUI's labels beyond ASCII and of every
// pictograph at every baked size, drawn through the real renderer so a
// screenshot shows how they come out.
#pragma once

#include <imgui.h>

#include <string>

#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/label_strings.hpp"
#include "view/ui_theme.hpp"

namespace quilm::test {

inline void draw_glyph_specimen() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                      IM_COL32(16, 21, 32, 255));
    // Every pictograph in every style and size, one row per font.
    std::string all;
    for (char32_t c : gui::PICTOGRAPHS) {
        std::string u8;
        u8 += static_cast<char>(0xF0 | (c >> 18));
        u8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        u8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u8 += static_cast<char>(0x80 | (c & 0x3F));
        all += u8 + " ";
    }
    all +=
        "▶ ⏸ ⏭ ↩ ↪ ↺ ⌖ ⌨ ✏ ✖ ✔ ✂ ⚡ ⚙ ⚪ ⭐ ⭕ ☰ ▦ ▫ ■ µ ρ₀ σ ε "
        "² "
        "— "
        "–";
    const std::string shown = gui::gui_text(all);
    float y = vp->Pos.y + 8;
    const ImU32 colours[] = {IM_COL32(232, 240, 250, 255), IM_COL32(56, 189, 248, 255),
                             IM_COL32(251, 191, 36, 255)};
    int row = 0;
    for (gui::FontStyle style : gui::FONT_STYLES) {
        for (float size : gui::baked_sizes(style)) {
            ImFont* f = gui::font(style, size);
            dl->AddText(f, f->FontSize, ImVec2(vp->Pos.x + 8, y), colours[row++ % 3],
                        shown.c_str());
            y += f->FontSize + 3;
        }
    }
    // The short labels in columns, body text.
    ImFont* body = gui::font(gui::FontStyle::Regular, gui::BODY_SIZE);
    const float top = y + 10, column_w = vp->Size.x / 4;
    float x = vp->Pos.x + 8;
    y = top;
    for (std::string_view label : LABELS_BEYOND_ASCII) {
        if (label.size() > 52 || label.find('\n') != std::string_view::npos) continue;
        if (y + body->FontSize > vp->Pos.y + vp->Size.y - 4) {
            y = top;
            x += column_w;
        }
        const std::string t = gui::gui_text(label);
        dl->PushClipRect(ImVec2(x, y), ImVec2(x + column_w - 10, y + body->FontSize + 2), true);
        dl->AddText(body, body->FontSize, ImVec2(x, y), IM_COL32(168, 184, 208, 255), t.c_str());
        dl->PopClipRect();
        y += body->FontSize + 2;
    }
}

}  // namespace quilm::test
