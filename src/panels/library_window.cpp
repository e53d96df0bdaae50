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
    const std::string title = gui::gui_text(LIBRARY_TITLE);
    if (begin_floating_window(title.c_str(), ImVec2(860, 560), MAX_WINDOW_WIDTH, &window_open)) {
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
