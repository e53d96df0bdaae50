// Line splitting, Unicode white space and strict unsigned parsing that the
// file readers build on.
#include "common/text.hpp"

#include <gtest/gtest.h>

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
