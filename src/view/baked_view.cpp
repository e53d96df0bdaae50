// The baked view's reads of the GUI toolkit, its painting and its dock; see
// baked_view.hpp.
#include "view/baked_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/sidebar_widgets.hpp"
#include "render/camera_presets.hpp"
#include "view/axis_triad_paint.hpp"
#include "view/colorbar.hpp"
#include "view/dock_rows.hpp"
#include "view/floating_frame.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/toast_painter.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using dock_rows::add_separator;
using dock_rows::CONTROL_GAP;
using dock_rows::Item;
using dock_rows::small_button_width;

// Shared by the title plate, its lettering and the dock's frame, so the three change colour
// together.
constexpr Rgba8 VIOLET{167, 139, 250, 255};
constexpr Rgba8 PLAY_TEXT{10, 22, 16, 255};
constexpr Rgba8 PAUSE_TEXT{22, 16, 8, 255};
// The horizontal part also enters the row limit in draw_viewport_baked, once for each side, so
// wider padding leaves less room for buttons.
const ImVec2 DOCK_PADDING{10.0f, 5.0f};
constexpr float DOCK_TOP_GAP = 8.0f;
constexpr float DOCK_VIEW_MARGIN = 8.0f;
constexpr float PLAY_SIZE = 11.0f;
constexpr float TITLE_SIZE = 10.2f;

glm::vec2 vec(ImVec2 v) {
    return {v.x, v.y};
}
ImVec2 im(glm::vec2 v) {
    return {v.x, v.y};
}

// Must run straight after the view's invisible button is submitted: the hovered and active queries
// refer to the last item, so a widget drawn in between would be the one tested.
BakedViewEvents read_view_events() {
    const ImGuiIO& io = ImGui::GetIO();
    BakedViewEvents ev;
    ev.hovered = ImGui::IsItemHovered();
    // An active item counts as well as a hovered one, so a drag begun on the view keeps its
    // pointer after leaving the rectangle. Otherwise, or when the toolkit has no valid mouse
    // position, ev.pointer keeps its default.
    if ((ev.hovered || ImGui::IsItemActive()) && ImGui::IsMousePosValid())
        ev.pointer = vec(io.MousePos);
    // Presses and releases are read from the mouse as a whole, not from the view item, so they are
    // set wherever the pointer is; `hovered` and `pointer` tell whether the view is concerned.
    ev.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ev.secondary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    ev.middle_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    ev.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ev.secondary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    ev.middle_released = ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    ev.shift = io.KeyShift;
    ev.pointer_delta = vec(io.MouseDelta);
    // The toolkit counts the wheel in notches; the event carries points.
    ev.scroll_y = io.MouseWheel * WHEEL_POINTS_PER_NOTCH;
    ev.pinch = 1.0f;  // the window shell reports no pinch gesture
    return ev;
}

// Returns the plate's rectangle.
ImRect paint_title(ImDrawList& painter, const BakedViewRect& rect, const BakedAnimation& a) {
    const std::string text = baked_title_text(a);
    const float w = baked_title_width(text, rect.max.x - rect.min.x);
    // Anchored to the lower-left corner. With the view's bottom at 600 the plate runs from 566 to
    // 588, which leaves 12 points below it, the same as on its left.
    const ImVec2 min(rect.min.x + 12.0f, rect.max.y - 34.0f);
    const ImVec2 max(min.x + w, min.y + 22.0f);
    ui_theme::draw_glass_panel(painter, min, max, VIOLET, 10);
    ImFont* font = gui::font(gui::FontStyle::Mono, TITLE_SIZE);
    const std::string shown = gui::gui_text(text);
    // Measures the converted string, the one actually painted, so the centring matches the glyphs
    // on screen.
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, shown.c_str());
    // The plate's width also depends on the view's width, so the text can be wider than the plate.
    // It is centred, so the clip then trims both ends alike.
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    painter.AddText(font, font->FontSize,
                    ImVec2((min.x + max.x - size.x) * 0.5f, (min.y + max.y - size.y) * 0.5f),
                    ui_theme::painter_color(VIOLET), shown.c_str(), nullptr, 0.0f, &clip);
    return ImRect(min, max);
}

// A missing fill is what makes a button transparent; callers never set that flag separately.
floating::ButtonLook look(ImFont* font, Rgba8 text, std::optional<Rgba8> fill) {
    floating::ButtonLook l;
    l.font = font;
    l.text = text;
    l.fill = fill;
    l.transparent = !fill;
    return l;
}
floating::ButtonLook toggle_look(bool on) {
    return look(nullptr, ui_theme::TEXT_BRIGHT,
                on ? std::optional<Rgba8>(ui_theme::SELECTION_FILL) : std::nullopt);
}
floating::ButtonLook play_look(bool playing) {
    floating::ButtonLook l =
        look(gui::font(gui::FontStyle::Strong, PLAY_SIZE), playing ? PAUSE_TEXT : PLAY_TEXT,
             playing ? ui_theme::ACCENT_AMBER : ui_theme::ACCENT_GREEN);
    l.rounding = 8.0f;
    return l;
}

// The callback runs only when the row is laid out, and it holds `flag` by reference and `label` as
// a view. Both must outlive the row. The flag is only ever raised, so a frame without a click
// leaves it false.
void push_request(std::vector<Item>& row, std::string_view label, const char* tip, bool& flag) {
    row.push_back({small_button_width(label), CONTROL_GAP, [label, tip, &flag] {
                       if (sidebar::small_button(label, tip)) flag = true;
                   }});
}

// The look is worked out twice, once to measure and once to draw, so the drawn fill follows the
// value at drawing time even if an earlier item of the row has changed it.
void push_toggle(std::vector<Item>& row, std::string_view label, bool& value) {
    row.push_back({floating::button_width(label, toggle_look(value)), CONTROL_GAP, [label, &value] {
                       if (floating::button(label, toggle_look(value))) value = !value;
                   }});
}

void first_row(QuillmereApp& app, std::vector<Item>& row, BakedDockRequests& req) {
    // One snapshot decides label, width and colours for the whole frame. A click flips
    // app.baked_playing, and the new look appears on the next frame.
    const bool playing = app.baked_playing;
    const std::string_view play = playing ? "⏸ Pause" : "▶ Play";
    row.push_back(
        {floating::button_width(play, play_look(playing)), CONTROL_GAP, [&app, play, playing] {
             // The fixed id is the same for both labels, so switching between Play and Pause does
             // not turn the button into a different item.
             if (floating::button(play, play_look(playing), "###baked_play"))
                 app.baked_playing = !app.baked_playing;
         }});
    push_request(row, "↩ Live Sim", nullptr, req.leave_playback);
    add_separator(row);
    push_request(row, "🎬 MP4", BAKED_DOCK_MP4_TIP, req.export_mp4);
    push_request(row, "💾 .qmv", BAKED_DOCK_QMV_TIP, req.save_replay);
    push_request(row, "🌐 Movable .html", BAKED_DOCK_HTML_TIP, req.export_html);
    push_request(row, "📷 PNG", nullptr, req.export_png);
    add_separator(row);
    push_toggle(row, "⭐ Stars", app.show_starfield);
    push_request(row, "⌖ Fit", nullptr, req.fit_camera);
}

void camera_row(QuillmereApp& app, std::vector<Item>& row) {
    for (const CameraPreset3D& preset : CAMERA_PRESETS_3D) {
        // `preset` refers to the table's own entry, not to a copy made by the loop, so the
        // callback can still use it once the loop has ended.
        row.push_back({small_button_width(preset.label), CONTROL_GAP, [&app, &preset] {
                           if (sidebar::small_button(preset.label))
                               apply_camera_preset(preset, app.camera_3d, app.cutaway_3d,
                                                   app.cut_plane_z);
                       }});
    }
    add_separator(row);
    push_toggle(row, "▦ Grid", app.show_grid_3d);
    push_toggle(row, "✂ Cutaway", app.cutaway_3d);
    // Decided while drawing, after the toggle: turning the cut off hides
    // the slider in the same frame.
    row.push_back({dock_rows::slider_width("Z"), CONTROL_GAP, [&app] {
                       // The slot's width was handed over when the row was built, whether or not
                       // the slider ends up being drawn.
                       if (!app.cutaway_3d) return;
                       sidebar::slider_float("Z", app.cut_plane_z, -CUT_PLANE_LIMIT_CM,
                                             CUT_PLANE_LIMIT_CM, "%.1f");
                   }});
}

}  // namespace

BakedDockRequests draw_baked_dock(QuillmereApp& app, bool is_3d, float limit) {
    // The rows' callbacks write into this object, so it is complete only after first_row's items
    // have been through lay_out.
    BakedDockRequests req;
    std::vector<Item> row;
    first_row(app, row, req);
    dock_rows::lay_out(row, limit);
    if (is_3d) {
        ImGui::Dummy(ImVec2(0.0f, dock_rows::ROW_GAP));
        // The first row has already been drawn, so its items can go and the vector is reused;
        // keeping them would draw them a second time.
        row.clear();
        camera_row(app, row);
        dock_rows::lay_out(row, limit);
    }
    return req;
}

void draw_viewport_baked(QuillmereApp& app) {
    // Everything below dereferences the animation and picks one of its frames, so a missing or
    // empty one ends here, before any item is submitted.
    if (!app.baked_animation || app.baked_animation->frames.empty()) {
        app.leave_playback();
        return;
    }
    const glm::vec2 rect_min = vec(ImGui::GetCursorScreenPos());
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The toolkit asserts on an invisible button with a zero side, so a collapsed window still
    // gets one point each way.
    const glm::vec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
    const BakedViewRect rect{rect_min, rect_min + size};
    // All three buttons are enabled so that a drag with any of them makes the item active, which
    // read_view_events relies on to keep the pointer.
    ImGui::InvisibleButton("##baked_view", im(size),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const BakedViewEvents ev = read_view_events();
    const bool is_3d = app.baked_animation->is_3d;
    // Gestures come before the picture is refreshed, so a camera moved in this frame is already
    // used by the render and by the triad.
    baked_pointer_frame(app, rect, ev, is_3d);

    const std::size_t frame = baked_frame_index(app.playhead, app.baked_animation->frames.size());
    refresh_view_texture_baked(app, frame, baked_render_size(rect));

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.PushClipRect(im(rect.min), im(rect.max), true);
    // Without a texture only the picture is left out; the colour bar, title and toast are still
    // painted.
    if (app.viewport_texture) {
        painter.AddImage(
            reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(*app.viewport_texture)),
            im(rect.min), im(rect.max), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    }
    const BakedAnimation& a = *app.baked_animation;
    analysis::draw_quantitative_colorbar(painter, static_cast<std::uint8_t>(a.channel), rect.min.y,
                                         rect.max.x);
    // The toast keeps clear of the triad and the title plate.
    std::vector<ImRect> bottom_panels;
    if (is_3d) {
        render3d::draw_axis_triad_3d(painter, im(rect.min), im(rect.max), app.camera_3d);
        bottom_panels.push_back(render3d::axis_triad_rect(im(rect.min), im(rect.max)));
    }
    // Painting the plate also yields its rectangle, so this has to precede the toast, which needs
    // the full list.
    bottom_panels.push_back(paint_title(painter, rect, a));
    draw_toast(app, painter, im(rect.min), im(rect.max), TOAST_IN_BAKED, bottom_panels);
    // Popped before the early return below, so the clip stack is balanced whether or not the dock
    // is shown.
    painter.PopClipRect();

    if (!baked_dock_shown(app)) return;
    floating::begin(BAKED_DOCK_ID,
                    ImVec2((rect.min.x + rect.max.x) * 0.5f, rect.min.y + DOCK_TOP_GAP),
                    ImVec2(0.5f, 0.0f), DOCK_PADDING, CONTROL_GAP, VIOLET);
    // Room for one row inside the frame: a view 800 wide gives 800 - 2 * (10 + 8) = 764. Below a
    // width of 196 the floor of 160 takes over.
    const float limit =
        std::max(160.0f, (rect.max.x - rect.min.x) - 2 * (DOCK_PADDING.x + DOCK_VIEW_MARGIN));
    const BakedDockRequests req = draw_baked_dock(app, is_3d, limit);
    floating::end();
    // Runs last, with the frame closed and `a` no longer read, because a request may leave
    // playback.
    run_baked_dock_requests(app, req);
}

}  // namespace quilm
