// Where the 2D view's instruments go and what they say, as plain functions
// of the world, the gauges and the camera: the flow arrows, the gauge
// oscilloscope's ranges and traces, the scale bar, the caliper's readout
// panel, the live tools' marks. The painter (overlays2d.cpp) only strokes
// what these return, so every position and every rule about what is left
// out is tested here without a GUI.
//
// Nothing that is not finite leaves these functions as a coordinate: a
// particle or a sample whose value is NaN or infinite is left out, never
// drawn at a made-up place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/app_types.hpp"
#include "record/gauges.hpp"
#include "render/pixel.hpp"
#include "sim/world2d.hpp"
#include "view/view2d_mapping.hpp"

namespace quilm {

// The view's rectangle on screen (y down) and the mapping its picture was
// drawn with.
struct ViewFrame2D {
    ViewMapping2D mapping;
    glm::vec2 min{0.0f}, max{0.0f};
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

// --- Flow vectors.

// About 420 arrows whatever the world's size: every stride-th particle.
std::size_t flow_stride(std::size_t particles);

struct FlowArrow {
    glm::vec2 base{0.0f}, tip{0.0f};
    glm::vec2 barb_a{0.0f}, barb_b{0.0f};  // the two barbs' far ends
    bool fast = false;                     // above 3.5 km/s
};
inline constexpr float FLOW_MIN_SPEED_KMS = 0.18f;
inline constexpr float FLOW_FAST_KMS = 3.5f;
inline constexpr Rgba8 FLOW_SLOW_COLOR{110, 225, 255, 185};
inline constexpr Rgba8 FLOW_FAST_COLOR{255, 230, 110, 210};

// The arrows of the particles that move at 0.18 km/s or more and sit in
// the view, into `out` (emptied first).
void flow_arrows(const ContinuumWorld& world, const ViewFrame2D& view, std::vector<FlowArrow>& out);

// --- Witness gauges.

float gauge_value(const GaugeSample& s, GaugeChannel channel);

// The oscilloscope's axes over every sample of every gauge. NaN values do
// not move them.
struct ScopeRanges {
    float t_min = 0, t_max = 1, v_min = 0, v_max = 1;
    float span_t = 1, span_v = 1;
};
ScopeRanges scope_ranges(std::span<const WitnessGauge> gauges, GaugeChannel channel);

// Where the oscilloscope lies for a view whose top-left corner is `min`.
struct ScopeLayout {
    glm::vec2 panel_min{0.0f}, panel_max{0.0f};
    glm::vec2 title{0.0f};  // left-top of the title
    glm::vec2 plot_min{0.0f}, plot_max{0.0f};
    float legend_y = 0;  // centre line of the legend
};
// `drop` moves the whole panel down by that many points (see
// clearance_drop).
ScopeLayout scope_layout(glm::vec2 view_min, float drop = 0.0f);
// How far a panel at the view's top (the oscilloscope, the colour bar) must
// move down to clear a floating frame hanging over it (the dock, whose rows
// reach past the panels' top edges where the view is narrow), leaving 6
// points between them; 0 when they do not meet.
float clearance_drop(glm::vec2 panel_min, glm::vec2 panel_max, glm::vec2 frame_min,
                     glm::vec2 frame_max);
inline constexpr float SCOPE_PLOT_W = 314.0f, SCOPE_PLOT_H = 86.0f;
inline constexpr float SCOPE_LEGEND_STEP = 76.0f;
inline constexpr std::size_t SCOPE_LEGEND_ENTRIES = 4;

// The trace of one gauge in the plot (empty with fewer than two samples;
// samples with a non-finite time or value are left out).
void scope_trace(const WitnessGauge& gauge, GaugeChannel channel, const ScopeRanges& r,
                 const ScopeLayout& layout, std::vector<glm::vec2>& out);
// The height of the zero line, when the values cross zero.
std::optional<float> scope_zero_line(const ScopeRanges& r, const ScopeLayout& layout);
// "G{id}:{:+.1}" of the newest sample (0 without one).
std::string scope_legend(const WitnessGauge& gauge, GaugeChannel channel);
// "WITNESS GAUGE OSCILLOSCOPE — {channel}".
std::string scope_title(GaugeChannel channel);

// --- Scale bar.

struct ScaleBar {
    float length_cm = 0;
    float length_px = 0;
    std::string label;  // "5 mm", "20 cm"
};
ScaleBar scale_bar(float zoom);

// --- Caliper.

// The readout panel's centre for the segment from `sa` to `sb` on screen:
// above its middle, pulled inside the view. Raised to the lower bound
// first and lowered to the upper one after, so a view narrower than the
// panel still gives one answer (its right side wins).
glm::vec2 caliper_panel_centre(glm::vec2 sa, glm::vec2 sb, glm::vec2 view_min, glm::vec2 view_max);
inline constexpr glm::vec2 CALIPER_PANEL_HALF{170.0f, 27.0f};

// --- Live tools.

// The ring around the pointer of a live tool: radius in points and colour;
// none for the Interact tool.
struct ToolRing {
    float radius = 0;
    Rgba8 color;
};
std::optional<ToolRing> tool_ring(LiveTool tool, float brush_radius_cm, float blast_radius_cm,
                                  float zoom);

// The laser's stroke scale k (points) for the brush radius and zoom.
float laser_width(float brush_radius_cm, float zoom);

}  // namespace quilm
