// UTF-16 text from the toolkit's 16-bit glyph runs written out as UTF-8,
// for test logs and the texts tests compare. The toolkit's characters stop
// at U+FFFF, so no surrogate pairs reach here.
#pragma once

#include <string>
#include <string_view>

namespace quilm::testing {

inline void append_utf8(std::string& out, std::u16string_view s) {
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

}  // namespace quilm::testing
