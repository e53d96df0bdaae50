// The cards' shared widgets; see card_widgets.hpp.
#include "panels/card_widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "editor/sidebar_widgets.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::card {

namespace {

// Room either side of a selectable label's text, as the sidebar's own.
constexpr float CHOICE_PAD = 5;
// A small button's padding above and below its text: the baked glyphs'
// descenders reach a point under the line, which a button with none cuts
// off.
struct TextColor {
    explicit TextColor(Rgba8 c) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(c));
    }
    ~TextColor() { ImGui::PopStyleColor(); }
};

ImU32 lifted(Rgba8 fill, float k) {
    const auto up = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c + (255 - c) * k); };
    return ui_theme::painter_color({up(fill.r), up(fill.g), up(fill.b), 255});
}

}  // namespace

bool drag_value(const DragValue& v, float width) {
    bool clamped = false;
    if (v.range) {
        const float shown = std::clamp(v.value, v.range->lo, v.range->hi);
        clamped = shown != v.value;
        v.value = shown;
    }
    sidebar::row_label(v.label, ui_theme::TEXT_BODY);
    ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x);
    ImGui::SetNextItemWidth(width);
    const std::string id = "##" + std::string(v.label);
    const TextColor bright(ui_theme::TEXT_BRIGHT);
    // The toolkit reads equal bounds as no bounds.
    const float lo = v.range ? v.range->lo : 0.0f, hi = v.range ? v.range->hi : 0.0f;
    const bool dragged =
        ImGui::DragFloat(id.c_str(), &v.value, v.speed, lo, hi, v.format,
                         v.range ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None);
    ui_theme::item_state_outline();
    return dragged || clamped;
}

bool drag_row(std::span<const DragValue> values) {
    const std::size_t n = values.size();
    if (n == 0) return false;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float avail = ImGui::GetContentRegionAvail().x;
    // As many per line as keep every value at least the narrowest width,
    // all of one width, sized by the line whose labels take the most room.
    std::size_t per_line = n;
    float width = 0;
    for (; per_line > 0; --per_line) {
        float labels = 0;
        for (std::size_t first = 0; first < n; first += per_line) {
            float line = 0;
            for (std::size_t i = first; i < std::min(first + per_line, n); ++i)
                line += sidebar::label_width(values[i].label);
            labels = std::max(labels, line);
        }
        const float count = static_cast<float>(per_line);
        width = (avail - labels - (2 * count - 1) * spacing) / count;
        if (width >= MIN_DRAG_WIDTH || per_line == 1) break;
    }
    width = std::max(width, 1.0f);
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % per_line != 0) ImGui::SameLine(0, spacing);
        changed |= drag_value(values[i], width);
    }
    return changed;
}

bool text_choice(std::string_view text, bool selected, float max_width) {
    const std::string t = gui::gui_text(text);
    const char* end = t.c_str() + t.size();
    // The whole text is shown: the toolkit would hide what follows "##".
    const ImVec2 size = ImGui::CalcTextSize(t.c_str(), end, false);
    const float width = std::max(std::min(size.x + 2 * CHOICE_PAD, max_width), 2 * CHOICE_PAD + 1);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ui_theme::selectable("##label", selected, 0, ImVec2(width, 0));
    const TextColor bright(ui_theme::TEXT_BRIGHT);
    // Clipped to the highlight, which reaches half the item spacing below
    // the line: descenders hang a little under it.
    const ImVec2 lo(at.x + CHOICE_PAD, at.y);
    const ImVec2 hi(at.x + width - CHOICE_PAD, at.y + size.y + ImGui::GetStyle().ItemSpacing.y / 2);
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), lo, hi, hi.x, hi.x, t.c_str(), end,
                              &size);
    return clicked;
}

bool filled_button(std::string_view label, Rgba8 text_color, Rgba8 fill, float font_size,
                   float height, float rounding) {
    ImGui::PushStyleColor(ImGuiCol_Button, ui_theme::painter_color(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lifted(fill, 0.12f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, lifted(fill, 0.22f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(text_color));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    ImGui::PushFont(gui::font(gui::FontStyle::Strong, font_size));
    const bool clicked = ImGui::Button(gui::gui_text(label).c_str(), ImVec2(-FLT_MIN, height));
    // Its own fill frames it; the outline shows only while it is pointed at.
    ui_theme::item_state_outline(ui_theme::Outline::OnInteraction);
    ImGui::PopFont();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    return clicked;
}

void separator(float height) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float y = std::floor(at.y + height / 2) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, y), ImVec2(at.x + width, y),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ui_theme::add_space(height);
}

}  // namespace quilm::card
