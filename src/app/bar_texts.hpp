// What the bars say, as plain functions of the application's fields: the
// pills, the pointer and statistics lines of the status bar, and the
// read-outs of the bottom bars. The bars draw these strings and nothing
// else, so every number a bar shows is computed, and tested, here.
#pragma once

#include <cstddef>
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

// The baked frame a playhead stands on: floor(playhead), 0 when negative,
// at most n - 1 (0 without frames).
std::size_t baked_frame_index(float playhead, std::size_t frame_count);

// The bake bar's progress: the fraction min(done / max(total, 1), 1) and
// "{done}/{total} frames ({percent})".
float bake_fraction(std::size_t done, std::size_t total);
std::string bake_progress_text(std::size_t done, std::size_t total);
// "{seconds}s" with one decimal.
std::string bake_elapsed_text(double seconds);

// "F {i}/{n} · t {t} µs ({mb} MB)".
std::string transport_readout(const TransportValues& values);
// The speed choices of the transport bar and whether one is selected.
inline constexpr float PLAYBACK_SPEEDS[4] = {0.25f, 0.5f, 1.0f, 2.0f};
bool speed_selected(float playback_speed, float choice);

// "t = {t} µs  (KF {cur + 1}/{n})".
std::string timeline_readout(float time_us, std::size_t cur, std::size_t n);

}  // namespace quilm
