// The scenario library window; see library_window.hpp.
#include "panels/library_window.hpp"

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

constexpr float MAX_BODY_WIDTH = 840, MAX_WINDOW_WIDTH = 880;
constexpr float ROW_TEXT_SIZE = 13.0f;

bool listed(ScenarioPreset p, ScenarioCategory filter) {
    return filter == ScenarioCategory::All || p.category() == filter;
}

}  // namespace

std::optional<ScenarioPreset> draw_scenario_browser_modal(bool& open, ScenarioPreset current,
                                                          ScenarioCategory& category) {
    if (!open) return std::nullopt;
    using namespace ui_theme;
    bool window_open = true;
    std::optional<ScenarioPreset> chosen;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(860, 560), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(96, 32), ImVec2(MAX_WINDOW_WIDTH, FLT_MAX));
    const std::string title = gui::gui_text(LIBRARY_TITLE);
    ImGui::PushFont(gui::font(gui::FontStyle::Regular, gui::HEADING_SIZE));
    const bool visible = ImGui::Begin(title.c_str(), &window_open, ImGuiWindowFlags_NoCollapse);
    ImGui::PopFont();
    if (visible) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        draw_window_shadow(*w->DrawList, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y),
                           ImGui::GetStyle().WindowRounding, WINDOW_SHADOW);
        const WidthLimit limit(MAX_BODY_WIDTH);
        ImGui::PushFont(gui::font(gui::FontStyle::Regular, ROW_TEXT_SIZE));
        for (const ScenarioPreset p : ScenarioPreset::ALL) {
            if (!listed(p, category)) continue;
            ImGui::PushID(p.value);
            if (ImGui::Selectable(gui::gui_text(p.label()).c_str(), p == current)) chosen = p;
            ImGui::PopID();
        }
        ImGui::PopFont();
    }
    ImGui::End();
    open = window_open;
    return chosen;
}

}  // namespace quilm
