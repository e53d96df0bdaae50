// The staging card's commands; see staging_commands.hpp.
#include "app/staging_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "scene/scene_file.hpp"

namespace quilm {

// Carries out the staging card's actions on the scene: orbit launches, opening a body's design,
// holding launches in range, and saving or loading. Commands that take the application write
// straight into its state, while the launch helpers touch only the scene they are given and return
// whether they changed or set it. Loading runs the clamp before rebuilding the world, so the world
// is built from the values that were kept.
bool orbit_buttons_shown(const SceneSpec& scene) {
    return scene.effective_self_gravity().on && !scene.targets.empty();
}

bool apply_orbit_launch(SceneSpec& scene, std::size_t k, const OrbitButton& button) {
    const std::optional<OrbitLaunch> launch =
        scene.compute_orbit_velocity(k, button.clockwise, button.factor);
    // With no orbit to offer, the projectile keeps its speed and angle.
    if (!launch) return false;
    ProjectileSpec& p = scene.projectiles[k];
    p.speed_kms = launch->speed_kms;
    p.angle_deg = launch->angle_deg;
    return true;
}

void open_target_design(QuillmereApp& app, std::size_t k) {
    // An index past the list leaves the selection and the open tab as they were.
    if (k >= app.scene.targets.size()) return;
    const TargetSpec& t = app.scene.targets[k];
    app.selection = selection::Target{k};
    if (const auto* drawn = std::get_if<target_kind::Blueprint>(&t.kind)) {
        // A drawn target goes to the pixel editor with its position and angle, and k tells the
        // editor which target the drawing came from; other kinds open the designer instead.
        BlueprintEditor& ed = app.target_editor;
        ed.place_x_cm = t.x;
        ed.place_y_cm = t.y;
        ed.place_angle_deg = t.angle_deg;
        ed.load_blueprint(drawn->blueprint, k);
        app.targets_tab_designer = false;
    } else {
        app.targets_tab_designer = true;
    }
    app.active_tab = AppTab::Targets;
}

void open_projectile_design(QuillmereApp& app, std::size_t k) {
    if (k >= app.scene.projectiles.size()) return;
    const ProjectileSpec& p = app.scene.projectiles[k];
    app.selection = selection::Projectile{k};
    if (p.blueprint) {
        BlueprintEditor& ed = app.projectile_editor;
        ed.place_x_cm = p.x;
        ed.place_y_cm = p.y;
        ed.place_angle_deg = p.angle_deg;
        ed.launch_speed_kms = p.speed_kms;
        ed.load_blueprint(*p.blueprint, k);
        app.projectiles_tab_designer = false;
    } else {
        app.projectiles_tab_designer = true;
    }
    app.active_tab = AppTab::Projectiles;
}

bool clamp_launches(SceneSpec& scene) {
    bool changed = false;
    for (ProjectileSpec& p : scene.projectiles) {
        const float speed = std::clamp(p.speed_kms, STAGING_SPEED_MIN_KMS, STAGING_SPEED_MAX_KMS);
        const float angle = std::clamp(p.angle_deg, STAGING_ANGLE_MIN_DEG, STAGING_ANGLE_MAX_DEG);
        // The comparison has to come before the writes below, which overwrite the old values. One
        // projectile out of range is enough to make the result true.
        changed |= speed != p.speed_kms || angle != p.angle_deg;
        p.speed_kms = speed;
        p.angle_deg = angle;
    }
    return changed;
}

void save_scene_from_staging(QuillmereApp& app) {
    const StoreResult r = save_scene_to_disk(app.scene_name, app.scene);
    if (!r.ok()) {
        app.set_toast("Scene save error: " + r.error);
        return;
    }
    // The list is read again only after a successful save, so a failed one leaves it as it was.
    app.saved_scenes = list_saved_scenes();
    app.set_toast(with_note("Saved scene: " + r.path.string(), r));
}

void load_saved_scene(QuillmereApp& app, std::size_t i) {
    if (i >= app.saved_scenes.size()) return;
    // The snapshot must be taken before the scene is overwritten, or undo would have nothing to
    // return to.
    app.push_undo(app.snapshot());
    const auto& [name, saved] = app.saved_scenes[i];
    app.scene_name = name;
    app.scene = saved;
    // A hand-edited file may hold launches the rows cannot show; holding
    // them now keeps the load a single step, not a load and then a clamp.
    clamp_launches(app.scene);
    // An index into the old scene could point at a different body in the new one.
    app.selection = selection::None{};
    app.gauge_bank.clear();
    app.rebuild_staging_world();
    app.set_toast("Loaded scene '" + app.scene_name + "'");
}

}  // namespace quilm
