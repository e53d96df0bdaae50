// The 2D instruments' geometry without a GUI: which particles get flow
// arrows and how long and what colour, the oscilloscope's axes and traces
// (non-finite samples left out), the scale bar's steps and labels, the
// caliper panel pulled into the view, and the live tools' rings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "view/overlay_geometry.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// A view of 800 x 600 points at the origin, the world's origin in its
// middle at 10 px/cm.
ViewFrame2D test_view(float zoom = 10.0f) {
    ViewFrame2D v;
    v.min = {0.0f, 0.0f};
    v.max = {800.0f, 600.0f};
    // With the camera on the world's origin, a world point (x, y) lands at (400 + 10x, 300 - 10y)
    // at the default zoom. The particle at (1, 2) used below therefore appears at (410, 280).
    v.mapping = view_mapping_2d(v.min, v.max, Camera2D{{0.0f, 0.0f}, zoom});
    return v;
}

// Lays the particles in rows of 100, 0.01 cm apart, all with the same velocity. Even 100000 of
// them reach just 0.99 cm right and 9.99 cm up, about 10 by 100 px at the default zoom, so none
// falls outside test_view and the arrow count depends on the stride alone.
ContinuumWorld world_of(std::size_t n, glm::vec2 vel = {0.0f, 0.0f}) {
    ContinuumWorld w(0.35f);
    for (std::size_t i = 0; i < n; ++i)
        w.push_particle({0.01f * static_cast<float>(i % 100), 0.01f * static_cast<float>(i / 100)},
                        vel, MaterialId{mat::RHA}, 1);
    return w;
}

TEST(OverlayGeometry, FlowArrowsVisitAStrideOfTheParticles) {
    struct Case {
        std::size_t particles, stride, arrows;
    };
    // The expected strides equal the whole part of particles / 420, but at least 1: 839 still
    // gives 1, 840 gives 2 and 100000 gives 238. Visiting starts at the first particle, so the
    // arrows are the quotient rounded up: 100000 / 238 is 420.2, hence 421. An empty world keeps a
    // stride of 1 and yields no arrows.
    for (const Case c : {Case{1000, 2, 500}, Case{839, 1, 839}, Case{840, 2, 420},
                         Case{100000, 238, 421}, Case{0, 1, 0}}) {
        SCOPED_TRACE(c.particles);
        EXPECT_EQ(flow_stride(c.particles), c.stride);
        // 1 km/s everywhere: every visited particle in the view has one.
        const ContinuumWorld w = world_of(c.particles, {0.1f, 0.0f});
        std::vector<FlowArrow> arrows;
        flow_arrows(w, test_view(), arrows);
        EXPECT_EQ(arrows.size(), c.arrows);
    }
}

// A speed in cm/us whose km/s figure is `kms` to the last bit, so the
// thresholds are met exactly.
float exact_speed(float kms) {
    // The division rounds, so ten times the result may miss kms by a bit. The loops below step one
    // float at a time, first up and then down. Their targets 1.0 and 0.0 give just the direction,
    // so kms must lie between 0 and 10; above that the first loop would step the wrong way.
    float v = kms / 10.0f;
    while (10.0f * v < kms) v = std::nextafter(v, 1.0f);
    while (10.0f * v > kms) v = std::nextafter(v, 0.0f);
    return v;
}

TEST(OverlayGeometry, AFlowArrowsLengthAndColourFollowItsSpeed) {
    struct Case {
        float speed_kms;
        bool drawn;
        float length;
        bool fast;
    };
    // The lengths follow 5 + 4.2 * km/s, held between 6 and 28. At 0.18 the formula gives 5.756,
    // raised to 6; 1.0 gives 9.2; 5.48 gives 28.016, cut to 28. Arrows start at exactly 0.18,
    // while the fast colour needs more than 3.5, so 3.5 itself is still slow.
    const Case cases[] = {
        {0.17f, false, 0, false},   {0.18f, true, 6.0f, false},   {1.0f, true, 9.2f, false},
        {3.5f, true, 19.7f, false}, {3.51f, true, 19.742f, true}, {5.48f, true, 28.0f, true},
        {9.0f, true, 28.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed_kms);
        ContinuumWorld w(0.35f);
        // Moving up the world: up the screen too, whose y points down.
        w.push_particle({1.0f, 2.0f}, {0.0f, exact_speed(c.speed_kms)}, MaterialId{mat::RHA}, 1);
        std::vector<FlowArrow> arrows;
        flow_arrows(w, test_view(), arrows);
        // Fatal on a mismatch, because arrows[0] is read below and must exist.
        ASSERT_EQ(arrows.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const FlowArrow& a = arrows[0];
        EXPECT_EQ(a.base, glm::vec2(410.0f, 280.0f));
        EXPECT_EQ(a.tip.x, a.base.x);
        // The tip has the smaller y, so this signed difference also proves that the arrow points
        // up and not down.
        EXPECT_NEAR(a.base.y - a.tip.y, c.length, 1e-3f);
        EXPECT_EQ(a.fast, c.fast);
        // The barbs lie either side of the shaft, 3.8 back from the tip.
        EXPECT_NEAR(a.barb_a.y, a.tip.y + 3.8f, 1e-4f);
        EXPECT_NEAR(a.barb_b.y, a.tip.y + 3.8f, 1e-4f);
        // The signed difference also fixes the sides: for an arrow pointing up, barb_b is the
        // right one and barb_a the left.
        EXPECT_NEAR(a.barb_b.x - a.barb_a.x, 5.2f, 1e-4f);
    }
}

TEST(OverlayGeometry, FlowArrowsLeaveOutWhatIsNotFiniteOrOutOfView) {
    // Five particles give a stride of 1, so each of them is visited and a missing arrow can come
    // just from the checks on speed, place and view. The third one lands at x = 400 + 500 * 10 =
    // 5400, far beyond the view's 800.
    ContinuumWorld w(0.35f);
    w.push_particle({0.0f, 0.0f}, {NaN, 0.0f}, MaterialId{mat::RHA}, 1);     // NaN speed
    w.push_particle({NaN, 0.0f}, {0.1f, 0.0f}, MaterialId{mat::RHA}, 1);     // NaN place
    w.push_particle({500.0f, 0.0f}, {0.1f, 0.0f}, MaterialId{mat::RHA}, 1);  // off screen
    w.push_particle({1.0f, 0.0f}, {INF, 0.0f}, MaterialId{mat::RHA}, 1);     // infinite speed
    w.push_particle({-1.0f, 0.0f}, {0.1f, 0.0f}, MaterialId{mat::RHA}, 1);   // drawn
    std::vector<FlowArrow> arrows;
    flow_arrows(w, test_view(), arrows);
    // Arrows keep the order of the particles: index 0 is the infinite speed at x = 1, index 1 the
    // ordinary one at x = -1.
    ASSERT_EQ(arrows.size(), 2u);
    // The infinite one has no direction: its arrow sits on its base.
    EXPECT_EQ(arrows[0].base, glm::vec2(410.0f, 300.0f));
    // Dividing an infinite velocity by its infinite length would give NaN, so the tip has to stay
    // on the base for the arrow to remain paintable.
    EXPECT_EQ(arrows[0].tip, arrows[0].base);
    EXPECT_EQ(arrows[1].base, glm::vec2(390.0f, 300.0f));
    for (const FlowArrow& a : arrows)
        for (const glm::vec2 p : {a.base, a.tip, a.barb_a, a.barb_b})
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Fills in time and net pressure and leaves the other sample fields at their defaults, so gauges
// made here are meant for the Pressure channel. The id matters where several gauges or a legend
// are involved.
WitnessGauge gauge_with(std::vector<std::pair<float, float>> time_and_pressure,
                        std::uint64_t id = 1) {
    WitnessGauge g;
    g.id = id;
    for (const auto& [t, p] : time_and_pressure) {
        GaugeSample s;
        s.time_us = t;
        s.net_pressure_gpa = p;
        g.samples.push_back(s);
    }
    return g;
}

TEST(OverlayGeometry, TheScopesAxesCoverEveryFiniteSample) {
    struct Case {
        const char* what;
        std::vector<WitnessGauge> gauges;
        float t_min, span_t, v_min, span_v;
    };
    // The time axis runs to at least 1 and spans at least 0.5: a sample at 0.2 gives 0.2 to 1.0,
    // one at 3.0 gives 3.0 to 3.5. The value axis includes zero and spans at least 1, so 0.4 gives
    // 0 to 1. In the last case time and value are judged separately: the sample with a NaN
    // pressure still sets t_min to 0.5.
    const Case cases[] = {
        {"one sample early", {gauge_with({{0.2f, 0.4f}})}, 0.2f, 0.8f, 0.0f, 1.0f},
        {"one sample late", {gauge_with({{3.0f, 0.4f}})}, 3.0f, 0.5f, 0.0f, 1.0f},
        {"no samples", {WitnessGauge{}}, 0.0f, 1.0f, 0.0f, 1.0f},
        {"negative values", {gauge_with({{0.0f, -4.0f}, {2.0f, 6.0f}})}, 0.0f, 2.0f, -4.0f, 10.0f},
        {"two gauges",
         {gauge_with({{1.0f, 2.0f}}), gauge_with({{5.0f, 3.0f}}, 2)},
         1.0f,
         4.0f,
         0.0f,
         3.0f},
        {"NaN and infinite values do not move them",
         {gauge_with({{0.5f, NaN}, {NaN, 2.5f}, {INF, 2.0f}, {1.5f, -INF}, {2.0f, 3.0f}})},
         0.5f,
         1.5f,
         0.0f,
         3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopeRanges r = scope_ranges(c.gauges, GaugeChannel::Pressure);
        EXPECT_FLOAT_EQ(r.t_min, c.t_min);
        EXPECT_FLOAT_EQ(r.span_t, c.span_t);
        EXPECT_FLOAT_EQ(r.v_min, c.v_min);
        EXPECT_FLOAT_EQ(r.span_v, c.span_v);
    }
}

TEST(OverlayGeometry, APanelMovesDownOnlyAsFarAsAFrameOverItNeeds) {
    // The panel spans x 100..300 and y 50..150.
    const glm::vec2 lo{100, 50}, hi{300, 150};
    struct Case {
        const char* what;
        glm::vec2 min, max;
        float drop;
    };
    // A frame must end 6 above the panel's top at y = 50. One ending at 60 pushes the panel by 60
    // + 6 - 50 = 16, one ending at 100 by 56, and one ending at 44 just fits. Frames that merely
    // touch a side or the bottom edge do not overlap and push nothing.
    const Case cases[] = {
        {"above it", {150, 0}, {250, 40}, 0.0f},
        {"ending 6 above it", {150, 0}, {250, 44}, 0.0f},
        {"reaching into it", {150, 0}, {250, 60}, 16.0f},
        {"over its left edge only", {0, 0}, {101, 60}, 16.0f},
        {"touching its right edge", {300, 0}, {400, 60}, 0.0f},
        {"left of it", {0, 0}, {100, 60}, 0.0f},
        {"below it", {150, 150}, {250, 200}, 0.0f},
        {"across it, far down", {0, 0}, {400, 100}, 56.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(clearance_drop(lo, hi, c.min, c.max), c.drop) << c.what;
    // The oscilloscope's whole layout moves with its drop.
    const ScopeLayout at = scope_layout({0, 0}), down = scope_layout({0, 0}, 20.0f);
    EXPECT_EQ(down.panel_min, at.panel_min + glm::vec2(0, 20));
    EXPECT_EQ(down.plot_max, at.plot_max + glm::vec2(0, 20));
    EXPECT_EQ(down.legend_y, at.legend_y + 20.0f);
}

TEST(OverlayGeometry, ATraceSpansThePlotAndLeavesOutNonFiniteSamples) {
    const ScopeLayout l = scope_layout({100.0f, 50.0f});
    EXPECT_EQ(l.panel_min, glm::vec2(114.0f, 102.0f));
    EXPECT_EQ(l.panel_max, glm::vec2(444.0f, 234.0f));
    EXPECT_EQ(l.plot_min, glm::vec2(122.0f, 126.0f));
    EXPECT_EQ(l.plot_max, glm::vec2(436.0f, 212.0f));
    EXPECT_EQ(l.legend_y, 223.0f);

    // The second sample has no value and the fourth no time, which leaves (0, -1) and (2, 3). They
    // set the ranges themselves, time 0 to 2 and value -1 to 3, so the trace must run from the
    // plot's lower left corner to its upper right one.
    const WitnessGauge g = gauge_with({{0.0f, -1.0f}, {1.0f, NaN}, {2.0f, 3.0f}, {INF, 1.0f}});
    const ScopeRanges r = scope_ranges(std::vector{g}, GaugeChannel::Pressure);
    std::vector<glm::vec2> trace;
    scope_trace(g, GaugeChannel::Pressure, r, l, trace);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], glm::vec2(l.plot_min.x, l.plot_max.y));
    EXPECT_EQ(trace[1], glm::vec2(l.plot_max.x, l.plot_min.y));
    // The values cross zero: the zero line is a quarter up the plot.
    const std::optional<float> zero = scope_zero_line(r, l);
    ASSERT_TRUE(zero);
    EXPECT_FLOAT_EQ(*zero, l.plot_max.y - SCOPE_PLOT_H * 0.25f);
    // One sample makes no trace; values that stay positive no zero line.
    scope_trace(gauge_with({{0.0f, 1.0f}}), GaugeChannel::Pressure, r, l, trace);
    // The vector still held the two points of the earlier trace, so this also requires scope_trace
    // to empty its output before it returns early.
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(scope_zero_line(
        scope_ranges(std::vector{gauge_with({{0, 2}, {1, 3}})}, GaugeChannel::Pressure), l));

    // The legend shows the latest sample, not the largest, with an explicit sign and one decimal.
    // A gauge without samples reads +0.0.
    EXPECT_EQ(scope_legend(gauge_with({{0.0f, 1.0f}, {1.0f, -2.345f}}, 7), GaugeChannel::Pressure),
              "G7:-2.3");
    WitnessGauge empty;
    empty.id = 3;
    EXPECT_EQ(scope_legend(empty, GaugeChannel::Speed), "G3:+0.0");
    EXPECT_EQ(scope_title(GaugeChannel::VonMises), "WITNESS GAUGE OSCILLOSCOPE — σ_eq GPa");
}

TEST(OverlayGeometry, TheScaleBarStepsByZoom) {
    struct Case {
        float zoom, length_cm, length_px;
        const char* label;
    };
    // The pixel length is the zoom times the chosen length: 120 * 0.5 = 60, 12.5 * 20 = 250. Steps
    // below 1 cm are labelled in mm. 500 cm is the longest step here, so at 0.2 the bar shrinks to
    // 100 px instead of moving on to a longer one.
    const Case cases[] = {
        {120.0f, 0.5f, 60.0f, "5 mm"},    {95.0f, 1.0f, 95.0f, "1 cm"},
        {40.0f, 2.0f, 80.0f, "2 cm"},     {20.0f, 10.0f, 200.0f, "10 cm"},
        {12.5f, 20.0f, 250.0f, "20 cm"},  {3.0f, 50.0f, 150.0f, "50 cm"},
        {1.0f, 200.0f, 200.0f, "200 cm"}, {0.7f, 500.0f, 350.0f, "500 cm"},
        {0.2f, 500.0f, 100.0f, "500 cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const ScaleBar bar = scale_bar(c.zoom);
        EXPECT_EQ(bar.length_cm, c.length_cm);
        EXPECT_FLOAT_EQ(bar.length_px, c.length_px);
        EXPECT_EQ(bar.label, c.label);
    }
}

TEST(OverlayGeometry, TheCaliperPanelStaysInsideTheView) {
    const glm::vec2 lo{0.0f, 0.0f}, hi{800.0f, 600.0f};
    struct Case {
        const char* what;
        glm::vec2 sa, sb, min, max, centre;
    };
    // The centre sits at the segment's midpoint, 34 above it: 300 - 34 = 266. It is then kept 174
    // from the left and right edges and 44 from the top and bottom. In the last view the bounds
    // cross, since x must be at least 174 yet at most 300 - 174 = 126; the upper bound is applied
    // last and gives 126, and likewise 70 - 44 = 26 for y.
    const Case cases[] = {
        {"in the middle", {300, 300}, {500, 300}, lo, hi, {400, 266}},
        {"at the left edge", {0, 300}, {20, 300}, lo, hi, {174, 266}},
        {"at the right edge", {790, 300}, {800, 300}, lo, hi, {626, 266}},
        {"at the top", {300, 10}, {500, 10}, lo, hi, {400, 44}},
        {"at the bottom", {300, 640}, {500, 640}, lo, hi, {400, 556}},
        // Narrower and lower than the panel: the upper bounds win.
        {"a view narrower than the panel", {50, 20}, {60, 20}, lo, {300, 70}, {126, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(caliper_panel_centre(c.sa, c.sb, c.min, c.max), c.centre);
    }
    // Its left side 4 points inside the view.
    EXPECT_EQ(caliper_panel_centre({0, 300}, {20, 300}, lo, hi).x - CALIPER_PANEL_HALF.x, 4.0f);
}

TEST(OverlayGeometry, EachLiveToolShowsItsReach) {
    struct Case {
        LiveTool tool;
        float zoom, radius;
    };
    // Brush 3.5 cm, blast 6 cm.
    const Case cases[] = {
        {LiveTool::MatterBrush, 10.0f, 35.0f},   {LiveTool::VoidEraser, 10.0f, 35.0f},
        {LiveTool::ThermalLaser, 10.0f, 15.75f}, {LiveTool::GravityVortex, 10.0f, 35.0f},
        {LiveTool::GravityVortex, 1.0f, 4.0f},   {LiveTool::ShockBlast, 10.0f, 60.0f},
        {LiveTool::ShockBlast, 0.5f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        const auto ring = tool_ring(c.tool, 3.5f, 6.0f, c.zoom);
        ASSERT_TRUE(ring);
        EXPECT_FLOAT_EQ(ring->radius, c.radius);
    }
    EXPECT_FALSE(tool_ring(LiveTool::Interact, 3.5f, 6.0f, 10.0f));
    // The width is 0.35 of the brush radius in pixels, held between 1.6 and 12. 3.5 * 12.5 * 0.35
    // is 15.3, cut to 12; 3.5 * 0.35 is 1.2, raised to 1.6; 1 * 10 * 0.35 is 3.5 and passes
    // unchanged.
    EXPECT_FLOAT_EQ(laser_width(3.5f, 12.5f), 12.0f);
    EXPECT_FLOAT_EQ(laser_width(3.5f, 1.0f), 1.6f);
    EXPECT_FLOAT_EQ(laser_width(1.0f, 10.0f), 3.5f);
}

}  // namespace
}  // namespace quilm
