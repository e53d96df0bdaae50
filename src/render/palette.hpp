// The studio's named colours and the premultiplication the screen mixes
// them by, as plain values. The bars' texts, the application's clear colour
// and the GUI theme all name colours from here, so code below the GUI can
// say which colour a text carries without knowing the toolkit.
//
// Colours are straight (unmultiplied) RGBA unless a name says premultiplied.
#pragma once

#include <cstdint>

#include "render/pixel.hpp"

namespace quilm::palette {

inline constexpr Rgba8 ACCENT_SKY{56, 189, 248, 255};
inline constexpr Rgba8 ACCENT_AMBER{251, 191, 36, 255};
inline constexpr Rgba8 ACCENT_GREEN{52, 211, 153, 255};
inline constexpr Rgba8 ACCENT_VIOLET{167, 139, 250, 255};
inline constexpr Rgba8 ACCENT_RED{248, 113, 113, 255};
inline constexpr Rgba8 TEXT_BRIGHT{232, 240, 250, 255};
inline constexpr Rgba8 TEXT_BODY{168, 184, 208, 255};
inline constexpr Rgba8 BORDER{52, 68, 96, 255};
inline constexpr Rgba8 CARD_STROKE{38, 49, 70, 255};
inline constexpr Rgba8 CARD_FILL{19, 25, 37, 255};
inline constexpr Rgba8 WINDOW_FILL{16, 21, 32, 255};
inline constexpr Rgba8 PANEL_FILL{13, 17, 26, 255};
inline constexpr Rgba8 EXTREME_FILL{8, 11, 17, 255};
inline constexpr Rgba8 CODE_FILL{12, 16, 24, 255};
inline constexpr Rgba8 SELECTION_FILL{26, 74, 112, 255};
inline constexpr Rgba8 KEYCAP_FILL{24, 32, 48, 255};
inline constexpr Rgba8 GLASS_FILL{12, 17, 27, 232};

// Premultiplication of the encoded channel values, the way the screen
// mixes them: each colour channel times alpha / 255, rounded.
constexpr Rgba8 premultiply(Rgba8 c) {
    const auto k = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>((v * c.a + 127u) / 255u);
    };
    return {k(c.r), k(c.g), k(c.b), c.a};
}

}  // namespace quilm::palette
