// The rows of the floating docks over the views: controls laid out left to
// right with their gaps and separators, going on in a further line rather
// than running past the view at a narrow window. The live dock and the
// baked-view dock build their rows of these items.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace quilm::dock_rows {

inline constexpr float CONTROL_GAP = 4.0f;
inline constexpr float ROW_GAP = 2.0f;
inline constexpr float SEPARATOR_SPACING = 6.0f;

// One control of a row: its width, the gap before it, and how it draws
// itself.
struct Item {
    float width = 0.0f;
    float gap_before = CONTROL_GAP;
    std::function<void()> draw;
    bool separator = false;
};

// Widths of the theme's small button and of a slider with its label.
float text_width(std::string_view label);
float small_button_width(std::string_view label);
float slider_width(std::string_view label);

// A vertical separator, an item of its own; lay_out puts its spacing on
// either side.
void add_separator(std::vector<Item>& row);

float row_width(const std::vector<Item>& row);

// Draws the items left to right, going on in a new line before an item that
// would pass `limit` points from the row's start; a separator that would
// begin a line is left out.
void lay_out(const std::vector<Item>& row, float limit);

}  // namespace quilm::dock_rows
