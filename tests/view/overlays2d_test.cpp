// The 2D view's instruments as painted in a headless frame: which items
// show in which state, where their texts land, the oscilloscope's names
// for five gauges, the caliper's readout beside its segment, the probe of
// the pointer's particle and of the pin, the live tools' rings, and not one
// painter coordinate that is not finite whatever the world and the gauges
// hold. Then whole frames of the program: a caliper dragged across the
// view reads out in it.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/caliper.hpp"
#include "app/probe.hpp"
#include "shell/shell.hpp"
#include "view/overlays2d.hpp"
#include "view/telemetry_hud.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float W = 1280, H = 720;

// Each test gets a fresh gui, app and frame. It changes the app's state or the frame, calls
// paint(), and then looks for texts or vertices in the frame just painted. The view's corner at
// (100, 50) is not the display's origin, so expected places have to include frame.view.min.
class Overlays2D : public testing::TempHome {
  protected:
    // remap() comes last because it reads both the view's corners and the app's camera, so the app
    // has to exist by then.
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(W, H);
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
        frame.view.min = {100.0f, 50.0f};
        frame.view.max = {1100.0f, 650.0f};
        remap();
    }
    // The mapping is a snapshot of the view and the camera. After either changes it is stale until
    // this runs; paint() calls it first, so a test that converts points before painting works with
    // the previous mapping.
    void remap() {
        frame.view.mapping = view_mapping_2d(frame.view.min, frame.view.max, app->camera_2d);
    }
    // The world is rebuilt together with the scene, so that world_2d already holds the new scene's
    // particles when a test pins or indexes them on its next line.
    void stage(SceneSpec s) {
        app->scene = std::move(s);
        app->rebuild_staging_world();
    }
    // One frame that paints the stack, and nothing else, over the display.
    void paint() {
        remap();
        gui->new_frame();
        // The overlays go straight into the foreground list, without any window of the program
        // around them. The text and vertex queries therefore see just what this one call painted.
        draw_overlays_2d(*app, *ImGui::GetForegroundDrawList(), frame);
        gui->end_frame();
    }
    static bool shown(std::string_view text) {
        return test::HeadlessGui::find_text(text).has_value();
    }
    // Every vertex the frame painted, in every list.
    static std::vector<ImDrawVert> vertices() {
        std::vector<ImDrawVert> out;
        const ImDrawData* dd = ImGui::GetDrawData();
        // ImGui has no draw data until a frame has been rendered, and the null check turns that
        // into an empty result. The data belongs to ImGui and is replaced by the next frame, hence
        // the copy.
        for (int l = 0; dd && l < dd->CmdListsCount; ++l)
            out.insert(out.end(), dd->CmdLists[l]->VtxBuffer.begin(),
                       dd->CmdLists[l]->VtxBuffer.end());
        return out;
    }
    // The bounds of the vertices painted in `color` at full strength,
    // within `area` when it is given.
    static std::optional<ImRect> painted_in(ImU32 color, std::optional<ImRect> area = {}) {
        std::optional<ImRect> r;
        for (const ImDrawVert& v : vertices()) {
            // The match is exact, alpha included. ImGui fades the smoothed edge of a stroke to
            // zero alpha, so those vertices are skipped and the bounds describe the solid part.
            if (v.col != color || (area && !area->Contains(v.pos))) continue;
            // Starting from the first match, and not from an empty rectangle at the origin, keeps
            // (0, 0) out of the bounds. With no match the result stays empty, which tests use as
            // "not painted".
            if (!r) r = ImRect(v.pos, v.pos);
            r->Add(v.pos);
        }
        return r;
    }

    // Members are destroyed in reverse order: the app goes before the gui, and the clock its
    // services were made from goes last. Keep the clock and the gui above the app.
    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    OverlayFrame2D frame;
};

TEST_F(Overlays2D, EachItemShowsOnlyInItsState) {
    struct Case {
        const char* what;
        std::function<void(QuillmereApp&)> set;
        std::string_view text;
        bool shown;
    };
    const auto staged = [](QuillmereApp& a) {
        a.scene = test::small_scene(1, 1);
        a.rebuild_staging_world();
    };
    // The two samples are equal, so the peak pressure reads 12.5 whichever of them is shown.
    const auto two_samples = [](QuillmereApp& a) {
        TelemetrySample s;
        s.peak_pressure_gpa = 12.5f;
        a.world_2d.telemetry = {s, s};
    };
    // A case that expects nothing sets up all the other conditions first, so that one switch alone
    // accounts for the absence. The live run is staged before it is launched, since an empty view
    // has no banner anyway, and the hidden HUD does have its two samples.
    const Case cases[] = {
        {"the scale bar, always", [](QuillmereApp&) {}, "20 cm", true},
        {"the banner while staging a scene", staged, "SCENE STAGING", true},
        {"no banner over an empty staged view", [](QuillmereApp&) {}, "SCENE STAGING", false},
        {"the banner while the library is open", [](QuillmereApp& a) { a.library_open = true; },
         "SCENE STAGING", true},
        {"no banner in a live run",
         [&](QuillmereApp& a) {
             staged(a);
             a.launch();
         },
         "SCENE STAGING", false},
        {"no colour bar for the material channel", [](QuillmereApp&) {}, "SHOCK / SPALL P", false},
        {"the colour bar of the pressure channel",
         [](QuillmereApp& a) { a.vis_channel = VisChannel::ShockSpall; }, "SHOCK / SPALL P", true},
        {"the HUD from two samples", two_samples, "P: 12.5GPa", true},
        {"no HUD with it switched off",
         [&](QuillmereApp& a) {
             two_samples(a);
             a.show_hud = false;
         },
         "P: 12.5GPa", false},
        {"no HUD from one sample", [](QuillmereApp& a) { a.world_2d.telemetry.resize(1); },
         "GPa | vmax", false},
        {"no oscilloscope without gauges", staged, "WITNESS GAUGE OSCILLOSCOPE", false},
        {"the oscilloscope of a gauge",
         [&](QuillmereApp& a) {
             staged(a);
             a.gauge_bank.pin(a.world_2d, 0);
         },
         "WITNESS GAUGE OSCILLOSCOPE — P(t) GPa", true},
        {"the bullet-time badge while it runs",
         [](QuillmereApp& a) {
             a.auto_bullet_time = true;
             a.bullet_time_left_s = 1.0f;
         },
         "BULLET-TIME · 0.22×", true},
        {"no badge while paused",
         [](QuillmereApp& a) {
             // The same state as the case before, with the pause as the one difference.
             a.auto_bullet_time = true;
             a.bullet_time_left_s = 1.0f;
             a.paused = true;
         },
         "BULLET-TIME", false},
        {"no badge once it has run out", [](QuillmereApp& a) { a.auto_bullet_time = true; },
         "BULLET-TIME", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new app for each case, so that gauges, telemetry or a launched run cannot carry over
        // into the next one.
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
        c.set(*app);
        paint();
        EXPECT_EQ(shown(c.text), c.shown);
    }
}

TEST_F(Overlays2D, TheBannerAndTheBadgeStepDownForALiveToolsRow) {
    // The scene is staged and not launched, so the banner shows, and with bullet-time running the
    // badge shows too; one frame then holds both.
    stage(test::small_scene(1, 0));
    app->auto_bullet_time = true;
    app->bullet_time_left_s = 1.0f;
    // Offsets are from the view's top. With a tool chosen the banner's centre goes from 56 to 86
    // and the badge's from 58 to 90, so on the display the banner moves from y = 106 to 136.
    for (const auto& [tool, banner_y, badge_y] :
         {std::tuple{LiveTool::Interact, 56.0f, 58.0f}, {LiveTool::MatterBrush, 86.0f, 90.0f}}) {
        SCOPED_TRACE(static_cast<int>(tool));
        app->live_tool = tool;
        paint();
        // The spaces are left out of this search text, while the table of states above writes
        // "SCENE STAGING" with one; both spellings are expected to find the banner.
        const auto banner = test::HeadlessGui::find_text("SCENESTAGING(t=0.0µs)");
        const auto badge = test::HeadlessGui::find_text("BULLET-TIME");
        ASSERT_TRUE(banner && badge);
        EXPECT_NEAR(banner->rect.GetCenter().y, frame.view.min.y + banner_y, 2.0f);
        EXPECT_NEAR(badge->rect.GetCenter().y, frame.view.min.y + badge_y, 2.0f);
        EXPECT_EQ(banner->color, IM_COL32(52, 211, 153, 255));
        EXPECT_EQ(banner->font, gui::font(gui::FontStyle::Mono, 10.8f));
    }
}

TEST_F(Overlays2D, FiveGaugesGiveFiveTracesAndFourNames) {
    stage(test::small_scene(1, 0));
    // Pins particles 0, 3, 6, 9 and 12. The checks below rely on the gauges being numbered 1 to 5
    // in this order, because the id picks the legend's column.
    for (std::size_t i = 0; i < 5; ++i) app->gauge_bank.pin(app->world_2d, i * 3);
    for (WitnessGauge& g : app->gauge_bank.gauges) {
        // A trace needs two samples. The second is put at 2 us with a pressure of 0.5 times the
        // id, from 0.5 to 2.5, so the traces end at different heights.
        g.samples.resize(2);
        g.samples[1].time_us = 2.0f;
        g.samples[1].net_pressure_gpa = 0.5f * static_cast<float>(g.id);
    }
    paint();
    const ScopeLayout l = scope_layout(frame.view.min);
    for (const WitnessGauge& g : app->gauge_bank.gauges) {
        SCOPED_TRACE(g.id);
        // Each trace in its gauge's colour inside the plot.
        const ImRect plot(l.plot_min.x - 2, l.plot_min.y - 2, l.plot_max.x + 2, l.plot_max.y + 2);
        // The search is confined to the plot so that anything in the gauge's colour elsewhere,
        // such as by its particle, cannot pass for a trace. The margin of 2 lets the stroke's own
        // width count at the edges.
        const auto trace = painted_in(IM_COL32(g.color.r, g.color.g, g.color.b, 255), plot);
        ASSERT_TRUE(trace);
        EXPECT_LE(trace->Min.x, l.plot_min.x + 1.0f);
        EXPECT_GE(trace->Max.x, l.plot_max.x - 1.0f);
        const std::string name = scope_legend(g, GaugeChannel::Pressure);
        const auto legend = test::HeadlessGui::find_text(
            name, ImRect(l.panel_min.x, l.panel_min.y, l.panel_max.x, l.panel_max.y));
        // The fifth gauge keeps its trace but has no name. Names stand in columns 76 wide, so a
        // fifth would start 304 into a plot that is 314 wide and have almost no room.
        EXPECT_EQ(legend.has_value(), g.id <= 4) << name;
        if (!legend) continue;
        EXPECT_NEAR(legend->rect.GetCenter().y, l.legend_y, 2.0f);
        EXPECT_NEAR(legend->rect.Min.x, l.plot_min.x + 76.0f * static_cast<float>(g.id - 1), 1.5f);
        EXPECT_EQ(legend->font, gui::font(gui::FontStyle::Mono, 9.5f));
    }
    // The markers' labels beside the gauges' particles.
    for (const WitnessGauge& g : app->gauge_bank.gauges) {
        const glm::vec2 c = frame.view.mapping.to_screen(app->world_2d.pos[g.particle]);
        EXPECT_TRUE(test::HeadlessGui::find_text("G" + std::to_string(g.id),
                                                 ImRect(c.x + 6, c.y - 25, c.x + 40, c.y - 5)))
            << g.id;
    }
}

TEST_F(Overlays2D, TheCaliperReadsOutAboveItsSegment) {
    stage(test::small_scene(1, 0));
    app->caliper = std::pair{glm::vec2{3.0f, 0.0f}, glm::vec2{9.0f, 0.0f}};
    paint();
    // The expected readout is worked out directly from the world by the reference analysis. The
    // one the app caches while painting must equal it exactly, not just nearly.
    const CaliperReadout want = analyze_caliper_line_reference(app->world_2d, {3, 0}, {9, 0});
    EXPECT_EQ(app->caliper_cache.readout, want);
    // The text has several lines, and the position and font checks need a single one, so it is cut
    // at the first line break.
    const std::string first = caliper_text(want).substr(0, caliper_text(want).find('\n'));
    const auto line = test::HeadlessGui::find_text(first);
    ASSERT_TRUE(line) << first;
    EXPECT_EQ(line->color, IM_COL32(215, 245, 232, 255));
    EXPECT_EQ(line->font, gui::font(gui::FontStyle::Mono, 10.2f));
    const glm::vec2 sa = frame.view.mapping.to_screen({3, 0});
    const glm::vec2 sb = frame.view.mapping.to_screen({9, 0});
    const glm::vec2 c = caliper_panel_centre(sa, sb, frame.view.min, frame.view.max);
    // The panel is 340 wide around its centre and its text starts 8 inside the left edge, so the
    // line begins 162 left of the centre.
    EXPECT_NEAR(line->rect.Min.x, c.x - 170.0f + 8.0f, 1.5f);
    // Screen y grows downwards, so a smaller bottom edge means that the text ends above the
    // segment, which is level here.
    EXPECT_LT(line->rect.Max.y, sa.y);
    // The segment's stroke and its end ticks reach both ends (a stroke 2
    // wide, with its smoothed edge, reaches a little past them).
    const auto stroke = painted_in(IM_COL32(115, 245, 190, 255));
    ASSERT_TRUE(stroke);
    EXPECT_NEAR(stroke->Min.x, sa.x, 3.0f);
    EXPECT_NEAR(stroke->Max.x, sb.x, 3.0f);
    // The segment is level, so the height of the bounds comes from the end ticks, about 13 tall.
    EXPECT_NEAR(stroke->GetHeight(), 13.0f, 3.0f);
    EXPECT_TRUE(shown("MassRHAe:"));
}

TEST_F(Overlays2D, TheProbeReadsThePointersParticleOrThePin) {
    stage(test::small_scene(1, 0));
    const std::size_t near_pointer = 7, pinned = 40;
    frame.hovered = true;
    // The pointer is placed exactly on the particle, so the distance to it is zero and the probe's
    // choice does not depend on how close its neighbours are.
    frame.hover = frame.view.mapping.to_screen(app->world_2d.pos[near_pointer]);
    paint();
    EXPECT_TRUE(shown("PROBE(I:Pin)#" + std::to_string(near_pointer)));
    const auto panel_text = test::HeadlessGui::find_text("PROBE(I:Pin)");
    ASSERT_TRUE(panel_text);
    EXPECT_NEAR(panel_text->rect.Min.x, frame.view.min.x + 24.0f, 1.5f);
    EXPECT_EQ(panel_text->font, gui::font(gui::FontStyle::Mono, 10.6f));
    EXPECT_FALSE(painted_in(IM_COL32(56, 189, 248, 255)));  // no pin, no ring

    // A pin wins wherever the pointer is, and is ringed where it lies.
    app->pinned_particle_2d = pinned;
    paint();
    EXPECT_TRUE(shown("[PINNED·I]#" + std::to_string(pinned)));
    const glm::vec2 at = frame.view.mapping.to_screen(app->world_2d.pos[pinned]);
    bool ring = false;
    for (const ImDrawVert& v : vertices()) {
        if (v.col != IM_COL32(56, 189, 248, 255)) continue;
        // One vertex between 7 and 10 px from the particle is enough, which allows for the
        // stroke's width around a radius of 8.5. The pointer still rests on the other particle
        // here, so this ring belongs to the pin.
        ring = ring || std::abs(std::hypot(v.pos.x - at.x, v.pos.y - at.y) - 8.5f) < 1.5f;
    }
    EXPECT_TRUE(ring);
    // Away from the view with no pin: nothing.
    app->pinned_particle_2d.reset();
    // Both sources have to go: with the pin cleared but the pointer still over the view, the probe
    // would fall back to the particle under it.
    frame.hovered = false;
    paint();
    EXPECT_FALSE(shown("PROBE(I:Pin)"));
}

TEST_F(Overlays2D, TheProbeStandsAboveTheHudWhereTheViewIsTooNarrowForBoth) {
    stage(test::small_scene(1, 0));
    // A pin shows the probe without a pointer, so the hover state does not matter in this test.
    app->pinned_particle_2d = 40;
    app->world_2d.telemetry.resize(2);  // the HUD shows from two samples on
    // Paints a new frame and returns the bottom of the probe's text in it, or nothing if the probe
    // is not shown. Since it paints, anything else wanted from the earlier frame must be looked up
    // before the next call.
    const auto probe_bottom = [&] {
        paint();
        const auto text = test::HeadlessGui::find_text("[PINNED·I]");
        return text ? std::optional<float>(text->rect.Max.y) : std::nullopt;
    };
    // A wide view: the probe keeps its place along the bottom edge.
    const std::optional<float> wide = probe_bottom();
    ASSERT_TRUE(wide);
    const auto wide_text = test::HeadlessGui::find_text("[PINNED·I]");
    // (The glyphs start a point or two below the text's own top.)
    EXPECT_NEAR(wide_text->rect.Min.y, frame.view.max.y - 100.0f, 3.0f);
    // The width right of the side panel in the smallest window: the probe
    // rises clear of the HUD instead of running under it.
    frame.view.max.x = frame.view.min.x + 666.0f;
    const std::optional<float> narrow = probe_bottom();
    ASSERT_TRUE(narrow);
    // The HUD is placed from the view's lower right corner, so its rectangle has to be taken after
    // the view was narrowed.
    const ImRect hud = telemetry_hud_rect(frame.view.max.x, frame.view.max.y);
    // Both comparisons mean "higher on the screen": the narrow probe ends above the HUD's top edge
    // and above its own place in the wide view.
    EXPECT_LT(*narrow, hud.Min.y);
    EXPECT_LT(*narrow, *wide);
}

TEST_F(Overlays2D, ALiveToolsRingShowsItsReachAroundThePointer) {
    struct Case {
        LiveTool tool;
        float zoom, radius;
        ImU32 color;
        bool caliper_on;
    };
    // The radii rest on the app's default reaches of 3.5 cm for the brush and 6 cm for the blast:
    // 3.5 * 12.5 = 43.75, 3.5 * 1 raised to the minimum of 4, and 6 * 5 = 30. A radius of 0 stands
    // for no ring, which is what an armed caliper causes.
    const Case cases[] = {
        {LiveTool::GravityVortex, 12.5f, 43.75f, IM_COL32(185, 130, 255, 200), false},
        {LiveTool::GravityVortex, 1.0f, 4.0f, IM_COL32(185, 130, 255, 200), false},
        {LiveTool::ShockBlast, 5.0f, 30.0f, IM_COL32(255, 95, 45, 215), false},
        {LiveTool::ShockBlast, 5.0f, 0.0f, IM_COL32(255, 95, 45, 215), true},
    };
    frame.hovered = true;
    frame.hover = glm::vec2{600.0f, 350.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        app->live_tool = c.tool;
        // One app serves all the cases, so the caliper switch is written each time and not just
        // where it is on.
        app->caliper_on = c.caliper_on;
        app->camera_2d.zoom = c.zoom;
        paint();
        const auto ring = painted_in(c.color);
        ASSERT_EQ(ring.has_value(), c.radius > 0);
        if (!ring) continue;
        EXPECT_NEAR(ring->GetWidth() * 0.5f, c.radius, 1.0f);
        EXPECT_NEAR(ring->GetCenter().x, 600.0f, 0.5f);
    }
}

TEST_F(Overlays2D, NothingThatIsNotFiniteReachesThePainter) {
    stage(test::small_scene(1, 1));
    app->launch();
    ContinuumWorld& w = app->world_2d;
    app->gauge_bank.pin(w, 0);
    app->gauge_bank.pin(w, 5);
    app->show_flow_vectors = true;
    app->vis_channel = VisChannel::Speed;
    app->caliper = std::pair{glm::vec2{-10.0f, 0.0f}, glm::vec2{10.0f, 1.0f}};
    // Particle 3 is also the first whose position becomes NaN below, so the probe and its ring are
    // asked to show a particle that has no place.
    app->pinned_particle_2d = 3;
    frame.hovered = true;
    frame.hover = glm::vec2{500.0f, 300.0f};
    // Broken particles, gauge samples and telemetry.
    for (std::size_t i = 0; i < w.size(); i += 7) w.vel[i] = {NaN, 1.0f};
    for (std::size_t i = 3; i < w.size(); i += 11) w.pos[i] = {NaN, NaN};
    w.vel[1] = {std::numeric_limits<float>::infinity(), 0.0f};
    for (WitnessGauge& g : app->gauge_bank.gauges) {
        // Sample 0 is left as it is; sample 1 loses its time, sample 2 its value, and sample 3 has
        // a finite time with an infinite value. At most one whole sample remains, too few for a
        // trace, yet the axes and the legend still have to cope with the rest.
        g.samples.resize(4);
        g.samples[1].time_us = NaN;
        g.samples[2].net_pressure_gpa = NaN;
        g.samples[3].time_us = 1.0f;
        g.samples[3].net_pressure_gpa = std::numeric_limits<float>::infinity();
    }
    TelemetrySample good, bad;
    good.kinetic_energy = 1.0f;
    good.peak_pressure_gpa = 3.0f;
    bad.kinetic_energy = NaN;
    bad.internal_energy = std::numeric_limits<float>::infinity();
    bad.peak_pressure_gpa = NaN;
    // The broken sample lies between two good ones, so a curve through the telemetry has to get
    // past it and cannot just stop at the end.
    w.telemetry = {good, bad, good};
    // The fields above were written directly, so the revision is raised by hand to mark the world
    // as changed.
    ++w.revision;
    paint();
    std::size_t n = 0;
    for (const ImDrawVert& v : vertices()) {
        ++n;
        ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y)) << n;
    }
    // Without a minimum the loop would also pass on an empty frame. The two texts below show in
    // the same way that the instruments were painted and not simply dropped because of the bad
    // data.
    EXPECT_GT(n, 1000u);
    EXPECT_TRUE(shown("WITNESSGAUGEOSCILLOSCOPE"));
    EXPECT_TRUE(shown("CALIPER:"));
}

// Whole frames of the program: the caliper armed with M's field, dragged
// across the plate in the view, reads out there.
TEST_F(Overlays2D, ACaliperDraggedAcrossTheViewReadsOutInIt) {
    // The fixture's app is destroyed first; a plain assignment would build the new one while the
    // old one still lived.
    app.reset();
    app = create_app(test::test_services(clock));
    app->scene = test::small_scene(1, 0);
    app->rebuild_staging_world();
    app->caliper_on = true;
    // A first frame without input lets the program lay out its panels before the pointer is used.
    // The fixture's frame and paint() play no part in this test, so the mapping below is made from
    // the central panel's own rectangle.
    gui->frame(*app, clock);
    const PanelRect central = test::default_central_rect(W, H);
    const ViewMapping2D m = view_mapping_2d(central.min, central.max, app->camera_2d);
    const glm::vec2 a = m.to_screen({2.0f, 0.5f}), b = m.to_screen({10.0f, 0.5f});
    // The drag takes four frames: press at a, move to b with the button held, release at b, and
    // one quiet frame in which the result is read. Button events are changes, not states, so the
    // list is emptied after the press and after the release; otherwise they would be sent again.
    FrameInput in;
    in.pointer = a;
    in.pointer_events = {{PointerButton::Primary, true, a}};
    gui->frame(*app, clock, in);
    in.pointer_events.clear();
    in.pointer = b;
    gui->frame(*app, clock, in);
    in.pointer_events = {{PointerButton::Primary, false, b}};
    gui->frame(*app, clock, in);
    in.pointer_events.clear();
    gui->frame(*app, clock, in);
    // The pointers' path has to have produced a stored segment before its two ends are read below.
    ASSERT_TRUE(app->caliper);
    const ImRect view(central.min.x, central.min.y, central.max.x, central.max.y);
    const auto readout = test::HeadlessGui::find_text("CALIPER:", view);
    ASSERT_TRUE(readout);
    const CaliperReadout r =
        analyze_caliper_line_reference(app->world_2d, app->caliper->first, app->caliper->second);
    // The drag ran from x = 2 to x = 10 at the same height, so the stored segment is about 8 cm
    // long. This checks the way from screen back to world, since the ends are those the app kept.
    EXPECT_NEAR(r.length_cm, 8.0f, 0.2f);
    // The plate is 3 cm wide: that much of the segment runs through steel.
    EXPECT_NEAR(r.solid_los_mm, 30.0f, 4.0f);
    EXPECT_TRUE(test::HeadlessGui::find_text("20 cm", view));
}

}  // namespace
}  // namespace quilm
