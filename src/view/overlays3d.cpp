// Painting the 3D view's overlays; see overlays3d.hpp.
#include "view/overlays3d.hpp"

#include <cfloat>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/overlay3d_geometry.hpp"
#include "app/probe3d.hpp"
#include "app/welcome.hpp"
#include "view/axis_triad_paint.hpp"
#include "view/colorbar.hpp"
#include "view/dock.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/telemetry_hud.hpp"
#include "view/toast_painter.hpp"
#include "view/ui_theme.hpp"
#include "view/welcome_card.hpp"

namespace quilm {
namespace {

// Turns application state into ImGui draw calls for the 3D view. draw_overlays_3d runs the drawing
// helpers in painting order with one painter and one view rectangle. World points go through
// project_to_view or the geometry helpers, and an empty optional from them skips that mark. The
// rectangles of the triad, the probe and the HUD are gathered along the way and handed to the
// toast, so the toast has to come after them.
ImVec2 im(glm::vec2 v) {
    return {v.x, v.y};
}
constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
constexpr ImU32 AMBER = IM_COL32(251, 191, 36, 255);
constexpr Rgba8 PANEL_BORDER{52, 68, 96, 255};
constexpr Rgba8 VIOLET{167, 139, 250, 255};

// Which point of a text's box is put at the given position.
enum class Anchor { LeftTop, LeftBottom, Centre };

// Overlay text is monospace throughout, so figures line up from frame to
// frame as they change.
void text(ImDrawList& painter, float size, glm::vec2 at, Anchor anchor, ImU32 color,
          std::string_view utf8) {
    if (utf8.empty()) return;
    const std::string shown = gui::gui_text(utf8);
    ImFont* font = gui::font(gui::FontStyle::Mono, size);
    // The converted string is measured, not the input, because it is the one painted. FLT_MAX and
    // a wrap width of 0 keep lines from wrapping, so the box is the text's full extent.
    const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.c_str());
    ImVec2 pos = im(at);
    switch (anchor) {
        case Anchor::LeftTop:
            break;
        case Anchor::LeftBottom:
            // AddText takes the top left corner and y grows downwards. With at.y = 100 and a box
            // 12 high, the text starts at 88 and ends at 100.
            pos.y -= box.y;
            break;
        case Anchor::Centre:
            pos.x -= box.x * 0.5f;
            pos.y -= box.y * 0.5f;
            break;
    }
    painter.AddText(font, size, pos, color, shown.c_str());
}

// The probe's placement and the HUD's painting both ask this, so they agree on whether that corner
// is taken. Two samples are the fewest that give a curve a line to draw.
bool hud_shown(const QuillmereApp& app) {
    return app.show_hud && app.world_3d.telemetry.size() >= 2;
}

}  // namespace

void draw_launch_arrows_3d(ImDrawList& painter, const QuillmereApp& app, const ViewRect3D& rect) {
    for (const ProjectileSpec& p : app.scene.projectiles) {
        const std::optional<LaunchArrowShape> a = launch_arrow_shape(app.camera_3d, rect, p);
        // A projectile without a shape is skipped on its own; the ones after it are still drawn.
        if (!a) continue;
        painter.AddLine(im(a->base), im(a->tip), AMBER, 2.2f);
        painter.AddCircleFilled(im(a->tip), 4.0f, AMBER);
        text(painter, 10.5f, a->label_at, Anchor::LeftBottom, AMBER, a->label);
    }
}

void draw_sling_preview_3d(ImDrawList& painter, const QuillmereApp& app,
                           const OverlayFrame3D& frame) {
    // The flag and the position are separate fields, so both are tested before the position is
    // read. The gesture is optional too and is dereferenced just below.
    if (!frame.hovered || !frame.hover || !app.interaction) return;
    // get_if gives null when another gesture is in hand. The pointer refers into app.interaction,
    // so it holds only while that stays unchanged.
    const auto* sling = std::get_if<gesture::Sling3D>(&*app.interaction);
    if (!sling) return;
    const std::optional<SlingPreviewShape> s =
        sling_preview_shape(app, frame.rect, *sling, *frame.hover);
    if (!s) return;
    painter.AddLine(im(s->start), im(s->end), AMBER, 2.2f);
    painter.AddCircle(im(s->start), 10.0f, IM_COL32(56, 189, 248, 255), 0, 1.5f);
    text(painter, 11.5f, s->label_at, Anchor::LeftBottom, IM_COL32(255, 225, 120, 255), s->label);
}

void draw_tool_markers_3d(ImDrawList& painter, const QuillmereApp& app, const ViewRect3D& rect) {
    if (app.laser_beam_3d) {
        const std::optional<glm::vec2> a =
            project_to_view(app.camera_3d, rect, app.laser_beam_3d->first);
        const std::optional<glm::vec2> b =
            project_to_view(app.camera_3d, rect, app.laser_beam_3d->second);
        // The beam needs both ends projected; if either is missing, the whole beam and its end dot
        // are left out.
        if (a && b) {
            // The wide, faint stroke goes first so that the narrow, brighter one lies over it as a
            // core within a glow.
            painter.AddLine(im(*a), im(*b), IM_COL32(255, 75, 28, 95), 6.0f);
            painter.AddLine(im(*a), im(*b), IM_COL32(255, 210, 95, 210), 2.5f);
            painter.AddCircleFilled(im(*b), 5.5f, WHITE);
        }
    }
    if (app.vortex_3d) {
        if (const std::optional<glm::vec2> c =
                project_to_view(app.camera_3d, rect, app.vortex_3d->first)) {
            const ImU32 ring =
                app.vortex_3d->second ? IM_COL32(120, 235, 255, 185) : IM_COL32(200, 120, 255, 185);
            // The radii are screen points, not world lengths, so the rings keep their size however
            // far away the camera is.
            for (const float r : {16.0f, 30.0f, 46.0f}) painter.AddCircle(im(*c), r, ring, 0, 1.5f);
        }
    }
}

void draw_staging_banner_3d(ImDrawList& painter, const ViewRect3D& rect, LiveTool tool) {
    const glm::vec2 centre = staging_banner_centre_3d(rect, tool);
    // Half extents around the centre: the panel is 560 by 24 points, and its corner radius of 12
    // equals the half height, which rounds the short ends fully.
    const glm::vec2 half{280.0f, 12.0f};
    ui_theme::draw_glass_panel(painter, im(centre - half), im(centre + half), PANEL_BORDER, 12);
    text(painter, 10.6f, centre, Anchor::Centre, IM_COL32(167, 139, 250, 255),
         STAGING_BANNER_3D_TEXT);
}

std::optional<ImRect> draw_particle_probe_3d(ImDrawList& painter, const QuillmereApp& app,
                                             const OverlayFrame3D& frame) {
    const ContinuumWorld3D& world = app.world_3d;
    // Stays empty when the pointer is away or the world has no particles. The choice below then
    // has only the pinned particle to go by.
    std::optional<Ray3D> ray;
    if (frame.hovered && frame.hover && world.size() > 0) {
        ray = pointer_pick_3d(app, frame.rect, *frame.hover).ray;
    }
    const std::optional<ProbeChoice> choice = choose_probe_particle_3d(
        world, app.pinned_particle_3d, ray, app.cutaway_3d, app.cut_plane_z);
    if (!choice) return std::nullopt;
    if (choice->pinned) {
        // A missing marker drops only the rings; the panel with the pinned particle's figures is
        // still painted.
        if (const std::optional<glm::vec2> s =
                pinned_marker_3d(app.camera_3d, frame.rect, world.pos[choice->index])) {
            painter.AddCircle(im(*s), 8.5f, IM_COL32(167, 139, 250, 255), 0, 1.8f);
            painter.AddCircle(im(*s), 4.0f, WHITE, 0, 1.2f);
        }
    }
    // Filled only when the HUD will be painted this frame. The corner comes from the same rect.max
    // that draw_overlays_3d later gives the HUD, so the probe is placed against the HUD's real
    // position.
    std::optional<glm::vec2> hud;
    if (hud_shown(app)) {
        const ImVec2 o = telemetry_hud_origin(frame.rect.max.x, frame.rect.max.y);
        hud = glm::vec2(o.x, o.y);
    }
    const ProbePanel3D panel = probe_panel_3d(frame.rect, hud);
    ui_theme::draw_glass_panel(painter, im(panel.min), im(panel.max),
                               choice->pinned ? VIOLET : PANEL_BORDER, 8);
    text(painter, 10.5f, panel.text_at, Anchor::LeftTop, IM_COL32(232, 240, 250, 255),
         probe_text_3d(world, choice->index, choice->pinned));
    return ImRect(im(panel.min), im(panel.max));
}

void draw_overlays_3d(QuillmereApp& app, ImDrawList& painter, const OverlayFrame3D& frame) {
    const ViewRect3D& rect = frame.rect;
    const ContinuumWorld3D& world = app.world_3d;
    if (app.run_mode == RunMode::Staging) draw_launch_arrows_3d(painter, app, rect);
    draw_sling_preview_3d(painter, app, frame);
    draw_tool_markers_3d(painter, app, rect);
    analysis::draw_quantitative_colorbar(painter, static_cast<std::uint8_t>(app.vis_channel),
                                         rect.min.y, rect.max.x);
    render3d::draw_axis_triad_3d(painter, im(rect.min), im(rect.max), app.camera_3d);
    // The card takes precedence: while it is due, the staging banner is not drawn even in staging,
    // though the launch arrows already are.
    if (welcome_card_due(app, true)) {
        draw_welcome_card_3d(app, rect.min, rect.max);
    } else if (app.run_mode == RunMode::Staging) {
        draw_staging_banner_3d(painter, rect, app.live_tool);
    }
    // The panels along the bottom, which the toast keeps clear of.
    std::vector<ImRect> bottom_panels = {render3d::axis_triad_rect(im(rect.min), im(rect.max))};
    // Only a probe that was really painted is added, so the toast does not dodge an empty place.
    if (const std::optional<ImRect> probe = draw_particle_probe_3d(painter, app, frame)) {
        bottom_panels.push_back(*probe);
    }
    // The same test the probe used, and telemetry_hud_rect takes the same corner as the painting
    // call, so the reserved rectangle matches the panel.
    if (hud_shown(app)) {
        draw_telemetry_hud(painter, world.telemetry, world.reacted_count, rect.max.x, rect.max.y);
        bottom_panels.push_back(telemetry_hud_rect(rect.max.x, rect.max.y));
    }
    draw_toast(app, painter, im(rect.min), im(rect.max), TOAST_IN_3D, bottom_panels);
    draw_viewport_pill_dock(app, rect.min, rect.max);
}

}  // namespace quilm
