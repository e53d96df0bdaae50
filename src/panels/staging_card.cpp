// Card 1 of the Simulation tab: the staged scene's bodies, the start
// button and saving and loading scenes.
//
// The rows edit the scene in place; the side panel's edit capture turns
// each gesture into one undo step, so only loading a scene records its own.
// The rows only note what was asked for; the requests are carried out
// after the lists, in a fixed order (rebuild, the edit jumps, then the
// start button and the persistence block), so a jump never acts on a
// scene a later row of the same frame would still change.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cfloat>
#include <optional>
#include <string>
#include <string_view>

#include "app/staging_commands.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/simulation_tab.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

constexpr std::string_view EDIT_LABEL = "✏ Edit";
constexpr std::string_view EMPTY_SCENE_TEXT =
    "Space is empty. Browse Scenarios above, open Targets/Projectiles CAD, or select Brush (B).";
constexpr std::string_view START_LABEL = "▶ Start Simulation";
constexpr std::string_view PERSISTENCE_TITLE = "Scene Persistence (.qsc)";
constexpr std::string_view SCENE_NAME_HINT = "Scene name...";
constexpr std::string_view SAVE_LABEL = "💾 Save";
constexpr std::string_view LOAD_FACE = "📂 Load Saved .qsc...";

constexpr float NOTE_SIZE = 11.0f;
constexpr float START_HEIGHT = 32.0f, START_ROUNDING = 7.0f, START_TEXT_SIZE = 13.5f;
constexpr Rgba8 START_TEXT{10, 22, 16, 255};
constexpr float NAME_FIELD_WIDTH = 145.0f, LOAD_COMBO_WIDTH = 220.0f;

constexpr float CM_SPEED = 0.3f, DEG_SPEED = 1.0f, KMS_SPEED = 0.05f;
constexpr const char* CM_FORMAT = "%.1f cm";
constexpr const char* DEG_FORMAT = "%.1f°";
constexpr const char* KMS_FORMAT = "%.2f km/s";

// What this frame's rows asked for.
struct Requests {
    bool changed = false;
    std::optional<std::size_t> edit_target, edit_projectile;
};

struct RowClicks {
    bool name = false, edit = false;
};

// The body's selectable name, then its edit button at the right end of
// the row, where the buttons of all rows line up.
RowClicks name_row(std::string_view icon, const std::string& name, bool selected) {
    const float edit_width = sidebar::button_width(EDIT_LABEL);
    const float room =
        ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x - edit_width;
    RowClicks clicks;
    clicks.name = card::text_choice(std::string(icon) + " " + name, selected, room);
    sidebar::align_right(edit_width);
    clicks.edit = sidebar::small_button(EDIT_LABEL);
    return clicks;
}

void target_rows(QuillmereApp& app, Requests& req) {
    for (std::size_t k = 0; k < app.scene.targets.size(); ++k) {
        TargetSpec& t = app.scene.targets[k];
        ImGui::PushID("target");
        ImGui::PushID(static_cast<int>(k));
        const Selection mine = selection::Target{k};
        const RowClicks clicks = name_row("🎯", t.name, app.selection == mine);
        if (clicks.name) app.selection = mine;
        if (clicks.edit) req.edit_target = k;
        const card::DragValue place[] = {
            {"X:", t.x, CM_SPEED, std::nullopt, CM_FORMAT},
            {"Y:", t.y, CM_SPEED, std::nullopt, CM_FORMAT},
            {"Deg:", t.angle_deg, DEG_SPEED, std::nullopt, DEG_FORMAT},
        };
        req.changed |= card::drag_row(place);
        ImGui::PopID();
        ImGui::PopID();
    }
}

void projectile_rows(QuillmereApp& app, Requests& req) {
    const bool orbits = orbit_buttons_shown(app.scene);
    for (std::size_t k = 0; k < app.scene.projectiles.size(); ++k) {
        ProjectileSpec& p = app.scene.projectiles[k];
        ImGui::PushID("projectile");
        ImGui::PushID(static_cast<int>(k));
        const Selection mine = selection::Projectile{k};
        const RowClicks clicks = name_row("🚀", p.name, app.selection == mine);
        if (clicks.name) app.selection = mine;
        if (clicks.edit) req.edit_projectile = k;
        const card::DragValue place[] = {
            {"X:", p.x, CM_SPEED, std::nullopt, CM_FORMAT},
            {"Y:", p.y, CM_SPEED, std::nullopt, CM_FORMAT},
        };
        req.changed |= card::drag_row(place);
        const card::DragValue launch[] = {
            {"Speed:", p.speed_kms, KMS_SPEED,
             card::DragRange{STAGING_SPEED_MIN_KMS, STAGING_SPEED_MAX_KMS}, KMS_FORMAT},
            {"Angle:", p.angle_deg, DEG_SPEED,
             card::DragRange{STAGING_ANGLE_MIN_DEG, STAGING_ANGLE_MAX_DEG}, DEG_FORMAT},
        };
        req.changed |= card::drag_row(launch);
        if (orbits) {
            sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
            for (const OrbitButton& b : ORBIT_BUTTONS) {
                row.next(sidebar::button_width(b.label));
                if (sidebar::small_button(b.label))
                    req.changed |= apply_orbit_launch(app.scene, k, b);
            }
        }
        ImGui::PopID();
        ImGui::PopID();
    }
}

void start_button(QuillmereApp& app) {
    ui_theme::add_space(4.0f);
    // Nothing to run until the staged world holds a particle.
    ImGui::BeginDisabled(app.active_world_size() == 0);
    if (card::filled_button(START_LABEL, START_TEXT, ui_theme::ACCENT_GREEN, START_TEXT_SIZE,
                            START_HEIGHT, START_ROUNDING)) {
        app.launch();
    }
    ImGui::EndDisabled();
}

void load_combo(QuillmereApp& app) {
    if (app.saved_scenes.empty()) return;
    constexpr const char* COMBO_ID = "##load_scene";
    // Set only when the popup is begun this frame, else it would reach
    // the next window begun.
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, ImGui::GetID(COMBO_ID));
    if (ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) {
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                            ImVec2(FLT_MAX, ui_theme::COMBO_POPUP_MAX_HEIGHT));
    }
    ImGui::SetNextItemWidth(LOAD_COMBO_WIDTH);
    const std::string face = gui::gui_text(LOAD_FACE);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    const bool open = ui_theme::begin_combo(COMBO_ID, face.c_str());
    ImGui::PopStyleColor();
    if (!open) return;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < app.saved_scenes.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (card::text_choice(app.saved_scenes[i].first, false, ImGui::GetContentRegionAvail().x))
            chosen = i;
        ImGui::PopID();
    }
    ImGui::EndCombo();
    if (chosen) load_saved_scene(app, *chosen);
}

void persistence(QuillmereApp& app) {
    ui_theme::add_space(4.0f);
    card::separator(6.0f);
    ui_theme::label(PERSISTENCE_TITLE, gui::FontStyle::Regular, NOTE_SIZE, ui_theme::TEXT_BODY);
    sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    row.next(NAME_FIELD_WIDTH);
    ImGui::SetNextItemWidth(NAME_FIELD_WIDTH);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    ImGui::InputTextWithHint("##scene_name", gui::gui_text(SCENE_NAME_HINT).c_str(),
                             &app.scene_name);
    ui_theme::item_state_outline(ui_theme::Outline::TextField);
    ImGui::PopStyleColor();
    row.next(sidebar::button_width(SAVE_LABEL));
    if (sidebar::button(SAVE_LABEL)) save_scene_from_staging(app);
    load_combo(app);
}

}  // namespace

void draw_staging_card(QuillmereApp& app) {
    ui_theme::studio_card(STAGING_CARD_TITLE, ui_theme::ACCENT_GREEN, [&] {
        Requests req;
        target_rows(app, req);
        projectile_rows(app, req);
        if (app.scene.targets.empty() && app.scene.projectiles.empty()) {
            ui_theme::label(EMPTY_SCENE_TEXT, gui::FontStyle::Regular, NOTE_SIZE,
                            ui_theme::TEXT_BODY, ui_theme::Wrap::Yes);
        }
        if (req.changed) app.rebuild_staging_world();
        if (req.edit_target) open_target_design(app, *req.edit_target);
        if (req.edit_projectile) open_projectile_design(app, *req.edit_projectile);
        start_button(app);
        persistence(app);
    });
}

}  // namespace quilm
