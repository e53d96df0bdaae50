// The 2D view as the frame draws it: the canvas widget, the pointer state
// of the frame read from the GUI toolkit, then the pointer steps
// (view2d_input.hpp), the picture (view2d_render.hpp), the texture on
// screen, the staging gizmos and gesture previews over it
// (staging_gizmos.hpp) and the instruments over those (overlays2d.hpp).
// Everything past the toolkit's reads is plain functions over the
// application, so tests drive the same steps without a GUI.
#pragma once

#include "app/quillmere_app.hpp"
#include "view/view2d_mapping.hpp"

namespace quilm {

// The 2D view filling the current GUI window's remaining content region.
// Returns the mapping the frame's picture was drawn with.
ViewMapping2D draw_viewport(QuillmereApp& app);

}  // namespace quilm
