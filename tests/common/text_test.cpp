// Line splitting, Unicode white space and strict unsigned parsing that the
// file readers build on.
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quilm {
namespace {

using Lines = std::vector<std::string_view>;

TEST(Text, SplitLines) {
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("\n"), Lines{""});
    EXPECT_EQ(split_lines("a\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(split_lines("a\r\n\r\nb\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\rb\r"), Lines{"a\rb\r"});
    EXPECT_EQ(split_lines("a\r\r\n"), Lines{"a\r"});  // only one CR goes with the LF
}

TEST(Text, LineCursorGivesTheLinesOneAtATime) {
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"x", {"x"}},                      // no final LF
        {"a\nb\r", {"a", "b\r"}},          // a CR without LF stays
        {"a\r\n\r\nb\n", {"a", "", "b"}},  // CRLF
        {"\r\n", {""}},
        {"a\r\r\n", {"a\r"}},
    };
    for (const Case& c : cases) {
        LineCursor cursor(c.text);
        Lines lines;
        while (const auto line = cursor.next()) lines.push_back(*line);
        EXPECT_EQ(lines, c.lines) << escape_for_display(c.text);
        EXPECT_EQ(split_lines(c.text), c.lines) << escape_for_display(c.text);
        EXPECT_EQ(cursor.next(), std::nullopt);
        EXPECT_EQ(cursor.rest(), "");
    }
}

TEST(Text, LineCursorReadsNoFurtherThanAsked) {
    LineCursor cursor("a\r\nb\n\nc\r\nd");
    EXPECT_EQ(cursor.next(), "a");
    EXPECT_EQ(cursor.rest(), "b\n\nc\r\nd");
    // A copy reads on from the same place without moving the original.
    LineCursor copy = cursor;
    EXPECT_EQ(copy.skip(2), 2u);
    EXPECT_EQ(copy.next(), "c");
    EXPECT_EQ(cursor.next(), "b");
    EXPECT_EQ(cursor.skip(0), 0u);
    // Skipping past the end says how many lines there were.
    EXPECT_EQ(cursor.skip(10), 3u);
    EXPECT_EQ(cursor.next(), std::nullopt);
    EXPECT_EQ(cursor.skip(1), 0u);
    EXPECT_EQ(LineCursor("").skip(~std::uint64_t{0}), 0u);
    EXPECT_EQ(LineCursor("\n\n\n").skip(~std::uint64_t{0}), 3u);
}

TEST(Text, LineCursorSkipsLongRunsOfLinesExactly) {
    // Empty lines, CRLF ends, and lines longer than any block the cursor
    // may pass at once, so runs are cut at every kind of place; the last
    // line has no LF.
    std::string text;
    for (int i = 0; i < 12000; ++i) {
        if (i % 1000 == 7) text += std::string(5000 + i, 'w');
        text += i % 3 == 0 ? "" : std::to_string(i);
        text += i % 5 == 0 ? "\r\n" : "\n";
    }
    text += "last";
    const Lines lines = split_lines(text);
    for (std::uint64_t n : {0, 1, 4095, 4096, 4097, 8191, 9000, 12000, 12001, 12002, 99999}) {
        LineCursor cursor(text);
        EXPECT_EQ(cursor.skip(n), std::min<std::uint64_t>(n, lines.size())) << n;
        const std::optional<std::string_view> next = cursor.next();
        if (n < lines.size()) {
            EXPECT_EQ(next, lines[n]) << n;
        } else {
            EXPECT_EQ(next, std::nullopt) << n;
        }
    }
}

TEST(Text, SplitWhitespaceStopsAfterTheWantedPieces) {
    struct Case {
        std::string text;
        std::size_t max;
        Lines pieces;
    };
    const Case cases[] = {
        {"a b c", 2, {"a", "b"}},
        {"a b c", 3, {"a", "b", "c"}},
        {"a b c", 9, {"a", "b", "c"}},
        {"  a \t b  ", 2, {"a", "b"}},
        {"a b", 0, {}},
        {"", 3, {}},
        {"   ", 1, {}},
        {"ab", 1, {"ab"}},
        {"a\u00A0b\u3000c", 2, {"a", "b"}},  // no-break and ideographic spaces
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_whitespace(c.text, c.max), c.pieces) << escape_for_display(c.text) << c.max;
        // The first pieces of the unbounded split, always.
        const Lines all = split_whitespace(c.text);
        EXPECT_EQ(c.pieces, Lines(all.begin(), all.begin() + std::min(c.max, all.size())));
    }
}

TEST(Text, UnicodeWhiteSpace) {
    // NEL, no-break space, ogham space, en quad, hair space, line and
    // paragraph separators, narrow no-break, math space, ideographic space.
    const std::string blanks =
        " \t\v\f\r\n\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A"
        "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
    EXPECT_EQ(trim_whitespace(blanks + "a b" + blanks), "a b");
    EXPECT_EQ(trim_whitespace(blanks), "");
    EXPECT_EQ(split_whitespace(blanks + "x" + blanks + "yz" + blanks), (Lines{"x", "yz"}));
    // Not white space: zero-width space, a lone NEL byte, an overlong space,
    // a truncated no-break space.
    for (std::string s : {"\xE2\x80\x8B", "\x85", "\xC0\xA0", "\xC2"})
        EXPECT_EQ(split_whitespace("a" + s + "b"), Lines{"a" + s + "b"}) << s.size();
    EXPECT_EQ(trim_whitespace("\xC2"), "\xC2");
}

TEST(Text, ParseU64) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    for (Case c : std::vector<Case>{{"0", 0},
                                    {"+7", 7},
                                    {"0010", 10},
                                    {"18446744073709551615", ~std::uint64_t{0}},
                                    {"18446744073709551616", std::nullopt},
                                    {"99999999999999999999", std::nullopt},
                                    {"", std::nullopt},
                                    {"+", std::nullopt},
                                    {"++1", std::nullopt},
                                    {"-1", std::nullopt},
                                    {" 1", std::nullopt},
                                    {"1 ", std::nullopt},
                                    {"1e3", std::nullopt},
                                    {"0x10", std::nullopt}})
        EXPECT_EQ(parse_u64(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quilm

namespace quilm {
namespace {

TEST(Utf8, WellFormedOnly) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},  // é € 😀
        {"\xff", false},
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe2\x82", false},          // truncated
        {"a\xc3", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace quilm
