// The capture commands behind the PNG and GIF buttons and the viewports'
// capture hook. They are plain functions over the state they touch (the
// shown images, the recording fields, the timelines, the view settings),
// so the application only hands its fields over, and each returns the
// toast text it would show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/bake_job.hpp"
#include "record/baked.hpp"
#include "record/baked_canvas.hpp"
#include "record/gif.hpp"
#include "record/timeline.hpp"
#include "render/camera3d.hpp"
#include "render/canvas2d.hpp"
#include "render/canvas3d.hpp"
#include "render/colormap.hpp"
#include "render/pixel.hpp"
#include "scene/scenarios.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// An RGBA image as a view last drew it: row-major, top row first.
struct ImageRef {
    std::span<const Rgba8> pixels;
    std::size_t width = 0, height = 0;
};

// ------------------------------------------------------------ screenshot

// The image the central view shows: the baked view in baked playback, else
// the last image of the active dimension's viewport (no re-render).
ImageRef shown_image(RunMode run_mode, bool dim_3d, const BakedCanvas& baked_canvas,
                     const PixelCanvas& canvas_2d, const PixelCanvas3D& canvas_3d);

// What a capture's file is named after: the baked animation's name in baked
// playback (when there is one), else the current preset's numbered title.
std::string capture_name(RunMode run_mode, const BakedAnimation* baked_animation,
                         ScenarioPreset current_preset);

// Saves the image as "{prefix}_{unix seconds}.png" in the captures folder;
// "Saved PNG capture: {path}" or "PNG export failed: {reason}".
std::string export_png_now(ImageRef image, std::string_view name);

// ------------------------------------------------------------- live GIF

inline constexpr std::size_t GIF_LIVE_MAX_FRAMES = 120;
inline constexpr std::size_t GIF_LIVE_MAX_WIDTH = 520;
inline constexpr std::uint64_t GIF_LIVE_STEP_GAP = 4;
inline constexpr std::uint16_t GIF_LIVE_DELAY = 5;  // 1/100 s

// The application's live-recording fields.
struct LiveGifCapture {
    bool gif_recording = false;
    std::vector<analysis::GifFrame> gif_frames;
    std::uint64_t gif_last_step = 0;
};

// Starts a recording, or stops it and saves what it holds (the frames are
// dropped either way).
std::string toggle_or_save_gif_now(LiveGifCapture& capture, ScenarioPreset current_preset);

// The hook each viewport calls right after it re-rendered `image`: while
// recording a live, running world it keeps a frame every few steps (and at
// once when the step count went back, after a branch or a reset). At the
// frame limit it saves, and returns that toast.
std::optional<std::string> capture_live_gif_frame(LiveGifCapture& capture, RunMode run_mode,
                                                  bool paused, std::uint64_t step_count,
                                                  ImageRef image, ScenarioPreset current_preset);

// ----------------------------------------------------------- replay GIF

inline constexpr std::size_t REPLAY_GIF_MAX_FRAMES_2D = 96;
inline constexpr std::size_t REPLAY_GIF_MAX_FRAMES_3D = 64;
inline constexpr std::size_t REPLAY_GIF_WIDTH = 480;
inline constexpr std::size_t REPLAY_GIF_HEIGHT = 300;
inline constexpr std::uint16_t REPLAY_GIF_DELAY = 6;  // 1/100 s

// The snapshot indices a replay of n snapshots uses: every (n / frames)-th
// from the first, at most `max_frames` of them.
std::vector<std::size_t> replay_gif_indices(std::size_t n, std::size_t max_frames);

// The view settings a replay is rendered with.
struct ReplayGifView {
    Camera2D camera_2d;
    Camera3D camera_3d;
    VisChannel vis_channel = VisChannel::Material;
    bool show_starfield = true;
    float cut_plane_z = 0.0f;
    bool show_grid_3d = true;
    bool cutaway_3d = false;
};

// The quantised frames of a replay, rendered off-screen from the timeline
// in a scratch world; the live world only lends its spacing and gravity.
std::vector<analysis::GifFrame> replay_gif_frames_2d(const TimelineRecorder& timeline,
                                                     const ContinuumWorld& live,
                                                     const ReplayGifView& view);
std::vector<analysis::GifFrame> replay_gif_frames_3d(const TimelineRecorder3D& timeline,
                                                     const ContinuumWorld3D& live,
                                                     const ReplayGifView& view);

// Renders and saves the active dimension's timeline as a GIF.
std::string export_replay_gif_now(bool dim_3d, const TimelineRecorder& timeline_2d,
                                  const TimelineRecorder3D& timeline_3d,
                                  const ContinuumWorld& world_2d, const ContinuumWorld3D& world_3d,
                                  const ReplayGifView& view, ScenarioPreset current_preset);

}  // namespace quilm
