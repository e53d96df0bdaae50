// The undo capture around the side panel. The panel edits the scene in
// place, frame by frame, and never records undo itself; the capture turns
// a whole gesture (a slider dragged over many frames, a value typed into a
// field) into one undo entry holding the state from before its first
// change. It compares scenes only, so a change of the selection alone is
// no edit, and it runs only while staging: in a live run or in playback
// the panel edits tools and settings, not the staged scene.
#pragma once

#include <optional>

#include "app/quillmere_app.hpp"

namespace quilm {

// Before the panel: the state to compare against, taken while staging.
std::optional<SceneSnapshot> begin_edit_capture(const QuillmereApp& app);

// After the panel: a scene the panel changed keeps the oldest state of the
// gesture as the pending edit and empties redo at once.
void end_edit_capture(QuillmereApp& app, std::optional<SceneSnapshot> before_panel);

// Whether the gesture can still be going on this frame.
struct EditGestureState {
    bool primary_held = false;   // the primary pointer button is down
    bool widget_active = false;  // a widget holds the input (a focused field)
};

// Every frame: once the button is up, no widget holds the input and no
// canvas gesture runs, the pending edit is recorded if the scene still
// differs from it, else dropped.
void settle_pending_edit(QuillmereApp& app, EditGestureState state);

}  // namespace quilm
