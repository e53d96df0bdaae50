// What the Targets and Projectiles tabs do with the placement a pixel
// editor's sidebar asks for: a new scene object from the design, a stamped
// copy beside the last one, or the design written back into the object it
// was opened from. Each change is one undo step of its own, taken before
// it; the panel's edit capture then finds that step already on the stack
// and records nothing more. Plain functions over the application, so the
// tests apply actions without a GUI.
#pragma once

#include "app/quillmere_app.hpp"
#include "editor/blueprint_editor.hpp"

namespace quilm {

// The distance a stamped copy moves the next placement on: targets step
// along x, warheads along y.
inline constexpr float TARGET_STAMP_STEP_CM = 12.0f;
inline constexpr float PROJECTILE_STAMP_STEP_CM = 6.0f;

// The target a design becomes at the target editor's placement, at rest.
TargetSpec target_from_design(const BlueprintEditor& ed, PixelBlueprint design);

// The target editor's action. A live run returns to staging first; baked
// playback stays on.
void apply_target_editor_action(QuillmereApp& app, BlueprintEditorAction action);

// The warhead editor's action. A placement during a live run launches into
// the running world on screen (2D or 3D) and leaves the scene alone; a stamp or an update
// returns to staging first.
void apply_projectile_editor_action(QuillmereApp& app, BlueprintEditorAction action);

}  // namespace quilm
