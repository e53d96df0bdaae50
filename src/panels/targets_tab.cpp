// The Targets tab's designer; see targets_tab.hpp. The selected target's
// card only notes what its buttons asked for; the requests run after the
// card, in a fixed order, so a duplicate or a delete never acts on a list
// the form of the same frame would still edit.
#include "panels/targets_tab.hpp"

#include <imgui.h>

#include <string>
#include <utility>
#include <variant>

#include "app/target_commands.hpp"
#include "common/text.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/form_widgets.hpp"
#include "panels/target_editor.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

constexpr float GRID_SPACING = 4.0f;
constexpr int GRID_COLUMNS = 4;

// Drawn only while the run mode is Live. A click calls reset_to_staging at once, and
// draw_targets_designer reads the mode again after the designer card, so a change of mode counts
// in the same frame.
void live_banner(QuillmereApp& app) {
    ui_theme::label(LIVE_BANNER_TEXT, gui::FontStyle::Regular, gui::BODY_SIZE, LIVE_BANNER_COLOR,
                    ui_theme::Wrap::Yes);
    if (sidebar::button(STOP_AND_STAGE_LABEL)) app.reset_to_staging();
    card::separator(6.0f);
}

void shape_grid(QuillmereApp& app) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(GRID_SPACING, GRID_SPACING));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    // Four cells share the width left after the three gaps between them: 412 pixels of room give
    // (412 - 12) / 4 = 100 each. The gap here has to match the one passed to SameLine, or the last
    // column misses the card's edge.
    const float width =
        (ImGui::GetContentRegionAvail().x - (GRID_COLUMNS - 1) * GRID_SPACING) / GRID_COLUMNS;
    for (std::size_t k = 0; k < CREATE_SHAPE_CHOICES.size(); ++k) {
        const CreateShapeChoice& c = CREATE_SHAPE_CHOICES[k];
        // Cells 0, 4, 8 and so on start a new line; the others continue the current one.
        if (k % GRID_COLUMNS != 0) ImGui::SameLine(0, GRID_SPACING);
        const std::string label = gui::gui_text(c.label);
        // The choice takes effect inside the loop, so the hint and the template form that
        // designer_card draws afterwards already follow the new shape.
        if (ui_theme::selectable(label.c_str(), app.create_shape == c.shape, 0, ImVec2(width, 0)))
            choose_create_shape(app, c.shape);
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

// Gives an empty hint when no choice lists the shape.
std::string_view shape_hint(CreateShape shape) {
    for (const CreateShapeChoice& c : CREATE_SHAPE_CHOICES)
        if (c.shape == shape) return c.hint;
    return {};
}

void add_button(QuillmereApp& app) {
    // Read once, so the disabled state and the tooltip below agree within the frame.
    const bool can_add = can_add_target_now(app);
    ImGui::BeginDisabled(!can_add);
    ImGui::PushFont(gui::font(gui::FontStyle::Strong, gui::BODY_SIZE));
    const bool clicked = sidebar::button(ADD_TARGET_LABEL);
    ImGui::PopFont();
    ImGui::EndDisabled();
    // ImGui reports no hover on a disabled item without this flag. The test refers to the last
    // item drawn, so it has to come right after the button.
    if (!can_add && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ui_theme::tooltip(ADD_TARGET_2D_ONLY_HOVER);
    if (clicked) add_target_from_template(app);
}

void designer_card(QuillmereApp& app) {
    ui_theme::studio_card(DESIGNER_CARD_TITLE, TARGETS_CARD_ACCENT, [&] {
        form::note(SHAPE_PROMPT, ui_theme::TEXT_BODY);
        shape_grid(app);
        form::note(shape_hint(app.create_shape), SHAPE_HINT_COLOR);
        // Templates are not part of the scene: their changes need no
        // rebuild and no undo.
        bool template_changed = false;
        // The form edits the stored template in place and runs before add_button, so a click on
        // Add comes after this frame's edits.
        edit_target_spec(template_salt(app.create_shape),
                         app.target_templates[template_slot(app.create_shape)], template_changed);
        ui_theme::add_space(4.0f);
        add_button(app);
    });
}

void targets_list(QuillmereApp& app) {
    ui_theme::studio_card(targets_list_title(app.scene.targets.size()), TARGETS_CARD_ACCENT, [&] {
        if (app.scene.targets.empty()) {
            form::note(NO_TARGETS_TEXT, NO_TARGETS_COLOR);
            // Leaves only the lambda, so studio_card still gets to finish the card.
            return;
        }
        for (std::size_t i = 0; i < app.scene.targets.size(); ++i) {
            const Selection mine = selection::Target{i};
            ImGui::PushID("target_row");
            ImGui::PushID(static_cast<int>(i));
            if (card::text_choice(target_list_text(i, app.scene.targets[i]), app.selection == mine,
                                  ImGui::GetContentRegionAvail().x)) {
                // The selected target's card is drawn after this list and reads the selection
                // afresh, so it switches to the clicked target in the same frame.
                app.selection = mine;
            }
            ImGui::PopID();
            ImGui::PopID();
        }
    });
}

// `i` must be a valid index into the scene's targets; the caller checks it. Duplicate, delete and
// pixel editing are only noted, which keeps the reference `t` valid for the form, while the
// centre, flip and stop-drift buttons change the target at once.
SelectedTargetRequests selected_target_card(QuillmereApp& app, std::size_t i) {
    SelectedTargetRequests req;
    ui_theme::studio_card(selected_target_title(i), TARGETS_CARD_ACCENT, [&] {
        TargetSpec& t = app.scene.targets[i];
        sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
        row.next(sidebar::button_width(DUPLICATE_LABEL));
        if (sidebar::small_button(DUPLICATE_LABEL)) req.duplicate = true;
        row.next(sidebar::button_width(DELETE_LABEL));
        if (sidebar::small_button(DELETE_LABEL)) req.remove = true;
        row.next(sidebar::button_width(CENTER_Y_LABEL));
        if (sidebar::small_button(CENTER_Y_LABEL, "Center vertically on Y=0")) {
            center_target_y(t);
            req.changed = true;
        }
        row.next(sidebar::button_width(FLIP_LABEL));
        if (sidebar::small_button(FLIP_LABEL, "Flip orientation & drift horizontally")) {
            flip_target(t);
            req.changed = true;
        }
        row.next(sidebar::button_width(STOP_DRIFT_LABEL));
        if (sidebar::small_button(STOP_DRIFT_LABEL, "Stop initial target drift")) {
            stop_target_drift(t);
            req.changed = true;
        }
        if (std::holds_alternative<target_kind::Blueprint>(t.kind) &&
            sidebar::button(EDIT_PIXELS_LABEL)) {
            req.edit_pixels = true;
        }
        // The index in the salt keeps widget state apart between targets. The form only ever sets
        // req.changed, so a true left by a button above survives.
        edit_target_spec(std::pair("sel_target", i), t, req.changed);
    });
    return req;
}

}  // namespace

std::string targets_list_title(std::size_t count) {
    return printf_string("TARGETS IN SCENE (%zu)", count);
}

// Counts from one for display: index 0 reads "#1".
std::string selected_target_title(std::size_t i) {
    return printf_string("SELECTED TARGET #%zu", i + 1);
}

void draw_targets_designer(QuillmereApp& app) {
    if (app.run_mode == RunMode::Live) live_banner(app);
    designer_card(app);
    ui_theme::add_space(4.0f);
    ui_theme::add_space(6.0f);
    // The designer card above is drawn in every run mode, the scene's list and the selected
    // target's card only while staging.
    if (app.run_mode != RunMode::Staging) return;
    targets_list(app);
    ui_theme::add_space(4.0f);
    const auto* sel = std::get_if<selection::Target>(&app.selection);
    // The selection may hold another kind of item, or an index past the end: with three targets,
    // index 3 stops here.
    if (sel == nullptr || sel->index >= app.scene.targets.size()) return;
    // Copied because `sel` points into app.selection, which may change before the index is last
    // used.
    const std::size_t i = sel->index;
    const SelectedTargetRequests req = selected_target_card(app, i);
    ui_theme::add_space(4.0f);
    apply_selected_target_requests(app, i, req);
}

}  // namespace quilm
