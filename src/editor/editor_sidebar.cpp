// The sidebar's card stack and its first card, the design and grid card;
// see editor_sidebar.hpp.
#include "editor/editor_sidebar.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <string>

#include "editor/editor_labels.hpp"
#include "editor/editor_transforms.hpp"
#include "editor/sidebar_widgets.hpp"
#include "scene/builtin_designs.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

// Draws the design card and stacks it with the other three cards into the sidebar. Widgets work
// directly on the BlueprintEditor passed in: menus load designs into it, buttons run the
// transforms, and the grid fields change only the requested size until Resize is clicked. The
// cards are drawn from top to bottom within one frame, so a preset loaded or a flip made in the
// first card is already in the design when the placement card measures it.
constexpr Rgba8 STATUS_COLOR{120, 235, 165, 255};
constexpr float PRESET_MENU_WIDTH = 210, SAVED_MENU_WIDTH = 270, GRID_FIELD_WIDTH = 62;
// Limits for dragging only; a value typed into the field can lie outside them, and resize_to_grid
// applies its own clamp.
constexpr int GRID_FIELD_MIN = 16, GRID_FIELD_MAX = 260;

// Pushes the bright text colour for the lifetime of the object, so the early returns in the menus
// still pop it. It must be a named local: an unnamed temporary would pop the colour before the
// widget is drawn.
struct BrightControls {
    BrightControls() {
        ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    }
    ~BrightControls() { ImGui::PopStyleColor(); }
};

void preset_menu(BlueprintEditor& ed) {
    const BrightControls bright;
    const std::string closed = gui::gui_text(ed.is_projectile ? "📦 Load Warhead Cutaway..."
                                                              : "🏰 Load Armor/Hull Cutaway...");
    ImGui::SetNextItemWidth(PRESET_MENU_WIDTH);
    // EndCombo may be called only when the combo is open, so a closed one leaves here.
    if (!ui_theme::begin_combo("##bp_presets", closed.c_str())) return;
    if (ed.is_projectile) {
        for (std::size_t i = 0; i < BuiltinProjectileBp::COUNT; ++i) {
            // True only in the frame the entry is clicked. The labels were filled from ALL in the
            // same order, so index i picks the matching design.
            if (!ui_theme::selectable(gui::gui_text(WARHEAD_PRESET_LABELS[i]).c_str(), false))
                continue;
            const BuiltinProjectileBp::Design d = BuiltinProjectileBp::ALL[i];
            // The speed comes from the preset table because the target branch below has no such
            // setting to change.
            ed.launch_speed_kms = preset_launch_speed_kms(d);
            ed.load_blueprint(BuiltinProjectileBp::build(d), std::nullopt);
        }
    } else {
        for (std::size_t i = 0; i < BuiltinTargetBp::COUNT; ++i) {
            if (ui_theme::selectable(gui::gui_text(CUTAWAY_PRESET_LABELS[i]).c_str(), false))
                ed.load_blueprint(BuiltinTargetBp::build(BuiltinTargetBp::ALL[i]), std::nullopt);
        }
    }
    ImGui::EndCombo();
}

void saved_menu(BlueprintEditor& ed) {
    if (ed.saved_blueprints.empty()) return;
    const BrightControls bright;
    char closed[64];
    std::snprintf(closed, sizeof closed, "%zu", ed.saved_blueprints.size());
    const std::string title = gui::gui_text("📂 My Saved Blueprints (" + std::string(closed) + ")");
    ImGui::SetNextItemWidth(SAVED_MENU_WIDTH);
    if (!ui_theme::begin_combo("##bp_saved_combo", title.c_str())) return;
    // The click is only noted inside the loop and the design loaded after EndCombo, so the editor
    // does not change while its saved list is being walked.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < ed.saved_blueprints.size(); ++i) {
        const PixelBlueprint& bp = ed.saved_blueprints[i];
        char size[64];
        std::snprintf(size, sizeof size, " (%zu×%zu)", bp.width, bp.height);
        // Labels double as ImGui ids, so two saved designs of the same name and size would clash;
        // the index keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        if (ui_theme::selectable(gui::gui_text(bp.name + size).c_str(), false)) chosen = i;
        ImGui::PopID();
    }
    ImGui::EndCombo();
    if (chosen) ed.load_blueprint(ed.saved_blueprints[*chosen], std::nullopt);
}

// An integer drag field over a size_t request.
void grid_field(const char* id, std::size_t& value) {
    const BrightControls bright;
    // ImGui edits an int, so the request is capped at INT_MAX before the cast.
    int v = static_cast<int>(std::min<std::size_t>(value, INT_MAX));
    ImGui::SetNextItemWidth(GRID_FIELD_WIDTH);
    const bool dragged = ImGui::DragInt(id, &v, 0.25f, GRID_FIELD_MIN, GRID_FIELD_MAX);
    ui_theme::item_state_outline();
    // Written back only after an edit, so merely drawing the field never alters the request. A
    // typed -5 becomes 0 instead of wrapping to a huge size_t, and resize_to_grid later raises 0
    // to its minimum.
    if (dragged) value = static_cast<std::size_t>(std::max(v, 0));
}

void transform_buttons(BlueprintEditor& ed) {
    struct Entry {
        std::string_view label;
        const char* hover;
        void (*run)(BlueprintEditor&);
    };
    // Each entry pairs a button with the editor operation it runs, so a new transform needs just
    // one more row. A null hover means no hint text.
    const Entry entries[] = {
        {"↔ Flip H", "Flip horizontally", flip_design_horizontal},
        {"↕ Flip V", "Flip vertically", flip_design_vertical},
        {"↻ 90°", "Rotate 90° clockwise", rotate_design},
        {"✂ Crop", "Trim empty margin around design", crop_design},
        {"⊕ Center", "Center design inside current grid", centre_design},
        {"🗑 Clear", nullptr, clear_design},
    };
    sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    for (const Entry& e : entries) {
        // The row is given the width before the button is drawn, since a line break has to come
        // ahead of the item.
        row.next(sidebar::button_width(e.label));
        if (sidebar::small_button(e.label, e.hover)) e.run(ed);
    }
}

}  // namespace

void draw_design_card(BlueprintEditor& ed, Instant now) {
    ui_theme::studio_card(DESIGN_CARD_TITLE, ui_theme::ACCENT_SKY, [&] {
        sidebar::row_label("Name:", ui_theme::TEXT_BODY);
        ImGui::SameLine();
        {
            const BrightControls bright;
            // A width of -FLT_MIN stretches the field to the right edge of the content region.
            ImGui::SetNextItemWidth(-FLT_MIN);
            // The name is not part of the cell history: typing records
            // nothing and leaves the revision alone.
            ImGui::InputText("##bp_name", &ed.blueprint.name);
            ui_theme::item_state_outline(ui_theme::Outline::TextField);
        }

        preset_menu(ed);
        ImGui::SameLine();
        if (sidebar::button("💾 Save", "Save blueprint to ~/.local/share/quilm/ (Shortcut: Ctrl+S)"))
            ed.save_now(now);

        saved_menu(ed);

        // Asked after the Save button has run, so a status set by this frame's click can show at
        // once.
        if (const std::optional<std::string_view> status = ed.visible_status(now))
            ui_theme::label(*status, gui::FontStyle::Regular, 11.0f, STATUS_COLOR,
                            ui_theme::Wrap::Yes);

        sidebar::row_label("Grid:", ui_theme::TEXT_BODY);
        ImGui::SameLine();
        sidebar::row_label("W:", ui_theme::TEXT_BODY);
        ImGui::SameLine();
        grid_field("##bp_grid_w", ed.grid_w);
        ImGui::SameLine();
        sidebar::row_label("H:", ui_theme::TEXT_BODY);
        ImGui::SameLine();
        grid_field("##bp_grid_h", ed.grid_h);
        ImGui::SameLine();
        if (sidebar::small_button("Resize")) resize_to_grid(ed);

        transform_buttons(ed);
    });
}

BlueprintEditorAction draw_sidebar(BlueprintEditor& ed, float cell_cm, Instant now) {
    // The widgets use fixed ids such as "##bp_name". Scoping them by folder keeps editors with
    // different folders apart when they share a window; PopID below has to match on every path.
    ImGui::PushID(gui::gui_text(ed.folder).c_str());
    draw_design_card(ed, now);
    ui_theme::add_space(9);
    draw_tools_card(ed);
    ui_theme::add_space(9);
    draw_palette_card(ed);
    ui_theme::add_space(10);
    BlueprintEditorAction action = draw_placement_card(ed, cell_cm);
    ImGui::PopID();
    return action;
}

}  // namespace quilm
