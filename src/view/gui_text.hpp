// Text on its way into the GUI toolkit. The toolkit decodes UTF-8 into 16-bit
// characters, so every pictograph above U+FFFF would arrive as the
// replacement character. Labels stay exact UTF-8 everywhere in the program;
// only here, at the boundary, each pictograph the program knows is rewritten
// to a private-use character whose glyph the font set draws from the colour
// emoji font. Emoji presentation selectors are dropped: the glyph already is
// the picture, and the selector has no glyph of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilm::gui {

// Every pictograph above U+FFFF that a label of the program shows. A new
// label with another one must add it here; the glyph test reads this list.
inline constexpr std::array<char32_t, 22> PICTOGRAPHS = {
    U'\U0001F300', U'\U0001F30D', U'\U0001F310', U'\U0001F39E', U'\U0001F3A8', U'\U0001F3AC',
    U'\U0001F3AF', U'\U0001F3F0', U'\U0001F4A5', U'\U0001F4A7', U'\U0001F4BE', U'\U0001F4C2',
    U'\U0001F4CA', U'\U0001F4CF', U'\U0001F4D0', U'\U0001F4E6', U'\U0001F4F7', U'\U0001F501',
    U'\U0001F525', U'\U0001F534', U'\U0001F5D1', U'\U0001F680',
};

// The first private-use character; pictograph i is drawn as PUA_BASE + i.
inline constexpr char16_t PUA_BASE = 0xE000;

// The private-use character standing for a known pictograph, or none.
std::optional<char16_t> pictograph_slot(char32_t c);

// The text as the toolkit must receive it: known pictographs become their
// private-use characters, U+FE0E and U+FE0F vanish, any other character
// above U+FFFF and every malformed byte sequence becomes U+FFFD, so the
// toolkit never guesses. Everything else is copied byte for byte.
std::string gui_text(std::string_view utf8);

// The characters of a UTF-8 text as the toolkit sees them after gui_text,
// for checks that every one of them has a glyph.
std::u16string gui_chars(std::string_view utf8);

}  // namespace quilm::gui
