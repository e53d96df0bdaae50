// The encoder child process; see encoder_process.hpp.
#include "record/encoder_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "common/text.hpp"

extern char** environ;

namespace quilm {
namespace {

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

}  // namespace

std::variant<EncoderProcess, EncoderStartError> start_encoder(
    const std::string& program, const std::vector<std::string>& args) {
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
    return p;
}

std::string write_to_encoder(EncoderProcess& p, std::span<const std::uint8_t> bytes) {
    if (p.stdin_fd < 0) return "standard input is closed";
    std::size_t done = 0;
    while (done < bytes.size()) {
        pollfd fds[2] = {{p.stdin_fd, POLLOUT, 0}, {p.stderr_fd, POLLIN, 0}};
        const nfds_t n = p.stderr_fd >= 0 ? 2 : 1;
        if (::poll(fds, n, -1) < 0) {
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
    // Blocking reads to the end: the encoder closes its standard error when
    // it exits.
    if (p.stderr_fd >= 0) {
        ::fcntl(p.stderr_fd, F_SETFL, ::fcntl(p.stderr_fd, F_GETFL) & ~O_NONBLOCK);
        while (drain_stderr(p)) {
        }
        close_fd(p.stderr_fd);
    }
    if (p.pid > 0) {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(p.pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            out.wait_error = errno_text(errno);
        } else {
            out.waited = true;
            out.status = WIFEXITED(status) ? WEXITSTATUS(status)
                                           : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
        }
        p.pid = -1;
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
