// Screenshot, live GIF and replay GIF commands. Everything runs on the
// calling (GUI) thread; the renderers inside spread over the pool.
#include "record/captures.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "record/export_names.hpp"
#include "record/png.hpp"
#include "scene/storage.hpp"

namespace quilm {
namespace {

// Dividing the pixel count by the width avoids the overflow that width * height could hit, and
// testing width first keeps the division from seeing zero. A 4 x 3 image with 11 pixels gives 11 /
// 4 = 2, below 3, and is refused; 12 or more pass, so spare pixels are accepted.
bool holds_image(const ImageRef& image) {
    return image.width > 0 && image.height > 0 && image.pixels.size() / image.width >= image.height;
}

}  // namespace

// Playback is tested first, so `dim_3d` has no effect there. The result only views the chosen
// canvas's pixels: use it before that canvas is redrawn or destroyed.
ImageRef shown_image(RunMode run_mode, bool dim_3d, const BakedCanvas& baked_canvas,
                     const PixelCanvas& canvas_2d, const PixelCanvas3D& canvas_3d) {
    if (run_mode == RunMode::Playback)
        return {baked_canvas.pixels, baked_canvas.width, baked_canvas.height};
    if (dim_3d) return {canvas_3d.pixels, canvas_3d.width, canvas_3d.height};
    return {canvas_2d.pixels, canvas_2d.width, canvas_2d.height};
}

std::string capture_name(RunMode run_mode, const BakedAnimation* baked_animation,
                         ScenarioPreset current_preset) {
    // Playback without an animation falls through to the preset's label, so the pointer is never
    // followed when null.
    if (run_mode == RunMode::Playback && baked_animation != nullptr) return baked_animation->name;
    return std::string(current_preset.label());
}

std::string export_png_now(ImageRef image, std::string_view name) {
    constexpr std::string_view FAILED = "PNG export failed: ";
    // An image that fails the check returns here, before a file name is built or anything is
    // encoded.
    if (!holds_image(image)) return std::string(FAILED) + "Viewport buffer is empty";
    const std::string file =
        export_prefix(name, 24) + "_" + std::to_string(unix_seconds_now()) + ".png";
    const std::vector<std::uint8_t> bytes =
        analysis::encode_png_rgb(image.pixels, image.width, image.height);
    const StoreResult written = export_binary_asset("captures", file, bytes);
    if (!written.ok()) return std::string(FAILED) + written.error;
    return "Saved PNG capture: " + written.path.string();
}

// `gif_recording` alone decides whether a call starts or stops. The button's path and the frame
// limit in capture_live_gif_frame share this function, so both leave the same state behind.
std::string toggle_or_save_gif_now(LiveGifCapture& capture, ScenarioPreset current_preset) {
    if (!capture.gif_recording) {
        capture.gif_frames.clear();
        // With zero as the last step, a world already at step 500 gives its first frame on the
        // next hook call, while one at step 2 waits until step 4.
        capture.gif_last_step = 0;
        capture.gif_recording = true;
        return "Recording live viewport GIF (up to 120 frames)...";
    }
    // The flag drops before the export, so a failed save still ends the recording and the next
    // call starts a new one.
    capture.gif_recording = false;
    const std::vector<analysis::GifFrame> frames = std::move(capture.gif_frames);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    capture.gif_frames.clear();
    const StoreResult written =
        analysis::export_animated_gif(current_preset.label(), frames, GIF_LIVE_DELAY);
    if (!written.ok()) return "GIF export failed: " + written.error;
    return "Saved GIF (" + std::to_string(frames.size()) + " frames): " + written.path.string();
}

std::optional<std::string> capture_live_gif_frame(LiveGifCapture& capture, RunMode run_mode,
                                                  bool paused, std::uint64_t step_count,
                                                  ImageRef image, ScenarioPreset current_preset) {
    if (!capture.gif_recording || run_mode != RunMode::Live || paused) return std::nullopt;
    // A count below the last capture means the world went back (a branch
    // or a reset): waiting for the old count would leave a long gap.
    const bool went_back = step_count < capture.gif_last_step;
    // Testing `went_back` first keeps the unsigned subtraction from wrapping. After a capture at
    // step 100, step 103 is skipped and 104 is kept; a return to step 40 is kept at once, and the
    // next is due at 44.
    if (!went_back && step_count - capture.gif_last_step < GIF_LIVE_STEP_GAP) return std::nullopt;
    capture.gif_frames.push_back(analysis::quantize_rgba_downsampled(
        image.pixels, image.width, image.height, GIF_LIVE_MAX_WIDTH));
    capture.gif_last_step = step_count;
    if (capture.gif_frames.size() < GIF_LIVE_MAX_FRAMES) return std::nullopt;
    // Recording is still on here, so the toggle takes its stop branch: the call that adds frame
    // 120 also saves the file.
    return toggle_or_save_gif_now(capture, current_preset);
}

std::vector<std::size_t> replay_gif_indices(std::size_t n, std::size_t max_frames) {
    std::vector<std::size_t> out;
    const std::size_t frames = std::min(n, max_frames);
    // Covers both no snapshots and a limit of zero, either of which would make the next line
    // divide by zero.
    if (frames == 0) return out;
    // Rounding down keeps each index below n. With 200 snapshots and a limit of 96 the step is 2
    // and the last index is 95 * 2 = 190; with 50 snapshots the step is 1 and all are used.
    const std::size_t step = n / frames;
    out.reserve(frames);
    for (std::size_t k = 0; k < frames; ++k) out.push_back(k * step);
    return out;
}

std::vector<analysis::GifFrame> replay_gif_frames_2d(const TimelineRecorder& timeline,
                                                     const ContinuumWorld& live,
                                                     const ReplayGifView& view) {
    std::vector<analysis::GifFrame> frames;
    const std::vector<std::size_t> picks =
        replay_gif_indices(timeline.snapshots.size(), REPLAY_GIF_MAX_FRAMES_2D);
    if (picks.empty()) return frames;
    // Snapshots are restored into this scratch world, so the running simulation is left as it is.
    // One world and one canvas serve all the frames.
    auto world = scratch_world_like(live);
    PixelCanvas canvas;
    frames.reserve(picks.size());
    for (std::size_t k : picks) {
        world->restore_snapshot(timeline.snapshots[k], false);
        canvas.render_with_opts(*world, view.camera_2d, std::uint32_t{REPLAY_GIF_WIDTH},
                                std::uint32_t{REPLAY_GIF_HEIGHT}, view.vis_channel, false,
                                view.show_starfield);
        // The frame is taken from the canvas before the next pass draws over it.
        frames.push_back(analysis::quantize_rgba_downsampled(canvas.pixels, canvas.width,
                                                             canvas.height, REPLAY_GIF_WIDTH));
    }
    return frames;
}

// Works like the 2D version but with a lower frame limit: 200 snapshots give a step of 200 / 64 =
// 3 and a last index of 189.
std::vector<analysis::GifFrame> replay_gif_frames_3d(const TimelineRecorder3D& timeline,
                                                     const ContinuumWorld3D& live,
                                                     const ReplayGifView& view) {
    std::vector<analysis::GifFrame> frames;
    const std::vector<std::size_t> picks =
        replay_gif_indices(timeline.snapshots.size(), REPLAY_GIF_MAX_FRAMES_3D);
    if (picks.empty()) return frames;
    auto world = scratch_world_like(live);
    PixelCanvas3D canvas;
    // The values are matched by position and the last three are all bools, so swapping two of them
    // would still compile. The view is fixed for the whole replay, so one set of options serves
    // each frame.
    const Render3DOptions options{view.cut_plane_z, view.vis_channel, view.show_starfield,
                                  view.show_grid_3d, view.cutaway_3d};
    frames.reserve(picks.size());
    for (std::size_t k : picks) {
        world->restore_snapshot(timeline.snapshots[k], false);
        canvas.render(*world, view.camera_3d, REPLAY_GIF_WIDTH, REPLAY_GIF_HEIGHT, options);
        frames.push_back(analysis::quantize_rgba_downsampled(canvas.pixels, canvas.width,
                                                             canvas.height, REPLAY_GIF_WIDTH));
    }
    return frames;
}

std::string export_replay_gif_now(bool dim_3d, const TimelineRecorder& timeline_2d,
                                  const TimelineRecorder3D& timeline_3d,
                                  const ContinuumWorld& world_2d, const ContinuumWorld3D& world_3d,
                                  const ReplayGifView& view, ScenarioPreset current_preset) {
    // Only the active dimension's timeline is checked; the other may be empty. Past this point at
    // least one frame will be rendered.
    if (dim_3d ? timeline_3d.snapshots.empty() : timeline_2d.snapshots.empty())
        return dim_3d ? "No 3D timeline keyframes recorded yet"
                      : "No timeline keyframes recorded yet";
    const std::vector<analysis::GifFrame> frames =
        dim_3d ? replay_gif_frames_3d(timeline_3d, world_3d, view)
               : replay_gif_frames_2d(timeline_2d, world_2d, view);
    const StoreResult written =
        analysis::export_animated_gif(current_preset.label(), frames, REPLAY_GIF_DELAY);
    if (!written.ok()) return "Replay GIF export failed: " + written.error;
    // The count is of rendered frames, not of snapshots: 200 snapshots in 2D are reported as 96
    // frames.
    return std::string(dim_3d ? "Exported 3D Replay GIF (" : "Exported Replay GIF (") +
           std::to_string(frames.size()) + " frames): " + written.path.string();
}

}  // namespace quilm
