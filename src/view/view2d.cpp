// The 2D view's reads of the GUI toolkit and its one textured rectangle;
// see view2d.hpp.
#include "view/view2d.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "view/overlays2d.hpp"
#include "view/staging_gizmos.hpp"
#include "view/view2d_input.hpp"
#include "view/view2d_render.hpp"

namespace quilm {
namespace {

glm::vec2 vec(ImVec2 v) {
    return {v.x, v.y};
}
ImVec2 im(glm::vec2 v) {
    return {v.x, v.y};
}

// The frame's pointer state, read right after the canvas widget so that
// hovering and the held press belong to it.
ViewEvents2D read_view_events() {
    const ImGuiIO& io = ImGui::GetIO();
    ViewEvents2D ev;
    ev.hovered = ImGui::IsItemHovered();
    if (ImGui::IsMousePosValid()) ev.pointer = vec(io.MousePos);
    ev.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ev.secondary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    ev.middle_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    ev.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ev.secondary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    ev.middle_released = ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    ev.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    ev.alt = io.KeyAlt;
    ev.shift = io.KeyShift;
    ev.pointer_delta = vec(io.MouseDelta);
    ev.scroll_y = io.MouseWheel * WHEEL_POINTS_PER_NOTCH;
    // The window shell reports no pinch gesture, and the toolkit has no
    // zoom keys of its own.
    ev.zoom_gesture = 1.0f;
    return ev;
}

}  // namespace

ViewMapping2D draw_viewport(QuillmereApp& app) {
    const glm::vec2 rect_min = vec(ImGui::GetCursorScreenPos());
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const glm::vec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
    const glm::vec2 rect_max = rect_min + size;
    ImGui::InvisibleButton("##view2d", im(size),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const ViewEvents2D ev = read_view_events();

    ViewMapping2D mapping = view_mapping_2d(rect_min, rect_max, app.camera_2d);
    view2d_pointer_frame(app, mapping, ev);

    refresh_view_texture_2d(app, view_image_size(mapping.size));
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (app.viewport_texture) {
        painter.AddImage(
            reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(*app.viewport_texture)),
            im(rect_min), im(rect_max), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    }
    // The gizmos over the picture and the instruments over both, kept
    // inside the view.
    painter.PushClipRect(im(rect_min), im(rect_max), true);
    OverlayFrame2D overlays;
    overlays.view = {mapping, rect_min, rect_max};
    overlays.hovered = ev.hovered;
    overlays.hover = ev.pointer;
    draw_staging_gizmos(app, painter, overlays);
    draw_overlays_2d(app, painter, overlays);
    painter.PopClipRect();
    return mapping;
}

}  // namespace quilm
