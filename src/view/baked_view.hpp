// The baked playback view as the frame draws it: the view widget, the
// frame's pointer read from the GUI toolkit, then the gestures, frame
// choice and render cache of app/baked_view.hpp, the picture, its colour
// bar, axis triad, title plate and toast, and last the baked dock, whose
// requests run once it is closed.
#pragma once

#include "app/baked_view.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

// The fixed name of the baked dock's floating frame.
inline constexpr const char* BAKED_DOCK_ID = "##baked_pill_dock";

// The baked view filling the current GUI window's remaining content region.
// With no frames to show it leaves playback and draws nothing.
void draw_viewport_baked(QuillmereApp& app);

// The dock's rows, drawn inside its frame; returns what was asked for.
BakedDockRequests draw_baked_dock(QuillmereApp& app, bool is_3d, float limit);

inline constexpr const char* BAKED_DOCK_MP4_TIP = "Export MP4 from this camera angle";
inline constexpr const char* BAKED_DOCK_QMV_TIP = "Save movable replay cache";
inline constexpr const char* BAKED_DOCK_HTML_TIP = "Export standalone offline movable HTML viewer";

}  // namespace quilm
