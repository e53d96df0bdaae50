// The help window. The body is a scroll area that hugs its content up to
// 520 points: the toolkit cannot size a scroll area to content it has not
// laid out yet, so the area takes the height its content had the frame
// before (kept in the window's own storage), and the shell's second frame
// after any input settles it.
#include "panels/help_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

constexpr float MAX_BODY_WIDTH = 680, MAX_BODY_HEIGHT = 520;
constexpr float TEXT_SIZE = 11.5f;
constexpr float COLUMN_GAP = 14;

void shortcut_grid() {
    using namespace ui_theme;
    // The keycap column is as wide as its widest keycap.
    ImFont* cap = gui::font(gui::FontStyle::Mono, 10.5f);
    float column = 0;
    for (const HelpShortcut& s : HELP_SHORTCUTS) {
        const std::string t = gui::gui_text(s.key);
        column = std::max(
            column, std::ceil(cap->CalcTextSizeA(cap->FontSize, FLT_MAX, 0, t.c_str()).x) + 14);
    }
    const float x0 = ImGui::GetCursorPosX();
    for (const HelpShortcut& s : HELP_SHORTCUTS) {
        keycap_badge(s.key);
        ImGui::SameLine(0, 0);
        ImGui::SetCursorPosX(x0 + column + COLUMN_GAP);
        label(s.description, gui::FontStyle::Regular, TEXT_SIZE, TEXT_BRIGHT, Wrap::Yes);
    }
}

}  // namespace

void draw_help_modal(bool& open) {
    if (!open) return;
    using namespace ui_theme;
    bool window_open = true;
    const std::string title = gui::gui_text(HELP_TITLE);
    if (begin_floating_window(title.c_str(), ImVec2(700, 560), 720, &window_open)) {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID height_id = ImGui::GetID("body height");
        const float width = std::min(ImGui::GetContentRegionAvail().x, MAX_BODY_WIDTH);
        const float last = storage->GetFloat(height_id, MAX_BODY_HEIGHT);
        {
            const ScrollFade fade = ScrollFade::child("body");
            ImGui::BeginChild("body", ImVec2(width, std::min(last, MAX_BODY_HEIGHT)), false);
            fade.note();
        }
        studio_card(HELP_SHORTCUTS_CARD, ACCENT_SKY, shortcut_grid);
        studio_card(HELP_ARCHITECTURE_CARD, ACCENT_GREEN, [] {
            for (std::string_view p : HELP_ARCHITECTURE) {
                label(p, gui::FontStyle::Regular, TEXT_SIZE, TEXT_BODY, Wrap::Yes);
            }
        });
        const ImGuiWindow* body = ImGui::GetCurrentWindow();
        storage->SetFloat(height_id, body->DC.CursorMaxPos.y - body->DC.CursorStartPos.y);
        ImGui::EndChild();
    }
    ImGui::End();
    open = window_open;
}

}  // namespace quilm
