// The floating control dock of the live views; see dock.hpp.
//
// A click is carried out after the dock is drawn, so a command that changes
// the run mode (and with it the controls offered) never reshapes the row
// it was clicked in halfway through; sliders, toggles and the material
// choice only write their field and act at once.
//
// The main row is wider than the view at the window's smallest size; there
// the tool buttons show their symbol alone (their full name in the hover
// text), and should even that not fit, the row goes on in a second line
// rather than running off the view.
#include "view/dock.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bar_texts.hpp"
#include "app/dock_commands.hpp"
#include "editor/sidebar_widgets.hpp"
#include "panels/material_chooser.hpp"
#include "render/camera_presets.hpp"
#include "view/dock_rows.hpp"
#include "view/floating_frame.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

using dock_rows::add_separator;
using dock_rows::Item;
using dock_rows::lay_out;
using dock_rows::ROW_GAP;
using dock_rows::row_width;
using dock_rows::slider_width;
using dock_rows::small_button_width;

// The horizontal part is also subtracted on both sides when the row limit is worked out, so the
// frame and the limit must keep using the same value.
const ImVec2 PADDING{10.0f, 5.0f};
constexpr float CONTROL_GAP = 4.0f;
constexpr float LABEL_SIZE = 11.0f;
constexpr float HINT_SIZE = 10.0f;
constexpr Rgba8 WHITE{255, 255, 255, 255};
constexpr Rgba8 TOOL_SELECTED_FILL{22, 60, 90, 255};
constexpr Rgba8 DETONATE_TEXT{24, 14, 10, 255};
constexpr Rgba8 HINT_COLOR{112, 130, 158, 255};
// Kept clear between the dock and the view's sides.
constexpr float VIEW_MARGIN = 8.0f;

// The order here is the order of the buttons in the row. Their ImGui identity comes from the enum
// value instead, so reordering this list does not change it.
constexpr std::array<LiveTool, 6> TOOLS = {
    LiveTool::Interact,     LiveTool::MatterBrush,   LiveTool::VoidEraser,
    LiveTool::ThermalLaser, LiveTool::GravityVortex, LiveTool::ShockBlast,
};

ImFont* strong_label() {
    return gui::font(gui::FontStyle::Strong, LABEL_SIZE);
}

// Without a fill the button becomes transparent instead of taking the theme's fill, which is how
// unselected tools and switched-off toggles show their label alone. Outline and rounding keep the
// defaults of ButtonLook unless the caller sets them.
floating::ButtonLook look(ImFont* font, Rgba8 text, std::optional<Rgba8> fill) {
    floating::ButtonLook l;
    l.font = font;
    l.text = text;
    l.fill = fill;
    l.transparent = !fill;
    return l;
}
// Used both to measure and to draw the button; the two must agree, or the width reserved in the
// row would differ from the one drawn.
floating::ButtonLook run_look(const DockRunFace& face) {
    floating::ButtonLook l = look(strong_label(), face.text, face.fill);
    l.rounding = 8.0f;
    return l;
}
// Both states use the same font, so selecting a tool does not change the width of its button or
// the wrapping of the row.
floating::ButtonLook tool_look(bool selected) {
    if (!selected) return look(strong_label(), ui_theme::TEXT_BODY, std::nullopt);
    floating::ButtonLook l = look(strong_label(), WHITE, TOOL_SELECTED_FILL);
    l.outline = ui_theme::ACCENT_SKY;
    return l;
}
floating::ButtonLook gif_look(const DockGifFace& face) {
    return look(gui::font(gui::FontStyle::Regular, LABEL_SIZE), face.text, std::nullopt);
}
// A toggle: a label highlighted in the theme's selection fill while on.
floating::ButtonLook toggle_look(bool on) {
    // The null font means the label keeps whatever font is current when the button is measured or
    // drawn.
    return look(nullptr, ui_theme::TEXT_BRIGHT,
                on ? std::optional<Rgba8>(ui_theme::SELECTION_FILL) : std::nullopt);
}
floating::ButtonLook detonate_look() {
    return look(strong_label(), DETONATE_TEXT, ui_theme::ACCENT_AMBER);
}

// The symbol a tool's label starts with.
std::string_view tool_symbol(std::string_view label) {
    // If the label has no space, find returns npos and substr yields the whole label. The result
    // is a view into `label`, not a copy.
    return label.substr(0, label.find(' '));
}

// Appends items without clearing `row` and draws nothing: widths are measured now, while the draw
// closures run later in lay_out. Those closures hold `clicked` by reference, so the caller's
// function object must outlive the row. Commands are stored in `clicked`, whereas the tool choice
// and the stars toggle write to the app directly.
void main_row(QuillmereApp& app, std::vector<Item>& row, bool compact,
              std::function<void()>& clicked) {
    // Captured by value below, since this local is gone by the time the closure draws the button.
    const DockRunFace run = dock_run_face(app);
    row.push_back(
        {floating::button_width(run.label, run_look(run)), CONTROL_GAP, [&app, run, &clicked] {
             // ImGui takes the identity from the part starting at "###" alone, so the button stays
             // the same item when its label changes, even between press and release.
             if (floating::button(run.label, run_look(run), "###dock_run"))
                 clicked = [&app] { press_dock_run(app); };
         }});
    row.push_back({small_button_width(DOCK_STEP_LABEL), CONTROL_GAP, [&app, &clicked] {
                       if (sidebar::small_button(DOCK_STEP_LABEL))
                           clicked = [&app] { single_step(app); };
                   }});
    // Decided while the row is being built, so the set of items cannot change while they are being
    // drawn.
    if (dock_offers_edit(app)) {
        row.push_back({small_button_width(DOCK_EDIT_LABEL), CONTROL_GAP, [&app, &clicked] {
                           if (sidebar::small_button(DOCK_EDIT_LABEL))
                               clicked = [&app] { app.reset_to_staging(); };
                       }});
    }
    add_separator(row);
    for (const LiveTool tool : TOOLS) {
        const std::string_view full = live_tool_label(tool);
        // Both texts are views that the closure keeps until the row is drawn, so the label's
        // storage has to outlast this function.
        const std::string_view shown = compact ? tool_symbol(full) : full;
        // Fixed at build time, so the width measured here and the look drawn later match. After a
        // click the highlight moves when the next frame builds the row.
        const bool selected = app.live_tool == tool;
        row.push_back({floating::button_width(shown, tool_look(selected)), CONTROL_GAP,
                       [&app, tool, full, shown, selected, compact] {
                           // The number of the enum value keeps the identity equal for the full
                           // and the compact label; a tool of value 3 gets "###dock_tool3" in
                           // both.
                           const std::string id =
                               "###dock_tool" + std::to_string(static_cast<int>(tool));
                           // This write happens during lay_out of the main row, before the dock
                           // checks which tool is active, so the parameter row already follows the
                           // new choice in the same frame.
                           if (floating::button(shown, tool_look(selected), id))
                               app.live_tool = tool;
                           // The tooltip tests the item drawn last, so it has to follow its button
                           // directly. With full labels there is nothing further to tell.
                           if (compact) floating::tooltip(std::string(full).c_str());
                       }});
    }
    add_separator(row);
    const DockGifFace gif = dock_gif_face(app.gif);
    row.push_back(
        {floating::button_width(gif.label, gif_look(gif)), CONTROL_GAP, [&app, gif, &clicked] {
             if (floating::button(gif.label, gif_look(gif), "###dock_gif"))
                 clicked = [&app] { app.toggle_or_save_gif_now(); };
             floating::tooltip(DOCK_GIF_TIP);
         }});
    row.push_back({floating::button_width(DOCK_STARS_LABEL, toggle_look(app.show_starfield)),
                   CONTROL_GAP, [&app] {
                       if (floating::button(DOCK_STARS_LABEL, toggle_look(app.show_starfield)))
                           app.show_starfield = !app.show_starfield;
                       floating::tooltip(DOCK_STARS_TIP);
                   }});
    row.push_back({small_button_width(DOCK_FIT_LABEL), CONTROL_GAP, [&app, &clicked] {
                       if (sidebar::small_button(DOCK_FIT_LABEL, DOCK_FIT_TIP))
                           clicked = [&app] { app.fit_camera_to_world(); };
                   }});
    if (app.has_unreacted_energetics()) {
        row.push_back({floating::button_width(DOCK_DETONATE_LABEL, detonate_look()), CONTROL_GAP,
                       [&app, &clicked] {
                           if (floating::button(DOCK_DETONATE_LABEL, detonate_look()))
                               clicked = [&app] { app.command_detonate_now(false); };
                           floating::tooltip(DOCK_DETONATE_TIP);
                       }});
    }
}

// Holds the presets by reference both in the draw closures and in the deferred command, so the
// preset table must still exist when the command runs after the dock is closed.
void camera_row(QuillmereApp& app, std::vector<Item>& row, std::function<void()>& clicked) {
    for (const CameraPreset3D& preset : CAMERA_PRESETS_3D) {
        row.push_back({small_button_width(preset.label), CONTROL_GAP, [&app, &preset, &clicked] {
                           if (sidebar::small_button(preset.label))
                               clicked = [&app, &preset] { apply_dock_camera_preset(app, preset); };
                       }});
    }
    add_separator(row);
    row.push_back({floating::button_width(DOCK_CUTAWAY_LABEL, toggle_look(app.cutaway_3d)),
                   CONTROL_GAP, [&app] {
                       if (floating::button(DOCK_CUTAWAY_LABEL, toggle_look(app.cutaway_3d)))
                           app.cutaway_3d = !app.cutaway_3d;
                       floating::tooltip(DOCK_CUTAWAY_TIP);
                   }});
    // Read when the row is built, before the toggle above is drawn, so the slider appears or
    // disappears one frame after the click.
    if (app.cutaway_3d) {
        row.push_back({slider_width("Z"), CONTROL_GAP, [&app] {
                           sidebar::slider_float("Z", app.cut_plane_z, -CUT_PLANE_LIMIT_CM,
                                                 CUT_PLANE_LIMIT_CM, "%.1f");
                       }});
    }
}

// Takes no `clicked` because its controls only write to fields of the app.
void tool_row(QuillmereApp& app, std::vector<Item>& row) {
    // The closures refer to `s` and run after this function has returned, so the sliders must live
    // in storage that outlasts the call.
    for (const DockSlider& s : dock_tool_sliders(app.live_tool)) {
        row.push_back({slider_width(s.label), CONTROL_GAP, [&app, &s] {
                           // `field` is a pointer to a member of the app, so one closure serves
                           // sliders for different fields, each with its own range and format.
                           sidebar::slider_float(s.label, app.*s.field, s.lo, s.hi, s.format);
                       }});
    }
    if (dock_tool_has_material(app.live_tool)) {
        // Inside the dock's frame the horizontal item spacing is the one given to floating::begin,
        // so this adds 4 points to the combo's width.
        row.push_back({MATERIAL_COMBO_WIDTH + ImGui::GetStyle().ItemSpacing.x, CONTROL_GAP,
                       [&app] { material_combo("dock_brush_mat", "", app.brush_material); }});
    }
    ImFont* hint = gui::font(gui::FontStyle::Regular, HINT_SIZE);
    const std::string shown = gui::gui_text(DOCK_RADIUS_HINT);
    // Measured with the hint's own font and size; text_width would use the current font and give
    // the wrong width for this smaller text.
    const float w = hint->CalcTextSizeA(hint->FontSize, FLT_MAX, 0.0f, shown.c_str()).x;
    row.push_back({w, 2 * CONTROL_GAP, [hint] {
                       // Moves the text down to the baseline of framed controls; without it the
                       // hint would sit higher than the sliders beside it.
                       ImGui::AlignTextToFramePadding();
                       floating::text(DOCK_RADIUS_HINT, hint, HINT_COLOR);
                   }});
}

}  // namespace

void draw_viewport_pill_dock(QuillmereApp& app, glm::vec2 view_min, glm::vec2 view_max) {
    // Leaves before the frame is opened, so begin and end are either both called or both skipped.
    if (app.library_open || app.help_open) return;
    // Declared before `row`, whose closures refer to it. It stays empty unless a command button is
    // clicked.
    std::function<void()> clicked;
    // The pivot pins the middle of the dock's top edge, so a wider row grows equally to both sides
    // and further rows grow downwards.
    floating::begin(DOCK_ID, ImVec2((view_min.x + view_max.x) * 0.5f, view_min.y + DOCK_TOP_GAP),
                    ImVec2(0.5f, 0.0f), PADDING, CONTROL_GAP);
    // What remains for a row after padding and margin on both sides: a view 800 points wide leaves
    // 800 - 2 * (10 + 8) = 764. Below a view width of 196 the floor of 160 takes over, which keeps
    // the limit positive.
    const float limit = std::max(160.0f, (view_max.x - view_min.x) - 2 * (PADDING.x + VIEW_MARGIN));
    std::vector<Item> row;
    main_row(app, row, false, clicked);
    // Building a row draws nothing, so the full version can be measured and thrown away. It must
    // be cleared first, since main_row appends. If the compact row is still too wide, lay_out
    // breaks it.
    if (row_width(row) > limit) {
        row.clear();
        main_row(app, row, true, clicked);
    }
    lay_out(row, limit);
    if (app.dim_3d) {
        // The frame sets vertical item spacing to zero, so the gap between rows has to be placed
        // as an item of its own.
        ImGui::Dummy(ImVec2(0.0f, ROW_GAP));
        row.clear();
        camera_row(app, row, clicked);
        lay_out(row, limit);
    }
    if (app.live_tool != LiveTool::Interact) {
        ImGui::Dummy(ImVec2(0.0f, ROW_GAP));
        row.clear();
        tool_row(app, row);
        lay_out(row, limit);
    }
    floating::end();
    // The check is needed because calling an empty std::function throws.
    if (clicked) clicked();
}

}  // namespace quilm
