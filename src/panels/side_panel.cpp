// The side panel's frame, tab dispatch and the common head of the builder
// tabs; see side_panel.hpp. The toolkit has no docked panels, so the panel
// is a fixed window at the rectangle the layout gives it; its width lives
// in that window's own storage and its right edge is a grip item drawn
// inside the frame's right margin, where no content lies.
#include "panels/side_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "editor/editor_sidebar.hpp"
#include "panels/editor_actions.hpp"
#include "panels/panel_window.hpp"
#include "panels/projectiles_tab.hpp"
#include "panels/simulation_tab.hpp"
#include "panels/targets_tab.hpp"
#include "scene/blueprint.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

constexpr const char* PANEL_ID = "##side_panel";
constexpr float TITLE_SIZE = 13.0f;
// Both mode labels fit on one row at the panel's starting width; a
// narrower panel moves the second under the first rather than cut it.
constexpr float MODE_ROW_SIZE = 12.0f;

// The edge line in the theme's strokes: the non-interactive border at rest,
// the hovered or active foreground while the edge is pointed at or dragged.
struct EdgeStroke {
    float width;
    Rgba8 color;
};
constexpr EdgeStroke EDGE_REST{1.0f, {38, 49, 70, 255}};
constexpr EdgeStroke EDGE_HOVERED{1.3f, {255, 255, 255, 255}};
constexpr EdgeStroke EDGE_DRAGGED{1.5f, {255, 255, 255, 255}};

float clamp_width(float width, float available) {
    return std::clamp(width, SIDE_PANEL_MIN_WIDTH, std::max(SIDE_PANEL_MIN_WIDTH, available));
}

ImGuiID width_key() {
    return ImHashStr("side panel width");
}
ImGuiID grab_key() {
    return ImHashStr("side panel grab");
}
ImGuiID cursor_key() {
    return ImHashStr("side panel cursor");
}
ImGuiID cursor_frame_key() {
    return ImHashStr("side panel cursor frame");
}

// The grip along the right edge: a drag moves the edge with the pointer,
// from where it was grabbed.
void resize_edge(ImGuiWindow& panel, float available) {
    const ImRect frame = panel.Rect();
    const ImRect grip(frame.Max.x - SIDE_PANEL_GRIP_WIDTH, frame.Min.y, frame.Max.x, frame.Max.y);
    const ImGuiID id = panel.GetID("##side_panel_edge");
    ImGui::PushClipRect(frame.Min, frame.Max, false);
    ImGui::ItemAdd(grip, id);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(grip, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiStorage& memory = panel.StateStorage;
    if (held) {
        if (ImGui::IsItemActivated()) memory.SetFloat(grab_key(), io.MousePos.x - frame.Max.x);
        const float width = io.MousePos.x - memory.GetFloat(grab_key(), 0.0f) - frame.Min.x;
        memory.SetFloat(width_key(), clamp_width(width, available));
    }
    const EdgeCursor cursor = edge_cursor_kind(hovered || held, frame.GetWidth());
    if (cursor != EdgeCursor::None) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    memory.SetInt(cursor_key(), static_cast<int>(cursor));
    memory.SetInt(cursor_frame_key(), ImGui::GetFrameCount());
    const EdgeStroke stroke = held ? EDGE_DRAGGED : hovered ? EDGE_HOVERED : EDGE_REST;
    const float x = frame.Max.x - 0.5f;
    panel.DrawList->AddLine(ImVec2(x, frame.Min.y), ImVec2(x, frame.Max.y),
                            ui_theme::painter_color(stroke.color), stroke.width);
    ImGui::PopClipRect();
}

// A selectable label of strong text, as wide as its text; `same_row`
// keeps it on the row of the label before when it fits there.
bool mode_label(std::string_view text, bool selected, bool same_row) {
    const std::string t = gui::gui_text(text);
    ImGui::PushFont(gui::font(gui::FontStyle::Strong, MODE_ROW_SIZE));
    const ImVec2 size = ImGui::CalcTextSize(t.c_str());
    if (same_row) {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float row_end = ImGui::GetItemRectMax().x + spacing + size.x;
        if (row_end <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
            ImGui::SameLine(0.0f, spacing);
    }
    const bool clicked = ui_theme::selectable(t.c_str(), selected, 0, size);
    ImGui::PopFont();
    return clicked;
}

// Title and mode row of a builder tab; returns whether the designer shows.
bool builder_head(std::string_view title, Rgba8 accent, std::string_view cad_mode, bool& designer) {
    ui_theme::label(title, gui::FontStyle::Strong, TITLE_SIZE, accent);
    if (mode_label(cad_mode, !designer, false)) designer = false;
    if (mode_label(DESIGNER_MODE, designer, true)) designer = true;
    ui_theme::add_space(4.0f);
    return designer;
}

}  // namespace

EdgeCursor edge_cursor_kind(bool over_edge, float panel_width) {
    if (!over_edge) return EdgeCursor::None;
    // Half a point of slack: the width is a float carried between frames.
    return panel_width <= SIDE_PANEL_MIN_WIDTH + 0.5f ? EdgeCursor::ResizeEast
                                                      : EdgeCursor::ResizeEW;
}

EdgeCursor side_panel_edge_cursor() {
    const ImGuiWindow* panel = ImGui::FindWindowByName(PANEL_ID);
    if (panel == nullptr) return EdgeCursor::None;
    // Only a request of the last frame (or of this one, once drawn) counts:
    // a panel not drawn since asks for nothing.
    const int written = panel->StateStorage.GetInt(cursor_frame_key(), -10);
    if (written < ImGui::GetFrameCount() - 1) return EdgeCursor::None;
    return static_cast<EdgeCursor>(panel->StateStorage.GetInt(cursor_key(), 0));
}

float side_panel_width(float available) {
    const ImGuiWindow* panel = ImGui::FindWindowByName(PANEL_ID);
    const float width = panel ? panel->StateStorage.GetFloat(width_key(), SIDE_PANEL_DEFAULT_WIDTH)
                              : SIDE_PANEL_DEFAULT_WIDTH;
    return clamp_width(width, available);
}

void set_side_panel_width(float width) {
    if (ImGuiWindow* panel = ImGui::FindWindowByName(PANEL_ID)) {
        panel->StateStorage.SetFloat(width_key(), clamp_width(width, ImGui::GetIO().DisplaySize.x));
    }
}

void draw_side_panel_frame(QuillmereApp& app, PanelRect rect, const SidePanelBody& body) {
    begin_panel(PANEL_ID, rect, SIDE_PANEL_FRAME);
    ImGuiWindow& panel = *ImGui::GetCurrentWindow();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    bool shown = false;
    {
        const ui_theme::ScrollFade fade = ui_theme::ScrollFade::child("##side_scroll");
        shown = ImGui::BeginChild("##side_scroll",
                                  ImVec2(std::max(avail.x, SIDE_PANEL_MIN_CONTENT_WIDTH), avail.y));
        fade.note();
    }
    if (shown) body(app);
    ImGui::EndChild();
    resize_edge(panel, ImGui::GetMainViewport()->Size.x);
    ImGui::End();
}

void draw_side_panel(QuillmereApp& app) {
    ui_theme::add_space(2.0f);
    switch (app.active_tab) {
        case AppTab::Targets:
            draw_targets_tab(app);
            break;
        case AppTab::Projectiles:
            draw_projectiles_tab(app);
            break;
        default:
            draw_simulation_tab(app);
            break;
    }
}

void draw_targets_tab(QuillmereApp& app) {
    if (builder_head(TARGETS_TAB_TITLE, TARGETS_TAB_ACCENT, TARGETS_CAD_MODE,
                     app.targets_tab_designer)) {
        draw_targets_designer(app);
        return;
    }
    apply_target_editor_action(
        app, draw_sidebar(app.target_editor, BLUEPRINT_CELL_CM, app.services.now()));
}

void draw_projectiles_tab(QuillmereApp& app) {
    if (builder_head(PROJECTILES_TAB_TITLE, PROJECTILES_TAB_ACCENT, PROJECTILES_CAD_MODE,
                     app.projectiles_tab_designer)) {
        draw_projectiles_designer(app);
        return;
    }
    apply_projectile_editor_action(
        app, draw_sidebar(app.projectile_editor, BLUEPRINT_CELL_CM, app.services.now()));
}

}  // namespace quilm
