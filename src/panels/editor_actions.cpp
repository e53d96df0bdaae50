// The placement actions of the two pixel editors; see editor_actions.hpp.
#include "panels/editor_actions.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/projectile_commands.hpp"

namespace quilm {
namespace {

// Ends a live run before the scene is edited; in every other mode it does nothing. Callers run it
// ahead of the undo snapshot, so the snapshot holds the state after the reset.
void leave_live_run(QuillmereApp& app) {
    if (app.run_mode == RunMode::Live) app.reset_to_staging();
}

// Appends `add` to the scene as one undo step and selects it.
template <class Spec, class Select>
void add_to_scene(QuillmereApp& app, std::vector<Spec>& list, Spec add) {
    // Taken before the list grows, so the undo step describes the scene without the new item. It
    // is handed over only once the item is in and selected.
    SceneSnapshot before = app.snapshot();
    list.push_back(std::move(add));
    // The index is read after the append: with three items already there, the new one is selected
    // as 3. Select has to be the selection type that belongs to this list, since the index alone
    // does not say which list it means.
    app.selection = Select{list.size() - 1};
    app.push_undo(std::move(before));
    app.rebuild_staging_world();
}

ProjectileSpec projectile_from_design(const BlueprintEditor& ed, PixelBlueprint design) {
    return ProjectileSpec::from_blueprint(std::move(design), ed.place_x_cm, ed.place_y_cm,
                                          ed.launch_speed_kms, ed.place_angle_deg);
}

}  // namespace

TargetSpec target_from_design(const BlueprintEditor& ed, PixelBlueprint design) {
    TargetSpec t;
    // The name is copied out before the design is moved into the kind on the next line; the other
    // way round it would be read from a moved-from design.
    t.name = design.name;
    t.kind = target_kind::Blueprint{std::move(design)};
    t.x = ed.place_x_cm;
    t.y = ed.place_y_cm;
    t.vx = t.vy = 0.0f;
    t.angle_deg = ed.place_angle_deg;
    t.temperature_k = 293.0f;
    return t;
}

// The action is taken by value so that its design can be moved into the scene instead of copied.
void apply_target_editor_action(QuillmereApp& app, BlueprintEditorAction action) {
    BlueprintEditor& ed = app.target_editor;
    if (auto* a = std::get_if<editor_action::PlaceNew>(&action)) {
        leave_live_run(app);
        add_to_scene<TargetSpec, selection::Target>(app, app.scene.targets,
                                                    target_from_design(ed, std::move(a->design)));
        // The designer flag stays, so the tab reopens in the editor.
        app.active_tab = AppTab::Simulation;
    } else if (auto* s = std::get_if<editor_action::StampCopy>(&action)) {
        leave_live_run(app);
        // Built before the step below, so this stamp lands at the current position and only the
        // next one is shifted. The active tab is left as it is, unlike after placing or updating.
        TargetSpec t = target_from_design(ed, std::move(s->design));
        // The next stamp lands beside this one.
        ed.place_x_cm += TARGET_STAMP_STEP_CM;
        add_to_scene<TargetSpec, selection::Target>(app, app.scene.targets, std::move(t));
    } else if (auto* u = std::get_if<editor_action::UpdateExisting>(&action)) {
        leave_live_run(app);
        // The target may have been deleted since its design was opened:
        // the design is dropped rather than written into another target.
        if (u->index < app.scene.targets.size()) {
            SceneSnapshot before = app.snapshot();
            // Only the name and the design are replaced. The target keeps its own position,
            // velocity, angle and temperature, whatever the editor's placement fields say.
            TargetSpec& t = app.scene.targets[u->index];
            t.name = u->design.name;
            t.kind = target_kind::Blueprint{std::move(u->design)};
            app.selection = selection::Target{u->index};
            app.push_undo(std::move(before));
            app.rebuild_staging_world();
        }
        // Runs even when the index was out of range, so the editor does not keep an index to a
        // deleted target.
        ed.editing_index.reset();
        app.active_tab = AppTab::Simulation;
    }
}

void apply_projectile_editor_action(QuillmereApp& app, BlueprintEditorAction action) {
    BlueprintEditor& ed = app.projectile_editor;
    if (auto* a = std::get_if<editor_action::PlaceNew>(&action)) {
        ProjectileSpec p = projectile_from_design(ed, std::move(a->design));
        // Copied while p is still whole, because the staging branch below moves it away.
        app.projectile_template = p;
        if (app.run_mode == RunMode::Live) {
            // A live placement is a launch into the running world.
            launch_projectile_live(app, p);
        } else {
            add_to_scene<ProjectileSpec, selection::Projectile>(app, app.scene.projectiles,
                                                                std::move(p));
        }
        app.active_tab = AppTab::Simulation;
    } else if (auto* s = std::get_if<editor_action::StampCopy>(&action)) {
        // A stamp always goes into the scene, so it ends a live run where placing would launch
        // into it.
        leave_live_run(app);
        ProjectileSpec p = projectile_from_design(ed, std::move(s->design));
        app.projectile_template = p;
        ed.place_y_cm += PROJECTILE_STAMP_STEP_CM;
        add_to_scene<ProjectileSpec, selection::Projectile>(app, app.scene.projectiles,
                                                            std::move(p));
    } else if (auto* u = std::get_if<editor_action::UpdateExisting>(&action)) {
        leave_live_run(app);
        if (u->index < app.scene.projectiles.size()) {
            SceneSnapshot before = app.snapshot();
            ProjectileSpec& p = app.scene.projectiles[u->index];
            // Measured while the design is intact; it is moved into the spec a few lines down.
            const auto [size_a, size_b] = warhead_sizes(u->design);
            p.name = u->design.name;
            p.shape = ProjectileShape::Blueprint;
            p.size_a = size_a;
            p.size_b = size_b;
            // Speed and angle come from the editor here, while the projectile keeps its position
            // in the scene.
            p.speed_kms = ed.launch_speed_kms;
            p.angle_deg = ed.place_angle_deg;
            p.blueprint = std::move(u->design);
            app.projectile_template = p;
            app.selection = selection::Projectile{u->index};
            app.push_undo(std::move(before));
            app.rebuild_staging_world();
        }
        ed.editing_index.reset();
        app.active_tab = AppTab::Simulation;
    }
}

}  // namespace quilm
