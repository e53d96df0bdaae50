// The Simulation tab's cards in their order, through the whole frame on the
// headless context: the staging card only while staging, the camera card
// only in 3D, the others always, top to bottom as the tab stacks them.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/simulation_tab.hpp"
#include "panels/window_frame.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

// Draws whole frames on a headless context and reads back which card titles appear in the side
// panel, and in what vertical order. The test puts one app through each pairing of dimension and
// run mode and compares the titles found with the list written out for that pairing. The search
// walks this table, so a card whose title is left out of it goes unnoticed in every mode. The
// order of the table itself does not matter, since the hits are sorted by their height on screen.
constexpr std::string_view ALL_TITLES[] = {
    STAGING_CARD_TITLE, LIVE_TOOLS_CARD_TITLE, CAMERA_CARD_TITLE,      CHANNELS_CARD_TITLE,
    SOLVER_CARD_TITLE,  EXPORT_CARD_TITLE,     INSTRUMENTS_CARD_TITLE, BRIEF_CARD_TITLE,
};

class SimulationTab : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // Tall enough that every card is on screen without scrolling.
        gui = std::make_unique<test::HeadlessGui>(1280, 2400);
        app = create_app(test::test_services(clock));
    }
    void frame() { gui->frame(*app, clock); }

    // The titles drawn in the side panel, top to bottom.
    std::vector<std::string_view> titles_shown() const {
        // The search is limited to the strip below the top bar, as wide as the panel starts out,
        // so the same words drawn in the central area do not count.
        const ImRect panel(0, TOP_BAR_HEIGHT, SIDE_PANEL_DEFAULT_WIDTH,
                           ImGui::GetIO().DisplaySize.y);
        std::vector<std::pair<float, std::string_view>> found;
        for (std::string_view t : ALL_TITLES) {
            if (const auto hit = test::HeadlessGui::find_text(t, panel))
                found.push_back({hit->rect.Min.y, t});
        }
        // Pairs compare by their first member, the top edge, and y grows downwards in ImGui, so
        // ascending order is top to bottom.
        std::sort(found.begin(), found.end());
        std::vector<std::string_view> out;
        for (const auto& [y, t] : found) out.push_back(t);
        return out;
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
};

TEST_F(SimulationTab, CardsStackInTheirOrderInEachModeAndDimension) {
    app->load_preset(ScenarioPreset::HeatVsRhaArmor);
    struct Case {
        const char* what;
        bool dim_3d, live;
        std::vector<std::string_view> titles;
    };
    const Case cases[] = {
        {"2D staging",
         false,
         false,
         {STAGING_CARD_TITLE, LIVE_TOOLS_CARD_TITLE, CHANNELS_CARD_TITLE, SOLVER_CARD_TITLE,
          EXPORT_CARD_TITLE, INSTRUMENTS_CARD_TITLE, BRIEF_CARD_TITLE}},
        {"2D live",
         false,
         true,
         {LIVE_TOOLS_CARD_TITLE, CHANNELS_CARD_TITLE, SOLVER_CARD_TITLE, EXPORT_CARD_TITLE,
          INSTRUMENTS_CARD_TITLE, BRIEF_CARD_TITLE}},
        {"3D staging",
         true,
         false,
         {STAGING_CARD_TITLE, LIVE_TOOLS_CARD_TITLE, CAMERA_CARD_TITLE, CHANNELS_CARD_TITLE,
          SOLVER_CARD_TITLE, EXPORT_CARD_TITLE, INSTRUMENTS_CARD_TITLE, BRIEF_CARD_TITLE}},
        {"3D live",
         true,
         true,
         {LIVE_TOOLS_CARD_TITLE, CAMERA_CARD_TITLE, CHANNELS_CARD_TITLE, SOLVER_CARD_TITLE,
          EXPORT_CARD_TITLE, INSTRUMENTS_CARD_TITLE, BRIEF_CARD_TITLE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one app, and the one before may have left a live run.
        if (app->run_mode != RunMode::Staging) app->reset_to_staging();
        if (app->dim_3d != c.dim_3d) app->set_sim_dimension(c.dim_3d);
        if (c.live) {
            app->launch();
            app->paused = true;
        }
        ASSERT_EQ(app->active_tab, AppTab::Simulation);
        frame();
        // ImGui lays a window out with the content size measured in the frame before, so the
        // titles are read after a second one.
        frame();
        EXPECT_EQ(titles_shown(), c.titles);
    }
}

}  // namespace
}  // namespace quilm
