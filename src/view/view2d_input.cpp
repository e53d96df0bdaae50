// Navigation and the press dispatch of the 2D view; see view2d_input.hpp.
#include "view/view2d_input.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "view/gizmo_geometry.hpp"
#include "view/view2d_gestures.hpp"

namespace quilm {
namespace {

float length(glm::vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

bool is_pan(const std::optional<CanvasInteraction>& g) {
    return g && std::holds_alternative<gesture::Pan>(*g);
}

// A press that starts a gesture replaces the one in progress. A body or
// arrow drag it cuts short has already edited the scene, so its undo entry
// is kept as its release would have kept it.
void end_replaced_drag(QuillmereApp& app) {
    if (!app.interaction) return;
    const CanvasInteraction& g = *app.interaction;
    if (std::holds_alternative<gesture::DragTarget>(g) ||
        std::holds_alternative<gesture::DragProjectile>(g) ||
        std::holds_alternative<gesture::DragArrowTip>(g)) {
        release_drag_capture(app);
    }
}

// A press with a live tool. The first use on a staged scene starts the
// run: paused for the tools that build or remove matter (so the user can
// shape a body before it moves), running for those that act on motion.
void press_live_tool(QuillmereApp& app, glm::vec2 cursor, bool shift) {
    const LiveTool tool = app.live_tool;
    if (tool != LiveTool::ShockBlast) end_replaced_drag(app);
    if (app.run_mode == RunMode::Staging) {
        app.run_mode = RunMode::Live;
        app.paused = tool == LiveTool::MatterBrush || tool == LiveTool::VoidEraser;
        app.reacted_baseline = app.world_2d.reacted_count;
    }
    switch (tool) {
        case LiveTool::MatterBrush:
            app.interaction = gesture::BrushStroke{app.world_2d.alloc_body_id()};
            break;
        case LiveTool::VoidEraser:
            app.interaction = gesture::EraseStroke{};
            break;
        case LiveTool::ThermalLaser:
            app.interaction = gesture::LaserBeam{};
            break;
        case LiveTool::GravityVortex:
            app.interaction = gesture::VortexDrag{shift};
            break;
        case LiveTool::ShockBlast: {
            // One blast per click; the gesture in progress is left alone.
            app.timeline_2d.commit_branch(app.world_2d);
            const std::uint64_t hit =
                app.world_2d.trigger_shock_blast(cursor, app.blast_radius_cm, app.blast_impulse);
            app.paused = false;
            if (hit > 0) {
                if (app.auto_bullet_time) app.bullet_time_left_s = 0.45f;
                app.gauge_bank.record_now(app.world_2d);
            }
            return;
        }
        case LiveTool::Interact:
            return;
    }
    apply_live_tool_stroke(app, cursor);
}

// A primary press with the Interact tool on the staged scene: an arrow tip,
// else a body, else what the tab draws on empty canvas.
void press_staging(QuillmereApp& app, glm::vec2 cursor) {
    end_replaced_drag(app);
    if (const std::optional<ArrowTipHit> tip =
            hit_arrow_tip(app.scene, cursor, app.camera_2d.zoom)) {
        app.drag_undo_snapshot = app.snapshot();
        if (tip->kind == 0) {
            app.selection = selection::Target{tip->index};
        } else {
            app.selection = selection::Projectile{tip->index};
        }
        app.interaction = gesture::DragArrowTip{tip->kind, tip->index};
        return;
    }
    const SceneHit hit = app.hit_test_scene(cursor);
    if (const auto* t = std::get_if<scene_hit::Target>(&hit)) {
        app.drag_undo_snapshot = app.snapshot();
        app.selection = selection::Target{t->index};
        app.interaction = gesture::DragTarget{t->index, t->position - cursor};
        // The side panel shows the kind of body in hand.
        if (app.active_tab == AppTab::Projectiles) {
            app.active_tab = AppTab::Targets;
            app.targets_tab_designer = true;
        }
        return;
    }
    if (const auto* p = std::get_if<scene_hit::Projectile>(&hit)) {
        app.drag_undo_snapshot = app.snapshot();
        app.selection = selection::Projectile{p->index};
        app.interaction = gesture::DragProjectile{p->index, p->position - cursor};
        if (app.active_tab == AppTab::Targets) {
            app.active_tab = AppTab::Projectiles;
            app.projectiles_tab_designer = true;
        }
        return;
    }
    switch (app.active_tab) {
        case AppTab::Targets:
            app.interaction = gesture::CreateTarget{cursor, app.create_shape};
            break;
        case AppTab::Projectiles:
            app.interaction = gesture::Sling{cursor, true};
            break;
        case AppTab::Simulation:
            app.interaction = gesture::Pan{};
            break;
    }
}

}  // namespace

float arrow_length_cm(float speed_kms) {
    // Written so a speed that is not a number counts as none.
    const float s = speed_kms > 0.0f ? speed_kms : 0.0f;
    return std::clamp(4.5f + 2.2f * std::pow(s, 0.65f), 5.0f, 50.0f);
}

float arrow_tip_speed_kms(float length_cm) {
    const float s = std::pow(std::max(length_cm - 4.5f, 0.0f) / 2.2f, 1.5384616f);
    return std::min(std::max(s, 0.05f), 100.0f);
}

void zoom_view_2d(Camera2D& camera, const ViewMapping2D& mapping, float scroll_y,
                  float zoom_gesture, std::optional<glm::vec2> anchor) {
    const float f = std::exp(0.0022f * scroll_y) * zoom_gesture;
    if (!(std::fabs(f - 1.0f) > 0.0001f)) return;
    const float zoom = std::clamp(camera.zoom * f, VIEW_ZOOM_MIN, VIEW_ZOOM_MAX);
    if (anchor) {
        ViewMapping2D after = mapping;
        after.camera.zoom = zoom;
        camera.pan += mapping.to_world(*anchor) - after.to_world(*anchor);
    }
    camera.zoom = zoom;
}

std::optional<ArrowTipHit> hit_arrow_tip(const SceneSpec& scene, glm::vec2 cursor, float zoom) {
    // The tips the gizmos draw, so the one seen is the one caught.
    const float tolerance = std::max(14.0f / zoom, 2.2f);
    const auto near = [&](glm::vec2 tip) { return length(cursor - tip) <= tolerance; };
    for (std::size_t i = 0; i < scene.projectiles.size(); ++i) {
        if (near(projectile_arrow(scene.projectiles[i]).tip)) return ArrowTipHit{1, i};
    }
    for (std::size_t i = 0; i < scene.targets.size(); ++i) {
        const std::optional<glm::vec2> tip = target_arrow_tip(scene.targets[i]);
        if (tip && near(*tip)) return ArrowTipHit{0, i};
    }
    return std::nullopt;
}

void toggle_witness_gauge(QuillmereApp& app, glm::vec2 cursor) {
    const ContinuumWorld& world = app.world_2d;
    const std::size_t n = world.size();
    if (n == 0) return;
    const float dx = world.dx;
    const float remove_radius = std::max(2.4f * dx, 0.8f);
    std::vector<WitnessGauge>& gauges = app.gauge_bank.gauges;
    for (auto it = gauges.begin(); it != gauges.end(); ++it) {
        if (it->particle >= n) continue;
        if (length(world.pos[it->particle] - cursor) > remove_radius) continue;
        std::string text = "Removed witness gauge " + it->label;
        gauges.erase(it);
        app.set_toast(std::move(text));
        return;
    }
    const float reach = std::max(4.5f * dx, 1.8f);
    float best = reach * reach;
    std::optional<std::size_t> nearest;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 d = world.pos[i] - cursor;
        const float d2 = d.x * d.x + d.y * d.y;
        if (d2 < best) {
            best = d2;
            nearest = i;
        }
    }
    if (nearest) app.set_toast(app.gauge_bank.pin(world, *nearest));
}

void dispatch_press_2d(QuillmereApp& app, const ViewEvents2D& ev, glm::vec2 cursor) {
    if (!ev.hovered) return;
    if (ev.secondary_pressed) {
        end_replaced_drag(app);
        app.interaction = gesture::Sling{cursor, app.run_mode == RunMode::Staging};
        return;
    }
    if (!ev.primary_pressed) return;
    if (ev.alt) {
        toggle_witness_gauge(app, cursor);
        return;
    }
    if (app.caliper_on) {
        end_replaced_drag(app);
        app.caliper = std::pair{cursor, cursor};
        app.interaction = gesture::Caliper{cursor};
        return;
    }
    if (app.live_tool != LiveTool::Interact) {
        press_live_tool(app, cursor, ev.shift);
        return;
    }
    switch (app.run_mode) {
        case RunMode::Live:
            end_replaced_drag(app);
            app.interaction = gesture::Pan{};
            break;
        case RunMode::Staging:
            press_staging(app, cursor);
            break;
        case RunMode::Playback:
            break;
    }
}

void view2d_pointer_frame(QuillmereApp& app, ViewMapping2D& mapping, const ViewEvents2D& ev) {
    if (ev.hovered) {
        zoom_view_2d(app.camera_2d, mapping, ev.scroll_y, ev.zoom_gesture, ev.pointer);
        mapping.camera = app.camera_2d;
    }
    app.cursor_world_2d.reset();
    if (ev.pointer) app.cursor_world_2d = mapping.to_world(*ev.pointer);

    // Panning follows the pointer's motion, not its position, so it needs
    // no cursor and survives the pointer leaving the window.
    if (ev.hovered && ev.middle_pressed) {
        end_replaced_drag(app);
        app.interaction = gesture::Pan{};
    }
    if (ev.middle_released && is_pan(app.interaction)) app.interaction.reset();
    if (is_pan(app.interaction)) {
        app.camera_2d.pan.x -= ev.pointer_delta.x / app.camera_2d.zoom;
        app.camera_2d.pan.y += ev.pointer_delta.y / app.camera_2d.zoom;
        mapping.camera = app.camera_2d;
    }

    if (!app.cursor_world_2d) return;
    const glm::vec2 cursor = *app.cursor_world_2d;
    dispatch_press_2d(app, ev, cursor);
    if (app.interaction) step_gesture_2d(app, ev, cursor);
}

}  // namespace quilm
