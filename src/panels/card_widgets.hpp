// Widgets the Simulation tab's cards share on top of the sidebar's small
// ones (editor/sidebar_widgets.hpp): labelled drag values laid out in rows
// that wrap at a narrow panel, a selectable label whose text is shown as it
// is (a user's name may hold anything, "##" included), and a full-width
// button in a fill of its own.
#pragma once

#include <imgui.h>

#include <optional>
#include <span>
#include <string_view>

#include "render/pixel.hpp"

namespace quilm::card {

// The narrowest a drag value is drawn while another could move to the
// next line instead: room for a value such as "-123.4 cm".
inline constexpr float MIN_DRAG_WIDTH = 72.0f;

struct DragRange {
    float lo = 0, hi = 0;
};

// One drag value: its label (drawn before it, also its id within the
// row's id scope), the value, the change per point of pointer movement, an
// optional range and the printf format with its unit.
struct DragValue {
    std::string_view label;
    float& value;
    float speed = 1.0f;
    std::optional<DragRange> range;
    const char* format = "%.1f";
};

// A labelled drag value `width` wide. A value outside the range (one set
// elsewhere) is clamped before it is shown, so what is shown is what is
// stored; a dragged or typed value stays inside too. True when the value
// changed, by the clamp or by the user.
bool drag_value(const DragValue& v, float width);

// Drag values side by side, all of one width sharing the row; when they
// would come out narrower than MIN_DRAG_WIDTH, fewer go on each line, a
// label always beside its value. True when any of them changed.
bool drag_row(std::span<const DragValue> values);

// A selectable label showing `text` exactly, at most `max_width` wide
// (a longer text ends in an ellipsis); its id is the current id scope's
// "##label", so callers push an id per label. True when clicked.
bool text_choice(std::string_view text, bool selected, float max_width);

// A button over the whole available width, `height` tall, in `fill` with
// its corners rounded by `rounding` and bold `text_color` text of
// `font_size`; lighter while hovered or pressed. True when clicked.
bool filled_button(std::string_view label, Rgba8 text_color, Rgba8 fill, float font_size,
                   float height, float rounding);

// A horizontal line through the middle of `height` points of space.
void separator(float height);

}  // namespace quilm::card
