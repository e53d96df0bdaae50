// Cards 3 and 4 of the Simulation tab: the 3D camera and cutaway, and the
// visualisation channels. Both only set application fields; the views read
// them when they next render.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "editor/sidebar_widgets.hpp"
#include "panels/simulation_tab.hpp"
#include "render/camera_presets.hpp"
#include "render/colormap.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using ui_theme::label;
using ui_theme::Wrap;

constexpr std::string_view CUTAWAY_CHECK = "✂ Z-Cutaway Cross-Section Plane";
constexpr std::string_view SLICE_SLIDER = "Slice Z (cm)";
constexpr std::string_view GRID_CHECK = "3D Metric Reference Grid";
constexpr float PRESET_SPACING = 3.0f;
constexpr float READOUT_SIZE = 10.0f;

struct Channel {
    std::string_view label;  // with the key that picks it
    std::string_view description;
};

// By VisChannel code.
constexpr std::array<Channel, VIS_CHANNEL_COUNT> CHANNELS = {{
    {"1: Material + Detonation + Cracks",
     "True material colors + dark fracture cracks + Planck blackbody thermal glow (>700 K)"},
    {"2: Shockwave & Spall Tension (GPa)",
     "Cyan/White = Compressive Shockwave (+GPa) | Magenta/Red = Tensile Spall Wave (-GPa)"},
    {"3: Plastic Deformation (Strain)",
     "Permanent plastic deformation εp (Dark = Elastic, Orange/Yellow = Yielded Shear Bands)"},
    {"4: Fracture, Spall & Gas Phase",
     "Blue = Elastic | Green = Plastic | Gold = Cracking | Red = Spalled | Violet = Molten Fluid"},
    {"5: Velocity Magnitude (km/s)",
     "Particle speed (Indigo = 0 km/s -> Cyan = 1.5 km/s -> Yellow/Red = 5+ km/s)"},
    {"6: Temperature FLIR (Kelvin)",
     "Thermal FLIR temperature (Dark Purple = 290 K -> Orange = 1500 K -> White = 3500+ K)"},
    {"7: Von Mises Shear Stress (GPa)",
     "Von Mises deviatoric shear stress σ_eq (Indigo = Relaxed -> Cyan/Green = Elastic -> Red = "
     "Yielding)"},
    {"8: Ballistic X-Ray / Jet Trace",
     "Ballistic X-Ray: Slate/Amber = Intact Structure & ERA/Ammo | Bright = Jets, Darts & Spall"},
}};

constexpr float GRID_SPACING = 5.0f;
// Room between a cell's edge and its text.
constexpr float CELL_PAD_X = 5.0f, CELL_PAD_Y = 2.0f;
constexpr float DESCRIPTION_SIZE = 11.0f;
constexpr Rgba8 DESCRIPTION_COLOR{160, 210, 195, 255};

bool check_box(std::string_view text, bool& value) {
    return ui_theme::checkbox(gui::gui_text(text).c_str(), &value);
}

// A selectable cell of the channel grid. Half a narrow panel is less than
// the longest label, so the text wraps inside the cell instead of running
// into its neighbour, and both cells of a row take the taller one's height
// so the rows line up.
struct ChannelCell {
    std::string text;
    float wrap_width = 0;
    float height = 0;  // of the text and its padding
};

ChannelCell channel_cell(std::string_view label_text, float width) {
    ChannelCell c{gui::gui_text(label_text), std::max(width - 2 * CELL_PAD_X, 1.0f), 0};
    c.height = ImGui::CalcTextSize(c.text.c_str(), nullptr, false, c.wrap_width).y + 2 * CELL_PAD_Y;
    return c;
}

bool draw_channel_cell(int code, const ChannelCell& cell, ImVec2 at, ImVec2 size, bool selected) {
    ImGui::SetCursorScreenPos(at);
    ImGui::PushID(code);
    // Without the half-spacing pad the highlight is the cell itself, so the
    // gaps between cells stay clear.
    const bool clicked = ui_theme::selectable("##channel", selected,
                                              ImGuiSelectableFlags_NoPadWithHalfSpacing, size);
    ImGui::PopID();
    const float text_height = cell.height - 2 * CELL_PAD_Y;
    const ImVec2 text_at(at.x + CELL_PAD_X, at.y + 0.5f * (size.y - text_height));
    const Rgba8 color = selected ? ui_theme::ACCENT_SKY : ui_theme::TEXT_BRIGHT;
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), text_at,
                                        ui_theme::painter_color(color), cell.text.c_str(), nullptr,
                                        cell.wrap_width);
    return clicked;
}

}  // namespace

void draw_camera_card(QuillmereApp& app) {
    ui_theme::studio_card(CAMERA_CARD_TITLE, ui_theme::ACCENT_VIOLET, [&] {
        sidebar::WrapRow row(PRESET_SPACING);
        for (const CameraPreset3D& preset : CAMERA_PRESETS_3D) {
            row.next(sidebar::button_width(preset.label));
            if (sidebar::small_button(preset.label)) {
                apply_camera_preset(preset, app.camera_3d, app.cutaway_3d, app.cut_plane_z);
            }
        }

        check_box(CUTAWAY_CHECK, app.cutaway_3d);
        // Shown from the frame the cut is switched on; the plane keeps its
        // place while the cut is off.
        if (app.cutaway_3d) {
            sidebar::slider_float(SLICE_SLIDER, app.cut_plane_z, -CUT_PLANE_LIMIT_CM,
                                  CUT_PLANE_LIMIT_CM, "%.1f");
        }
        check_box(GRID_CHECK, app.show_grid_3d);

        // Wraps only where the panel is too narrow for the whole line.
        label(camera_readout(app.world_3d.dx, app.camera_3d), gui::FontStyle::Mono, READOUT_SIZE,
              ui_theme::TEXT_BODY, Wrap::Yes);
    });
}

void draw_channels_card(QuillmereApp& app) {
    ui_theme::studio_card(CHANNELS_CARD_TITLE, ui_theme::ACCENT_SKY, [&] {
        const float left = ImGui::GetCursorScreenPos().x;
        const float width = std::max(ImGui::GetContentRegionAvail().x, 2 * GRID_SPACING);
        const float column = (width - GRID_SPACING) / 2;
        float top = ImGui::GetCursorScreenPos().y;
        ImGui::BeginGroup();
        for (int row = 0; row < VIS_CHANNEL_COUNT / 2; ++row) {
            const int first = 2 * row;
            const ChannelCell cells[2] = {channel_cell(CHANNELS[first].label, column),
                                          channel_cell(CHANNELS[first + 1].label, column)};
            const float height = std::max(cells[0].height, cells[1].height);
            for (int k = 0; k < 2; ++k) {
                const int code = first + k;
                const ImVec2 at(left + k * (column + GRID_SPACING), top);
                const bool selected = static_cast<int>(app.vis_channel) == code;
                if (draw_channel_cell(code, cells[k], at, ImVec2(column, height), selected)) {
                    app.vis_channel = static_cast<VisChannel>(code);
                }
            }
            top += height + GRID_SPACING;
        }
        ImGui::EndGroup();

        ui_theme::add_space(2.0f);
        const int code = std::clamp(static_cast<int>(app.vis_channel), 0, VIS_CHANNEL_COUNT - 1);
        label(CHANNELS[static_cast<std::size_t>(code)].description, gui::FontStyle::Regular,
              DESCRIPTION_SIZE, DESCRIPTION_COLOR, Wrap::Yes);
    });
}

}  // namespace quilm
