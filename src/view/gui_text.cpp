// The pictograph rewrite at the toolkit boundary; see gui_text.hpp.
#include "view/gui_text.hpp"

#include <algorithm>

namespace quilm::gui {
namespace {

// Rewrites label text into what a toolkit with 16-bit characters can draw. Both public functions
// walk the input with decode, which advances the index itself, and pass each character through the
// same rules, so the glyph check in gui_chars sees the characters that gui_text sends. A malformed
// byte becomes U+FFFD in either. No state is kept between calls; the only shared data is the
// PICTOGRAPHS table, whose order fixes the private-use slots.
constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at `s[i]`; on a malformed one
// returns nothing and consumes one byte, the way a reader resynchronises.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0)
        len = 2, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        len = 3, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        len = 4, c = b0 & 0x07, min = 0x10000;
    // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
    // must not be read past it. Only one byte is consumed, so E2 82 at the end yields two
    // replacement characters.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return std::nullopt;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values
    // past U+10FFFF are refused too.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return c;
}

// Writes three bytes at most, so `c` must not exceed U+FFFF; callers pass a char16_t or U+FFFD.
// PUA_BASE comes out as EE 80 80.
void encode(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character the toolkit gets for `c`, or none when it is dropped.
std::optional<char16_t> toolkit_char(char32_t c) {
    if (c == 0xFE0E || c == 0xFE0F) return std::nullopt;
    if (c <= 0xFFFF) return static_cast<char16_t>(c);
    return pictograph_slot(c).value_or(static_cast<char16_t>(REPLACEMENT));
}

}  // namespace

std::optional<char16_t> pictograph_slot(char32_t c) {
    const auto it = std::find(PICTOGRAPHS.begin(), PICTOGRAPHS.end(), c);
    if (it == PICTOGRAPHS.end()) return std::nullopt;
    // The slot is the table index: U+1F30D is entry 1 and becomes U+E001. Reordering the table
    // moves every later glyph.
    return static_cast<char16_t>(PUA_BASE + (it - PICTOGRAPHS.begin()));
}

std::string gui_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const std::optional<char32_t> c = decode(utf8, i);
        if (!c) {
            encode(out, REPLACEMENT);
            continue;
        }
        if (*c < 0x80 || (*c <= 0xFFFF && *c != 0xFE0E && *c != 0xFE0F)) {
            // The original bytes are copied instead of being encoded again; decode has already
            // moved `i` past them.
            out.append(utf8.substr(start, i - start));
            continue;
        }
        if (const std::optional<char16_t> t = toolkit_char(*c)) encode(out, *t);
    }
    return out;
}

std::u16string gui_chars(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::optional<char32_t> c = decode(utf8, i);
        if (!c) {
            out.push_back(static_cast<char16_t>(REPLACEMENT));
            continue;
        }
        if (const std::optional<char16_t> t = toolkit_char(*c)) out.push_back(*t);
    }
    return out;
}

}  // namespace quilm::gui
