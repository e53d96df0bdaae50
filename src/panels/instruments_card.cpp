// Card 7 of the Simulation tab: the lab's instruments and captures.
//
// The card only switches fields and calls the application's commands; the
// texts it shows come from app/lab_instruments.hpp. The gauges live in the
// 2D world alone, so the CSV (which carries their waveforms) and the
// remnant analysis read the 2D world in 3D mode too, and their hover texts
// say so; the two summary lines follow the world that runs.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "app/lab_instruments.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/simulation_tab.hpp"
#include "record/gauges.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using ui_theme::label;
using ui_theme::Wrap;

constexpr std::string_view CALIPER_CHECK = "📏 Caliper & RHAe (M)";
constexpr std::string_view CLEAR_RAY = "Clear Ray";
constexpr std::string_view GAUGE_HINT =
    "Alt+Click particles to pin up to 8 Lagrangian Witness Gauges.";
constexpr std::string_view CSV_BUTTON = "📊 CSV";
constexpr const char* CSV_HOVER =
    "Export the 2D world's telemetry and witness gauge waveforms as CSV";
constexpr std::string_view PNG_BUTTON = "📷 PNG (F12)";
constexpr std::string_view REPLAY_GIF_BUTTON = "🎞 Replay GIF";
constexpr std::string_view REMNANTS_BUTTON = "🌐 Remnants";
constexpr const char* REMNANTS_HOVER =
    "Analyze the fragments of the 2D world: cluster count, bound and escaped mass, ejecta speed";
// The labels below carry a count that changes while the button may be held
// (a recording gains frames every few steps), so their identity is fixed
// apart from the text; otherwise a press would not end in a click.
constexpr std::string_view GIF_ID = "###gif";
constexpr std::string_view CLEAR_GAUGES_ID = "###clear_gauges";

constexpr float HINT_SIZE = 10.5f;
constexpr Rgba8 HINT_COLOR{112, 130, 158, 255};

// The remnant grid's inset frame and its cells.
constexpr float GRID_TEXT_SIZE = 10.5f;
constexpr Rgba8 GRID_NAME_COLOR{112, 130, 158, 255};
constexpr Rgba8 GRID_FILL{12, 18, 28, 255};
constexpr float GRID_RADIUS = 6.0f;
constexpr float GRID_MARGIN_X = 8.0f, GRID_MARGIN_Y = 6.0f;
constexpr float GRID_GAP_X = 12.0f, GRID_GAP_Y = 2.0f;

constexpr float SUMMARY_SIZE = 10.0f;

float row_spacing() {
    return ImGui::GetStyle().ItemSpacing.x;
}

// The toolkit's check box: its square, the inner spacing, its text.
float check_box_width(std::string_view text) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
           sidebar::label_width(text);
}

void caliper_row(QuillmereApp& app) {
    sidebar::WrapRow row(row_spacing());
    row.next(check_box_width(CALIPER_CHECK));
    // Switching the tool off keeps the measured ray on the canvas; only the
    // button takes it away.
    ui_theme::checkbox(gui::gui_text(CALIPER_CHECK).c_str(), &app.caliper_on);
    if (!app.caliper) return;
    row.next(sidebar::button_width(CLEAR_RAY));
    if (sidebar::small_button(CLEAR_RAY)) app.caliper.reset();
}

void gauge_controls(QuillmereApp& app) {
    GaugeBank& bank = app.gauge_bank;
    if (bank.gauges.empty()) return;
    {
        sidebar::WrapRow row(row_spacing());
        for (GaugeChannel channel : GAUGE_CHANNELS) {
            const std::string_view text = gauge_channel_label(channel);
            row.next(sidebar::choice_width(text));
            if (sidebar::choice(text, bank.channel == channel)) bank.channel = channel;
        }
    }
    // The bank's fresh state: the next gauge pinned is G1 again and is
    // sampled at once.
    if (sidebar::button(clear_gauges_label(bank.gauges.size()) + std::string(CLEAR_GAUGES_ID))) {
        bank.clear();
    }
}

void capture_row(QuillmereApp& app) {
    sidebar::WrapRow row(row_spacing());
    const auto button = [&](std::string_view text, const char* hover = nullptr) {
        row.next(sidebar::button_width(text));
        return sidebar::button(text, hover);
    };
    if (button(CSV_BUTTON, CSV_HOVER)) app.export_telemetry_csv_now();
    if (button(PNG_BUTTON)) app.export_png_now();
    if (button(gif_button_label(app.gif) + std::string(GIF_ID))) app.toggle_or_save_gif_now();
    if (button(REPLAY_GIF_BUTTON)) app.export_replay_gif_now();
    if (button(REMNANTS_BUTTON, REMNANTS_HOVER)) app.analyze_remnants_now();
}

ImVec2 text_size(ImFont* font, const std::string& text) {
    const ImVec2 s = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str());
    return ImVec2(std::ceil(s.x), s.y);
}

// Names in one column, values in the next, inside a frame that hugs them;
// laid out as one item.
void remnant_grid(const analysis::RemnantStats& stats) {
    ImFont* name_font = gui::font(gui::FontStyle::Regular, GRID_TEXT_SIZE);
    ImFont* value_font = gui::font(gui::FontStyle::MonoStrong, GRID_TEXT_SIZE);
    struct Row {
        std::string name, value;
        Rgba8 color;
    };
    std::array<Row, 4> rows;
    float name_w = 0, value_w = 0, row_h = 0;
    const auto cells = remnant_cells(stats);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        rows[k] = {gui::gui_text(cells[k].name), gui::gui_text(cells[k].value), cells[k].color};
        const ImVec2 n = text_size(name_font, rows[k].name);
        const ImVec2 v = text_size(value_font, rows[k].value);
        name_w = std::max(name_w, n.x);
        value_w = std::max(value_w, v.x);
        row_h = std::max({row_h, n.y, v.y});
    }
    const float count = static_cast<float>(rows.size());
    const ImVec2 size(2 * GRID_MARGIN_X + name_w + GRID_GAP_X + value_w,
                      2 * GRID_MARGIN_Y + count * row_h + (count - 1) * GRID_GAP_Y);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, q, ui_theme::painter_color(GRID_FILL), GRID_RADIUS);
    dl->AddRect(p, q, ui_theme::painter_color(ui_theme::CARD_STROKE), GRID_RADIUS, 0, 1.0f);
    float y = p.y + GRID_MARGIN_Y;
    const float value_x = p.x + GRID_MARGIN_X + name_w + GRID_GAP_X;
    for (const Row& r : rows) {
        dl->AddText(name_font, name_font->FontSize, ImVec2(p.x + GRID_MARGIN_X, y),
                    ui_theme::painter_color(GRID_NAME_COLOR), r.name.c_str());
        dl->AddText(value_font, value_font->FontSize, ImVec2(value_x, y),
                    ui_theme::painter_color(r.color), r.value.c_str());
        y += row_h + GRID_GAP_Y;
    }
    ImGui::ItemSize(size);
    ImGui::ItemAdd(ImRect(p, q), 0);
}

void summary_lines(const QuillmereApp& app) {
    const std::optional<SessionSummary> summary = session_summary(app);
    if (!summary) return;
    ui_theme::add_space(4.0f);
    label(summary->peak_line, gui::FontStyle::Mono, SUMMARY_SIZE, ui_theme::TEXT_BODY, Wrap::Yes);
    label(summary->energy_line, gui::FontStyle::Mono, SUMMARY_SIZE, ui_theme::ACCENT_SKY,
          Wrap::Yes);
}

}  // namespace

void draw_instruments_card(QuillmereApp& app) {
    ui_theme::studio_card(INSTRUMENTS_CARD_TITLE, ui_theme::ACCENT_GREEN, [&] {
        caliper_row(app);
        label(GAUGE_HINT, gui::FontStyle::Regular, HINT_SIZE, HINT_COLOR, Wrap::Yes);
        gauge_controls(app);
        capture_row(app);
        // Kept until a reset, a cleared scene or a new preset drops it: the
        // analysis runs on demand only.
        if (app.remnant_stats) remnant_grid(*app.remnant_stats);
        summary_lines(app);
    });
}

}  // namespace quilm
