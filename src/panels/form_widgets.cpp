// The forms' shared widgets; see form_widgets.hpp.
#include "panels/form_widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cfloat>

#include "editor/sidebar_widgets.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::form {

// The clamp runs before the slider is drawn and its result is kept, so a value of 12 in a range of
// 0 to 10 becomes 10 and returns true even if the user touches nothing.
bool slider(std::string_view label, float& value, FormRange range, const char* format) {
    const bool clamped = hold_to(value, range);
    // The slider call stands left of the ||, since a true `clamped` in front would skip it and the
    // row would vanish for that frame.
    return sidebar::slider_float(label, value, range.lo, range.hi, format) || clamped;
}

bool slider_log(std::string_view label, float& value, FormRange range, const char* format) {
    const bool clamped = hold_to(value, range);
    return sidebar::slider_log(label, value, range.lo, range.hi, format) || clamped;
}

bool name_row(std::string& name) {
    sidebar::row_label("Name:", ui_theme::TEXT_BODY);
    ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x);
    // A negative width is measured back from the region's right edge; zero would select the
    // default item width instead.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    const bool changed = ImGui::InputText("##name", &name);
    ui_theme::item_state_outline(ui_theme::Outline::TextField);
    ImGui::PopStyleColor();
    return changed;
}

void note(std::string_view text, Rgba8 color) {
    ui_theme::label(text, gui::FontStyle::Regular, NOTE_SIZE, color, ui_theme::Wrap::Yes);
}

std::optional<std::size_t> pick_list(const char* id, std::string_view face,
                                     std::span<const std::string_view> entries, float width) {
    // Set only when the popup is begun this frame, else it would reach the
    // next window begun.
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, ImGui::GetID(id));
    // The id must match the one the toolkit derives for a combo's popup, hence the hash seeded
    // with the combo's own id.
    if (ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) {
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                            ImVec2(FLT_MAX, ui_theme::COMBO_POPUP_MAX_HEIGHT));
    }
    ImGui::SetNextItemWidth(width);
    const std::string shown = gui::gui_text(face);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    const bool open = ui_theme::begin_combo(id, shown.c_str());
    // Popped before the early return, so the colour stack stays balanced when the list is closed
    // and the entries keep their own text colour.
    ImGui::PopStyleColor();
    if (!open) return std::nullopt;
    std::optional<std::size_t> picked;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // The index keeps entries with equal text apart.
        ImGui::PushID(static_cast<int>(k));
        if (ui_theme::selectable(gui::gui_text(entries[k]).c_str(), false)) picked = k;
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return picked;
}

}  // namespace quilm::form
