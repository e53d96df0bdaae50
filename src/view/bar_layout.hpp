// The one-row layout every bar of the window uses. The toolkit lays items
// out top to bottom and left to right only, and a row of mixed widgets
// (pills, labels, framed groups, buttons of several fonts) would sit on
// their top edges. So each item is measured first and then placed: left to
// right from the row's left edge or right to left from its right edge, each
// centred vertically in the row. The measuring functions below give the
// exact size the matching widget takes, because the widgets are drawn with
// that size.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>
#include <vector>

#include "view/fonts.hpp"

namespace quilm::bar_layout {

// The row: the current window's content area, from its inner left edge to
// its inner right edge, top to bottom.
class Row {
  public:
    // Items `spacing` points apart (the style's item spacing by default).
    Row();
    explicit Row(float spacing);

    float top() const { return top_; }
    float bottom() const { return bottom_; }
    float height() const { return bottom_ - top_; }
    // The x where the next left-to-right item starts, and the width left
    // between it and the right-to-left items.
    float left() const { return left_; }
    float right() const { return right_; }
    float free_width() const { return right_ - left_; }

    // Puts the cursor where an item of `size` goes next from the left,
    // centred vertically, and moves past it and the spacing. Returns its
    // top-left corner.
    ImVec2 place(ImVec2 size);
    // The same from the right: each item lands left of the one before.
    ImVec2 place_right(ImVec2 size);
    // Extra room on the left side, beyond the spacing.
    void gap(float amount) { left_ += amount; }
    // A vertical line over the row's height, with `spacing` points of room
    // on each side of it (the separator of the toolkit's default look).
    void separator(float spacing = 6.0f);

    // Whether an item `width` wide still fits left of the right-hand items.
    bool fits(float width) const { return !closed_ && left_ + width <= right_ + 0.5f; }
    // place, when the item fits; otherwise the row takes nothing more from
    // the left, so a row too narrow for all its items ends with whole ones.
    bool place_if_room(ImVec2 size);

  private:
    float left_ = 0, right_ = 0, top_ = 0, bottom_ = 0, spacing_ = 0;
    bool closed_ = false;
};

// The width a Row's left-to-right items take, measured before any is
// placed, so a bar can choose the form of its items that fits.
class RowWidth {
  public:
    RowWidth();
    explicit RowWidth(float spacing) : spacing_(spacing) {}
    RowWidth& add(float width) {
        x_ += width + spacing_;
        return *this;
    }
    RowWidth& gap(float amount) {
        x_ += amount;
        return *this;
    }
    RowWidth& separator(float spacing = 6.0f) {
        x_ += spacing + 1.0f + spacing - spacing_;
        return *this;
    }
    float width() const { return x_ > 0 ? x_ - spacing_ : 0.0f; }

  private:
    float x_ = 0, spacing_ = 0;
};

// Tests see every item a Row places: while a list is given, each place,
// place_right and separator adds its rectangle to it.
void record_items(std::vector<ImRect>* items);

// A sub-row inside a framed group: `inner` is laid out from `origin` with
// its own spacing, for groups whose frame is painted behind their items.
struct Group {
    ImVec2 origin;  // top-left of the frame
    ImVec2 margin;  // inner margin, x left and right, y top and bottom
    float spacing = 0;
    float cursor_x = 0;  // where the next item starts
    float item_height = 0;

    // Puts the cursor at the next item of width `w`.
    void place(float w);
};

// The size of a framed group holding items of `widths` and `item_height`.
ImVec2 group_size(const float* widths, int count, float item_height, ImVec2 margin, float spacing);

// Sizes of the widgets, in the font given (the current one by default).
ImVec2 text_size(std::string_view text, ImFont* font = nullptr);
// A button with the style's frame padding, or with `padding`.
ImVec2 button_size(std::string_view text, ImFont* font = nullptr);
// A small button: a button with less padding. The toolkit's own small
// button has none above and below, which cuts the descenders of the
// glyphs off at its frame.
inline constexpr float SMALL_BUTTON_PAD_X = 6.0f, SMALL_BUTTON_PAD_Y = 2.0f;
ImVec2 small_button_size(std::string_view text, ImFont* font = nullptr);
bool small_button(std::string_view text);
// A selectable label (selectable_label below): its text and a padding.
inline constexpr float SELECTABLE_PAD_X = 6.0f, SELECTABLE_PAD_Y = 3.0f;
ImVec2 selectable_size(std::string_view text, ImFont* font = nullptr);
// ui_theme::pill_badge's tag.
ImVec2 pill_size(std::string_view text);

// A label that can be clicked, drawn selected (the selection fill) while
// `selected`, its text centred in selectable_size. Returns the click.
bool selectable_label(std::string_view text, bool selected, ImFont* font = nullptr);

// The hover text of the last item, shown while the pointer rests on it
// (also when the item is disabled).
void hover_text(std::string_view text);

}  // namespace quilm::bar_layout
