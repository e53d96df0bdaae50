// The Projectiles tab's designer; see projectiles_tab.hpp. The selected
// projectile's card only notes what its buttons asked for; the requests
// run after the card, in a fixed order, so a duplicate or a delete never
// acts on a list the form of the same frame would still edit.
#include "panels/projectiles_tab.hpp"

#include <imgui.h>

#include <span>
#include <utility>
#include <variant>

#include "app/projectile_commands.hpp"
#include "app/staging_commands.hpp"
#include "common/text.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/form_widgets.hpp"
#include "panels/projectile_editor.hpp"
#include "panels/targets_tab.hpp"
#include "view/fonts.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

// The reset runs at once, in the middle of the frame. The code after the banner reads run_mode
// afresh, so the add button's label and the staging-only cards follow whatever mode the reset
// leaves.
void live_banner(QuillmereApp& app) {
    ui_theme::label(PROJECTILE_LIVE_BANNER_TEXT, gui::FontStyle::Regular, gui::BODY_SIZE,
                    LIVE_BANNER_COLOR, ui_theme::Wrap::Yes);
    // The way back to staging, as on the Targets tab.
    if (sidebar::button(STOP_AND_STAGE_LABEL)) app.reset_to_staging();
    card::separator(6.0f);
}

// The mode only picks the label here; both labels lead to the same call, which gets the whole
// application. The strong font is popped before that call, so it covers the button alone.
void add_button(QuillmereApp& app) {
    const bool live = app.run_mode == RunMode::Live;
    ImGui::PushFont(gui::font(gui::FontStyle::Strong, gui::BODY_SIZE));
    const bool clicked = sidebar::button(live ? FIRE_NOW_LABEL : ADD_PROJECTILE_LABEL);
    ImGui::PopFont();
    if (clicked) add_projectile_from_template(app);
}

// The button comes after the form, so a click adds the template with this frame's edits in it. The
// form's id salt differs from the selected card's, which keeps the two forms' widgets apart when
// both are on screen.
void designer_card(QuillmereApp& app) {
    ui_theme::studio_card(PROJECTILE_DESIGNER_TITLE, ui_theme::ACCENT_AMBER, [&] {
        // The template is not part of the scene: its changes need no
        // rebuild and no undo.
        edit_projectile_spec(app.projectile_template, "tmpl_proj",
                             std::span<const TargetSpec>(app.scene.targets));
        ui_theme::add_space(4.0f);
        add_button(app);
    });
}

// Drawn after the designer card, so the title's count and the rows include a projectile added to
// the scene earlier in the same frame.
void projectiles_list(QuillmereApp& app) {
    const auto& list = app.scene.projectiles;
    ui_theme::studio_card(projectiles_list_title(list.size()), ui_theme::ACCENT_AMBER, [&] {
        if (list.empty()) {
            form::note(NO_PROJECTILES_TEXT, NO_TARGETS_COLOR);
            return;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The comparison covers the kind of selection as well as the index, so a selected
            // target 2 does not light up projectile 2.
            const Selection mine = selection::Projectile{i};
            ImGui::PushID("projectile_row");
            // The index in the id keeps rows with identical text from clashing.
            ImGui::PushID(static_cast<int>(i));
            if (card::text_choice(projectile_list_text(i, list[i]), app.selection == mine,
                                  ImGui::GetContentRegionAvail().x)) {
                app.selection = mine;
            }
            ImGui::PopID();
            ImGui::PopID();
        }
    });
}

// Launches are applied to the scene directly, one projectile at a time. The flag is only ever
// raised, so a launch that reports false leaves an earlier change standing.
void orbit_row(QuillmereApp& app, std::size_t i, SelectedProjectileRequests& req) {
    if (!orbit_buttons_shown(app.scene)) return;
    sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    for (const OrbitButton& b : ORBIT_BUTTONS) {
        row.next(sidebar::button_width(b.label));
        if (sidebar::small_button(b.label) && apply_orbit_launch(app.scene, i, b))
            req.changed = true;
    }
}

// Needs i to be a valid index, which draw_projectiles_designer checks. Centring, flipping, form
// edits and orbit launches change the projectile in place and just mark it changed. Duplicate and
// delete are only noted, because resizing the list here could leave the reference p dangling for
// the form below.
SelectedProjectileRequests selected_card(QuillmereApp& app, std::size_t i) {
    SelectedProjectileRequests req;
    ui_theme::studio_card(selected_projectile_title(i), ui_theme::ACCENT_AMBER, [&] {
        ProjectileSpec& p = app.scene.projectiles[i];
        sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
        row.next(sidebar::button_width(DUPLICATE_LABEL));
        if (sidebar::small_button(DUPLICATE_LABEL)) req.duplicate = true;
        row.next(sidebar::button_width(DELETE_LABEL));
        if (sidebar::small_button(DELETE_LABEL)) req.remove = true;
        row.next(sidebar::button_width(CENTER_Y_LABEL));
        if (sidebar::small_button(CENTER_Y_LABEL, CENTER_PROJECTILE_Y_HOVER)) {
            center_projectile_y(p);
            req.changed = true;
        }
        row.next(sidebar::button_width(FLIP_LABEL));
        if (sidebar::small_button(FLIP_LABEL, FLIP_PROJECTILE_HOVER)) {
            flip_projectile(p);
            req.changed = true;
        }
        // The button is drawn only when a design exists. The form below gives a warhead without
        // one its default, so for such a projectile the button first appears a frame later.
        if (p.blueprint && sidebar::button(EDIT_WARHEAD_PIXELS_LABEL)) req.edit_pixels = true;
        // The index is part of the salt, so selecting another projectile gives the form new widget
        // ids and no widget state carries over from the last one. The |= keeps a change already
        // noted by the buttons above.
        req.changed |= edit_projectile_spec(p, std::pair("sel_proj", i),
                                            std::span<const TargetSpec>(app.scene.targets));
        orbit_row(app, i, req);
    });
    return req;
}

}  // namespace

std::string projectiles_list_title(std::size_t count) {
    return printf_string("PROJECTILES IN SCENE (%zu)", count);
}

std::string selected_projectile_title(std::size_t i) {
    return printf_string("SELECTED PROJECTILE #%zu", i + 1);
}

void draw_projectiles_designer(QuillmereApp& app) {
    if (app.run_mode == RunMode::Live) live_banner(app);
    designer_card(app);
    ui_theme::add_space(6.0f);
    if (app.run_mode != RunMode::Staging) return;
    projectiles_list(app);
    // Read after the list is drawn, so a row clicked this frame shows its card at once. The
    // pointer is null when something other than a projectile is selected, and the index can
    // outlive its projectile: with three in the scene, index 3 is turned away.
    const auto* sel = std::get_if<selection::Projectile>(&app.selection);
    if (sel == nullptr || sel->index >= app.scene.projectiles.size()) return;
    // Copied because sel points into app.selection, which the requests applied below are free to
    // change.
    const std::size_t i = sel->index;
    const SelectedProjectileRequests req = selected_card(app, i);
    apply_selected_projectile_requests(app, i, req);
}

}  // namespace quilm
