// The panels' windows; see panel_window.hpp.
#include "panels/panel_window.hpp"

#include <imgui.h>

#include "view/ui_theme.hpp"

namespace quilm {

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

void begin_panel(const char* id, const PanelRect& rect, const PanelFrame& frame, int extra_flags) {
    // Position and size carry no condition, so they are imposed on every call and the panel
    // follows its rectangle. Both must precede Begin, which consumes them.
    ImGui::SetNextWindowPos(ImVec2(rect.min.x, rect.min.y));
    ImGui::SetNextWindowSize(ImVec2(rect.size().x, rect.size().y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin.x, frame.margin.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.border_width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // The toolkit's smallest window is taller than the status bar.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(frame.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, ui_theme::painter_color(frame.border));
    ImGui::Begin(id, nullptr, PANEL_FLAGS | extra_flags);
    // Begin has already taken the padding, border and colours for this window, so popping here
    // keeps them from leaking into child windows and popups. The counts must match the four
    // variables and two colours pushed above. The window stays open for the caller to fill and
    // end.
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);
}

}  // namespace quilm
