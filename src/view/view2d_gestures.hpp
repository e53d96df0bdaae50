// The per-frame step of the gesture in progress over the 2D view: body and
// arrow drags that edit the staged scene as the pointer moves, the
// create-target drag and the sling that act on release, the caliper, the
// pan's end and the live-tool strokes. A drag rebuilds the staging world on
// every frame it moves a body but leaves one undo entry, taken at the press
// and kept on release only when the scene changed.
#pragma once

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"
#include "view/view2d_input.hpp"

namespace quilm {

// Advances app.interaction by one frame at `cursor` (cm) and ends it on
// its release. A gesture that edits the staged scene ends, keeping what it
// already did, as soon as the run has left staging.
void step_gesture_2d(QuillmereApp& app, const ViewEvents2D& ev, glm::vec2 cursor);

// The end of a body or arrow-tip drag: the press-time snapshot becomes an
// undo entry when the scene differs from it, and is dropped otherwise.
void release_drag_capture(QuillmereApp& app);

// The projectile a sling from `start` to `end` (cm) launches: the template
// placed at `start`, aimed and sped by the drag unless it is 0.6 cm or
// shorter.
ProjectileSpec sling_projectile(const QuillmereApp& app, glm::vec2 start, glm::vec2 end);

// One frame of the held live tool at `cursor`.
void apply_live_tool_stroke(QuillmereApp& app, glm::vec2 cursor);

}  // namespace quilm
