// The staging card's commands without a frame: the edit jump into the
// designer of each kind of body, the orbit launches (when they are offered
// and exactly what they write), and a loaded scene whose launches the rows
// could not show.
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "app/staging_commands.hpp"
#include "app_fixture.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/scene_file.hpp"

namespace quilm {
namespace {

using test::AppCommands;

// A small plate and a small ball, plus one target placed and turned.
SceneSpec with_target(TargetSpec t) {
    // small_scene(1, 1) already holds target 0, so the one pushed here is target 1, the index the
    // edit test opens. The name, position and angle are written over whatever t brought along;
    // only its kind and remaining fields come from the caller.
    SceneSpec s = test::small_scene(1, 1);
    t.name = "Under Edit";
    t.x = 7.5f;
    t.y = -2.25f;
    t.angle_deg = 33.0f;
    s.targets.push_back(std::move(t));
    return s;
}

// Runs the jump once for each of the application's templates and once for a drawn bunker, appended
// so that the Blueprint branch is exercised whatever kinds the templates hold.
TEST_F(AppCommands, EditOnATargetOpensThePixelEditorOnlyForADrawnBody) {
    std::vector<TargetSpec> kinds(app->target_templates.begin(), app->target_templates.end());
    TargetSpec drawn;
    drawn.kind = target_kind::Blueprint{BuiltinTargetBp::build(BuiltinTargetBp::ConcreteBunker)};
    kinds.push_back(drawn);
    for (const TargetSpec& kind : kinds) {
        SCOPED_TRACE(kind.kind.index());
        stage(with_target(kind));
        // Starting on another tab makes the switch to Targets visible; left on Targets, the check
        // below would pass even if the jump never set the tab.
        app->active_tab = AppTab::Simulation;
        const bool is_drawn = std::holds_alternative<target_kind::Blueprint>(kind.kind);
        app->targets_tab_designer = is_drawn;  // the jump must set it either way
        app->target_editor = target_editor_initial();
        // Copied after the reset and before the jump, so the undrawn branch can show that the
        // pixel editor was left as it stood.
        const BlueprintEditor before = app->target_editor;

        open_target_design(*app, 1);

        EXPECT_EQ(app->active_tab, AppTab::Targets);
        EXPECT_EQ(app->selection, Selection(selection::Target{1}));
        EXPECT_EQ(app->targets_tab_designer, !is_drawn);
        const BlueprintEditor& ed = app->target_editor;
        if (is_drawn) {
            EXPECT_EQ(ed.blueprint, std::get<target_kind::Blueprint>(kind.kind).blueprint);
            // The editor remembers which target it was filled from, and takes its placement from
            // the 7.5, -2.25 and 33 degrees set by with_target.
            EXPECT_EQ(ed.editing_index, std::optional<std::size_t>(1));
            EXPECT_EQ(ed.place_x_cm, 7.5f);
            EXPECT_EQ(ed.place_y_cm, -2.25f);
            EXPECT_EQ(ed.place_angle_deg, 33.0f);
        } else {
            EXPECT_EQ(ed.blueprint, before.blueprint);
            EXPECT_EQ(ed.editing_index, before.editing_index);
            EXPECT_EQ(ed.place_x_cm, before.place_x_cm);
            EXPECT_EQ(ed.place_angle_deg, before.place_angle_deg);
        }
        // The scene itself is only looked at.
        EXPECT_EQ(app->scene, with_target(kind));
    }
}

// The scene has two projectiles and the jump opens the second, so an editor filled from index 0
// would fail the drawn case.
TEST_F(AppCommands, EditOnAProjectileAlsoHandsTheDrawnBodyItsLaunchSpeed) {
    const PixelBlueprint warhead = BuiltinProjectileBp::build(BuiltinProjectileBp::EfpDish);
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        SceneSpec s = test::small_scene(1, 2);
        ProjectileSpec& p = s.projectiles[1];
        // p refers into s, so this replaces the whole second projectile and has to come before
        // stage(s). The numbers are x, y, speed and angle in that order, as the editor checks
        // below read them back; all four differ, so a swapped pair would show.
        if (drawn) p = ProjectileSpec::from_blueprint(warhead, -9.0f, 1.5f, 2.75f, -12.0f);
        stage(s);
        app->projectiles_tab_designer = drawn;
        app->projectile_editor = projectile_editor_initial();
        const BlueprintEditor before = app->projectile_editor;

        open_projectile_design(*app, 1);

        EXPECT_EQ(app->active_tab, AppTab::Projectiles);
        EXPECT_EQ(app->selection, Selection(selection::Projectile{1}));
        EXPECT_EQ(app->projectiles_tab_designer, !drawn);
        const BlueprintEditor& ed = app->projectile_editor;
        if (drawn) {
            EXPECT_EQ(ed.blueprint, warhead);
            EXPECT_EQ(ed.editing_index, std::optional<std::size_t>(1));
            EXPECT_EQ(ed.place_x_cm, -9.0f);
            EXPECT_EQ(ed.place_y_cm, 1.5f);
            EXPECT_EQ(ed.place_angle_deg, -12.0f);
            EXPECT_EQ(ed.launch_speed_kms, 2.75f);
        } else {
            EXPECT_EQ(ed.blueprint, before.blueprint);
            EXPECT_EQ(ed.editing_index, before.editing_index);
            EXPECT_EQ(ed.launch_speed_kms, before.launch_speed_kms);
        }
    }
}

// With one target and one projectile the only valid index is 0: target 1 is the first past the
// end, projectile 5 lies well beyond it. Neither call may touch the tab or the selection.
TEST_F(AppCommands, AnEditJumpPastTheListDoesNothing) {
    stage(test::small_scene(1, 1));
    app->selection = selection::None{};
    open_target_design(*app, 1);
    open_projectile_design(*app, 5);
    EXPECT_EQ(app->active_tab, AppTab::Simulation);
    EXPECT_EQ(app->selection, Selection(selection::None{}));
}

// A block of `material` at the origin and a ball 20 cm to its left.
SceneSpec gravity_scene(std::uint8_t material, bool self_gravity, bool with_target = true) {
    SceneSpec s;
    if (with_target) {
        s.targets.push_back(test::small_plate(0.0f, 6.0f, 6.0f));
        // std::get throws if the plate is not a Box, so this helper depends on small_plate
        // building one. Without a target, material has no effect.
        std::get<target_kind::Box>(s.targets[0].kind).material = MaterialId{material};
    }
    s.projectiles.push_back(test::small_ball(-20.0f, 3.0f));
    s.projectiles[0].angle_deg = 45.0f;
    s.self_gravity = self_gravity;
    return s;
}

// Being offered and having a launch to propose are separate answers: the repulsor row shows the
// buttons, yet every one of them must leave the scene alone.
TEST(OrbitButtons, AreOfferedUnderEffectiveSelfGravityWithATargetAndWriteTheProposal) {
    struct Case {
        const char* what;
        SceneSpec scene;
        bool shown;
        bool proposes;
    };
    const Case cases[] = {
        {"self-gravity on", gravity_scene(mat::RHA, true), true, true},
        {"an attractor with self-gravity off", gravity_scene(mat::ATTR, false), true, true},
        {"a repulsor pulls no orbit", gravity_scene(mat::REPL, false), true, false},
        {"no gravity at all", gravity_scene(mat::RHA, false), false, false},
        {"nothing to go round", gravity_scene(mat::RHA, true, false), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orbit_buttons_shown(c.scene), c.shown);
        for (const OrbitButton& b : ORBIT_BUTTONS) {
            SCOPED_TRACE(b.label);
            SceneSpec s = c.scene;
            // Worked out from the untouched case scene, while the button writes to the copy s, so
            // the expected launch cannot be affected by the write under test.
            const std::optional<OrbitLaunch> want =
                c.scene.compute_orbit_velocity(0, b.clockwise, b.factor);
            // Stops the test on a mismatch, so want is dereferenced below only when it holds a
            // value.
            ASSERT_EQ(want.has_value(), c.proposes);
            EXPECT_EQ(apply_orbit_launch(s, 0, b), c.proposes);
            if (c.proposes) {
                EXPECT_EQ(s.projectiles[0].speed_kms, want->speed_kms);
                EXPECT_EQ(s.projectiles[0].angle_deg, want->angle_deg);
                // Putting back just the two launch fields lets the whole-scene comparison below
                // prove that the button wrote to nothing else.
                s.projectiles[0].speed_kms = c.scene.projectiles[0].speed_kms;
                s.projectiles[0].angle_deg = c.scene.projectiles[0].angle_deg;
            }
            EXPECT_EQ(s, c.scene);  // nothing else moves, nothing at all without a proposal
        }
    }
    // The three ask for different launches: both senses and a slower one.
    const SceneSpec s = gravity_scene(mat::RHA, true);
    // These senses and factors are written out here, not read from ORBIT_BUTTONS, so a change to
    // that table does not reach these checks.
    const auto plus = s.compute_orbit_velocity(0, false, 1.0f);
    const auto minus = s.compute_orbit_velocity(0, true, 1.0f);
    const auto flyby = s.compute_orbit_velocity(0, false, 0.84f);
    // An empty optional must end the test here, before the comparisons dereference all three.
    ASSERT_TRUE(plus && minus && flyby);
    EXPECT_NE(plus->angle_deg, minus->angle_deg);
    EXPECT_LT(flyby->speed_kms, plus->speed_kms);
}

// Each projectile breaks one limit. Angles are held at the nearest end and not wrapped round: 270
// becomes 180, where wrapping would give -90, and -200 becomes -180, where wrapping would give
// 160.
TEST_F(AppCommands, ASavedSceneWithLaunchesPastTheRowsLoadsHeldToThemInOneStep) {
    SceneSpec wild = test::small_scene(1, 3);
    wild.projectiles[0].speed_kms = 150.0f;
    wild.projectiles[1].angle_deg = 270.0f;
    wild.projectiles[2].angle_deg = -200.0f;
    ASSERT_TRUE(save_scene_to_disk("Wild", wild).ok());
    // The load below picks its scene by position, so the list is refreshed after the save and must
    // hold exactly this one entry for index 0 to mean "Wild".
    app->saved_scenes = list_saved_scenes();
    ASSERT_EQ(app->saved_scenes.size(), 1u);
    // Taken before the load replaces app->scene, to compare with what undo would bring back.
    const SceneSpec before = app->scene;

    load_saved_scene(*app, 0);

    EXPECT_EQ(app->scene.projectiles[0].speed_kms, 100.0f);
    EXPECT_EQ(app->scene.projectiles[1].angle_deg, 180.0f);
    EXPECT_EQ(app->scene.projectiles[2].angle_deg, -180.0f);
    // Clamping again finds nothing left to change, so the loaded scene is already within the
    // limits.
    EXPECT_FALSE(clamp_launches(app->scene));
    // Loading and clamping share a single undo entry, and it holds the scene from before the load;
    // a second entry would make undo stop at the unclamped launches.
    ASSERT_EQ(app->undo_stack.size(), 1u);
    EXPECT_EQ(app->undo_stack[0].scene, before);
}

}  // namespace
}  // namespace quilm
