// The target form; see target_editor.hpp. Before anything is drawn the
// target is held to the form's ranges, so every control shows what is
// stored and a clamp is reported once, as the change it is.
#include "panels/target_editor.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "editor/editor_labels.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/form_widgets.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

namespace tf = target_form;
using namespace target_kind;

constexpr float CM_SPEED = 0.3f;
constexpr float LAYER_SPEED = 0.1f, SHELL_SPEED = 0.2f, SHELL_TEMP_SPEED = 10.0f;
constexpr float DRIFT_SPEED_STEP = 0.05f, DRIFT_DIR_STEP = 1.0f;
constexpr const char* CM_FORMAT = "%.1f cm";
constexpr const char* K_FORMAT = "%.0f K";
constexpr const char* SIZE_FORMAT = "%.1f";
constexpr const char* ANGLE_FORMAT = "%.1f";
constexpr const char* TEMP_FORMAT = "%.0f";
// The narrowest a list row's drag value is drawn before the row's
// material chooser moves to a line of its own.
constexpr float MIN_ROW_DRAG = 64.0f;

float spacing() {
    return ImGui::GetStyle().ItemSpacing.x;
}

// Starts a new line whose first item stands at `x` in the window.
void continue_at(float x) {
    ImGui::SetCursorPosX(x);
}

void material_row(const char* key, MaterialId& m, bool& changed) {
    changed |= material_combo(key, "Material:", m);
    material_stats_card(m);
}

void angle_slider(std::string_view label, TargetSpec& t, bool& changed) {
    if (const std::optional<FormRange> r = angle_range(t.kind))
        changed |= form::slider(label, t.angle_deg, *r, ANGLE_FORMAT);
}

void temperature_slider(TargetSpec& t, bool& changed) {
    changed |= form::slider("Temp (K)", t.temperature_k, tf::TEMPERATURE, TEMP_FORMAT);
}

// One row of a layer or shell list: its label and thickness, its material
// (with an empty label) and, for shells, the temperature on the next line,
// then the remove button when the list may lose an entry. The chooser
// moves under the thickness when the panel is too narrow for both.
struct ListRow {
    std::string label;
    float& thickness;
    FormRange thickness_range;
    float thickness_speed;
    MaterialId& material;
    std::pair<const char*, std::size_t> material_salt;
    float* temperature = nullptr;  // shells only
    bool removable = false;
};

// Draws the row; true when its remove button was clicked.
bool list_row(const ListRow& row, std::size_t i, bool& changed) {
    const float gap = spacing();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetCursorPosX();
    const float label_w = sidebar::label_width(row.label);
    const float remove_w = sidebar::button_width(REMOVE_ENTRY_LABEL);
    // The chooser: the empty label's gap, then the drop-down.
    const float chooser_w = gap + MATERIAL_COMBO_WIDTH;
    const float tail_w = (!row.temperature && row.removable) ? gap + remove_w : 0.0f;
    float drag_w = avail - label_w - 2 * gap - chooser_w - tail_w;
    const bool one_line = drag_w >= MIN_ROW_DRAG;
    if (!one_line) drag_w = std::max(avail - label_w - gap, MIN_ROW_DRAG);

    const auto remove_button = [&] {
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = sidebar::small_button(REMOVE_ENTRY_LABEL);
        ImGui::PopID();
        return clicked;
    };

    bool remove = false;
    changed |= card::drag_value(
        {row.label, row.thickness, row.thickness_speed,
         card::DragRange{row.thickness_range.lo, row.thickness_range.hi}, CM_FORMAT},
        drag_w);
    const float under = left + label_w + gap;
    if (one_line) {
        ImGui::SameLine(0, gap);
    } else {
        continue_at(under);
    }
    changed |= material_combo(row.material_salt, "", row.material);
    if (row.temperature) {
        continue_at(under);
        // No label of its own: it reads as the row's second value.
        const std::string id = "##" + row.label + "temp";
        ImGui::SetNextItemWidth(std::min(drag_w, avail - (under - left) - gap - remove_w));
        ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
        changed |= ImGui::DragFloat(id.c_str(), row.temperature, SHELL_TEMP_SPEED,
                                    tf::SHELL_TEMPERATURE.lo, tf::SHELL_TEMPERATURE.hi, K_FORMAT,
                                    ImGuiSliderFlags_AlwaysClamp);
        ui_theme::item_state_outline();
        ImGui::PopStyleColor();
        if (row.removable) {
            ImGui::SameLine(0, gap);
            remove = remove_button();
        }
    } else if (row.removable) {
        ImGui::SameLine(0, gap);
        remove = remove_button();
    }
    return remove;
}

void layer_list(Composite& c, bool& changed) {
    ui_theme::label(LAYERS_HEADING, gui::FontStyle::Regular, form::NOTE_SIZE, ui_theme::TEXT_BODY);
    const std::size_t n = c.layers.size();
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < n; ++i) {
        ArmorLayer& l = c.layers[i];
        const ListRow row{"L" + std::to_string(i + 1) + ":",
                          l.thickness,
                          tf::LAYER_THICKNESS,
                          LAYER_SPEED,
                          l.material,
                          {"comp_l", i},
                          nullptr,
                          can_remove_entry(n)};
        if (list_row(row, i, changed)) remove = i;
    }
    if (remove && remove_layer(c, *remove)) changed = true;
    if (can_add_layer(n) && sidebar::small_button(ADD_LAYER_LABEL) && add_layer(c)) changed = true;
}

void shell_list(Planet& p, bool& changed) {
    ui_theme::label(SHELLS_HEADING, gui::FontStyle::Regular, form::NOTE_SIZE, ui_theme::TEXT_BODY);
    const std::size_t n = p.shells.size();
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < n; ++i) {
        PlanetShell& s = p.shells[i];
        const ListRow row{"S" + std::to_string(i + 1) + ":",
                          s.thickness,
                          tf::SHELL_THICKNESS,
                          SHELL_SPEED,
                          s.material,
                          {"shell_m", i},
                          &s.temperature_k,
                          can_remove_entry(n)};
        if (list_row(row, i, changed)) remove = i;
    }
    if (remove && remove_shell(p, *remove)) changed = true;
    if (can_add_shell(n) && sidebar::small_button(ADD_SHELL_LABEL) && add_shell(p)) changed = true;
}

void blueprint_controls(TargetSpec& t, Blueprint& b, bool& changed) {
    ui_theme::label(blueprint_label_text(b.blueprint), gui::FontStyle::Regular, form::NOTE_SIZE,
                    BLUEPRINT_LABEL_COLOR);
    const std::optional<std::size_t> k =
        form::pick_list("##bp_preset_swap", CUTAWAY_SWAP_FACE, CUTAWAY_PRESET_LABELS);
    // The design is replaced last: `b` is the target's own payload.
    angle_slider("Angle (°)", t, changed);
    temperature_slider(t, changed);
    if (k && replace_with_cutaway_preset(t, *k)) changed = true;
}

void kind_controls(TargetSpec& t, bool& changed) {
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Box>) {
                material_row("box_mat", k.material, changed);
                changed |= form::slider("Width / Thick (cm)", k.width, tf::BOX_WIDTH, SIZE_FORMAT);
                changed |=
                    form::slider("Height / Length (cm)", k.height, tf::BOX_HEIGHT, SIZE_FORMAT);
                angle_slider("Angle (°)", t, changed);
                temperature_slider(t, changed);
            } else if constexpr (std::is_same_v<K, Ellipse>) {
                material_row("ell_mat", k.material, changed);
                changed |= form::slider("Radius X (cm)", k.rx, tf::ELLIPSE_RADIUS, SIZE_FORMAT);
                changed |= form::slider("Radius Y (cm)", k.ry, tf::ELLIPSE_RADIUS, SIZE_FORMAT);
                angle_slider("Angle (°)", t, changed);
                temperature_slider(t, changed);
            } else if constexpr (std::is_same_v<K, Ring>) {
                material_row("ring_mat", k.material, changed);
                changed |=
                    form::slider("Outer Radius (cm)", k.outer_radius, tf::RING_OUTER, SIZE_FORMAT);
                changed |= form::slider("Wall Thick (cm)", k.wall, tf::RING_WALL, SIZE_FORMAT);
                temperature_slider(t, changed);
            } else if constexpr (std::is_same_v<K, Wedge>) {
                material_row("wedge_mat", k.material, changed);
                changed |= form::slider("Length (cm)", k.width, tf::WEDGE_LENGTH, SIZE_FORMAT);
                changed |=
                    form::slider("Base Height (cm)", k.height, tf::WEDGE_HEIGHT, SIZE_FORMAT);
                angle_slider("Point Angle (°)", t, changed);
                temperature_slider(t, changed);
            } else if constexpr (std::is_same_v<K, Composite>) {
                changed |= form::slider("Height (cm)", k.height, tf::COMPOSITE_HEIGHT, SIZE_FORMAT);
                angle_slider("Slope Angle (°)", t, changed);
                layer_list(k, changed);
            } else if constexpr (std::is_same_v<K, Planet>) {
                shell_list(k, changed);
            } else {
                blueprint_controls(t, k, changed);
            }
        },
        t.kind);
}

void drift_row(TargetSpec& t, bool& changed) {
    // Shown from the stored velocity each frame, never stored itself; held
    // to the ranges here only for display (the clamp above already held
    // the velocity), so showing it reports nothing.
    const DriftView d = drift_of(t);
    float speed = clamp_to(d.speed_kms, tf::DRIFT_SPEED_KMS);
    float dir = clamp_to(d.direction_deg, tf::DRIFT_DIRECTION);
    const card::DragValue drift[] = {
        {"Drift Speed:", speed, DRIFT_SPEED_STEP,
         card::DragRange{tf::DRIFT_SPEED_KMS.lo, tf::DRIFT_SPEED_KMS.hi}, "%.2f km/s"},
        {"Dir:", dir, DRIFT_DIR_STEP,
         card::DragRange{tf::DRIFT_DIRECTION.lo, tf::DRIFT_DIRECTION.hi}, "%.1f°"},
    };
    if (card::drag_row(drift)) {
        set_drift(t, speed, dir);
        changed = true;
    }
}

}  // namespace

void edit_target_spec_in_scope(TargetSpec& spec, bool& changed) {
    changed |= clamp_target_for_form(spec);
    changed |= form::name_row(spec.name);
    const card::DragValue place[] = {
        {"Pos X:", spec.x, CM_SPEED, std::nullopt, CM_FORMAT},
        {"Y:", spec.y, CM_SPEED, std::nullopt, CM_FORMAT},
    };
    changed |= card::drag_row(place);
    kind_controls(spec, changed);
    drift_row(spec, changed);
}

}  // namespace quilm
