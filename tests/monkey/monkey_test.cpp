// Seeded random sessions of the whole program on the headless GUI context
// (headless_monkey.hpp). Each seed runs in a child process of its own, so
// an abort, a crash or a sanitizer's report ends that child alone; the
// child writes every gesture to a log as it makes it, and a failure names
// the seed, how the child ended, what it printed and its last 200 gestures,
// and says how to play that seed again:
//   QUILM_MONKEY_SEED=<seed> QUILM_MONKEY_FRAMES=<frames> test_monkey --gtest_filter=Monkey.Replay
// (QUILM_MONKEY_INPROCESS=1 plays it in the test process itself, for a
// debugger; QUILM_MONKEY_KEEP_LOG=<file> keeps a child's whole log). Every
// seed must also pass through every mode of the program, so the mix cannot
// quietly stop reaching one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "monkey/headless_monkey.hpp"
#include "support/sanitized.hpp"

extern "C" void __lsan_do_leak_check(void) __attribute__((weak));

namespace quilm::monkey {
namespace {

namespace fs = std::filesystem;

// Frames per seed: in a release build enough for every mode several times
// over; under the sanitizers, few enough for CI's two cores, and then the
// seeds are not held to reaching every mode.
constexpr int SEED_FRAMES = testing::SANITIZED ? 450 : 2000;
constexpr bool SEEDS_REACH_EVERY_MODE = !testing::SANITIZED;
// A child that runs longer than this (wall time) hangs.
constexpr int CHILD_TIMEOUT_S = testing::SANITIZED ? 900 : 400;

struct SeedRun {
    bool ok = false;
    std::string how;  // how the child ended
    std::vector<std::string> log;
    std::string errors;  // what the child printed
    std::string coverage;
    int last_frame = -1;  // the frame being played when it ended
};

std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The HOME of a seed's session in a process: a fresh folder whose name has
// the same length on every run (the program shows paths in its texts).
std::string home_of(std::uint64_t seed, pid_t pid) {
    char home[64];
    std::snprintf(home, sizeof home, "/tmp/quilm-monkey-%016llx-%07d",
                  static_cast<unsigned long long>(seed), static_cast<int>(pid % 10000000));
    return home;
}

// Plays one seed in this process.
SessionResult play_here(std::uint64_t seed, int frames, int log_fd, int progress_fd = -1) {
    const std::string home_path = home_of(seed, ::getpid());
    const char* home = home_path.c_str();
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home, ec);
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("HOME", home, 1);
    // No video encoder: an MP4 export says so at once instead of encoding.
    ::setenv("PATH", "/nonexistent", 1);
    // Two workers, as on CI's machine: seeds played side by side do not
    // crowd each other out (results do not depend on the count).
    const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, 2);
    SessionResult r;
    const std::vector<std::string> errors = fill_data_folder();
    if (!errors.empty()) {
        r.failure = "cannot fill the data folder: " + errors.front();
    } else {
        SessionOptions opt;
        opt.seed = seed;
        opt.frames = frames;
        opt.log_fd = log_fd;
        opt.progress_fd = progress_fd;
        HeadlessSession session(opt);
        r = session.run();
    }
    fs::remove_all(home, ec);
    ::setenv("HOME", old_home.c_str(), 1);
    ::setenv("PATH", old_path.c_str(), 1);
    return r;
}

// What a child printed that means it failed though it exited normally.
bool reports_fault(const std::string& errors) {
    for (const char* mark : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "GUI toolkit check failed", "Assertion"})
        if (errors.find(mark) != std::string::npos) return true;
    return false;
}

SeedRun play_in_child(std::uint64_t seed, int frames) {
    SeedRun run;
    char log_name[] = "/tmp/quilm-monkey-log-XXXXXX";
    char err_name[] = "/tmp/quilm-monkey-err-XXXXXX";
    char progress_name[] = "/tmp/quilm-monkey-frame-XXXXXX";
    const int log_fd = ::mkstemp(log_name);
    const int err_fd = ::mkstemp(err_name);
    const int progress_fd = ::mkstemp(progress_name);
    if (log_fd < 0 || err_fd < 0 || progress_fd < 0) {
        run.how = "cannot make the log files";
        return run;
    }
    // The font atlas takes seconds to build under the sanitizers: built
    // here once, every child inherits it. Nothing else runs before the fork
    // (no worker thread is started in this process).
    (void)test::shared_font_atlas();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err_fd, STDERR_FILENO);
        ::dup2(err_fd, STDOUT_FILENO);
        const SessionResult r = play_here(seed, frames, log_fd, progress_fd);
        if (!r.failure.empty()) std::fprintf(stderr, "monkey: %s\n", r.failure.c_str());
        std::fflush(nullptr);
        if (__lsan_do_leak_check) __lsan_do_leak_check();
        ::_exit(r.failure.empty() ? 0 : 3);
    }
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CHILD_TIMEOUT_S);
    while (!ended) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            ended = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.how = "hung: killed after " + std::to_string(CHILD_TIMEOUT_S) + " s";
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ::close(log_fd);
    ::close(err_fd);
    ::close(progress_fd);
    // A child that died left its data folder behind.
    std::error_code ec;
    fs::remove_all(home_of(seed, pid), ec);
    run.last_frame = std::atoi(read_all(progress_name).c_str());
    ::unlink(progress_name);
    const std::string log_text = read_all(log_name);
    if (const char* keep = std::getenv("QUILM_MONKEY_KEEP_LOG")) std::ofstream(keep) << log_text;
    std::istringstream lines(log_text);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("coverage ", 0) == 0) {
            run.coverage = l.substr(9);
            continue;
        }
        run.log.push_back(l);
    }
    run.errors = read_all(err_name);
    ::unlink(log_name);
    ::unlink(err_name);
    if (ended) {
        if (WIFSIGNALED(status)) {
            run.how = std::string("died by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")";
        } else if (WEXITSTATUS(status) != 0) {
            run.how = "exited with status " + std::to_string(WEXITSTATUS(status));
        } else if (reports_fault(run.errors)) {
            run.how = "printed a fault report";
        } else {
            run.ok = true;
            run.how = "played every frame";
        }
    }
    return run;
}

std::string report(std::uint64_t seed, int frames, const SeedRun& run) {
    std::ostringstream s;
    s << "monkey seed " << seed << " (" << frames << " frames): " << run.how << " in frame "
      << run.last_frame << "\n";
    if (!run.errors.empty()) {
        // The end of what it printed: the failed check or the sanitizer.
        const std::string& e = run.errors;
        s << "it printed:\n" << (e.size() > 6000 ? "..." + e.substr(e.size() - 6000) : e) << "\n";
    }
    s << "replay: QUILM_MONKEY_SEED=" << seed << " QUILM_MONKEY_FRAMES=" << frames
      << " test_monkey --gtest_filter=Monkey.Replay\n";
    const std::size_t from = run.log.size() > 200 ? run.log.size() - 200 : 0;
    s << "its last " << run.log.size() - from << " log lines:\n";
    for (std::size_t k = from; k < run.log.size(); ++k) s << "  " << run.log[k] << "\n";
    return s.str();
}

// Plays a seed and fails with the whole story when it does not hold; with
// `everywhere`, also when it missed a mode of the program.
void expect_seed_holds(std::uint64_t seed, int frames, bool everywhere) {
    const SeedRun run = play_in_child(seed, frames);
    ASSERT_TRUE(run.ok) << report(seed, frames, run);
    if (!everywhere) return;
    // The child's "name=frames" pairs, in the order of the places.
    Coverage seen;
    std::istringstream pairs(run.coverage);
    for (std::size_t i = 0; i < seen.frames.size(); ++i) {
        std::string pair;
        pairs >> pair;
        if (pair.rfind(std::string(PLACE_NAMES[i]) + "=", 0) == 0)
            seen.frames[i] = std::atoi(pair.c_str() + std::strlen(PLACE_NAMES[i]) + 1);
    }
    for (Place p : seen.missing())
        ADD_FAILURE() << "seed " << seed << " never reached " << PLACE_NAMES[static_cast<int>(p)]
                      << " in " << frames << " frames: " << run.coverage;
}

class Seeds : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(Seeds, StayWholeAndReachEveryMode) {
    expect_seed_holds(GetParam(), SEED_FRAMES, SEEDS_REACH_EVERY_MODE);
}

// Separate ctest entries, so they run side by side.
INSTANTIATE_TEST_SUITE_P(Monkey, Seeds, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<std::uint64_t>& i) {
                             return "seed_" + std::to_string(i.param);
                         });

// The same seed makes the same gestures and the program goes through the
// same states: a failure found once plays again.
TEST(Monkey, SameSeedPlaysTheSameSession) {
    const int frames = testing::SANITIZED ? 150 : 500;
    const SeedRun a = play_in_child(11, frames);
    const SeedRun b = play_in_child(11, frames);
    ASSERT_TRUE(a.ok) << report(11, frames, a);
    ASSERT_TRUE(b.ok) << report(11, frames, b);
    ASSERT_EQ(a.log.size(), b.log.size());
    for (std::size_t k = 0; k < a.log.size(); ++k) ASSERT_EQ(a.log[k], b.log[k]) << "line " << k;
}

// Seeds that found a fault once, each played for the frames it needed to
// find it; the fault is mended, so each plays whole now.
struct FoundFault {
    const char* name;
    std::uint64_t seed;
    int frames;
};
void PrintTo(const FoundFault& f, std::ostream* os) {
    *os << f.name << " (seed " << f.seed << ", " << f.frames << " frames)";
}
class Found : public ::testing::TestWithParam<FoundFault> {};

TEST_P(Found, PlaysWholeNow) {
    expect_seed_holds(GetParam().seed, GetParam().frames, false);
}

INSTANTIATE_TEST_SUITE_P(Monkey, Found,
                         ::testing::Values(
                             // The preset chooser's list opened, a row chosen, then 1.6 s idle:
                             // the toolkit compacted the unused list, and the next frame's
                             // scroll fade read its emptied ID stack before the list was begun
                             // (abort in ImVector::back, frame 29). Mended in view/ui_theme.cpp.
                             FoundFault{"PresetListIdlePastCompaction", 4, 60}),
                         [](const ::testing::TestParamInfo<FoundFault>& i) {
                             return std::string(i.param.name);
                         });

// One seed from the environment, for replaying a failure.
TEST(Monkey, Replay) {
    const char* seed = std::getenv("QUILM_MONKEY_SEED");
    if (seed == nullptr) GTEST_SKIP() << "set QUILM_MONKEY_SEED (and QUILM_MONKEY_FRAMES)";
    const char* frames_text = std::getenv("QUILM_MONKEY_FRAMES");
    const int frames = frames_text ? std::atoi(frames_text) : SEED_FRAMES;
    const std::uint64_t s = std::strtoull(seed, nullptr, 10);
    if (std::getenv("QUILM_MONKEY_INPROCESS") != nullptr) {
        const SessionResult r = play_here(s, frames, STDERR_FILENO);
        EXPECT_EQ(r.failure, "");
        return;
    }
    expect_seed_holds(s, frames, false);
}

}  // namespace
}  // namespace quilm::monkey
