// The vector gizmos of the 2D view, between its picture and its
// instruments: while staging, every body's outline, velocity arrow and
// speed, with the predicted paths, ghosts and impact marks; and in any run
// mode, while the pointer is over the view, what the sling or the
// create-target drag in hand will make on release. They show what the
// pointer can grab and aim before anything is launched, and change nothing
// but the cached prediction.
//
// The lists are built by plain functions (tested stroke by stroke) and then
// painted in one pass.
#pragma once

#include <imgui.h>

#include <span>

#include "app/quillmere_app.hpp"
#include "scene/trajectory.hpp"
#include "view/gizmo_geometry.hpp"
#include "view/overlays2d.hpp"

namespace quilm {

// The staged scene, in painting order: the predicted paths (targets'
// trajectories first, as the predictor lists them), then the targets, then
// the projectiles.
void staged_scene_gizmos(GizmoList& out, const SceneSpec& scene, const Selection& selection,
                         std::span<const StagingTrajectory> trajectories, const ViewFrame2D& view);

// What the gesture in hand will make: the sling's projectile with its
// rubber band and launch label, or the target a create drag describes with
// its size label. Nothing unless the pointer hovers the view.
void interaction_preview_gizmos(GizmoList& out, const QuillmereApp& app,
                                const OverlayFrame2D& frame);

// Hands a list to the painter, in its order.
void paint_gizmos(ImDrawList& painter, const GizmoList& list);

// The whole layer for a frame: the staged scene while staging (its
// trajectories from the cache, predicted again only after an edit), then
// the gesture's preview. `painter` is clipped to the view by the caller.
void draw_staging_gizmos(QuillmereApp& app, ImDrawList& painter, const OverlayFrame2D& frame);

}  // namespace quilm
