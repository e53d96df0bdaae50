// What the bars say, as plain functions of the application's fields: the
// pills, the pointer and statistics lines of the status bar, and the
// read-outs of the bottom bars. The bars draw these strings and nothing
// else, so every number a bar shows is computed, and tested, here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/quillmere_app.hpp"
#include "render/pixel.hpp"

namespace quilm {

// What the transport bar shows of the installed animation.
struct TransportValues {
    std::size_t frame_count = 0;
    bool is_3d = false;
    std::size_t frame_index = 0;  // min(floor(playhead), n - 1), 0 without frames
    std::size_t last_index = 0;   // n - 1
    float time_us = 0.0f;         // of frame_index, 0 without frames
    double size_mb = 0.0;         // total particles * 16 / 1 MiB
};

// A coloured tag of the status bar.
struct PillText {
    std::string text;
    Rgba8 text_color;
    Rgba8 fill;
};

// Baking, staging, baked playback, paused or running: the first that holds.
PillText run_state_pill(const QuillmereApp& app);
// "⌖ Interact (Q)" and the other tools' labels with their keys.
std::string_view live_tool_label(LiveTool tool);
// "• REC GIF {n}f".
PillText gif_recording_pill(std::size_t frames);

// Where the pointer is in the world, or how to steer the view.
std::string pointer_line(const QuillmereApp& app);

// "2D · Vulkan GPU" when the active dimension steps on its compute engine,
// else the dimension and the CPU pool's name.
std::string backend_label(const QuillmereApp& app);

// The statistics at the right of the status bar, with its colour; none in
// baked playback without an animation.
struct StatsLine {
    std::string text;
    Rgba8 color;
};
std::optional<StatsLine> stats_line(const QuillmereApp& app);

// --- Shorter forms for a narrow window.
//
// The status bar is one row of fixed height: when the pills, the pointer
// line and the statistics do not fit side by side, the statistics give up
// their least telling fields first and the pointer line drops its words,
// in one fixed order, so the row changes predictably as the window narrows
// and never draws one text over another: the statistics drop their first
// two fields beside the whole pointer line, then the pointer line goes
// short and the statistics go on dropping fields down to none.

// The pointer line without its words: "(+3.0, -0.0) cm", "3D Orbit",
// "2D Movable Replay".
std::string pointer_line_short(const QuillmereApp& app);

// The statistics with the `level` least important of its fields dropped or
// shortened (0 is the whole line); nothing at and beyond
// stats_level_count(app), or where stats_line has nothing.
//   Live:     ren, dt, the backend's long name, phys, FPS, the backend's
//             pool name, pts, t.
//   Playback: phys, ren, "(No Physics)", FPS, pts, t, the dimension.
std::optional<StatsLine> stats_line(const QuillmereApp& app, int level);
int stats_level_count(const QuillmereApp& app);

// A text's width in points as the bar draws it.
using TextWidth = std::function<float(std::string_view)>;

// The pointer line and statistics that fit in `width` points together,
// `gap` apart: the first step of the fixed order that fits; the pointer
// line alone, short, when no statistics fit beside it; nothing when not
// even that fits.
struct StatusTexts {
    std::optional<std::string> pointer;
    std::optional<StatsLine> stats;
};
StatusTexts fit_status_texts(const QuillmereApp& app, float width, float gap,
                             const TextWidth& width_of);

// The baked frame a playhead stands on: floor(playhead), 0 when negative,
// at most n - 1 (0 without frames).
std::size_t baked_frame_index(float playhead, std::size_t frame_count);

// The bake bar's progress: the fraction min(done / max(total, 1), 1) and
// "{done}/{total} frames ({percent})".
float bake_fraction(std::size_t done, std::size_t total);
std::string bake_progress_text(std::size_t done, std::size_t total);
// "{seconds}s" with one decimal.
std::string bake_elapsed_text(double seconds);

// "F {i}/{n} · t {t} µs ({mb} MB)"; in a narrow bar without the size, or
// the frame only.
enum class TransportReadout { Full, NoSize, FrameOnly };
std::string transport_readout(const TransportValues& values,
                              TransportReadout form = TransportReadout::Full);
// The speed choices of the transport bar and whether one is selected.
inline constexpr float PLAYBACK_SPEEDS[4] = {0.25f, 0.5f, 1.0f, 2.0f};
bool speed_selected(float playback_speed, float choice);

// "t = {t} µs  (KF {cur + 1}/{n})"; in a narrow bar "{t} µs · KF {}/{}"
// or the keyframe only.
enum class TimelineReadout { Full, Short, KeyframeOnly };
std::string timeline_readout(float time_us, std::size_t cur, std::size_t n,
                             TimelineReadout form = TimelineReadout::Full);

}  // namespace quilm
