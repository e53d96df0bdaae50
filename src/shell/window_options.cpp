// Window options and the icon decode; see window_options.hpp. The decoder
// is stb_image from the system's stb library.
#include "shell/window_options.hpp"

#include <stb_image.h>

#include <limits>

namespace quilm {

// Turns the PNG bytes carried in the program into the window's icon pixels: window_options hands
// the embedded span to decode_icon, and a failed decode leaves only the icon unset.
extern const std::uint8_t ICON_PNG[];
extern const std::size_t ICON_PNG_SIZE;

std::span<const std::uint8_t> embedded_icon_png() {
    return {ICON_PNG, ICON_PNG_SIZE};
}

std::optional<IconImage> decode_icon(std::span<const std::uint8_t> png) {
    // stb_image takes the length as an int, so a larger size would be mangled by the cast below.
    if (png.empty() || png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* px =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    if (px == nullptr) return std::nullopt;
    IconImage icon;
    icon.width = w;
    icon.height = h;
    // The decode was asked for 4 channels, so a 32 x 32 icon copies 4096 bytes whatever the file
    // held; the cast makes the product std::size_t, and the copy must precede the free.
    icon.rgba.assign(px, px + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(px);
    return icon;
}

WindowOptions window_options() {
    WindowOptions o;
    o.icon = decode_icon(embedded_icon_png());
    return o;
}

}  // namespace quilm
