// The projectile form; see projectile_editor.hpp. Before anything is drawn
// the projectile is held to the form's ranges, so every control shows
// what is stored and a clamp is reported once, as the change it is.
#include "panels/projectile_editor.hpp"

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/editor_labels.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/form_widgets.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

namespace pf = projectile_form;

// Used both as the item spacing and in the cell width below, so the gap that is drawn and the gap
// that is subtracted stay equal.
constexpr float GRID_SPACING = 4.0f;
constexpr int GRID_COLUMNS = 3;
constexpr float CM_SPEED = 0.3f;
constexpr const char* CM_FORMAT = "%.1f cm";
constexpr const char* SIZE_FORMAT = "%.1f";
constexpr const char* FRACTION_FORMAT = "%.2f";
constexpr const char* SPEED_FORMAT = "%.2f";
constexpr const char* ANGLE_FORMAT = "%.1f";
constexpr const char* TEMP_FORMAT = "%.0f";

bool shape_grid(ProjectileSpec& p) {
    ui_theme::label("Shape:", gui::FontStyle::Regular, gui::BODY_SIZE, ui_theme::TEXT_BODY);
    bool changed = false;
    ImGui::PushID("proj_shape_grid");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(GRID_SPACING, GRID_SPACING));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    // Three cells share what two gaps leave: 308 points of room give (308 - 8) / 3 = 100 each.
    const float width =
        (ImGui::GetContentRegionAvail().x - (GRID_COLUMNS - 1) * GRID_SPACING) / GRID_COLUMNS;
    for (std::size_t k = 0; k < SHAPE_CHOICES.size(); ++k) {
        const ShapeChoice& c = SHAPE_CHOICES[k];
        // Choices 0, 3 and 6 begin a row; the others join the cell before them.
        if (k % GRID_COLUMNS != 0) ImGui::SameLine(0, GRID_SPACING);
        const std::string label = gui::gui_text(c.label);
        if (ui_theme::selectable(label.c_str(), p.shape == c.shape, 0, ImVec2(width, 0)))
            changed |= choose_projectile_shape(p, c.shape);
        // The hover test asks about the last item submitted, so it has to follow the selectable
        // with no widget between them.
        if (ImGui::IsItemHovered()) ui_theme::tooltip(c.hover);
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImGui::PopID();
    return changed;
}

// The design is filled in first because the label dereferences the blueprint. That step does not
// count as a change; the result is true only when a preset was picked and load_warhead_preset
// reports success.
bool warhead_rows(ProjectileSpec& p) {
    give_missing_design(p);
    ui_theme::label(warhead_label_text(*p.blueprint), gui::FontStyle::Regular, form::NOTE_SIZE,
                    WARHEAD_LABEL_COLOR);
    const std::optional<std::size_t> k =
        form::pick_list("##proj_bp_swap", PRESET_SWAP_FACE, WARHEAD_PRESET_LABELS);
    // This tests whether a row was picked, not its number, so preset 0 loads like the others.
    return k && load_warhead_preset(p, *k);
}

// Runs after shape_grid, so a shape clicked this frame already gets its own rows here. A shape
// with a blueprint row shows the warhead rows alone and returns before the material and size rows.
bool shape_controls(ProjectileSpec& p) {
    const ShapeRows rows = shape_rows(p.shape);
    if (rows.blueprint) return warhead_rows(p);
    bool changed = false;
    if (rows.material) {
        changed |= material_combo("proj_mat", "Material:", p.material);
        material_stats_card(p.material);
    }
    if (rows.core_material) {
        changed |= material_combo("proj_core", "Core Material:", p.core_material);
        changed |=
            form::slider("Core Fraction", p.core_fraction, pf::CORE_FRACTION, FRACTION_FORMAT);
    }
    // Wall ratio and core fraction are one stored field, core_fraction, under two labels and two
    // ranges. In the same way size_b serves as the half-width above and the radius below, so a new
    // use of either field has to consider both meanings.
    if (rows.wall_ratio)
        changed |= form::slider("Wall Ratio", p.core_fraction, pf::WALL_RATIO, FRACTION_FORMAT);
    if (rows.length) {
        changed |= form::slider("Length (cm)", p.size_a, pf::LENGTH, SIZE_FORMAT);
        changed |= form::slider("Half-Width (cm)", p.size_b, pf::HALF_WIDTH, SIZE_FORMAT);
    }
    if (rows.radius) changed |= form::slider("Radius (cm)", p.size_b, pf::RADIUS, SIZE_FORMAT);
    return changed;
}

// No targets draw nothing, one target gives only the button, and two or more add the list.
bool aim_row(ProjectileSpec& p, std::span<const TargetSpec> targets) {
    if (targets.empty()) return false;
    bool changed = false;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    sidebar::WrapRow row(gap);
    row.next(sidebar::button_width(AIM_FIRST_LABEL));
    if (sidebar::small_button(AIM_FIRST_LABEL)) changed |= aim_at(p, targets[0]);
    if (targets.size() < 2) return changed;
    std::vector<std::string> rows;
    rows.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) rows.push_back(aim_row_text(i, targets[i]));
    // The entries are views into the strings of rows, so they are built once rows is full and rows
    // must stay untouched until the list is drawn. A later push_back could move the strings and
    // leave the views dangling.
    const std::vector<std::string_view> entries(rows.begin(), rows.end());
    row.next(AIM_LIST_WIDTH);
    if (const std::optional<std::size_t> t =
            form::pick_list("##aim_target", AIM_LIST_FACE, entries, AIM_LIST_WIDTH)) {
        changed |= aim_at(p, targets[*t]);
    }
    return changed;
}

}  // namespace

// Expects the caller's id scope to be pushed already, since the widget ids inside are fixed
// strings. Results are gathered with |=, which evaluates its right side every time; a
// short-circuiting || would leave out the controls after the first change for that frame.
bool edit_projectile_spec_in_scope(ProjectileSpec& p, std::span<const TargetSpec> targets) {
    bool changed = clamp_projectile_for_form(p);
    changed |= form::name_row(p.name);
    changed |= shape_grid(p);
    changed |= shape_controls(p);
    changed |= form::slider("Init Temp (K)", p.temperature_k, pf::TEMPERATURE, TEMP_FORMAT);
    card::separator(6.0f);
    ui_theme::label(LAUNCH_HEADING, gui::FontStyle::Strong, LAUNCH_HEADING_SIZE,
                    ui_theme::TEXT_BODY);
    const card::DragValue start[] = {
        {"Start X:", p.x, CM_SPEED, std::nullopt, CM_FORMAT},
        {"Y:", p.y, CM_SPEED, std::nullopt, CM_FORMAT},
    };
    changed |= card::drag_row(start);
    changed |= form::slider_log("Speed (km/s)", p.speed_kms, pf::SPEED_KMS, SPEED_FORMAT);
    changed |= form::slider("Launch Angle (°)", p.angle_deg, pf::ANGLE, ANGLE_FORMAT);
    // Drawn last, so an aim works from the start point, speed and angle as edited this frame. The
    // controls above are already drawn by then and show what the aim altered from the next frame
    // on.
    changed |= aim_row(p, targets);
    return changed;
}

}  // namespace quilm
