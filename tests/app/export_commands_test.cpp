// The MP4 and HTML export commands of the application: the frame size its
// quality and views give, the live timeline standing in for a bake (for
// that export only), and a bake started for the MP4 export running the
// same command when it completes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/bake_bridge.hpp"
#include "app/engine_steps.hpp"
#include "app/export_commands.hpp"
#include "app/frame_stepping.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;

TEST_F(AppCommands, TheMp4SizeFollowsTheQualityAndTheViewShown) {
    struct Case {
        Mp4Quality quality;
        RunMode mode;
        std::size_t baked_w, baked_h, w3, h3, w2, h2;
        bool anim_3d;
        Mp4Size want;
    };
    const Case cases[] = {
        {Mp4Quality::Hd720, RunMode::Playback, 900, 500, 0, 0, 0, 0, false, {1280, 720}},
        {Mp4Quality::Hd1080, RunMode::Live, 0, 0, 0, 0, 800, 600, false, {1920, 1080}},
        // In playback the baked canvas is what is shown.
        {Mp4Quality::Viewport, RunMode::Playback, 1023, 481, 700, 400, 640, 360, true, {1022, 480}},
        // Out of playback its stale size plays no part.
        {Mp4Quality::Viewport, RunMode::Live, 1023, 481, 700, 401, 640, 360, true, {700, 400}},
        {Mp4Quality::Viewport, RunMode::Live, 1023, 481, 700, 401, 641, 361, false, {640, 360}},
        {Mp4Quality::Viewport, RunMode::Live, 0, 0, 0, 0, 200, 100, true, {320, 240}},
        {Mp4Quality::Viewport, RunMode::Staging, 0, 0, 0, 0, 0, 0, false, {1280, 720}},
    };
    for (const Case& c : cases) {
        app->mp4_quality = c.quality;
        app->run_mode = c.mode;
        app->baked_canvas.width = c.baked_w;
        app->baked_canvas.height = c.baked_h;
        app->canvas_3d.width = c.w3;
        app->canvas_3d.height = c.h3;
        app->canvas_2d.width = static_cast<std::uint32_t>(c.w2);
        app->canvas_2d.height = static_cast<std::uint32_t>(c.h2);
        EXPECT_EQ(mp4_export_size(*app, c.anim_3d), c.want)
            << static_cast<int>(c.quality) << " " << static_cast<int>(c.mode);
    }
}

TEST_F(AppCommands, TheHtmlExportTakesTheTimelineWhenNothingIsBaked) {
    app->export_movable_html_now();
    EXPECT_EQ(app->toast->text, "Bake frames first (or run simulation to record timeline)");

    stage(test::small_scene(1, 1));
    app->timeline_2d.snapshots.clear();
    for (int k = 0; k < 3; ++k)
        app->timeline_2d.snapshots.push_back(app->world_2d.capture_snapshot());
    app->export_movable_html_now();
    const std::string head = "Exported Standalone Movable HTML (3f): ";
    ASSERT_EQ(app->toast->text.rfind(head, 0), 0u) << app->toast->text;
    EXPECT_TRUE(std::filesystem::is_regular_file(app->toast->text.substr(head.size())));
    // Built for this export only.
    EXPECT_FALSE(app->baked_animation);
}

TEST_F(AppCommands, ABakeForTheMp4ExportRunsItWhenItCompletes) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ffmpeg on this machine (scripts/deps.sh installs it)";
    stage(test::small_scene(1, 1));
    app->mp4_quality = Mp4Quality::Viewport;  // no view drawn yet: 1280 x 720
    BakeSettings settings;
    settings.bake_frames = 3;
    settings.bake_substeps = 1;
    BakeServices services;
    services.now = [] { return MonotonicInstant{}; };  // one frame bakes it all
    with_bake_host(*app, [&](BakeHost& host) {
        start_bake(host, app->world_2d, app->world_3d, app->scene, settings, true, services);
    });
    ASSERT_TRUE(app->bake_job);
    app->bake_job->started_at = app->services.now();
    EngineSteps engines = engine_steps_of(*app);
    for (int k = 0; k < 50 && app->bake_job; ++k) advance_bake_in_frame(*app, engines);
    ASSERT_FALSE(app->bake_job);
    ASSERT_TRUE(app->baked_animation);
    const std::string head = "Exported MP4 (1280x720, 3f @ 30fps): ";
    ASSERT_EQ(app->toast->text.rfind(head, 0), 0u) << app->toast->text;
    EXPECT_GT(std::filesystem::file_size(app->toast->text.substr(head.size())), 1000u);
}

}  // namespace
}  // namespace quilm
