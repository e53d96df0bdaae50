// The commands that change the staged scene as a whole, its undo history,
// the switch between the 2D and 3D worlds and the rebuild of the staging
// world. Each undo entry is a whole copy of the scene, so undo across a
// preset load or a clear restores the previous scene exactly; the depth cap
// bounds what that costs.
#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/bake_bridge.hpp"
#include "app/quillmere_app.hpp"
#include "scene/build_world3d.hpp"

namespace quilm {
namespace {

// The 2D view each preset opens with, by preset code: pan x (cm; pan y is
// always 0) and zoom (px/cm). Wide encounters open farther out.
struct PresetView {
    float pan_x;
    float zoom;
};
constexpr PresetView PRESET_VIEWS[ScenarioPreset::COUNT] = {
    {2, 12.5f}, {2, 12.5f}, {2, 12.5f}, {8, 11.5f}, {2, 12.5f}, {2, 12.5f}, {2, 12.5f},
    {2, 12.5f}, {2, 11.5f}, {2, 11.5f}, {2, 12.5f}, {2, 12.5f}, {0, 8.5f},  {0, 8.5f},
    {8, 11.5f}, {1, 9.5f},  {8, 11.5f}, {0, 8.5f},  {0, 12.5f},
};

// The 3D view direction every preset load and every switch to 3D starts
// from, before the fit moves target and distance.
constexpr float PRESET_YAW_3D = 0.56f;
constexpr float PRESET_PITCH_3D = 0.34f;

void push_capped(std::vector<SceneSnapshot>& stack, SceneSnapshot snap) {
    if (stack.size() >= UNDO_DEPTH) stack.erase(stack.begin());
    stack.push_back(std::move(snap));
}

SceneSpec empty_scene() {
    return SceneSpec{};
}

}  // namespace

void QuillmereApp::cancel_bake() {
    with_bake_host(*this, [&](BakeHost& host) {
        quilm::cancel_bake(host, world_2d, world_3d, /*announce=*/false);
    });
}

SceneSnapshot QuillmereApp::snapshot() const {
    return SceneSnapshot{selection, scene};
}

void QuillmereApp::push_undo(SceneSnapshot snap) {
    // An edit gesture that ended where it started is not a change.
    if (!undo_stack.empty() && same_change(undo_stack.back(), snap)) return;
    push_capped(undo_stack, std::move(snap));
    redo_stack.clear();
}

std::optional<EditorSlot> QuillmereApp::shown_pixel_editor() const {
    if (active_tab == AppTab::Targets && !targets_tab_designer) return EditorSlot::Targets;
    if (active_tab == AppTab::Projectiles && !projectiles_tab_designer)
        return EditorSlot::Projectiles;
    return std::nullopt;
}

namespace {

// Undo and redo are one walk with the two stacks swapped.
void step_scene_history(QuillmereApp& app, bool redo) {
    if (const std::optional<EditorSlot> slot = app.shown_pixel_editor()) {
        BlueprintEditor& editor = app.editor(*slot);
        redo ? editor.redo() : editor.undo();
        return;
    }
    if (app.run_mode != RunMode::Staging) return;

    // A side-panel edit still open is recorded first, so it can be undone
    // like any other; recording it empties redo, so a redo then finds
    // nothing to step.
    if (std::optional<SceneSnapshot> pending = std::exchange(app.pending_edit_snapshot, {})) {
        if (pending->scene != app.scene) app.push_undo(std::move(*pending));
    }
    app.drag_undo_snapshot.reset();
    app.interaction.reset();

    std::vector<SceneSnapshot>& from = redo ? app.redo_stack : app.undo_stack;
    std::vector<SceneSnapshot>& to = redo ? app.undo_stack : app.redo_stack;
    if (from.empty()) return;
    SceneSnapshot entry = std::move(from.back());
    from.pop_back();
    push_capped(to, app.snapshot());
    app.scene = std::move(entry.scene);
    app.selection = entry.selection;
    app.rebuild_staging_world();
}

}  // namespace

void QuillmereApp::undo_active() {
    step_scene_history(*this, false);
}

void QuillmereApp::redo_active() {
    step_scene_history(*this, true);
}

void QuillmereApp::clear_scene() {
    cancel_bake();
    SceneSpec cleared = empty_scene();
    if (scene != cleared) push_undo(snapshot());
    current_preset = ScenarioPreset::EmptySpace;
    scene = std::move(cleared);
    selection = selection::None{};

    run_mode = RunMode::Staging;
    paused = false;
    interaction.reset();
    laser_beam_2d.reset();
    vortex_2d.reset();
    bullet_time_left_s = 0.0f;
    reacted_baseline = 0;
    remnant_stats.reset();
    drag_undo_snapshot.reset();
    pending_edit_snapshot.reset();
    gauge_bank.clear();
    caliper.reset();
    rebuild_staging_world();
}

void QuillmereApp::load_preset(ScenarioPreset preset) {
    cancel_bake();
    SceneSpec loaded = preset_to_scene(preset);
    if (scene != loaded) push_undo(snapshot());
    current_preset = preset;
    scene = std::move(loaded);

    active_tab = AppTab::Simulation;
    run_mode = RunMode::Staging;
    paused = false;
    interaction.reset();
    drag_undo_snapshot.reset();
    pending_edit_snapshot.reset();
    gauge_bank.clear();
    caliper.reset();
    remnant_stats.reset();

    if (!scene.projectiles.empty()) {
        selection = selection::Projectile{0};
    } else if (!scene.targets.empty()) {
        selection = selection::Target{0};
    } else {
        selection = selection::None{};
    }
    rebuild_staging_world();

    if (dim_3d) {
        camera_3d.yaw = PRESET_YAW_3D;
        camera_3d.pitch = PRESET_PITCH_3D;
        camera_3d.fit_world(world_3d);
    }
    const PresetView view =
        PRESET_VIEWS[preset.value < ScenarioPreset::COUNT ? preset.value
                                                          : ScenarioPreset::EmptySpace];
    camera_2d.pan = {view.pan_x, 0.0f};
    camera_2d.zoom = view.zoom;
}

void QuillmereApp::delete_selected() {
    // A selection whose index has run past its list selects nothing.
    std::visit(
        [&](auto sel) {
            using Sel = decltype(sel);
            if constexpr (std::is_same_v<Sel, selection::None>) {
                return;
            } else {
                constexpr bool is_target = std::is_same_v<Sel, selection::Target>;
                auto& list = [&]() -> auto& {
                    if constexpr (is_target) {
                        return scene.targets;
                    } else {
                        return scene.projectiles;
                    }
                }
                ();
                if (sel.index >= list.size()) return;
                push_undo(snapshot());
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(sel.index));
                // The next body of the same kind moves up into the place;
                // an emptied list selects nothing rather than the other kind.
                if (list.empty()) {
                    selection = selection::None{};
                } else {
                    selection = Sel{std::min(sel.index, list.size() - 1)};
                }
                rebuild_staging_world();
            }
        },
        selection);
}

void QuillmereApp::set_sim_dimension(bool is_3d) {
    if (dim_3d == is_3d && run_mode != RunMode::Playback) return;
    cancel_bake();
    dim_3d = is_3d;
    run_mode = RunMode::Staging;
    paused = false;
    interaction.reset();
    render_key_2d.reset();
    render_key_3d.reset();
    render_key_baked.reset();
    pinned_particle_2d.reset();
    pinned_particle_3d.reset();
    laser_beam_2d.reset();
    laser_beam_3d.reset();
    vortex_2d.reset();
    vortex_3d.reset();
    rebuild_staging_world();

    char text[160];
    if (dim_3d) {
        camera_3d.yaw = PRESET_YAW_3D;
        camera_3d.pitch = PRESET_PITCH_3D;
        camera_3d.fit_world(world_3d);
        std::snprintf(text, sizeof text,
                      "Switched to 3D Volumetric Mode (%zu particles, dx=%.2f cm)", world_3d.size(),
                      static_cast<double>(world_3d.dx));
    } else {
        std::snprintf(text, sizeof text, "Switched to 2D Continuum Mode (%zu particles)",
                      world_2d.size());
    }
    set_toast(text);
}

void QuillmereApp::rebuild_staging_world() {
    // A scene the builder refuses leaves an empty world of the spacing, not
    // the previous world, so the view never shows bodies the scene no
    // longer describes; the reason is shown instead.
    if (dim_3d) {
        World3DBuildResult built = build_world_3d_from_scene(scene, spacing_3d(resolution));
        if (!built.ok()) set_toast(std::move(built.error));
        world_3d = std::move(built.world);
        timeline_3d.reset(world_3d);
        pinned_particle_3d.reset();
    } else {
        WorldBuildResult built = scene.build_world(spacing_2d(resolution));
        if (built.ok()) {
            world_2d = std::move(*built.world);
        } else {
            world_2d = ContinuumWorld(spacing_2d(resolution));
            set_toast(std::move(built.error));
        }
        timeline_2d.reset(world_2d);
        gauge_bank.on_world_rebuilt(world_2d);
        pinned_particle_2d.reset();
    }
    step_accumulator = 0.0f;
    session_peak_speed_kms = 0.0f;
    session_peak_pressure_gpa = 0.0f;
}

}  // namespace quilm
