// The keyboard map: the key presses of one frame turned into commands on the
// application. It is global to the window (where the pointer is does not
// matter), depends only on the run mode and on whether a pixel editor fills
// the central area, and reads every key before it acts, so the order of the
// effects within a frame is fixed by the map, not by the order the keys
// arrived in. The frame update calls it only while no text field has
// keyboard focus.
#pragma once

#include "app/frame_input.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

void run_key_commands(QuillmereApp& app, const FrameInput& input);

// The brush radius after one "[" (-1) or "]" (+1) press, cm.
float stepped_brush_radius(float radius, int direction);

}  // namespace quilm
