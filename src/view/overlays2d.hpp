// The 2D view's instruments, painted over its picture every frame in a
// fixed order, later ones over earlier ones: flow vectors, gauge markers,
// the gauge oscilloscope, the caliper, the colour bar, the scale bar, the
// staging banner or the welcome card, the probe, the telemetry HUD, the
// live tools' marks, the bullet-time badge, the toast and last the floating
// dock. They read the application and the 2D
// world and change nothing but the toast, which they expire, and the
// caliper's cached readout.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <optional>
#include <utility>

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"
#include "view/overlay_geometry.hpp"

namespace quilm {

// What the view's earlier steps hand the overlays: where the view is, the
// mapping its picture was drawn with, and the pointer while it hovers.
struct OverlayFrame2D {
    ViewFrame2D view;
    bool hovered = false;
    std::optional<glm::vec2> hover;  // pointer, screen points
};

// The staging banner's text; it sits lower while a live tool's own row is
// on screen.
inline constexpr const char* STAGING_BANNER_TEXT =
    "SCENE STAGING (t = 0.0 µs)  ·  Drag bodies or arrow tips  ·  Space to Launch";
inline constexpr const char* BULLET_TIME_TEXT = "⏱ BULLET-TIME · 0.22×";

// Paints the whole stack with `painter`, which the caller has clipped to
// the view.
void draw_overlays_2d(QuillmereApp& app, ImDrawList& painter, const OverlayFrame2D& frame);

// The items one by one, in the stack's order, for the stack and its tests.
void draw_flow_vectors(ImDrawList& painter, const ContinuumWorld& world, const ViewFrame2D& view);
void draw_gauge_markers(ImDrawList& painter, const GaugeBank& bank, const ContinuumWorld& world,
                        const ViewFrame2D& view);
// `drop`: how far below its place the panel is drawn, to clear the dock.
void draw_gauge_oscilloscope(ImDrawList& painter, const GaugeBank& bank, const ViewFrame2D& view,
                             float drop = 0.0f);
void draw_caliper(ImDrawList& painter, CaliperCache& cache, const ContinuumWorld& world,
                  std::pair<glm::vec2, glm::vec2> segment, const ViewFrame2D& view);
// The scale bar and the probe return the rectangle they painted, so the
// toast can keep clear of them. The probe sits above the telemetry HUD
// whose top-left corner is `hud_top_left` where the view is too narrow
// for the two side by side.
ImRect draw_scale_bar(ImDrawList& painter, const ViewFrame2D& view);
void draw_staging_banner(ImDrawList& painter, const ViewFrame2D& view, bool tool_row);
std::optional<ImRect> draw_particle_probe(ImDrawList& painter, const ContinuumWorld& world,
                                          std::optional<std::size_t> pinned,
                                          const OverlayFrame2D& frame,
                                          std::optional<glm::vec2> hud_top_left = std::nullopt);
void draw_tool_marks(ImDrawList& painter, const QuillmereApp& app, const OverlayFrame2D& frame);
void draw_bullet_time_badge(ImDrawList& painter, const ViewFrame2D& view, bool tool_row);

}  // namespace quilm
