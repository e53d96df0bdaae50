// The scene model's own operations: shape codes, mass estimates, the
// effective self-gravity and the projectile built around a drawing. Products
// run left to right and sums in list order, single precision throughout, so
// staging proxies and the 3D builder see the same masses on every build.
#include "scene/scene.hpp"

#include <array>
#include <type_traits>
#include <utility>

#include "common/numeric.hpp"

namespace quilm {

namespace {

constexpr float PI = 3.1415927f;

// Area of one drawn cell, 0.35 cm x 0.35 cm.
constexpr float BLUEPRINT_CELL_AREA = 0.1225f;

constexpr std::array<std::string_view, ProjectileShape::COUNT> SHAPE_CODES = {
    "BLUEPRINT", "ASTEROID", "SPHERE", "ELLIPSE", "RING", "ROD", "SLUG", "WEDGE", "JET",
};

float rho0(MaterialId m) {
    return material_props(m).rho0;
}

bool holds_gravity_cell(const PixelBlueprint& bp) {
    for (MaterialId c : bp.grid_cells())
        if (is_gravity_source(c.value)) return true;
    return false;
}

bool holds_gravity_material(const TargetKind& kind) {
    return std::visit(
        [](const auto& k) -> bool {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Composite>) {
                for (const ArmorLayer& l : k.layers)
                    if (is_gravity_source(l.material.value)) return true;
                return false;
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                for (const PlanetShell& s : k.shells)
                    if (is_gravity_source(s.material.value)) return true;
                return false;
            } else if constexpr (std::is_same_v<K, target_kind::Blueprint>) {
                return holds_gravity_cell(k.blueprint);
            } else {
                return is_gravity_source(k.material.value);
            }
        },
        kind);
}

// Only the parts a projectile's shape actually builds are looked at: the
// core of an asteroid, the drawing of a blueprint projectile.
bool holds_gravity_material(const ProjectileSpec& p) {
    if (is_gravity_source(p.material.value)) return true;
    if (p.shape == ProjectileShape::Asteroid && is_gravity_source(p.core_material.value))
        return true;
    return p.shape == ProjectileShape::Blueprint && p.blueprint && holds_gravity_cell(*p.blueprint);
}

}  // namespace

std::optional<ProjectileShape> ProjectileShape::from_code(std::string_view text) {
    for (std::size_t i = 0; i < SHAPE_CODES.size(); ++i)
        if (SHAPE_CODES[i] == text) return ProjectileShape(static_cast<Value>(i));
    return std::nullopt;
}

std::string_view ProjectileShape::code() const {
    QUILM_INVARIANT(value < COUNT, "projectile shape out of range");
    return SHAPE_CODES[value];
}

float TargetSpec::estimate_mass() const {
    return std::visit(
        [](const auto& k) -> float {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                return k.width * k.height * rho0(k.material);
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                return k.rx * PI * k.ry * rho0(k.material);
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                const float r = k.outer_radius;
                const float ri = maxf(r - k.wall, 0.0f);
                return (r * r - ri * ri) * PI * rho0(k.material);
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                return k.width * 0.5f * k.height * rho0(k.material);
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                float m = 0;
                for (const ArmorLayer& l : k.layers) m += l.thickness * k.height * rho0(l.material);
                return m;
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                float m = 0, r_in = 0;
                for (const PlanetShell& s : k.shells) {
                    const float r_out = r_in + maxf(s.thickness, 0.5f);
                    m += (r_out * r_out - r_in * r_in) * PI * rho0(s.material);
                    r_in = r_out;
                }
                return m;
            } else {
                float m = 0;
                // Only cells of the grid that name a material weigh; a
                // short list lacks empty cells, and a code past the table
                // names nothing.
                for (MaterialId c : k.blueprint.grid_cells())
                    if (c.is_valid()) m += rho0(c) * BLUEPRINT_CELL_AREA;
                return maxf(m, 1.0f);
            }
        },
        kind);
}

SelfGravitySetting SceneSpec::effective_self_gravity() const {
    bool on = self_gravity;
    for (const TargetSpec& t : targets) on = on || holds_gravity_material(t.kind);
    for (const ProjectileSpec& p : projectiles) on = on || holds_gravity_material(p);
    if (!on) return {false, 0.0f};
    return {true, grav_g > 0.0f ? grav_g : 7.5e-5f};
}

ProjectileSpec ProjectileSpec::from_blueprint(PixelBlueprint blueprint, float x, float y,
                                              float speed_kms, float angle_deg) {
    ProjectileSpec p;
    p.size_a = 4.0f;
    p.size_b = 2.0f;
    if (const std::optional<CellBounds> box = blueprint.occupied_bounds()) {
        const float cols = static_cast<float>(box->max_x - box->min_x + 1);
        const float rows = static_cast<float>(box->max_y - box->min_y + 1);
        // 0.35 cm per column; rows stand at the hexagonal row pitch 0.35 x sqrt(3)/2.
        p.size_a = maxf(cols * 0.5f * 0.35f * 2.0f, 2.0f);
        p.size_b = maxf(rows * 0.5f * 0.30310887f, 1.0f);
    }
    p.name = blueprint.name;
    p.shape = ProjectileShape::Blueprint;
    p.x = x;
    p.y = y;
    p.speed_kms = speed_kms;
    p.angle_deg = angle_deg;
    p.material = MaterialId{mat::RHA};
    p.core_material = MaterialId{mat::COMPB};
    p.core_fraction = 0.45f;
    p.temperature_k = 293.0f;
    p.blueprint = std::move(blueprint);
    return p;
}

}  // namespace quilm
