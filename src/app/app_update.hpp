// The frame logic of the application that needs no GUI frame: frame
// timing, the per-frame tool markers, the bullet-time countdown, the
// keyboard, the bake, playback or live stepping and the follow camera
// (frame_stepping.hpp) before the window is drawn, and after it the
// decision whether the shell must draw the next frame without waiting for
// input. The window's frame (panels/window_frame.hpp) runs these around its
// drawing.
#pragma once

#include "app/engine_steps.hpp"
#include "app/frame_input.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

struct FrameOutcome {
    bool repaint = false;  // draw the next frame at once
};

// Everything a frame does before it draws: the clock and the markers, the
// keys, then the bake, playback or live steps and the follow camera, and an
// expired toast discarded. The bench times it alone.
void frame_before_drawing(QuillmereApp& app, const FrameInput& input, EngineSteps& engines);

// The parts of a frame, in their order, for tests of each. The clock
// returns the frame's unclamped time (s), which the follow camera reads.
float advance_frame_clock(QuillmereApp& app);
// The key map, unless a text field holds the keyboard.
void handle_keys(QuillmereApp& app, const FrameInput& input);
// Frames keep coming while anything moves: a running world, playing baked
// frames, a bake, a gesture, or a toast that has yet to fade and go.
FrameOutcome repaint_decision(const QuillmereApp& app);

}  // namespace quilm
