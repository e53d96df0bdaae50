// MP4 export through the outside encoder; see mp4_export.hpp.
#include "record/mp4_export.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <variant>

#include "record/encoder_process.hpp"
#include "record/export_names.hpp"
#include "scene/storage.hpp"

namespace quilm {

// Draws each frame of a baked animation, feeds it as raw RGB to an ffmpeg process and reports the
// outcome as a toast. export_mp4_report checks the source, settles rate and path, and runs
// export_baked_mp4, a second time with the fallback codec if the first attempt fails for a reason
// other than a missing program. Each attempt starts its own encoder, then renders, drops alpha and
// writes frame by frame, and calls finish_encoder on every path once the start has succeeded. Both
// attempts share one canvas and one RGB buffer.
const std::vector<std::string>& mp4_h264_args() {
    static const std::vector<std::string> args = {"-c:v",    "libx264", "-pix_fmt", "yuv420p",
                                                  "-preset", "medium",  "-crf",     "18"};
    return args;
}

// The list is a static local, built on the first call, so the returned reference and spans over it
// stay valid between calls.
const std::vector<std::string>& mp4_fallback_args() {
    static const std::vector<std::string> args = {"-c:v",    "mpeg4", "-pix_fmt",
                                                  "yuv420p", "-q:v",  "3"};
    return args;
}

// Rounding comes after the clamp, and as all four limits are even it cannot leave the range. A
// view of 1365 x 767 gives 1364 x 766; 100 x 3000 gives 320 x 1440.
Mp4Size mp4_viewport_size(std::size_t w, std::size_t h) {
    const auto even = [](std::size_t v) { return v & ~std::size_t{1}; };
    return {even(std::clamp<std::size_t>(w, 320, 2560)),
            even(std::clamp<std::size_t>(h, 240, 1440))};
}

// A rate of 0 becomes 10, so the encoder is never given a zero frame rate by export_mp4_report.
std::uint16_t mp4_fps(std::uint16_t animation_fps) {
    return std::clamp(animation_fps, MP4_MIN_FPS, MP4_MAX_FPS);
}

std::string mp4_file_name(const BakedAnimation& a, std::uint64_t unix_seconds) {
    return bake::safe_prefix(a.name) + (a.is_3d ? "_3d_" : "_2d_") + std::to_string(unix_seconds) +
           ".mp4";
}

// Order matters: ffmpeg applies options to the next file named, so the raw format, size and rate
// must precede "-i", and the codec arguments must follow it to act on the output. "-y" overwrites
// without a prompt, which could not be answered as stdin carries the frames; it also lets the
// fallback replace what the first attempt left at the same path.
std::vector<std::string> mp4_encoder_args(Mp4Size size, std::uint16_t fps,
                                          std::span<const std::string> codec_args,
                                          const std::filesystem::path& output) {
    std::vector<std::string> a = {"-y",
                                  "-loglevel",
                                  "error",
                                  "-f",
                                  "rawvideo",
                                  "-pixel_format",
                                  "rgb24",
                                  "-video_size",
                                  std::to_string(size.width) + "x" + std::to_string(size.height),
                                  "-framerate",
                                  std::to_string(fps),
                                  "-i",
                                  "pipe:0"};
    a.insert(a.end(), codec_args.begin(), codec_args.end());
    // Moves the file's index to the front once encoding ends, so playback can begin before the
    // whole file is loaded.
    a.push_back("-movflags");
    a.push_back("+faststart");
    // The error_code overload reports failure instead of throwing; the path is then used as given.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(output, ec);
    a.push_back((ec ? output : absolute).lexically_normal().string());
    return a;
}

namespace {

// The animation's own flag chooses the renderer, not the view, which carries settings for both
// kinds.
void render_frame(const BakedFrame& frame, Mp4Size size, const BakedAnimation& a,
                  const Mp4View& view, BakedCanvas& canvas) {
    if (a.is_3d) {
        canvas.render_3d(frame.particles, view.camera_3d, size.width, size.height, a.dx,
                         view.options_3d);
    } else {
        canvas.render_2d(frame.particles, view.camera_2d, size.width, size.height, a.dx,
                         view.show_starfield);
    }
}

// The canvas's RGBA with alpha dropped. The canvas draws at least
// BAKED_MIN_SIDE a side, which every MP4 size exceeds, so its size is the
// frame's; the copy still reads only what both hold.
void copy_rgb(const BakedCanvas& canvas, Mp4Size size, std::vector<std::uint8_t>& rgb) {
    // Source rows are canvas.width pixels apart and target rows size.width * 3 bytes apart.
    // Keeping the two strides separate stops the picture from skewing if the widths differ. The
    // caller must have sized rgb for the full frame.
    const std::size_t rows = std::min(size.height, canvas.height);
    const std::size_t cols = std::min(size.width, canvas.width);
    for (std::size_t y = 0; y < rows; ++y) {
        const Rgba8* src = canvas.pixels.data() + y * canvas.width;
        std::uint8_t* dst = rgb.data() + y * size.width * 3;
        for (std::size_t x = 0; x < cols; ++x) {
            dst[3 * x] = src[x].r;
            dst[3 * x + 1] = src[x].g;
            dst[3 * x + 2] = src[x].b;
        }
    }
}

}  // namespace

std::string export_baked_mp4(Mp4Size size, std::uint16_t fps, const BakedAnimation& a,
                             const Mp4View& view, std::span<const std::string> codec_args,
                             const std::filesystem::path& output, BakedCanvas& scratch,
                             std::vector<std::uint8_t>& rgb, const EncoderLimits& limits) {
    // Raw video has no frame marks, so the encoder splits the stream by byte count alone. Each
    // write must be exactly one frame, 2764800 bytes at 1280 x 720.
    rgb.resize(size.width * size.height * 3);
    // Writing to a pipe whose reader has exited raises SIGPIPE, which by default ends the process.
    // The object is declared before the encoder starts so that it outlives every write.
    const SigpipeBlock no_sigpipe;
    auto started =
        start_encoder(MP4_ENCODER, mp4_encoder_args(size, fps, codec_args, output), limits);
    if (auto* e = std::get_if<EncoderStartError>(&started)) {
        // export_mp4_report recognises this case by the words "not found in PATH" in the text, so
        // the constant and that search must change together.
        if (e->missing) return MP4_NOT_FOUND;
        return "Failed to launch ffmpeg: " + e->text;
    }
    EncoderProcess& proc = std::get<EncoderProcess>(started);
    // The process is already running here, so it has to be finished even though no frame can be
    // sent.
    if (proc.stdin_fd < 0) {
        finish_encoder(proc);
        return "Failed to open ffmpeg stdin";
    }
    for (const BakedFrame& frame : a.frames) {
        render_frame(frame, size, a, view, scratch);
        copy_rgb(scratch, size, rgb);
        const std::string error = write_to_encoder(proc, rgb);
        if (!error.empty()) {
            // A stalled encoder is ended here, not waited for.
            const EncoderExit exit = finish_encoder(proc);
            return "ffmpeg pipe error: " + error + " (" + (exit.waited ? exit.stderr_text : "") +
                   ")";
        }
    }
    // Having written every frame is not yet success: the encoder may still fail while it completes
    // the file, and only its exit tells.
    const EncoderExit exit = finish_encoder(proc);
    // Tested before the status, which is used only for an encoder whose exit was collected.
    if (!exit.waited) {
        // What an encoder we had to end last said may tell why it hung.
        std::string reason = exit.wait_error;
        if (exit.ended && !exit.stderr_text.empty()) reason += " (" + exit.stderr_text + ")";
        return "ffmpeg wait failed: " + reason;
    }
    if (exit.status != 0)
        return "ffmpeg exited with " + std::to_string(exit.status) + ": " + exit.stderr_text;
    return {};
}

// A null or empty source returns before any folder or encoder is touched, leaving attempts at 0.
Mp4Report export_mp4_report(const BakedAnimation* a, Mp4Size size, const Mp4View& view,
                            const EncoderLimits& limits) {
    Mp4Report r;
    if (!a) {
        r.toast = "Bake frames first (or run simulation to record timeline)";
        return r;
    }
    if (a->frames.empty()) {
        r.toast = "MP4 export failed: No baked frames available for MP4 export";
        return r;
    }
    const std::uint16_t fps = mp4_fps(a->fps);
    std::error_code ec;
    const std::filesystem::path dir = storage_dir("captures", ec);
    if (ec) {
        r.toast = "MP4 export failed: " + ec.message();
        return r;
    }
    // The name is made once, so both attempts write to the same file even if the second changes
    // between them.
    const std::filesystem::path path = dir / mp4_file_name(*a, unix_seconds_now());

    std::vector<std::uint8_t> rgb(size.width * size.height * 3, 0);
    BakedCanvas scratch;
    std::string error =
        export_baked_mp4(size, fps, *a, view, mp4_h264_args(), path, scratch, rgb, limits);
    r.attempts = 1;
    // A missing program would be missing for the fallback too, so only other errors lead to a
    // second run. Its result replaces the first error, and a toast after two failures shows the
    // second one.
    if (!error.empty() && error.find("not found in PATH") == std::string::npos) {
        error =
            export_baked_mp4(size, fps, *a, view, mp4_fallback_args(), path, scratch, rgb, limits);
        r.attempts = 2;
    }
    if (!error.empty()) {
        r.toast = "MP4 export failed: " + error;
        return r;
    }
    // With 64-bit sizes the text needs at most 90 characters and the terminator, so 96 suffice.
    // The path has no such bound and is appended outside the buffer.
    char buf[96];
    std::snprintf(buf, sizeof buf, "Exported MP4 (%zux%zu, %zuf @ %ufps): ", size.width,
                  size.height, a->frames.size(), static_cast<unsigned>(fps));
    r.toast = buf + path.string();
    return r;
}

}  // namespace quilm
