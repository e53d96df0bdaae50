// Small widgets the sidebar's cards share: every label goes through
// gui_text on its way to the toolkit, idle controls get the bright text of
// the theme, and rows of controls wrap instead of running past the card's
// right edge when the side panel is narrow.
#pragma once

#include <imgui.h>

#include <string_view>

#include "render/pixel.hpp"

namespace quilm::sidebar {

// A text button, with an optional hover text; true when clicked.
bool button(std::string_view label, const char* hover = nullptr, ImVec2 size = ImVec2(0, 0));
// The same with a point of padding above and below its text.
bool small_button(std::string_view label, const char* hover = nullptr);
// A selectable label as wide as its text and a little room; true when
// clicked.
bool choice(std::string_view label, bool selected);
// Sliders of the theme's width followed by their label. The value is drawn
// in the rail on the side away from the handle, so the handle never hides
// it. The shown value is clamped into the range first, also one set
// elsewhere, and a value typed into the slider is clamped too; true when
// the slider changed it.
bool slider_int(std::string_view label, int& value, int lo, int hi);
bool slider_log(std::string_view label, float& value, float lo, float hi, const char* format);
bool slider_float(std::string_view label, float& value, float lo, float hi, const char* format);
// A plain label in the body font and colour, aligned with the controls
// beside it.
void row_label(std::string_view text, Rgba8 color);

// Lays out items left to right with `spacing` between them, starting a new
// line when the next item would pass the right edge of the content region.
class WrapRow {
  public:
    explicit WrapRow(float spacing) : spacing_(spacing) {}
    // Call before each item with its width.
    void next(float width);

  private:
    float spacing_;
    bool first_ = true;
};

// Width of a button, a selectable or a row label showing `label`.
float button_width(std::string_view label);
float choice_width(std::string_view label);
float label_width(std::string_view label);
// Moves the cursor on the current line so that an item `width` wide ends at
// the right edge of the content region.
void align_right(float width);

}  // namespace quilm::sidebar
