// One frame of a held live tool, as the 2D and 3D views call it: what
// belongs to the application around the world functions of live_tools.hpp.
// A stroke frame first commits a scrubbed timeline, so a tool used on a
// rewound world starts a new history there instead of editing a moment
// that the next step would throw away. The eraser renumbers particles, so
// everything that names a particle by index (the witness gauges, the pinned
// inspectors) is carried through its index map in the same frame.
#include <type_traits>
#include <variant>

#include "app/live_tools.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

namespace {

bool is_stroke(const std::optional<CanvasInteraction>& interaction) {
    return interaction && (std::holds_alternative<gesture::BrushStroke>(*interaction) ||
                           std::holds_alternative<gesture::EraseStroke>(*interaction) ||
                           std::holds_alternative<gesture::LaserBeam>(*interaction) ||
                           std::holds_alternative<gesture::VortexDrag>(*interaction));
}

// A pin names its particle by index: it follows the particle, and goes
// when the particle does.
void follow_pin(std::optional<std::size_t>& pin, const std::vector<std::uint32_t>& old_to_new) {
    if (!pin) return;
    if (*pin >= old_to_new.size() || old_to_new[*pin] == NO_INDEX) {
        pin.reset();
    } else {
        pin = old_to_new[*pin];
    }
}

BrushSettings brush_settings(const QuillmereApp& app) {
    return {app.brush_radius, app.brush_material, app.brush_temperature_k};
}

LaserSettings laser_settings(const QuillmereApp& app) {
    return {app.laser_power, app.laser_angle_deg, app.brush_radius,
            live_tool_frame_factor(app.frame_dt)};
}

VortexSettings vortex_settings(const QuillmereApp& app, bool repel) {
    return {app.vortex_strength, app.vortex_swirl, repel, live_tool_frame_factor(app.frame_dt)};
}

}  // namespace

void QuillmereApp::apply_live_tool_continuous(float x, float y) {
    if (!is_stroke(interaction)) return;
    timeline_2d.commit_branch(world_2d);
    const glm::vec2 cursor{x, y};
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::BrushStroke>) {
                apply_brush_2d(world_2d, cursor, brush_settings(*this), g.body_id);
            } else if constexpr (std::is_same_v<G, gesture::EraseStroke>) {
                if (const auto map = apply_eraser_2d(world_2d, cursor, brush_radius)) {
                    gauge_bank.follow_removal(*map);
                    follow_pin(pinned_particle_2d, *map);
                }
            } else if constexpr (std::is_same_v<G, gesture::LaserBeam>) {
                laser_beam_2d = apply_laser_2d(world_2d, cursor, laser_settings(*this));
            } else if constexpr (std::is_same_v<G, gesture::VortexDrag>) {
                apply_vortex_2d(world_2d, cursor, vortex_settings(*this, g.repel));
                vortex_2d = std::pair{cursor, g.repel};
            }
        },
        *interaction);
}

void QuillmereApp::apply_live_tool_continuous_3d(glm::vec3 point, glm::vec3 ray_origin,
                                                 glm::vec3 ray_dir) {
    if (!is_stroke(interaction)) return;
    timeline_3d.commit_branch(world_3d);
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, gesture::BrushStroke>) {
                apply_brush_3d(world_3d, point, brush_settings(*this), g.body_id);
            } else if constexpr (std::is_same_v<G, gesture::EraseStroke>) {
                if (const auto map = apply_eraser_3d(world_3d, point, brush_radius)) {
                    follow_pin(pinned_particle_3d, *map);
                }
            } else if constexpr (std::is_same_v<G, gesture::LaserBeam>) {
                laser_beam_3d =
                    apply_laser_3d(world_3d, point, ray_origin, ray_dir, laser_settings(*this));
            } else if constexpr (std::is_same_v<G, gesture::VortexDrag>) {
                apply_vortex_3d(world_3d, point, camera_3d.basis(1.0f).forward,
                                vortex_settings(*this, g.repel));
                vortex_3d = std::pair{point, g.repel};
            }
        },
        *interaction);
}

}  // namespace quilm
