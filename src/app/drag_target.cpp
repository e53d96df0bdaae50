// A create-target drag on the 2D canvas turned into a target description.
// Each shape starts from the user's template of its kind, so whatever the
// user set in the designer (materials, layers, drift, temperature) carries
// over, and only the size the drag describes is changed, and only while
// the template still has the kind that size belongs to.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "app/quillmere_app.hpp"
#include "common/text.hpp"

namespace quilm {
namespace {

// Template slots.
constexpr std::size_t SLOT_BOX = 0, SLOT_ELLIPSE = 1, SLOT_RING = 2, SLOT_WEDGE = 3,
                      SLOT_COMPOSITE = 4, SLOT_PLANET = 5;

// Least drag that describes a size, cm.
constexpr float MIN_EXTENT = 1.5f;
constexpr float MIN_CIRCLE_RADIUS = 1.2f;
constexpr float MIN_RING_RADIUS = 1.6f;
constexpr float MIN_PLANET_RADIUS = 2.0f;

// The drag's direction turned so the long side of a plate runs along it,
// folded into [-90, 90]: a plate drawn either way round is the same plate.
float along_drag_deg(glm::vec2 d) {
    float a = std::atan2(d.y, d.x) * (180.0f / std::numbers::pi_v<float>)-90.0f;
    while (a > 90.0f) a -= 180.0f;
    while (a < -90.0f) a += 180.0f;
    return a;
}

// "RHA Steel Ellipse" gives "RHA Circle".
std::string circle_name(std::string_view ellipse_name) {
    const std::vector<std::string_view> words = split_whitespace(ellipse_name);
    return std::string(words.empty() ? std::string_view("Solid") : words.front()) + " Circle";
}

template <class Kind>
Kind* kind_of(TargetSpec& t) {
    return std::get_if<Kind>(&t.kind);
}

}  // namespace

std::optional<TargetSpec> QuillmereApp::build_target_from_drag(CreateShape shape, glm::vec2 start,
                                                               glm::vec2 end) const {
    using namespace target_kind;
    const glm::vec2 d = end - start;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    const glm::vec2 mid = (start + end) * 0.5f;
    // Written as "not at least" so a drag that is not a number is too small.
    const bool short_drag = !(len >= MIN_EXTENT);
    const bool thin_box = !(std::abs(d.x) >= MIN_EXTENT && std::abs(d.y) >= MIN_EXTENT);

    TargetSpec t;
    const auto from = [&](std::size_t slot, glm::vec2 at) {
        t = target_templates[slot];
        t.x = at.x;
        t.y = at.y;
    };

    switch (shape) {
        case CreateShape::Line:
            if (short_drag) return std::nullopt;
            from(SLOT_BOX, mid);
            if (Box* b = kind_of<Box>(t)) b->height = len;
            t.angle_deg = along_drag_deg(d);
            break;
        case CreateShape::Rect:
            if (thin_box) return std::nullopt;
            from(SLOT_BOX, mid);
            if (Box* b = kind_of<Box>(t)) {
                b->width = std::abs(d.x);
                b->height = std::abs(d.y);
            }
            t.angle_deg = 0.0f;
            break;
        case CreateShape::Ellipse:
            if (thin_box) return std::nullopt;
            from(SLOT_ELLIPSE, mid);
            if (Ellipse* e = kind_of<Ellipse>(t)) {
                e->rx = std::abs(d.x) * 0.5f;
                e->ry = std::abs(d.y) * 0.5f;
            }
            t.angle_deg = 0.0f;
            break;
        case CreateShape::Circle:
            from(SLOT_ELLIPSE, start);
            if (Ellipse* e = kind_of<Ellipse>(t)) {
                const float r = len >= MIN_CIRCLE_RADIUS ? len : e->rx;
                e->rx = r;
                e->ry = r;
                t.name = circle_name(t.name);
            }
            t.angle_deg = 0.0f;
            break;
        case CreateShape::Ring:
            from(SLOT_RING, start);
            if (Ring* g = kind_of<Ring>(t); g && len >= MIN_RING_RADIUS) {
                g->outer_radius = len;
                g->wall = std::min(g->wall, 0.8f * len);
            }
            break;
        case CreateShape::Wedge:
            if (thin_box) return std::nullopt;
            from(SLOT_WEDGE, mid);
            if (Wedge* w = kind_of<Wedge>(t)) {
                w->width = std::abs(d.x);
                w->height = std::abs(d.y);
            }
            // The apex points the way the drag went.
            t.angle_deg = d.x < 0.0f ? 180.0f : 0.0f;
            break;
        case CreateShape::Layers:
            if (short_drag) return std::nullopt;
            from(SLOT_COMPOSITE, mid);
            if (Composite* c = kind_of<Composite>(t)) c->height = len;
            t.angle_deg = along_drag_deg(d);
            break;
        case CreateShape::Planet:
            from(SLOT_PLANET, start);
            if (Planet* p = kind_of<Planet>(t); p && len >= MIN_PLANET_RADIUS) {
                float total = 0.0f;
                for (const PlanetShell& s : p->shells) total += s.thickness;
                // The shells keep their proportions; the radius becomes the drag.
                if (total > 0.1f) {
                    for (PlanetShell& s : p->shells) s.thickness *= len / total;
                }
            }
            break;
        default:
            return std::nullopt;
    }
    return t;
}

}  // namespace quilm
