// When a live view greets the user instead of showing its world, and what
// the greeting says and offers: only an empty world with nothing in hand
// and no window over it gets the card. The card (view/welcome_card.cpp)
// draws these texts and buttons; a button's action only writes the
// application, so it can be checked without a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/quillmere_app.hpp"
#include "render/pixel.hpp"

namespace quilm {

// Whether the 2D view (three_d false) or the 3D view (true) shows its
// welcome card this frame.
inline bool welcome_card_due(const QuillmereApp& app, bool three_d) {
    const std::size_t n = three_d ? app.world_3d.size() : app.world_2d.size();
    return n == 0 && !app.interaction && !app.library_open && !app.help_open;
}

// The card's three lines.
struct WelcomeTexts {
    std::string_view title;
    Rgba8 title_color;
    std::string_view subtitle;
    std::string_view hint;
};
WelcomeTexts welcome_texts(bool three_d);

inline constexpr Rgba8 WELCOME_SUBTITLE_COLOR{168, 184, 208, 255};
inline constexpr Rgba8 WELCOME_HINT_COLOR{112, 130, 158, 255};
inline constexpr Rgba8 WELCOME_PRIMARY_FILL{56, 189, 248, 255};
inline constexpr Rgba8 WELCOME_PRIMARY_TEXT{10, 22, 30, 255};
// The library's first button names the built-in scenarios to browse.
inline constexpr int WELCOME_SCENARIO_COUNT = 18;

enum class WelcomeAction : std::uint8_t {
    OpenLibrary,
    TargetsEditor,  // the Targets tab's pixel blueprint editor
    WarheadEditor,  // the Projectiles tab's pixel blueprint editor
    PaintBrush,     // the matter brush, in either view
    SwitchTo2D,
};

// A card's buttons in row order; the first is the primary one.
std::span<const WelcomeAction> welcome_buttons(bool three_d);
// The button's label; the brush is named for the view it paints in.
std::string welcome_label(WelcomeAction action, bool three_d);
// What a click does: it writes fields (no toast, no rebuild, the run mode
// kept), except the switch to 2D, which is that command with its toast.
void apply_welcome_action(QuillmereApp& app, WelcomeAction action);

}  // namespace quilm
