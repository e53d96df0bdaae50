// The bars' strings; see bar_texts.hpp.
#include "app/bar_texts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/solver_readouts.hpp"
#include "common/text.hpp"
#include "render/palette.hpp"

namespace quilm {

namespace {

// The dimension and the pool that steps it, named as the solver card
// names it.
std::string cpu_backend(std::string_view dimension) {
    return std::string(dimension) + " · " + std::string(CPU_POOL_NAME) + " CPU";
}

}  // namespace

PillText run_state_pill(const QuillmereApp& app) {
    using namespace palette;
    if (app.bake_job) return {"⚙ BAKING", ACCENT_VIOLET, {32, 20, 52, 255}};
    switch (app.run_mode) {
        case RunMode::Staging:
            return {"• STAGING", ACCENT_GREEN, {14, 36, 28, 255}};
        case RunMode::Playback:
            return {"🎞 BAKED · ZERO-LAG", ACCENT_VIOLET, {30, 20, 50, 255}};
        case RunMode::Live:
            break;
    }
    if (app.paused) return {"⏸ PAUSED", ACCENT_AMBER, {40, 30, 14, 255}};
    return {"▶ RUNNING", ACCENT_SKY, {14, 34, 52, 255}};
}

std::string_view live_tool_label(LiveTool tool) {
    switch (tool) {
        case LiveTool::Interact:
            return "⌖ Interact (Q)";
        case LiveTool::MatterBrush:
            return "✏ Brush (B)";
        case LiveTool::VoidEraser:
            return "✖ Erase (E)";
        case LiveTool::ThermalLaser:
            return "🔥 Laser (L)";
        case LiveTool::GravityVortex:
            return "🌀 Gravity (G)";
        case LiveTool::ShockBlast:
            return "💥 Blast (X)";
    }
    return "⌖ Interact (Q)";
}

PillText gif_recording_pill(std::size_t frames) {
    return {printf_string("• REC GIF %zuf", frames), palette::ACCENT_RED, {46, 16, 20, 255}};
}

std::string pointer_line(const QuillmereApp& app) {
    if (app.run_mode == RunMode::Playback) {
        if (app.baked_animation && app.baked_animation->is_3d)
            return "3D Movable Replay · Drag:Orbit · Shift/Right/Mid:Pan · Scroll:Zoom (0 physics)";
        return "2D Movable Replay · Drag:Pan · Scroll:Zoom (0 physics)";
    }
    if (app.dim_3d) {
        if (const auto& c = app.cursor_world_3d)
            return printf_string("3D (%+.1f, %+.1f, %+.1f) cm", c->x, c->y, c->z);
        return "3D Orbit · Left-Drag:Rotate · Mid/Shift:Pan · Right-Drag:Fire";
    }
    if (const auto& c = app.cursor_world_2d)
        return printf_string("Cursor (%+.1f, %+.1f) cm", c->x, c->y);
    return "Cursor (--, --) cm";
}

std::string backend_label(const QuillmereApp& app) {
    if (app.dim_3d) {
        if (app.use_gpu && app.gpu_3d) return "3D · Vulkan GPU";
        return cpu_backend("3D");
    }
    if (app.use_gpu && app.gpu_2d) return "2D · Vulkan GPU";
    return cpu_backend("2D");
}

std::size_t baked_frame_index(float playhead, std::size_t frame_count) {
    if (frame_count == 0 || !(playhead > 0.0f)) return 0;
    const float f = std::floor(playhead);
    const float last = static_cast<float>(frame_count - 1);
    return f >= last ? frame_count - 1 : static_cast<std::size_t>(f);
}

std::optional<StatsLine> stats_line(const QuillmereApp& app) {
    if (app.run_mode == RunMode::Playback) {
        if (!app.baked_animation) return std::nullopt;
        const BakedAnimation& a = *app.baked_animation;
        const std::size_t n = a.frames.size();
        const std::size_t i = baked_frame_index(app.playhead, n);
        const std::size_t points = n > 0 ? a.frames[i].particles.size() : 0;
        const float t = n > 0 ? a.frames[i].time_us : 0.0f;
        return StatsLine{
            printf_string("%s (No Physics)  |  %zu pts  |  F %zu/%zu  |  t %.1f µs  |  %.0f FPS  "
                          "|  phys 0.0 ms  |  ren %.1f ms",
                          a.is_3d ? "3D Baked" : "2D Baked", points, n > 0 ? i + 1 : 0, n,
                          static_cast<double>(t), static_cast<double>(app.fps_ema),
                          static_cast<double>(app.render_ms_ema)),
            palette::ACCENT_VIOLET};
    }
    const std::size_t points = app.dim_3d ? app.world_3d.size() : app.world_2d.size();
    const float t = app.dim_3d ? app.world_3d.time : app.world_2d.time;
    const float dt = app.dim_3d ? app.world_3d.last_dt : app.world_2d.last_dt;
    return StatsLine{
        printf_string("%s  |  %zu pts  |  t %.1f µs  |  dt %.0f ns  |  %.0f FPS  |  phys %.1f ms  "
                      "|  ren %.1f ms",
                      backend_label(app).c_str(), points, static_cast<double>(t),
                      static_cast<double>(dt) * 1000.0, static_cast<double>(app.fps_ema),
                      static_cast<double>(app.physics_ms_ema),
                      static_cast<double>(app.render_ms_ema)),
        palette::TEXT_BODY};
}

float bake_fraction(std::size_t done, std::size_t total) {
    const double f =
        static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(total, 1));
    return static_cast<float>(std::min(f, 1.0));
}

std::string bake_progress_text(std::size_t done, std::size_t total) {
    return printf_string("%zu/%zu frames (%.0f%%)", done, total,
                         static_cast<double>(bake_fraction(done, total)) * 100.0);
}

std::string bake_elapsed_text(double seconds) {
    return printf_string("%.1fs", seconds);
}

std::string transport_readout(const TransportValues& v) {
    return printf_string("F %zu/%zu · t %5.1f µs (%.1f MB)", v.frame_index, v.frame_count,
                         static_cast<double>(v.time_us), v.size_mb);
}

bool speed_selected(float playback_speed, float choice) {
    return std::fabs(playback_speed - choice) < 0.01f;
}

std::string timeline_readout(float time_us, std::size_t cur, std::size_t n) {
    return printf_string("t = %5.1f µs  (KF %zu/%zu)", static_cast<double>(time_us), cur + 1, n);
}

}  // namespace quilm
