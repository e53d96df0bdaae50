// The form that edits one projectile in place: name, shape, the rows of
// that shape (materials, sizes, or the drawn warhead's read-out and
// presets), temperature, start point, launch speed and angle, and the aim
// at a target. The Projectiles tab shows it on the template and on the
// selected projectile at once, so every stateful widget takes its id from
// the salt the caller hands in. The rules are app/projectile_commands.hpp;
// the form only draws them.
#pragma once

#include <span>
#include <string_view>

#include "app/projectile_commands.hpp"
#include "panels/material_chooser.hpp"

namespace quilm {

inline constexpr std::string_view PRESET_SWAP_FACE = "Load Warhead Preset...";
inline constexpr Rgba8 WARHEAD_LABEL_COLOR{255, 210, 125, 255};
inline constexpr std::string_view LAUNCH_HEADING = "Starting Location & Launch Velocity";
inline constexpr float LAUNCH_HEADING_SIZE = 11.5f;
inline constexpr std::string_view AIM_FIRST_LABEL = "🎯 Aim at Target #1";
inline constexpr std::string_view AIM_LIST_FACE = "Aim at...";
inline constexpr float AIM_LIST_WIDTH = 110.0f;

// The form under the id scope already pushed; see edit_projectile_spec.
bool edit_projectile_spec_in_scope(ProjectileSpec& spec, std::span<const TargetSpec> targets);

// Draws the form for the projectile and returns whether anything changed it this
// frame (a clamp of a value outside its control's range included; the
// default design a drawn warhead without one is given is not counted).
template <class Salt>
bool edit_projectile_spec(ProjectileSpec& spec, const Salt& id_salt,
                          std::span<const TargetSpec> targets) {
    SaltScope scope;
    scope.add(id_salt);
    return edit_projectile_spec_in_scope(spec, targets);
}

}  // namespace quilm
