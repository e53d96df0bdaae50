// The welcome cards of the live views; see welcome_card.hpp.
//
// The column is 470 points wide with every item centred in it. A line
// too long for the column, or for a view narrower than the card, breaks
// between words, and a button row too wide for the view goes on over
// more lines, so nothing of the card is ever cut off at the window's
// smallest size or beside a wide side panel.
#include "view/welcome_card.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/welcome.hpp"
#include "view/floating_frame.hpp"
#include "view/gui_text.hpp"

namespace quilm {

namespace {

constexpr float COLUMN_WIDTH = 470.0f;
const ImVec2 PADDING{24.0f, 20.0f};
// Kept clear between the card and the view's edges when the view is narrow.
constexpr float VIEW_MARGIN = 8.0f;
constexpr float TITLE_SIZE = 18.0f, SUBTITLE_SIZE = 12.0f, HINT_SIZE = 10.5f;
constexpr float GAP_TITLE = 4.0f, GAP_SUBTITLE = 12.0f, GAP_BUTTONS = 10.0f;
constexpr float BUTTON_ROUNDING = 7.0f;

float width_of(std::string_view utf8, ImFont* font) {
    const std::string t = gui::gui_text(utf8);
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, t.c_str()).x;
}

// The text broken at spaces into lines no wider than `width`; a word wider
// than a line gets a line of its own.
std::vector<std::string_view> break_lines(std::string_view text, ImFont* font, float width) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t cut = text.size();
        while (cut != std::string_view::npos && width_of(text.substr(0, cut), font) > width) {
            const std::size_t space = text.rfind(' ', cut - 1);
            cut = (space == std::string_view::npos || space == 0) ? std::string_view::npos : space;
        }
        if (cut == std::string_view::npos) cut = std::min(text.find(' '), text.size());
        std::string_view line = text.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

void gap(float h) {
    ImGui::Dummy(ImVec2(1.0f, h));
}

void centred_text(std::string_view text, ImFont* font, Rgba8 color, float column) {
    for (std::string_view line : break_lines(text, font, column)) {
        const float x0 = ImGui::GetCursorPosX();
        ImGui::SetCursorPosX(x0 + std::max(0.0f, (column - width_of(line, font)) * 0.5f));
        floating::text(line, font, color);
        ImGui::SetCursorPosX(x0);
    }
}

floating::ButtonLook look_of(std::size_t index) {
    floating::ButtonLook look;
    look.rounding = BUTTON_ROUNDING;
    if (index == 0) {
        look.font = gui::font(gui::FontStyle::Strong, gui::BODY_SIZE);
        look.text = WELCOME_PRIMARY_TEXT;
        look.fill = WELCOME_PRIMARY_FILL;
    } else {
        look.font = gui::font(gui::FontStyle::Regular, gui::BODY_SIZE);
    }
    return look;
}

void draw_card(QuillmereApp& app, bool three_d, const char* id, glm::vec2 min, glm::vec2 max) {
    const WelcomeTexts t = welcome_texts(three_d);
    const std::span<const WelcomeAction> actions = welcome_buttons(three_d);
    std::vector<std::string> labels;
    std::vector<float> widths;
    for (std::size_t k = 0; k < actions.size(); ++k) {
        labels.push_back(welcome_label(actions[k], three_d));
        widths.push_back(floating::button_width(labels.back(), look_of(k)));
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float row = 0.0f;
    for (float w : widths) row += w;
    row += spacing * static_cast<float>(widths.size() - 1);
    // The column widens for a button row longer than its 470 points, and
    // narrows to what the view leaves.
    const float room = std::max(120.0f, (max.x - min.x) - 2 * (PADDING.x + VIEW_MARGIN));
    const float column = std::min(std::max(COLUMN_WIDTH, row), room);

    floating::begin(id, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), ImVec2(0.5f, 0.5f),
                    PADDING, spacing);
    ImGui::Dummy(ImVec2(column, 0.0f));
    centred_text(t.title, gui::font(gui::FontStyle::Strong, TITLE_SIZE), t.title_color, column);
    gap(GAP_TITLE);
    centred_text(t.subtitle, gui::font(gui::FontStyle::Regular, SUBTITLE_SIZE),
                 WELCOME_SUBTITLE_COLOR, column);
    gap(GAP_SUBTITLE);
    // The buttons in lines that fit the column, each line centred.
    std::optional<WelcomeAction> clicked;
    const float x0 = ImGui::GetCursorPosX();
    for (std::size_t first = 0; first < actions.size();) {
        std::size_t last = first + 1;
        float line = widths[first];
        while (last < actions.size() && line + spacing + widths[last] <= column) {
            line += spacing + widths[last];
            ++last;
        }
        if (first > 0) gap(spacing);
        ImGui::SetCursorPosX(x0 + std::max(0.0f, (column - line) * 0.5f));
        for (std::size_t k = first; k < last; ++k) {
            if (k > first) ImGui::SameLine();
            if (floating::button(labels[k], look_of(k))) clicked = actions[k];
        }
        first = last;
    }
    ImGui::SetCursorPosX(x0);
    gap(GAP_BUTTONS);
    centred_text(t.hint, gui::font(gui::FontStyle::Regular, HINT_SIZE), WELCOME_HINT_COLOR, column);
    floating::end();
    if (clicked) apply_welcome_action(app, *clicked);
}

}  // namespace

void draw_welcome_card_2d(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max) {
    draw_card(app, false, WELCOME_CARD_2D_ID, view_min, view_max);
}

void draw_welcome_card_3d(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max) {
    draw_card(app, true, WELCOME_CARD_3D_ID, view_min, view_max);
}

}  // namespace quilm
