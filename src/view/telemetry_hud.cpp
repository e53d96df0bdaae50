// The telemetry HUD's text, curves and painting; see telemetry_hud.hpp.
// Samples come straight from the solver, so a blown-up step can hand over
// NaN or infinite values: those are left out of the curves and the scales
// instead of reaching the painter as coordinates.
#include "view/telemetry_hud.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "view/fonts.hpp"
#include "view/gui_paint.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

// Fills a fixed-size panel near the view's lower right corner from a span of telemetry samples.
// The text comes from the first and last samples, the curves from the whole span. Kinetic and
// internal energy share one scale, set by the largest total energy, while pressure has its own.
// Both scales are worked out again on each call, so the curves rescale as the samples change.
// Painting goes from panel to text to plot background to curves, each over the last.
constexpr float PANEL_W = 316.0f, PANEL_H = 122.0f;
constexpr Rgba8 PANEL_BORDER{52, 68, 96, 255};
constexpr std::uint8_t PANEL_RADIUS = 8;

constexpr float FIRST_SIZE = 9.8f;
constexpr Rgb8u FIRST_COLOR{195, 215, 238};
constexpr float SECOND_SIZE = 9.3f;
constexpr Rgb8u SECOND_COLOR{145, 165, 188};

// The plot area, relative to the panel's origin.
constexpr float PLOT_LEFT = 8.0f, PLOT_TOP = 37.0f, PLOT_W = 300.0f, PLOT_H = 77.0f;
constexpr Rgb8u PLOT_FILL{8, 11, 16};

constexpr Rgb8u KINETIC_COLOR{70, 210, 255};
constexpr Rgb8u INTERNAL_COLOR{255, 155, 55};
constexpr Rgb8u PRESSURE_COLOR{255, 85, 175};
constexpr float ENERGY_WIDTH = 1.6f, PRESSURE_WIDTH = 1.3f;

// Floors that keep the scales away from zero for a world at rest.
constexpr float ENERGY_FLOOR = 1e-5f;
// A peak below this does not stretch to full height: when no sample exceeds 5 GPa, 2.5 GPa is
// drawn halfway up.
constexpr float PRESSURE_FLOOR_GPA = 5.0f;
// Used only as the least divisor of the E/E0 ratio, so a start with no energy does not divide by
// zero.
constexpr float START_ENERGY_FLOOR = 1e-6f;

float total_energy(const TelemetrySample& s) {
    return s.kinetic_energy + s.internal_energy + s.elastic_energy;
}

float energy_scale(std::span<const TelemetrySample> samples) {
    // Starting at the floor means an empty span, or one without a finite total, still returns a
    // positive scale.
    float m = ENERGY_FLOOR;
    for (const TelemetrySample& s : samples) {
        const float e = total_energy(s);
        // The sum is tested, so one bad part drops the whole sample from the scale. Its finite
        // kinetic energy may still be plotted, and the clamp in curve holds it at the top if it
        // exceeds the scale.
        if (std::isfinite(e)) m = maxf(m, e);
    }
    return m;
}

float pressure_scale(std::span<const TelemetrySample> samples) {
    float m = PRESSURE_FLOOR_GPA;
    for (const TelemetrySample& s : samples) {
        if (std::isfinite(s.peak_pressure_gpa)) m = maxf(m, s.peak_pressure_gpa);
    }
    return m;
}

// One curve over the plot; `norm` is finite and positive, so every finite
// value lands on a finite point within the plot.
std::vector<ImVec2> curve(std::span<const TelemetrySample> samples, ImVec2 origin, float norm,
                          float TelemetrySample::*field) {
    std::vector<ImVec2> points;
    const std::size_t n = samples.size();
    // A single sample would make n - 1 zero in the x position below.
    if (n < 2) return points;
    points.reserve(n);
    const float bottom = origin.y + PLOT_TOP + PLOT_H;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = samples[i].*field;
        // The point is dropped but the index moves on, so the later points keep their places and
        // the line bridges the gap.
        if (!std::isfinite(v)) continue;
        // The first sample lands on the left edge and the last on the right. With 5 samples, index
        // 2 gives 300 * 2 / 4 = 150 points into the plot.
        const float x =
            origin.x + PLOT_LEFT + PLOT_W * static_cast<float>(i) / static_cast<float>(n - 1);
        // Screen y grows downwards, so height is subtracted: a quarter of the scale rises 19.25 of
        // the 77 points. Negative values rest on the bottom edge.
        points.emplace_back(x, bottom - PLOT_H * clampf(v / norm, 0.0f, 1.0f));
    }
    return points;
}

void add_text_left_top(ImDrawList& painter, float size, ImVec2 at, Rgb8u color,
                       const std::string& text) {
    const std::string shown = gui::gui_text(text);
    painter.AddText(gui::font(gui::FontStyle::Mono, size), size, at, gui::im_color(color),
                    shown.c_str());
}

void add_curve(ImDrawList& painter, const std::vector<ImVec2>& points, Rgb8u color, float width) {
    // AddPolyline draws nothing for fewer than two points, so an empty or one-point curve needs no
    // test here.
    painter.AddPolyline(points.data(), static_cast<int>(points.size()), gui::im_color(color),
                        ImDrawFlags_None, width);
}

}  // namespace

ImVec2 telemetry_hud_origin(float right, float bottom) {
    // Leaves 14 points on the right and 12 below a 316 by 122 panel: a view ending at (1000, 800)
    // puts the panel from (670, 666) to (986, 788).
    return ImVec2(right - 330.0f, bottom - 134.0f);
}

ImRect telemetry_hud_rect(float right, float bottom) {
    const ImVec2 o = telemetry_hud_origin(right, bottom);
    return ImRect(o, ImVec2(o.x + PANEL_W, o.y + PANEL_H));
}

TelemetryHudLines telemetry_hud_lines(std::span<const TelemetrySample> samples,
                                      std::size_t detonations) {
    // front and back need at least one sample; without any, both lines stay empty.
    if (samples.empty()) return {};
    const TelemetrySample& first = samples.front();
    const TelemetrySample& last = samples.back();
    // From a total of 2 at the first sample to 3 at the last, this gives 1.50. The base is the
    // oldest sample in the span passed in.
    const float ratio = total_energy(last) / maxf(total_energy(first), START_ENERGY_FLOOR);
    const float momentum = std::hypot(last.momentum_x, last.momentum_y);
    TelemetryHudLines out;
    // The fraction becomes a percentage here, 0.25 printing as 25, and %% prints the sign itself.
    // The %zu must stay matched to the std::size_t count.
    out.first = printf_string("P:%5.1fGPa | vmax:%4.2fkm/s | Spall:%3.0f%% | Det:%zu",
                              static_cast<double>(last.peak_pressure_gpa),
                              static_cast<double>(last.max_speed_kms),
                              static_cast<double>(100.0f * last.spall_fraction), detonations);
    out.second = printf_string("Cyan:KE  Org:IntE  Pink:P  (E/E0:%.2fx | |p|:%.1f)",
                               static_cast<double>(ratio), static_cast<double>(momentum));
    return out;
}

TelemetryHudCurves telemetry_hud_curves(std::span<const TelemetrySample> samples, ImVec2 origin) {
    const float e_max = energy_scale(samples);
    const float p_max = pressure_scale(samples);
    return {
        curve(samples, origin, e_max, &TelemetrySample::kinetic_energy),
        curve(samples, origin, e_max, &TelemetrySample::internal_energy),
        curve(samples, origin, p_max, &TelemetrySample::peak_pressure_gpa),
    };
}

void draw_telemetry_hud(ImDrawList& painter, std::span<const TelemetrySample> samples,
                        std::size_t detonations, float right, float bottom) {
    const ImVec2 o = telemetry_hud_origin(right, bottom);
    // A view without a place on screen has nowhere to put the panel.
    if (!std::isfinite(o.x) || !std::isfinite(o.y)) return;
    ui_theme::draw_glass_panel(painter, o, ImVec2(o.x + PANEL_W, o.y + PANEL_H), PANEL_BORDER,
                               PANEL_RADIUS);
    const TelemetryHudLines lines = telemetry_hud_lines(samples, detonations);
    add_text_left_top(painter, FIRST_SIZE, ImVec2(o.x + 8.0f, o.y + 6.0f), FIRST_COLOR,
                      lines.first);
    add_text_left_top(painter, SECOND_SIZE, ImVec2(o.x + 8.0f, o.y + 20.0f), SECOND_COLOR,
                      lines.second);
    // The fill spans 8 to 308 across and 37 to 114 down, which leaves 8 points of panel on the
    // left, on the right and below.
    painter.AddRectFilled(ImVec2(o.x + PLOT_LEFT, o.y + PLOT_TOP),
                          ImVec2(o.x + PLOT_LEFT + PLOT_W, o.y + PLOT_TOP + PLOT_H),
                          gui::im_color(PLOT_FILL), 3.0f);
    // Takes the same origin as the fill, so the curves lie on it. Pressure is added last and
    // covers the energy curves where they cross.
    const TelemetryHudCurves curves = telemetry_hud_curves(samples, o);
    add_curve(painter, curves.kinetic, KINETIC_COLOR, ENERGY_WIDTH);
    add_curve(painter, curves.internal, INTERNAL_COLOR, ENERGY_WIDTH);
    add_curve(painter, curves.pressure, PRESSURE_COLOR, PRESSURE_WIDTH);
}

}  // namespace quilm
