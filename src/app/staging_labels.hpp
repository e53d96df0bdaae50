// The texts the staging gizmos write beside the bodies: a projectile's
// speed and heading, what a sling release will launch, and what a
// create-target drag will add. They are plain functions of the scene's
// descriptions, so the exact wording is tested without a GUI, and the
// shape names here are the ones the panels show for the same choices.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/app_types.hpp"
#include "scene/scene.hpp"

namespace quilm {

// By CreateShape code, 0 .. 7.
inline constexpr std::array<std::string_view, 8> CREATE_SHAPE_LABELS = {
    "📏 Line", "■ Rect", "▫ Ellipse", "⚪ Circle", "⭕ Ring", "▶ Wedge", "☰ Layers", "🌍 Planet",
};
// By ProjectileShape code, 0 .. 8.
inline constexpr std::array<std::string_view, ProjectileShape::COUNT> PROJECTILE_SHAPE_NAMES = {
    "Pixel Blueprint Warhead",   "Core-Mantle Asteroid",
    "Circle / Sphere",           "Ellipse / Oval",
    "Hollow Ring / Shell",       "APFSDS Long Rod",
    "Rectangle / Cylinder Slug", "Triangle / Wedge",
    "Hypervelocity Jet",
};

// "?" for a code outside the table.
std::string_view create_shape_label(CreateShape shape);
std::string_view projectile_shape_name(ProjectileShape shape);
// A material's short name; "?" for an id outside the table (a cell left
// empty, a code no row has).
std::string_view material_short_name(MaterialId id);

// "{:.2} km/s @ {:.0}°" with the projectile's own speed and heading.
std::string projectile_speed_label(const ProjectileSpec& p);

// "Launch: {:.2} km/s\n{} [{}]": the launch speed of `launched` (the
// projectile a sling release makes), its shape's name and its material.
std::string sling_label(const ProjectileSpec& launched);
// "3D Launch: {:.2} km/s\n{} [{}]": the same for the 3D view's sling.
std::string sling_label_3d(const ProjectileSpec& launched);

// What a create-target drag drawn with `shape` will add, by the kind of
// the target it gives: sizes for the plates and round bodies, the name of
// a drawn design.
std::string create_target_label(const TargetSpec& target, CreateShape shape);

}  // namespace quilm
