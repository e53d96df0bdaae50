// The 3D view as the frame draws it: the view widget, the pointer state of
// the frame read from the GUI toolkit, then the pointer steps
// (app/view3d_input.hpp), the picture (app/view3d_render.hpp), the texture
// on screen and the overlays over it (overlays3d.hpp). Everything past the
// toolkit's reads is plain functions over the application, so tests drive
// the same steps without a GUI.
#pragma once

#include "app/quillmere_app.hpp"
#include "app/view3d_input.hpp"

namespace quilm {

// The 3D view filling the current GUI window's remaining content region.
// Returns the rectangle it was drawn in.
ViewRect3D draw_viewport_3d(QuillmereApp& app);

}  // namespace quilm
