// The frame layout's choices without drawing: where the panels lie at the
// window's default and minimum sizes, which view fills the central area in
// each state, which bar sits at the bottom and what the transport bar is
// told of an animation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "app/frame_layout.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;

// The side panel runs to the window's bottom edge, so the status and context bars start at its
// right edge, not at x = 0. The bottom bars stack upwards: at 1520 x 920 with a context bar of 38,
// the status bar starts at y = 894, the context bar at 856, and the central area spans y = 48 to
// 856.
TEST(FrameLayout, PanelsTakeTheirSpaceInOrderAtTheDefaultAndMinimumSizes) {
    struct Case {
        glm::vec2 display;
        // A context height of 0 stands for no context bar: its rectangle is empty and the central
        // area reaches the status bar.
        float side, context;
    } cases[] = {{{1520, 920}, 358, 0}, {{1520, 920}, 358, 38}, {{1024, 640}, 316, 36}};
    for (const Case& c : cases) {
        const FrameRects r = layout_rects(c.display, c.side, c.context);
        const float w = c.display.x, h = c.display.y;
        EXPECT_EQ(r.top_bar, (PanelRect{{0, 0}, {w, 48}}));
        EXPECT_EQ(r.side_panel, (PanelRect{{0, 48}, {c.side, h}}));
        EXPECT_EQ(r.status_bar, (PanelRect{{c.side, h - 26}, {w, h}}));
        EXPECT_EQ(r.context_bar, (PanelRect{{c.side, h - 26 - c.context}, {w, h - 26}}));
        EXPECT_EQ(r.central, (PanelRect{{c.side, 48}, {w, h - 26 - c.context}}));
    }
    // A window too small for the bars never gives a panel a negative size.
    const FrameRects tiny = layout_rects({200, 60}, 316, 38);
    // Both axes run short here: the side panel's 316 exceeds the width of 200, and 48 + 26 + 38 =
    // 112 exceeds the height of 60, so plain subtraction would go below zero.
    for (const PanelRect& p :
         {tiny.top_bar, tiny.side_panel, tiny.status_bar, tiny.context_bar, tiny.central}) {
        EXPECT_GE(p.size().x, 0.0f);
        EXPECT_GE(p.size().y, 0.0f);
    }
}

// A tab shows its editor while its own designer flag is false; the other tab's flag has no say, as
// the first row shows. Without an editor, Playback wins over the 3D switch, which only chooses
// between the two live views.
TEST_F(AppCommands, TheCentralViewIsAnEditorFirstThenBakedThen3DOr2D) {
    struct Case {
        AppTab tab;
        bool targets_designer, projectiles_designer;
        RunMode mode;
        bool dim_3d;
        CentralView want;
    } cases[] = {
        {AppTab::Projectiles, true, false, RunMode::Playback, true, CentralView::ProjectileEditor},
        {AppTab::Targets, false, false, RunMode::Live, true, CentralView::TargetEditor},
        {AppTab::Targets, true, false, RunMode::Playback, false, CentralView::Baked},
        {AppTab::Projectiles, false, true, RunMode::Staging, true, CentralView::View3D},
        {AppTab::Simulation, false, false, RunMode::Live, false, CentralView::View2D},
        {AppTab::Simulation, false, false, RunMode::Playback, true, CentralView::Baked},
    };
    // One app serves all the rows, so each pass sets all five inputs; a flag left from the row
    // before could otherwise decide the view.
    for (const Case& c : cases) {
        app->active_tab = c.tab;
        app->targets_tab_designer = c.targets_designer;
        app->projectiles_tab_designer = c.projectiles_designer;
        app->run_mode = c.mode;
        app->dim_3d = c.dim_3d;
        EXPECT_EQ(central_view_for(*app), c.want)
            << "tab " << int(c.tab) << " mode " << int(c.mode) << " 3d " << c.dim_3d;
    }
}

BakedAnimation frames_at(std::initializer_list<float> times, std::size_t particles_each) {
    BakedAnimation a;
    for (float t : times) {
        BakedFrame f;
        f.particles.resize(particles_each);
        f.time_us = t;
        a.frames.push_back(std::move(f));
    }
    return a;
}

// The playhead counts frames, not microseconds, and its fraction is dropped: 2.99 gives frame 2,
// whose time is 3.0 us. Finite values beyond either end go to the nearest frame, but infinity goes
// to frame 0 like NaN, not to the last frame.
TEST(FrameLayout, TransportValuesClampThePlayheadToTheFrames) {
    const BakedAnimation a = frames_at({0.0f, 1.5f, 3.0f, 4.5f}, 65536);
    struct Case {
        float playhead;
        std::size_t index;
    } cases[] = {{0.0f, 0},
                 {2.99f, 2},
                 {3.0f, 3},
                 {250.0f, 3},
                 {-4.0f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases) {
        const TransportValues v = transport_values(a, c.playhead);
        EXPECT_EQ(v.frame_index, c.index) << c.playhead;
        EXPECT_EQ(v.frame_count, 4u);
        EXPECT_EQ(v.last_index, 3u);
        EXPECT_EQ(v.time_us, a.frames[c.index].time_us);
        // An exact 4.0 means a megabyte here is 1048576 bytes: 4 x 65536 x 16 = 4194304.
        EXPECT_DOUBLE_EQ(v.size_mb, 4.0);  // 4 x 65536 particles of 16 bytes
    }
    // Without frames there is no last frame to clamp to or read a time from, so a playhead of 7
    // must still give zeros.
    const TransportValues none = transport_values(BakedAnimation{}, 7.0f);
    EXPECT_EQ(none.frame_count, 0u);
    EXPECT_EQ(none.frame_index, 0u);
    EXPECT_EQ(none.time_us, 0.0f);
    EXPECT_EQ(none.size_mb, 0.0);
}

// The states pile up on one app: the timeline keeps its snapshots when playback starts, and
// playback stays on when the bake job arrives. Each new bar therefore has to outrank those before
// it, and the order of the steps matters.
TEST_F(AppCommands, TheContextBarFollowsBakeThenPlaybackThenTheLiveTimeline) {
    stage(test::small_scene(1, 1));
    app->launch();
    // The launch recorded the first snapshot: one is no history to scrub.
    ASSERT_EQ(app->timeline_2d.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<context_bar::None>(context_bar_for(*app)));
    // The limit of 400 rounds makes a recorder that never takes a second snapshot fail the next
    // assertion instead of hanging the test.
    for (int k = 0; k < 400 && app->timeline_2d.size() < 2; ++k) app->advance_physics_steps(0.05f);
    ASSERT_GT(app->timeline_2d.size(), 1u);
    const ContextBar live = context_bar_for(*app);
    ASSERT_TRUE(std::holds_alternative<context_bar::Timeline>(live));
    EXPECT_EQ(std::get<context_bar::Timeline>(live).keyframes, app->timeline_2d.size());
    EXPECT_EQ(context_bar_height(live), 36.0f);
    // The 3D recorder is empty: in 3D the bar goes.
    app->dim_3d = true;
    EXPECT_TRUE(std::holds_alternative<context_bar::None>(context_bar_for(*app)));
    app->dim_3d = false;

    app->baked_animation = frames_at({0.0f, 2.0f}, 3);
    app->run_mode = RunMode::Playback;
    app->playhead = 1.4f;
    const ContextBar playback = context_bar_for(*app);
    ASSERT_TRUE(std::holds_alternative<context_bar::Transport>(playback));
    EXPECT_EQ(std::get<context_bar::Transport>(playback).values.frame_index, 1u);
    EXPECT_EQ(context_bar_height(playback), 38.0f);

    // The baked count comes from the frames already in the job's animation, 3 of 90, and the
    // elapsed time from the clock's distance to started_at, so the start is set before the clock
    // moves on 2.5 s.
    BakeJob job;
    job.frames_total = 90;
    job.export_after = true;
    job.animation = frames_at({0.0f, 1.0f, 2.0f}, 1);
    job.started_at = clock.now;
    app->bake_job = std::move(job);
    clock.advance(2.5);
    const ContextBar bake = context_bar_for(*app);
    ASSERT_TRUE(std::holds_alternative<context_bar::Bake>(bake));
    const auto& b = std::get<context_bar::Bake>(bake);
    EXPECT_EQ(b.frames_baked, 3u);
    EXPECT_EQ(b.frames_total, 90u);
    EXPECT_NEAR(b.seconds_elapsed, 2.5, 1e-9);
    EXPECT_TRUE(b.export_after);
    EXPECT_EQ(context_bar_height(bake), 36.0f);
    // The job has to go first, or its bar would hide the playback case checked next.
    app->bake_job.reset();

    // Playback without an animation shows no transport bar.
    app->baked_animation.reset();
    // The mode is still Playback and the 2D timeline still has its snapshots, so this also shows
    // that playback does not fall back to the timeline bar.
    EXPECT_TRUE(std::holds_alternative<context_bar::None>(context_bar_for(*app)));
}

}  // namespace
}  // namespace quilm
