// The 2D view as the frame draws it: the canvas widget, the pointer state
// of the frame read from the GUI toolkit, then the pointer steps
// (view2d_input.hpp), the picture (view2d_render.hpp) and the texture on
// screen. Everything past the toolkit's reads is plain functions over the
// application, so tests drive the same steps without a GUI.
#pragma once

#include "app/quillmere_app.hpp"
#include "view/view2d_mapping.hpp"

namespace quilm {

// The 2D view filling the current GUI window's remaining content region.
// Returns the mapping the frame's picture was drawn with.
ViewMapping2D draw_viewport(QuillmereApp& app);

// Whether the central area shows the 2D view: staging or a live run in
// two dimensions, with no pixel editor in its place.
bool shows_view_2d(const QuillmereApp& app);

// The central area of the frame: a borderless window over the main
// viewport holding the 2D view when it is the one shown.
void draw_central_view(QuillmereApp& app);

}  // namespace quilm
