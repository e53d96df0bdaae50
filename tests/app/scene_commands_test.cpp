// Scene commands and undo: what the history records and drops, undo and
// redo with an open side-panel edit and with a pixel editor shown, the
// selection after a delete, what each command resets, the dimension switch
// and its messages, and the rebuild of the staging world.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/quillmere_app.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using test::small_scene;

// Makes a scene without bodies that differs from others only in its gravity value. The history
// tests can then tell states apart by one number and need not build particles to do so.
SceneSpec scene_with_g(float g) {
    SceneSpec s;
    s.grav_g = g;
    return s;
}

// Builds the scene separately from the app and returns its particle count, the expected size of a
// rebuilt 2D world. The default spacing has to equal the one the app is using, or the counts would
// differ for the same scene.
std::size_t built_size_2d(const SceneSpec& s, float dx = 0.35f) {
    return s.build_world(dx).world->size();
}

// The new state is compared with the newest undo entry by scene alone. The selection is stored
// along with the scene but does not make a state new.
TEST_F(AppCommands, PushUndoRecordsAChangeOnceAndARecordedChangeEmptiesRedo) {
    app->push_undo({selection::None{}, small_scene(1, 0)});
    const SceneSnapshot redo_entry{selection::None{}, small_scene(2, 0)};
    app->redo_stack.push_back(redo_entry);

    // The same scene with another selection is no change: nothing is
    // recorded and redo keeps its entry.
    app->push_undo({selection::Target{0}, small_scene(1, 0)});
    ASSERT_EQ(app->undo_stack.size(), 1u);
    // The entry keeps its first selection: the refused push does not overwrite it with the target.
    EXPECT_EQ(app->undo_stack.back().selection, Selection(selection::None{}));
    ASSERT_EQ(app->redo_stack.size(), 1u);

    app->push_undo({selection::Target{0}, small_scene(2, 0)});
    ASSERT_EQ(app->undo_stack.size(), 2u);
    EXPECT_EQ(app->undo_stack.back().selection, Selection(selection::Target{0}));
    // Once a new change is recorded, the old redo states no longer follow from the present one, so
    // they are all dropped.
    EXPECT_TRUE(app->redo_stack.empty());
}

TEST_F(AppCommands, TheHistoriesKeepTheNewest64States) {
    // 65 different states: the first can no longer be reached.
    for (int k = 1; k <= 65; ++k) app->push_undo({selection::None{}, scene_with_g(1e-5f * k)});
    // The values run from 1e-5 to 65e-5. The 65th push drops the first, so the front is now k = 2
    // and the back k = 65.
    ASSERT_EQ(app->undo_stack.size(), 64u);
    EXPECT_EQ(app->undo_stack.front().scene.grav_g, 2e-5f);
    EXPECT_EQ(app->undo_stack.back().scene.grav_g, 65e-5f);

    app->scene = scene_with_g(1.0f);
    // The first undo restores 65e-5 and the 64th restores 2e-5. Each one moves the state it leaves
    // to redo, which ends up with 1.0 and then 65e-5 down to 3e-5, 64 entries in all.
    for (int k = 0; k < 64; ++k) app->undo_active();
    EXPECT_EQ(app->scene.grav_g, 2e-5f);
    EXPECT_TRUE(app->undo_stack.empty());
    ASSERT_EQ(app->redo_stack.size(), 64u);
    app->undo_active();  // nothing left
    EXPECT_EQ(app->scene.grav_g, 2e-5f);

    // Moving a state to a full stack drops that stack's oldest; no equality
    // test is made on the way.
    app->undo_stack.assign(64, {selection::None{}, scene_with_g(3.0f)});
    // The current scene equals the newest undo entry, so push_undo would refuse it. A redo must
    // store it all the same, or the step could not be undone; the stack stays at 64 while redo
    // falls from 64 to 63.
    app->scene = scene_with_g(3.0f);
    app->redo_active();
    ASSERT_EQ(app->undo_stack.size(), 64u);
    EXPECT_EQ(app->undo_stack.back().scene.grav_g, 3.0f);
    EXPECT_EQ(app->redo_stack.size(), 63u);
}

// Walks three states, a to b to c, back and forward again. An entry carries the scene together
// with the selection held when that state was left, so both return together.
TEST_F(AppCommands, UndoAndRedoWalkWholeStatesAndEndTheGesture) {
    const SceneSpec a = small_scene(1, 0), b = small_scene(2, 0), c = small_scene(2, 1);
    app->scene = a;
    app->selection = selection::Target{0};
    app->rebuild_staging_world();
    stage(b);
    // The selection is changed after staging b, so that the entry recorded on the way to c holds b
    // with the second target selected.
    app->selection = selection::Target{1};
    stage(c);
    app->selection = selection::Projectile{0};

    // An unfinished drag refers to a body by index and to a scene that undo is about to replace.
    // Both the gesture and its snapshot have to go, or finishing the drag would act on the
    // restored scene.
    app->drag_undo_snapshot = app->snapshot();
    app->interaction = gesture::DragProjectile{0, {0.5f, 0.0f}};
    const std::uint64_t id_before = app->world_2d.world_id;
    app->undo_active();
    EXPECT_EQ(app->scene, b);
    EXPECT_EQ(app->selection, Selection(selection::Target{1}));
    EXPECT_NE(app->world_2d.world_id, id_before);
    EXPECT_EQ(app->world_2d.size(), built_size_2d(b));
    EXPECT_FALSE(app->drag_undo_snapshot);
    EXPECT_FALSE(app->interaction);
    ASSERT_EQ(app->redo_stack.size(), 1u);
    EXPECT_EQ(app->redo_stack.back().scene, c);
    // Redo stores the selection at the moment of the undo, the projectile, and not the one that
    // was set when c was staged.
    EXPECT_EQ(app->redo_stack.back().selection, Selection(selection::Projectile{0}));

    app->undo_active();
    EXPECT_EQ(app->scene, a);
    EXPECT_EQ(app->selection, Selection(selection::Target{0}));
    // The history is used up, so this third undo must leave the scene as it is.
    app->undo_active();
    EXPECT_EQ(app->scene, a);

    app->redo_active();
    app->redo_active();
    EXPECT_EQ(app->scene, c);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
    EXPECT_EQ(app->world_2d.size(), built_size_2d(c));
    // One redo too many has no effect either, and adds no entry: undo still holds just a and b.
    app->redo_active();
    EXPECT_EQ(app->scene, c);
    EXPECT_EQ(app->undo_stack.size(), 2u);
}

TEST_F(AppCommands, SceneUndoDoesNothingOutsideStaging) {
    for (const RunMode mode : {RunMode::Live, RunMode::Playback}) {
        app->scene = scene_with_g(1.0f);
        app->undo_stack = {{selection::None{}, scene_with_g(2.0f)}};
        app->redo_stack = {{selection::None{}, scene_with_g(3.0f)}};
        // The open edit differs from the current scene, so recording it would add an undo entry
        // and empty redo. The counts of one below show that the mode is checked before the edit is
        // looked at.
        app->pending_edit_snapshot = SceneSnapshot{selection::None{}, scene_with_g(4.0f)};
        app->drag_undo_snapshot = app->snapshot();
        app->interaction = gesture::Pan{};
        app->run_mode = mode;
        app->undo_active();
        app->redo_active();
        // Not even the open side-panel edit is recorded.
        EXPECT_EQ(app->scene.grav_g, 1.0f);
        EXPECT_EQ(app->undo_stack.size(), 1u);
        EXPECT_EQ(app->redo_stack.size(), 1u);
        EXPECT_TRUE(app->pending_edit_snapshot);
        EXPECT_TRUE(app->drag_undo_snapshot);
        EXPECT_TRUE(app->interaction);
    }
}

// An open edit is closed first, by the usual rule that an unchanged scene is not recorded, and
// only then is the step taken. The order matters because recording a change empties redo.
TEST_F(AppCommands, AnOpenSidePanelEditIsRecordedBeforeUndoOrRedo) {
    // History: S0 in undo, S2 in redo, S1 now; P is the scene before a
    // side-panel edit that led to S1.
    const float S0 = 1, S1 = 2, S2 = 3, P = 4;
    struct Case {
        const char* what;
        bool redo;
        float pending;  // the open edit's scene
        float scene_after;
        std::vector<float> undo_after, redo_after;
    };
    // Take the second row. P is recorded, giving undo S0, P and an empty redo; the undo then takes
    // P back and moves S1 to redo. In the third row the same recording empties redo, so the redo
    // finds nothing and the scene stays at S1.
    const Case cases[] = {
        {"undo, edit with no change: dropped, then undone", false, S1, S0, {}, {S2, S1}},
        {"undo, edit with a change: recorded, then undone", false, P, P, {S0}, {S1}},
        {"redo, edit with a change: recorded, so redo is empty", true, P, S1, {S0, P}, {}},
        {"redo, edit with no change: dropped, then redone", true, S1, S2, {S0, S1}, {}},
    };
    // Reduces a stack to its gravity values, oldest first, so that a whole history can be compared
    // with a row of the table.
    const auto gs = [](const std::vector<SceneSnapshot>& stack) {
        std::vector<float> out;
        for (const SceneSnapshot& s : stack) out.push_back(s.scene.grav_g);
        return out;
    };
    for (const Case& c : cases) {
        app->scene = scene_with_g(S1);
        app->undo_stack = {{selection::None{}, scene_with_g(S0)}};
        app->redo_stack = {{selection::None{}, scene_with_g(S2)}};
        app->pending_edit_snapshot = SceneSnapshot{selection::None{}, scene_with_g(c.pending)};
        // The conditional is used for its calls alone: just one of the two steps runs for a row.
        c.redo ? app->redo_active() : app->undo_active();
        EXPECT_EQ(app->scene.grav_g, c.scene_after) << c.what;
        EXPECT_EQ(gs(app->undo_stack), c.undo_after) << c.what;
        EXPECT_EQ(gs(app->redo_stack), c.redo_after) << c.what;
        EXPECT_FALSE(app->pending_edit_snapshot) << c.what;
    }
}

// While a pixel editor is on view, undo and redo belong to it in any mode tried here. Otherwise
// they go to the scene, which takes them in staging only.
TEST_F(AppCommands, AShownPixelEditorTakesUndoAndRedoBeforeTheScene) {
    // Each editor holds a design with one step back and one forward; the
    // design's name tells where the step went.
    const auto design = [](const char* name) { return PixelBlueprint::new_empty(name, 8, 8); };
    // Both editors are armed for each run, so a step sent to the wrong one shows up as a changed
    // name there.
    const auto arm = [&](BlueprintEditor& ed) {
        ed.blueprint = design("now");
        ed.undo_stack = {design("before")};
        ed.redo_stack = {design("after")};
    };
    struct Case {
        const char* what;
        AppTab tab;
        bool targets_designer, projectiles_designer;
        RunMode mode;
        // An empty value means that neither editor may step. It compares unequal to both slots, so
        // the name check below then expects "now" twice.
        std::optional<EditorSlot> editor;  // the editor stepped, if any
        bool scene_steps;
    };
    // The flag of the other tab must not matter. In the live row the projectiles tab is set to its
    // designer, yet the shown targets editor still takes the step.
    const Case cases[] = {
        {"targets pixel editor while staging", AppTab::Targets, false, false, RunMode::Staging,
         EditorSlot::Targets, false},
        {"warhead pixel editor while staging", AppTab::Projectiles, false, false, RunMode::Staging,
         EditorSlot::Projectiles, false},
        {"pixel editor in a live run", AppTab::Targets, false, true, RunMode::Live,
         EditorSlot::Targets, false},
        {"targets designer", AppTab::Targets, true, false, RunMode::Staging, std::nullopt, true},
        {"projectiles designer", AppTab::Projectiles, false, true, RunMode::Staging, std::nullopt,
         true},
        {"simulation tab", AppTab::Simulation, false, false, RunMode::Staging, std::nullopt, true},
        {"simulation tab, live", AppTab::Simulation, false, false, RunMode::Live, std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        for (const bool redo : {false, true}) {
            arm(app->target_editor);
            arm(app->projectile_editor);
            app->active_tab = c.tab;
            app->targets_tab_designer = c.targets_designer;
            app->projectiles_tab_designer = c.projectiles_designer;
            app->run_mode = c.mode;
            app->scene = scene_with_g(1.0f);
            app->undo_stack = {{selection::None{}, scene_with_g(2.0f)}};
            app->redo_stack = {{selection::None{}, scene_with_g(3.0f)}};
            redo ? app->redo_active() : app->undo_active();
            const std::string stepped = redo ? "after" : "before";
            for (const EditorSlot slot : {EditorSlot::Targets, EditorSlot::Projectiles}) {
                const bool this_one = c.editor == slot;
                EXPECT_EQ(app->editor(slot).blueprint.name, this_one ? stepped : "now")
                    << c.what << (redo ? " (redo)" : "");
            }
            // The scene reads 2 after an undo, 3 after a redo and 1 if the step went elsewhere or
            // was refused.
            const float scene_after = c.scene_steps ? (redo ? 3.0f : 2.0f) : 1.0f;
            EXPECT_EQ(app->scene.grav_g, scene_after) << c.what << (redo ? " (redo)" : "");
        }
    }
}

// After a delete the selection stays in the same list. It keeps its index if a body has moved up
// into it, falls back to the new last body otherwise, and becomes none when the list is empty,
// even if the other list still has bodies.
TEST_F(AppCommands, TheSelectionAfterADelete) {
    using Sel = Selection;
    struct Case {
        const char* what;
        int targets, projectiles;
        Sel before;
        RunMode mode;
        bool deletes;
        Sel after;
        // The targets stand at x = 6, 11 and 16, so the positions left over name the body that was
        // removed: {6, 16} means that the middle one of three is gone.
        std::vector<float> target_x_after;  // which bodies remain
        std::size_t projectiles_after;
    };
    const Case cases[] = {
        {"the last projectile while targets remain",
         2,
         1,
         selection::Projectile{0},
         RunMode::Staging,
         true,
         selection::None{},
         {6, 11},
         0},
        {"target 2 of 3: the former third moves up",
         3,
         0,
         selection::Target{1},
         RunMode::Staging,
         true,
         selection::Target{1},
         {6, 16},
         0},
        {"target 2 of 2",
         2,
         0,
         selection::Target{1},
         RunMode::Staging,
         true,
         selection::Target{0},
         {6},
         0},
        {"target 1 of 1 with a projectile left",
         1,
         1,
         selection::Target{0},
         RunMode::Staging,
         true,
         selection::None{},
         {},
         1},
        {"in a live run too",
         2,
         0,
         selection::Target{0},
         RunMode::Live,
         true,
         selection::Target{0},
         {11},
         0},
        {"a stale target index",
         1,
         0,
         selection::Target{3},
         RunMode::Staging,
         false,
         selection::Target{3},
         {6},
         0},
        {"a projectile index into an empty list",
         1,
         0,
         selection::Projectile{0},
         RunMode::Staging,
         false,
         selection::Projectile{0},
         {6},
         0},
        {"nothing selected",
         1,
         0,
         selection::None{},
         RunMode::Staging,
         false,
         selection::None{},
         {6},
         0},
    };
    for (const Case& c : cases) {
        app->scene = small_scene(c.targets, c.projectiles);
        app->rebuild_staging_world();
        // The stack is emptied for each row, so a single entry afterwards is the one this delete
        // recorded.
        app->undo_stack.clear();
        app->selection = c.before;
        app->run_mode = c.mode;
        // A copy is needed because the delete changes the scene in place, and the undo entry has
        // to match the scene as it was before.
        const SceneSpec before = app->scene;
        app->delete_selected();
        EXPECT_EQ(app->selection, c.after) << c.what;
        std::vector<float> xs;
        for (const TargetSpec& t : app->scene.targets) xs.push_back(t.x);
        EXPECT_EQ(xs, c.target_x_after) << c.what;
        EXPECT_EQ(app->scene.projectiles.size(), c.projectiles_after) << c.what;
        EXPECT_EQ(app->run_mode, c.mode) << c.what;
        if (c.deletes) {
            // The entry still shows the body and the selection on it.
            ASSERT_EQ(app->undo_stack.size(), 1u) << c.what;
            EXPECT_EQ(app->undo_stack[0].scene, before) << c.what;
            EXPECT_EQ(app->undo_stack[0].selection, c.before) << c.what;
            // The world is rebuilt from the remaining bodies at once, in a live run as well,
            // though the mode does not change.
            EXPECT_EQ(app->world_2d.size(), built_size_2d(app->scene)) << c.what;
        } else {
            // A stale index or an empty selection must not leave an entry behind, or the next undo
            // would seem to do nothing.
            EXPECT_TRUE(app->undo_stack.empty()) << c.what;
        }
    }
}

// A state with something in every field a command may reset.
void make_everything_busy(QuillmereApp& app, ScenarioPreset preset) {
    // Emptying the bank first restarts its numbering, so the two gauges pinned below get the ids 1
    // and 2 in each row.
    app.gauge_bank.clear();
    app.scene = small_scene(3, 1);
    app.selection = selection::Target{1};
    app.rebuild_staging_world();
    // The one entry holds a smaller scene than the current one, so the undo row has something to
    // restore and loses particles by it.
    app.undo_stack = {{selection::None{}, small_scene(1, 0)}};
    app.current_preset = preset;
    app.run_mode = RunMode::Live;
    app.paused = true;
    app.active_tab = AppTab::Targets;
    app.targets_tab_designer = true;  // the designer: undo goes to the scene
    app.interaction = gesture::Pan{};
    app.drag_undo_snapshot = app.snapshot();
    // This snapshot equals the current scene, so the undo row drops it as no change and goes on to
    // the real entry.
    app.pending_edit_snapshot = app.snapshot();
    // One gauge sits on the first particle and one on the last. Any rebuild with fewer particles
    // then separates them: index 0 still exists and the last index does not.
    app.gauge_bank.pin(app.world_2d, 0);
    app.gauge_bank.pin(app.world_2d, app.world_2d.size() - 1);
    app.caliper = std::pair{glm::vec2(0, 0), glm::vec2(1, 1)};
    app.remnant_stats = analysis::RemnantStats{3, 0.5f, 0.2f, 0.9f, 0.1f, 2.0f};
    app.laser_beam_2d = std::pair{glm::vec2(0, 0), glm::vec2(1, 0)};
    app.laser_beam_3d = std::pair{glm::vec3(0), glm::vec3(1)};
    app.vortex_2d = std::pair{glm::vec2(1, 1), true};
    app.vortex_3d = std::pair{glm::vec3(1), false};
    app.bullet_time_left_s = 1.5f;
    app.reacted_baseline = 7;
    app.render_key_2d = RenderKey2D{};
    app.render_key_3d = RenderKey3D{};
    app.render_key_baked = RenderKeyBaked{};
    app.pinned_particle_2d = 0;
    app.pinned_particle_3d = 0;
    app.camera_2d = Camera2D{{5, 5}, 3};
    app.camera_3d = Camera3D{{9, 9, 9}, 1.0f, 0.1f, 50.0f, 42.0f};
    BakeJob job;
    job.world = std::make_unique<ContinuumWorld>(0.35f);
    app.bake_job = std::move(job);
    app.baked_animation = BakedAnimation{};
    // Rebuilding has marked the world for upload, so the flags are cleared last. Moving this up
    // would hide whether the command itself set them.
    app.world_2d.gpu_dirty = false;
    app.world_3d.gpu_dirty = false;
}

// Each row lists what one command leaves standing, starting from the same busy state. The table
// serves as the record of how the commands differ: a new field that commands may reset needs a
// value in the busy state, a column and a check.
TEST_F(AppCommands, WhatEachCommandResets) {
    enum class Gauges { Removed, Filtered, Untouched };
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // they get the app as an argument.
        void (*run)(QuillmereApp&);
        bool from_staging;  // the command runs while staging
        bool bake_dropped;
        RunMode mode_after;
        AppTab tab_after;
        bool paused_after, interaction_kept, drag_kept, pending_kept;
        Gauges gauges;
        bool caliper_kept, remnants_kept, tools_2d_kept, tools_3d_kept, bullet_time_kept;
        bool render_keys_kept, pinned_3d_kept;
        bool camera_2d_set, camera_3d_set;
        ScenarioPreset preset_after;
    };
    using P = ScenarioPreset;
    const Case cases[] = {
        {"clear_scene",
         [](QuillmereApp& a) { a.clear_scene(); },
         false,
         true,
         RunMode::Staging,
         AppTab::Targets,
         false,
         false,
         false,
         false,
         Gauges::Removed,
         false,
         false,
         false,
         true,
         false,
         true,
         true,
         false,
         false,
         P::EmptySpace},
        {"load_preset",
         [](QuillmereApp& a) { a.load_preset(P::LowSpeedPlasticRicochet); },
         false,
         true,
         RunMode::Staging,
         AppTab::Simulation,
         false,
         false,
         false,
         false,
         Gauges::Removed,
         false,
         false,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         P::LowSpeedPlasticRicochet},
        {"delete_selected",
         [](QuillmereApp& a) { a.delete_selected(); },
         false,
         false,
         RunMode::Live,
         AppTab::Targets,
         true,
         true,
         true,
         true,
         Gauges::Filtered,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         false,
         P::HeatVsRhaArmor},
        {"set_sim_dimension(3D)",
         [](QuillmereApp& a) { a.set_sim_dimension(true); },
         false,
         true,
         RunMode::Staging,
         AppTab::Targets,
         false,
         false,
         true,
         true,
         Gauges::Untouched,
         true,
         true,
         false,
         false,
         true,
         false,
         false,
         false,
         true,
         P::HeatVsRhaArmor},
        {"undo",
         [](QuillmereApp& a) { a.undo_active(); },
         true,
         false,
         RunMode::Staging,
         AppTab::Targets,
         true,
         false,
         false,
         false,
         Gauges::Filtered,
         true,
         true,
         true,
         true,
         true,
         true,
         true,
         false,
         false,
         P::HeatVsRhaArmor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_everything_busy(*app, P::HeatVsRhaArmor);
        // The busy state is a live run, where scene undo is refused, so the undo row has to be put
        // back into staging first.
        if (c.from_staging) app->run_mode = RunMode::Staging;
        // Copied before the command runs, because the labels and sample counts are compared after
        // the bank may have been emptied or filtered.
        const std::vector<WitnessGauge> gauges_before = app->gauge_bank.gauges;
        const Camera2D cam2 = app->camera_2d;
        const Camera3D cam3 = app->camera_3d;
        c.run(*app);

        // A dropped bake marks the world that was not rebuilt for upload;
        // the baked animation stays either way.
        EXPECT_EQ(!app->bake_job, c.bake_dropped);
        // The world checked is the inactive one, since a rebuild marks the active one anyway.
        // After the switch to 3D that is the 2D world; in the other rows it is the 3D world.
        EXPECT_EQ(app->dim_3d ? app->world_2d.gpu_dirty : app->world_3d.gpu_dirty, c.bake_dropped);
        EXPECT_TRUE(app->baked_animation);
        EXPECT_EQ(app->run_mode, c.mode_after);
        EXPECT_EQ(app->active_tab, c.tab_after);
        EXPECT_EQ(app->paused, c.paused_after);
        EXPECT_EQ(app->interaction.has_value(), c.interaction_kept);
        EXPECT_EQ(app->drag_undo_snapshot.has_value(), c.drag_kept);
        EXPECT_EQ(app->pending_edit_snapshot.has_value(), c.pending_kept);
        const std::vector<WitnessGauge>& g = app->gauge_bank.gauges;
        switch (c.gauges) {
            case Gauges::Removed:
                EXPECT_TRUE(g.empty());
                // Removing the gauges resets the bank completely: numbering starts at 1 again and
                // the last sample time returns to its starting value.
                EXPECT_EQ(app->gauge_bank.next_id, 1u);
                EXPECT_EQ(app->gauge_bank.last_sample_time, -10.0f);
                break;
            case Gauges::Filtered:
                // The gauge on the last particle went with it; the other
                // keeps its id and label and starts again from one sample.
                ASSERT_EQ(g.size(), 1u);
                EXPECT_EQ(g[0].id, 1u);
                EXPECT_EQ(g[0].label, gauges_before[0].label);
                EXPECT_EQ(g[0].samples.size(), 1u);
                // Ids 1 and 2 have been given out, so the next is 3. The number of the lost gauge
                // is not used again while the other one lives on.
                EXPECT_EQ(app->gauge_bank.next_id, 3u);
                break;
            case Gauges::Untouched:
                // A dimension switch rebuilds the 3D world only, so the gauges pinned in the 2D
                // world keep their places and their sampled history.
                ASSERT_EQ(g.size(), 2u);
                EXPECT_EQ(g[1].samples.size(), gauges_before[1].samples.size());
                break;
        }
        EXPECT_EQ(app->caliper.has_value(), c.caliper_kept);
        EXPECT_EQ(app->remnant_stats.has_value(), c.remnants_kept);
        EXPECT_EQ(app->laser_beam_2d.has_value(), c.tools_2d_kept);
        EXPECT_EQ(app->vortex_2d.has_value(), c.tools_2d_kept);
        EXPECT_EQ(app->laser_beam_3d.has_value(), c.tools_3d_kept);
        EXPECT_EQ(app->vortex_3d.has_value(), c.tools_3d_kept);
        // The slow-motion time and the reacted baseline share one column because the commands here
        // reset both or neither: 1.5 and 7 stay together or both become 0.
        EXPECT_EQ(app->bullet_time_left_s, c.bullet_time_kept ? 1.5f : 0.0f);
        EXPECT_EQ(app->reacted_baseline, c.bullet_time_kept ? 7u : 0u);
        EXPECT_EQ(app->render_key_2d.has_value(), c.render_keys_kept);
        EXPECT_EQ(app->render_key_3d.has_value(), c.render_keys_kept);
        EXPECT_EQ(app->render_key_baked.has_value(), c.render_keys_kept);
        // Every command here rebuilt the 2D world or left it, which unpins it.
        EXPECT_FALSE(app->pinned_particle_2d);
        EXPECT_EQ(app->pinned_particle_3d.has_value(), c.pinned_3d_kept);
        if (c.camera_2d_set) {
            EXPECT_EQ(app->camera_2d.pan, glm::vec2(2, 0));
            EXPECT_EQ(app->camera_2d.zoom, 12.5f);
        } else {
            EXPECT_EQ(app->camera_2d.pan, cam2.pan);
            EXPECT_EQ(app->camera_2d.zoom, cam2.zoom);
        }
        if (c.camera_3d_set) {
            // The expected camera starts from the old one, takes the two standard angles and is
            // then fitted to the rebuilt 3D world. Target and distance thus follow from that
            // world's extent and are not fixed numbers.
            Camera3D fitted = cam3;
            fitted.yaw = 0.56f;
            fitted.pitch = 0.34f;
            fitted.fit_world(app->world_3d);
            EXPECT_EQ(app->camera_3d.target, fitted.target);
            EXPECT_EQ(app->camera_3d.distance, fitted.distance);
            EXPECT_EQ(app->camera_3d.yaw, 0.56f);
            EXPECT_EQ(app->camera_3d.pitch, 0.34f);
        } else {
            EXPECT_EQ(app->camera_3d.target, cam3.target);
            EXPECT_EQ(app->camera_3d.yaw, cam3.yaw);
            EXPECT_EQ(app->camera_3d.distance, cam3.distance);
        }
        EXPECT_EQ(app->current_preset, c.preset_after);
        // The busy setup does not choose a dimension itself, yet it pins gauges in the 2D world.
        // The row that switched to 3D must therefore be undone here, before the next one starts.
        app->set_sim_dimension(false);
    }
}

TEST_F(AppCommands, ClearAndLoadRecordOnlyARealChangeButResetAnyway) {
    // Clearing an empty scene: no entry, but the run, the tools and the
    // world are reset all the same.
    app->run_mode = RunMode::Live;
    app->paused = true;
    app->bullet_time_left_s = 2.0f;
    app->current_preset = ScenarioPreset::HeatVsRhaArmor;
    // The id is read again before the second load below, because each of these commands is
    // expected to replace the world even when the scene is the same.
    std::uint64_t id = app->world_2d.world_id;
    app->clear_scene();
    EXPECT_TRUE(app->undo_stack.empty());
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_FALSE(app->paused);
    EXPECT_EQ(app->bullet_time_left_s, 0.0f);
    EXPECT_EQ(app->current_preset, ScenarioPreset::EmptySpace);
    EXPECT_NE(app->world_2d.world_id, id);

    // Loading the preset that is already staged: the same.
    app->load_preset(ScenarioPreset::HypervelocityWhipple);
    // The change from the empty scene to the preset is a real one and makes the first entry.
    ASSERT_EQ(app->undo_stack.size(), 1u);
    // Selection, camera, mode and gauges are moved away from what the first load left, so the
    // second load has something to put right even though it records nothing.
    app->selection = selection::None{};
    app->camera_2d = Camera2D{{-40, 3}, 2};
    app->run_mode = RunMode::Live;
    app->gauge_bank.pin(app->world_2d, 0);
    id = app->world_2d.world_id;
    app->load_preset(ScenarioPreset::HypervelocityWhipple);
    EXPECT_EQ(app->undo_stack.size(), 1u);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
    EXPECT_EQ(app->camera_2d.pan, glm::vec2(2, 0));
    EXPECT_EQ(app->camera_2d.zoom, 12.5f);
    EXPECT_EQ(app->run_mode, RunMode::Staging);
    EXPECT_TRUE(app->gauge_bank.gauges.empty());
    EXPECT_NE(app->world_2d.world_id, id);

    // Undo across a clear gives the whole preset back.
    app->clear_scene();
    // The clear adds the second entry, the preset, on top of the empty scene recorded by the first
    // load.
    EXPECT_EQ(app->undo_stack.size(), 2u);
    app->undo_active();
    EXPECT_EQ(app->scene, preset_to_scene(ScenarioPreset::HypervelocityWhipple));
    EXPECT_GT(app->world_2d.size(), 0u);
}

// A switch acts if the dimension changes or the app is not staging. Asking for 3D during 3D
// playback thus goes back to staging with a rebuilt world, while the same request in 3D staging is
// ignored without a message.
TEST_F(AppCommands, SwitchingDimensionRebuildsTheOtherWorldAndSaysSo) {
    struct Case {
        const char* what;
        bool from_3d;
        RunMode from_mode;
        ResolutionLevel resolution;
        bool to_3d;
        bool acts;
        const char* dx_text;  // 3D spacing as shown
    };
    const Case cases[] = {
        {"2D staging to 3D", false, RunMode::Staging, ResolutionLevel::Balanced, true, true,
         "1.00"},
        {"2D staging to 3D at the fast spacing", false, RunMode::Staging, ResolutionLevel::Fast,
         true, true, "1.30"},
        {"3D staging to 3D", true, RunMode::Staging, ResolutionLevel::Balanced, true, false, ""},
        {"3D playback to 3D", true, RunMode::Playback, ResolutionLevel::Balanced, true, true,
         "1.00"},
        {"3D live to 2D", true, RunMode::Live, ResolutionLevel::Balanced, false, true, ""},
        {"2D staging to 2D", false, RunMode::Staging, ResolutionLevel::Balanced, false, false, ""},
        {"2D playback to 2D", false, RunMode::Playback, ResolutionLevel::Balanced, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The resolution has to be set before the worlds are built, since it decides their
        // spacing: 1.00 in 3D at the balanced level and 1.30 at the fast one.
        app->resolution = c.resolution;
        app->set_sim_dimension(c.from_3d);
        app->scene = small_scene(2, 1);
        app->selection = selection::Target{1};
        app->rebuild_staging_world();
        app->undo_stack = {{selection::None{}, SceneSpec{}}};
        app->run_mode = c.from_mode;
        app->paused = true;
        // Moving to the starting dimension may already have shown a message, so it is cleared; a
        // toast found later belongs to the switch under test.
        app->toast.reset();
        const std::uint64_t id_2d = app->world_2d.world_id, id_3d = app->world_3d.world_id;

        app->set_sim_dimension(c.to_3d);
        EXPECT_EQ(app->dim_3d, c.to_3d);
        // The scene, the selection and the history stay as they were.
        EXPECT_EQ(app->scene, small_scene(2, 1));
        EXPECT_EQ(app->selection, Selection(selection::Target{1}));
        EXPECT_EQ(app->undo_stack.size(), 1u);
        if (!c.acts) {
            EXPECT_FALSE(app->toast);
            EXPECT_EQ(app->run_mode, c.from_mode);
            // Both ids are checked, because an ignored request must not rebuild either world.
            EXPECT_EQ(app->world_2d.world_id, id_2d);
            EXPECT_EQ(app->world_3d.world_id, id_3d);
            continue;
        }
        EXPECT_EQ(app->run_mode, RunMode::Staging);
        EXPECT_FALSE(app->paused);
        ASSERT_TRUE(app->toast);
        if (c.to_3d) {
            EXPECT_NE(app->world_3d.world_id, id_3d);
            // Only the world being switched to is rebuilt; the one left behind keeps its id.
            EXPECT_EQ(app->world_2d.world_id, id_2d);
            ASSERT_GT(app->world_3d.size(), 0u);
            // The count in the message is that of the new world, and the spacing is written with
            // two decimals, so 1.3 appears as 1.30.
            EXPECT_EQ(app->toast->text, "Switched to 3D Volumetric Mode (" +
                                            std::to_string(app->world_3d.size()) +
                                            " particles, dx=" + c.dx_text + " cm)");
            EXPECT_EQ(app->timeline_3d.size(), 1u);
        } else {
            EXPECT_NE(app->world_2d.world_id, id_2d);
            EXPECT_EQ(app->world_3d.world_id, id_3d);
            ASSERT_GT(app->world_2d.size(), 0u);
            EXPECT_EQ(app->toast->text, "Switched to 2D Continuum Mode (" +
                                            std::to_string(app->world_2d.size()) + " particles)");
            EXPECT_EQ(app->timeline_2d.size(), 1u);
        }
    }
}

TEST_F(AppCommands, ARebuildRestartsTheTimelineAndTheGaugesOfTheNewWorld) {
    app->scene = small_scene(2, 1);
    app->rebuild_staging_world();
    const std::size_t balanced = app->world_2d.size();
    // Makes sure that the indices pinned below, 3 and the last one, exist and are different
    // particles.
    ASSERT_GT(balanced, 10u);
    app->gauge_bank.pin(app->world_2d, 3);
    app->gauge_bank.pin(app->world_2d, balanced - 1);
    app->timeline_2d.pending_branch = 0;
    app->step_accumulator = 0.7f;
    app->session_peak_speed_kms = 3.0f;
    app->session_peak_pressure_gpa = 40.0f;
    app->pinned_particle_2d = 2;
    app->pinned_particle_3d = 2;
    const std::uint64_t id_3d = app->world_3d.world_id;

    // A coarser spacing has fewer particles: the gauge beyond the new count
    // goes, the other restarts its history with one sample.
    app->resolution = ResolutionLevel::Fast;
    app->rebuild_staging_world();
    // The fast level widens the 2D spacing from 0.35 to 0.46, so the same bodies are filled with
    // fewer particles.
    EXPECT_FLOAT_EQ(app->world_2d.dx, 0.46f);
    // The second gauge sits at index balanced - 1. A size below that puts it outside the new
    // world, which is what the next check relies on.
    ASSERT_LT(app->world_2d.size(), balanced - 1);
    ASSERT_EQ(app->gauge_bank.gauges.size(), 1u);
    EXPECT_EQ(app->gauge_bank.gauges[0].particle, 3u);
    // The label still starts with the gauge's old number, so the user can recognise it after the
    // rebuild.
    EXPECT_EQ(app->gauge_bank.gauges[0].label.substr(0, 3), "G1 ");
    ASSERT_EQ(app->gauge_bank.gauges[0].samples.size(), 1u);
    // The one sample is taken from the new world at its own time, so no reading of the old
    // particles remains in the history.
    EXPECT_EQ(app->gauge_bank.gauges[0].samples[0].time_us, app->world_2d.time);
    ASSERT_EQ(app->timeline_2d.size(), 1u);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    EXPECT_EQ(app->timeline_2d.last_time, app->world_2d.time);
    EXPECT_EQ(app->timeline_2d.snapshots[0].pos.size(), app->world_2d.size());
    EXPECT_EQ(app->step_accumulator, 0.0f);
    EXPECT_EQ(app->session_peak_speed_kms, 0.0f);
    EXPECT_EQ(app->session_peak_pressure_gpa, 0.0f);
    EXPECT_FALSE(app->pinned_particle_2d);
    EXPECT_TRUE(app->pinned_particle_3d);      // the other dimension's
    EXPECT_EQ(app->world_3d.world_id, id_3d);  // is not touched

    // An empty scene: an empty world and an empty history.
    app->scene = SceneSpec{};
    app->rebuild_staging_world();
    EXPECT_EQ(app->world_2d.size(), 0u);
    EXPECT_EQ(app->timeline_2d.size(), 0u);
    // With no particles there is no first snapshot, so the time stays at its starting value of -10
    // and not at the world's time.
    EXPECT_EQ(app->timeline_2d.last_time, -10.0f);
    EXPECT_TRUE(app->gauge_bank.gauges.empty());
}

// The scene may be refused in either dimension. The active world is then left empty, with an empty
// timeline, so that what is shown never belongs to an earlier scene.
TEST_F(AppCommands, AFailedBuildLeavesNoStaleWorldAndSaysWhy) {
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        app->set_sim_dimension(three_d);
        app->scene = small_scene(1, 1);
        app->rebuild_staging_world();
        // The world must hold particles first, or finding it empty after the failure would prove
        // nothing.
        ASSERT_GT(app->active_world_size(), 0u);
        app->toast.reset();
        // A shell of no wall and a huge radius is refused by both builders
        // before they sample it.
        TargetSpec shell = test::small_plate(0.0f);
        shell.kind = target_kind::Ring{1.0e5f, 0.0f, MaterialId{mat::RHA}};
        // The plate and projectile that built well a moment ago are still in the scene. One
        // refused body empties the whole world; the others are not built without it.
        app->scene.targets.push_back(shell);
        app->rebuild_staging_world();
        EXPECT_EQ(app->active_world_size(), 0u);
        EXPECT_EQ(app->dim_3d ? app->timeline_3d.size() : app->timeline_2d.size(), 0u);
        ASSERT_TRUE(app->toast);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the reason after it free. The full text is printed if the check fails.
        EXPECT_EQ(app->toast->text.rfind("Scene not built: ", 0), 0u) << app->toast->text;
    }
}

}  // namespace
}  // namespace quilm
