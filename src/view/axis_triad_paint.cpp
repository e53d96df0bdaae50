// Disc, rim, then the three axes from the farthest to the nearest, each as
// a segment followed by its label, so the axis pointing at the viewer and
// its letter end up on top.
#include "view/axis_triad_paint.hpp"

#include "render/axis_triad.hpp"
#include "view/fonts.hpp"
#include "view/gui_paint.hpp"

namespace quilm::render3d {

void draw_axis_triad_3d(ImDrawList& painter, ImVec2 rect_min, ImVec2 rect_max,
                        const Camera3D& camera) {
    const AxisTriad t = axis_triad_layout(camera, rect_min.x, rect_max.y);
    const ImVec2 c(t.centre.x, t.centre.y);
    painter.AddCircleFilled(c, t.disc_radius, gui::im_color(t.disc_fill));
    painter.AddCircle(c, t.disc_radius, gui::im_color(t.disc_outline), 0, 1.0f);
    ImFont* font = gui::font(gui::FontStyle::Mono, 9.5f);
    for (const TriadAxis& a : t.axes) {
        const ImU32 col = gui::im_color(a.color);
        painter.AddLine(c, ImVec2(a.tip.x, a.tip.y), col, 2.0f);
        const char label[2] = {a.label, '\0'};
        gui::add_text_centred(painter, font, 9.5f, ImVec2(a.text.x, a.text.y), col, label);
    }
}

ImRect axis_triad_rect(ImVec2 rect_min, ImVec2 rect_max) {
    const AxisTriad t = axis_triad_layout(Camera3D{}, rect_min.x, rect_max.y);
    // A point of room for the rim's stroke.
    const float r = t.disc_radius + 1.0f;
    return ImRect(t.centre.x - r, t.centre.y - r, t.centre.x + r, t.centre.y + r);
}

}  // namespace quilm::render3d
