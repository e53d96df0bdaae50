// The bars' panels as the frame layout opens them, for tests that draw a
// bar on its own: a fixed window of the bar's height at the bar's place,
// with its fill, stroke and inner margin, around one call of the body.
#pragma once

#include <imgui.h>

#include <string>

#include "app/bar_texts.hpp"
#include "app/frame_layout.hpp"
#include "panels/bars.hpp"
#include "render/pixel.hpp"
#include "view/ui_theme.hpp"

namespace quilm::test {

enum class Bar { Top, Status, Bake, Transport, Timeline };

struct BarFrame {
    const char* name;
    float height;
    ImVec2 margin;
    Rgba8 fill, stroke;
};

inline BarFrame bar_frame(Bar b) {
    constexpr Rgba8 line{38, 49, 70, 255}, violet{167, 139, 250, 255};
    switch (b) {
        case Bar::Top:
            return {"top bar", 48, {12, 6}, {13, 17, 26, 255}, line};
        case Bar::Status:
            return {"status bar", 26, {12, 3}, {10, 14, 22, 255}, line};
        case Bar::Bake:
            return {"bake bar", 36, {12, 5}, {16, 16, 30, 255}, violet};
        case Bar::Transport:
            return {"transport bar", 38, {12, 5}, {14, 16, 30, 255}, violet};
        case Bar::Timeline:
            return {"timeline bar", 36, {12, 5}, {13, 18, 28, 255}, line};
    }
    return {"top bar", 48, {12, 6}, {13, 17, 26, 255}, line};
}

// Where the layout puts a bar in a display of `display` points with the
// side panel `side` wide: the top bar across the top, the status bar at the
// bottom right of the side panel, a bottom bar just above it.
inline ImVec2 bar_pos(Bar b, ImVec2 display, float side) {
    if (b == Bar::Top) return {0, 0};
    if (b == Bar::Status) return {side, display.y - 26};
    return {side, display.y - 26 - bar_frame(b).height};
}

// Opens the bar's panel at `pos`, `width` wide, and runs `body` inside.
template <class Body>
void in_bar_panel(Bar b, ImVec2 pos, float width, Body&& body) {
    const BarFrame f = bar_frame(b);
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(ImVec2(width, f.height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, f.margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(f.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, ui_theme::painter_color(f.stroke));
    ImGui::Begin(f.name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    body();
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

// The bars of the frame as the layout will call them, with the bottom bar
// the state asks for. `side` is the side panel's width. The transport
// bar's requests are carried out after its panel, in their order.
inline void draw_bars(QuillmereApp& app, ImVec2 display, float side = 358) {
    in_bar_panel(Bar::Top, bar_pos(Bar::Top, display, side), display.x, [&] { draw_top_bar(app); });
    const float w = display.x - side;
    in_bar_panel(Bar::Status, bar_pos(Bar::Status, display, side), w,
                 [&] { draw_status_bar(app); });
    if (app.bake_job) {
        const BakeJob& job = *app.bake_job;
        const double elapsed =
            std::chrono::duration<double>(app.services.now() - job.started_at).count();
        in_bar_panel(Bar::Bake, bar_pos(Bar::Bake, display, side), w, [&] {
            draw_bake_bar(app, job.animation.frames.size(), job.frames_total, elapsed,
                          job.export_after);
        });
        return;
    }
    if (app.run_mode == RunMode::Playback && app.baked_animation) {
        const TransportValues v = transport_values(*app.baked_animation, app.playhead);
        TransportRequests req;
        in_bar_panel(Bar::Transport, bar_pos(Bar::Transport, display, side), w,
                     [&] { req = draw_transport_bar(app, v); });
        if (req.export_mp4) app.export_baked_mp4_now();
        if (req.save_replay) app.save_baked_qmv_now();
        if (req.export_html) app.export_movable_html_now();
        if (req.leave_playback) app.leave_playback();
        return;
    }
    const std::size_t n = app.dim_3d ? app.timeline_3d.size() : app.timeline_2d.size();
    if (app.run_mode == RunMode::Live && n > 1) {
        in_bar_panel(Bar::Timeline, bar_pos(Bar::Timeline, display, side), w,
                     [&] { draw_timeline_bar(app, n); });
    }
}

}  // namespace quilm::test
