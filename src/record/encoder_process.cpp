// The encoder child process; see encoder_process.hpp.
#include "record/encoder_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>

#include "common/text.hpp"

extern char** environ;

namespace quilm {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Appends what the pipe holds now; returns false at end-of-file or error.
bool drain_stderr(EncoderProcess& p) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(p.stderr_fd, buf, sizeof buf);
        if (n > 0) {
            p.stderr_tail.append(buf, static_cast<std::size_t>(n));
            if (p.stderr_tail.size() > 2 * ENCODER_STDERR_KEEP) {
                p.stderr_tail.erase(0, p.stderr_tail.size() - ENCODER_STDERR_KEEP);
                p.stderr_cut = true;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of file, or an error that ends reading
    }
}

struct SpawnAttrs {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnAttrs() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnAttrs() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// poll's timeout for the time left until `deadline`, at most `cap`, rounded
// up so that a poll which times out has reached the deadline.
int poll_ms(Clock::time_point deadline, milliseconds cap) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, milliseconds{0}, cap).count());
}

int exit_status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
}

struct Reaped {
    bool done = false;  // reaped, or waitpid failed (err)
    int err = 0;
    int status = 0;  // the raw wait status when reaped
};

Reaped try_reap(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) return {true, 0, status};
    if (r < 0) return {true, errno, 0};
    return {};
}

// Waits for the child to exit until `deadline`, reading its standard error
// meanwhile so that it cannot block on a full pipe. There is no wait for an
// exit with a timeout, so this naps in poll on the error pipe (woken at
// once by its bytes or by its end, which comes when the child exits) and
// looks again; the naps grow to 50 ms while nothing happens.
Reaped wait_until(EncoderProcess& p, Clock::time_point deadline) {
    milliseconds nap{1};
    for (;;) {
        const Reaped r = try_reap(p.pid);
        if (r.done || Clock::now() >= deadline) return r;
        const int ms = poll_ms(deadline, nap);
        if (p.stderr_fd >= 0) {
            pollfd f{p.stderr_fd, POLLIN, 0};
            if (::poll(&f, 1, ms) > 0) {
                if (!drain_stderr(p)) close_fd(p.stderr_fd);
                nap = milliseconds{1};
                continue;
            }
        } else {
            ::poll(nullptr, 0, ms);
        }
        nap = std::min(nap * 2, milliseconds{50});
    }
}

// SIGTERM, then SIGKILL once the grace is over. A child that outlives even
// SIGKILL is stuck in the kernel (a hung disk); rather than freeze with it,
// a detached thread reaps it whenever it goes.
Reaped end_child(EncoderProcess& p) {
    ::kill(p.pid, SIGTERM);
    Reaped r = wait_until(p, Clock::now() + p.limits.grace);
    if (r.done) return r;
    ::kill(p.pid, SIGKILL);
    r = wait_until(p, Clock::now() + p.limits.grace);
    if (r.done) return r;
    try {
        std::thread([pid = p.pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return r;
}

}  // namespace

std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

std::variant<EncoderProcess, EncoderStartError> start_encoder(const std::string& program,
                                                              const std::vector<std::string>& args,
                                                              const EncoderLimits& limits) {
    int in[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) return EncoderStartError{false, errno_text(errno)};
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(in[0]);
        ::close(in[1]);
        return EncoderStartError{false, errno_text(e)};
    }

    SpawnAttrs s;
    // dup2 clears close-on-exec on the child's copies 0 and 2 only.
    posix_spawn_file_actions_adddup2(&s.actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&s.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&s.actions, err[1], STDERR_FILENO);
    // The child starts with no signal blocked and SIGPIPE at its default,
    // whatever the exporting thread has set for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), environ);
    ::close(in[0]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(err[0]);
        return EncoderStartError{rc == ENOENT, errno_text(rc)};
    }
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);
    EncoderProcess p;
    p.pid = pid;
    p.stdin_fd = in[1];
    p.stderr_fd = err[0];
    p.program = program;
    p.limits = limits;
    return p;
}

std::string write_to_encoder(EncoderProcess& p, std::span<const std::uint8_t> bytes) {
    if (p.stdin_fd < 0) return "standard input is closed";
    std::size_t done = 0;
    // Only bytes taken count as progress: an encoder that talks on standard
    // error but reads nothing is as stuck as a silent one.
    Clock::time_point deadline = Clock::now() + p.limits.stall;
    while (done < bytes.size()) {
        if (Clock::now() >= deadline) {
            p.stalled = true;
            return p.program + " stopped reading frames for " + duration_text(p.limits.stall);
        }
        pollfd fds[2] = {{p.stdin_fd, POLLOUT, 0}, {p.stderr_fd, POLLIN, 0}};
        const nfds_t n = p.stderr_fd >= 0 ? 2 : 1;
        if (::poll(fds, n, poll_ms(deadline, milliseconds{60'000})) < 0) {
            if (errno == EINTR) continue;
            return errno_text(errno);
        }
        if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (!drain_stderr(p)) close_fd(p.stderr_fd);
        }
        if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) continue;
        const ssize_t w = ::write(p.stdin_fd, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            deadline = Clock::now() + p.limits.stall;
        } else if (w == 0) {
            return "write accepted zero bytes";
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno_text(errno);
        }
    }
    return {};
}

EncoderExit finish_encoder(EncoderProcess& p) {
    EncoderExit out;
    close_fd(p.stdin_fd);
    if (p.pid > 0) {
        Reaped r;
        if (!p.stalled) r = wait_until(p, Clock::now() + p.limits.finish);
        if (!r.done) {
            if (!p.stalled) {
                out.wait_error = p.program + " did not exit within " +
                                 duration_text(p.limits.finish) + " of its input closing";
            }
            out.ended = true;
            r = end_child(p);
        }
        if (!r.done) {
            if (out.wait_error.empty()) out.wait_error = p.program + " outlived SIGKILL";
        } else if (r.err != 0) {
            if (out.wait_error.empty()) out.wait_error = errno_text(r.err);
        } else {
            out.waited = out.wait_error.empty();
            out.status = exit_status(r.status);
        }
        p.pid = -1;
    }
    // Once the child has exited all it wrote is in the pipe: take that and
    // stop. Anything later would come from a process it left behind holding
    // the pipe, which is not ours to wait for.
    if (p.stderr_fd >= 0) {
        drain_stderr(p);
        close_fd(p.stderr_fd);
    }
    std::string tail = p.stderr_tail;
    if (p.stderr_cut) {
        // Start at a line so a cut character cannot lead the message.
        const std::size_t nl = tail.find('\n');
        if (nl != std::string::npos) tail.erase(0, nl + 1);
    }
    out.stderr_text = std::string(trim_whitespace(utf8_with_replacement(tail)));
    return out;
}

SigpipeBlock::SigpipeBlock() {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    was_blocked_ = sigismember(&old, SIGPIPE) == 1;
}

SigpipeBlock::~SigpipeBlock() {
    if (was_blocked_) return;
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // A write that hit a closed pipe left a SIGPIPE pending on this thread;
    // take it, or unblocking would deliver it.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
}

std::string utf8_with_replacement(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(bytes, pos, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(bytes.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

}  // namespace quilm
