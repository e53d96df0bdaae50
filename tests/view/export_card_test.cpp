// The render, bake and export card through whole frames: the bake buttons
// start and the cancel button ends a bake, disabled buttons do nothing,
// the save writes a replay the independent reader accepts and the list
// appears with it, a replay chosen from the list loads (and cancels a
// running bake without its message even when the file is refused), and the
// cached line and player button follow the animation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "view/side_panel_driver.hpp"

namespace quilm {
namespace {

class ExportCard : public test::SidePanelDriver {
  protected:
    std::optional<test::TextHit> in_export(std::string_view text) {
        return in_card(EXPORT_CARD_TITLE, text);
    }
    void click_export(std::string_view text) {
        rest_pointer();
        const auto hit = in_export(text);
        ASSERT_TRUE(hit) << text;
        click(*hit);
    }
    std::string toast() const { return app->toast ? app->toast->text : std::string(); }
    // Each reading of the clock moves it on by 30 ms, so a bake spends its
    // budget after one recorded frame, as a slow machine would.
    void slow_clock() {
        app->services.now = [this] {
            clock.advance(0.03);
            return clock.now;
        };
    }
};

TEST_F(ExportCard, BakeButtonsNeedParticlesAndCancelEndsTheBake) {
    click_export("🎞 Bake Movable Area");
    EXPECT_FALSE(app->bake_job);
    app->load_preset(ScenarioPreset::HeatVsRhaArmor);
    slow_clock();
    frame();
    click_export("🎬 Bake & Export MP4");
    ASSERT_TRUE(app->bake_job);
    EXPECT_TRUE(app->bake_job->export_after);
    frame();
    ASSERT_TRUE(app->bake_job);
    click_export("✖ Cancel Bake");
    EXPECT_FALSE(app->bake_job);
    EXPECT_EQ(toast(), "Bake cancelled");
    frame();
    EXPECT_FALSE(in_export("✖ Cancel Bake"));
}

TEST_F(ExportCard, SaveNeedsTwoSnapshotsAndFillsTheList) {
    app->load_preset(ScenarioPreset::HeatVsRhaArmor);
    app->launch();
    app->paused = true;
    app->timeline_2d.snapshots.resize(1);
    frame();
    EXPECT_FALSE(in_export("📂 Load Saved .qmv"));
    click_export("💾 Save .qmv");
    EXPECT_TRUE(app->saved_replays.empty());
    app->timeline_2d.snapshots.push_back(app->timeline_2d.snapshots.front());
    ASSERT_GE(app->timeline_2d.snapshots.size(), 2u);
    frame();
    click_export("💾 Save .qmv");
    ASSERT_EQ(app->saved_replays.size(), 1u) << toast();
    EXPECT_EQ(toast().rfind("Saved Movable Replay (", 0), 0u) << toast();
    const std::string cmd = "python3 " QUILM_TEST_SOURCE_DIR "/../record/qmv_reader.py '" +
                            app->saved_replays[0].second.string() + "' is_3d=0";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    rest_pointer();
    EXPECT_TRUE(in_export("📂 Load Saved .qmv (1)..."));
}

TEST_F(ExportCard, ChosenReplayLoadsAndCancelsABakeQuietly) {
    // A refused file in the list: the bake is gone, without its message.
    const std::filesystem::path dir =
        std::filesystem::path(std::getenv("HOME")) / ".local/share/quilm/replays";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken_2d_1.qmv") << "not a replay";
    app->saved_replays = {{"broken_2d_1", dir / "broken_2d_1.qmv"}};
    app->load_preset(ScenarioPreset::HeatVsRhaArmor);
    app->saved_replays = {{"broken_2d_1", dir / "broken_2d_1.qmv"}};
    slow_clock();
    app->start_bake(false);
    frame();
    ASSERT_TRUE(app->bake_job);
    click_export("📂 Load Saved .qmv (1)...");
    frame();  // a new popup shows from its second frame, once measured
    const auto entry = test::HeadlessGui::find_text("broken_2d_1");
    ASSERT_TRUE(entry) << toast() << " bake " << app->bake_job.has_value() << " popup "
                       << ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    click(*entry);
    EXPECT_FALSE(app->bake_job);
    EXPECT_EQ(toast(), "Load .qmv failed: Invalid .qmv header");
    EXPECT_NE(app->run_mode, RunMode::Playback);
}

TEST_F(ExportCard, CachedLineAndPlayerButtonFollowTheAnimation) {
    BakedAnimation a;
    a.name = "Demo";
    a.frames.resize(3);
    for (BakedFrame& f : a.frames) f.particles.resize(1000);
    app->baked_animation = a;
    app->run_mode = RunMode::Playback;
    frame();
    rest_pointer();
    EXPECT_TRUE(in_export("Cached: 'Demo' (2D · 3f @ 30 FPS · 0.0 MB)"));
    click_export("↩ Back to Live");
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    rest_pointer();
    click_export("▶ Open Movable Player");
    EXPECT_EQ(app->run_mode, RunMode::Playback);
}

}  // namespace
}  // namespace quilm
