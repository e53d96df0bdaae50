// UTF-8 aware white-space scanning, lossy decoding and strict decimal parsing
// for the readers.
#include "common/text.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace quilm {

namespace {

// Length in bytes of a white-space code point that starts at `pos`, or 0.
// Only well-formed sequences decode; a stray byte is simply not white space,
// so malformed text splits and trims as if it were ordinary characters.
std::size_t whitespace_len(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return is_unicode_whitespace(b0) ? 1 : 0;
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else {
        // Four-byte sequences (U+10000 up) hold no white space.
        return 0;
    }
    if (pos + len > s.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms are not the character they spell.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800)) return 0;
    return is_unicode_whitespace(cp) ? len : 0;
}

// Length of the white-space code point that ends at `end` (exclusive), or 0.
std::size_t whitespace_len_before(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        if (whitespace_len(s, end - len) == len) return len;
    }
    return 0;
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineCursor cursor(text);
    while (const std::optional<std::string_view> line = cursor.next()) lines.push_back(*line);
    return lines;
}

std::optional<std::string_view> LineCursor::next() {
    if (rest_.empty()) return std::nullopt;
    const std::size_t lf = rest_.find('\n');
    std::string_view line = rest_.substr(0, lf);
    if (lf == std::string_view::npos) {
        rest_ = {};
        return line;
    }
    rest_.remove_prefix(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::uint64_t LineCursor::skip(std::uint64_t n) {
    // Runs of many short lines are passed by counting their LFs a block at a
    // time instead of stopping at each. A block holds no more LFs than
    // bytes, so while more lines than that are left it never takes too
    // many; a line it cuts in two is counted once, by the LF that ends it.
    constexpr std::size_t BLOCK = 4096;
    std::uint64_t skipped = 0;
    while (n - skipped > BLOCK && rest_.size() > BLOCK) {
        skipped +=
            static_cast<std::uint64_t>(std::count(rest_.begin(), rest_.begin() + BLOCK, '\n'));
        rest_.remove_prefix(BLOCK);
    }
    while (skipped < n && next()) ++skipped;
    return skipped;
}

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = whitespace_len(text, begin);
        if (len == 0) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t len = whitespace_len_before(text, end);
        if (len == 0) break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_whitespace(std::string_view text, std::size_t max_pieces) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    std::size_t piece_start = std::string_view::npos;
    while (pos < text.size() && pieces.size() < max_pieces) {
        const std::size_t len = whitespace_len(text, pos);
        if (len > 0) {
            if (piece_start != std::string_view::npos) {
                pieces.push_back(text.substr(piece_start, pos - piece_start));
                piece_start = std::string_view::npos;
            }
            pos += len;
        } else {
            if (piece_start == std::string_view::npos) piece_start = pos;
            ++pos;
        }
    }
    if (piece_start != std::string_view::npos && pieces.size() < max_pieces)
        pieces.push_back(text.substr(piece_start));
    return pieces;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t MAX = ~std::uint64_t{0};
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        if (value > (MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    const std::size_t len = b0 < 0x80           ? 1
                            : (b0 >> 5) == 0x6  ? 2
                            : (b0 >> 4) == 0xE  ? 3
                            : (b0 >> 3) == 0x1E ? 4
                                                : 0;
    if (len == 0 || pos + len > s.size() || !is_valid_utf8(s.substr(pos, len))) return 0;
    static constexpr unsigned char LEAD_MASK[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    cp = b0 & LEAD_MASK[len];
    for (std::size_t i = 1; i < len; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    return len;
}

namespace {

// Bytes of the invalid sequence at `pos`: the longest prefix of a
// well-formed sequence there, or the one stray byte.
std::size_t invalid_run(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t len = 1;
    while (len <= need && pos + len < s.size()) {
        const auto b = static_cast<unsigned char>(s[pos + len]);
        if (b < lo || b > hi) break;
        lo = 0x80;
        hi = 0xBF;
        ++len;
    }
    return len;
}

}  // namespace

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(s, pos, cp);
        if (len > 0) {
            out.append(s.substr(pos, len));
            pos += len;
        } else {
            out.append("\xEF\xBF\xBD");
            pos += invalid_run(s, pos);
        }
    }
    return out;
}

std::string escape_for_display(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Keep a whole well-formed sequence; a stray byte is shown by value.
            char32_t cp = 0;
            if (const std::size_t len = decode_utf8(text, i, cp); len > 0) {
                out.append(text.substr(i, len));
                i += len;
                continue;
            }
        }
        switch (c) {
            case '\\':
                out.append("\\\\");
                break;
            case '"':
                out.append("\\\"");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\0':
                out.append("\\0");
                break;
            default:
                if (c < 0x20 || c == 0x7F || c >= 0x80) {
                    out.append("\\x").push_back(HEX[c >> 4]);
                    out.push_back(HEX[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    return out;
}

std::string printf_string(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

}  // namespace quilm
