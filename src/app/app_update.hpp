// One frame of the application, called by the window shell inside a GUI
// frame: frame timing, the per-frame tool markers, the bullet-time
// countdown, the keyboard, the bake, playback or live stepping and the
// follow camera (frame_stepping.hpp), then the drawing of the window
// (frame_layout.hpp), and last the decision whether the shell must draw the
// next frame without waiting for input.
#pragma once

#include "app/engine_steps.hpp"
#include "app/frame_input.hpp"
#include "app/frame_layout.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

struct FrameOutcome {
    bool repaint = false;  // draw the next frame at once
};

FrameOutcome update(QuillmereApp& app, const FrameInput& input);
// The same frame with the compute engines given, for tests that stand a
// fake device in for the real one.
FrameOutcome update(QuillmereApp& app, const FrameInput& input, EngineSteps& engines);

// Everything a frame does before it draws: the clock and the markers, the
// keys, then the bake, playback or live steps and the follow camera. The
// bench times it alone.
void frame_before_drawing(QuillmereApp& app, const FrameInput& input, EngineSteps& engines);

// The parts of a frame, in their order, for tests of each. The clock
// returns the frame's unclamped time (s), which the follow camera reads.
float advance_frame_clock(QuillmereApp& app);
void handle_keys(QuillmereApp& app, const FrameInput& input);
FrameOutcome repaint_decision(const QuillmereApp& app);

}  // namespace quilm
