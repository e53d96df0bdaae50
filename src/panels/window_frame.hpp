// One frame of the window, as the shell runs it inside a GUI frame: the
// application's frame logic before drawing (app/app_update.hpp); then the
// window, built anew each frame at the places the frame layout chooses
// (app/frame_layout.hpp): the top bar, the resizable side panel wrapped in
// the edit-undo capture, the status bar, at most one context bar at the
// bottom, the central view with its toast, and the two floating windows
// (library, then help); and last the repaint decision.
#pragma once

#include "app/app_update.hpp"
#include "app/engine_steps.hpp"
#include "app/frame_input.hpp"
#include "app/quillmere_app.hpp"
#include "panels/side_panel.hpp"

namespace quilm {

FrameOutcome update(QuillmereApp& app, const FrameInput& input);
// The same frame with the compute engines given, for tests that stand a
// fake device in for the real one.
FrameOutcome update(QuillmereApp& app, const FrameInput& input, EngineSteps& engines);

// The frame's input with what only the GUI knows: whether one of its text
// fields holds the keyboard (then no key is a command).
FrameInput gui_frame_input(const FrameInput& input);

// The whole window of one frame, inside a GUI frame.
void draw_frame_layout(QuillmereApp& app, const SidePanelBody& side_body);

}  // namespace quilm
