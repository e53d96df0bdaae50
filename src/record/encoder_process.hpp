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
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quilm {

// How much of the encoder's standard error is kept: its last bytes.
inline constexpr std::size_t ENCODER_STDERR_KEEP = 16384;

struct EncoderProcess {
    pid_t pid = -1;
    int stdin_fd = -1;   // write end, non-blocking
    int stderr_fd = -1;  // read end, non-blocking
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
// name itself, which becomes argv[0]).
std::variant<EncoderProcess, EncoderStartError> start_encoder(const std::string& program,
                                                              const std::vector<std::string>& args);

// Writes all of `bytes` to the encoder's standard input, reading its
// standard error meanwhile. Empty on success, else the write error's text.
std::string write_to_encoder(EncoderProcess& proc, std::span<const std::uint8_t> bytes);

// The end of a run: whether waiting worked (else its error text), the exit
// status (a signal that ended it counts as 128 + its number) and the
// standard error decoded as UTF-8 with replacement, whitespace trimmed.
struct EncoderExit {
    bool waited = false;
    std::string wait_error;
    int status = -1;
    std::string stderr_text;
};

// Closes the input, reads standard error to its end and waits for the
// process, so no zombie remains. The process record is spent afterwards.
EncoderExit finish_encoder(EncoderProcess& proc);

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
