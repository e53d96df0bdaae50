// An outside program fed through its standard input: the video encoder.
// It is started from an argument vector (never a shell line), found through
// PATH, with its standard output discarded and its standard error kept.
//
// Three things make feeding it safe from the GUI thread. Both pipes are
// close-on-exec, so the child holds no copy of the write end of its own
// input and sees end-of-file when we close ours. Its standard error is read
// while frames are written (one poll over both pipes), so an encoder that
// talks more than a pipe buffer before reading cannot deadlock us. And a
// write into a pipe the encoder has closed comes back as EPIPE: SIGPIPE is
// blocked on the writing thread for the duration and any pending one is
// taken before the mask is restored, so it never ends the program.
//
// The export blocks the GUI thread, so no wait on the encoder is open-ended:
// a write that makes no progress for the stall limit fails, and an encoder
// that has not exited by the finish limit after its input closed is ended.
// Ending is SIGTERM, then SIGKILL after a grace, and the child is reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quilm {

// How much of the encoder's standard error is kept: its last bytes.
inline constexpr std::size_t ENCODER_STDERR_KEEP = 16384;

// How long the encoder may keep us waiting. Tests shorten them.
struct EncoderLimits {
    // A write that moves no byte for this long means the encoder stopped
    // reading. ffmpeg takes the next frame as soon as the codec has room for
    // it, so a write waits on the encoding of a frame or two: libx264 at
    // "medium" does our largest frame (2560 x 1440) in about a second on one
    // slow core, and 30 s leaves room for a machine thirty times slower
    // (swapping, throttled, shared) before calling it hung.
    std::chrono::milliseconds stall{30'000};
    // From closing the input to the encoder's exit. It first encodes the
    // frames it still holds (libx264's look-ahead is some 40 frames), then
    // "+faststart" rewrites the whole file to put the index first: for a
    // long 1440p video that is a copy of hundreds of megabytes, which on a
    // slow or network disk takes a minute. 120 s is twice that.
    std::chrono::milliseconds finish{120'000};
    // Between SIGTERM and SIGKILL when the encoder is ended: ffmpeg stops at
    // once on SIGTERM unless it is truly stuck, and then waiting longer is
    // of no use.
    std::chrono::milliseconds grace{2'000};
};

struct EncoderProcess {
    pid_t pid = -1;
    int stdin_fd = -1;    // write end, non-blocking
    int stderr_fd = -1;   // read end, non-blocking
    std::string program;  // for the texts of stalls and timeouts
    EncoderLimits limits;
    bool stalled = false;  // a write timed out: finishing ends it at once
    std::string stderr_tail;
    bool stderr_cut = false;  // earlier bytes were dropped
};

// Why a start failed: `missing` when the program is not on PATH, else the
// system's text for the error.
struct EncoderStartError {
    bool missing = false;
    std::string text;
};

// Starts `program` (looked up on PATH) with `args` (without the program
// name itself, which becomes argv[0]), under `limits`.
std::variant<EncoderProcess, EncoderStartError> start_encoder(const std::string& program,
                                                              const std::vector<std::string>& args,
                                                              const EncoderLimits& limits = {});

// Writes all of `bytes` to the encoder's standard input, reading its
// standard error meanwhile. Empty on success, else the write error's text;
// when no byte could be written for the stall limit that text is
// "{program} stopped reading frames for {limit}" and the record is marked
// stalled.
std::string write_to_encoder(EncoderProcess& proc, std::span<const std::uint8_t> bytes);

// The end of a run: whether its exit was collected (also when it was ended
// after a stall), else why not in `wait_error` (a failed wait, or "{program}
// did not exit within {limit} of its input closing"); the exit status (a
// signal that ended it counts as 128 + its number); whether we ended it; and
// the standard error decoded as UTF-8 with replacement, whitespace trimmed.
struct EncoderExit {
    bool waited = false;
    std::string wait_error;
    int status = -1;
    bool ended = false;
    std::string stderr_text;
};

// Closes the input and waits for the process up to the finish limit,
// reading its standard error meanwhile; a stalled encoder, or one still
// running at the limit, is ended. Either way it is reaped, so no zombie
// remains, and both pipes are closed. The process record is spent
// afterwards.
EncoderExit finish_encoder(EncoderProcess& proc);

// "30 s" for whole seconds, else "200 ms".
std::string duration_text(std::chrono::milliseconds d);

// Blocks SIGPIPE on the calling thread while alive; on leaving, takes any
// SIGPIPE the writes left pending and restores the previous mask.
struct SigpipeBlock {
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    bool was_blocked_ = false;
};

// `bytes` as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace quilm
