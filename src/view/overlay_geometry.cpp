// The 2D instruments' geometry and texts; see overlay_geometry.hpp.
#include "view/overlay_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace quilm {

namespace {

// Turns world data, gauge samples and the camera's zoom into screen positions, sizes and label
// texts, without painting. For the oscilloscope, scope_ranges and scope_layout come first, and
// their results feed both scope_trace and scope_zero_line, so traces and zero line share one
// scale. Screen y grows downwards, so upward quantities are subtracted or have their sign flipped.
// The functions keep no state; those that fill a vector clear it first, so callers can reuse one
// buffer.
bool finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

std::size_t flow_stride(std::size_t particles) {
    // The division rounds down, so the count is approximate: 1000 particles give a stride of 2 and
    // 500 candidates, and 839 still give a stride of 1. The lower bound of 1 keeps the loop in
    // flow_arrows advancing.
    return std::max<std::size_t>(1, particles / 420);
}

void flow_arrows(const ContinuumWorld& world, const ViewFrame2D& view,
                 std::vector<FlowArrow>& out) {
    out.clear();
    const std::size_t n = world.size();
    const std::size_t stride = flow_stride(n);
    for (std::size_t i = 0; i < n; i += stride) {
        const glm::vec2 v = world.vel[i];
        const float speed = std::sqrt(v.x * v.x + v.y * v.y);
        // Stored velocities are a tenth of the km/s figure, so a stored speed of 0.018 just
        // reaches the 0.18 threshold.
        const float s = 10.0f * speed;
        // A NaN speed fails this test and is left out.
        if (!(s >= FLOW_MIN_SPEED_KMS)) continue;
        const glm::vec2 base = view.mapping.to_screen(world.pos[i]);
        if (!view.contains(base)) continue;  // also leaves out a NaN position
        // An infinite speed has no direction: its arrow collapses onto the
        // base rather than pointing anywhere.
        const float inv = 1.0f / speed;
        const glm::vec2 u = std::isnormal(inv) ? v * inv : glm::vec2(0.0f);
        if (!finite(u)) continue;
        // `u` is the unit direction in the world; its y is flipped because the screen's y points
        // down.
        const glm::vec2 d{u.x, -u.y};
        // At 1 km/s the arrow is 9.2 points long. The lower limit holds up to about 0.24 km/s and
        // the upper one from about 5.5 km/s.
        const float length = std::clamp(5.0f + 4.2f * s, 6.0f, 28.0f);
        FlowArrow a;
        a.base = base;
        a.tip = base + length * d;
        const glm::vec2 back = a.tip - 3.8f * d;
        // Swapping the components of `u` gives a vector perpendicular to `d`: u.x * u.y - u.y *
        // u.x is 0. The barbs end 3.8 points behind the tip and 2.6 to either side.
        const glm::vec2 side = 2.6f * glm::vec2(u.y, u.x);
        a.barb_a = back - side;
        a.barb_b = back + side;
        a.fast = s > FLOW_FAST_KMS;
        out.push_back(a);
    }
}

float gauge_value(const GaugeSample& s, GaugeChannel channel) {
    switch (channel) {
        case GaugeChannel::Pressure:
            return s.net_pressure_gpa;
        case GaugeChannel::Speed:
            return s.speed_kms;
        case GaugeChannel::VonMises:
            return s.von_mises_gpa;
        case GaugeChannel::Temperature:
            return s.temp_k;
    }
    return s.net_pressure_gpa;
}

ScopeRanges scope_ranges(std::span<const WitnessGauge> gauges, GaugeChannel channel) {
    ScopeRanges r;
    // Infinity lets the first finite time set the left edge, wherever it lies. The value axis
    // starts at 0 to 1 instead and only grows, so it always includes zero.
    r.t_min = std::numeric_limits<float>::infinity();
    r.t_max = 1.0f;
    r.v_min = 0.0f;
    r.v_max = 1.0f;
    for (const WitnessGauge& g : gauges) {
        for (const GaugeSample& s : g.samples) {
            // An infinite value would stretch the axis until every finite
            // trace lay flat on it: only finite values set the ranges.
            if (std::isfinite(s.time_us)) {
                r.t_min = std::min(r.t_min, s.time_us);
                r.t_max = std::max(r.t_max, s.time_us);
            }
            const float v = gauge_value(s, channel);
            if (std::isfinite(v)) {
                r.v_min = std::min(r.v_min, v);
                r.v_max = std::max(r.v_max, v);
            }
        }
    }
    // With no finite time at all, the axis falls back to 0 to 1.
    if (!std::isfinite(r.t_min)) r.t_min = 0.0f;
    // The floor keeps scope_trace from dividing by zero. Samples from 10 to 10.2 get a span of 0.5
    // and fill only the left part of the plot.
    r.span_t = std::max(r.t_max - r.t_min, 0.5f);
    r.span_v = std::max(r.v_max - r.v_min, 0.2f);
    return r;
}

ScopeLayout scope_layout(glm::vec2 view_min, float drop) {
    const glm::vec2 m = view_min + glm::vec2(0.0f, drop);
    ScopeLayout l;
    l.panel_min = m + glm::vec2(14, 52);
    l.panel_max = m + glm::vec2(344, 184);
    l.title = m + glm::vec2(22, 58);
    l.plot_min = m + glm::vec2(22, 76);
    l.plot_max = l.plot_min + glm::vec2(SCOPE_PLOT_W, SCOPE_PLOT_H);
    // Halfway between the plot's bottom at 76 + 86 = 162 and the panel's at 184.
    l.legend_y = m.y + 173.0f;
    return l;
}

float clearance_drop(glm::vec2 panel_min, glm::vec2 panel_max, glm::vec2 frame_min,
                     glm::vec2 frame_max) {
    constexpr float CLEARANCE = 6.0f;
    const bool beside = frame_max.x <= panel_min.x || frame_min.x >= panel_max.x;
    if (beside || frame_min.y >= panel_max.y) return 0.0f;
    // A dock reaching down to 60 over a panel starting at 52 gives a drop of 14. A frame that ends
    // above the panel gives 0 unless the gap is under 6 points.
    return std::max(0.0f, frame_max.y + CLEARANCE - panel_min.y);
}

void scope_trace(const WitnessGauge& gauge, GaugeChannel channel, const ScopeRanges& r,
                 const ScopeLayout& l, std::vector<glm::vec2>& out) {
    out.clear();
    if (gauge.samples.size() < 2) return;
    for (const GaugeSample& s : gauge.samples) {
        const float v = gauge_value(s, channel);
        if (!std::isfinite(s.time_us) || !std::isfinite(v)) continue;
        const float x =
            l.plot_min.x + SCOPE_PLOT_W * std::clamp((s.time_us - r.t_min) / r.span_t, 0.0f, 1.0f);
        // With values from -1 to 3, a sample of 1 lies halfway up, 43 points above the plot's
        // bottom. The clamp holds samples outside the given ranges on the plot's edge.
        const float y =
            l.plot_max.y - SCOPE_PLOT_H * std::clamp((v - r.v_min) / r.span_v, 0.0f, 1.0f);
        out.push_back({x, y});
    }
}

std::optional<float> scope_zero_line(const ScopeRanges& r, const ScopeLayout& l) {
    // Both sides must pass zero by more than 0.01, so noise around zero does not bring up the
    // line. The line's height uses the same formula as scope_trace.
    if (!(r.v_min < -0.01f && r.v_max > 0.01f)) return std::nullopt;
    return l.plot_max.y - SCOPE_PLOT_H * (0.0f - r.v_min) / r.span_v;
}

std::string scope_legend(const WitnessGauge& gauge, GaugeChannel channel) {
    // The newest value is printed as it is; the finite test that scope_trace applies is not made
    // here.
    const float v = gauge.samples.empty() ? 0.0f : gauge_value(gauge.samples.back(), channel);
    return printf_string("G%llu:%+.1f", static_cast<unsigned long long>(gauge.id),
                         static_cast<double>(v));
}

std::string scope_title(GaugeChannel channel) {
    return "WITNESS GAUGE OSCILLOSCOPE — " + std::string(gauge_channel_label(channel));
}

ScaleBar scale_bar(float zoom) {
    // No 5 cm or 100 cm step: the bar jumps from 2 to 10 and 50 to 200.
    struct Step {
        float above, length;
    };
    // Thresholds must stay in falling order because the first one exceeded wins. A zoom of 30
    // passes 28 and gives 2 cm, 60 points long; a zoom of 0.7 or less passes none and keeps 500
    // cm.
    static constexpr Step STEPS[] = {{95, 0.5f}, {52, 1},    {28, 2},    {14, 10},
                                     {5, 20},    {1.8f, 50}, {0.7f, 200}};
    ScaleBar bar;
    bar.length_cm = 500.0f;
    for (const Step& s : STEPS) {
        if (zoom > s.above) {
            bar.length_cm = s.length;
            break;
        }
    }
    bar.length_px = zoom * bar.length_cm;
    bar.label = bar.length_cm < 1.0f
                    ? printf_string("%.0f mm", static_cast<double>(10.0f * bar.length_cm))
                    : printf_string("%.0f cm", static_cast<double>(bar.length_cm));
    return bar;
}

glm::vec2 caliper_panel_centre(glm::vec2 sa, glm::vec2 sb, glm::vec2 view_min, glm::vec2 view_max) {
    // Raising the centre by 34 leaves 7 points between the segment's middle and the panel's lower
    // edge, as the panel's half height is 27.
    glm::vec2 c{(sa.x + sb.x) * 0.5f, (sa.y + sb.y) * 0.5f - 34.0f};
    const glm::vec2 margin = CALIPER_PANEL_HALF + glm::vec2(4.0f, 17.0f);
    c.x = std::min(std::max(c.x, view_min.x + margin.x), view_max.x - margin.x);
    c.y = std::min(std::max(c.y, view_min.y + margin.y), view_max.y - margin.y);
    return c;
}

std::optional<ToolRing> tool_ring(LiveTool tool, float brush_radius_cm, float blast_radius_cm,
                                  float zoom) {
    float r = 0;
    Rgba8 color;
    switch (tool) {
        case LiveTool::Interact:
            return std::nullopt;
        case LiveTool::MatterBrush:
            r = brush_radius_cm;
            color = {110, 235, 165, 200};
            break;
        case LiveTool::VoidEraser:
            r = brush_radius_cm;
            color = {255, 110, 110, 210};
            break;
        case LiveTool::ThermalLaser:
            r = 0.45f * brush_radius_cm;
            color = {255, 170, 65, 210};
            break;
        case LiveTool::GravityVortex:
            // The vortex's reach does not follow its strength.
            r = 3.5f;
            color = {185, 130, 255, 200};
            break;
        case LiveTool::ShockBlast:
            r = blast_radius_cm;
            color = {255, 95, 45, 215};
            break;
    }
    // The floor of 4 points keeps the ring visible when zoomed out: the vortex's 3.5 cm at zoom 1
    // would give only 3.5.
    return ToolRing{maxf(r * zoom, 4.0f), color};
}

float laser_width(float brush_radius_cm, float zoom) {
    // A 2 cm brush at zoom 10 gives 7. The result is a scale, not a final width: draw_tool_marks
    // multiplies it for each stroke.
    return clampf(0.35f * brush_radius_cm * zoom, 1.6f, 12.0f);
}

}  // namespace quilm
