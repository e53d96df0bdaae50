// The window's frame; see window_frame.hpp.
#include "panels/window_frame.hpp"

#include <imgui.h>

#include <optional>
#include <utility>
#include <variant>

#include "app/edit_capture.hpp"
#include "app/frame_layout.hpp"
#include "editor/editor_canvas.hpp"
#include "panels/bars.hpp"
#include "panels/help_window.hpp"
#include "panels/library_window.hpp"
#include "panels/panel_window.hpp"
#include "scene/blueprint.hpp"
#include "view/baked_view.hpp"
#include "view/toast_painter.hpp"
#include "view/ui_theme.hpp"
#include "view/view2d.hpp"
#include "view/view3d.hpp"

namespace quilm {

namespace {

// The transport bar's requests, carried out once its panel is closed.
void run_transport_requests(QuillmereApp& app, const TransportRequests& req) {
    if (req.export_mp4) app.export_baked_mp4_now();
    if (req.save_replay) app.save_baked_qmv_now();
    if (req.export_html) app.export_movable_html_now();
    if (req.leave_playback) app.leave_playback();
}

void draw_context_bar(QuillmereApp& app, const ContextBar& bar, const PanelRect& rect) {
    if (const auto* b = std::get_if<context_bar::Bake>(&bar)) {
        begin_panel("##bake_bar", rect, BAKE_BAR_FRAME);
        draw_bake_bar(app, b->frames_baked, b->frames_total, b->seconds_elapsed, b->export_after);
        ImGui::End();
    } else if (const auto* t = std::get_if<context_bar::Transport>(&bar)) {
        begin_panel("##transport_bar", rect, TRANSPORT_BAR_FRAME);
        const TransportRequests req = draw_transport_bar(app, t->values);
        ImGui::End();
        run_transport_requests(app, req);
    } else if (const auto* l = std::get_if<context_bar::Timeline>(&bar)) {
        begin_panel("##timeline_bar", rect, TIMELINE_BAR_FRAME);
        draw_timeline_bar(app, l->keyframes);
        ImGui::End();
    }
}

void draw_central_area(QuillmereApp& app, const PanelRect& rect) {
    // The central area paints its fill itself, so a view that draws
    // nothing (playback with nothing to play) leaves it plain.
    begin_panel("##central", rect, {CENTRAL_FILL, CENTRAL_FILL, 0.0f, {0.0f, 0.0f}});
    // A drawn cell has one size in the world at every resolution.
    const float cell_cm = BLUEPRINT_CELL_CM;
    const ImVec2 min(rect.min.x, rect.min.y), max(rect.max.x, rect.max.y);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    switch (central_view_for(app)) {
        case CentralView::ProjectileEditor:
            draw_canvas(app.projectile_editor, cell_cm, app.services.textures);
            draw_toast(app, painter, min, max, TOAST_IN_EDITOR);
            break;
        case CentralView::TargetEditor:
            draw_canvas(app.target_editor, cell_cm, app.services.textures);
            draw_toast(app, painter, min, max, TOAST_IN_EDITOR);
            break;
        case CentralView::Baked:
            // Playback with nothing to play goes back to the run it came
            // from; the area stays empty this frame.
            draw_viewport_baked(app);
            break;
        case CentralView::View3D:
            draw_viewport_3d(app);
            break;
        case CentralView::View2D:
            draw_viewport(app);
            break;
    }
    ImGui::End();
}

void draw_windows(QuillmereApp& app) {
    if (app.library_open) {
        bool open = true;
        const std::optional<ScenarioPreset> chosen =
            draw_scenario_browser_modal(open, app.current_preset, app.library_category);
        app.library_open = open;
        if (chosen) {
            app.load_preset(*chosen);
            app.library_open = false;
        }
    }
    draw_help_modal(app.help_open);
}

}  // namespace

FrameInput gui_frame_input(const FrameInput& input) {
    FrameInput in = input;
    in.text_field_active = in.text_field_active ||
                           (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput);
    return in;
}

FrameOutcome update(QuillmereApp& app, const FrameInput& input) {
    EngineSteps engines = engine_steps_of(app);
    return update(app, input, engines);
}

FrameOutcome update(QuillmereApp& app, const FrameInput& input, EngineSteps& engines) {
    frame_before_drawing(app, gui_frame_input(input), engines);
    draw_frame_layout(app, draw_side_panel);
    return repaint_decision(app);
}

void draw_frame_layout(QuillmereApp& app, const SidePanelBody& side_body) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const glm::vec2 display{vp->Size.x, vp->Size.y};
    const float side_width = side_panel_width(display.x);

    // The side panel's place does not depend on the context bar, which is
    // chosen after the panels above it have run (a bake started there shows
    // its bar in the same frame).
    FrameRects rects = layout_rects(display, side_width, 0.0f);

    begin_panel("##top_bar", rects.top_bar, TOP_BAR_FRAME);
    draw_top_bar(app);
    ImGui::End();

    std::optional<SceneSnapshot> before_panel = begin_edit_capture(app);
    draw_side_panel_frame(app, rects.side_panel, side_body);
    end_edit_capture(app, std::move(before_panel));
    settle_pending_edit(app, {ImGui::IsMouseDown(ImGuiMouseButton_Left), ImGui::IsAnyItemActive()});

    begin_panel("##status_bar", rects.status_bar, STATUS_BAR_FRAME);
    draw_status_bar(app);
    ImGui::End();

    const ContextBar bar = context_bar_for(app);
    rects = layout_rects(display, side_width, context_bar_height(bar));
    draw_context_bar(app, bar, rects.context_bar);

    draw_central_area(app, rects.central);
    draw_windows(app);
    // Last, once every list, menu and hover text of the frame is open.
    ui_theme::draw_popup_shadows();
}

}  // namespace quilm
