// Card 2 of the Simulation tab: the live tool and its parameters.
//
// The card only edits the application's fields; the tools act on the
// canvas. The brush, the eraser and the laser share one radius, each with
// its own upper bound, and every slider clamps what it shows, so switching
// to a tool with a smaller bound pulls the radius into it for good.
#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

#include "app/bar_texts.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/card_widgets.hpp"
#include "panels/material_chooser.hpp"
#include "panels/simulation_tab.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

constexpr std::array<LiveTool, 6> TOOLS = {
    LiveTool::Interact,     LiveTool::MatterBrush,   LiveTool::VoidEraser,
    LiveTool::ThermalLaser, LiveTool::GravityVortex, LiveTool::ShockBlast,
};

constexpr float HINT_SIZE = 10.5f;
constexpr Rgba8 INTERACT_HINT_COLOR{112, 130, 158, 255};
constexpr float DETONATE_HEIGHT = 24.0f;
constexpr float DETONATE_TEXT_SIZE = 11.5f;
constexpr Rgba8 DETONATE_TEXT_COLOR{25, 14, 10, 255};

void hint(std::string_view text, Rgba8 color) {
    ui_theme::label(text, gui::FontStyle::Regular, HINT_SIZE, color, ui_theme::Wrap::Yes);
}

void tool_selector(QuillmereApp& app) {
    sidebar::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    for (LiveTool tool : TOOLS) {
        const std::string_view text = live_tool_label(tool);
        row.next(sidebar::choice_width(text));
        if (sidebar::choice(text, app.live_tool == tool)) app.live_tool = tool;
    }
}

void tool_parameters(QuillmereApp& app) {
    switch (app.live_tool) {
        case LiveTool::Interact:
            hint("Move/aim staging bodies or pan canvas; Right-drag slings projectile.",
                 INTERACT_HINT_COLOR);
            break;
        case LiveTool::MatterBrush:
            sidebar::slider_float("Brush R (cm) [ / ]", app.brush_radius, 0.8f, 20.0f, "%.1f");
            material_combo("live_brush_mat", "Matter:", app.brush_material);
            // Temperatures matter by ratio: room temperature and a melt
            // at a few thousand kelvin both need room on the rail.
            sidebar::slider_log("Init Temp (K)", app.brush_temperature_k, 100.0f, 3500.0f, "%.0f");
            break;
        case LiveTool::VoidEraser:
            sidebar::slider_float("Eraser R (cm) [ / ]", app.brush_radius, 0.8f, 22.0f, "%.1f");
            break;
        case LiveTool::ThermalLaser:
            sidebar::slider_float("Beam Waist (cm)", app.brush_radius, 0.8f, 14.0f, "%.1f");
            sidebar::slider_float("Power ×", app.laser_power, 0.4f, 8.0f, "%.2f");
            sidebar::slider_float("Incidence °", app.laser_angle_deg, -180.0f, 180.0f, "%.0f");
            break;
        case LiveTool::GravityVortex:
            sidebar::slider_float("Pull G-Force", app.vortex_strength, 0.04f, 1.2f, "%.2f");
            sidebar::slider_float("Vortex Swirl", app.vortex_swirl, -0.6f, 0.6f, "%.2f");
            hint("Hold Shift + LMB to Repel (White Hole).", ui_theme::ACCENT_SKY);
            break;
        case LiveTool::ShockBlast:
            sidebar::slider_float("Blast R (cm)", app.blast_radius_cm, 1.5f, 24.0f, "%.1f");
            sidebar::slider_float("Impulse cm/µs", app.blast_impulse, 0.08f, 1.2f, "%.2f");
            break;
    }
}

// A full-width button in the amber of the card; the hovered and pressed
// fills stay the theme's so it answers the pointer like every other button.
// Shown only while something is left to set off, so it never sits there
// doing nothing.
void detonate_button(QuillmereApp& app) {
    if (!app.has_unreacted_energetics()) return;
    ui_theme::add_space(4.0f);
    // Every charge, not only those near the pointer: the pointer is on the
    // panel, not over the charges.
    const bool clicked = card::filled_button("💥 Command-Detonate All HE (D)", DETONATE_TEXT_COLOR,
                                             ui_theme::ACCENT_AMBER, DETONATE_TEXT_SIZE,
                                             DETONATE_HEIGHT, ImGui::GetStyle().FrameRounding);
    if (ImGui::IsItemHovered()) {
        ui_theme::tooltip(gui::gui_text("Trigger all unreacted Comp-B, Octol, C4, TNT & "
                                        "Thermite charges (Key: D, Shift+D at cursor)")
                              .c_str());
    }
    if (clicked) app.command_detonate_now(false);
}

}  // namespace

void draw_live_tools_card(QuillmereApp& app) {
    ui_theme::studio_card(LIVE_TOOLS_CARD_TITLE, ui_theme::ACCENT_AMBER, [&] {
        tool_selector(app);
        tool_parameters(app);
        detonate_button(app);
    });
}

}  // namespace quilm
