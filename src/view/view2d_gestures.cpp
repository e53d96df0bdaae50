// The per-frame step of each gesture of the 2D view; see
// view2d_gestures.hpp.
#include "view/view2d_gestures.hpp"

#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/sling_launch.hpp"

namespace quilm {
namespace {

// Advances the gesture held in app.interaction by one frame and clears it once its button is
// released. Drags of bodies and arrow tips write the scene as the pointer moves and leave at most
// one undo entry at the end, taken from app.drag_undo_snapshot. New targets and slings change
// nothing until release. A gesture that edits the staged scene is dropped before its step if the
// run has left staging.
constexpr float RAD_TO_DEG = 57.29577951308232f;
constexpr float DEG = 0.017453292519943295f;

float length(glm::vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The gestures that write the staged scene. Once the run is live (by a
// key, a button, a tool) another frame of them would rebuild the running
// world from the scene and throw the run away.
bool edits_staged_scene(const CanvasInteraction& g) {
    return std::visit(
        [](const auto& v) {
            using G = std::decay_t<decltype(v)>;
            // A sling whose staged flag is false outlasts the start of a run, and finish_sling
            // then spawns its projectile into the running world.
            if constexpr (std::is_same_v<G, gesture::Sling>) {
                return v.staged;
            } else {
                return std::is_same_v<G, gesture::DragTarget> ||
                       std::is_same_v<G, gesture::DragProjectile> ||
                       std::is_same_v<G, gesture::DragArrowTip> ||
                       std::is_same_v<G, gesture::CreateTarget>;
            }
        },
        g);
}

// These gestures have already changed the scene before release, so their undo snapshot must be
// settled even when they are cut short.
bool is_drag(const CanvasInteraction& g) {
    return std::holds_alternative<gesture::DragTarget>(g) ||
           std::holds_alternative<gesture::DragProjectile>(g) ||
           std::holds_alternative<gesture::DragArrowTip>(g);
}

template <class Body>
void move_body(QuillmereApp& app, std::vector<Body>& list, std::size_t index, glm::vec2 centre) {
    // The gesture keeps its index across frames, so a list that has since become shorter makes the
    // step do nothing.
    if (index >= list.size()) return;
    Body& b = list[index];
    const glm::vec2 d{centre.x - b.x, centre.y - b.y};
    // Distance is measured from the stored centre, so slow motion adds up: 0.006 in one frame is
    // skipped (0.000036), but 0.012 after the next passes (0.000144). The negated test also turns
    // away NaN.
    if (!(d.x * d.x + d.y * d.y > 0.0001f)) return;
    b.x = centre.x;
    b.y = centre.y;
    app.rebuild_staging_world();
}

void drag_arrow_tip(QuillmereApp& app, const gesture::DragArrowTip& g, glm::vec2 cursor) {
    // Gives the speed and the angle in degrees of an arrow from the body's centre to the cursor. A
    // near-zero arrow has no direction and gets angle 0.
    const auto aim = [&](float x, float y) {
        const glm::vec2 d{cursor.x - x, cursor.y - y};
        const float l = length(d);
        return std::pair{arrow_tip_speed_kms(l),
                         l > 0.0001f ? std::atan2(d.y, d.x) * RAD_TO_DEG : 0.0f};
    };
    // Kind 1 indexes the projectiles; any other value indexes the targets.
    if (g.kind == 1) {
        if (g.index >= app.scene.projectiles.size()) return;
        ProjectileSpec& p = app.scene.projectiles[g.index];
        const auto [s, a] = aim(p.x, p.y);
        // The world is rebuilt only on a noticeable change. Angles are compared unwrapped, so
        // going from 179.9 to -179.9 counts as one.
        if (std::fabs(p.speed_kms - s) > 0.01f || std::fabs(p.angle_deg - a) > 0.2f) {
            p.speed_kms = s;
            p.angle_deg = a;
            app.rebuild_staging_world();
        }
        return;
    }
    if (g.index >= app.scene.targets.size()) return;
    TargetSpec& t = app.scene.targets[g.index];
    const auto [s, a] = aim(t.x, t.y);
    const glm::vec2 v{t.vx, t.vy};
    const bool drifts = v.x * v.x + v.y * v.y > 1e-10f;
    // Targets store velocity components at a tenth of the arrow's speed: speed 20 at angle 0 is
    // stored as (2, 0) and read back here as 20.
    const float speed = 10.0f * length(v);
    const float angle = drifts ? std::atan2(v.y, v.x) * RAD_TO_DEG : 0.0f;
    if (std::fabs(speed - s) > 0.01f || std::fabs(angle - a) > 0.2f) {
        t.vx = 0.1f * std::max(s, 0.0f) * std::cos(a * DEG);
        t.vy = 0.1f * std::max(s, 0.0f) * std::sin(a * DEG);
        app.rebuild_staging_world();
    }
}

void finish_create_target(QuillmereApp& app, const gesture::CreateTarget& g, glm::vec2 cursor) {
    std::optional<TargetSpec> target = app.build_target_from_drag(g.shape, g.start, cursor);
    if (!target) return;
    // The snapshot has to precede the push_back, or undo would keep the new target. A drag that
    // yields no target has returned by now, leaving scene and undo untouched.
    SceneSnapshot before = app.snapshot();
    app.scene.targets.push_back(std::move(*target));
    app.selection = selection::Target{app.scene.targets.size() - 1};
    app.push_undo(std::move(before));
    app.rebuild_staging_world();
}

void finish_sling(QuillmereApp& app, const gesture::Sling& g, glm::vec2 cursor) {
    ProjectileSpec p = sling_projectile(app, g.start, cursor);
    if (app.run_mode == RunMode::Staging) {
        SceneSnapshot before = app.snapshot();
        app.scene.projectiles.push_back(std::move(p));
        app.selection = selection::Projectile{app.scene.projectiles.size() - 1};
        app.push_undo(std::move(before));
        app.rebuild_staging_world();
        return;
    }
    if (app.run_mode != RunMode::Live) return;
    // A live sling joins the running world, not the scene: a reset brings
    // back the staged scene without it.
    app.timeline_2d.commit_branch(app.world_2d);
    // The branch is committed while the world still lacks the projectile. A failed spawn is
    // reported as a toast, and no undo entry is made here.
    if (const SpawnResult r = p.spawn_into(app.world_2d); !r.ok()) app.set_toast(r.error);
}

}  // namespace

ProjectileSpec sling_projectile(const QuillmereApp& app, glm::vec2 start, glm::vec2 end) {
    return sling_launch(app.projectile_template, app.sling_gain, start, end);
}

void release_drag_capture(QuillmereApp& app) {
    // The exchange empties the stored snapshot, so a second call does nothing. A press that moved
    // nothing compares equal and adds no undo entry.
    std::optional<SceneSnapshot> before = std::exchange(app.drag_undo_snapshot, std::nullopt);
    if (before && !same_change(*before, app.snapshot())) app.push_undo(std::move(*before));
}

void apply_live_tool_stroke(QuillmereApp& app, glm::vec2 cursor) {
    app.apply_live_tool_continuous(cursor.x, cursor.y);
}

// The cursor is in the same coordinates as the bodies' positions.
void step_gesture_2d(QuillmereApp& app, const ViewEvents2D& ev, glm::vec2 cursor) {
    if (!app.interaction) return;
    if (app.run_mode != RunMode::Staging && edits_staged_scene(*app.interaction)) {
        // What a drag has changed so far stays in the scene and can be undone; an unfinished
        // target or staged sling simply vanishes.
        if (is_drag(*app.interaction)) release_drag_capture(app);
        app.interaction.reset();
        return;
    }
    // Each arm returns whether the gesture has ended.
    const bool ended = std::visit(
        [&](auto& g) -> bool {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::DragTarget>) {
                // The offset keeps the grabbed point under the pointer: cursor (10, 4) with offset
                // (-1, 2) puts the centre at (9, 6).
                move_body(app, app.scene.targets, g.index, cursor + g.grab_offset);
            } else if constexpr (std::is_same_v<G, gesture::DragProjectile>) {
                move_body(app, app.scene.projectiles, g.index, cursor + g.grab_offset);
            } else if constexpr (std::is_same_v<G, gesture::DragArrowTip>) {
                drag_arrow_tip(app, g, cursor);
            }
            // The move above also runs on the release frame, so the final position is in the scene
            // before the snapshot is compared with it.
            if constexpr (std::is_same_v<G, gesture::DragTarget> ||
                          std::is_same_v<G, gesture::DragProjectile> ||
                          std::is_same_v<G, gesture::DragArrowTip>) {
                if (!ev.primary_released) return false;
                release_drag_capture(app);
                return true;
            } else if constexpr (std::is_same_v<G, gesture::CreateTarget>) {
                if (!ev.primary_released) return false;
                finish_create_target(app, g, cursor);
                return true;
            } else if constexpr (std::is_same_v<G, gesture::Sling>) {
                if (!ev.primary_released && !ev.secondary_released) return false;
                finish_sling(app, g, cursor);
                return true;
            } else if constexpr (std::is_same_v<G, gesture::Caliper>) {
                // Written on the release frame too, so the measurement remains in app.caliper
                // after the gesture ends.
                app.caliper = std::pair{g.start, cursor};
                return ev.primary_released;
            } else if constexpr (std::is_same_v<G, gesture::Pan>) {
                return ev.primary_released || ev.secondary_released;
            } else if constexpr (std::is_same_v<G, gesture::BrushStroke> ||
                                 std::is_same_v<G, gesture::EraseStroke> ||
                                 std::is_same_v<G, gesture::LaserBeam> ||
                                 std::is_same_v<G, gesture::VortexDrag>) {
                // Refreshed before the stroke below, so shift can be pressed or let go in
                // mid-drag.
                if constexpr (std::is_same_v<G, gesture::VortexDrag>) g.repel = ev.shift;
                // The release frame applies no further stroke.
                if (ev.primary_released) {
                    app.vortex_2d.reset();
                    return true;
                }
                if (ev.primary_down) apply_live_tool_stroke(app, cursor);
                return false;
            } else {
                // The 3D view's gestures are its own.
                return false;
            }
        },
        *app.interaction);
    // Reset only after the visit, because g refers into the variant that this destroys.
    if (ended) app.interaction.reset();
}

}  // namespace quilm
