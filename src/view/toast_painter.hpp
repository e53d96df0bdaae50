// The toast as every central view paints it: a rounded box near the bottom
// of the view with "✔ " and the message in monospace, at full strength for
// 3.2 s and fading out by 4 s, when the view discards it. The 2D, 3D and
// baked views (and the pixel editors' canvas) differ only in the box's size
// and height above the bottom edge, so they share this one painter.
//
// A message wider than its box widens the box, up to the view's width less
// 24 points; what still does not fit loses its middle to "…", so the start
// (what happened) and the end (the file name of an export path) stay
// readable.
//
// The view's own panels along its bottom (the scale bar, the probe, the
// telemetry HUD, the axis triad, the baked title plate) are passed in as
// rectangles to keep clear of: where they leave the toast's row too narrow
// for it, the box narrows to the room they leave, and where not even that
// holds its message or its usual width, it moves up to sit above them.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

// Where a view puts its toast: the box at its usual size, and how far above
// the view's bottom edge the box's centre lies.
struct ToastPlacement {
    glm::vec2 size{0.0f};
    float centre_above_bottom = 0.0f;
};
inline constexpr ToastPlacement TOAST_IN_2D{{500.0f, 28.0f}, 26.0f};
inline constexpr ToastPlacement TOAST_IN_3D{{520.0f, 28.0f}, 26.0f};
inline constexpr ToastPlacement TOAST_IN_BAKED{{540.0f, 28.0f}, 54.0f};
// The pixel editors keep their information bar along the bottom of the
// canvas; their toast sits just above it.
inline constexpr ToastPlacement TOAST_IN_EDITOR{{500.0f, 28.0f}, 62.0f};

inline constexpr float TOAST_TEXT_SIZE = 11.0f;  // monospace, points
inline constexpr float TOAST_RADIUS = 14.0f;
// Room between the text and the box's rounded ends.
inline constexpr float TOAST_TEXT_PADDING = 16.0f;
// How much of the view's width a widened box leaves free.
inline constexpr float TOAST_VIEW_MARGIN = 24.0f;
// Room between a moved-up box's outline and the panel below it.
inline constexpr float TOAST_LIFT_GAP = 6.0f;

inline constexpr Rgba8 TOAST_FILL{12, 22, 32, 232};
inline constexpr Rgba8 TOAST_LINE{52, 211, 153, 200};
inline constexpr Rgba8 TOAST_TEXT{165, 245, 205, 255};

// The alphas of fill, outline and text at an opacity (taken within
// [0, 1]): 232, 200 and 255 times it, each truncated to a byte.
struct ToastAlphas {
    std::uint8_t fill = 0, line = 0, text = 0;
    friend bool operator==(const ToastAlphas&, const ToastAlphas&) = default;
};
ToastAlphas toast_alphas(float opacity);

// The message cut in the middle with "…" to at most `max_width` points,
// as `measure` (points of a UTF-8 text) sizes it; the message itself when
// it fits. Cuts fall between characters, never inside one.
template <class Measure>
std::string elide_middle(std::string_view text, float max_width, Measure&& measure);

// The box and the text of a toast in the view from `view_min` to
// `view_max` (screen points, y down), clear of the `keep_clear` panels.
struct ToastLayout {
    ImVec2 min, max;
    std::string text;  // "✔ " and the message, elided when it must be
};
ToastLayout layout_toast(std::string_view message, ImVec2 view_min, ImVec2 view_max,
                         const ToastPlacement& placement, std::span<const ImRect> keep_clear = {});

// Paints the application's toast over the view with `painter`, or, once it
// has had its 4 s, discards it and paints nothing. Returns whether one was
// painted.
bool draw_toast(QuillmereApp& app, ImDrawList& painter, ImVec2 view_min, ImVec2 view_max,
                const ToastPlacement& placement, std::span<const ImRect> keep_clear = {});

// --- Implementation of the template above.

namespace toast_detail {
// The byte offsets at which the UTF-8 characters of `text` start, and its
// length at the end.
std::vector<std::size_t> char_starts(std::string_view text);
}  // namespace toast_detail

template <class Measure>
std::string elide_middle(std::string_view text, float max_width, Measure&& measure) {
    if (measure(text) <= max_width) return std::string(text);
    const std::vector<std::size_t> at = toast_detail::char_starts(text);
    const std::size_t n = at.size() - 1;  // characters
    if (n == 0) return {};
    const auto cut = [&](std::size_t keep) {
        // A little more of the end than of the start: the end of an export
        // message is the file's name.
        const std::size_t head = keep * 2 / 5;
        const std::size_t tail = keep - head;
        return std::string(text.substr(0, at[head])) + "…" + std::string(text.substr(at[n - tail]));
    };
    // The widest cut that fits; fewer characters kept never widen it.
    std::size_t lo = 0, hi = n - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (measure(cut(mid)) <= max_width) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return cut(lo);
}

}  // namespace quilm
