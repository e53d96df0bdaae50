// Card 8 of the Simulation tab: what the loaded scenario is about, and
// where the key reference is. It only reads: the brief follows the last
// preset loaded (a scene edited by hand or loaded from a file keeps it),
// and F1 itself is handled by the keyboard commands.
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "panels/simulation_tab.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using ui_theme::label;

constexpr float BRIEF_SIZE = 11.0f;
constexpr float HINT_SIZE = 10.5f;
constexpr Rgba8 HINT_COLOR{112, 130, 158, 255};
// The keycap's text sits this far below its top; the words beside it are
// lowered as much so the three read as one line.
constexpr float KEYCAP_TEXT_OFFSET = 2.0f;

}  // namespace

void draw_scenario_brief_card(QuillmereApp& app) {
    ui_theme::studio_card(BRIEF_CARD_TITLE, ui_theme::TEXT_BODY, [&] {
        label(app.current_preset.brief(), gui::FontStyle::Regular, BRIEF_SIZE, ui_theme::TEXT_BODY,
              ui_theme::Wrap::Yes);
        ui_theme::add_space(3.0f);
        ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = KEYCAP_TEXT_OFFSET;
        label("Press", gui::FontStyle::Regular, HINT_SIZE, HINT_COLOR);
        ImGui::SameLine();
        ui_theme::keycap_badge("F1");
        ImGui::SameLine();
        label("for Hotkeys & Solver Reference", gui::FontStyle::Regular, HINT_SIZE, HINT_COLOR);
    });
}

}  // namespace quilm
