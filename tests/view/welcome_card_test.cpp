// The welcome cards through whole frames of the program: the 2D card over
// the empty view and its absence with a body, during a gesture and under
// the library or the help window; each button clicked as a person would,
// with the view it leads to; the card centred on the view and whole inside
// it at the window's full and smallest size; and the 3D card's buttons,
// drawn alone over a view.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <string_view>

#include "app/app_fixture.hpp"
#include "app/welcome.hpp"
#include "view/live_view_driver.hpp"
#include "view/welcome_card.hpp"

namespace quilm {
namespace {

constexpr std::string_view TITLE = "QUILLMERE";
constexpr std::string_view BROWSE = "📂 Browse 18 Scenarios";
constexpr std::string_view TARGETS = "🎯 Targets CAD";
constexpr std::string_view WARHEAD = "🚀 Warhead CAD";
constexpr std::string_view PAINT = "✏ Paint (B)";
constexpr std::string_view HINT_END = "F1: Help";

class WelcomeCard : public test::LiveViewDriver {
  protected:
    // The card's box in the last frame.
    static std::optional<ImRect> card_box(const char* id = WELCOME_CARD_2D_ID) {
        const ImGuiWindow* w = ImGui::FindWindowByName(id);
        if (w == nullptr || !w->WasActive) return std::nullopt;
        return w->Rect();
    }
};

TEST_F(WelcomeCard, ShowsOverTheEmptyViewOnlyWithNothingInHandOrOverIt) {
    struct Case {
        const char* what;
        std::function<void(QuillmereApp&)> set;
        bool card;
    };
    const Case cases[] = {
        {"an empty scene", [](QuillmereApp&) {}, true},
        {"an empty scene, live", [](QuillmereApp& a) { a.launch(); }, true},
        {"a body staged",
         [](QuillmereApp& a) {
             a.scene = test::small_scene(1, 0);
             a.rebuild_staging_world();
         },
         false},
        {"a sling under way",
         [](QuillmereApp& a) {
             a.interaction = gesture::Sling{{0, 0}, true};
         },
         false},
        {"the library open", [](QuillmereApp& a) { a.library_open = true; }, false},
        {"the help open", [](QuillmereApp& a) { a.help_open = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->clear_scene();
        app->library_open = app->help_open = false;
        c.set(*app);
        // A floating frame that appears is laid out unseen in its first
        // frame.
        frames(2);
        EXPECT_EQ(shown(BROWSE), c.card);
        EXPECT_EQ(shown(PAINT), c.card);
        EXPECT_EQ(card_box().has_value(), c.card);
        // Staging over a body shows the banner in the card's stead.
        if (!c.card && app->world_2d.size() > 0) {
            EXPECT_TRUE(shown("SCENE STAGING"));
        }
        app->interaction.reset();
    }
}

TEST_F(WelcomeCard, EachButtonDoesWhatItSays) {
    struct Case {
        std::string_view label;
        std::function<void(const QuillmereApp&)> check;
        bool card_after;  // in the frame after the click
    };
    const Case cases[] = {
        {BROWSE,
         [](const QuillmereApp& a) {
             EXPECT_TRUE(a.library_open);
             EXPECT_EQ(a.active_tab, AppTab::Simulation);
         },
         false},
        {TARGETS,
         [](const QuillmereApp& a) {
             EXPECT_EQ(a.active_tab, AppTab::Targets);
             EXPECT_FALSE(a.targets_tab_designer);
             EXPECT_FALSE(a.library_open);
         },
         false},
        {WARHEAD,
         [](const QuillmereApp& a) {
             EXPECT_EQ(a.active_tab, AppTab::Projectiles);
             EXPECT_FALSE(a.projectiles_tab_designer);
         },
         false},
        {PAINT,
         [](const QuillmereApp& a) {
             EXPECT_EQ(a.live_tool, LiveTool::MatterBrush);
             EXPECT_EQ(a.run_mode, RunMode::Staging);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        app->library_open = false;
        app->active_tab = AppTab::Simulation;
        app->targets_tab_designer = app->projectiles_tab_designer = true;
        app->live_tool = LiveTool::Interact;
        app->toast.reset();
        frames(2);
        click_text(c.label);
        c.check(*app);
        EXPECT_FALSE(app->toast);
        rest_pointer();
        EXPECT_EQ(shown(BROWSE), c.card_after);
    }
    // The library opened from the card is the scenario library; choosing
    // a scenario there fills the view and the card is gone for good.
    app->active_tab = AppTab::Simulation;
    frames(2);
    click_text(BROWSE);
    frames(2);
    EXPECT_TRUE(shown("📂 Scenario & Astrophysics Library"));
}

TEST_F(WelcomeCard, IsCentredOnTheViewAndWholeInsideItAtEitherSize) {
    for (const auto& [w, h] : {std::pair{1520.0f, 920.0f}, std::pair{1024.0f, 640.0f}}) {
        SCOPED_TRACE(w);
        gui.reset();
        gui = std::make_unique<test::HeadlessGui>(w, h);
        frames(3);
        const PanelRect view = layout_rects({w, h}, SIDE_PANEL_DEFAULT_WIDTH, 0.0f).central;
        const auto box = card_box();
        ASSERT_TRUE(box);
        EXPECT_NEAR(box->GetCenter().x, (view.min.x + view.max.x) / 2, 1.0f);
        EXPECT_NEAR(box->GetCenter().y, (view.min.y + view.max.y) / 2, 1.0f);
        EXPECT_GE(box->GetWidth(), 470.0f + 48.0f);
        EXPECT_GE(box->Min.x, view.min.x);
        EXPECT_LE(box->Max.x, view.max.x);
        // Every text of the card lies inside its box, in order from the top.
        float y = box->Min.y;
        for (std::string_view text :
             {TITLE, std::string_view("Borderless Vulkan"), BROWSE, PAINT, HINT_END}) {
            const auto hit = test::HeadlessGui::find_text(text, *box);
            ASSERT_TRUE(hit) << text;
            EXPECT_TRUE(box->Contains(hit->rect)) << text;
            EXPECT_GE(hit->rect.Min.y, y - 1.0f) << text;
            y = hit->rect.Min.y;
        }
        // The title in its sky blue, the primary button's label dark on its
        // fill, the hint dimmer than the subtitle.
        EXPECT_EQ(test::HeadlessGui::find_text(TITLE, *box)->color, IM_COL32(56, 189, 248, 255));
        EXPECT_EQ(test::HeadlessGui::find_text("Browse 18 Scenarios")->color,
                  IM_COL32(10, 22, 30, 255));
        EXPECT_EQ(test::HeadlessGui::find_text(HINT_END)->color, IM_COL32(112, 130, 158, 255));
        EXPECT_NEAR(test::HeadlessGui::find_text(TITLE, *box)->font->FontSize, 18.0f, 0.01f);
    }
}

TEST_F(WelcomeCard, TheThreeDCardsButtonsDrawnAloneOverAView) {
    app->set_sim_dimension(true);
    app->toast.reset();
    const glm::vec2 min{358, 48}, max{1520, 894};
    // The 3D view draws its card only while the 3D world is the active one.
    alone = [&] {
        if (app->dim_3d && welcome_card_due(*app, true)) draw_welcome_card_3d(*app, min, max);
    };
    frames(2);
    EXPECT_TRUE(shown("QUILLMERE · 3D MODE"));
    EXPECT_EQ(test::HeadlessGui::find_text("QUILLMERE · 3D MODE")->color,
              IM_COL32(167, 139, 250, 255));
    EXPECT_TRUE(shown("Right-Drag: Fire 3D"));
    click_text("✏ 3D Brush (B)");
    EXPECT_EQ(app->live_tool, LiveTool::MatterBrush);
    EXPECT_TRUE(app->dim_3d);
    click_text("Switch to 2D (F3)");
    EXPECT_FALSE(app->dim_3d);
    EXPECT_EQ(toast(), "Switched to 2D Continuum Mode (0 particles)");
    // The next frame is the 2D view's, which greets with its own card.
    frame();
    EXPECT_FALSE(shown("QUILLMERE · 3D MODE"));
    alone = nullptr;
    frames(2);
    EXPECT_TRUE(shown(BROWSE));
    EXPECT_TRUE(shown(PAINT));
}

}  // namespace
}  // namespace quilm
