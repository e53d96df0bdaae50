// The bars' strings; see bar_texts.hpp.
#include "app/bar_texts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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

// A bake outranks the run mode, so its pill shows whichever mode it runs in. Staging and playback
// return without looking at the paused flag; only live mode reaches the paused and running pills.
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

// The views point at string literals, so callers may keep them. The switch has no default, which
// lets a compiler warn when a new tool lacks a label; the last return serves values outside the
// enumeration.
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
    // In playback the dimension comes from the animation, not from dim_3d, so this test must stay
    // ahead of the live ones.
    if (app.run_mode == RunMode::Playback) {
        if (app.baked_animation && app.baked_animation->is_3d)
            return "3D Movable Replay · Drag:Orbit · Shift/Right/Mid:Pan · Scroll:Zoom (0 physics)";
        return "2D Movable Replay · Drag:Pan · Scroll:Zoom (0 physics)";
    }
    if (app.dim_3d) {
        // The + flag prints a sign on positive values too: 3 reads +3.0, and -0.04 rounds to -0.0.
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
        // Both the setting and an engine for the active dimension are needed; with the setting on
        // but no engine, the label names the CPU pool.
        if (app.use_gpu && app.gpu_3d) return "3D · Vulkan GPU";
        return cpu_backend("3D");
    }
    if (app.use_gpu && app.gpu_2d) return "2D · Vulkan GPU";
    return cpu_backend("2D");
}

std::size_t baked_frame_index(float playhead, std::size_t frame_count) {
    // Written as a negated comparison so that a NaN playhead also lands on frame 0.
    if (frame_count == 0 || !(playhead > 0.0f)) return 0;
    const float f = std::floor(playhead);
    const float last = static_cast<float>(frame_count - 1);
    // The comparison is made in float, before the cast, so a huge or infinite playhead is never
    // converted to an integer. With 5 frames, 3.9 gives 3 and 7.9 gives 4.
    return f >= last ? frame_count - 1 : static_cast<std::size_t>(f);
}

namespace {

std::string joined(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        if (!out.empty()) out += "  |  ";
        out += f;
    }
    return out;
}

// The baked line's fields at `level`; see stats_line.
std::vector<std::string> baked_fields(const QuillmereApp& app, int level) {
    // Needs an installed animation. stats_line ensures it, since stats_level_count is 0 without
    // one and every level is then refused.
    const BakedAnimation& a = *app.baked_animation;
    const std::size_t n = a.frames.size();
    const std::size_t i = baked_frame_index(app.playhead, n);
    const std::size_t points = n > 0 ? a.frames[i].particles.size() : 0;
    const float t = n > 0 ? a.frames[i].time_us : 0.0f;
    const char* dim = a.is_3d ? "3D Baked" : "2D Baked";
    std::vector<std::string> f;
    // Each field has its own threshold, so a level sheds exactly one thing: level 3 takes the
    // words in brackets, level 7 the dimension itself.
    if (level < 7) f.push_back(level < 3 ? std::string(dim) + " (No Physics)" : std::string(dim));
    if (level < 5) f.push_back(printf_string("%zu pts", points));
    // The frame field has no threshold and is what remains at the last level. It counts from 1,
    // and reads 0/0 for an animation without frames.
    f.push_back(printf_string("F %zu/%zu", n > 0 ? i + 1 : 0, n));
    if (level < 6) f.push_back(printf_string("t %.1f µs", static_cast<double>(t)));
    if (level < 4) f.push_back(printf_string("%.0f FPS", static_cast<double>(app.fps_ema)));
    if (level < 1) f.emplace_back("phys 0.0 ms");
    if (level < 2)
        f.push_back(printf_string("ren %.1f ms", static_cast<double>(app.render_ms_ema)));
    return f;
}
// One more than the highest threshold in baked_fields, so levels 0 to 7 are valid. A new threshold
// there needs a new count here, or its level is never reached.
constexpr int BAKED_LEVELS = 8;

// The live line's fields at `level`; see stats_line.
std::vector<std::string> live_fields(const QuillmereApp& app, int level) {
    const std::size_t points = app.dim_3d ? app.world_3d.size() : app.world_2d.size();
    const float t = app.dim_3d ? app.world_3d.time : app.world_2d.time;
    const float dt = app.dim_3d ? app.world_3d.last_dt : app.world_2d.last_dt;
    const std::string dim = app.dim_3d ? "3D" : "2D";
    // The same condition as in backend_label, so the long and the pooled name cannot disagree
    // about what steps the world.
    const bool gpu = app.use_gpu && (app.dim_3d ? app.gpu_3d != nullptr : app.gpu_2d != nullptr);
    std::vector<std::string> f;
    // The backend shrinks in three stages: the full label up to level 2, "2D · GPU" up to level 5,
    // then the bare dimension, which is never dropped.
    if (level < 3) {
        f.push_back(backend_label(app));
    } else if (level < 6) {
        f.push_back(dim + (gpu ? " · GPU" : " · CPU"));
    } else {
        f.push_back(dim);
    }
    if (level < 7) f.push_back(printf_string("%zu pts", points));
    if (level < 8) f.push_back(printf_string("t %.1f µs", static_cast<double>(t)));
    // last_dt is in microseconds like the time above, so the factor 1000 gives nanoseconds: 0.012
    // reads "dt 12 ns".
    if (level < 2) f.push_back(printf_string("dt %.0f ns", static_cast<double>(dt) * 1000.0));
    if (level < 5) f.push_back(printf_string("%.0f FPS", static_cast<double>(app.fps_ema)));
    if (level < 4)
        f.push_back(printf_string("phys %.1f ms", static_cast<double>(app.physics_ms_ema)));
    if (level < 1)
        f.push_back(printf_string("ren %.1f ms", static_cast<double>(app.render_ms_ema)));
    return f;
}
// The thresholds in live_fields run from 1 to 8, which makes nine levels; the last leaves the
// dimension alone.
constexpr int LIVE_LEVELS = 9;

}  // namespace

std::optional<StatsLine> stats_line(const QuillmereApp& app) {
    return stats_line(app, 0);
}

int stats_level_count(const QuillmereApp& app) {
    if (app.run_mode == RunMode::Playback) return app.baked_animation ? BAKED_LEVELS : 0;
    return LIVE_LEVELS;
}

std::optional<StatsLine> stats_line(const QuillmereApp& app, int level) {
    // This range check is also what keeps baked_fields from dereferencing an absent animation.
    if (level < 0 || level >= stats_level_count(app)) return std::nullopt;
    if (app.run_mode == RunMode::Playback)
        return StatsLine{joined(baked_fields(app, level)), palette::ACCENT_VIOLET};
    return StatsLine{joined(live_fields(app, level)), palette::TEXT_BODY};
}

// The branches mirror those of pointer_line and must change with them, or the bar would switch to
// a different message as it narrows.
std::string pointer_line_short(const QuillmereApp& app) {
    if (app.run_mode == RunMode::Playback) {
        if (app.baked_animation && app.baked_animation->is_3d) return "3D Movable Replay";
        return "2D Movable Replay";
    }
    if (app.dim_3d) {
        if (const auto& c = app.cursor_world_3d)
            return printf_string("(%+.1f, %+.1f, %+.1f) cm", c->x, c->y, c->z);
        return "3D Orbit";
    }
    if (const auto& c = app.cursor_world_2d) return printf_string("(%+.1f, %+.1f) cm", c->x, c->y);
    return "(--, --) cm";
}

// Tries candidates from widest to narrowest and returns the first that fits. In live mode these
// are the whole pointer line with levels 0 to 2, the short one with levels 2 to 8, the short one
// alone, then nothing.
StatusTexts fit_status_texts(const QuillmereApp& app, float width, float gap,
                             const TextWidth& width_of) {
    const std::string full = pointer_line(app);
    const std::string short_form = pointer_line_short(app);
    const int levels = stats_level_count(app);
    // Beside the whole pointer line the statistics give up only their two
    // least telling fields; past that the pointer's words go first.
    constexpr int KEPT_WITH_FULL_POINTER = 3;
    const auto fits = [&](const std::string& pointer, int level) {
        const std::optional<StatsLine> stats = stats_line(app, level);
        float w = width_of(pointer);
        // The gap is charged only when there are statistics: widths of 120 and 200 with a gap of
        // 12 need 332, while the pointer alone needs 120.
        if (stats) w += gap + width_of(stats->text);
        return w <= width;
    };
    for (int level = 0; level < std::min(levels, KEPT_WITH_FULL_POINTER); ++level) {
        if (fits(full, level)) return {full, stats_line(app, level)};
    }
    // Without statistics (baked playback with nothing installed) the whole
    // pointer line still goes before its short form.
    if (levels == 0 && fits(full, 0)) return {full, std::nullopt};
    // Starts again at level 2, the last one tried above, because the shorter pointer may make room
    // for it without losing another field. With no levels the loop does not run.
    for (int level = std::min(levels, KEPT_WITH_FULL_POINTER - 1); level < levels; ++level) {
        if (fits(short_form, level)) return {short_form, stats_line(app, level)};
    }
    if (width_of(short_form) <= width) return {short_form, std::nullopt};
    return {};
}

float bake_fraction(std::size_t done, std::size_t total) {
    // The floor of 1 avoids dividing by zero, so 0 of 0 gives 0; the cap holds 12 of 10 at 1.
    const double f =
        static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(total, 1));
    return static_cast<float>(std::min(f, 1.0));
}

// Only the percentage is capped, the counts are printed as given: 12 of 10 reads "12/10 frames
// (100%)".
std::string bake_progress_text(std::size_t done, std::size_t total) {
    return printf_string("%zu/%zu frames (%.0f%%)", done, total,
                         static_cast<double>(bake_fraction(done, total)) * 100.0);
}

std::string bake_elapsed_text(double seconds) {
    return printf_string("%.1fs", seconds);
}

// The index is printed as passed in, counted from 0, unlike the status bar's frame field. The time
// is padded to five characters, so below 1000 µs the number keeps its length while playing.
std::string transport_readout(const TransportValues& v, TransportReadout form) {
    switch (form) {
        case TransportReadout::NoSize:
            return printf_string("F %zu/%zu · t %5.1f µs", v.frame_index, v.frame_count,
                                 static_cast<double>(v.time_us));
        case TransportReadout::FrameOnly:
            return printf_string("F %zu/%zu", v.frame_index, v.frame_count);
        case TransportReadout::Full:
            break;
    }
    return printf_string("F %zu/%zu · t %5.1f µs (%.1f MB)", v.frame_index, v.frame_count,
                         static_cast<double>(v.time_us), v.size_mb);
}

bool speed_selected(float playback_speed, float choice) {
    // The tolerance absorbs rounding in the stored speed. The choices in PLAYBACK_SPEEDS lie at
    // least 0.25 apart, so no two can be selected together.
    return std::fabs(playback_speed - choice) < 0.01f;
}

// cur counts from 0 and is shown from 1: the first of 8 keyframes reads "KF 1/8". Only the full
// form pads the time; the short one saves that room.
std::string timeline_readout(float time_us, std::size_t cur, std::size_t n, TimelineReadout form) {
    switch (form) {
        case TimelineReadout::Short:
            return printf_string("%.1f µs · KF %zu/%zu", static_cast<double>(time_us), cur + 1, n);
        case TimelineReadout::KeyframeOnly:
            return printf_string("KF %zu/%zu", cur + 1, n);
        case TimelineReadout::Full:
            break;
    }
    return printf_string("t = %5.1f µs  (KF %zu/%zu)", static_cast<double>(time_us), cur + 1, n);
}

}  // namespace quilm
