// The quantitative colour bar: a small legend in the top-right corner of
// the 2D, 3D and baked views that names the active channel's quantity and
// shows its colour ramp with three ticks. Only the five quantitative
// channels have one; material, fracture phase and X-ray draw nothing.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "render/pixel.hpp"

namespace quilm::analysis {

using ColorbarGradient = std::array<Rgb8u, 5>;

// One channel's legend: title, the left, middle and right ticks, the ramp.
struct ColorbarRow {
    std::string_view title, left, middle, right;
    const ColorbarGradient* gradient = nullptr;
};

// The legend of channel code `channel` (0..7), none for the channels
// without one.
std::optional<ColorbarRow> colorbar_row(std::uint8_t channel);

// The number of steps of the ramp and the colour of step i (0..31).
inline constexpr int COLORBAR_STEPS = 32;
Rgba8 colorbar_step_color(const ColorbarGradient& gradient, int step);

// The legend's panel for a canvas whose top edge is `top` and right edge
// `right`: 216 x 48 points, 14 in from the right and 12 down from the top.
struct ColorbarPanel {
    ImVec2 min, max;
};
ColorbarPanel colorbar_panel(float top, float right);

// Paints the legend of `channel` with `painter`, or nothing for a channel
// without one.
void draw_quantitative_colorbar(ImDrawList& painter, std::uint8_t channel, float top, float right);

}  // namespace quilm::analysis
