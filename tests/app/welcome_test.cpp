// When the live views greet the user, and what the welcome cards' buttons
// do without a frame: each writes its fields and nothing else (no toast,
// no rebuild, the run mode kept), except the way back to 2D, which is that
// command with its toast.
#include <string>

#include "app/welcome.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using test::small_scene;

// A body hides the card only in the view whose world holds it: the row with a 2D body expects
// false for 2D and true for 3D. A gesture, the open library or the open help hides it in both
// views, even over empty worlds.
TEST_F(AppCommands, AWelcomeCardIsDueOnlyOverAnEmptyWorldWithNothingInHandOrOverIt) {
    struct Case {
        const char* what;
        bool body_2d, body_3d, interaction, library, help;
        RunMode mode;
        bool due_2d, due_3d;
    };
    // The first two rows differ only in run mode and expect the same answers, so the mode alone
    // must not decide whether the card is due.
    const Case cases[] = {
        {"both worlds empty", false, false, false, false, false, RunMode::Staging, true, true},
        {"empty and live", false, false, false, false, false, RunMode::Live, true, true},
        {"a body in 2D", true, false, false, false, false, RunMode::Staging, false, true},
        {"a body in 3D", false, true, false, false, false, RunMode::Staging, true, false},
        {"a gesture under way", false, false, true, false, false, RunMode::Staging, false, false},
        {"the library open", false, false, false, true, false, RunMode::Staging, false, false},
        {"the help open", false, false, false, false, true, RunMode::Live, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both worlds are replaced for each row, keeping their cell size dx, because a particle
        // left from an earlier row would hide the card in the later ones.
        app->world_2d = ContinuumWorld(app->world_2d.dx);
        app->world_3d = ContinuumWorld3D(app->world_3d.dx);
        if (c.body_2d) app->world_2d.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
        // The 3D body comes from a staging rebuild, which needs dim_3d and a scene set first. Both
        // are put back afterwards, so the two checks below differ only in the view passed as
        // argument.
        if (c.body_3d) {
            app->dim_3d = true;
            app->scene = small_scene(1, 0);
            app->rebuild_staging_world();
            app->dim_3d = false;
            app->scene = SceneSpec{};
        }
        // Cleared first because the row after the gesture one would otherwise inherit its sling
        // and hide the card for the wrong reason.
        app->interaction.reset();
        if (c.interaction) app->interaction = gesture::Sling{{1.0f, 2.0f}, true};
        app->library_open = c.library;
        app->help_open = c.help;
        app->run_mode = c.mode;
        EXPECT_EQ(welcome_card_due(*app, false), c.due_2d);
        EXPECT_EQ(welcome_card_due(*app, true), c.due_3d);
    }
}

TEST_F(AppCommands, TheWelcomeCardsButtonsAndTexts) {
    EXPECT_EQ(welcome_texts(false).title, "QUILLMERE");
    EXPECT_EQ(welcome_texts(true).title, "QUILLMERE · 3D MODE");
    EXPECT_EQ(welcome_texts(false).title_color, (Rgba8{56, 189, 248, 255}));
    EXPECT_EQ(welcome_texts(true).title_color, (Rgba8{167, 139, 250, 255}));
    // Whole vectors are compared, so the number and order of the buttons are fixed along with
    // their texts: four in 2D, three in 3D.
    const auto labels = [](bool three_d) {
        std::vector<std::string> out;
        for (WelcomeAction a : welcome_buttons(three_d)) out.push_back(welcome_label(a, three_d));
        return out;
    };
    EXPECT_EQ(labels(false), (std::vector<std::string>{"📂 Browse 18 Scenarios", "🎯 Targets CAD",
                                                       "🚀 Warhead CAD", "✏ Paint (B)"}));
    EXPECT_EQ(labels(true), (std::vector<std::string>{"📂 Browse 18 Scenarios", "✏ 3D Brush (B)",
                                                      "Switch to 2D (F3)"}));
}

TEST_F(AppCommands, EachWelcomeButtonWritesItsFieldsAndNothingElse) {
    struct Case {
        WelcomeAction action;
        bool library;
        AppTab tab;
        bool targets_designer, projectiles_designer;
        LiveTool tool;
    };
    // An editor action clears only the designer flag of the tab it opens: TargetsEditor expects
    // targets false and projectiles still true.
    const Case cases[] = {
        {WelcomeAction::OpenLibrary, true, AppTab::Simulation, true, true, LiveTool::Interact},
        {WelcomeAction::TargetsEditor, false, AppTab::Targets, false, true, LiveTool::Interact},
        {WelcomeAction::WarheadEditor, false, AppTab::Projectiles, true, false, LiveTool::Interact},
        {WelcomeAction::PaintBrush, false, AppTab::Simulation, true, true, LiveTool::MatterBrush},
    };
    for (const RunMode mode : {RunMode::Staging, RunMode::Live}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(welcome_label(c.action, false));
            // Reset for each case so that no write carries over. The designer flags start true
            // because the editor actions are expected to turn one of them false.
            app->library_open = false;
            app->active_tab = AppTab::Simulation;
            app->targets_tab_designer = app->projectiles_tab_designer = true;
            app->live_tool = LiveTool::Interact;
            app->run_mode = mode;
            // Taken before the action and compared after it, which is how the test notices a 2D
            // world that was replaced or changed.
            const std::uint64_t id = app->world_2d.world_id, rev = app->world_2d.revision;
            apply_welcome_action(*app, c.action);
            EXPECT_EQ(app->library_open, c.library);
            EXPECT_EQ(app->active_tab, c.tab);
            EXPECT_EQ(app->targets_tab_designer, c.targets_designer);
            EXPECT_EQ(app->projectiles_tab_designer, c.projectiles_designer);
            EXPECT_EQ(app->live_tool, c.tool);
            EXPECT_EQ(app->run_mode, mode);
            EXPECT_FALSE(app->toast);
            EXPECT_EQ(app->world_2d.world_id, id);
            EXPECT_EQ(app->world_2d.revision, rev);
        }
    }
}

// Kept out of the table above because this action is expected to raise a toast and to end in
// Staging, not to keep the mode it found.
TEST_F(AppCommands, TheWayBackTo2DSwitchesTheWorldAndSaysSo) {
    app->scene = small_scene(1, 1);
    app->set_sim_dimension(true);
    app->launch();
    apply_welcome_action(*app, WelcomeAction::SwitchTo2D);
    EXPECT_FALSE(app->dim_3d);
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    // An ASSERT, since the next check dereferences the toast and must not run without one.
    ASSERT_TRUE(app->toast);
    // The count is read from the 2D world after the switch, so the text has to give the size of
    // the world the user lands in.
    EXPECT_EQ(app->toast->text, "Switched to 2D Continuum Mode (" +
                                    std::to_string(app->world_2d.size()) + " particles)");
}

}  // namespace
}  // namespace quilm
