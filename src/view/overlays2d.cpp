// Painting the 2D view's instruments; see overlays2d.hpp. Positions and
// texts come from overlay_geometry.hpp, the caliper's and probe's figures
// from app/caliper.hpp and app/probe.hpp; this file only strokes them.
#include "view/overlays2d.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/caliper.hpp"
#include "app/probe.hpp"
#include "app/welcome.hpp"
#include "view/colorbar.hpp"
#include "view/dock.hpp"
#include "view/floating_frame.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/telemetry_hud.hpp"
#include "view/toast_painter.hpp"
#include "view/ui_theme.hpp"
#include "view/welcome_card.hpp"

namespace quilm {

namespace {

// Paints the 2D view's instruments into one draw list, where later shapes cover earlier ones, so
// the order of calls decides what lies on top. draw_overlays_2d drives a frame: world marks first,
// then the panels, the tool marks, the toast and the dock. Panels at the top are shifted down by
// the dock's last known rectangle, while those along the bottom report their rectangles so that
// the toast can avoid them. World positions go through the view's mapping before they are drawn;
// the small helpers convert types and place text.
ImVec2 im(glm::vec2 v) {
    return {v.x, v.y};
}
ImU32 col(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}
constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);

// Which point of a text's box is put at the given position.
enum class Anchor { LeftTop, LeftCentre, LeftBottom, Centre };

// Overlay text is monospace throughout, so figures line up from frame to
// frame as they change.
void text(ImDrawList& painter, float size, glm::vec2 at, Anchor anchor, ImU32 color,
          std::string_view utf8) {
    // Leaves before a font is looked up or anything is measured.
    if (utf8.empty()) return;
    // The rewritten string must be the one both measured and drawn, since the rewrite can drop or
    // replace characters and so change the width. It also has to outlive the AddText call, which
    // takes a bare pointer.
    const std::string shown = gui::gui_text(utf8);
    ImFont* font = gui::font(gui::FontStyle::Mono, size);
    const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.c_str());
    ImVec2 pos = im(at);
    // AddText wants the top-left corner of the box, so the other anchors shift by the measured
    // size. A box 40 wide and 12 high, centred at (100, 50), starts at (80, 44).
    switch (anchor) {
        case Anchor::LeftTop:
            break;
        case Anchor::LeftCentre:
            pos.y -= box.y * 0.5f;
            break;
        case Anchor::LeftBottom:
            pos.y -= box.y;
            break;
        case Anchor::Centre:
            pos.x -= box.x * 0.5f;
            pos.y -= box.y * 0.5f;
            break;
    }
    painter.AddText(font, size, pos, color, shown.c_str());
}

void glass(ImDrawList& painter, glm::vec2 min, glm::vec2 max, Rgba8 border, std::uint8_t radius) {
    ui_theme::draw_glass_panel(painter, im(min), im(max), border, radius);
}

void polyline(ImDrawList& painter, const std::vector<glm::vec2>& points, ImU32 color, float width) {
    // One point makes no line. This can happen even for a gauge with many samples, when
    // scope_trace leaves out all but one as not finite.
    if (points.size() < 2) return;
    std::vector<ImVec2> p(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) p[k] = im(points[k]);
    painter.AddPolyline(p.data(), static_cast<int>(p.size()), color, 0, width);
}

// A badge or banner: a glass pill of `size` centred at `centre`, its text
// in the middle.
void pill(ImDrawList& painter, glm::vec2 centre, glm::vec2 size, Rgba8 border, const char* label,
          Rgba8 text_color) {
    // Both callers use pills 24 points high, so a radius of 12 rounds the ends fully. A taller
    // pill would need a larger one.
    glass(painter, centre - size * 0.5f, centre + size * 0.5f, border, 12);
    text(painter, 10.8f, centre, Anchor::Centre, col(text_color), label);
}

constexpr Rgba8 PANEL_BORDER{52, 68, 96, 255};

// The dock as it was last drawn, when it is drawn this frame too: the
// panels at the view's top move down beneath it rather than under it.
std::optional<ImRect> dock_over(const QuillmereApp& app) {
    // With the library or the help open, the top panels go back to their resting place.
    if (app.library_open || app.help_open) return std::nullopt;
    // The dock is drawn at the end of draw_overlays_2d, so this rectangle is from an earlier
    // frame, and a change in the dock's size reaches the panels one frame late.
    return floating::last_rect(DOCK_ID);
}

float drop_under(const std::optional<ImRect>& dock, glm::vec2 panel_min, glm::vec2 panel_max) {
    if (!dock) return 0.0f;
    return clearance_drop(panel_min, panel_max, {dock->Min.x, dock->Min.y},
                          {dock->Max.x, dock->Max.y});
}

}  // namespace

void draw_flow_vectors(ImDrawList& painter, const ContinuumWorld& world, const ViewFrame2D& view) {
    std::vector<FlowArrow> arrows;
    // Slow, non-finite and out-of-view particles are already left out here, so the loop needs no
    // tests of its own.
    flow_arrows(world, view, arrows);
    for (const FlowArrow& a : arrows) {
        const ImU32 c = col(a.fast ? FLOW_FAST_COLOR : FLOW_SLOW_COLOR);
        painter.AddLine(im(a.base), im(a.tip), c, 1.3f);
        painter.AddLine(im(a.tip), im(a.barb_a), c, 1.2f);
        painter.AddLine(im(a.tip), im(a.barb_b), c, 1.2f);
    }
}

void draw_gauge_markers(ImDrawList& painter, const GaugeBank& bank, const ContinuumWorld& world,
                        const ViewFrame2D& view) {
    for (const WitnessGauge& g : bank.gauges) {
        // A gauge whose particle went with a rebuild keeps its trace but
        // has nothing to mark.
        if (g.particle >= world.size()) continue;
        const glm::vec2 c = view.mapping.to_screen(world.pos[g.particle]);
        // Comparisons with NaN are false, so this also skips a gauge whose particle has a NaN
        // position.
        if (!view.contains(c)) continue;
        // The first corner is repeated as the fifth point because the polyline is drawn with flags
        // 0, which leaves it open.
        const ImVec2 diamond[5] = {{c.x, c.y - 5.5f},
                                   {c.x + 5.5f, c.y},
                                   {c.x, c.y + 5.5f},
                                   {c.x - 5.5f, c.y},
                                   {c.x, c.y - 5.5f}};
        painter.AddPolyline(diamond, 5, col(g.color), 0, 1.8f);
        painter.AddCircleFilled(im(c), 1.8f, WHITE);
        // Anchored by its lower left corner, the name grows up and to the right, away from the
        // diamond.
        text(painter, 10.5f, c + glm::vec2(7.0f, -7.0f), Anchor::LeftBottom, col(g.color),
             "G" + std::to_string(g.id));
    }
}

void draw_gauge_oscilloscope(ImDrawList& painter, const GaugeBank& bank, const ViewFrame2D& view,
                             float drop) {
    // Without gauges there is no panel at all, not an empty one.
    if (bank.gauges.empty()) return;
    const ScopeLayout l = scope_layout(view.min, drop);
    glass(painter, l.panel_min, l.panel_max, {56, 84, 122, 255}, 8);
    text(painter, 10.0f, l.title, Anchor::LeftTop, IM_COL32(160, 215, 250, 255),
         scope_title(bank.channel));
    // The plot's background has to come before the zero line and the traces, or it would cover
    // them.
    painter.AddRectFilled(im(l.plot_min), im(l.plot_max), IM_COL32(7, 10, 15, 255), 3.0f);
    // One set of ranges over all gauges puts the traces on the same axes, so their heights can be
    // compared.
    const ScopeRanges r = scope_ranges(bank.gauges, bank.channel);
    if (const std::optional<float> zero = scope_zero_line(r, l)) {
        painter.AddLine({l.plot_min.x, *zero}, {l.plot_max.x, *zero}, IM_COL32(45, 58, 78, 255),
                        1.0f);
    }
    // A single buffer serves every gauge; scope_trace empties it on each call, so no points carry
    // over from the previous one.
    std::vector<glm::vec2> trace;
    for (const WitnessGauge& g : bank.gauges) {
        scope_trace(g, bank.channel, r, l, trace);
        polyline(painter, trace, col(g.color), 1.5f);
    }
    // Four names fit the panel's width; the traces show all eight.
    for (std::size_t k = 0; k < bank.gauges.size() && k < SCOPE_LEGEND_ENTRIES; ++k) {
        const WitnessGauge& g = bank.gauges[k];
        // Entries start 0, 76, 152 and 228 points from the plot's left edge; a fifth at 304 would
        // have only 10 of the plot's 314 points left.
        text(painter, 9.5f, {l.plot_min.x + SCOPE_LEGEND_STEP * static_cast<float>(k), l.legend_y},
             Anchor::LeftCentre, col(g.color), scope_legend(g, bank.channel));
    }
}

void draw_caliper(ImDrawList& painter, CaliperCache& cache, const ContinuumWorld& world,
                  std::pair<glm::vec2, glm::vec2> segment, const ViewFrame2D& view) {
    // The readout takes the segment in world coordinates, while everything drawn below uses its
    // screen points.
    const CaliperReadout& readout = caliper_readout(cache, world, segment.first, segment.second);
    const glm::vec2 sa = view.mapping.to_screen(segment.first);
    const glm::vec2 sb = view.mapping.to_screen(segment.second);
    const ImU32 stroke = IM_COL32(115, 245, 190, 255);
    painter.AddLine(im(sa), im(sb), stroke, 2.0f);
    const glm::vec2 d = sb - sa;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A segment shorter than its ticks would only show them crossed.
    if (length > 2.0f) {
        // `n` is perpendicular to the segment and 6.5 points long, so each tick spans 13. For d =
        // (30, 40) the length is 50 and n = (-5.2, 3.9). The length test above also keeps this
        // division away from zero.
        const glm::vec2 n = glm::vec2(-d.y, d.x) * (6.5f / length);
        painter.AddLine(im(sa - n), im(sa + n), stroke, 2.0f);
        painter.AddLine(im(sb - n), im(sb + n), stroke, 2.0f);
    }
    // The dots come after the strokes so that they cover the crossing of line and tick.
    painter.AddCircleFilled(im(sa), 3.2f, WHITE);
    painter.AddCircleFilled(im(sb), 3.2f, WHITE);
    const glm::vec2 c = caliper_panel_centre(sa, sb, view.min, view.max);
    const glm::vec2 panel_min = c - CALIPER_PANEL_HALF;
    glass(painter, panel_min, c + CALIPER_PANEL_HALF, {75, 159, 123, 166}, 8);
    text(painter, 10.2f, panel_min + glm::vec2(8, 6), Anchor::LeftTop, IM_COL32(215, 245, 232, 255),
         caliper_text(readout));
}

ImRect draw_scale_bar(ImDrawList& painter, const ViewFrame2D& view) {
    const ScaleBar bar = scale_bar(view.mapping.camera.zoom);
    const float x0 = view.min.x + 24.0f, y = view.max.y - 24.0f;
    // The panel's width follows the bar, with 10 points on the left and 70 on the right for the
    // label: at zoom 30 the bar is 60 long and the panel 140 wide. The label begins 8 points past
    // the bar, which leaves it 62; a longer text would run out of the panel.
    const ImRect panel(x0 - 10.0f, y - 13.0f, x0 + bar.length_px + 70.0f, y + 15.0f);
    glass(painter, {panel.Min.x, panel.Min.y}, {panel.Max.x, panel.Max.y}, PANEL_BORDER, 8);
    const ImU32 ink = IM_COL32(185, 210, 235, 255);
    painter.AddLine({x0, y}, {x0 + bar.length_px, y}, ink, 2.0f);
    painter.AddLine({x0, y - 4.0f}, {x0, y + 4.0f}, ink, 2.0f);
    painter.AddLine({x0 + bar.length_px, y - 4.0f}, {x0 + bar.length_px, y + 4.0f}, ink, 2.0f);
    text(painter, 11.5f, {x0 + bar.length_px + 8.0f, y}, Anchor::LeftCentre, ink, bar.label);
    return panel;
}

void draw_staging_banner(ImDrawList& painter, const ViewFrame2D& view, bool tool_row) {
    const glm::vec2 centre{(view.min.x + view.max.x) * 0.5f,
                           view.min.y + (tool_row ? 86.0f : 56.0f)};
    pill(painter, centre, {560.0f, 24.0f}, PANEL_BORDER, STAGING_BANNER_TEXT, {52, 211, 153, 255});
}

std::optional<ImRect> draw_particle_probe(ImDrawList& painter, const ContinuumWorld& world,
                                          std::optional<std::size_t> pinned,
                                          const OverlayFrame2D& frame,
                                          std::optional<glm::vec2> hud_top_left) {
    std::optional<glm::vec2> hover_world;
    // Both are needed: the pointer must be over the view and have a position. Otherwise the choice
    // is made without a hover point.
    if (frame.hovered && frame.hover) hover_world = frame.view.mapping.to_world(*frame.hover);
    const std::optional<ProbeChoice> choice = choose_probe_particle(world, pinned, hover_world);
    // An empty result tells the caller that no panel was drawn, so the toast has nothing here to
    // avoid.
    if (!choice) return std::nullopt;
    const ViewFrame2D& v = frame.view;
    if (choice->pinned) {
        const glm::vec2 p = world.pos[choice->index];
        const glm::vec2 s = v.mapping.to_screen(p);
        // Only the rings depend on this test. A pinned particle that has left the view, or whose
        // position is no longer finite, loses its rings but keeps its panel.
        if (std::isfinite(p.x) && std::isfinite(p.y) && v.contains(s)) {
            painter.AddCircle(im(s), 8.5f, IM_COL32(56, 189, 248, 255), 0, 1.8f);
            painter.AddCircle(im(s), 4.0f, WHITE, 0, 1.2f);
        }
    }
    const ProbePanel p = probe_panel(v.min.x + 14.0f, v.min.x + 519.0f, v.max.y, hud_top_left);
    // The blue border is the colour of the outer ring, which ties the panel to the pinned
    // particle.
    glass(painter, p.min, p.max, choice->pinned ? Rgba8{56, 189, 248, 255} : PANEL_BORDER, 8);
    text(painter, 10.6f, p.text_at, Anchor::LeftTop, IM_COL32(232, 240, 250, 255),
         probe_text(world, choice->index, choice->pinned));
    return ImRect(p.min.x, p.min.y, p.max.x, p.max.y);
}

void draw_tool_marks(ImDrawList& painter, const QuillmereApp& app, const OverlayFrame2D& frame) {
    const ViewMapping2D& m = frame.view.mapping;
    if (app.laser_beam_2d) {
        const float k = laser_width(app.brush_radius, m.camera.zoom);
        const ImVec2 a = im(m.to_screen(app.laser_beam_2d->first));
        const ImVec2 b = im(m.to_screen(app.laser_beam_2d->second));
        // The beam is layered from wide and faint to narrow and white; in the reverse order the
        // glow would tint the core. With `k` between 1.6 and 12, the outer stroke is 3.84 to 28.8
        // points wide.
        painter.AddLine(a, b, IM_COL32(255, 75, 28, 90), 2.4f * k);
        painter.AddLine(a, b, IM_COL32(255, 195, 80, 195), 1.15f * k);
        // The floor matters for thin beams: at k = 1.6 the core would be only 0.72 wide. The white
        // dot at the beam's end has its own floor of 2 for the same reason.
        painter.AddLine(a, b, WHITE, std::max(0.45f * k, 1.2f));
        painter.AddCircleFilled(b, 1.6f * k, IM_COL32(255, 160, 60, 160));
        painter.AddCircleFilled(b, std::max(0.7f * k, 2.0f), WHITE);
    }
    if (app.vortex_2d) {
        const ImVec2 c = im(m.to_screen(app.vortex_2d->first));
        const ImU32 ring =
            app.vortex_2d->second ? IM_COL32(120, 235, 255, 185) : IM_COL32(200, 120, 255, 185);
        // These radii are in points and ignore the zoom, so the rings mark where the vortex is,
        // not how far it reaches. The ring from tool_ring does follow the zoom.
        for (const float r : {18.0f, 34.0f, 52.0f}) painter.AddCircle(c, r, ring, 0, 1.5f);
        painter.AddCircleFilled(c, 4.5f, WHITE);
    }
    // The caliper takes the pointer while it is armed, so no tool's reach
    // is shown then.
    if (app.caliper_on || !frame.hovered || !frame.hover) return;
    if (const std::optional<ToolRing> ring =
            tool_ring(app.live_tool, app.brush_radius, app.blast_radius_cm, m.camera.zoom)) {
        painter.AddCircle(im(*frame.hover), ring->radius, col(ring->color), 0, 1.5f);
    }
}

void draw_bullet_time_badge(ImDrawList& painter, const ViewFrame2D& view, bool tool_row) {
    const glm::vec2 centre{(view.min.x + view.max.x) * 0.5f,
                           view.min.y + (tool_row ? 90.0f : 58.0f)};
    pill(painter, centre, {190.0f, 24.0f}, {56, 189, 248, 255}, BULLET_TIME_TEXT,
         {56, 189, 248, 255});
}

// Must run once the world and the app's state are settled for the frame, as each instrument reads
// them directly. A new panel belongs before the toast, and one along the bottom must also add its
// rectangle to bottom_panels.
void draw_overlays_2d(QuillmereApp& app, ImDrawList& painter, const OverlayFrame2D& frame) {
    const ContinuumWorld& world = app.world_2d;
    const ViewFrame2D& view = frame.view;
    const bool tool_row = app.live_tool != LiveTool::Interact;
    if (app.show_flow_vectors && world.size() > 0) draw_flow_vectors(painter, world, view);
    draw_gauge_markers(painter, app.gauge_bank, world, view);
    const std::optional<ImRect> dock = dock_over(app);
    // The drop has to be measured from the resting place, without any drop applied. If the dock
    // ends 80 points below the view's top, the panel resting at 52 moves down by 80 + 6 - 52 = 34.
    const ScopeLayout scope = scope_layout(view.min);
    draw_gauge_oscilloscope(painter, app.gauge_bank, view,
                            drop_under(dock, scope.panel_min, scope.panel_max));
    if (app.caliper) draw_caliper(painter, app.caliper_cache, world, *app.caliper, view);
    const analysis::ColorbarPanel bar = analysis::colorbar_panel(view.min.y, view.max.x);
    analysis::draw_quantitative_colorbar(
        painter, static_cast<std::uint8_t>(app.vis_channel),
        view.min.y + drop_under(dock, {bar.min.x, bar.min.y}, {bar.max.x, bar.max.y}), view.max.x);
    // The panels along the bottom, which the toast keeps clear of.
    std::vector<ImRect> bottom_panels;
    bottom_panels.push_back(draw_scale_bar(painter, view));
    // An empty view with nothing going on greets the user instead.
    if (welcome_card_due(app, false)) {
        draw_welcome_card_2d(app, view.min, view.max);
    } else if (app.run_mode == RunMode::Staging) {
        draw_staging_banner(painter, view, tool_row);
    }
    const bool hud = app.show_hud && world.telemetry.size() >= 2;
    // The HUD's corner is worked out before the HUD is drawn because the probe panel comes first
    // and is laid out with it. It stays empty when the HUD is hidden or has fewer than two
    // telemetry samples.
    std::optional<glm::vec2> hud_top_left;
    if (hud) {
        const ImVec2 o = telemetry_hud_origin(view.max.x, view.max.y);
        hud_top_left = glm::vec2(o.x, o.y);
    }
    if (const std::optional<ImRect> probe =
            draw_particle_probe(painter, world, app.pinned_particle_2d, frame, hud_top_left)) {
        bottom_panels.push_back(*probe);
    }
    if (hud) {
        draw_telemetry_hud(painter, world.telemetry, world.reacted_count, view.max.x, view.max.y);
        // The rectangle is asked for with the same view corner as the drawing; different arguments
        // would make the toast avoid the wrong place.
        bottom_panels.push_back(telemetry_hud_rect(view.max.x, view.max.y));
    }
    draw_tool_marks(painter, app, frame);
    // The badge disappears while paused, even with bullet time left.
    if (app.auto_bullet_time && app.bullet_time_left_s > 0.0f && !app.paused) {
        draw_bullet_time_badge(painter, view, tool_row);
    }
    // bottom_panels must be complete by now: a panel added to it later would not be avoided.
    draw_toast(app, painter, im(view.min), im(view.max), TOAST_IN_2D, bottom_panels);
    // The dock comes last, which is why dock_over has to rely on its previous rectangle.
    draw_viewport_pill_dock(app, view.min, view.max);
}

}  // namespace quilm
