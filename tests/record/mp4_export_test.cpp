// The MP4 export: frame sizes and rates, the encoder's argument vector, and
// the encoder process against a fake ffmpeg first on PATH (a shell script
// that logs its arguments, counts the bytes on its standard input and exits
// as told), then the real ffmpeg, whose file ffprobe reads back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baked_frames.hpp"
#include "image_checks.hpp"
#include "record/encoder_process.hpp"
#include "record/mp4_export.hpp"
#include "scene/temp_home.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Limits short enough to keep the suite quick; the finish limit is long
// unless a test is about it, so that waiting it out would show.
EncoderLimits short_limits(std::chrono::milliseconds finish = 20s) {
    return EncoderLimits{200ms, finish, 200ms};
}

std::set<std::string> open_fds() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
        out.insert(e.path().filename().string());
    return out;
}

// Reaped by us (not a zombie of ours) and not running either.
bool child_gone(pid_t pid) {
    const bool not_ours = ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
    return not_ours && ::kill(pid, 0) == -1 && errno == ESRCH;
}

std::chrono::milliseconds since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t);
}

// Waits until the child has become `program` (a shell that sets a trap and
// then execs), so a signal cannot reach the shell before the trap is set.
bool becomes(pid_t pid, const std::string& program) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string comm;
        if (std::getline(in, comm) && comm == program) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(Mp4Sizes, ViewportSizesAreClampedAndEvenAndFpsIsClamped) {
    struct Case {
        std::size_t w, h;
        Mp4Size want;
    };
    for (const Case& c :
         {Case{1023, 481, {1022, 480}}, Case{200, 100, {320, 240}}, Case{5000, 3000, {2560, 1440}},
          Case{321, 241, {320, 240}}, Case{1280, 720, {1280, 720}}, Case{0, 0, {320, 240}}}) {
        EXPECT_EQ(mp4_viewport_size(c.w, c.h), c.want) << c.w << "x" << c.h;
    }
    for (const auto [in, out] :
         {std::pair<int, int>{5, 10}, {240, 120}, {30, 30}, {0, 10}, {120, 120}})
        EXPECT_EQ(mp4_fps(static_cast<std::uint16_t>(in)), out) << in;
}

TEST(Mp4Args, HoldTheRawInputTheCodecAndAnAbsoluteOutputPath) {
    const std::vector<std::string> want = {
        "-y",     "-loglevel",   "error",    "-f",         "rawvideo",   "-pixel_format",
        "rgb24",  "-video_size", "1280x720", "-framerate", "30",         "-i",
        "pipe:0", "-c:v",        "libx264",  "-pix_fmt",   "yuv420p",    "-preset",
        "medium", "-crf",        "18",       "-movflags",  "+faststart", "/data/x.mp4"};
    EXPECT_EQ(mp4_encoder_args({1280, 720}, 30, mp4_h264_args(), "/data/x.mp4"), want);
    const std::vector<std::string> fallback = {"-c:v", "mpeg4", "-pix_fmt", "yuv420p", "-q:v", "3"};
    EXPECT_EQ(mp4_fallback_args(), fallback);
    // A relative path that starts with '-' would read as an option.
    const std::string out =
        mp4_encoder_args({320, 240}, 10, mp4_fallback_args(), "-i/x.mp4").back();
    EXPECT_EQ(out, (fs::current_path() / "-i/x.mp4").lexically_normal().string());
    BakedAnimation a;
    a.name = "../Heat: 60°/rod";
    a.is_3d = true;
    EXPECT_EQ(mp4_file_name(a, 1700000000), "Heat__60__rod_3d_1700000000.mp4");
}

// A small 2D animation the default camera sees: the impact scene's frame,
// shifted a little each frame.
BakedAnimation small_animation_2d(std::size_t frames, std::uint16_t fps = 30) {
    BakedAnimation a;
    a.name = "Fake run";
    a.fps = fps;
    a.dx = 0.35f;
    const BakedFrame base = testing::impact_frame_2d();
    for (std::size_t k = 0; k < frames; ++k) {
        BakedFrame f = base;
        for (BakedParticle& p : f.particles) p.x += 0.3f * static_cast<float>(k);
        f.time_us = 2.5f * static_cast<float>(k);
        a.frames.push_back(std::move(f));
    }
    return a;
}

Mp4View view_of(const BakedAnimation& a) {
    Mp4View v;
    // The centre of the first frame's particles, at a zoom that shows them.
    glm::vec2 sum{0, 0};
    for (const BakedParticle& p : a.frames[0].particles) sum += glm::vec2{p.x, p.y};
    v.camera_2d.pan =
        sum / static_cast<float>(std::max<std::size_t>(a.frames[0].particles.size(), 1));
    v.camera_2d.zoom = 8.0f;
    return v;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The fake: every call appends "CALL" and its arguments one a line to
// calls.log; with FAKE_FLOOD it first writes 1 MB to standard error; with
// FAKE_NO_H264 an H.264 call fails at once without reading its input; with
// FAKE_HANG=read it hangs without reading; it then counts its input into
// bytes.log, hangs there with FAKE_HANG=exit, and exits with FAKE_STATUS (0
// if unset), after a last line on standard error when failing.
constexpr char FAKE_FFMPEG[] = R"(#!/bin/sh
dir=$(/usr/bin/dirname "$0")
{ echo CALL; for a in "$@"; do printf '%s\n' "$a"; done; } >> "$dir/calls.log"
if [ -n "$FAKE_FLOOD" ]; then /usr/bin/head -c 1048576 /dev/zero | /usr/bin/tr '\0' 'e' >&2; echo >&2; fi
case " $* " in *" libx264 "*) h264=1 ;; *) h264= ;; esac
if [ -n "$h264" ] && [ -n "$FAKE_NO_H264" ]; then echo "Unknown encoder 'libx264'" >&2; exit 1; fi
if [ "$FAKE_HANG" = read ]; then exec /usr/bin/sleep 1000; fi
/usr/bin/wc -c | /usr/bin/tr -d ' ' >> "$dir/bytes.log"
if [ "$FAKE_HANG" = exit ]; then exec /usr/bin/sleep 1000; fi
status=${FAKE_STATUS:-0}
if [ "$status" != 0 ]; then echo "fake encoder gave up" >&2; fi
exit "$status"
)";

class FakeEncoder : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        bin_ = home_ / "bin";
        fs::create_directories(bin_);
        std::ofstream(bin_ / "ffmpeg") << FAKE_FFMPEG;
        fs::permissions(bin_ / "ffmpeg", fs::perms::owner_all);
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
        for (const char* v : {"FAKE_FLOOD", "FAKE_NO_H264", "FAKE_STATUS", "FAKE_HANG"})
            ::unsetenv(v);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        TempHome::TearDown();
    }
    // The argument lists of the calls so far.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(read_text(bin_ / "calls.log"));
        for (std::string line; std::getline(in, line);) {
            if (line == "CALL") {
                out.emplace_back();
            } else if (!out.empty()) {
                out.back().push_back(line);
            }
        }
        return out;
    }
    std::vector<std::size_t> byte_counts() const {
        std::vector<std::size_t> out;
        std::istringstream in(read_text(bin_ / "bytes.log"));
        for (std::size_t n; in >> n;) out.push_back(n);
        return out;
    }
    // Runs the export with a deadline, so a deadlock fails the test rather
    // than hanging it.
    Mp4Report run(const BakedAnimation& a, Mp4Size size, const EncoderLimits& limits = {}) {
        auto job = std::async(std::launch::async,
                              [&] { return export_mp4_report(&a, size, view_of(a), limits); });
        if (job.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the export did not finish within 60 s";
            std::_Exit(1);
        }
        return job.get();
    }
    fs::path bin_;
    std::string old_path_;
};

TEST_F(FakeEncoder, GetsTheArgumentsAndEveryFrameAsRawRgb) {
    const BakedAnimation a = small_animation_2d(3, 5);
    const Mp4Report r = run(a, {320, 240});
    EXPECT_EQ(r.attempts, 1);
    const auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].size(), 24u);
    EXPECT_EQ(c[0][8], "320x240");
    EXPECT_EQ(c[0][10], "10");  // fps 5 is raised to 10
    EXPECT_EQ(c[0][14], "libx264");
    const fs::path out = c[0].back();
    EXPECT_TRUE(out.is_absolute());
    EXPECT_EQ(out.parent_path(), data_dir("captures"));
    EXPECT_EQ(out.filename().string().rfind("Fake_run_2d_", 0), 0u) << out;
    ASSERT_EQ(byte_counts(), std::vector<std::size_t>{320 * 240 * 3 * 3});
    EXPECT_EQ(r.toast, "Exported MP4 (320x240, 3f @ 10fps): " + out.string());
}

TEST_F(FakeEncoder, FallsBackToMpeg4AfterAnH264FailureAndSurvivesTheBrokenPipe) {
    // The fake exits without reading: the frames meet a closed pipe, which
    // must come back as an error, not as a signal that ends the test.
    ::setenv("FAKE_NO_H264", "1", 1);
    const BakedAnimation a = small_animation_2d(4);
    const Mp4Report r = run(a, {640, 480});
    EXPECT_EQ(r.attempts, 2);
    const auto c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0][14], "libx264");
    EXPECT_EQ(c[1][14], "mpeg4");
    EXPECT_EQ(c[0].back(), c[1].back());
    EXPECT_EQ(byte_counts(), std::vector<std::size_t>{640 * 480 * 3 * 4});
    EXPECT_EQ(r.toast.rfind("Exported MP4 (640x480, 4f @ 30fps): ", 0), 0u) << r.toast;
}

TEST_F(FakeEncoder, ReportsTheSecondFailureWithTheEncodersLastWords) {
    ::setenv("FAKE_STATUS", "3", 1);
    ::setenv("FAKE_FLOOD", "1", 1);
    const Mp4Report r = run(small_animation_2d(2), {320, 240});
    EXPECT_EQ(r.attempts, 2);
    EXPECT_EQ(calls().size(), 2u);
    // Its 1 MB of chatter is cut to its end; the last line closes the text.
    const std::string head = "MP4 export failed: ffmpeg exited with 3: ";
    ASSERT_EQ(r.toast.rfind(head, 0), 0u) << r.toast.substr(0, 200);
    EXPECT_LE(r.toast.size(), head.size() + ENCODER_STDERR_KEEP * 2);
    EXPECT_EQ(r.toast.substr(r.toast.size() - 20), "fake encoder gave up");
}

TEST_F(FakeEncoder, AnEncoderThatFloodsStandardErrorBeforeReadingDoesNotHang) {
    // 1 MB on standard error before it reads a byte: far more than a pipe
    // holds, so unless it is read while frames go out both sides block.
    ::setenv("FAKE_FLOOD", "1", 1);
    const Mp4Report r = run(small_animation_2d(3), {1280, 720});
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(byte_counts(), std::vector<std::size_t>{1280 * 720 * 3 * 3});
    EXPECT_EQ(r.toast.rfind("Exported MP4 (1280x720, 3f", 0), 0u) << r.toast.substr(0, 200);
}

TEST_F(FakeEncoder, AHungEncoderFailsTheExportWithinItsLimitsAndIsEnded) {
    // Hung while frames go out, and hung after taking them all. Either way
    // the fallback is tried once and hangs the same way: it is its reason
    // that is shown, after two bounded waits, with no child left.
    struct Case {
        const char* hang;
        std::string toast;
    };
    for (const Case& c :
         {Case{"read",
               "MP4 export failed: ffmpeg pipe error: ffmpeg stopped reading frames for "
               "200 ms ()"},
          Case{"exit",
               "MP4 export failed: ffmpeg wait failed: ffmpeg did not exit within 300 ms "
               "of its input closing"}}) {
        SCOPED_TRACE(c.hang);
        fs::remove(bin_ / "calls.log");
        ::setenv("FAKE_HANG", c.hang, 1);
        const std::set<std::string> fds = open_fds();
        const Clock::time_point t0 = Clock::now();
        // Frames of 230 KB: more than a pipe holds, so the first one stalls.
        const Mp4Report r = run(small_animation_2d(3), {320, 240}, short_limits(300ms));
        EXPECT_LT(since(t0), 10s);
        EXPECT_EQ(r.toast, c.toast);
        EXPECT_EQ(r.attempts, 2);
        EXPECT_EQ(calls().size(), 2u);
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left
        EXPECT_EQ(open_fds(), fds);
    }
}

TEST_F(FakeEncoder, AMissingEncoderIsTriedOnceAndNamed) {
    fs::remove(bin_ / "ffmpeg");
    ::setenv("PATH", bin_.c_str(), 1);  // nothing else to find it in
    const Mp4Report r = run(small_animation_2d(2), {320, 240});
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(r.toast, std::string("MP4 export failed: ") + MP4_NOT_FOUND);
}

TEST_F(FakeEncoder, AnEncoderThatCannotStartIsReportedAndRetried) {
    fs::permissions(bin_ / "ffmpeg", fs::perms::owner_read | fs::perms::owner_write);
    ::setenv("PATH", bin_.c_str(), 1);
    const Mp4Report r = run(small_animation_2d(2), {320, 240});
    EXPECT_EQ(r.attempts, 2);
    EXPECT_EQ(r.toast, "MP4 export failed: Failed to launch ffmpeg: Permission denied");
}

TEST_F(FakeEncoder, AHomeThatStartsWithADashStillGivesAnAbsoluteOutput) {
    const fs::path old_cwd = fs::current_path();
    fs::current_path(home_);
    ::setenv("HOME", "-i", 1);  // relative, and an ffmpeg option
    const Mp4Report r = run(small_animation_2d(2), {320, 240});
    fs::current_path(old_cwd);
    const auto c = calls();
    ASSERT_EQ(c.size(), 1u) << r.toast;
    const fs::path out = c[0].back();
    EXPECT_TRUE(out.is_absolute()) << out;
    EXPECT_EQ(out.parent_path(), (home_ / "-i/.local/share/quilm/captures").lexically_normal());
}

TEST_F(FakeEncoder, NoSourceAndAnEmptyAnimationAreReportedWithoutAnEncoder) {
    EXPECT_EQ(export_mp4_report(nullptr, {320, 240}, {}).toast,
              "Bake frames first (or run simulation to record timeline)");
    BakedAnimation empty;
    EXPECT_EQ(export_mp4_report(&empty, {320, 240}, {}).toast,
              "MP4 export failed: No baked frames available for MP4 export");
    EXPECT_TRUE(calls().empty());
}

TEST(EncoderProcess, LeavesNoChildAndNoInheritedPipeBehind) {
    // `cat` copies its input to the discarded output and exits when the
    // input closes; with an inherited write end it would wait forever.
    auto started = start_encoder("cat", {});
    ASSERT_TRUE(std::holds_alternative<EncoderProcess>(started));
    EncoderProcess p = std::get<EncoderProcess>(started);
    const std::vector<std::uint8_t> bytes(300000, 7);
    const SigpipeBlock block;
    EXPECT_EQ(write_to_encoder(p, bytes), "");
    const EncoderExit e = finish_encoder(p);
    EXPECT_TRUE(e.waited);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left
}

TEST(EncoderProcess, AnEncoderThatStopsReadingIsEndedWithinTheStallLimit) {
    // One goes on SIGTERM; the other ignores it and needs SIGKILL.
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int signal;
    };
    for (const Case& c : {Case{"sleep", {"1000"}, SIGTERM},
                          Case{"sh", {"-c", "trap '' TERM; exec sleep 1000"}, SIGKILL}}) {
        SCOPED_TRACE(c.program);
        const std::set<std::string> fds = open_fds();
        auto started = start_encoder(c.program, c.args, short_limits());
        ASSERT_TRUE(std::holds_alternative<EncoderProcess>(started));
        EncoderProcess p = std::get<EncoderProcess>(started);
        const pid_t pid = p.pid;
        ASSERT_TRUE(becomes(pid, "sleep"));
        const SigpipeBlock block;
        const std::vector<std::uint8_t> bytes(1 << 20, 7);  // far more than a pipe holds
        Clock::time_point t0 = Clock::now();
        EXPECT_EQ(write_to_encoder(p, bytes), c.program + " stopped reading frames for 200 ms");
        EXPECT_GE(since(t0), 200ms);
        EXPECT_LT(since(t0), 3s);
        // Ended at once, without waiting out the 20 s finish limit.
        t0 = Clock::now();
        const EncoderExit e = finish_encoder(p);
        EXPECT_LT(since(t0), 3s);
        EXPECT_TRUE(e.waited) << e.wait_error;
        EXPECT_TRUE(e.ended);
        EXPECT_EQ(e.status, 128 + c.signal);
        EXPECT_TRUE(child_gone(pid));
        EXPECT_EQ(p.pid, -1);
        EXPECT_EQ(open_fds(), fds);
    }
}

TEST(EncoderProcess, FinishingWaitsForALateExitButEndsOneThatOutlivesTheLimit) {
    const SigpipeBlock block;
    const std::set<std::string> fds = open_fds();
    {
        // Reads nothing and takes its time: inside the limit that is fine.
        auto started =
            start_encoder("sh", {"-c", "sleep 0.3; echo late >&2; exit 4"}, short_limits(5s));
        ASSERT_TRUE(std::holds_alternative<EncoderProcess>(started));
        EncoderProcess p = std::get<EncoderProcess>(started);
        const EncoderExit e = finish_encoder(p);
        EXPECT_TRUE(e.waited);
        EXPECT_FALSE(e.ended);
        EXPECT_EQ(e.status, 4);
        EXPECT_EQ(e.stderr_text, "late");
    }
    {
        // Takes the bytes (they fit in the pipe) and never exits.
        auto started = start_encoder("sh", {"-c", "exec sleep 1000"}, short_limits(300ms));
        ASSERT_TRUE(std::holds_alternative<EncoderProcess>(started));
        EncoderProcess p = std::get<EncoderProcess>(started);
        const pid_t pid = p.pid;
        EXPECT_EQ(write_to_encoder(p, std::vector<std::uint8_t>(1000, 7)), "");
        const Clock::time_point t0 = Clock::now();
        const EncoderExit e = finish_encoder(p);
        EXPECT_GE(since(t0), 300ms);
        EXPECT_LT(since(t0), 3s);
        EXPECT_FALSE(e.waited);
        EXPECT_TRUE(e.ended);
        EXPECT_EQ(e.wait_error, "sh did not exit within 300 ms of its input closing");
        EXPECT_TRUE(child_gone(pid));
    }
    {
        // Exits at once but leaves a process holding its standard error: its
        // exit is the end, not the pipe's.
        auto started = start_encoder("sh", {"-c", "sleep 5 & echo bye >&2"}, short_limits());
        ASSERT_TRUE(std::holds_alternative<EncoderProcess>(started));
        EncoderProcess p = std::get<EncoderProcess>(started);
        const Clock::time_point t0 = Clock::now();
        const EncoderExit e = finish_encoder(p);
        EXPECT_LT(since(t0), 2s);
        EXPECT_TRUE(e.waited);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.stderr_text, "bye");
    }
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left
    EXPECT_EQ(open_fds(), fds);
}

TEST(EncoderProcess, StandardErrorIsDecodedWithReplacementAndTrimmed) {
    EXPECT_EQ(utf8_with_replacement("ok \xFF\xC3\xA9"), "ok \xEF\xBF\xBD\xC3\xA9");
    auto started = start_encoder("sh", {"-c", "printf '  bad \\377 end \\n\\n' >&2; exit 2"});
    ASSERT_TRUE(std::holds_alternative<EncoderProcess>(started));
    EncoderProcess p = std::get<EncoderProcess>(started);
    const EncoderExit e = finish_encoder(p);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.stderr_text, "bad \xEF\xBF\xBD end");
}

// The real encoder. Its file is read back by ffprobe; the first frame,
// decoded again, is compared with the rasteriser's own picture.
class RealEncoder : public testing::TempHome {};

TEST_F(RealEncoder, WritesAnH264FileFfprobeReadsBack) {
    if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") != 0)
        GTEST_SKIP() << "no ffmpeg with libx264 on this machine (scripts/deps.sh installs it)";
    const BakedAnimation a = small_animation_2d(12, 24);
    const Mp4View view = view_of(a);
    const Mp4Report r = export_mp4_report(&a, {320, 240}, view);
    ASSERT_EQ(r.toast.rfind("Exported MP4 (320x240, 12f @ 24fps): ", 0), 0u) << r.toast;
    const std::string path = r.toast.substr(r.toast.find(": ") + 2);

    BakedCanvas canvas;
    canvas.render_2d(a.frames[0].particles, view.camera_2d, 320, 240, a.dx, view.show_starfield);
    std::vector<std::uint8_t> rgb;
    for (const Rgba8& p : canvas.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    const std::string ref = testing::scratch_path("first_frame.rgb");
    testing::write_bytes(ref, rgb);
    testing::look_png("mp4_first_frame", canvas.pixels, 320, 240);
    std::string output;
    EXPECT_EQ(testing::run_checker(testing::python() + " '" + testing::script("mp4_check.py") +
                                       "' '" + path + "' h264 320 240 12 24 '" + ref + "'",
                                   output),
              0)
        << output;
    std::remove(ref.c_str());
}

TEST_F(RealEncoder, Writes3DFramesAtTheViewportSize) {
    if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") != 0)
        GTEST_SKIP() << "no ffmpeg with libx264 on this machine (scripts/deps.sh installs it)";
    BakedAnimation a = testing::struck_plate_3d();
    a.fps = 240;  // encoded at 120
    while (a.frames.size() < 3) a.frames.push_back(a.frames.back());
    Mp4View view;
    view.camera_3d = Camera3D{{0, 0, 4}, 0.6f, 0.3f, 60.0f, 50.0f};
    const Mp4Size size = mp4_viewport_size(1023, 481);
    const Mp4Report r = export_mp4_report(&a, size, view);
    ASSERT_EQ(r.toast.rfind("Exported MP4 (1022x480, ", 0), 0u) << r.toast;
    const std::string path = r.toast.substr(r.toast.find(": ") + 2);
    EXPECT_NE(path.find("_3d_"), std::string::npos);
    std::string output;
    EXPECT_EQ(testing::run_checker(testing::python() + " '" + testing::script("mp4_check.py") +
                                       "' '" + path + "' h264 1022 480 " +
                                       std::to_string(a.frames.size()) + " 120",
                                   output),
              0)
        << output;
}

}  // namespace
}  // namespace quilm
