// Widgets the scene-object forms share (the target and projectile
// editors): sliders that report the clamp of a value set elsewhere as a
// change, the name row, a small note and a drop-down of
// fixed entries none of which shows as chosen. Each form pushes its id salt
// first, so every id here is local to the form that draws it.
#pragma once

#include <cfloat>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/form_range.hpp"
#include "render/pixel.hpp"

namespace quilm::form {

inline constexpr float NOTE_SIZE = 11.0f;
// A width that runs an item to the right edge of the region.
inline constexpr float REST_OF_ROW = -FLT_MIN;

// A linear slider over `range` (the theme's width, the value in the rail,
// `label` after it). A value outside the range is clamped before it is
// shown; true when that clamp or the user changed the value.
bool slider(std::string_view label, float& value, FormRange range, const char* format);
// The same on a logarithmic rail.
bool slider_log(std::string_view label, float& value, FormRange range, const char* format);

// "Name:" and a text field over the rest of the row.
bool name_row(std::string& name);

// A note of the small size in `color`, wrapped at the region's edge.
void note(std::string_view text, Rgba8 color);

// A drop-down showing `face` closed and listing `entries`, none shown as
// chosen; `id` is its id within the current scope, `width` its width (the
// rest of the row by default). The entry clicked this frame, if any.
std::optional<std::size_t> pick_list(const char* id, std::string_view face,
                                     std::span<const std::string_view> entries,
                                     float width = REST_OF_ROW);

}  // namespace quilm::form
