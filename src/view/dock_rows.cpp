// The dock rows' layout; see dock_rows.hpp.
#include "view/dock_rows.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::dock_rows {

namespace {

// The gap before an item: a separator's spacing on its both sides.
float gap_before(const std::vector<Item>& row, std::size_t k) {
    // Needs k of at least 1. After a separator its spacing replaces the item's own gap, so a
    // button with a gap of 4 stands 6 points away from the line.
    return row[k - 1].separator ? SEPARATOR_SPACING : row[k].gap_before;
}

}  // namespace

float text_width(std::string_view label) {
    const std::string t = gui::gui_text(label);
    // The last argument leaves out anything after "##", which ImGui does not display either.
    return ImGui::CalcTextSize(t.c_str(), nullptr, true).x;
}
float small_button_width(std::string_view label) {
    return text_width(label) + 2 * ImGui::GetStyle().FramePadding.x;
}
float slider_width(std::string_view label) {
    return ui_theme::SLIDER_WIDTH + ImGui::GetStyle().ItemInnerSpacing.x + text_width(label);
}

void add_separator(std::vector<Item>& row) {
    row.push_back(
        {1.0f, SEPARATOR_SPACING, [] { ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical); }, true});
}

// The width on a single line, with no gap before the first item: 40, a separator and 30 make 40 +
// 6 + 1 + 6 + 30 = 83.
float row_width(const std::vector<Item>& row) {
    float w = 0.0f;
    for (std::size_t k = 0; k < row.size(); ++k) w += row[k].width + (k ? gap_before(row, k) : 0);
    return w;
}

void lay_out(const std::vector<Item>& row, float limit) {
    const float x0 = ImGui::GetCursorPosX();
    float used = 0.0f;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const Item& item = row[k];
        if (k > 0) {
            const float gap = gap_before(row, k);
            if (used + gap + item.width > limit) {
                // The skipped separator adds nothing to `used`, yet the next item still sees it as
                // its predecessor and gets the same gap. An item at least 1 point wide therefore
                // does not fit either and starts the new line.
                if (item.separator) continue;  // it would begin the next line
                ImGui::Dummy(ImVec2(0.0f, ROW_GAP));
                ImGui::SetCursorPosX(x0);
                used = 0.0f;
            } else {
                // ImGui moves to a new line after each item, so staying on this one has to be
                // requested before drawing.
                ImGui::SameLine(0.0f, gap);
                used += gap;
            }
        }
        item.draw();
        used += item.width;
    }
}

}  // namespace quilm::dock_rows
