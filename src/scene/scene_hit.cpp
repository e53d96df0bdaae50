// The pick tests of hit_test_scene; see scene_hit.hpp. Drawn designs are
// measured by their occupied cells, not their grid, because a design is
// usually drawn small in the middle of a large empty grid.
#include "scene/scene_hit.hpp"

#include <cmath>
#include <optional>

namespace quilm {
namespace {

constexpr float DEG = 0.017453292519943295f;
// The lattice a design is laid on: cell width and row pitch (0.35 cm times
// sqrt(3)/2), cm.
constexpr float CELL_W = 0.35f;
constexpr float ROW_PITCH = 0.30310887f;

// d = point - centre, turned into the body frame (local x along the axis).
glm::vec2 local(glm::vec2 point, float x, float y, float angle_deg) {
    const glm::vec2 d{point.x - x, point.y - y};
    const float c = std::cos(angle_deg * DEG), s = std::sin(angle_deg * DEG);
    return {d.x * c + d.y * s, -d.x * s + d.y * c};
}

float length(glm::vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

bool in_box(glm::vec2 l, float half_w, float half_h) {
    return std::fabs(l.x) <= half_w && std::fabs(l.y) <= half_h;
}

// Half-extents of a design's occupied cells, or none when it is empty.
std::optional<glm::vec2> occupied_half_extents(const PixelBlueprint& bp) {
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return std::nullopt;
    const float cols = static_cast<float>(box->max_x - box->min_x + 1);
    const float rows = static_cast<float>(box->max_y - box->min_y + 1);
    return glm::vec2{cols * CELL_W * 0.5f, rows * ROW_PITCH * 0.5f};
}

}  // namespace

bool projectile_contains(const ProjectileSpec& p, glm::vec2 point) {
    const glm::vec2 l = local(point, p.x, p.y, p.angle_deg);
    switch (p.shape.value) {
        case ProjectileShape::Asteroid:
        case ProjectileShape::Sphere:
        case ProjectileShape::Ring:
            return length(l) <= p.size_b + 1.5f;
        case ProjectileShape::Ellipse:
        case ProjectileShape::Rod:
        case ProjectileShape::Slug:
        case ProjectileShape::Wedge:
        case ProjectileShape::Jet:
            return in_box(l, p.size_a * 0.5f + 1.5f, p.size_b + 2.0f);
        case ProjectileShape::Blueprint:
            if (!p.blueprint) return in_box(l, p.size_a * 0.5f + 1.5f, p.size_b + 1.8f);
            {
                const glm::vec2 half =
                    occupied_half_extents(*p.blueprint).value_or(glm::vec2{2.0f});
                return in_box(l, half.x + 1.5f, half.y + 1.8f);
            }
    }
    return false;
}

bool target_contains(const TargetSpec& t, glm::vec2 point) {
    const glm::vec2 l = local(point, t.x, t.y, t.angle_deg);
    return std::visit(
        [&](const auto& k) -> bool {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box> ||
                          std::is_same_v<K, target_kind::Wedge>) {
                return in_box(l, k.width * 0.5f + 1.5f, k.height * 0.5f + 1.5f);
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                const float u = l.x / (k.rx + 1.5f), v = l.y / (k.ry + 1.5f);
                return u * u + v * v <= 1.0f;
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                // The hole is part of the pick: a ring is grabbed by its middle.
                return length(l) <= k.outer_radius + 1.5f;
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                float thickness = 0.0f;
                for (const ArmorLayer& layer : k.layers) thickness += layer.thickness;
                return in_box(l, thickness * 0.5f + 1.5f, k.height * 0.5f + 1.5f);
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                float radius = 0.0f;
                for (const PlanetShell& shell : k.shells) radius += shell.thickness;
                return length(l) <= radius + 1.5f;
            } else {
                const std::optional<glm::vec2> half = occupied_half_extents(k.blueprint);
                if (!half) return in_box(l, 3.5f, 3.5f);
                return in_box(l, half->x + 1.5f, half->y + 1.5f);
            }
        },
        t.kind);
}

SceneHit hit_test_scene(const SceneSpec& scene, glm::vec2 point) {
    for (std::size_t i = scene.projectiles.size(); i-- > 0;) {
        const ProjectileSpec& p = scene.projectiles[i];
        if (projectile_contains(p, point)) return scene_hit::Projectile{i, {p.x, p.y}};
    }
    for (std::size_t i = scene.targets.size(); i-- > 0;) {
        const TargetSpec& t = scene.targets[i];
        if (target_contains(t, point)) return scene_hit::Target{i, {t.x, t.y}};
    }
    return scene_hit::None{};
}

}  // namespace quilm
