// The staging gizmos and the gesture previews; see staging_gizmos.hpp.
#include "view/staging_gizmos.hpp"

#include <cfloat>
#include <cmath>
#include <string>
#include <variant>

#include "app/staging_labels.hpp"
#include "common/vecmath.hpp"
#include "view/fonts.hpp"
#include "view/gui_paint.hpp"
#include "view/gui_text.hpp"
#include "view/view2d_gestures.hpp"

namespace quilm {
namespace {

// Builds a list of strokes, dots and labels in screen points, then hands it to ImGui in one pass.
// draw_staging_gizmos starts an empty list on each call, adds the staged scene only while staging,
// adds the gesture's preview in any run mode and paints the result, so the order of adding is the
// order of painting. World positions go through the view's mapping, while dot radii and label
// offsets are plain screen points and do not grow with zoom.
ImVec2 im(glm::vec2 v) {
    return {v.x, v.y};
}

// Predicted paths.
constexpr GizmoStroke PROJECTILE_DASH{1.3f, {255, 200, 95, 145}};
constexpr GizmoStroke TARGET_DASH{1.3f, {110, 220, 255, 130}};
// The body's outline at its predicted stop, kept fainter than the outline of the staged body
// itself.
constexpr GizmoStroke GHOST{1.1f, {255, 135, 95, 115}};
constexpr GizmoStroke GHOST_TO_CONTACT{1.0f, {255, 115, 90, 120}};
// Targets.
constexpr GizmoStroke TARGET_SELECTED{2.0f, {95, 225, 255, 255}};
constexpr GizmoStroke TARGET_OTHER{1.1f, {110, 175, 220, 120}};
// Its colour is also used for the dot at the arrow's tip, so the shaft and the tip change
// together.
constexpr GizmoStroke TARGET_ARROW{2.0f, {100, 220, 255, 255}};
// Projectiles.
constexpr GizmoStroke PROJECTILE_SELECTED{2.0f, {255, 205, 85, 255}};
constexpr GizmoStroke PROJECTILE_OTHER{1.2f, {245, 175, 80, 155}};
// Much fainter than the arrow (alpha 75 against 255), so the line running on from the tip does not
// read as part of the velocity.
constexpr GizmoStroke AIM_LINE{1.0f, {255, 195, 80, 75}};
constexpr GizmoStroke PROJECTILE_ARROW{2.4f, {255, 180, 65, 255}};
constexpr Rgba8 PROJECTILE_TIP{255, 205, 85, 255};
constexpr Rgba8 SPEED_LABEL{255, 220, 130, 255};
// Previews.
constexpr GizmoStroke SLING_BODY{1.6f, {100, 220, 255, 255}};
constexpr GizmoStroke RUBBER_BAND{2.2f, {255, 195, 70, 255}};
constexpr Rgba8 SLING_LABEL{255, 225, 120, 255};
constexpr GizmoStroke CREATE_BODY{2.0f, {95, 225, 255, 255}};
constexpr Rgba8 CREATE_LABEL{150, 230, 255, 255};

// Label offsets from their anchors, points (screen y down).
constexpr glm::vec2 SPEED_LABEL_OFFSET{8.0f, -6.0f};
// Places the label's lower left corner: for a cursor at (200, 150) it lands at (210, 140), up and
// to the right of the pointer.
constexpr glm::vec2 PREVIEW_LABEL_OFFSET{10.0f, -10.0f};

// Both the kind and the index must match. With target 2 selected, projectile 2 is not highlighted,
// because get_if gives null for the other kind.
bool selected_target(const Selection& s, std::size_t i) {
    const auto* t = std::get_if<selection::Target>(&s);
    return t != nullptr && t->index == i;
}
bool selected_projectile(const Selection& s, std::size_t i) {
    const auto* p = std::get_if<selection::Projectile>(&s);
    return p != nullptr && p->index == i;
}

// Draws one body's prediction: the dashed path, then, if it makes contact, a ghost at the stop, a
// joining line and the impact mark. `body` counts through the targets first and then the
// projectiles.
void trajectory_gizmos(GizmoList& out, const SceneSpec& scene, std::size_t body,
                       const StagingTrajectory& tr, const ViewFrame2D& view) {
    const ViewMapping2D& m = view.mapping;
    const GizmoStroke dash = tr.is_projectile ? PROJECTILE_DASH : TARGET_DASH;
    for (const auto& [a, b] : trail_dashes(tr.trail))
        out.segment(m.to_screen(a), m.to_screen(b), dash);
    // Without a contact only the path is drawn, even if a stop is set.
    if (!tr.contact) return;
    if (tr.stop) {
        const std::size_t nt = scene.targets.size();
        // With 3 targets, body 2 is target 2 and body 4 is projectile 1. The subtraction is
        // reached only when body is at least nt, so the unsigned difference cannot wrap.
        if (body < nt) {
            draw_target_outline(out, m, scene.targets[body], *tr.stop, GHOST);
        } else if (body - nt < scene.projectiles.size()) {
            // An index beyond both lists draws no ghost, but the joining line and the impact mark
            // still follow.
            draw_projectile_outline(out, m, scene.projectiles[body - nt], *tr.stop, GHOST);
        }
        // Compares squares to avoid a root. A gap of 0.3 gives 0.09, above 0.04, and is joined; a
        // gap of 0.1 gives 0.01 and gets no line.
        if (length_sq(*tr.contact - *tr.stop) > 0.2f * 0.2f)
            out.segment(m.to_screen(*tr.stop), m.to_screen(*tr.contact), GHOST_TO_CONTACT);
    }
    draw_impact_mark(out, m.to_screen(*tr.contact), view);
}

void sling_preview(GizmoList& out, const QuillmereApp& app, const gesture::Sling& g,
                   glm::vec2 cursor, const ViewMapping2D& m) {
    // The very projectile the release will launch, so what is shown is
    // what is fired.
    const ProjectileSpec launched = sling_projectile(app, g.start, cursor);
    // The body is outlined where the drag began; the cursor only sets the other end of the band
    // and the label's place.
    draw_projectile_outline(out, m, launched, g.start, SLING_BODY);
    const glm::vec2 cursor_px = m.to_screen(cursor);
    out.segment(m.to_screen(g.start), cursor_px, RUBBER_BAND);
    out.label(cursor_px + PREVIEW_LABEL_OFFSET, 12.0f, SLING_LABEL, sling_label(launched));
}

void create_preview(GizmoList& out, const QuillmereApp& app, const gesture::CreateTarget& g,
                    glm::vec2 cursor, const ViewMapping2D& m) {
    const std::optional<TargetSpec> target = app.build_target_from_drag(g.shape, g.start, cursor);
    // A drag that describes no target shows nothing at all, neither outline nor label.
    if (!target) return;
    // The centre is taken from the built target rather than from the drag's start, so the outline
    // stands where that target says it is.
    draw_target_outline(out, m, *target, {target->x, target->y}, CREATE_BODY);
    out.label(m.to_screen(cursor) + PREVIEW_LABEL_OFFSET, 12.0f, CREATE_LABEL,
              create_target_label(*target, g.shape));
}

}  // namespace

void staged_scene_gizmos(GizmoList& out, const SceneSpec& scene, const Selection& selection,
                         std::span<const StagingTrajectory> trajectories, const ViewFrame2D& view) {
    const ViewMapping2D& m = view.mapping;
    for (std::size_t k = 0; k < trajectories.size(); ++k)
        trajectory_gizmos(out, scene, k, trajectories[k], view);

    for (std::size_t i = 0; i < scene.targets.size(); ++i) {
        const TargetSpec& t = scene.targets[i];
        const glm::vec2 centre{t.x, t.y};
        draw_target_outline(out, m, t, centre,
                            selected_target(selection, i) ? TARGET_SELECTED : TARGET_OTHER);
        // A target without an arrow tip keeps its outline and loses only the shaft and the dot.
        if (const std::optional<glm::vec2> tip = target_arrow_tip(t)) {
            const glm::vec2 tip_px = m.to_screen(*tip);
            out.segment(m.to_screen(centre), tip_px, TARGET_ARROW);
            out.dot(tip_px, 5.0f, TARGET_ARROW.color);
        }
    }

    for (std::size_t i = 0; i < scene.projectiles.size(); ++i) {
        const ProjectileSpec& p = scene.projectiles[i];
        const bool selected = selected_projectile(selection, i);
        const ProjectileArrow arrow = projectile_arrow(p);
        draw_projectile_outline(out, m, p, arrow.centre,
                                selected ? PROJECTILE_SELECTED : PROJECTILE_OTHER);
        const glm::vec2 tip_px = m.to_screen(arrow.tip);
        // The aim line starts at the tip and is added before the shaft and the dot, so the
        // brighter marks cover the joint.
        out.segment(tip_px, m.to_screen(arrow.aim_end), AIM_LINE);
        out.segment(m.to_screen(arrow.centre), tip_px, PROJECTILE_ARROW);
        out.dot(tip_px, selected ? 6.5f : 5.0f, PROJECTILE_TIP);
        out.label(tip_px + SPEED_LABEL_OFFSET, 11.0f, SPEED_LABEL, projectile_speed_label(p));
    }
}

void interaction_preview_gizmos(GizmoList& out, const QuillmereApp& app,
                                const OverlayFrame2D& frame) {
    if (!frame.hovered || !frame.hover || !app.interaction) return;
    const ViewMapping2D& m = frame.view.mapping;
    const glm::vec2 cursor = m.to_world(*frame.hover);
    // A NaN or infinite world point stops here, before it can reach the projectile and target
    // builders or become a stroke.
    if (!all_finite(cursor)) return;
    // Any gesture other than these two adds nothing to the list.
    if (const auto* sling = std::get_if<gesture::Sling>(&*app.interaction)) {
        sling_preview(out, app, *sling, cursor, m);
    } else if (const auto* create = std::get_if<gesture::CreateTarget>(&*app.interaction)) {
        create_preview(out, app, *create, cursor, m);
    }
}

void paint_gizmos(ImDrawList& painter, const GizmoList& list) {
    // One buffer serves every path in the list. AddPolyline turns the points into vertices during
    // the call, so the next path may overwrite them.
    std::vector<ImVec2> points;
    for (const GizmoItem& item : list.items) {
        std::visit(
            [&](const auto& g) {
                using G = std::decay_t<decltype(g)>;
                // The branch is picked at compile time for each alternative. The final branch
                // takes whatever is left and reads text, size and left_bottom, so a new item kind
                // without those fields fails to compile until it gets a branch of its own.
                if constexpr (std::is_same_v<G, gizmo::Path>) {
                    points.resize(g.points.size());
                    for (std::size_t k = 0; k < g.points.size(); ++k) points[k] = im(g.points[k]);
                    painter.AddPolyline(points.data(), static_cast<int>(points.size()),
                                        gui::im_color(g.stroke.color),
                                        g.closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                                        g.stroke.width);
                } else if constexpr (std::is_same_v<G, gizmo::Segment>) {
                    painter.AddLine(im(g.a), im(g.b), gui::im_color(g.stroke.color),
                                    g.stroke.width);
                } else if constexpr (std::is_same_v<G, gizmo::Circle>) {
                    // A segment count of 0 lets ImGui choose the count from the radius.
                    painter.AddCircle(im(g.centre), g.radius, gui::im_color(g.stroke.color), 0,
                                      g.stroke.width);
                } else if constexpr (std::is_same_v<G, gizmo::Dot>) {
                    painter.AddCircleFilled(im(g.centre), g.radius, gui::im_color(g.color));
                } else {
                    const std::string shown = gui::gui_text(g.text);
                    ImFont* font = gui::font(gui::FontStyle::Mono, g.size);
                    const ImVec2 box = font->CalcTextSizeA(g.size, FLT_MAX, 0.0f, shown.c_str());
                    // The item stores the lower left corner but AddText wants the upper left one:
                    // a corner at y = 140 with a box 14 high is painted from 126.
                    painter.AddText(font, g.size, {g.left_bottom.x, g.left_bottom.y - box.y},
                                    gui::im_color(g.color), shown.c_str());
                }
            },
            item);
    }
}

void draw_staging_gizmos(QuillmereApp& app, ImDrawList& painter, const OverlayFrame2D& frame) {
    GizmoList list;
    if (app.run_mode == RunMode::Staging) {
        const std::vector<StagingTrajectory>& trajectories =
            staging_trajectories(app.staging_preview, app.scene, spacing_2d(app.resolution));
        staged_scene_gizmos(list, app.scene, app.selection, trajectories, frame.view);
    }
    // Kept outside the staging test, so a sling or create drag is previewed while the simulation
    // runs as well.
    interaction_preview_gizmos(list, app, frame);
    paint_gizmos(painter, list);
}

}  // namespace quilm
