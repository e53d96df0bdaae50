// Card 6 of the Simulation tab: the bake settings, the bake and cancel
// buttons, the baked cache's line, the player and export buttons and the
// list of saved replays. What each control offers and does is
// app/export_card.hpp's; this file lays the card out and dispatches the
// clicks, on the GUI thread, in the frame they happen.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/export_card.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/simulation_tab.hpp"
#include "view/floating_frame.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using ui_theme::label;
using ui_theme::Wrap;

constexpr Rgba8 BLURB_COLOR{112, 130, 158, 255};
constexpr Rgba8 ROW_LABEL_COLOR{168, 184, 208, 255};
constexpr Rgba8 VIOLET{167, 139, 250, 255};
constexpr Rgba8 BAKE_FILL{56, 36, 94, 255};
constexpr Rgba8 WHITE{255, 255, 255, 255};
constexpr Rgba8 BAKE_MP4_TEXT{12, 20, 28, 255};
constexpr Rgba8 BAKE_MP4_FILL{56, 189, 248, 255};
constexpr float BLURB_SIZE = 10.5f;
constexpr float ROW_LABEL_SIZE = 11.0f;
constexpr float BAKE_BUTTON_SIZE = 11.5f;
constexpr float CACHED_SIZE = 10.0f;
constexpr float GRID_SPACING_X = 8.0f, GRID_SPACING_Y = 4.0f;
constexpr float ROW_SPACING = 4.0f;
constexpr float LIST_WIDTH = 280.0f;
constexpr float LIST_ENTRY_MAX_WIDTH = 900.0f;

// The grid's labels share one column, as wide as the widest of them.
constexpr std::string_view GRID_LABELS[] = {
    "Frames:", "Substeps / Frame:", "Playback FPS:", "MP4 Quality:"};

void grid_label(std::string_view text, float column) {
    ImGui::PushFont(gui::font(gui::FontStyle::Regular, ROW_LABEL_SIZE));
    ImGui::AlignTextToFramePadding();
    sidebar::row_label(text, ROW_LABEL_COLOR);
    ImGui::PopFont();
    ImGui::SameLine(column + GRID_SPACING_X);
}

// A slider over the rest of the line with its value beside the handle; a
// value outside the range is pulled in before it is shown.
template <class Field>
void grid_slider(const char* id, Field& field, int lo, int hi, const char* format) {
    int v =
        static_cast<int>(std::clamp<Field>(field, static_cast<Field>(lo), static_cast<Field>(hi)));
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 60.0f));
    ui_theme::slider_int(id, &v, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
    field = static_cast<Field>(std::clamp(v, lo, hi));
}

void settings_grid(QuillmereApp& app) {
    float column = 0.0f;
    ImGui::PushFont(gui::font(gui::FontStyle::Regular, ROW_LABEL_SIZE));
    for (std::string_view t : GRID_LABELS) column = std::max(column, sidebar::label_width(t));
    ImGui::PopFont();
    const float left = ImGui::GetCursorPosX();
    column += left;

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(GRID_SPACING_X, GRID_SPACING_Y));
    ImGui::PushID("bake_grid");
    grid_label(GRID_LABELS[0], column);
    grid_slider("##frames", app.bake_frames, BAKE_FRAMES_SLIDER_MIN, BAKE_FRAMES_SLIDER_MAX,
                "%d f");
    grid_label(GRID_LABELS[1], column);
    grid_slider("##substeps", app.bake_substeps, BAKE_SUBSTEPS_SLIDER_MIN, BAKE_SUBSTEPS_SLIDER_MAX,
                "%d");
    grid_label(GRID_LABELS[2], column);
    for (std::size_t k = 0; k < PLAYBACK_FPS_CHOICES.size(); ++k) {
        const std::uint16_t fps = PLAYBACK_FPS_CHOICES[k];
        if (k > 0) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(k));
        if (sidebar::choice(std::to_string(fps), app.export_fps == fps)) app.export_fps = fps;
        ImGui::PopID();
    }
    grid_label(GRID_LABELS[3], column);
    for (std::size_t k = 0; k < MP4_QUALITY_CHOICES.size(); ++k) {
        const Mp4QualityChoice& c = MP4_QUALITY_CHOICES[k];
        if (k > 0) ImGui::SameLine();
        if (sidebar::choice(c.label, app.mp4_quality == c.quality)) app.mp4_quality = c.quality;
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
}

floating::ButtonLook bake_look(Rgba8 text, Rgba8 fill, std::optional<Rgba8> outline) {
    floating::ButtonLook l;
    l.font = gui::font(gui::FontStyle::Strong, BAKE_BUTTON_SIZE);
    l.text = text;
    l.fill = fill;
    l.outline = outline;
    return l;
}

// A button that may be disabled; its hover text shows either way.
bool gated_button(std::string_view text, const char* tip, bool enabled,
                  const std::optional<floating::ButtonLook>& look, sidebar::WrapRow& row) {
    row.next(look ? floating::button_width(text, *look) : sidebar::button_width(text));
    ImGui::BeginDisabled(!enabled);
    const bool clicked = look ? floating::button(text, *look) : sidebar::button(text);
    ImGui::EndDisabled();
    if (tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ui_theme::tooltip(gui::gui_text(tip).c_str());
    return clicked && enabled;
}

void bake_row(QuillmereApp& app, const ExportCardState& s) {
    sidebar::WrapRow row(ROW_SPACING);
    const bool can_bake = bake_buttons_enabled(s);
    if (gated_button(BAKE_LABEL, BAKE_TIP, can_bake, bake_look(WHITE, BAKE_FILL, VIOLET), row))
        app.start_bake(false);
    if (gated_button(BAKE_MP4_LABEL, BAKE_MP4_TIP, can_bake,
                     bake_look(BAKE_MP4_TEXT, BAKE_MP4_FILL, std::nullopt), row))
        app.start_bake(true);
    // The bake started above shows its cancel button from the next frame.
    if (s.bake_running && gated_button(CANCEL_BAKE_LABEL, nullptr, true, std::nullopt, row))
        app.cancel_bake_announced();
}

void export_row(QuillmereApp& app, const ExportCardState& s) {
    sidebar::WrapRow row(ROW_SPACING);
    if (app.baked_animation) {
        const std::string_view player = player_button_label(app.run_mode);
        if (gated_button(player, nullptr, true, std::nullopt, row)) press_player_button(app);
    }
    const bool can_export = export_buttons_enabled(s);
    if (gated_button(EXPORT_MP4_LABEL, EXPORT_MP4_TIP, can_export, std::nullopt, row))
        app.export_baked_mp4_now();
    if (gated_button(SAVE_QMV_LABEL, SAVE_QMV_TIP, can_export, std::nullopt, row))
        app.save_baked_qmv_now();
    if (gated_button(EXPORT_HTML_LABEL, EXPORT_HTML_TIP, can_export, std::nullopt, row))
        app.export_movable_html_now();
}

// The entry picked this frame, if any.
std::optional<std::filesystem::path> replay_list(const QuillmereApp& app) {
    std::optional<std::filesystem::path> chosen;
    ImGui::SetNextItemWidth(LIST_WIDTH);
    const std::string closed = gui::gui_text(replay_list_label(app.saved_replays.size()));
    // A replay's stem (preset, kind and save time) is wider than the closed
    // list; the open list grows to show it whole.
    ImGui::SetNextWindowSizeConstraints(ImVec2(LIST_WIDTH, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    if (ui_theme::begin_combo("##saved_qmv", closed.c_str(), ImGuiComboFlags_HeightLarge)) {
        for (std::size_t k = 0; k < app.saved_replays.size(); ++k) {
            ImGui::PushID(static_cast<int>(k));
            if (card::text_choice(app.saved_replays[k].first, false, LIST_ENTRY_MAX_WIDTH))
                chosen = app.saved_replays[k].second;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

}  // namespace

void draw_export_card(QuillmereApp& app) {
    ui_theme::studio_card(EXPORT_CARD_TITLE, ui_theme::ACCENT_VIOLET, [&] {
        const ExportCardState s = export_card_state(app);
        label(EXPORT_CARD_BLURB, gui::FontStyle::Regular, BLURB_SIZE, BLURB_COLOR, Wrap::Yes);
        ui_theme::add_space(3.0f);
        settings_grid(app);
        ui_theme::add_space(4.0f);
        bake_row(app, s);
        if (app.baked_animation) {
            ui_theme::add_space(3.0f);
            label(cached_line(*app.baked_animation), gui::FontStyle::Mono, CACHED_SIZE, VIOLET,
                  Wrap::Yes);
        }
        ui_theme::add_space(3.0f);
        export_row(app, s);
        if (!app.saved_replays.empty()) {
            ui_theme::add_space(3.0f);
            load_chosen_replay(app, replay_list(app));
        }
    });
}

}  // namespace quilm
