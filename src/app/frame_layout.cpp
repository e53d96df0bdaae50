// The frame's panels in their order; see frame_layout.hpp. The toolkit has
// no docked panels, so each panel is a fixed, undecorated window at the
// rectangle layout_rects gives it, framed by its own fill, border and
// margins. None of them comes to the front when clicked, so the floating
// windows stay above them.
#include "app/frame_layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/bake_bridge.hpp"
#include "app/edit_capture.hpp"
#include "editor/editor_canvas.hpp"
#include "panels/help_window.hpp"
#include "panels/library_window.hpp"
#include "panels/side_panel.hpp"
#include "record/replay.hpp"
#include "view/ui_theme.hpp"
#include "view/view2d.hpp"

namespace quilm {

FrameRects layout_rects(glm::vec2 display, float side_width, float context_bar_height) {
    FrameRects r;
    const float top = std::min(TOP_BAR_HEIGHT, display.y);
    r.top_bar = {{0.0f, 0.0f}, {display.x, top}};
    const float side = std::min(side_width, display.x);
    r.side_panel = {{0.0f, top}, {side, display.y}};
    const float status_top = std::max(display.y - STATUS_BAR_HEIGHT, top);
    r.status_bar = {{side, status_top}, {display.x, display.y}};
    const float context_top = std::max(status_top - context_bar_height, top);
    r.context_bar = {{side, context_top}, {display.x, status_top}};
    r.central = {{side, top}, {display.x, context_top}};
    return r;
}

CentralView central_view_for(const QuillmereApp& app) {
    if (app.active_tab == AppTab::Projectiles && !app.projectiles_tab_designer)
        return CentralView::ProjectileEditor;
    if (app.active_tab == AppTab::Targets && !app.targets_tab_designer)
        return CentralView::TargetEditor;
    if (app.run_mode == RunMode::Playback) return CentralView::Baked;
    return app.dim_3d ? CentralView::View3D : CentralView::View2D;
}

TransportValues transport_values(const BakedAnimation& animation, float playhead) {
    TransportValues v;
    v.frame_count = animation.frames.size();
    v.is_3d = animation.is_3d;
    if (v.frame_count > 0) {
        // A playhead that is not a finite frame number shows the first frame.
        const float at = std::isfinite(playhead) ? std::max(std::floor(playhead), 0.0f) : 0.0f;
        v.frame_index = std::min(static_cast<std::size_t>(std::min(at, 1e9f)), v.frame_count - 1);
        v.last_index = v.frame_count - 1;
        v.time_us = animation.frames[v.frame_index].time_us;
    }
    v.size_mb = static_cast<double>(animation.particle_total()) * 16.0 / 1048576.0;
    return v;
}

ContextBar context_bar_for(const QuillmereApp& app) {
    if (app.bake_job) {
        const double elapsed =
            std::chrono::duration<double>(app.services.now() - app.bake_job->started_at).count();
        return context_bar::Bake{app.bake_job->animation.frames.size(), app.bake_job->frames_total,
                                 std::max(elapsed, 0.0), app.bake_job->export_after};
    }
    if (app.run_mode == RunMode::Playback && app.baked_animation) {
        return context_bar::Transport{transport_values(*app.baked_animation, app.playhead)};
    }
    if (app.run_mode == RunMode::Live) {
        const std::size_t keyframes = app.dim_3d ? app.timeline_3d.size() : app.timeline_2d.size();
        if (keyframes > 1) return context_bar::Timeline{keyframes};
    }
    return context_bar::None{};
}

float context_bar_height(const ContextBar& bar) {
    struct Height {
        float operator()(const context_bar::None&) const { return 0.0f; }
        float operator()(const context_bar::Bake&) const { return BAKE_BAR_HEIGHT; }
        float operator()(const context_bar::Transport&) const { return TRANSPORT_BAR_HEIGHT; }
        float operator()(const context_bar::Timeline&) const { return TIMELINE_BAR_HEIGHT; }
    };
    return std::visit(Height{}, bar);
}

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoScrollWithMouse;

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
    // nothing (3D and baked until they arrive) leaves it plain.
    begin_panel("##central", rect, {CENTRAL_FILL, CENTRAL_FILL, 0.0f, {0.0f, 0.0f}});
    const float cell_cm = spacing_2d(app.resolution);
    switch (central_view_for(app)) {
        case CentralView::ProjectileEditor:
            draw_canvas(app.projectile_editor, cell_cm, app.services.textures);
            break;
        case CentralView::TargetEditor:
            draw_canvas(app.target_editor, cell_cm, app.services.textures);
            break;
        case CentralView::Baked:
            // Playback with nothing to play goes back to the run it came
            // from; the area stays empty this frame.
            if (!app.baked_animation) app.leave_playback();
            break;
        case CentralView::View3D:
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

void begin_panel(const char* id, const PanelRect& rect, const PanelFrame& frame, int extra_flags) {
    ImGui::SetNextWindowPos(ImVec2(rect.min.x, rect.min.y));
    ImGui::SetNextWindowSize(ImVec2(rect.size().x, rect.size().y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin.x, frame.margin.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.border_width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // The toolkit's smallest window is taller than the status bar.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(frame.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, ui_theme::painter_color(frame.border));
    ImGui::Begin(id, nullptr, PANEL_FLAGS | extra_flags);
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);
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
}

}  // namespace quilm
