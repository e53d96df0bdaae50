// The capture commands: which image and name a screenshot takes, the PNG
// export and its refusals read back by pngcheck and Pillow, the live GIF
// hook's step rule (including a world that went back), the automatic save
// at 120 frames of changing size, the replay GIFs of both dimensions read
// back by Pillow, and the messages of every outcome.
#include "record/captures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "baked_frames.hpp"
#include "image_checks.hpp"
#include "scene/temp_home.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;
using analysis::GifFrame;

// Its label, "13. Empty Continuum Space", is 25 characters long, so file names built from it also
// show where the prefix is cut: at 24 characters the final "e" of "Space" is lost.
constexpr ScenarioPreset EMPTY = ScenarioPreset::EmptySpace;

// A folder that is missing or cannot be opened reads as empty: with an error code the iterator
// starts at its end instead of throwing. Tests that expect nothing to be written therefore pass
// whether or not the folder was created.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
    return out;
}

// The path at the end of a success message, after its prefix.
std::string path_after(const std::string& toast, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test. It is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(toast.rfind(prefix, 0), 0u) << toast;
    // A message no longer than the prefix gives an empty path, where substr past the end would
    // throw and hide the failure reported above.
    return toast.size() > prefix.size() ? toast.substr(prefix.size()) : std::string();
}

// The three sources have different sizes (80x70 baked, 30x20 flat, 40x10 for 3D), so the size of
// the returned image is enough to tell which one was picked.
TEST(Captures, TheScreenshotTakesTheShownImageAndItsName) {
    BakedCanvas baked;
    baked.render_2d({}, Camera2D{}, 80, 70, 0.35f, false);
    PixelCanvas view_2d;
    view_2d.pixels.assign(30 * 20, Rgba8{});
    view_2d.width = 30;
    view_2d.height = 20;
    PixelCanvas3D view_3d;
    view_3d.pixels.assign(40 * 10, Rgba8{});
    view_3d.width = 40;
    view_3d.height = 10;
    // Playback takes the baked canvas whatever dim_3d says. In the other two modes dim_3d alone
    // chooses between the views.
    const struct {
        RunMode mode;
        bool dim_3d;
        std::size_t w, h;
    } cases[] = {{RunMode::Playback, false, 80, 70}, {RunMode::Playback, true, 80, 70},
                 {RunMode::Live, false, 30, 20},     {RunMode::Live, true, 40, 10},
                 {RunMode::Staging, true, 40, 10},   {RunMode::Staging, false, 30, 20}};
    for (const auto& k : cases) {
        const ImageRef img = shown_image(k.mode, k.dim_3d, baked, view_2d, view_3d);
        EXPECT_EQ(img.width, k.w);
        EXPECT_EQ(img.height, k.h);
        EXPECT_EQ(img.pixels.size(), k.w * k.h);
    }
    // The animation's name counts only in Playback and only when there is one. The last case
    // passes an animation in Live mode and still expects the preset's label, so the mode decides
    // and not the pointer.
    BakedAnimation anim;
    anim.name = "Baked run";
    EXPECT_EQ(capture_name(RunMode::Playback, &anim, ScenarioPreset::HeatVsRhaArmor), "Baked run");
    EXPECT_EQ(capture_name(RunMode::Playback, nullptr, EMPTY), "13. Empty Continuum Space");
    EXPECT_EQ(capture_name(RunMode::Live, &anim, ScenarioPreset::HeatVsRhaArmor),
              "1. HEAT Shaped-Charge vs RHA Armor (Munroe Jet)");
}

using CapturesOnDisk = testing::TempHome;

TEST_F(CapturesOnDisk, PngCaptureIsReadBackByPngcheckAndPillow) {
    const BakedFrame frame = testing::impact_frame_2d();
    BakedCanvas canvas;
    canvas.render_2d(frame.particles, {{-2.0f, 1.0f}, 22.0f}, 700, 450, 0.35f, true);
    // The image refers to the canvas's own pixels, and the same canvas is read again below for the
    // expected bytes, so it must not be rendered anew in between.
    const std::string toast =
        export_png_now({canvas.pixels, canvas.width, canvas.height}, std::string(EMPTY.label()));
    const fs::path path = path_after(toast, "Saved PNG capture: ");
    EXPECT_EQ(path.parent_path(), data_dir("captures"));
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("13__Empty_Continuum_Spac_[0-9]+\\.png")))
        << path;
    ASSERT_TRUE(fs::is_regular_file(path));
    // The exact size follows from stored, uncompressed deflate blocks: signature 8, IHDR 25, IDAT
    // framing 12, zlib header 2, then 450 rows of one filter byte and 3 * 700 colour bytes, which
    // is 945450. A stored block holds at most 65535 bytes, so that takes 15 blocks with 5 header
    // bytes each, followed by Adler-32 (4) and IEND (12). A change of compression or colour type
    // breaks this line first.
    EXPECT_EQ(fs::file_size(path), 8 + 25 + 12 + 2 + (3 * 700 + 1) * 450 + 5 * 15 + 4 + 12);

    std::string log;
    EXPECT_EQ(testing::run_checker("pngcheck -v '" + path.string() + "'", log), 0) << log;
    EXPECT_NE(log.find("No errors detected"), std::string::npos) << log;
    // The reference is raw RGB in the canvas's row order with alpha dropped, matching the three
    // bytes per pixel in the file. It carries no size of its own, so the script is given 700 and
    // 450.
    std::vector<std::uint8_t> rgb;
    for (const Rgba8& p : canvas.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    const std::string expect = (home_ / "expect.rgb").string();
    testing::write_bytes(expect, rgb);
    EXPECT_EQ(testing::run_checker(testing::python() + " '" + testing::script("png_check.py") +
                                       "' '" + path.string() + "' '" + expect + "' 700 450",
                                   log),
              0)
        << log;
}

TEST_F(CapturesOnDisk, PngRefusalsNameTheReasonAndWriteNothing) {
    // There are exactly 100 pixels, so a 10x11 image is one row short. The other cases have a zero
    // side, or a 5x5 size with no pixels at all. Each must be refused before anything reaches the
    // disk.
    const std::vector<Rgba8> px(10 * 10);
    const struct {
        ImageRef image;
    } empty_cases[] = {{{{}, 0, 0}}, {{px, 0, 10}}, {{px, 10, 0}}, {{px, 10, 11}}, {{{}, 5, 5}}};
    for (const auto& k : empty_cases)
        EXPECT_EQ(export_png_now(k.image, "x"), "PNG export failed: Viewport buffer is empty");
    EXPECT_TRUE(files_in(data_dir("captures")).empty());

    // The captures folder cannot be made: a file stands in its place.
    put_file("", "captures", "not a folder");
    // Everything below relies on the blocked folder. If the file were not in place the exports
    // could succeed, so the test stops here.
    ASSERT_TRUE(fs::is_regular_file(data_dir("captures")));
    const std::string toast = export_png_now({px, 10, 10}, "x");
    // The reason after the prefix may come from the system and differ between machines, so only
    // the prefix and a non-empty remainder are checked.
    EXPECT_EQ(toast.rfind("PNG export failed: ", 0), 0u) << toast;
    EXPECT_GT(toast.size(), std::string("PNG export failed: ").size());
    // The first toggle starts the recording. One frame is then pushed by hand, so the second
    // toggle gets past the check for an empty recording and fails at the disk instead. The last
    // comparison rules out the no-frames message, which has the same prefix.
    LiveGifCapture live;
    toggle_or_save_gif_now(live, EMPTY);
    live.gif_frames.push_back(analysis::quantize_rgba_downsampled(px, 10, 10, 520));
    const std::string gif = toggle_or_save_gif_now(live, EMPTY);
    EXPECT_EQ(gif.rfind("GIF export failed: ", 0), 0u) << gif;
    EXPECT_NE(gif, "GIF export failed: No frames recorded for GIF export");
}

// A frame is due when the step is at least 4 past the last one taken, or below it. Only an
// unpaused Live call may take one.
TEST(Captures, LiveFramesAreTakenEveryFourStepsAndAtOnceWhenTheWorldWentBack) {
    const std::vector<Rgba8> px(64 * 64, Rgba8{200, 0, 0, 255});
    const ImageRef img{px, 64, 64};
    struct Call {
        RunMode mode;
        bool paused;
        std::uint64_t step;
        bool captured;
    };
    // The calls share one recorder, so their order matters. Step 20 is refused three times while
    // paused or in another mode and then taken, because those refusals leave the last step at 8.
    // Step 6 lies below 20 and is taken at once, which makes 10 the next one due.
    const Call calls[] = {
        {RunMode::Live, false, 0, false},  // 0 is not 4 past the start
        {RunMode::Live, false, 3, false},
        {RunMode::Live, false, 4, true},
        {RunMode::Live, false, 7, false},
        {RunMode::Live, false, 8, true},
        {RunMode::Live, true, 20, false},  // paused
        {RunMode::Staging, false, 20, false},
        {RunMode::Playback, false, 20, false},
        {RunMode::Live, false, 20, true},
        {RunMode::Live, false, 6, true},  // a branch back in time
        {RunMode::Live, false, 7, false},
        {RunMode::Live, false, 10, true},
        {RunMode::Live, false, 0, true},  // a reset
        {RunMode::Live, false, 2, false},
    };
    LiveGifCapture cap;
    // Not recording: nothing at all.
    EXPECT_FALSE(capture_live_gif_frame(cap, RunMode::Live, false, 100, img, EMPTY));
    // Step 100 would be due under the step rule, so the empty list shows that nothing is taken
    // before the first toggle.
    EXPECT_TRUE(cap.gif_frames.empty());
    EXPECT_EQ(toggle_or_save_gif_now(cap, EMPTY),
              "Recording live viewport GIF (up to 120 frames)...");
    std::size_t frames = 0;
    std::uint64_t last = 0;
    for (const Call& c : calls) {
        // The return value is the message of an automatic save, not a sign that a frame was taken.
        // Whether one was taken shows in the frame count and the last step.
        EXPECT_FALSE(capture_live_gif_frame(cap, c.mode, c.paused, c.step, img, EMPTY));
        frames += c.captured;
        if (c.captured) last = c.step;
        EXPECT_EQ(cap.gif_frames.size(), frames) << "step " << c.step;
        EXPECT_EQ(cap.gif_last_step, last) << "step " << c.step;
    }
    EXPECT_EQ(cap.gif_frames.back().indices[0], analysis::gif_palette_index(200, 0, 0));
}

// The failed save still ends the recording, so the next toggle starts a new one rather than trying
// to save again.
TEST_F(CapturesOnDisk, SavingWithNoFramesFailsAndStopsTheRecording) {
    LiveGifCapture cap;
    toggle_or_save_gif_now(cap, EMPTY);
    EXPECT_EQ(toggle_or_save_gif_now(cap, EMPTY),
              "GIF export failed: No frames recorded for GIF export");
    EXPECT_FALSE(cap.gif_recording);
    EXPECT_TRUE(files_in(data_dir("captures")).empty());
}

// A live recording through a window resize: frames of two sizes, the
// second taller, saved by the 120th frame within the same call.
TEST_F(CapturesOnDisk, LiveRecordingSavesItselfAt120FramesAndPillowReadsItBack) {
    const BakedFrame frame = testing::impact_frame_2d();
    BakedCanvas canvas;
    LiveGifCapture cap;
    // Three toggles: start, a save that fails for lack of frames and stops, and start again. The
    // recording is therefore on when the loop begins.
    toggle_or_save_gif_now(cap, EMPTY);
    cap.gif_last_step = 37;  // left over from an earlier run: a fresh start resets it
    toggle_or_save_gif_now(cap, EMPTY);
    toggle_or_save_gif_now(cap, EMPTY);
    ASSERT_TRUE(cap.gif_recording);
    // The frames alone would not reveal a leftover 37: the first step, 5, would then count as
    // going back and be taken anyway. Hence the direct check.
    EXPECT_EQ(cap.gif_last_step, 0u);

    // Copies of the frames as they were taken, to compare with the decoded file after the recorder
    // has emptied its own list.
    std::vector<GifFrame> given;
    std::optional<std::string> toast;
    std::uint64_t step = 0;
    for (int k = 0; k < 120; ++k) {
        // No message may appear before the 120th call. One coming early stops the test at the next
        // pass.
        ASSERT_FALSE(toast) << k;
        const bool big = k >= 60;
        // The camera pans 0.1 per frame, so neighbouring frames show different views and a lost or
        // swapped one can be noticed.
        const Camera2D cam{{-6.0f + 0.1f * static_cast<float>(k), 1.0f}, 18.0f};
        canvas.render_2d(frame.particles, cam, big ? 800 : 600, big ? 600 : 300, 0.35f, true);
        // Five steps are more than the four required, so each call takes a frame and 120 calls
        // give 120 frames.
        step += 5;
        toast = capture_live_gif_frame(cap, RunMode::Live, false, step,
                                       {canvas.pixels, canvas.width, canvas.height}, EMPTY);
        // The call that returns the message has already saved and cleared the list, so its frame
        // cannot be read back. It is quantised again from the same canvas at the same width limit
        // of 520.
        if (!toast) given.push_back(cap.gif_frames.back());
        if (toast) {
            given.push_back(analysis::quantize_rgba_downsampled(canvas.pixels, canvas.width,
                                                                canvas.height, 520));
        }
    }
    ASSERT_TRUE(toast);
    EXPECT_FALSE(cap.gif_recording);
    EXPECT_TRUE(cap.gif_frames.empty());
    // Both sizes are reduced to 520 columns with their aspect kept: 300 * 520 / 600 = 260 rows at
    // first, and 600 * 520 / 800 = 390 after the resize.
    EXPECT_EQ(given.front().width, 520);
    EXPECT_EQ(given.front().height, 260);
    EXPECT_EQ(given.back().height, 390);
    const fs::path path = path_after(*toast, "Saved GIF (120 frames): ");
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("13__Empty_Continuum_Spac_[0-9]+\\.gif")))
        << path;
    std::string log;
    EXPECT_EQ(testing::check_gif(path.string(), given, GIF_LIVE_DELAY, log), 0) << log;

    // Stopped: frames are not taken again until the next toggle.
    EXPECT_FALSE(capture_live_gif_frame(cap, RunMode::Live, false, step + 50,
                                        {canvas.pixels, canvas.width, canvas.height}, EMPTY));
    // The step was 50 past the last one, so only the stopped recording explains the empty list.
    EXPECT_TRUE(cap.gif_frames.empty());
}

// The cases fit a step of n / max rounded down, but at least 1, with the list then cut at max. For
// 193 snapshots and 64 frames the step is 3, and the last index is 63 * 3 = 189, so the newest
// snapshots can be left out.
TEST(Captures, ReplayPicksEveryNthSnapshotFromTheFirst) {
    const struct {
        std::size_t n, max, count, step;
    } cases[] = {{100, 96, 96, 1}, {200, 96, 96, 2},        {10, 96, 10, 1},
                 {1, 64, 1, 1},    {64 * 3 + 1, 64, 64, 3}, {0, 96, 0, 1}};
    for (const auto& k : cases) {
        const std::vector<std::size_t> idx = replay_gif_indices(k.n, k.max);
        ASSERT_EQ(idx.size(), k.count) << k.n;
        for (std::size_t i = 0; i < idx.size(); ++i) EXPECT_EQ(idx[i], i * k.step);
        // An empty recording gives no indices, and back() on an empty vector is undefined.
        if (!idx.empty()) {
            EXPECT_LT(idx.back(), k.n);
        }
    }
}

TEST_F(CapturesOnDisk, ReplayGifsOfBothDimensionsAreReadBackByPillow) {
    ReplayGifView view;
    view.camera_2d = {{-2.0f, 1.0f}, 14.0f};
    view.camera_3d = {{2, 0, 0}, 0.56f, 0.34f, 92, 42};

    ContinuumWorld w2 = testing::impact_scene();
    TimelineRecorder t2;
    // The particles are moved by hand instead of by the solver, which keeps the test quick and
    // makes the snapshots differ. The clock advances too, and the count of 12 checked below shows
    // that each call was recorded.
    for (int k = 0; k < 12; ++k) {
        for (std::size_t i = 0; i < w2.size(); ++i) w2.pos[i] += 2.0f * w2.vel[i];
        w2.time += 1.0f;
        t2.maybe_record(w2);
    }
    World3DBuildResult built =
        build_world_3d_from_scene(preset_to_scene(ScenarioPreset::HeatVsRhaArmor), 1.0f);
    // A reference into the build result, so the result has to outlive all uses of this world.
    ContinuumWorld3D& w3 = built.world;
    TimelineRecorder3D t3;
    for (int k = 0; k < 5; ++k) {
        for (std::size_t i = 0; i < w3.size(); ++i) w3.pos[i].x += 1.5f;
        w3.time += 2.0f;
        t3.maybe_record(w3);
    }
    // The frame counts and messages below assume these numbers, so the test stops if the recorders
    // skipped a snapshot.
    ASSERT_EQ(t2.size(), 12u);
    ASSERT_EQ(t3.size(), 5u);
    const ContinuumWorld3D empty3(1.0f);
    const TimelineRecorder3D none3;
    const TimelineRecorder none2;

    const struct {
        bool dim_3d;
        std::size_t frames;
        std::string prefix;
    } cases[] = {{false, 12, "Exported Replay GIF (12 frames): "},
                 {true, 5, "Exported 3D Replay GIF (5 frames): "}};
    for (const auto& k : cases) {
        // The expected frames come from the same functions with the same view as the export is
        // given. The decoded file must match them, which ties the written GIF to the snapshots.
        const std::vector<GifFrame> frames =
            k.dim_3d ? replay_gif_frames_3d(t3, w3, view) : replay_gif_frames_2d(t2, w2, view);
        ASSERT_EQ(frames.size(), k.frames);
        for (const GifFrame& f : frames) {
            EXPECT_EQ(f.width, 480);
            EXPECT_EQ(f.height, 300);
        }
        // Different first and last frames show that the snapshots are drawn, and not one
        // unchanging world over and over.
        EXPECT_NE(frames.front().indices, frames.back().indices);
        const std::string toast =
            export_replay_gif_now(k.dim_3d, t2, t3, w2, w3, view, ScenarioPreset::HeatVsRhaArmor);
        const fs::path path = path_after(toast, k.prefix);
        // The label is cut to 24 characters, which ends exactly after "vs". The underscore that
        // follows separates the number.
        EXPECT_TRUE(std::regex_match(path.filename().string(),
                                     std::regex("1__HEAT_Shaped_Charge_vs_[0-9]+\\.gif")))
            << path;
        std::string log;
        EXPECT_EQ(testing::check_gif(path.string(), frames, REPLAY_GIF_DELAY, log), 0) << log;
    }
    // In both refusals the recorder of the other dimension does hold snapshots, so the chosen
    // dimension alone decides, and each has its own message.
    EXPECT_EQ(export_replay_gif_now(false, none2, t3, w2, w3, view, EMPTY),
              "No timeline keyframes recorded yet");
    EXPECT_EQ(export_replay_gif_now(true, t2, none3, w2, empty3, view, EMPTY),
              "No 3D timeline keyframes recorded yet");

    // The exports above left files in the folder, and remove deletes a directory only when it is
    // empty. The paths were collected in a vector first, so no directory iterator is open while
    // they are deleted.
    for (const auto& p : files_in(data_dir("captures"))) fs::remove(p);
    fs::remove(data_dir("captures"));
    put_file("", "captures", "not a folder");
    const std::string failed = export_replay_gif_now(false, t2, t3, w2, w3, view, EMPTY);
    EXPECT_EQ(failed.rfind("Replay GIF export failed: ", 0), 0u) << failed;
}

}  // namespace
}  // namespace quilm
