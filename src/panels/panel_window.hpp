// The toolkit has no docked panels, so each of the window's panels (the
// bars, the side panel, the central area) is a fixed, undecorated window at
// the rectangle the frame layout gives it, framed by its own fill, border
// and margins. None of them comes to the front when clicked, so the
// floating windows stay above them.
#pragma once

#include "app/frame_layout.hpp"

namespace quilm {

// Opens a fixed, undecorated panel window named `id` at `rect`, filled,
// bordered and padded as `frame` says (with ImGuiWindowFlags `extra_flags`
// added); the caller draws the body and ends it.
void begin_panel(const char* id, const PanelRect& rect, const PanelFrame& frame,
                 int extra_flags = 0);

}  // namespace quilm
