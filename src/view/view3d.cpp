// The 3D view's reads of the GUI toolkit and its one textured rectangle;
// see view3d.hpp.
#include "view/view3d.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "app/view3d_render.hpp"
#include "view/overlays3d.hpp"

namespace quilm {
namespace {

glm::vec2 vec(ImVec2 v) {
    return {v.x, v.y};
}
ImVec2 im(glm::vec2 v) {
    return {v.x, v.y};
}

// The frame's pointer state, read right after the view widget so that
// hovering and the held press belong to it.
ViewEvents3D read_view_events() {
    const ImGuiIO& io = ImGui::GetIO();
    ViewEvents3D ev;
    ev.hovered = ImGui::IsItemHovered();
    // While a press begun on the view is held the pointer belongs to it
    // wherever it goes; otherwise only while it is over the view.
    if ((ev.hovered || ImGui::IsItemActive()) && ImGui::IsMousePosValid()) {
        ev.pointer = vec(io.MousePos);
    }
    ev.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ev.secondary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    ev.middle_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    ev.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ev.secondary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    ev.middle_released = ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    ev.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    ev.shift = io.KeyShift;
    ev.pointer_delta = vec(io.MouseDelta);
    ev.scroll_y = io.MouseWheel * WHEEL_POINTS_PER_NOTCH;
    // The window shell reports no pinch gesture.
    ev.pinch = 1.0f;
    return ev;
}

}  // namespace

ViewRect3D draw_viewport_3d(QuillmereApp& app) {
    const glm::vec2 rect_min = vec(ImGui::GetCursorScreenPos());
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const glm::vec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
    const ViewRect3D rect{rect_min, rect_min + size};
    ImGui::InvisibleButton("##view3d", im(size),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const ViewEvents3D ev = read_view_events();

    view3d_pointer_frame(app, rect, ev);

    refresh_view_texture_3d(app, render_size_3d(rect.size()));
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (app.viewport_texture) {
        painter.AddImage(
            reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(*app.viewport_texture)),
            im(rect.min), im(rect.max), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    }
    painter.PushClipRect(im(rect.min), im(rect.max), true);
    OverlayFrame3D overlays;
    overlays.rect = rect;
    overlays.hovered = ev.hovered;
    if (ev.hovered) overlays.hover = ev.pointer;
    draw_overlays_3d(app, painter, overlays);
    painter.PopClipRect();
    return rect;
}

}  // namespace quilm
