// The application's bake and replay commands and the export card's logic,
// without a window: a bake started from the staged scene or the live run,
// its bounds, its completion into playback (with the MP4 export asked for
// instead of the report), a replay loaded and framed even when its
// particles are not finite, every refusal of the reader leaving the
// animation, run mode and tab as they were, the card's enabling, its cached
// line and its player button.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/engine_steps.hpp"
#include "app/export_card.hpp"
#include "app/frame_stepping.hpp"
#include "app_fixture.hpp"
#include "record/replay.hpp"
#include "scene/scenarios.hpp"

namespace quilm {
namespace {

using test::AppCommands;

// An animation of `frames` frames of `n` particles on a short line.
BakedAnimation line_animation(std::size_t frames, std::size_t n, bool is_3d) {
    BakedAnimation a;
    a.name = "Line";
    a.dx = 0.35f;
    a.is_3d = is_3d;
    for (std::size_t f = 0; f < frames; ++f) {
        BakedFrame fr;
        // Frames are half a microsecond apart, so the times run 0, 0.5, 1.0 and so on.
        fr.time_us = 0.5f * static_cast<float>(f);
        // The particles are 0.3 apart along x: four of them lie at 0, 0.3, 0.6 and 0.9. With n = 0
        // the frames stay empty, for a test that puts in its own particles.
        for (std::size_t i = 0; i < n; ++i)
            fr.particles.push_back(
                {0.3f * static_cast<float>(i), 1.0f, is_3d ? 2.0f : 0.0f, 0x10FF8040u});
        a.frames.push_back(std::move(fr));
    }
    return a;
}

// Writes the bytes into the temporary folder and returns the path. The stream is a temporary that
// closes at the end of its statement, so the file is complete before the path is used; a second
// call with the same name overwrites it.
std::filesystem::path write_file(const std::vector<std::uint8_t>& bytes, const char* name) {
    const std::filesystem::path p = std::filesystem::temp_directory_path() / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
}

class BakeCommands : public AppCommands {
  protected:
    // Takes a started bake through to its end in a single call, including what the frame does on
    // completion: playback and an export that was asked for.
    void bake_to_end() {
        EngineSteps engines;
        // The manual clock stands still, so one frame bakes the whole run.
        advance_bake_in_frame(*app, engines);
    }
};

TEST_F(BakeCommands, EmptySceneStartsNothingAndSaysWhy) {
    app->start_bake(false);
    EXPECT_FALSE(app->bake_job);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Add targets or projectiles before baking");
}

// Requests outside the bounds are pulled to the nearest limit and not refused: frames to 2 up to
// 600, substeps to 1 up to 32. So 0 and 0 become 2 and 1, and 10000 and 100 become 600 and 32.
TEST_F(BakeCommands, BoundsOfFramesAndSubsteps) {
    stage(test::small_scene(1, 1));
    struct Case {
        std::size_t frames, substeps, want_frames, want_substeps;
    };
    for (const Case c : {Case{0, 0, 2, 1}, Case{1, 6, 2, 6}, Case{10000, 100, 600, 32}}) {
        app->bake_frames = c.frames;
        app->bake_substeps = c.substeps;
        // The job of the previous case is still unfinished here; starting again puts a new job
        // with the new counts in its place.
        app->start_bake(false);
        ASSERT_TRUE(app->bake_job);
        EXPECT_EQ(app->bake_job->frames_total, c.want_frames);
        EXPECT_EQ(app->bake_job->substeps_per_frame, c.want_substeps);
    }
    // The message names the bounded counts of the last case, not the ones requested.
    EXPECT_EQ(app->toast->text, "Baking 600 frames (32 substeps/f)...");
}

TEST_F(BakeCommands, LiveBakeCopiesTheRunAndPausesIt) {
    stage(test::small_scene(1, 1));
    app->launch();
    for (int k = 0; k < 3; ++k) app->advance_physics_steps(0.05f);
    // The run is set going explicitly, so the pause seen below can only come from starting the
    // bake.
    app->paused = false;
    const float t = app->world_2d.time;
    // A run still at time zero could not be told from a freshly built world, and the check of the
    // first frame's time would then prove nothing.
    ASSERT_GT(t, 0.0f);
    app->bake_frames = 3;
    app->start_bake(true);
    ASSERT_TRUE(app->bake_job);
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->toast->text, "Baking 3 frames (6 substeps/f) -> MP4...");
    // The first frame is recorded when the bake starts, before any stepping, and carries the live
    // run's time instead of zero.
    ASSERT_EQ(app->bake_job->animation.frames.size(), 1u);
    EXPECT_EQ(app->bake_job->animation.frames[0].time_us, t);
}

TEST_F(BakeCommands, CompletionPlaysAndRunsTheAskedExportInsteadOfTheReport) {
    stage(test::small_scene(1, 1));
    app->bake_frames = 3;
    app->bake_substeps = 1;
    // The second round starts with the first round's animation still installed, so it also covers
    // baking again after a finished bake.
    for (const bool export_after : {false, true}) {
        SCOPED_TRACE(export_after);
        // The tab is moved away in each round; otherwise the second round would find it on
        // Simulation already.
        app->active_tab = AppTab::Targets;
        app->start_bake(export_after);
        bake_to_end();
        EXPECT_FALSE(app->bake_job);
        ASSERT_TRUE(app->baked_animation);
        EXPECT_EQ(app->baked_animation->frames.size(), 3u);
        EXPECT_EQ(app->run_mode, RunMode::Playback);
        EXPECT_EQ(app->active_tab, AppTab::Simulation);
        ASSERT_TRUE(app->toast);
        if (export_after) {
            // The export's own outcome replaces the bake's report, whether
            // the machine's encoder wrote the file or is missing.
            EXPECT_NE(app->toast->text.find("MP4"), std::string::npos) << app->toast->text;
            // The text must not begin with the bake's own report, which the branch below expects
            // when no export was asked for.
            EXPECT_NE(app->toast->text.rfind("Baked ", 0), 0u) << app->toast->text;
        } else {
            EXPECT_EQ(app->toast->text.rfind("Baked 3 frames (", 0), 0u) << app->toast->text;
        }
    }
    // Each completed bake raises the generation by one, and there were two.
    EXPECT_EQ(app->bake_generation, 2u);
}

TEST_F(BakeCommands, LoadedReplayPlaysFramedEvenWithNonFinitePositions) {
    BakedAnimation a = line_animation(3, 4, true);
    const float inf = std::numeric_limits<float>::infinity();
    // Three kinds of unusable position: not a number, infinite, and finite but near the limit of a
    // float (about 3.4e38). The last passes a plain finiteness check, yet squaring it overflows to
    // infinity.
    a.frames[0].particles.push_back({std::nanf(""), 0, 0, 0});
    a.frames[0].particles.push_back({inf, -inf, inf, 0});
    a.frames[0].particles.push_back({3e38f, -3e38f, 3e38f, 0});
    const auto path = write_file(encode_qmv(a), "nonfinite.qmv");
    app->active_tab = AppTab::Targets;
    ASSERT_TRUE(app->load_qmv(path));
    EXPECT_EQ(app->run_mode, RunMode::Playback);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_TRUE(std::isfinite(app->camera_3d.distance));
    EXPECT_TRUE(std::isfinite(app->camera_3d.target.x) && std::isfinite(app->camera_3d.target.y) &&
                std::isfinite(app->camera_3d.target.z));
    EXPECT_EQ(app->toast->text.rfind("Loaded 3D Movable Replay 'Line' (3f, ", 0), 0u);

    // All positions unusable: the fit falls back to a finite view.
    BakedAnimation b = line_animation(1, 0, false);
    // The single frame was made empty, so this particle, with no usable x or y, is all the camera
    // fit has to go on.
    b.frames[0].particles = {{std::nanf(""), inf, 0, 0}};
    ASSERT_TRUE(app->load_qmv(write_file(encode_qmv(b), "nan2d.qmv")));
    EXPECT_TRUE(std::isfinite(app->camera_2d.pan.x) && std::isfinite(app->camera_2d.pan.y));
    // The zoom must be above zero as well as finite, since a zoom of zero would show nothing.
    EXPECT_TRUE(std::isfinite(app->camera_2d.zoom) && app->camera_2d.zoom > 0.0f);
}

// Every refusal of the reader: the previous animation, run mode and tab
// stay, a running bake is gone without its own message.
TEST_F(BakeCommands, RefusedReplayChangesNothingButTheBake) {
    std::vector<std::uint8_t> good = encode_qmv(line_animation(2, 3, false));
    // Each edit works on a fresh copy of the good file, so every case carries one fault and the
    // rest stays valid.
    const auto with = [&](auto edit) {
        std::vector<std::uint8_t> b = good;
        edit(b);
        return b;
    };
    // The value is copied bytewise because the offsets need not be multiples of four: with a
    // four-letter name the frame count sits at byte 26.
    const auto put_u32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    // Later offsets depend on the name's length. The name starts at byte 22, the frame count
    // follows at 22 + l, the first frame begins at 26 + l with its time, and its particle count
    // comes four bytes later.
    const std::size_t l = 4;  // "Line"
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 25),
         "Invalid .qmv header"},
        {"magic", with([](auto& b) { b[0] = 'X'; }), "Invalid .qmv header"},
        {"name", with([&](auto& b) {
             // The cut leaves 28 bytes, enough to get past the header check that refuses 25, while
             // the name now claims 200 bytes that are not there.
             b.resize(22 + l + 2);
             b[20] = 200;
         }),
         "Truncated .qmv metadata"},
        {"frames", with([&](auto& b) { put_u32(b, 22 + l, 4097); }),
         "Frame count exceeds .qmv safety limit"},
        {"frame header", with([&](auto& b) { b.resize(26 + l + 4); }),
         "Truncated .qmv frame header"},
        {"particles", with([&](auto& b) { put_u32(b, 26 + l + 4, 500001); }),
         "Truncated .qmv particle buffer"},
    };
    stage(test::small_scene(1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Five 3D frames differ from the two 2D frames of the edited files, so an animation
        // replaced by mistake would show in the frame count.
        app->baked_animation = line_animation(5, 1, true);
        app->run_mode = RunMode::Live;
        app->active_tab = AppTab::Targets;
        // A bake is set running so that the refused load has one to drop; the animation already
        // installed must survive both steps.
        app->start_bake(false);
        ASSERT_TRUE(app->bake_job);
        // Read after the bake has started, so the comparison at the end sees only what the load
        // does.
        const std::uint64_t generation = app->bake_generation;
        EXPECT_FALSE(app->load_qmv(write_file(c.bytes, "bad.qmv")));
        EXPECT_FALSE(app->bake_job);
        // The toast carries the reader's reason and says nothing of the dropped bake.
        EXPECT_EQ(app->toast->text, std::string("Load .qmv failed: ") + c.error);
        ASSERT_TRUE(app->baked_animation);
        EXPECT_EQ(app->baked_animation->frames.size(), 5u);
        EXPECT_EQ(app->run_mode, RunMode::Live);
        EXPECT_EQ(app->active_tab, AppTab::Targets);
        EXPECT_EQ(app->bake_generation, generation);
    }
    // A file that cannot be opened is reported with its own prefix. Only the beginning is
    // compared, as the rest is the detail of the failed read.
    EXPECT_FALSE(app->load_qmv("/nonexistent/dir/x.qmv"));
    EXPECT_EQ(app->toast->text.rfind("Load .qmv failed: Read failed: ", 0), 0u) << app->toast->text;
}

TEST_F(BakeCommands, CardEnablingFollowsTheActiveWorldAndSource) {
    // With an empty scene and no recording there is nothing to bake and nothing to export.
    ExportCardState s = export_card_state(*app);
    EXPECT_FALSE(bake_buttons_enabled(s));
    EXPECT_FALSE(export_buttons_enabled(s));

    // A populated 2D world does not enable baking in 3D.
    stage(test::small_scene(1, 1));
    EXPECT_TRUE(bake_buttons_enabled(export_card_state(*app)));
    app->set_sim_dimension(true);
    // An empty 3D world is put in by hand, leaving particles in the 2D world alone, which the
    // check below confirms. The button must follow the active dimension.
    app->world_3d = ContinuumWorld3D(1.0f);
    ASSERT_GT(app->world_2d.size(), 0u);
    EXPECT_FALSE(bake_buttons_enabled(export_card_state(*app)));
    app->set_sim_dimension(false);
    stage(test::small_scene(1, 1));

    // One snapshot is no source, two are.
    app->launch();
    // The history is resized directly, because the number of snapshots is what decides here and
    // not their contents.
    app->timeline_2d.snapshots.resize(1);
    EXPECT_FALSE(export_buttons_enabled(export_card_state(*app)));
    app->timeline_2d.snapshots.resize(2);
    EXPECT_TRUE(export_buttons_enabled(export_card_state(*app)));
    // A running bake disables both groups of buttons, although the two snapshots that enabled the
    // export are still there.
    app->start_bake(false);
    s = export_card_state(*app);
    EXPECT_FALSE(export_buttons_enabled(s));
    EXPECT_FALSE(bake_buttons_enabled(s));
}

TEST_F(BakeCommands, CachedLineSizes) {
    struct Case {
        std::size_t frames, n;
        bool is_3d;
        std::uint16_t fps;
        const char* want;
    };
    for (const Case c :
         {Case{3, 1000, false, 30, "Cached: 'Line' (2D · 3f @ 30 FPS · 0.0 MB)"},
          Case{120, 20000, true, 60, "Cached: 'Line' (3D · 120f @ 60 FPS · 36.6 MB)"}}) {
        BakedAnimation a = line_animation(c.frames, c.n, c.is_3d);
        a.fps = c.fps;
        EXPECT_EQ(cached_line(a), c.want);
    }
    EXPECT_EQ(replay_list_label(3), "📂 Load Saved .qmv (3)...");
}

TEST_F(BakeCommands, PlayerButtonLeavesOrEntersPlayback) {
    stage(test::small_scene(1, 1));
    app->baked_animation = line_animation(4, 2, false);
    struct Case {
        float time;
        bool paused_before;
        RunMode want;
        bool want_paused;
    };
    // The world's time decides where leaving leads. At zero it never ran, so staging returns with
    // the pause flag untouched; at 1.5 the live run comes back paused, even if it was not paused
    // before.
    for (const Case c :
         {Case{0.0f, false, RunMode::Staging, false}, Case{0.0f, true, RunMode::Staging, true},
          Case{1.5f, false, RunMode::Live, true}}) {
        app->world_2d.time = c.time;
        app->run_mode = RunMode::Playback;
        app->paused = c.paused_before;
        // A gesture and a render key are planted in each case so that their clearing can be seen;
        // a stale key could keep the baked picture in the view.
        app->interaction = gesture::Pan{};
        app->render_key_2d = RenderKey2D{};
        EXPECT_EQ(player_button_label(app->run_mode), "↩ Back to Live");
        press_player_button(*app);
        EXPECT_EQ(app->run_mode, c.want);
        EXPECT_EQ(app->paused, c.want_paused);
        EXPECT_FALSE(app->interaction);
        EXPECT_FALSE(app->render_key_2d);
    }
    // The last case left the application in Live mode, so the same button now enters playback. It
    // clears the baked view's key and shows the Simulation tab, but keeps the playhead and the
    // stopped state as they were.
    app->playhead = 2.5f;
    app->baked_playing = false;
    app->active_tab = AppTab::Targets;
    app->render_key_baked = RenderKeyBaked{};
    EXPECT_EQ(player_button_label(app->run_mode), "▶ Open Movable Player");
    press_player_button(*app);
    EXPECT_EQ(app->run_mode, RunMode::Playback);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_FALSE(app->render_key_baked);
    EXPECT_EQ(app->playhead, 2.5f);
    EXPECT_FALSE(app->baked_playing);
}

}  // namespace
}  // namespace quilm
