// Export prefixes: the character walk, the two lengths and the fallback.
#include "record/export_names.hpp"

#include <gtest/gtest.h>

namespace quilm {
namespace {

// A character that is neither letter nor digit becomes one underscore, and runs are kept, as in
// "13__Empty". Underscores at both ends are dropped: with a limit of 3, the omega and two stray
// bytes give "Ω__", which is trimmed to "Ω".
TEST(ExportNames, PrefixesKeepLettersAndDigitsOfAnyScript) {
    const struct {
        std::string name;
        std::size_t max_chars;
        std::string prefix;
    } cases[] = {
        {"13. Empty Continuum Space", 28, "13__Empty_Continuum_Space"},
        {"13. Empty Continuum Space", 24, "13__Empty_Continuum_Spac"},
        {"\u00b1Tank-Hull", 28, "Tank_Hull"},
        {"../../etc/passwd", 28, "etc_passwd"},
        {"Броня Ü 装甲", 28, "Броня_Ü_装甲"},
        {"Ω\xff\xfe"
         "x",
         3, "Ω"},  // stray bytes are one character each
        {"a😀b", 28, "a_b"},
        {"!!!", 24, ""},
        {"", 24, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(export_prefix(c.name, c.max_chars), c.prefix) << c.name;
    EXPECT_EQ(bake::safe_prefix("13. Empty Continuum Space"), "13__Empty_Continuum_Space");
    // The bake prefix never comes out empty here: where export_prefix gives an empty string, it
    // falls back to a fixed word.
    EXPECT_EQ(bake::safe_prefix("?!.,"), "quilm");
    EXPECT_EQ(bake::safe_prefix(std::string(40, 'a')), std::string(28, 'a'));
    EXPECT_GT(unix_seconds_now(), 1'700'000'000u);
}

}  // namespace
}  // namespace quilm
