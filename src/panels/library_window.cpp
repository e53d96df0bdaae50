// The scenario library window; see library_window.hpp.
//
// The cards of a row share one frame height, which is known only once both
// have been laid out: each row is drawn into the upper of two draw-list
// channels and its frames are painted underneath afterwards. The scroll
// area hugs its content up to 460 points the way the help window's does,
// from the height the content had the frame before.
#include "panels/library_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "panels/card_widgets.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using gui::FontStyle;

constexpr float MAX_BODY_WIDTH = 840, MAX_WINDOW_WIDTH = 880, MAX_LIST_HEIGHT = 460;
constexpr float FILTER_TEXT_SIZE = 11.5f, FILTER_RADIUS = 14;
constexpr float BUTTON_TEXT_SIZE = 11, BUTTON_RADIUS = 6;
constexpr float TITLE_SIZE = 13, BRIEF_SIZE = 11;
constexpr float CARD_MARGIN_X = 12, CARD_MARGIN_Y = 10, CARD_RADIUS = 8;
constexpr float ROW_GAP = 6;
// The pill's measure as pill_badge draws it, to centre it on the button.
constexpr float PILL_TEXT_SIZE = 10, PILL_MARGIN_X = 8, PILL_MARGIN_Y = 2;

constexpr Rgba8 WHITE{255, 255, 255, 255};
constexpr Rgba8 CHOSEN_FILL{22, 60, 90, 255};
constexpr Rgba8 LOADED_TEXT{10, 22, 16, 255};

// One draw-list split per row, kept for the program's life so that no frame
// allocates one.
ImDrawListSplitter g_row_splitter;

struct ButtonLook {
    ImFont* font = nullptr;
    Rgba8 text, fill;
    // A border kept in every state; without one the border follows the
    // pointer the way the theme's widgets do.
    std::optional<Rgba8> border;
    float radius = 0;
};

ImVec2 button_size(const std::string& label, ImFont* f) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 ts = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, label.c_str());
    return ImVec2(std::ceil(ts.x) + 2 * pad.x, f->FontSize + 2 * pad.y);
}

// A button in its own fill whose outline and growth answer the pointer
// like the theme's widgets; a fixed border, where the look has one, marks
// it at rest. `label` is gui text and also the id. True when clicked.
bool look_button(const std::string& label, const ButtonLook& look) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 size = button_size(label, look.font);
    const ImVec2 p = w->DC.CursorPos;
    const ImRect bb(p, ImVec2(p.x + size.x, p.y + size.y));
    const ImGuiID id = w->GetID(label.c_str());
    ImGui::ItemSize(size, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ui_theme::WidgetState state = held && hovered ? ui_theme::WidgetState::Active
                                        : hovered       ? ui_theme::WidgetState::Hovered
                                                        : ui_theme::WidgetState::Inactive;
    const float grow = ui_theme::state_look(state).expansion;
    ImDrawList* dl = w->DrawList;
    dl->AddRectFilled(ImVec2(bb.Min.x - grow, bb.Min.y - grow),
                      ImVec2(bb.Max.x + grow, bb.Max.y + grow), ui_theme::painter_color(look.fill),
                      look.radius + grow);
    if (state == ui_theme::WidgetState::Inactive && look.border) {
        dl->AddRect(bb.Min, bb.Max, ui_theme::painter_color(*look.border), look.radius, 0, 1.0f);
    } else {
        ui_theme::paint_state_outline(*dl, bb.Min, bb.Max, state, ui_theme::Outline::Always,
                                      look.radius);
    }
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // Through the font stack, which also makes the atlas the draw list's
    // current texture.
    ImGui::PushFont(look.font);
    dl->AddText(ImVec2(bb.Min.x + pad.x, bb.Min.y + pad.y), ui_theme::painter_color(look.text),
                label.c_str());
    ImGui::PopFont();
    return pressed;
}

void filter_row(ScenarioCategory& category) {
    constexpr std::array<ScenarioCategory, 4> CATEGORIES = {
        ScenarioCategory::All, ScenarioCategory::ArmorShapedCharges,
        ScenarioCategory::NavalBunkerStructural, ScenarioCategory::PlanetaryOrbital};
    ImFont* f = gui::font(FontStyle::Regular, FILTER_TEXT_SIZE);
    bool first = true;
    for (const ScenarioCategory c : CATEGORIES) {
        if (!first) ImGui::SameLine();
        first = false;
        const bool selected = c == category;
        const ButtonLook look{
            f, selected ? WHITE : ui_theme::TEXT_BODY, selected ? CHOSEN_FILL : ui_theme::CARD_FILL,
            selected ? ui_theme::ACCENT_SKY : ui_theme::CARD_STROKE, FILTER_RADIUS};
        if (look_button(gui::gui_text(c.label()), look)) category = c;
    }
}

// The header row of a card `width` wide from `at`: the pill on the left,
// the button against the right edge, both centred on the row. When the two
// do not fit side by side the button goes below, still on the right.
// Returns the row's bottom.
float card_header(ScenarioPreset p, bool loaded, ImVec2 at, float width, bool& pressed) {
    const CategoryColors colors = category_colors(p.category());
    ImFont* pill_font = gui::font(FontStyle::Mono, PILL_TEXT_SIZE);
    const std::string pill = gui::gui_text(p.category().label());
    const ImVec2 pill_text =
        pill_font->CalcTextSizeA(pill_font->FontSize, FLT_MAX, 0, pill.c_str());
    const ImVec2 pill_size(std::ceil(pill_text.x) + 2 * PILL_MARGIN_X,
                           pill_text.y + 2 * PILL_MARGIN_Y);
    ImFont* button_font = gui::font(FontStyle::Regular, BUTTON_TEXT_SIZE);
    const std::string label = gui::gui_text(loaded ? LIBRARY_LOADED_LABEL : LIBRARY_LOAD_LABEL);
    const ImVec2 button = button_size(label, button_font);
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;

    ImVec2 pill_at = at, button_at;
    float bottom = 0;
    if (pill_size.x + spacing.x + button.x <= width) {
        const float h = std::max(pill_size.y, button.y);
        pill_at.y = std::floor(at.y + (h - pill_size.y) / 2);
        button_at = ImVec2(at.x + width - button.x, std::floor(at.y + (h - button.y) / 2));
        bottom = at.y + h;
    } else {
        button_at = ImVec2(at.x + std::max(width - button.x, 0.0f), at.y + pill_size.y + spacing.y);
        bottom = button_at.y + button.y;
    }
    ImGui::SetCursorScreenPos(pill_at);
    ui_theme::pill_badge(p.category().label(), colors.accent, colors.tint);
    ImGui::SetCursorScreenPos(button_at);
    const ButtonLook look{button_font, loaded ? LOADED_TEXT : WHITE,
                          loaded ? ui_theme::ACCENT_GREEN : CHOSEN_FILL, std::nullopt,
                          BUTTON_RADIUS};
    pressed = look_button(label, look);
    return bottom;
}

// The inside of a card whose frame starts at `at` and is `width` wide.
// Returns the bottom of its content.
float card_content(ScenarioPreset p, bool loaded, ImVec2 at, float width,
                   std::optional<ScenarioPreset>& chosen) {
    using namespace ui_theme;
    const float inner = std::max(width - 2 * CARD_MARGIN_X, 1.0f);
    const ImVec2 start(at.x + CARD_MARGIN_X, at.y + CARD_MARGIN_Y);
    ImGui::PushID(static_cast<int>(p.value));
    ImGui::SetCursorScreenPos(start);
    const WidthLimit limit(inner);
    ImGui::BeginGroup();
    bool pressed = false;
    const float header_bottom = card_header(p, loaded, start, inner, pressed);
    if (pressed) chosen = p;
    ImGui::SetCursorScreenPos(ImVec2(start.x, header_bottom + 4));
    label(p.label(), FontStyle::Regular, TITLE_SIZE, TEXT_BRIGHT, Wrap::Yes);
    label(p.brief(), FontStyle::Regular, BRIEF_SIZE, TEXT_BODY, Wrap::Yes);
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y;
    ImGui::PopID();
    return bottom;
}

void paint_card_frame(ImDrawList& dl, ImVec2 min, ImVec2 max, bool loaded) {
    using namespace ui_theme;
    dl.AddRectFilled(min, max, painter_color(CARD_FILL), CARD_RADIUS);
    dl.AddRect(min, max, painter_color(loaded ? ACCENT_SKY : CARD_STROKE), CARD_RADIUS, 0,
               loaded ? 1.5f : 1.0f);
}

// One row of one or two cards from the cursor over the available width.
void card_row(const ScenarioPreset* presets, int count, ScenarioPreset current,
              std::optional<ScenarioPreset>& chosen) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float column = std::max(std::floor((avail - spacing) / 2), 1.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    g_row_splitter.Split(dl, 2);
    g_row_splitter.SetCurrentChannel(dl, 1);
    float bottom = origin.y;
    for (int k = 0; k < count; ++k) {
        const ImVec2 at(origin.x + k * (column + spacing), origin.y);
        bottom =
            std::max(bottom, card_content(presets[k], presets[k] == current, at, column, chosen));
    }
    const float height = bottom + CARD_MARGIN_Y - origin.y;
    g_row_splitter.SetCurrentChannel(dl, 0);
    for (int k = 0; k < count; ++k) {
        const ImVec2 at(origin.x + k * (column + spacing), origin.y);
        paint_card_frame(*dl, at, ImVec2(at.x + column, at.y + height), presets[k] == current);
    }
    g_row_splitter.Merge(dl);
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(avail, height));
    ui_theme::add_space(ROW_GAP);
}

void card_list(ScenarioCategory category, ScenarioPreset current,
               std::optional<ScenarioPreset>& chosen) {
    // The cards' ids hang off the window's own, not the scroll area's.
    ImGui::PushOverrideID(ImGui::GetCurrentWindow()->ParentWindow->ID);
    std::array<ScenarioPreset, 2> row{};
    int in_row = 0;
    for (const ScenarioPreset p : ScenarioPreset::ALL) {
        if (!listed_under(p, category)) continue;
        row[in_row++] = p;
        if (in_row == 2) {
            card_row(row.data(), 2, current, chosen);
            in_row = 0;
        }
    }
    if (in_row == 1) card_row(row.data(), 1, current, chosen);
    ImGui::PopID();
}

}  // namespace

CategoryColors category_colors(ScenarioCategory category) {
    switch (category.value) {
        case ScenarioCategory::All:
            return {{167, 139, 250, 255}, {32, 24, 52, 255}};
        case ScenarioCategory::ArmorShapedCharges:
            return {{251, 191, 36, 255}, {42, 30, 14, 255}};
        case ScenarioCategory::NavalBunkerStructural:
            return {{52, 211, 153, 255}, {14, 38, 28, 255}};
        case ScenarioCategory::PlanetaryOrbital:
            return {{56, 189, 248, 255}, {14, 34, 52, 255}};
    }
    return {{167, 139, 250, 255}, {32, 24, 52, 255}};
}

bool listed_under(ScenarioPreset preset, ScenarioCategory filter) {
    return filter == ScenarioCategory::All || preset.category() == filter;
}

std::optional<ScenarioPreset> draw_scenario_browser_modal(bool& open, ScenarioPreset current,
                                                          ScenarioCategory& category) {
    if (!open) return std::nullopt;
    using namespace ui_theme;
    bool window_open = true;
    std::optional<ScenarioPreset> chosen;
    const std::string title = gui::gui_text(LIBRARY_TITLE);
    if (begin_floating_window(title.c_str(), ImVec2(860, 560), MAX_WINDOW_WIDTH, &window_open)) {
        const WidthLimit limit(MAX_BODY_WIDTH);
        filter_row(category);
        add_space(4);
        card::separator(6);
        add_space(ImGui::GetStyle().ItemSpacing.y);
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID height_id = ImGui::GetID("list height");
        const float last = storage->GetFloat(height_id, MAX_LIST_HEIGHT);
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        ImGui::BeginChild("cards", ImVec2(width, std::max(std::min(last, MAX_LIST_HEIGHT), 1.0f)),
                          false);
        card_list(category, current, chosen);
        const ImGuiWindow* list = ImGui::GetCurrentWindow();
        storage->SetFloat(height_id, list->DC.CursorMaxPos.y - list->DC.CursorStartPos.y);
        ImGui::EndChild();
    }
    ImGui::End();
    open = window_open;
    return chosen;
}

}  // namespace quilm
