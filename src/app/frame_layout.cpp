// The window's layout choices; see frame_layout.hpp.
#include "app/frame_layout.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quilm {

// Decides what the window shows and where, from the application's state and the display size.
// context_bar_for picks the bottom bar, context_bar_height gives its height, and layout_rects
// needs that height to place the central area, so the bar has to be chosen before the layout.
// Nothing here changes the application.
FrameRects layout_rects(glm::vec2 display, float side_width, float context_bar_height) {
    FrameRects r;
    const float top = std::min(TOP_BAR_HEIGHT, display.y);
    r.top_bar = {{0.0f, 0.0f}, {display.x, top}};
    const float side = std::min(side_width, display.x);
    r.side_panel = {{0.0f, top}, {side, display.y}};
    // The max with the top bar's lower edge keeps rectangles from turning inside out in a short
    // window: at a height of 60 the status bar starts at 48, not 34, and the context bar shrinks
    // to nothing.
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
        // The cap at 1e9 comes before the cast, as converting a float too large for the integer
        // type is undefined. With 120 frames, a playhead of 119.7 gives frame 119, and so does
        // 500.
        v.frame_index = std::min(static_cast<std::size_t>(std::min(at, 1e9f)), v.frame_count - 1);
        v.last_index = v.frame_count - 1;
        v.time_us = animation.frames[v.frame_index].time_us;
    }
    // Counts 16 bytes a particle, so a total of 65,536 particles reads as 1.0 MB.
    v.size_mb = static_cast<double>(animation.particle_total()) * 16.0 / 1048576.0;
    return v;
}

ContextBar context_bar_for(const QuillmereApp& app) {
    // A running bake is tested first, so its progress shows even during playback or over a
    // recorded timeline.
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
        // A single keyframe leaves nothing to move between, so no bar shows until there are two.
        if (keyframes > 1) return context_bar::Timeline{keyframes};
    }
    return context_bar::None{};
}

float context_bar_height(const ContextBar& bar) {
    // There is one overload for each alternative of ContextBar; a new kind of bar does not compile
    // until it is given a height here.
    struct Height {
        float operator()(const context_bar::None&) const { return 0.0f; }
        float operator()(const context_bar::Bake&) const { return BAKE_BAR_HEIGHT; }
        float operator()(const context_bar::Transport&) const { return TRANSPORT_BAR_HEIGHT; }
        float operator()(const context_bar::Timeline&) const { return TIMELINE_BAR_HEIGHT; }
    };
    return std::visit(Height{}, bar);
}

}  // namespace quilm
