// The frame the floating cards and docks over the live views share, and
// the buttons drawn on them. A floating frame is an undecorated window
// that sizes itself to its content, pinned each frame to a point of the
// view; it takes the pointer where it lies, so a press on it never reaches
// the view beneath. It does not keep its focus from the panels under it:
// they never come to the front, so it stays above them.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string_view>

#include "render/pixel.hpp"
#include "view/fonts.hpp"

namespace quilm::floating {

inline constexpr Rgba8 FRAME_FILL{12, 17, 27, 232};
inline constexpr Rgba8 FRAME_OUTLINE{52, 68, 96, 255};
inline constexpr float FRAME_ROUNDING = 12.0f;

// Opens the frame named `id` with the point `pivot` of its box (0 to 1 on
// each axis) at `anchor`, with inner margins `padding`. Between begin and
// end the item spacing is (`spacing_x`, 0): the rows place their own gaps.
// The outline is `outline`. end() must follow either way.
void begin(const char* id, ImVec2 anchor, ImVec2 pivot, ImVec2 padding, float spacing_x,
           Rgba8 outline = FRAME_OUTLINE);
void end();

// The last drawn box of the frame named `id`, if it was drawn in the
// previous frame.
std::optional<ImRect> last_rect(const char* id);

// How a button looks: its label's font (none: the current one) and
// colour, its fill (none: the theme's, or transparent), an optional
// outline and its corner radius.
struct ButtonLook {
    ImFont* font = nullptr;
    Rgba8 text{232, 240, 250, 255};
    std::optional<Rgba8> fill;
    bool transparent = false;
    std::optional<Rgba8> outline;
    float rounding = 7.0f;
};

// A button as wide as its label; one of its own fill is lighter while
// hovered or pressed, the others take the theme's hovered fills and white
// text. All take the theme's state outline while pointed at or pressed; a
// button of the theme's fill has its idle outline too. `id_suffix`
// ("###name") keeps its identity while the label changes. True when
// clicked.
bool button(std::string_view label, const ButtonLook& look, std::string_view id_suffix = {});

// The width `button` gives `label` in `look`.
float button_width(std::string_view label, const ButtonLook& look);

// A tooltip for the item just drawn, shown while it is hovered.
void tooltip(const char* text);

// A vertical line between groups of a row, with `spacing` on either side.
void separator(float spacing);

// A text line in a font and colour, at the cursor.
void text(std::string_view utf8, ImFont* font, Rgba8 color);

}  // namespace quilm::floating
