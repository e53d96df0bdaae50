// The telemetry HUD: its two lines for known samples, the curves' points and
// scales over the whole history, samples that are not finite left out of
// both, and the panel as painted.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "view/fonts.hpp"
#include "view/headless_gui.hpp"
#include "view/telemetry_hud.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// A view whose bottom-right corner is (1000, 700): panel origin (670, 566),
// plot x 678..978, y 603 (top) .. 680 (bottom).
constexpr float RIGHT = 1000, BOTTOM = 700;
constexpr float PLOT_L = 678, PLOT_R = 978, PLOT_T = 603, PLOT_B = 680;

TelemetrySample sample(float ke, float ie, float peak_gpa, float ee = 0) {
    TelemetrySample s;
    s.kinetic_energy = ke;
    s.internal_energy = ie;
    s.elastic_energy = ee;
    s.peak_pressure_gpa = peak_gpa;
    return s;
}

float plot_y(float fraction) {
    return PLOT_B - 77.0f * fraction;
}

ImU32 opaque(int r, int g, int b) {
    return IM_COL32(r, g, b, 255);
}

TEST(TelemetryHud, LinesOfKnownSamples) {
    TelemetrySample start = sample(1.0f, 0.5f, 0, 0.5f);
    TelemetrySample now = sample(3.0f, 1.5f, 12.345f, 0.5f);
    now.max_speed_kms = 1.5f;
    now.spall_fraction = 0.1234f;
    now.momentum_x = 3;
    now.momentum_y = -4;
    TelemetrySample at_rest = sample(0, 0, 0);
    TelemetrySample woken = sample(2e-6f, 1e-6f, 1234.56f);
    woken.max_speed_kms = 12.345f;
    woken.spall_fraction = 1.0f;
    struct Case {
        std::vector<TelemetrySample> samples;
        std::size_t detonations;
        const char *first, *second;
    };
    const Case cases[] = {
        {{start, now},
         42,
         "P: 12.3GPa | vmax:1.50km/s | Spall: 12% | Det:42",
         "Cyan:KE  Org:IntE  Pink:P  (E/E0:2.50x | |p|:5.0)"},
        // Zero starting energy: the ratio is over 1e-6. Fields wider than
        // their width grow.
        {{at_rest, woken},
         0,
         "P:1234.6GPa | vmax:12.35km/s | Spall:100% | Det:0",
         "Cyan:KE  Org:IntE  Pink:P  (E/E0:3.00x | |p|:0.0)"},
        {{woken, at_rest},
         7,
         "P:  0.0GPa | vmax:0.00km/s | Spall:  0% | Det:7",
         "Cyan:KE  Org:IntE  Pink:P  (E/E0:0.00x | |p|:0.0)"},
    };
    for (const Case& c : cases) {
        const TelemetryHudLines lines = telemetry_hud_lines(c.samples, c.detonations);
        EXPECT_EQ(lines.first, c.first);
        EXPECT_EQ(lines.second, c.second);
    }
}

TEST(TelemetryHud, TwoSamplesMakeOneSegmentAcrossThePlot) {
    // E_max = 2 (the newest total), P_max = the 5 GPa floor.
    const std::vector<TelemetrySample> s = {sample(1, 0.5f, 2.5f), sample(2, 0, 2.5f)};
    const TelemetryHudCurves c = telemetry_hud_curves(s, telemetry_hud_origin(RIGHT, BOTTOM));
    struct Case {
        const char* curve;
        const std::vector<ImVec2>& points;
        float y0, y1;
    };
    const Case cases[] = {{"kinetic", c.kinetic, plot_y(0.5f), PLOT_T},
                          {"internal", c.internal, plot_y(0.25f), PLOT_B},
                          {"pressure", c.pressure, plot_y(0.5f), plot_y(0.5f)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.curve);
        ASSERT_EQ(k.points.size(), 2u);
        EXPECT_FLOAT_EQ(k.points[0].x, PLOT_L);
        EXPECT_FLOAT_EQ(k.points[1].x, PLOT_R);
        EXPECT_FLOAT_EQ(k.points[0].y, k.y0);
        EXPECT_FLOAT_EQ(k.points[1].y, k.y1);
    }
}

TEST(TelemetryHud, ScalesCoverTheWholeHistoryAboveTheirFloors) {
    const ImVec2 o = telemetry_hud_origin(RIGHT, BOTTOM);
    // Peak pressure never above 5 GPa: scaled to 5, negatives at the bottom.
    {
        const std::vector<TelemetrySample> s = {sample(0, 0, 0), sample(0, 0, 2.5f),
                                                sample(0, 0, 5), sample(0, 0, -1)};
        const auto p = telemetry_hud_curves(s, o).pressure;
        ASSERT_EQ(p.size(), 4u);
        EXPECT_FLOAT_EQ(p[1].x, PLOT_L + 100);
        EXPECT_FLOAT_EQ(p[0].y, PLOT_B);
        EXPECT_FLOAT_EQ(p[1].y, plot_y(0.5f));
        EXPECT_FLOAT_EQ(p[2].y, PLOT_T);
        EXPECT_FLOAT_EQ(p[3].y, PLOT_B);
    }
    // A world at rest: the energy floor keeps every point on the bottom.
    {
        const std::vector<TelemetrySample> s = {sample(0, 0, 0), sample(0, 0, 0)};
        const auto c = telemetry_hud_curves(s, o);
        for (const ImVec2& q : c.kinetic) EXPECT_FLOAT_EQ(q.y, PLOT_B);
        for (const ImVec2& q : c.internal) EXPECT_FLOAT_EQ(q.y, PLOT_B);
    }
    // Energy growing eightfold, the elastic share included in the totals:
    // E/E0 above 1 and every point inside the plot, the largest total
    // (16 at the end) setting the scale.
    {
        std::vector<TelemetrySample> s;
        for (int i = 1; i <= 8; ++i) s.push_back(sample(1.5f * i, 0.25f * i, i * 9.0f, 0.25f * i));
        s[3].kinetic_energy = -3;  // below zero: on the bottom edge
        const auto c = telemetry_hud_curves(s, o);
        EXPECT_EQ(telemetry_hud_lines(s, 0).second,
                  "Cyan:KE  Org:IntE  Pink:P  (E/E0:8.00x | |p|:0.0)");
        for (const auto* curve : {&c.kinetic, &c.internal, &c.pressure}) {
            ASSERT_EQ(curve->size(), 8u);
            for (const ImVec2& q : *curve) {
                EXPECT_GE(q.x, PLOT_L);
                EXPECT_LE(q.x, PLOT_R);
                EXPECT_GE(q.y, PLOT_T);
                EXPECT_LE(q.y, PLOT_B);
            }
        }
        EXPECT_FLOAT_EQ(c.kinetic.back().y, plot_y(12.0f / 16.0f));
        EXPECT_FLOAT_EQ(c.kinetic[3].y, PLOT_B);
        EXPECT_FLOAT_EQ(c.internal.back().y, plot_y(2.0f / 16.0f));
        EXPECT_FLOAT_EQ(c.pressure.back().y, PLOT_T);
        EXPECT_FLOAT_EQ(c.pressure[3].y, plot_y(36.0f / 72.0f));
    }
}

TEST(TelemetryHud, NonFiniteSamplesAreLeftOutOfCurvesAndScales) {
    // Sample 1 has a NaN kinetic energy, 2 an infinite internal energy and
    // peak pressure, 3 a NaN elastic energy and -inf pressure. The finite
    // totals are 2 and 4 (E_max 4); the finite pressures 1 and 10.
    const std::vector<TelemetrySample> s = {sample(1, 1, 1), sample(NaN, 4, NaN),
                                            sample(2, INF, INF), sample(3, 0.5f, -INF, NaN),
                                            sample(0.5f, 0.5f, 10, 3)};
    const TelemetryHudCurves c = telemetry_hud_curves(s, telemetry_hud_origin(RIGHT, BOTTOM));
    const auto x = [](int i) { return PLOT_L + 75.0f * i; };
    struct Case {
        const char* curve;
        const std::vector<ImVec2>& points;
        std::vector<ImVec2> want;
    };
    const Case cases[] = {
        {"kinetic",
         c.kinetic,
         {{x(0), plot_y(0.25f)},
          {x(2), plot_y(0.5f)},
          {x(3), plot_y(0.75f)},
          {x(4), plot_y(0.125f)}}},
        {"internal",
         c.internal,
         {{x(0), plot_y(0.25f)}, {x(1), PLOT_T}, {x(3), plot_y(0.125f)}, {x(4), plot_y(0.125f)}}},
        {"pressure", c.pressure, {{x(0), plot_y(0.1f)}, {x(4), PLOT_T}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.curve);
        ASSERT_EQ(k.points.size(), k.want.size());
        for (std::size_t i = 0; i < k.want.size(); ++i) {
            EXPECT_FLOAT_EQ(k.points[i].x, k.want[i].x) << i;
            EXPECT_FLOAT_EQ(k.points[i].y, k.want[i].y) << i;
        }
    }
    // A first sample that is not finite leaves the ratio finite where it can.
    const std::vector<TelemetrySample> broken_start = {sample(NaN, 0, 0), sample(2e-6f, 0, 0)};
    EXPECT_EQ(telemetry_hud_lines(broken_start, 0).second,
              "Cyan:KE  Org:IntE  Pink:P  (E/E0:2.00x | |p|:0.0)");
}

// Paints the HUD into a frame of its own and keeps the draw list's vertices.
struct PaintedHud {
    std::vector<ImDrawVert> vertices;
};

PaintedHud paint(const std::vector<TelemetrySample>& samples, std::size_t detonations,
                 test::HeadlessGui& gui) {
    gui.new_frame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    const int from = dl.VtxBuffer.Size;
    draw_telemetry_hud(dl, samples, detonations, RIGHT, BOTTOM);
    PaintedHud out;
    out.vertices.assign(dl.VtxBuffer.Data + from, dl.VtxBuffer.Data + dl.VtxBuffer.Size);
    gui.end_frame();
    return out;
}

struct ColourRun {
    ImRect box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    int first = -1;  // index of the first vertex
};

ColourRun vertices_of(const PaintedHud& h, ImU32 col) {
    ColourRun r;
    for (int i = 0; i < static_cast<int>(h.vertices.size()); ++i) {
        if (h.vertices[i].col != col) continue;
        if (r.first < 0) r.first = i;
        r.box.Add(h.vertices[i].pos);
    }
    return r;
}

TEST(TelemetryHud, PanelTextsPlotAndCurvesAsPainted) {
    test::HeadlessGui gui;
    // Flat curves at three heights: KE at three quarters, IE at a quarter,
    // P at three fifths.
    TelemetrySample s = sample(3, 1, 3);
    s.spall_fraction = 0.1234f;
    const PaintedHud h = paint({s, s}, 3, gui);

    // The glass body, and its outline just outside it.
    const ColourRun body = vertices_of(h, IM_COL32(12, 17, 27, 232));
    EXPECT_NEAR(body.box.Min.x, 670, 0.6f);
    EXPECT_NEAR(body.box.Min.y, 566, 0.6f);
    EXPECT_NEAR(body.box.Max.x, 986, 0.6f);
    EXPECT_NEAR(body.box.Max.y, 688, 0.6f);
    const ColourRun border = vertices_of(h, opaque(52, 68, 96));
    for (const float gap : {body.box.Min.x - border.box.Min.x, body.box.Min.y - border.box.Min.y,
                            border.box.Max.x - body.box.Max.x, border.box.Max.y - body.box.Max.y}) {
        EXPECT_GT(gap, 0.5f);
        EXPECT_LT(gap, 3.0f);
    }

    struct Text {
        const char* text;
        float size;
        ImU32 color;
        float top;  // of the text box
    };
    const Text texts[] = {
        {"P:  3.0GPa | vmax:0.00km/s | Spall: 12% | Det:3", 9.8f, opaque(195, 215, 238), 572},
        {"Cyan:KE  Org:IntE  Pink:P  (E/E0:1.00x | |p|:0.0)", 9.3f, opaque(145, 165, 188), 586},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        const auto hit = test::HeadlessGui::find_text(t.text);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Mono, t.size));
        EXPECT_FLOAT_EQ(hit->font->FontSize, t.size);
        EXPECT_EQ(hit->color, t.color);
        // Anchored left-top: the ink starts just right of and below the point.
        EXPECT_NEAR(hit->rect.Min.x, 678, 1.5f);
        EXPECT_GE(hit->rect.Min.y, t.top);
        EXPECT_LE(hit->rect.Min.y, t.top + 4);
        EXPECT_LE(hit->rect.Max.x, 986);
    }

    // The plot's fill: its opaque core lies half a point inside the
    // rectangle, the anti-aliased fringe outside that.
    const ColourRun plot = vertices_of(h, opaque(8, 11, 16));
    EXPECT_NEAR(plot.box.Min.x, PLOT_L, 0.6f);
    EXPECT_NEAR(plot.box.Min.y, PLOT_T, 0.6f);
    EXPECT_NEAR(plot.box.Max.x, PLOT_R, 0.6f);
    EXPECT_NEAR(plot.box.Max.y, PLOT_B, 0.6f);

    // Curves in order, each at its height and with its stroke: the opaque
    // core of an anti-aliased line is its width less one point.
    struct Curve {
        const char* name;
        ImU32 color;
        float y, width;
    };
    const Curve curves[] = {{"kinetic", opaque(70, 210, 255), plot_y(0.75f), 1.6f},
                            {"internal", opaque(255, 155, 55), plot_y(0.25f), 1.6f},
                            {"pressure", opaque(255, 85, 175), plot_y(0.6f), 1.3f}};
    int last = plot.first;
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.name);
        const ColourRun r = vertices_of(h, c.color);
        ASSERT_GE(r.first, 0);
        EXPECT_GT(r.first, last);
        last = r.first;
        EXPECT_NEAR(r.box.GetCenter().y, c.y, 0.01f);
        EXPECT_NEAR(r.box.GetHeight(), c.width - 1.0f, 0.01f);
        EXPECT_NEAR(r.box.Min.x, PLOT_L, 0.6f);
        EXPECT_NEAR(r.box.Max.x, PLOT_R, 0.6f);
    }
}

TEST(TelemetryHud, NoPaintedCoordinateIsEverNonFinite) {
    test::HeadlessGui gui;
    const std::vector<TelemetrySample> cases[] = {
        {sample(NaN, NaN, NaN, NaN), sample(INF, -INF, INF, NaN)},
        {sample(NaN, 1, INF), sample(1, NaN, 2), sample(-INF, 2, NaN), sample(FLT_MAX, FLT_MAX, 3)},
    };
    for (const auto& samples : cases) {
        const PaintedHud h = paint(samples, 0, gui);
        ASSERT_FALSE(h.vertices.empty());
        for (const ImDrawVert& v : h.vertices) {
            ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        }
    }
}

}  // namespace
}  // namespace quilm
