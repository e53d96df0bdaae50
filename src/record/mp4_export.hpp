// MP4 video of a baked animation: every frame drawn by the baked-frame
// rasterisers from the current camera and piped as raw RGB into the
// external `ffmpeg` encoder (encoder_process.hpp). H.264 is tried first;
// any failure that is not a missing program is retried once as MPEG-4
// Part 2, which every ffmpeg build carries.
//
// That includes an attempt that stalled or outlived the finish limit: a
// hang says the encoder is stuck, not why, and a stuck H.264 codec is just
// what the fallback is for. When the cause is elsewhere (the disk, say) the
// second attempt hangs too and costs one more bounded wait, so the window
// freezes for at most two attempts' limits.
//
// The output path handed to the encoder is absolute, so a data folder
// whose path starts with '-' can never read as an option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/baked.hpp"
#include "record/baked_canvas.hpp"
#include "record/encoder_process.hpp"
#include "render/camera3d.hpp"
#include "render/canvas2d.hpp"
#include "render/canvas3d.hpp"

namespace quilm {

inline constexpr char MP4_ENCODER[] = "ffmpeg";
inline constexpr std::uint16_t MP4_MIN_FPS = 10;
inline constexpr std::uint16_t MP4_MAX_FPS = 120;
inline constexpr char MP4_NOT_FOUND[] =
    "ffmpeg not found in PATH — install ffmpeg for MP4 export (or use Movable .html / .qmv / GIF)";

// The codec arguments of the first attempt and of the fallback.
const std::vector<std::string>& mp4_h264_args();
const std::vector<std::string>& mp4_fallback_args();

struct Mp4Size {
    std::size_t width = 0, height = 0;
    bool operator==(const Mp4Size&) const = default;
};

inline constexpr Mp4Size MP4_HD720{1280, 720};
inline constexpr Mp4Size MP4_HD1080{1920, 1080};

// The frame size of the Viewport quality for a view of w x h pixels:
// clamped to 320..2560 by 240..1440 and rounded down to even sides (the
// encoder's 4:2:0 chroma needs them even).
Mp4Size mp4_viewport_size(std::size_t view_width, std::size_t view_height);

std::uint16_t mp4_fps(std::uint16_t animation_fps);

// "{prefix}_{2d|3d}_{seconds}.mp4".
std::string mp4_file_name(const BakedAnimation& animation, std::uint64_t unix_seconds);

// The whole argument list after the program name.
std::vector<std::string> mp4_encoder_args(Mp4Size size, std::uint16_t fps,
                                          std::span<const std::string> codec_args,
                                          const std::filesystem::path& output);

// What the frames are drawn with. The 3D options' channel plays no part
// (the colours are baked in).
struct Mp4View {
    Camera2D camera_2d;
    Camera3D camera_3d;
    bool show_starfield = true;
    Render3DOptions options_3d;
};

// One encoder attempt: empty on success, else the error text. `scratch`
// and `rgb` (w * h * 3 bytes) are reused across attempts. `limits` bound
// every wait on the encoder.
std::string export_baked_mp4(Mp4Size size, std::uint16_t fps, const BakedAnimation& animation,
                             const Mp4View& view, std::span<const std::string> codec_args,
                             const std::filesystem::path& output, BakedCanvas& scratch,
                             std::vector<std::uint8_t>& rgb, const EncoderLimits& limits = {});

// The outcome of the export command: its toast, and how many encoder
// attempts ran.
struct Mp4Report {
    std::string toast;
    int attempts = 0;
};

// The command's work once the source and the size are known: no source
// (null) and an empty animation are reported; otherwise the file goes into
// `captures`, H.264 first and MPEG-4 after any failure other than a
// missing encoder. Both attempts run under `limits`.
Mp4Report export_mp4_report(const BakedAnimation* animation, Mp4Size size, const Mp4View& view,
                            const EncoderLimits& limits = {});

}  // namespace quilm
