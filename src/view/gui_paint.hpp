// Small bridges from our plain colour and font choices to the GUI painter,
// so every overlay converts colours the same way.
#pragma once

#include <imgui.h>

#include "render/pixel.hpp"

namespace quilm::gui {

// The painter takes unmultiplied RGBA packed in its own byte order.
inline ImU32 im_color(Rgb8u c, unsigned alpha = 255) {
    return IM_COL32(c.r, c.g, c.b, alpha);
}
inline ImU32 im_color(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// Text of `size` points centred on `centre` (both axes), in `font` drawn at
// its own baked size when `size` is that size.
void add_text_centred(ImDrawList& painter, ImFont* font, float size, ImVec2 centre, ImU32 color,
                      const char* text);

}  // namespace quilm::gui
