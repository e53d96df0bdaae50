// Line, white-space and number scanning shared by the text file readers,
// and the one printf-to-string the labels share.
// The readers are strict about structure, so each helper has one exact
// meaning: lines split at LF with a CR before it dropped, white space as
// Unicode defines it (files come from other editors and may carry tabs or
// no-break spaces), and unsigned numbers that reject anything but digits
// instead of stopping at the first stray character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilm {

// True for the code points with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Lines of a text split at LF; a CR directly before the LF goes with it. A
// last line without LF still counts, a final LF opens no empty line, and an
// empty text has no lines. A CR anywhere else stays in its line.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines of split_lines one at a time, for readers that use only some of
// them: a view per line of a whole file costs 16 times the file when the
// lines are empty. Nothing is looked at before it is asked for, and a copy
// of a cursor reads on from where the original stands.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : rest_(text) {}

    // The next line, or nothing once the text is used up.
    std::optional<std::string_view> next();
    // Passes over up to `n` lines and says how many there were.
    std::uint64_t skip(std::uint64_t n);
    // The text not read yet.
    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
};

// The text without Unicode white space at either end. Bytes that do not
// decode as UTF-8 are never white space.
std::string_view trim_whitespace(std::string_view text);

// The non-empty pieces of a text between runs of Unicode white space; only
// the first `max_pieces` of them, the text after the last one taken is not
// scanned, so a reader that needs a few pieces of a long line pays for those.
std::vector<std::string_view> split_whitespace(std::string_view text,
                                               std::size_t max_pieces = SIZE_MAX);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// Length of the well-formed UTF-8 sequence starting at byte `pos` (below
// the text's size), with its code point in `cp`; 0 for a byte that starts
// none (a stray continuation byte, a truncated or overlong sequence).
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& cp);

// The text as UTF-8 with every invalid sequence replaced by U+FFFD, one for
// each maximal prefix of a well-formed sequence (or single stray byte): the
// usual lossy decoding, so a name repaired here reads the same in any
// other program that decodes it leniently. Valid text comes back as it is.
std::string lossy_utf8(std::string_view text);

// True for code points that are letters or digits of the common scripts
// (Unicode Alphabetic or Numeric), the characters a file name made from
// user text may keep.
bool is_unicode_alphanumeric(char32_t c);

// The text as it can be shown on one line: printable characters and
// well-formed UTF-8 stay, a backslash and a double quote are escaped, line
// breaks, tabs and NUL become \n, \r, \t and \0, and every other control
// or stray byte becomes \xNN. A name echoed in a message must not break the
// message or hide what the user typed.
std::string escape_for_display(std::string_view text);

// An unsigned decimal: one optional '+', then one or more ASCII digits and
// nothing else, with a value that fits in 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view text);

// printf into a string of exactly the length it needs. Labels print their
// numbers with it in the "C" locale the program runs in, so the decimal
// mark is always a point.
[[gnu::format(printf, 1, 2)]] std::string printf_string(const char* fmt, ...);

}  // namespace quilm
