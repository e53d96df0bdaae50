// Camera moves, the press dispatch and the gestures of the 3D view; see
// view3d_input.hpp.
#include "app/view3d_input.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/sling_launch.hpp"
#include "common/numeric.hpp"
#include "scene/build_world3d.hpp"

namespace quilm {
namespace {

template <class G>
bool holds(const std::optional<CanvasInteraction>& g) {
    return g && std::holds_alternative<G>(*g);
}

// A primary press with a live tool. The first use on a staged scene starts
// the run: paused for the tools that build or remove matter (so the user
// can shape a body before it moves), running for those that act on motion.
void press_live_tool(QuillmereApp& app, const ViewEvents3D& ev, const PointerPick3D& at) {
    const LiveTool tool = app.live_tool;
    if (app.run_mode == RunMode::Staging) {
        app.run_mode = RunMode::Live;
        app.paused = tool == LiveTool::MatterBrush || tool == LiveTool::VoidEraser;
        app.reacted_baseline = app.world_3d.reacted_count;
    }
    switch (tool) {
        case LiveTool::MatterBrush:
            app.interaction = gesture::BrushStroke{take_stroke_body_id(app.world_3d)};
            break;
        case LiveTool::VoidEraser:
            app.interaction = gesture::EraseStroke{};
            break;
        case LiveTool::ThermalLaser:
            app.interaction = gesture::LaserBeam{};
            break;
        case LiveTool::GravityVortex:
            app.interaction = gesture::VortexDrag{ev.shift};
            break;
        case LiveTool::ShockBlast:
            // One blast per click; the gesture in progress is left alone.
            blast_click_3d(app, at.plane);
            return;
        case LiveTool::Interact:
            return;
    }
    app.apply_live_tool_continuous_3d(at.plane, at.ray.origin, at.ray.dir);
}

// A release where the view cannot place the pointer (it left the window)
// still ends the gesture of that button, without acting: otherwise an orbit
// would go on turning the camera with no button held, and a stroke would
// resume by itself when the pointer comes back. A sling has no point to
// launch towards, so it is dropped.
void end_unplaced_release(QuillmereApp& app, const ViewEvents3D& ev) {
    if (!app.interaction) return;
    const bool ends = std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::Sling3D>) {
                return ev.primary_released || ev.secondary_released;
            } else if constexpr (std::is_same_v<G, gesture::Orbit3D> ||
                                 std::is_same_v<G, gesture::Pan3D> ||
                                 std::is_same_v<G, gesture::BrushStroke> ||
                                 std::is_same_v<G, gesture::EraseStroke> ||
                                 std::is_same_v<G, gesture::LaserBeam> ||
                                 std::is_same_v<G, gesture::VortexDrag>) {
                return ev.primary_released;
            } else {
                return false;
            }
        },
        *app.interaction);
    if (!ends) return;
    app.interaction.reset();
    app.vortex_3d.reset();
}

}  // namespace

glm::vec2 ViewRect3D::size() const {
    // A NaN extent counts as the smallest view.
    return {maxf(max.x - min.x, 64.0f), maxf(max.y - min.y, 64.0f)};
}

void zoom_camera_3d(Camera3D& camera, float scroll_y, float pinch) {
    const float q = std::exp(-0.0022f * scroll_y) / maxf(pinch, PINCH_FLOOR);
    if (!(std::fabs(q - 1.0f) > 0.0001f)) return;
    camera.distance = clampf(camera.distance * q, CAMERA_DISTANCE_MIN, CAMERA_DISTANCE_MAX);
}

void orbit_camera_3d(Camera3D& camera, glm::vec2 delta) {
    camera.yaw += -0.0085f * delta.x;
    camera.pitch =
        clampf(camera.pitch + 0.0075f * delta.y, -CAMERA_PITCH_LIMIT, CAMERA_PITCH_LIMIT);
}

void pan_camera_3d(Camera3D& camera, glm::vec2 delta, float view_h) {
    const CameraBasis3D b = camera.basis(view_h);
    // cm per point at the target's depth.
    const float s = camera.distance / maxf(b.focal, 1.0f);
    camera.target = camera.target - b.right * (delta.x * s) + b.up * (delta.y * s);
}

float working_plane_z(const QuillmereApp& app) {
    return app.cutaway_3d ? app.cut_plane_z : 0.0f;
}

std::uint16_t take_stroke_body_id(ContinuumWorld3D& world) {
    return world.alloc_body_id();
}

ProjectileSpec sling_projectile_3d(const QuillmereApp& app, glm::vec2 start, glm::vec2 end) {
    return sling_launch(app.projectile_template, app.sling_gain, start, end);
}

void launch_sling_3d(QuillmereApp& app, const gesture::Sling3D& sling, glm::vec3 end) {
    ProjectileSpec p = sling_projectile_3d(app, sling.start, {end.x, end.y});
    if (app.run_mode == RunMode::Staging) {
        SceneSnapshot before = app.snapshot();
        app.scene.projectiles.push_back(std::move(p));
        app.selection = selection::Projectile{app.scene.projectiles.size() - 1};
        app.push_undo(std::move(before));
        app.rebuild_staging_world();
        return;
    }
    // A live sling joins the running world, not the scene: a reset brings
    // back the staged scene without it.
    app.timeline_3d.commit_branch(app.world_3d);
    if (const SpawnResult r = spawn_projectile_3d(app.world_3d, p, sling.z); !r.ok()) {
        app.set_toast(r.error);
    }
}

std::uint64_t blast_click_3d(QuillmereApp& app, glm::vec3 centre) {
    app.timeline_3d.commit_branch(app.world_3d);
    const std::uint64_t hits =
        app.world_3d.trigger_shock_blast(centre, app.blast_radius_cm, app.blast_impulse);
    app.paused = false;
    if (hits > 0 && app.auto_bullet_time) app.bullet_time_left_s = 0.45f;
    return hits;
}

PointerPick3D pointer_pick_3d(const QuillmereApp& app, const ViewRect3D& rect, glm::vec2 pointer) {
    const glm::vec2 size = rect.size();
    const glm::vec2 p = rect.local(pointer);
    PointerPick3D at;
    at.plane = app.camera_3d.screen_to_plane_z(p.x, p.y, size.x, size.y, working_plane_z(app));
    at.ray = app.camera_3d.ray_from_screen(p.x, p.y, size.x, size.y);
    return at;
}

void dispatch_press_3d(QuillmereApp& app, const ViewEvents3D& ev, const PointerPick3D& at) {
    if (!ev.hovered) return;
    if (ev.secondary_pressed) {
        app.interaction = gesture::Sling3D{{at.plane.x, at.plane.y}, at.plane.z};
        return;
    }
    if (!ev.primary_pressed) return;
    if (app.live_tool != LiveTool::Interact) {
        press_live_tool(app, ev, at);
        return;
    }
    if (ev.shift) {
        app.interaction = gesture::Pan3D{};
    } else {
        app.interaction = gesture::Orbit3D{};
    }
}

void step_gesture_3d(QuillmereApp& app, const ViewEvents3D& ev, const PointerPick3D& at) {
    if (!app.interaction) return;
    // Each arm returns whether the gesture has ended.
    const bool ended = std::visit(
        [&](auto& g) -> bool {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::Sling3D>) {
                if (!ev.primary_released && !ev.secondary_released) return false;
                // Copied out: the launch may rebuild what the gesture lives in.
                const gesture::Sling3D sling = g;
                app.interaction.reset();
                launch_sling_3d(app, sling, at.plane);
                return false;
            } else if constexpr (std::is_same_v<G, gesture::Orbit3D> ||
                                 std::is_same_v<G, gesture::Pan3D>) {
                return ev.primary_released;
            } else if constexpr (std::is_same_v<G, gesture::BrushStroke> ||
                                 std::is_same_v<G, gesture::EraseStroke> ||
                                 std::is_same_v<G, gesture::LaserBeam> ||
                                 std::is_same_v<G, gesture::VortexDrag>) {
                if constexpr (std::is_same_v<G, gesture::VortexDrag>) g.repel = ev.shift;
                if (ev.primary_released) {
                    app.vortex_3d.reset();
                    return true;
                }
                if (ev.primary_down) {
                    app.apply_live_tool_continuous_3d(at.plane, at.ray.origin, at.ray.dir);
                }
                return false;
            } else {
                // The 2D view's gestures are its own.
                return false;
            }
        },
        *app.interaction);
    if (ended) app.interaction.reset();
}

void view3d_pointer_frame(QuillmereApp& app, const ViewRect3D& rect, const ViewEvents3D& ev) {
    const glm::vec2 size = rect.size();
    if (ev.hovered) zoom_camera_3d(app.camera_3d, ev.scroll_y, ev.pinch);

    app.cursor_world_3d.reset();
    std::optional<PointerPick3D> at;
    if (ev.pointer) {
        at = pointer_pick_3d(app, rect, *ev.pointer);
        app.cursor_world_3d = at->plane;
    }

    // The middle button pans over whatever was going on, and its release
    // ends the pan wherever the pointer is.
    if (ev.hovered && ev.middle_pressed) {
        app.interaction = gesture::Pan3D{};
    } else if (ev.middle_released && holds<gesture::Pan3D>(app.interaction)) {
        app.interaction.reset();
    }
    // The camera follows the pointer's motion, not its position.
    if (holds<gesture::Orbit3D>(app.interaction)) {
        orbit_camera_3d(app.camera_3d, ev.pointer_delta);
    } else if (holds<gesture::Pan3D>(app.interaction)) {
        pan_camera_3d(app.camera_3d, ev.pointer_delta, size.y);
    }

    if (!at) {
        end_unplaced_release(app, ev);
        return;
    }
    // The press and the gesture act at the cursor's point, taken before
    // this frame's camera drag.
    dispatch_press_3d(app, ev, *at);
    step_gesture_3d(app, ev, *at);
}

}  // namespace quilm
