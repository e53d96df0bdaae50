// The telemetry HUD: a small panel in the bottom-right corner of the 2D and
// 3D views with the newest pressure, speed, spall and detonation figures,
// the energy ratio and momentum, and the kinetic energy, internal energy
// and peak pressure of the whole recorded history as three curves. It reads
// its arguments only; the plain parts (the two lines and the curves'
// points) are functions of the samples, tested without painting.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "sim/particles.hpp"

namespace quilm {

// The panel's top-left corner for a view whose right edge is `right` and
// bottom edge `bottom`; the panel is 316 x 122 points.
ImVec2 telemetry_hud_origin(float right, float bottom);
// The panel's whole rectangle, for overlays that must keep clear of it.
ImRect telemetry_hud_rect(float right, float bottom);

// "P:{:5.1}GPa | vmax:{:4.2}km/s | Spall:{:3.0}% | Det:{}" of the newest
// sample, and "Cyan:KE  Org:IntE  Pink:P  (E/E0:{:.2}x | |p|:{:.1})".
struct TelemetryHudLines {
    std::string first, second;
};
TelemetryHudLines telemetry_hud_lines(std::span<const TelemetrySample> samples,
                                      std::size_t detonations);

// The three curves' points in screen points, kinetic energy, internal
// energy and peak pressure, for a panel at `origin`; n >= 2 samples.
struct TelemetryHudCurves {
    std::vector<ImVec2> kinetic, internal, pressure;
};
TelemetryHudCurves telemetry_hud_curves(std::span<const TelemetrySample> samples, ImVec2 origin);

// Paints the HUD; the callers call it with at least two samples.
void draw_telemetry_hud(ImDrawList& painter, std::span<const TelemetrySample> samples,
                        std::size_t detonations, float right, float bottom);

}  // namespace quilm
