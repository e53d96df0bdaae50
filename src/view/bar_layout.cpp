// The bars' row layout; see bar_layout.hpp.
#include "view/bar_layout.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::bar_layout {

Row::Row() : Row(ImGui::GetStyle().ItemSpacing.x) {}

Row::Row(float spacing) : spacing_(spacing) {
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The window's content area without scrolling: the panels are sized to
    // their content and never scroll.
    const ImRect r = w->ContentRegionRect;
    left_ = r.Min.x;
    right_ = r.Max.x;
    top_ = r.Min.y;
    bottom_ = std::max(r.Max.y, r.Min.y);
}

namespace {

std::vector<ImRect>* recorded = nullptr;

void record(ImVec2 at, ImVec2 size) {
    if (recorded != nullptr) recorded->emplace_back(at, ImVec2(at.x + size.x, at.y + size.y));
}

// Whole points, so text and frames land on pixel rows.
float centred_top(float top, float height, float item_height) {
    return std::floor(top + (height - item_height) * 0.5f);
}

}  // namespace

ImVec2 Row::place(ImVec2 size) {
    const ImVec2 at(left_, centred_top(top_, height(), size.y));
    ImGui::SetCursorScreenPos(at);
    left_ += size.x + spacing_;
    record(at, size);
    return at;
}

bool Row::place_if_room(ImVec2 size) {
    if (!fits(size.x)) {
        closed_ = true;
        return false;
    }
    place(size);
    return true;
}

RowWidth::RowWidth() : RowWidth(ImGui::GetStyle().ItemSpacing.x) {}

void record_items(std::vector<ImRect>* items) {
    recorded = items;
}

ImVec2 Row::place_right(ImVec2 size) {
    const ImVec2 at(right_ - size.x, centred_top(top_, height(), size.y));
    ImGui::SetCursorScreenPos(at);
    right_ -= size.x + spacing_;
    record(at, size);
    return at;
}

void Row::separator(float spacing) {
    // The line is painted half a point right of x so it fills one pixel
    // column; the spacing before it replaces the item spacing already added.
    const float x = std::floor(left_ - spacing_ + spacing);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x + 0.5f, top_), ImVec2(x + 0.5f, bottom_),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    left_ = x + 1.0f + spacing;
    record(ImVec2(x, top_), ImVec2(1.0f, bottom_ - top_));
}

void Group::place(float w) {
    ImGui::SetCursorScreenPos(ImVec2(cursor_x, origin.y + margin.y));
    cursor_x += w + spacing;
}

ImVec2 group_size(const float* widths, int count, float item_height, ImVec2 margin, float spacing) {
    float w = 0;
    for (int i = 0; i < count; ++i) w += widths[i];
    if (count > 1) w += spacing * static_cast<float>(count - 1);
    return ImVec2(w + 2 * margin.x, item_height + 2 * margin.y);
}

ImVec2 text_size(std::string_view text, ImFont* font) {
    ImFont* f = font != nullptr ? font : ImGui::GetFont();
    const std::string t = gui::gui_text(text);
    // The toolkit's own text measure rounds widths up the same way.
    const ImVec2 s = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, t.c_str(), t.c_str() + t.size());
    return ImVec2(std::ceil(s.x), s.y);
}

ImVec2 button_size(std::string_view text, ImFont* font) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 t = text_size(text, font);
    return ImVec2(t.x + 2 * pad.x, t.y + 2 * pad.y);
}

ImVec2 small_button_size(std::string_view text, ImFont* font) {
    const ImVec2 t = text_size(text, font);
    return ImVec2(t.x + 2 * SMALL_BUTTON_PAD_X, t.y + 2 * SMALL_BUTTON_PAD_Y);
}

bool small_button(std::string_view text) {
    const std::string t = gui::gui_text(text);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(SMALL_BUTTON_PAD_X, SMALL_BUTTON_PAD_Y));
    const bool clicked = ui_theme::button(t.c_str(), small_button_size(text));
    ImGui::PopStyleVar();
    return clicked;
}

ImVec2 selectable_size(std::string_view text, ImFont* font) {
    const ImVec2 t = text_size(text, font);
    return ImVec2(t.x + 2 * SELECTABLE_PAD_X, t.y + 2 * SELECTABLE_PAD_Y);
}

ImVec2 pill_size(std::string_view text) {
    // ui_theme::pill_badge: monospace 10, margins 8 and 2.
    const ImVec2 t = text_size(text, gui::font(gui::FontStyle::Mono, 10.0f));
    return ImVec2(t.x + 16, t.y + 4);
}

bool selectable_label(std::string_view text, bool selected, ImFont* font) {
    if (font != nullptr) ImGui::PushFont(font);
    const ImVec2 size = selectable_size(text, font);
    const std::string t = gui::gui_text(text);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    // Without the half-spacing pad the hit and fill area is exactly the
    // measured size, so neighbours in a tight group do not overlap.
    const bool clicked =
        ui_theme::selectable(t.c_str(), selected, ImGuiSelectableFlags_NoPadWithHalfSpacing, size);
    ImGui::PopStyleVar();
    if (font != nullptr) ImGui::PopFont();
    return clicked;
}

void hover_text(std::string_view text) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    const std::string t = gui::gui_text(text);
    ui_theme::tooltip(t.c_str());
}

}  // namespace quilm::bar_layout
