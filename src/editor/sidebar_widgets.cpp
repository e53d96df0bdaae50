// The sidebar's small widgets; see sidebar_widgets.hpp.
#include "editor/sidebar_widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::sidebar {

namespace {

// Room either side of a selectable label's text, so neighbours read apart.
constexpr float CHOICE_PAD = 5;

constexpr float SMALL_BUTTON_PAD_Y = 1.0f;
constexpr Rgba8 WHITE{255, 255, 255, 255};

// Holds the bright text colour for one scope. Declare it as a named local: an unnamed temporary
// would pop the colour before the widget is drawn.
struct BrightText {
    BrightText() {
        ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    }
    ~BrightText() { ImGui::PopStyleColor(); }
};

// Measures the converted text, as the widgets draw it, and leaves out any ## suffix. Measuring the
// raw label could give a width that differs from the drawn one.
float text_width(std::string_view label) {
    const std::string t = gui::gui_text(label);
    return ImGui::CalcTextSize(t.c_str(), nullptr, true).x;
}

// Must directly follow the widget it describes, because the hover test reads the last submitted
// item.
void hover_text(const char* hover) {
    if (hover != nullptr && ImGui::IsItemHovered()) ui_theme::tooltip(hover);
}

// The value text in the last item's rail, away from the handle at
// `fraction` of the rail (white while the slider is pointed at or dragged),
// and the label after the slider.
void finish_slider(std::string_view label, float fraction, const char* value) {
    // State and rectangle belong to the slider only while it is the last item, so both are read
    // before the label is submitted below.
    const bool lit = ui_theme::last_item_state() != ui_theme::WidgetState::Inactive;
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    const float w = ImGui::CalcTextSize(value).x;
    const float inset = ImGui::GetStyle().FramePadding.x;
    // With a rail from 100 to 260, an inset of 4 and a text 20 wide, a fraction of 0.75 puts the
    // text at 104 and a fraction of 0.25 puts it at 236. Exactly 0.5 goes to the right.
    const float x = fraction > 0.5f ? lo.x + inset : hi.x - inset - w;
    // Centres the line of text in the rail: edges at 10 and 30 with a font size of 14 give 13.
    const float y = 0.5f * (lo.y + hi.y - ImGui::GetFontSize());
    // Painting through the draw list submits no item, so the layout cursor stays put and SameLine
    // still continues from the slider.
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(x, y), ui_theme::painter_color(lit ? WHITE : ui_theme::TEXT_BRIGHT), value);
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    const std::string t = gui::gui_text(label);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
}

// The toolkit's own value text, drawn transparent: it would sit under the
// handle.
struct HiddenSliderText {
    HiddenSliderText() { ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0)); }
    ~HiddenSliderText() { ImGui::PopStyleColor(); }
};

}  // namespace

// The range needs lo <= hi, as std::clamp requires. The result reports only a change made by the
// slider itself; a value pulled into range by the first clamp is stored without being reported.
bool slider_int(std::string_view label, int& value, int lo, int hi) {
    value = std::clamp(value, lo, hi);
    // The ## prefix keeps the label as the ID but hides it, since finish_slider draws the visible
    // one.
    const std::string id = "##" + std::string(label);
    ImGui::SetNextItemWidth(ui_theme::SLIDER_WIDTH);
    bool changed = false;
    {
        // The scope closes before finish_slider runs; otherwise the label after the slider would
        // be transparent too.
        const HiddenSliderText hidden;
        changed =
            ui_theme::slider_int(id.c_str(), &value, lo, hi, "%d", ImGuiSliderFlags_AlwaysClamp);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    // A value of 3 in 1 to 8 gives 2/7, about 0.29, so the text goes right. A range of a single
    // value counts as 0 and avoids a division by zero.
    finish_slider(label, hi > lo ? static_cast<float>(value - lo) / (hi - lo) : 0.0f, text);
    return changed;
}

// Needs 0 < lo < hi, since the fraction takes logarithms of ratios to lo and divides by that of hi
// / lo.
bool slider_log(std::string_view label, float& value, float lo, float hi, const char* format) {
    value = std::clamp(value, lo, hi);
    const std::string id = "##" + std::string(label);
    ImGui::SetNextItemWidth(ui_theme::SLIDER_WIDTH);
    bool changed = false;
    {
        const HiddenSliderText hidden;
        changed =
            ui_theme::slider_float(id.c_str(), &value, lo, hi, format,
                                   ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
    }
    char text[32];
    // The format serves both the toolkit's slider and this call, so it must hold exactly one
    // floating-point conversion and its result is cut to 31 characters.
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    // The fraction follows the logarithmic rail: 1 in the range 0.1 to 10 gives 0.5, where a
    // linear fraction would be about 0.09 and could put the text under the handle.
    finish_slider(label, std::log(value / lo) / std::log(hi / lo), text);
    return changed;
}

bool slider_float(std::string_view label, float& value, float lo, float hi, const char* format) {
    value = std::clamp(value, lo, hi);
    const std::string id = "##" + std::string(label);
    ImGui::SetNextItemWidth(ui_theme::SLIDER_WIDTH);
    bool changed = false;
    {
        const HiddenSliderText hidden;
        changed = ui_theme::slider_float(id.c_str(), &value, lo, hi, format,
                                         ImGuiSliderFlags_AlwaysClamp);
    }
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    finish_slider(label, hi > lo ? (value - lo) / (hi - lo) : 0.0f, text);
    return changed;
}

bool button(std::string_view label, const char* hover, ImVec2 size) {
    const BrightText bright;
    const bool clicked = ui_theme::button(gui::gui_text(label).c_str(), size);
    hover_text(hover);
    return clicked;
}

bool small_button(std::string_view label, const char* hover) {
    // The toolkit's small button has no padding above and below its text,
    // and the text's line is a point taller than the frame: descenders
    // ("y", "p") lost their last row. One point each way keeps them whole.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, SMALL_BUTTON_PAD_Y));
    const BrightText bright;
    const bool clicked = ui_theme::button(gui::gui_text(label).c_str(), ImVec2(0, 0),
                                          ImGuiButtonFlags_AlignTextBaseLine);
    // Popped before the hover text, so the tight padding stays with the button.
    ImGui::PopStyleVar();
    hover_text(hover);
    return clicked;
}

bool choice(std::string_view label, bool selected) {
    const BrightText bright;
    const std::string t = gui::gui_text(label);
    // Centres the text in the fixed width, which splits the spare room evenly between both sides.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    const bool clicked =
        ui_theme::selectable(t.c_str(), selected, 0, ImVec2(choice_width(label), 0));
    ImGui::PopStyleVar();
    return clicked;
}

void row_label(std::string_view text, Rgba8 color) {
    ImGui::AlignTextToFramePadding();
    const std::string t = gui::gui_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(color));
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    ImGui::PopStyleColor();
}

void WrapRow::next(float width) {
    if (first_) {
        first_ = false;
        return;
    }
    // Continues the line first, so that the cursor shows where the item would start; only then can
    // its right edge be tested.
    ImGui::SameLine(0, spacing_);
    const float right = ImGui::GetCursorScreenPos().x + width;
    // After SameLine, NewLine just closes the current line and leaves no blank one. An item wider
    // than the whole region still gets a line of its own.
    if (right > ImGui::GetContentRegionMaxAbs().x) ImGui::NewLine();
}

float button_width(std::string_view label) {
    return text_width(label) + 2 * ImGui::GetStyle().FramePadding.x;
}

// Also the width that choice draws with, so a row that wraps by this figure matches what appears.
// A text 40 wide gives 50.
float choice_width(std::string_view label) {
    return text_width(label) + 2 * CHOICE_PAD;
}

float label_width(std::string_view label) {
    return text_width(label);
}

void align_right(float width) {
    ImGui::SameLine();
    const float right = ImGui::GetContentRegionMaxAbs().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Never moves left of the current position: if the line is too full, the item follows the
    // previous one and may pass the right edge instead of overlapping it.
    ImGui::SetCursorScreenPos(ImVec2(std::max(right - width, at.x), at.y));
}

}  // namespace quilm::sidebar
