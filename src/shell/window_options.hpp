// How the window is asked for: names, title, sizes and the icon, which is a
// PNG carried inside the program and decoded at start. An icon that does
// not decode leaves the window without one and is not reported.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quilm {

struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // 8-bit RGBA, row 0 at the top
};

struct WindowOptions {
    std::string app_name = "Quillmere";
    std::string app_id = "quilm";
    std::string title = "Quillmere (quilm) — Continuum Impact & Shock Physics";
    int width = 1520, height = 920;          // inner size, points
    int min_width = 1024, min_height = 640;  // inner size, points
    std::optional<IconImage> icon;
};

// The PNG of the window icon as the program carries it.
std::span<const std::uint8_t> embedded_icon_png();

// Any PNG decoded to 8-bit RGBA, whatever its own pixel format; none when
// it does not decode.
std::optional<IconImage> decode_icon(std::span<const std::uint8_t> png);

// The options of the program's window, with the embedded icon decoded.
WindowOptions window_options();

}  // namespace quilm
