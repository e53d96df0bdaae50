// The form that edits one target in place: name, position, the controls of
// its kind (sizes, material or layers or shells, angle, temperature, the
// design of a drawn target), and its drift as speed and direction. The
// Targets tab shows it on the template of the chosen create shape and on
// the selected scene target at once, so every stateful widget takes its id
// from the salt the caller hands in. The rules (ranges, the clamp of a
// value found outside them, the list limits, the drift arithmetic) are in
// app/target_commands.hpp; the form only draws them.
#pragma once

#include <string_view>

#include "app/target_commands.hpp"
#include "panels/material_chooser.hpp"

namespace quilm {

inline constexpr std::string_view LAYERS_HEADING = "Armor Layers (Front -> Back):";
inline constexpr std::string_view SHELLS_HEADING = "Radial Shells (Inner Core -> Outer Crust):";
inline constexpr std::string_view ADD_LAYER_LABEL = "+ Add Armor Layer";
inline constexpr std::string_view ADD_SHELL_LABEL = "+ Add Outer Shell";
inline constexpr std::string_view REMOVE_ENTRY_LABEL = "×";
inline constexpr std::string_view CUTAWAY_SWAP_FACE = "Replace with Cutaway Preset...";
inline constexpr Rgba8 BLUEPRINT_LABEL_COLOR{165, 215, 245, 255};

// The form under the id scope already pushed; see edit_target_spec.
void edit_target_spec_in_scope(TargetSpec& spec, bool& changed);

// Draws the form for the target and sets `changed` when anything changed it
// this frame (a clamp of a value outside its control's range included);
// never clears it.
template <class Salt>
void edit_target_spec(const Salt& id_salt, TargetSpec& spec, bool& changed) {
    SaltScope scope;
    scope.add(id_salt);
    edit_target_spec_in_scope(spec, changed);
}

}  // namespace quilm
