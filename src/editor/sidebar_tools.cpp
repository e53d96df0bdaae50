// The sidebar's tools card and material palette; see editor_sidebar.hpp.
// Both only set editor fields: they never touch the design or its history.
#include <imgui.h>

#include <algorithm>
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

// Draws two sidebar cards afresh from the BlueprintEditor fields, which are the only state they
// share. A click writes its field at once, so widgets drawn later in the same pass, such as the
// tool hint and the size controls, already follow the new value. Tool and material are tied
// together: picking a material while erasing also switches to the brush. GridScope lays out the
// tool and material grids, and WrapRow lays out the rows of choices.
constexpr Rgba8 HINT_COLOR{150, 200, 225, 255};
constexpr Rgba8 PALETTE_BORDER{35, 42, 55, 255};
constexpr float PALETTE_BUTTON_W = 92, PALETTE_BUTTON_H = 22;
// Zoom of "Fit View", points per cell.
constexpr float FIT_ZOOM_WARHEAD = 9.5f, FIT_ZOOM_TARGET = 5.4f;

// A grid of fixed-fit columns with `gap` points between cells both ways.
struct GridScope {
    // False when the toolkit skips the table. The caller must then submit no cells, and the
    // destructor must not end a table.
    bool open;
    GridScope(const char* id, int columns, float gap) {
        // Cell padding applies on both sides of a cell, so half the gap each adds up to the whole:
        // a gap of 4 pads by 2, and two neighbours stand 4 apart.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(gap / 2, gap / 2));
        open = ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit);
    }
    ~GridScope() {
        if (open) ImGui::EndTable();
        // The padding was pushed before the table was tried, so it is popped even when no table
        // opened.
        ImGui::PopStyleVar();
    }
};

// An integer slider over a 32-bit field.
void int_slider(std::string_view label, std::int32_t& value, int lo, int hi) {
    // The slider takes an int reference, so the field goes through a local. The write-back is
    // unconditional and also stores the slider's clamp: a wall thickness of 12 with a range of 1
    // to 8 becomes 8 just by being drawn.
    int v = value;
    sidebar::slider_int(label, v, lo, hi);
    value = v;
}

void size_controls(BlueprintEditor& ed) {
    switch (ed.tool) {
        case CadTool::Rect:
        case CadTool::Ellipse:
        case CadTool::Cone: {
            const bool cone = ed.tool == CadTool::Cone;
            const std::string_view solid = cone ? "Solid Cone" : "Filled";
            const std::string_view hollow = cone ? "Hollow V-Liner (Munroe)" : "Hollow Outline";
            sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
            row.next(sidebar::choice_width(solid));
            if (sidebar::choice(solid, ed.filled)) ed.filled = true;
            row.next(sidebar::choice_width(hollow));
            if (sidebar::choice(hollow, !ed.filled)) ed.filled = false;
            // Tests the field after both choices have run, so the slider appears in the same pass
            // as the click on the hollow choice.
            if (!ed.filled) int_slider("Wall / Liner Thick", ed.wall_thickness, 1, 8);
            break;
        }
        case CadTool::Brush:
        case CadTool::Line:
        case CadTool::Erase:
            int_slider("Brush Radius (cells)", ed.brush_radius, 0, 8);
            break;
        // The fill tool has no size to set, so nothing is drawn.
        case CadTool::Fill:
            break;
    }
}

// The id indexes MATERIALS directly and must be a valid entry.
void material_button(BlueprintEditor& ed, std::uint8_t id) {
    const MaterialProps& m = MATERIALS[id];
    const ImU32 fill = IM_COL32(m.color.r, m.color.g, m.color.b, 255);
    // While the eraser is active no swatch is marked, though the chosen material stays stored in
    // the editor.
    const bool marked = ed.material.value == id && ed.tool != CadTool::Erase;
    // All three button states get the same fill, so the swatch shows the true material colour even
    // while hovered or pressed.
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(palette_text_color(m.color)));
    ImGui::PushStyleColor(ImGuiCol_Border, marked ? IM_COL32(255, 255, 255, 255)
                                                  : ui_theme::painter_color(PALETTE_BORDER));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, marked ? 2.2f : 0.8f);
    ImGui::PushFont(gui::font(gui::FontStyle::Regular, 11.0f));
    // The part after ## is not shown but counts towards the widget's ID, so two materials with the
    // same short name remain separate buttons.
    const std::string label = gui::gui_text(m.short_name) + "##mat" + std::to_string(id);
    // Measured after the font push, so the width is that of the 11 point text, without the ##
    // part. A text of 90 with padding of 4 each side needs 98 and widens the button past its usual
    // 92.
    const float text_w =
        ImGui::CalcTextSize(label.c_str(), nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
    if (ImGui::Button(label.c_str(),
                      ImVec2(std::max(PALETTE_BUTTON_W, text_w), PALETTE_BUTTON_H))) {
        ed.material = MaterialId{id};
        if (ed.tool == CadTool::Erase) ed.tool = CadTool::Brush;
    }
    // The swatch keeps its own border and text colour; the state shows as
    // an outline while it is pointed at.
    ui_theme::item_state_outline(ui_theme::Outline::OnInteraction);
    ImGui::PopFont();
    ImGui::PopStyleVar();
    // The count must match the five colour pushes above, or the style stack leaks into later
    // widgets.
    ImGui::PopStyleColor(5);
    // The button is still the last item here, and the swatch's font and colours are already
    // popped, so they do not carry into the tooltip.
    if (ImGui::IsItemHovered()) ui_theme::tooltip(gui::gui_text(m.name).c_str());
}

}  // namespace

void draw_tools_card(BlueprintEditor& ed) {
    ui_theme::studio_card(TOOLS_CARD_TITLE, ui_theme::ACCENT_AMBER, [&] {
        sidebar::row_label("Active Tool:", ui_theme::TEXT_BODY);
        sidebar::align_right(sidebar::button_width("⌖ Fit View"));
        if (sidebar::small_button("⌖ Fit View")) {
            ed.pan = glm::vec2(0.0f);
            ed.zoom = ed.is_projectile ? FIT_ZOOM_WARHEAD : FIT_ZOOM_TARGET;
        }

        {
            // The inner block ends the table before the hint below is laid out.
            const GridScope grid("bp_tool_grid", 4, 4);
            if (grid.open) {
                ImGui::PushStyleColor(ImGuiCol_Text,
                                      ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
                // The index serves both as enum value and as label position, so CAD_TOOL_LABELS
                // must keep the order of CadTool.
                for (std::size_t i = 0; i < CAD_TOOL_COUNT; ++i) {
                    ImGui::TableNextColumn();
                    const CadTool t = static_cast<CadTool>(i);
                    if (ui_theme::selectable(gui::gui_text(CAD_TOOL_LABELS[i]).c_str(),
                                             ed.tool == t))
                        ed.tool = t;
                }
                ImGui::PopStyleColor();
            }
        }

        ui_theme::label(tool_hint(ed.tool, ed.filled), gui::FontStyle::Regular, 10.5f, HINT_COLOR,
                        ui_theme::Wrap::Yes);

        sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
        // The first call only marks the row as started; the label then begins the line.
        row.next(sidebar::label_width("Symmetry:"));
        sidebar::row_label("Symmetry:", ui_theme::TEXT_BODY);
        // Here too the position in SYMMETRY_LABELS is the SymmetryMode value, so the two orders
        // must agree.
        for (std::size_t s = 0; s < SYMMETRY_LABELS.size(); ++s) {
            row.next(sidebar::choice_width(SYMMETRY_LABELS[s]));
            if (sidebar::choice(SYMMETRY_LABELS[s], static_cast<std::size_t>(ed.symmetry) == s))
                ed.symmetry = static_cast<SymmetryMode>(s);
        }

        size_controls(ed);
    });
}

void draw_palette_card(BlueprintEditor& ed) {
    ui_theme::studio_card(PALETTE_CARD_TITLE, ui_theme::ACCENT_GREEN, [&] {
        sidebar::WrapRow row(3);
        row.next(sidebar::choice_width("All"));
        // ALL_CATEGORIES shares the field with the real category numbers, so it must stay outside
        // 0 to MATERIAL_CATEGORY_COUNT - 1.
        if (sidebar::choice("All", ed.category_filter == ALL_CATEGORIES))
            ed.category_filter = ALL_CATEGORIES;
        for (int c = 0; c < MATERIAL_CATEGORY_COUNT; ++c) {
            const std::string_view name = category_label(static_cast<MaterialCategory>(c));
            row.next(sidebar::choice_width(name));
            if (sidebar::choice(name, ed.category_filter == c))
                ed.category_filter = static_cast<std::uint8_t>(c);
        }
        ui_theme::add_space(3);

        {
            const GridScope grid("bp_mat_palette", 3, 4);
            if (grid.open) {
                for (std::uint8_t id : MATERIAL_DISPLAY_ORDER) {
                    // Skipped before a column is taken, so filtered materials leave no holes in
                    // the grid.
                    if (ed.category_filter != ALL_CATEGORIES &&
                        static_cast<std::uint8_t>(MATERIALS[id].category) != ed.category_filter)
                        continue;
                    ImGui::TableNextColumn();
                    material_button(ed, id);
                }
            }
        }

        ui_theme::add_space(3);
        // The description is looked up only for a valid material; otherwise the card ends at the
        // grid.
        if (ed.material.is_valid()) {
            const MaterialDescription d = material_description(ed.material);
            ui_theme::label(d.text, gui::FontStyle::Regular, d.size, d.color, ui_theme::Wrap::Yes);
        }
    });
}

}  // namespace quilm
