// The pixel editors' placement actions as the builder tabs carry them out:
// each is one undo step, stamps step the next placement on, an update of a
// scene object that has gone changes nothing, and a live run returns to
// staging first (or, for a warhead placed live, takes the launch).
#include <gtest/gtest.h>

#include <variant>

#include "app_fixture.hpp"
#include "panels/editor_actions.hpp"

namespace quilm {
namespace {

using test::AppCommands;

// A 12 x 10 design of RHA with one filled block of 10 x 4 cells.
PixelBlueprint block_design(std::string name) {
    PixelBlueprint bp = PixelBlueprint::new_empty(std::move(name), 12, 10);
    for (int y = 3; y < 7; ++y)
        for (int x = 1; x < 11; ++x) bp.set(x, y, MaterialId{mat::RHA});
    return bp;
}

TEST_F(AppCommands, ThreeTargetStampsLandTwelveCentimetresApartAsThreeUndoSteps) {
    app->active_tab = AppTab::Targets;
    app->target_editor.place_x_cm = 14.0f;
    app->target_editor.place_y_cm = -3.0f;
    app->target_editor.place_angle_deg = 30.0f;
    for (int k = 0; k < 3; ++k) {
        apply_target_editor_action(*app, editor_action::StampCopy{block_design("Wall")});
    }
    ASSERT_EQ(app->scene.targets.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const TargetSpec& t = app->scene.targets[k];
        EXPECT_FLOAT_EQ(t.x, 14.0f + 12.0f * k);
        EXPECT_EQ(t.y, -3.0f);
        EXPECT_EQ(t.angle_deg, 30.0f);
        EXPECT_EQ(t.name, "Wall");
        EXPECT_EQ(t.vx, 0.0f);
        EXPECT_EQ(t.temperature_k, 293.0f);
        ASSERT_TRUE(std::holds_alternative<target_kind::Blueprint>(t.kind));
        EXPECT_EQ(std::get<target_kind::Blueprint>(t.kind).blueprint, block_design("Wall"));
    }
    EXPECT_FLOAT_EQ(app->target_editor.place_x_cm, 50.0f);
    EXPECT_EQ(app->selection, Selection(selection::Target{2}));
    EXPECT_EQ(app->active_tab, AppTab::Targets);  // a stamp stays in the editor
    EXPECT_GT(app->world_2d.size(), 0u);
    ASSERT_EQ(app->undo_stack.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(app->undo_stack[k].scene.targets.size(), k);

    // The tab shows the editor, so undo would step the design; the scene
    // history is walked from the Simulation tab.
    app->active_tab = AppTab::Simulation;
    app->undo_active();
    EXPECT_EQ(app->scene.targets.size(), 2u);
}

TEST_F(AppCommands, PlacingATargetSelectsItAndShowsTheSimulationWithTheEditorKept) {
    stage(test::small_scene(1, 0));
    app->active_tab = AppTab::Targets;
    const std::size_t undo = app->undo_stack.size();
    apply_target_editor_action(*app, editor_action::PlaceNew{block_design("Bunker")});
    ASSERT_EQ(app->scene.targets.size(), 2u);
    EXPECT_EQ(app->selection, Selection(selection::Target{1}));
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_FALSE(app->targets_tab_designer);
    EXPECT_EQ(app->undo_stack.size(), undo + 1);
    EXPECT_EQ(app->target_editor.place_x_cm, 14.0f);  // only a stamp moves it
    apply_target_editor_action(*app, editor_action::NoAction{});
    EXPECT_EQ(app->scene.targets.size(), 2u);
    EXPECT_EQ(app->undo_stack.size(), undo + 1);
}

TEST_F(AppCommands, UpdatingATargetThatNoLongerExistsChangesNothing) {
    stage(test::small_scene(2, 1));
    app->active_tab = AppTab::Targets;
    app->target_editor.editing_index = 2;
    const SceneSpec before = app->scene;
    const std::size_t undo = app->undo_stack.size();
    apply_target_editor_action(*app, editor_action::UpdateExisting{block_design("Late"), 2});
    EXPECT_EQ(app->scene, before);
    EXPECT_EQ(app->undo_stack.size(), undo);
    EXPECT_FALSE(app->target_editor.editing_index);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);

    // A target still there takes the design and keeps its place.
    app->scene.targets[1].angle_deg = 15.0f;
    app->scene.targets[1].vx = 0.2f;
    app->target_editor.editing_index = 1;
    app->target_editor.place_x_cm = -40.0f;
    apply_target_editor_action(*app, editor_action::UpdateExisting{block_design("New"), 1});
    const TargetSpec& t = app->scene.targets[1];
    EXPECT_EQ(t.name, "New");
    EXPECT_EQ(t.x, before.targets[1].x);
    EXPECT_EQ(t.angle_deg, 15.0f);
    EXPECT_EQ(t.vx, 0.2f);
    ASSERT_TRUE(std::holds_alternative<target_kind::Blueprint>(t.kind));
    EXPECT_EQ(app->selection, Selection(selection::Target{1}));
    EXPECT_EQ(app->undo_stack.size(), undo + 1);
    EXPECT_FALSE(app->target_editor.editing_index);

    // The same for a warhead.
    app->projectile_editor.editing_index = 5;
    const SceneSpec now = app->scene;
    apply_projectile_editor_action(*app, editor_action::UpdateExisting{block_design("W"), 5});
    EXPECT_EQ(app->scene, now);
    EXPECT_FALSE(app->projectile_editor.editing_index);
}

TEST_F(AppCommands, AnActionDuringALiveRunReturnsToStagingFirst) {
    struct Case {
        const char* what;
        BlueprintEditorAction action;
        std::size_t targets_after;
    } cases[] = {
        {"place", editor_action::PlaceNew{block_design("A")}, 2},
        {"stamp", editor_action::StampCopy{block_design("B")}, 2},
        {"update", editor_action::UpdateExisting{block_design("C"), 0}, 1},
    };
    for (Case& c : cases) {
        stage(test::small_scene(1, 1));
        app->launch();
        for (int k = 0; k < 5; ++k) app->advance_physics_steps(0.05f);
        app->live_tool = LiveTool::MatterBrush;
        app->laser_beam_2d = std::pair{glm::vec2(0.0f), glm::vec2(1.0f)};
        ASSERT_GT(app->world_2d.time, 0.0f);
        apply_target_editor_action(*app, std::move(c.action));
        EXPECT_EQ(app->run_mode, RunMode::Staging) << c.what;
        EXPECT_FALSE(app->laser_beam_2d) << c.what;
        EXPECT_EQ(app->world_2d.time, 0.0f) << c.what;
        EXPECT_EQ(app->scene.targets.size(), c.targets_after) << c.what;
        ASSERT_TRUE(std::holds_alternative<target_kind::Blueprint>(app->scene.targets.back().kind))
            << c.what;
        // The world is the staged scene with the new design in it.
        EXPECT_EQ(app->timeline_2d.size(), 1u) << c.what;
    }
}

TEST_F(AppCommands, InPlaybackAnActionChangesTheSceneAndPlaybackStaysOn) {
    stage(test::small_scene(1, 0));
    BakedAnimation anim;
    anim.frames.push_back({});
    app->baked_animation = std::move(anim);
    app->run_mode = RunMode::Playback;
    const std::size_t undo = app->undo_stack.size();
    apply_target_editor_action(*app, editor_action::StampCopy{block_design("P")});
    EXPECT_EQ(app->run_mode, RunMode::Playback);
    EXPECT_EQ(app->scene.targets.size(), 2u);
    EXPECT_EQ(app->undo_stack.size(), undo + 1);
}

TEST_F(AppCommands, WarheadStampsStepUpwardsAndALivePlacementIsALaunch) {
    app->active_tab = AppTab::Projectiles;
    BlueprintEditor& ed = app->projectile_editor;
    ed.place_y_cm = 1.0f;
    ed.launch_speed_kms = 2.0f;
    apply_projectile_editor_action(*app, editor_action::StampCopy{block_design("W1")});
    apply_projectile_editor_action(*app, editor_action::StampCopy{block_design("W2")});
    ASSERT_EQ(app->scene.projectiles.size(), 2u);
    EXPECT_FLOAT_EQ(app->scene.projectiles[0].y, 1.0f);
    EXPECT_FLOAT_EQ(app->scene.projectiles[1].y, 7.0f);
    EXPECT_FLOAT_EQ(ed.place_y_cm, 13.0f);
    EXPECT_EQ(app->scene.projectiles[1].shape, ProjectileShape::Blueprint);
    EXPECT_EQ(app->scene.projectiles[1].speed_kms, 2.0f);
    EXPECT_EQ(app->projectile_template, app->scene.projectiles[1]);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{1}));
    EXPECT_EQ(app->undo_stack.size(), 2u);
    EXPECT_EQ(app->active_tab, AppTab::Projectiles);

    // Live: the warhead joins the running world, the scene stays.
    stage(test::small_scene(1, 0));
    app->launch();
    const SceneSpec staged = app->scene;
    const std::size_t before = app->world_2d.size();
    apply_projectile_editor_action(*app, editor_action::PlaceNew{block_design("Live")});
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_EQ(app->scene, staged);
    EXPECT_GT(app->world_2d.size(), before);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_EQ(app->projectile_template.name, "Live");
}

TEST_F(AppCommands, AWarheadUpdateSizesTheProjectileFromItsCellsAtEveryResolution) {
    // A drawn cell is 0.35 cm wide at every resolution, so even at Fast the
    // 10 x 4 block is 3.5 cm long and 4 rows high: 4 x 0.303 / 2 = 0.606 cm,
    // raised to the 1 cm minimum.
    SceneSpec s = test::small_scene(0, 1);
    stage(s);
    app->resolution = ResolutionLevel::Fast;
    app->projectile_editor.launch_speed_kms = 1.7f;
    app->projectile_editor.place_angle_deg = 12.0f;
    apply_projectile_editor_action(*app, editor_action::UpdateExisting{block_design("Dart"), 0});
    const ProjectileSpec& p = app->scene.projectiles[0];
    EXPECT_EQ(p.shape, ProjectileShape::Blueprint);
    EXPECT_NEAR(p.size_a, 3.5f, 1e-5f);
    EXPECT_EQ(p.size_b, 1.0f);
    // Sized exactly as the same design placed anew.
    const ProjectileSpec placed = ProjectileSpec::from_blueprint(block_design("Dart"), 0, 0, 1, 0);
    EXPECT_EQ(p.size_a, placed.size_a);
    EXPECT_EQ(p.size_b, placed.size_b);
    EXPECT_EQ(p.x, s.projectiles[0].x);
    EXPECT_EQ(p.speed_kms, 1.7f);
    EXPECT_EQ(p.angle_deg, 12.0f);
    EXPECT_EQ(p.material, s.projectiles[0].material);
    ASSERT_TRUE(p.blueprint);
    EXPECT_EQ(p.blueprint->name, "Dart");
}

}  // namespace
}  // namespace quilm
