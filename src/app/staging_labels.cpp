// The staging gizmos' texts; see staging_labels.hpp.
#include "app/staging_labels.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "common/text.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

// The `%f` conversions take a double, so the float values formatted below pass through here first.
double d(float v) {
    return static_cast<double>(v);
}

// `%.*s` reads its length as an int. Passing it is needed because a string_view promises no
// terminating zero.
int len(std::string_view s) {
    return static_cast<int>(s.size());
}

}  // namespace

std::string_view create_shape_label(CreateShape shape) {
    // The code is unsigned, so one upper bound covers both ends: 7 is the last label and 8 gives
    // "?".
    const auto code = static_cast<std::uint8_t>(shape);
    return code < CREATE_SHAPE_LABELS.size() ? CREATE_SHAPE_LABELS[code] : "?";
}

std::string_view projectile_shape_name(ProjectileShape shape) {
    return shape.value < PROJECTILE_SHAPE_NAMES.size() ? PROJECTILE_SHAPE_NAMES[shape.value] : "?";
}

std::string_view material_short_name(MaterialId id) {
    // The id is tested before the table is read, so an invalid one never reaches material_props.
    return id.is_valid() ? material_props(id).short_name : std::string_view("?");
}

std::string projectile_speed_label(const ProjectileSpec& p) {
    // A speed of 7.5 at -30 degrees reads "7.50 km/s @ -30°".
    return printf_string("%.2f km/s @ %.0f°", d(p.speed_kms), d(p.angle_deg));
}

std::string sling_label(const ProjectileSpec& launched) {
    const std::string_view shape = projectile_shape_name(launched.shape);
    const std::string_view material = material_short_name(launched.material);
    return printf_string("Launch: %.2f km/s\n%.*s [%.*s]", d(launched.speed_kms), len(shape),
                         shape.data(), len(material), material.data());
}

std::string sling_label_3d(const ProjectileSpec& launched) {
    return "3D " + sling_label(launched);
}

std::string create_target_label(const TargetSpec& target, CreateShape shape) {
    const std::string_view label = create_shape_label(shape);
    // The text follows the kind the target holds; `shape` only supplies the leading word for boxes
    // and ellipses, which more than one create shape can produce.
    return std::visit(
        [&](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                return printf_string("%.*s: %.1f × %.1f cm", len(label), label.data(), d(k.width),
                                     d(k.height));
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                // Radii are doubled to give full extents like the box's: rx 4 and ry 3 read "8.0 ×
                // 6.0 cm".
                return printf_string("%.*s: %.1f × %.1f cm", len(label), label.data(),
                                     d(2.0f * k.rx), d(2.0f * k.ry));
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                return printf_string("Ring R=%.1f cm (wall %.1f cm)", d(k.outer_radius), d(k.wall));
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                return printf_string("Wedge: %.1f × %.1f cm", d(k.width), d(k.height));
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                float thickness = 0.0f;
                // The first size of a composite is the sum of its layers: 2.5 and 5 give 7.5, and
                // an empty list gives 0.0.
                for (const ArmorLayer& layer : k.layers) thickness += layer.thickness;
                return printf_string("Composite: %.1f × %.1f cm", d(thickness), d(k.height));
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                float radius = 0.0f;
                // Shells lie around one another, so their thicknesses add up to the outer radius:
                // 10 and 4 give R=14.0.
                for (const PlanetShell& shell : k.shells) radius += shell.thickness;
                return printf_string("Planet R=%.1f cm", d(radius));
            } else {
                // Takes whatever kind is left, so a new kind without a `blueprint` member fails to
                // compile here instead of getting a wrong label.
                return "Blueprint: " + k.blueprint.name;
            }
        },
        target.kind);
}

}  // namespace quilm
