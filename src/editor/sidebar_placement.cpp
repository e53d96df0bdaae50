// The sidebar's placement card; see editor_sidebar.hpp. The editor never
// touches the scene: the buttons only describe what the side panel should
// do with a copy of the design.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "editor/editor_labels.hpp"
#include "editor/editor_readouts.hpp"
#include "editor/editor_sidebar.hpp"
#include "editor/sidebar_widgets.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

// Draws the placement card: the design's figures, the position, angle and speed fields, and the
// buttons that ask for the design to be put in the scene. The fields write straight into the
// editor, while a button click only fills in the returned action, which starts as NoAction. The
// figures are worked out afresh in each draw, and their cell count also decides whether the
// buttons can be clicked.
constexpr Rgba8 STATS_COLOR{175, 210, 235, 255};
constexpr Rgba8 GURNEY_COLOR{255, 200, 110, 255};
// The slider is logarithmic, so its lower end stays above zero.
constexpr float MIN_SPEED_KMS = 0.05f, MAX_SPEED_KMS = 100.0f;

// A full-width button with its own fill and bold text; lighter while
// hovered or pressed.
bool action_button(std::string_view label, Rgba8 text, Rgba8 fill, float font_size, float height) {
    const auto lift = [&](float k) {
        const auto up = [&](std::uint8_t c) {
            // Moves a channel the fraction k of its way to 255, so it cannot overflow for k from 0
            // to 1: 105 with k = 0.12 gives 123.
            return static_cast<std::uint8_t>(c + (255 - c) * k);
        };
        return ui_theme::painter_color({up(fill.r), up(fill.g), up(fill.b), 255});
    };
    ImGui::PushStyleColor(ImGuiCol_Button, ui_theme::painter_color(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lift(0.12f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, lift(0.22f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(text));
    ImGui::PushFont(gui::font(gui::FontStyle::Strong, font_size));
    const bool clicked = ImGui::Button(gui::gui_text(label).c_str(), ImVec2(-FLT_MIN, height));
    ui_theme::item_state_outline(ui_theme::Outline::OnInteraction);
    ImGui::PopFont();
    // The count must match the four pushes above, or the colours would leak into later widgets or
    // pop someone else's.
    ImGui::PopStyleColor(4);
    return clicked;
}

void drag_field(const char* id, float& value, float speed, float lo, float hi, const char* format,
                float width) {
    ImGui::SetNextItemWidth(width);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    // ImGui treats lo >= hi as no limits, which is how the position fields, passing 0 and 0, stay
    // unbounded.
    ImGui::DragFloat(id, &value, speed, lo, hi, format);
    ui_theme::item_state_outline();
    ImGui::PopStyleColor();
}

void placement_row(BlueprintEditor& ed) {
    // Three fields share what the labels leave of the row.
    const ImGuiStyle& style = ImGui::GetStyle();
    float labels = 0;
    for (const char* l : {"Pos X:", "Y:", "Deg:"}) labels += ImGui::CalcTextSize(l).x;
    // Three labels and three fields leave five gaps. With 300 px available, labels of 70 and a
    // spacing of 8, each field gets (300 - 70 - 40) / 3, about 63 px. In a narrow panel the floor
    // of 40 wins and the row may run past the edge.
    const float field =
        std::max((ImGui::GetContentRegionAvail().x - labels - 5 * style.ItemSpacing.x) / 3, 40.0f);
    sidebar::row_label("Pos X:", ui_theme::TEXT_BODY);
    ImGui::SameLine();
    drag_field("##bp_place_x", ed.place_x_cm, 0.4f, 0.0f, 0.0f, "%.1f cm", field);
    ImGui::SameLine();
    sidebar::row_label("Y:", ui_theme::TEXT_BODY);
    ImGui::SameLine();
    drag_field("##bp_place_y", ed.place_y_cm, 0.4f, 0.0f, 0.0f, "%.1f cm", field);
    ImGui::SameLine();
    sidebar::row_label("Deg:", ui_theme::TEXT_BODY);
    ImGui::SameLine();
    // The drag limits do not hold for typed numbers, so an entered 270 is brought back to 180 when
    // the card is next drawn.
    ed.place_angle_deg = std::clamp(ed.place_angle_deg, -180.0f, 180.0f);
    drag_field("##bp_place_deg", ed.place_angle_deg, 1.0f, -180.0f, 180.0f, "%.0f°", field);
}

}  // namespace

BlueprintEditorAction draw_placement_card(BlueprintEditor& ed, float cell_cm) {
    // The card's lambda captures this by reference and overwrites it on a click.
    BlueprintEditorAction action = editor_action::NoAction{};
    const Rgba8 accent = ed.is_projectile ? ui_theme::ACCENT_AMBER : ui_theme::ACCENT_SKY;
    ui_theme::studio_card(PLACEMENT_CARD_TITLE, accent, [&] {
        const DesignStats stats = design_stats(ed.blueprint, cell_cm);
        ui_theme::label(stats_text(stats), gui::FontStyle::Regular, 11.0f, STATS_COLOR,
                        ui_theme::Wrap::Yes);
        // Depends only on the cells, so a target design that contains explosive shows the estimate
        // too.
        if (const std::optional<GurneyEstimate> g = gurney_estimate(ed.blueprint, cell_cm))
            ui_theme::label(gurney_text(*g), gui::FontStyle::Regular, 10.0f, GURNEY_COLOR,
                            ui_theme::Wrap::Yes);

        placement_row(ed);

        // Launch speed applies to warheads only; a target editor skips the slider.
        if (ed.is_projectile) {
            sidebar::slider_log("Launch Speed (km/s)", ed.launch_speed_kms, MIN_SPEED_KMS,
                                MAX_SPEED_KMS, "%.2f");
        }

        // With nothing drawn there is nothing to place.
        ImGui::BeginDisabled(stats.cells == 0);
        // Offered only while the design is tied to a scene object. The label counts from 1 and the
        // action from 0, so index 0 reads "#1".
        if (ed.editing_index) {
            char label[128];
            std::snprintf(label, sizeof label, "✔ Update Scene %s #%zu & View Range",
                          ed.is_projectile ? "Projectile" : "Target", *ed.editing_index + 1);
            if (action_button(label, {16, 24, 20, 255}, {105, 235, 185, 255}, 13.0f, 28.0f))
                action = editor_action::UpdateExisting{ed.blueprint, *ed.editing_index};
        }
        const bool warhead = ed.is_projectile;
        if (action_button(warhead ? "🚀 Place Warhead in Simulation Range ➡"
                                  : "🎯 Place Target in Simulation Range ➡",
                          {18, 24, 18, 255},
                          warhead ? Rgba8{255, 190, 82, 255} : Rgba8{95, 215, 255, 255}, 13.0f,
                          30.0f))
            action = editor_action::PlaceNew{ed.blueprint};
        // Carries the same design as PlaceNew; only the action type tells the receiver which of
        // the two was asked for.
        if (sidebar::button("+ Stamp Another Copy into Scene (Stay Here)"))
            action = editor_action::StampCopy{ed.blueprint};
        ImGui::EndDisabled();
    });
    return action;
}

}  // namespace quilm
