// The top bar's body (see bars.hpp): one row, measured and placed item by
// item with bar_layout so every control sits centred in the 48-point strip
// whatever its font. Each control acts on the frame of its click; the run
// controls are chosen from the run mode as they are drawn, so a click that
// changes the mode shows its effect in the controls to its right at once.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "panels/bars.hpp"
#include "view/bar_layout.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using bar_layout::Row;
using gui::FontStyle;

constexpr Rgba8 WHITE{255, 255, 255, 255};
constexpr Rgba8 TRANSPARENT{0, 0, 0, 0};
constexpr Rgba8 GROUP_FILL{9, 13, 20, 255};
constexpr Rgba8 DIM_SELECTED_FILL{28, 34, 62, 255};
constexpr Rgba8 TAB_SELECTED_FILL{24, 42, 66, 255};
constexpr Rgba8 GO_TEXT{10, 22, 16, 255};
constexpr Rgba8 STOP_TEXT{22, 16, 8, 255};

ImVec4 v4(Rgba8 c) {
    return ImGui::ColorConvertU32ToFloat4(ui_theme::painter_color(c));
}

ImFont* segment_font() {
    return gui::font(FontStyle::Strong, 11.5f);
}
ImFont* run_font() {
    return gui::font(FontStyle::Strong, 12.0f);
}

// A button of `size` in its own colours; the hovered and pressed fills
// stay the theme's so every button answers the pointer alike.
bool styled_button(std::string_view text, ImVec2 size, ImFont* font, Rgba8 text_color, Rgba8 fill,
                   std::optional<Rgba8> stroke, float radius) {
    const std::string t = gui::gui_text(text);
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, v4(text_color));
    ImGui::PushStyleColor(ImGuiCol_Button, v4(fill));
    ImGui::PushStyleColor(ImGuiCol_Border, v4(stroke.value_or(TRANSPARENT)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, radius);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, stroke ? 1.0f : 0.0f);
    // Its own face keeps its text colour; the outline answers the pointer.
    const bool clicked = ImGui::Button(t.c_str(), size);
    ui_theme::item_state_outline(stroke ? ui_theme::Outline::Always
                                        : ui_theme::Outline::OnInteraction);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
    ImGui::PopFont();
    return clicked;
}

// The 2D/3D and tab buttons.
bool segment_button(std::string_view text, bool selected, Rgba8 selected_fill, Rgba8 accent) {
    return styled_button(text, bar_layout::button_size(text, segment_font()), segment_font(),
                         selected ? WHITE : ui_theme::TEXT_BODY,
                         selected ? selected_fill : TRANSPARENT,
                         selected ? std::optional<Rgba8>(accent) : std::nullopt, 6.0f);
}

// Launch, Pause/Resume and Play/Pause: green to go, amber to stop.
bool run_button(std::string_view text, bool go) {
    return styled_button(text, bar_layout::button_size(text, run_font()), run_font(),
                         go ? GO_TEXT : STOP_TEXT,
                         go ? ui_theme::ACCENT_GREEN : ui_theme::ACCENT_AMBER, std::nullopt, 7.0f);
}

bool plain_button(std::string_view text) {
    const std::string t = gui::gui_text(text);
    return ui_theme::button(t.c_str(), bar_layout::button_size(text));
}

// The rounded frame behind a group of controls.
void paint_group_frame(ImVec2 at, ImVec2 size, float radius) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(at.x + size.x, at.y + size.y);
    dl->AddRectFilled(at, q, ui_theme::painter_color(GROUP_FILL), radius);
    dl->AddRect(at, q, ui_theme::painter_color(ui_theme::CARD_STROKE), radius, 0, 1.0f);
}

// A framed group of `N` items placed left to right on the row, or, with
// `right_to_left`, at the row's right end with item 0 rightmost.
// draw(i) draws item i at the cursor.
template <std::size_t N, class Draw>
void framed_group(Row& row, const std::array<ImVec2, N>& sizes, ImVec2 margin, float spacing,
                  float radius, bool right_to_left, Draw&& draw) {
    std::array<float, N> widths{};
    float item_h = 0;
    for (std::size_t i = 0; i < N; ++i) {
        widths[i] = sizes[i].x;
        item_h = std::max(item_h, sizes[i].y);
    }
    const ImVec2 size =
        bar_layout::group_size(widths.data(), static_cast<int>(N), item_h, margin, spacing);
    const ImVec2 at = right_to_left ? row.place_right(size) : row.place(size);
    paint_group_frame(at, size, radius);
    float x = right_to_left ? at.x + size.x - margin.x : at.x + margin.x;
    for (std::size_t i = 0; i < N; ++i) {
        if (right_to_left) x -= widths[i];
        ImGui::SetCursorScreenPos(
            ImVec2(x, std::floor(at.y + margin.y + (item_h - sizes[i].y) * 0.5f)));
        ImGui::PushID(static_cast<int>(i));
        draw(i);
        ImGui::PopID();
        x += right_to_left ? -spacing : widths[i] + spacing;
    }
}

constexpr std::string_view DIM_HOVER =
    "Switch between 2D and 3D Volumetric Continuum Physics (Key: F3)";

struct TabButton {
    std::string_view label, icon;
    AppTab tab;
    Rgba8 accent;
};
constexpr std::array<TabButton, 3> TABS = {{
    {"🎯 Targets", "🎯", AppTab::Targets, ui_theme::ACCENT_SKY},
    {"🚀 Projectiles", "🚀", AppTab::Projectiles, ui_theme::ACCENT_AMBER},
    {"⚡ Simulation", "⚡", AppTab::Simulation, ui_theme::ACCENT_GREEN},
}};

// The row's forms, chosen by measuring it before anything is placed; each
// gives way a little more, in this order, when the one before does not fit
// left of the right-hand group:
//   0. everything whole, the preset chooser narrowing to its minimum;
//   1. the version pill goes, the tab, tool and library buttons show their
//      icons only (their hover texts still name them);
//   2. "↺ Edit" and "↩ Live Sim" show their icons;
//   3. so does "⏭ Step";
//   4. so does the run button.
struct TopForm {
    bool compact = false;
    int run_icons = 0;  // how many of the run controls show their icon
};
TopForm top_form(int f) {
    return {f >= 1, std::max(0, f - 1)};
}
constexpr int TOP_FORMS = 5;
constexpr float MIN_PRESET_WIDTH = 90.0f;
constexpr float PRESET_WIDTH = 165.0f;

// A label's leading icon: the text before its first space.
std::string_view icon_of(std::string_view label) {
    return label.substr(0, label.find(' '));
}

constexpr std::array<std::string_view, 4> RESOLUTION_LABELS = {"Fast", "Balanced", "Ultra",
                                                               "Extreme"};

void draw_dimension_group(QuillmereApp& app, Row& row) {
    const std::array<ImVec2, 2> sizes = {bar_layout::button_size("2D", segment_font()),
                                         bar_layout::button_size("3D", segment_font())};
    framed_group(row, sizes, ImVec2(3, 2), 2, 8, false, [&](std::size_t i) {
        const bool want_3d = i == 1;
        if (segment_button(want_3d ? "3D" : "2D", app.dim_3d == want_3d, DIM_SELECTED_FILL,
                           want_3d ? ui_theme::ACCENT_VIOLET : ui_theme::ACCENT_SKY)) {
            // Also when already active: the command decides what that means.
            app.set_sim_dimension(want_3d);
        }
        bar_layout::hover_text(DIM_HOVER);
    });
}

void draw_tab_group(QuillmereApp& app, Row& row, bool compact) {
    std::array<ImVec2, 3> sizes;
    const auto text = [&](std::size_t i) { return compact ? TABS[i].icon : TABS[i].label; };
    for (std::size_t i = 0; i < TABS.size(); ++i)
        sizes[i] = bar_layout::button_size(text(i), segment_font());
    framed_group(row, sizes, ImVec2(4, 2), 3, 8, false, [&](std::size_t i) {
        if (segment_button(text(i), app.active_tab == TABS[i].tab, TAB_SELECTED_FILL,
                           TABS[i].accent)) {
            app.active_tab = TABS[i].tab;
        }
        if (compact) bar_layout::hover_text(TABS[i].label);
    });
}

// The run controls of the mode, as drawn in `form`: the run button (in the
// run font) and the plain buttons after it.
struct RunControls {
    std::string_view run;
    std::array<std::string_view, 2> plain{};
    int plain_count = 0;
};
RunControls run_controls(const QuillmereApp& app, TopForm form) {
    RunControls c;
    switch (app.run_mode) {
        case RunMode::Staging:
            c.run = "▶ Launch";
            break;
        case RunMode::Live:
            c.run = app.paused ? "▶ Resume" : "⏸ Pause";
            c.plain = {form.run_icons >= 2 ? "⏭" : "⏭ Step", form.run_icons >= 1 ? "↺" : "↺ Edit"};
            c.plain_count = 2;
            break;
        case RunMode::Playback:
            c.run = app.baked_playing ? "⏸ Pause" : "▶ Play";
            c.plain = {form.run_icons >= 1 ? "↩" : "↩ Live Sim", ""};
            c.plain_count = 1;
            break;
    }
    if (form.run_icons >= 3) c.run = icon_of(c.run);
    return c;
}

void draw_run_controls(QuillmereApp& app, Row& row, TopForm form) {
    const RunControls c = run_controls(app, form);
    switch (app.run_mode) {
        case RunMode::Staging: {
            const std::string_view label = c.run;
            row.place(bar_layout::button_size(label, run_font()));
            const bool empty = app.active_world_size() == 0;
            ImGui::BeginDisabled(empty);
            if (run_button(label, true)) app.launch();
            ImGui::EndDisabled();
            bar_layout::hover_text("Start continuum physics simulation (Space)");
            break;
        }
        case RunMode::Live: {
            const std::string_view label = c.run;
            row.place(bar_layout::button_size(label, run_font()));
            if (run_button(label, app.paused)) app.paused = !app.paused;
            bar_layout::hover_text("Pause / Resume simulation (Space)");
            row.place(bar_layout::button_size(c.plain[0]));
            if (plain_button(c.plain[0])) {
                const float dt =
                    app.dim_3d ? app.world_3d.compute_cfl_dt() : app.world_2d.compute_cfl_dt();
                app.advance_physics_steps(dt);
                app.paused = true;
            }
            bar_layout::hover_text("Advance 1 CFL shock substep (Key: S)");
            row.place(bar_layout::button_size(c.plain[1]));
            if (plain_button(c.plain[1])) app.reset_to_staging();
            bar_layout::hover_text("Reset back to editable staging scene (Key: R)");
            break;
        }
        case RunMode::Playback: {
            const std::string_view label = c.run;
            row.place(bar_layout::button_size(label, run_font()));
            if (run_button(label, !app.baked_playing)) app.baked_playing = !app.baked_playing;
            bar_layout::hover_text("Play / Pause zero-lag baked animation (Space)");
            row.place(bar_layout::button_size(c.plain[0]));
            if (plain_button(c.plain[0])) app.leave_playback();
            bar_layout::hover_text("Exit baked playback and return to live simulation (Key: R)");
            break;
        }
    }
}

// Which history Undo and Redo reach, if any is shown: the pixel editor on
// screen, else the scene while staging.
struct HistoryButtons {
    bool shown = false;
    bool can_undo = false, can_redo = false;
};

HistoryButtons history_buttons(const QuillmereApp& app) {
    HistoryButtons h;
    if (const std::optional<EditorSlot> slot = app.shown_pixel_editor()) {
        const BlueprintEditor& ed =
            *slot == EditorSlot::Targets ? app.target_editor : app.projectile_editor;
        h = {true, !ed.undo_stack.empty(), !ed.redo_stack.empty()};
    } else if (app.run_mode == RunMode::Staging) {
        h = {true, !app.undo_stack.empty(), !app.redo_stack.empty()};
    }
    return h;
}

void draw_history_buttons(QuillmereApp& app, Row& row) {
    const HistoryButtons h = history_buttons(app);
    if (!h.shown) return;
    row.place(bar_layout::button_size("↩"));
    ImGui::BeginDisabled(!h.can_undo);
    if (plain_button("↩")) app.undo_active();
    ImGui::EndDisabled();
    bar_layout::hover_text("Undo last edit (Ctrl+Z)");
    row.place(bar_layout::button_size("↪"));
    ImGui::BeginDisabled(!h.can_redo);
    if (plain_button("↪")) app.redo_active();
    ImGui::EndDisabled();
    bar_layout::hover_text("Redo edit (Ctrl+Y / Ctrl+Shift+Z)");
}

bool placed_button(Row& row, std::string_view text) {
    row.place(bar_layout::button_size(text));
    return plain_button(text);
}

void draw_tools(QuillmereApp& app, Row& row, bool compact) {
    if (placed_button(row, compact ? "🗑" : "🗑 Clear")) app.clear_scene();
    bar_layout::hover_text("Clear scene to empty space (Key: C)");
    if (placed_button(row, compact ? "⌖" : "⌖ Fit")) app.fit_camera_to_world();
    bar_layout::hover_text("Auto-frame camera on active bodies (Key: F)");
    const std::string_view caliper = compact ? "📏" : "📏 RHAe";
    row.place(bar_layout::selectable_size(caliper));
    if (bar_layout::selectable_label(caliper, app.caliper_on)) app.caliper_on = !app.caliper_on;
    bar_layout::hover_text("Ballistic Caliper & Line-of-Sight RHAe Armor Analyzer (Key: M)");
    if (placed_button(row, compact ? "📷" : "📷 PNG")) app.export_png_now();
    bar_layout::hover_text("Export lossless viewport PNG screenshot (Key: F12)");
}

ImFont* library_font() {
    return gui::font(FontStyle::Strong, gui::BODY_SIZE);
}

void draw_library_controls(QuillmereApp& app, Row& row, bool compact) {
    const std::string_view label = compact ? "📂" : "📂 Scenarios";
    ImFont* strong = library_font();
    const ImVec2 size = bar_layout::button_size(label, strong);
    row.place(size);
    if (styled_button(label, size, strong, ui_theme::ACCENT_SKY, {18, 32, 48, 255},
                      ui_theme::BORDER, ImGui::GetStyle().FrameRounding)) {
        app.library_open = !app.library_open;
    }
    bar_layout::hover_text("Open Categorized Scenario & Astrophysics Library");

    const float w = std::clamp(row.free_width(), MIN_PRESET_WIDTH, PRESET_WIDTH);
    row.place(ImVec2(w, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(w);
    std::optional<ScenarioPreset> chosen;
    const std::string shown = gui::gui_text(app.current_preset.label());
    if (ui_theme::begin_combo("##preset", shown.c_str())) {
        for (const ScenarioPreset p : ScenarioPreset::ALL) {
            const std::string name = gui::gui_text(p.label());
            ImGui::PushID(static_cast<int>(p.value));
            if (ui_theme::selectable(name.c_str(), p == app.current_preset)) chosen = p;
            // The open list starts at the preset shown.
            if (p == app.current_preset) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Choosing the preset already shown reloads nothing.
    if (chosen && !(*chosen == app.current_preset)) app.load_preset(*chosen);
}

void draw_right_group(QuillmereApp& app, Row& row) {
    row.place_right(bar_layout::button_size("?"));
    if (plain_button("?")) app.help_open = !app.help_open;
    bar_layout::hover_text("Controls & Continuum Solver Reference (F1)");

    // The 2D engine decides in both dimensions: it is the one opened first.
    const bool gpu = app.use_gpu && app.gpu_2d != nullptr;
    const std::string_view device = gpu ? "⚡ VK-GPU" : "CPU";
    row.place_right(bar_layout::pill_size(device));
    ui_theme::pill_badge(device, gpu ? ui_theme::ACCENT_GREEN : ui_theme::ACCENT_AMBER,
                         gpu ? Rgba8{14, 38, 30, 255} : Rgba8{42, 32, 14, 255});

    std::array<ImVec2, 4> sizes;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = bar_layout::selectable_size(RESOLUTION_LABELS[i]);
    std::optional<ResolutionLevel> chosen;
    framed_group(row, sizes, ImVec2(4, 2), 2, 7, true, [&](std::size_t i) {
        const auto level = static_cast<ResolutionLevel>(i);
        if (bar_layout::selectable_label(RESOLUTION_LABELS[i], app.resolution == level) &&
            app.resolution != level) {
            chosen = level;
        }
    });
    if (chosen) {
        app.resolution = *chosen;
        if (app.run_mode == RunMode::Staging) {
            app.rebuild_staging_world();
        } else {
            app.reset_to_staging();
        }
    }
}

template <std::size_t N>
float group_width(const std::array<ImVec2, N>& sizes, ImVec2 margin, float spacing) {
    std::array<float, N> widths{};
    for (std::size_t i = 0; i < N; ++i) widths[i] = sizes[i].x;
    return bar_layout::group_size(widths.data(), static_cast<int>(N), 0, margin, spacing).x;
}

// The width of the row from the left in `form`, the preset chooser at its
// narrowest.
float left_row_width(const QuillmereApp& app, TopForm form) {
    bar_layout::RowWidth w;
    w.add(bar_layout::text_size("QUILM", gui::font(FontStyle::Strong, 15.0f)).x);
    if (!form.compact) w.add(bar_layout::pill_size("v1.1.0").x);
    w.gap(4);
    w.add(group_width(std::array<ImVec2, 2>{bar_layout::button_size("2D", segment_font()),
                                            bar_layout::button_size("3D", segment_font())},
                      ImVec2(3, 2), 2));
    w.gap(4);
    std::array<ImVec2, 3> tabs;
    for (std::size_t i = 0; i < TABS.size(); ++i)
        tabs[i] =
            bar_layout::button_size(form.compact ? TABS[i].icon : TABS[i].label, segment_font());
    w.add(group_width(tabs, ImVec2(4, 2), 3));
    w.separator();
    const RunControls c = run_controls(app, form);
    w.add(bar_layout::button_size(c.run, run_font()).x);
    for (int k = 0; k < c.plain_count; ++k) w.add(bar_layout::button_size(c.plain[k]).x);
    if (history_buttons(app).shown)
        w.add(bar_layout::button_size("↩").x).add(bar_layout::button_size("↪").x);
    const bool k = form.compact;
    w.add(bar_layout::button_size(k ? "🗑" : "🗑 Clear").x);
    w.add(bar_layout::button_size(k ? "⌖" : "⌖ Fit").x);
    w.add(bar_layout::selectable_size(k ? "📏" : "📏 RHAe").x);
    w.add(bar_layout::button_size(k ? "📷" : "📷 PNG").x);
    w.separator();
    w.add(bar_layout::button_size(k ? "📂" : "📂 Scenarios", library_font()).x);
    w.add(MIN_PRESET_WIDTH);
    return w.width();
}

}  // namespace

void draw_top_bar(QuillmereApp& app) {
    Row row;
    // The right-hand group first: its width is known, and the row from the
    // left may only use what it leaves.
    draw_right_group(app, row);
    const float room = row.free_width();
    int f = 0;
    while (f + 1 < TOP_FORMS && left_row_width(app, top_form(f)) > room) ++f;
    const TopForm form = top_form(f);
    const bool compact = form.compact;
    ImGui::PushClipRect(ImVec2(row.left(), row.top() - 6), ImVec2(row.right(), row.bottom() + 6),
                        true);
    ImFont* title = gui::font(FontStyle::Strong, 15.0f);
    row.place(bar_layout::text_size("QUILM", title));
    ui_theme::label("QUILM", FontStyle::Strong, 15.0f, ui_theme::ACCENT_SKY);
    if (!compact) {
        row.place(bar_layout::pill_size("v1.1.0"));
        ui_theme::pill_badge("v1.1.0", ui_theme::ACCENT_SKY, {16, 36, 54, 255});
    }
    row.gap(4);
    draw_dimension_group(app, row);
    row.gap(4);
    draw_tab_group(app, row, compact);
    row.separator();
    draw_run_controls(app, row, form);
    draw_history_buttons(app, row);
    draw_tools(app, row, compact);
    row.separator();
    draw_library_controls(app, row, compact);
    ImGui::PopClipRect();
}

}  // namespace quilm
