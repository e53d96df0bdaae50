// The blueprint text: the exact bytes the writer produces, the reader's
// header rules as a table of accepted and rejected texts, its lenient cells,
// and names with line breaks, which must not make a saved design unreadable.
#include "scene/blueprint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilm {
namespace {

// Joins the three header lines without checking them, so cases can pass malformed sizes. The final
// LF lets a test append cell rows directly. The magic is the first 11 characters, which the
// replace(0, 11, ...) cases rely on.
std::string header(const std::string& name, const std::string& size) {
    return "QUILM_BP_V1\nname=" + name + "\nsize=" + size + "\n";
}

TEST(BlueprintText, WriterProducesTheExactText) {
    auto bp = PixelBlueprint::new_empty("Plate A", 8, 2);
    EXPECT_EQ(bp.height, 8u);  // clamped
    // Unequal sides make a swapped width and height show up in both the size line and the row
    // lengths.
    bp = PixelBlueprint::new_empty("Plate A", 9, 8);
    bp.set(0, 0, MaterialId{mat::RHA});
    bp.set(8, 0, MaterialId{mat::UHMWPE});
    bp.set(3, 7, MaterialId{mat::COMPB});
    std::string want = "QUILM_BP_V1\nname=Plate A\nsize=9x8\nRHA . . . . . . . UHMWPE\n";
    // Rows 1 to 6 hold no paint, yet each is written in full: nine dots with single blanks between
    // them and none before the LF.
    for (int y = 1; y < 7; ++y) want += ". . . . . . . . .\n";
    want += ". . . COMPB . . . . .\n";
    EXPECT_EQ(bp.serialize_text(), want);
}

TEST(BlueprintText, HeaderRules) {
    // The defaults describe an unnamed grid of the minimum size, so a case spells out only what
    // differs. For rejected texts they are never compared.
    struct Case {
        const char* what;
        std::string text;
        bool reads;
        std::string name = "";
        std::size_t width = 8, height = 8;
    };
    // Numbers are parsed before they are clamped: 18446744073709551615 still fits in 64 bits and
    // becomes 320, while one more overflows and rejects the text. A CR is dropped only as part of
    // a CRLF, so "8x8\r" at the end of the text leaves a stray character in the height.
    const std::vector<Case> cases = {
        {"bare header", header("", "8x8"), true},
        {"header without final LF", "QUILM_BP_V1\nname=\nsize=8x8", true},
        {"CRLF line ends", "QUILM_BP_V1\r\nname=a b\r\nsize=10x9\r\n", true, "a b", 10, 9},
        {"blanks around magic", " \tQUILM_BP_V1 \t\nname=\nsize=8x8\n", true},
        {"no-break space around magic", "\xC2\xA0QUILM_BP_V1\xE3\x80\x80\nname=\nsize=8x8\n", true},
        {"spaces in name kept", header("  Rod 1  ", "8x8"), true, "  Rod 1  "},
        {"CR inside name kept", "QUILM_BP_V1\nname=a\rb\nsize=8x8\n", true, "a\rb"},
        {"plus signs", header("", "+12x+30"), true, "", 12, 30},
        {"leading zeros", header("", "0012x008"), true, "", 12, 8},
        {"small size clamped", header("", "4x4"), true},
        {"big size clamped", header("", "400x99999"), true, "", 320, 320},
        {"largest u64", header("", "18446744073709551615x8"), true, "", 320, 8},
        {"u64 overflow", header("", "18446744073709551616x8"), false},
        {"huge number", header("", "8x99999999999999999999999"), false},
        {"empty text", "", false},
        {"magic only", "QUILM_BP_V1\n", false},
        {"no size line", "QUILM_BP_V1\nname=x\n", false},
        {"wrong magic", header("", "8x8").replace(0, 11, "QUILM_BP_V2"), false},
        {"lower-case magic", header("", "8x8").replace(0, 11, "quilm_bp_v1"), false},
        {"magic with junk", "QUILM_BP_V1 x\nname=\nsize=8x8\n", false},
        {"upper-case Name", "QUILM_BP_V1\nName=\nsize=8x8\n", false},
        {"space before name", "QUILM_BP_V1\n name=\nsize=8x8\n", false},
        {"name line missing", "QUILM_BP_V1\nsize=8x8\nname=\n", false},
        {"upper-case Size", "QUILM_BP_V1\nname=\nSize=8x8\n", false},
        {"space after height", header("", "8x8 "), false},
        {"space before width", header("", " 8x8"), false},
        {"tab between", header("", "8\tx8"), false},
        {"upper-case X", header("", "8X8"), false},
        {"third number", header("", "8x8x8"), false},
        {"no x", header("", "88"), false},
        {"empty width", header("", "x8"), false},
        {"empty height", header("", "8x"), false},
        {"plus only", header("", "+x8"), false},
        {"double plus", header("", "++8x8"), false},
        {"minus", header("", "-8x8"), false},
        {"decimal point", header("", "8.0x8"), false},
        {"CR ends size line without LF", "QUILM_BP_V1\nname=\nsize=8x8\r", false},
        {"lone CR line ends", "QUILM_BP_V1\rname=\rsize=8x8\r", false},
    };
    for (const Case& c : cases) {
        const auto bp = PixelBlueprint::deserialize_text(c.text);
        ASSERT_EQ(bp.has_value(), c.reads) << c.what;
        if (!bp) continue;
        EXPECT_EQ(bp->name, c.name) << c.what;
        EXPECT_EQ(bp->width, c.width) << c.what;
        EXPECT_EQ(bp->height, c.height) << c.what;
        EXPECT_EQ(bp->cells.size(), c.width * c.height) << c.what;
        // No case has text after its size line, so each accepted one must give a full-sized grid
        // of empty cells.
        EXPECT_FALSE(bp->occupied_bounds().has_value()) << c.what;
    }
}

TEST(BlueprintText, CellTokensAreLenient) {
    std::string text = header("", "8x8");
    // A token that names no material still takes up its column, which is why COMPB lands in column
    // 4.
    text += "RHA rha XX . COMPB\n";              // unknown and wrong-case codes are empty
    // Runs of blanks count as one separator and leading ones add no token, so the five codes fill
    // columns 0 to 4.
    text += "\tCU\tAL\vTI\xC2\xA0PB  WHA \r\n";  // any Unicode blank separates
    // The blank line uses up row 2, so the DU line below it fills row 3.
    text += "\n";                                // a blank line is an empty row
    text += "DU DU DU DU DU DU DU DU DU DU\n";   // extra tokens are ignored
    text += "R\xC3\xA9 \xFF\xFE ICE\n";          // non-code bytes, even malformed, are empty
    text += "GLASS\n";
    const auto bp = PixelBlueprint::deserialize_text(text);
    ASSERT_TRUE(bp);
    auto want = PixelBlueprint::new_empty("", 8, 8);
    want.set(0, 0, MaterialId{mat::RHA});
    want.set(4, 0, MaterialId{mat::COMPB});
    want.set(0, 1, MaterialId{mat::CU});
    want.set(1, 1, MaterialId{mat::AL});
    want.set(2, 1, MaterialId{mat::TI});
    want.set(3, 1, MaterialId{mat::PB});
    want.set(4, 1, MaterialId{mat::WHA});
    for (int x = 0; x < 8; ++x) want.set(x, 3, MaterialId{mat::DU});
    want.set(2, 4, MaterialId{mat::ICE});
    want.set(0, 5, MaterialId{mat::GLASS});
    // Comparing whole blueprints also proves that the cells not set above, including rows 6 and 7
    // that the text lacks, came back empty.
    EXPECT_EQ(*bp, want);
}

TEST(BlueprintText, CellsFollowTheClampedSize) {
    // A 4 x 4 grid lands in the top-left corner of the 8 x 8 minimum, and
    // rows past the clamped height are ignored.
    std::string small = header("", "4x4");
    // Twelve rows are offered under a declared height of 4. The clamped height of 8 is what limits
    // reading, so rows 0 to 7 are painted and the bounds end at y = 7.
    for (int y = 0; y < 12; ++y) small += "RHA RHA RHA RHA\n";
    const auto a = PixelBlueprint::deserialize_text(small);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->occupied_bounds(), (CellBounds{0, 0, 3, 7}));

    // 400 x 400 reads 320 tokens of each of the first 320 rows.
    std::string big = header("", "400x400");
    std::string row;
    for (int x = 0; x < 400; ++x) row += x ? " CU" : "CU";
    for (int y = 0; y < 400; ++y) big += row + "\n";
    const auto b = PixelBlueprint::deserialize_text(big);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width, 320u);
    EXPECT_EQ(b->height, 320u);
    // ASSERT stops at the first wrong cell; EXPECT could report up to 102400 failures.
    for (MaterialId c : b->cells) ASSERT_EQ(c, MaterialId{mat::CU});

    // A short text leaves the missing rows empty.
    const auto c = PixelBlueprint::deserialize_text(header("", "8x8") + "AL\nAL");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->occupied_bounds(), (CellBounds{0, 0, 0, 1}));
}

TEST(BlueprintText, RoundTripKeepsEveryCellAndMaterial) {
    auto bp = PixelBlueprint::new_empty(" Mixed  panel=2x3 ", 37, 11);
    // The 407 cells cover ids 0 to 33 in full: 7 and 34 share no factor, so the emptied cells
    // never remove an id entirely. As 37 is not a multiple of 34, each row starts three ids
    // further on, and a shifted row would be noticed.
    for (std::size_t i = 0; i < bp.cells.size(); ++i)
        bp.cells[i] =
            i % 7 == 0 ? blueprint_cell_empty : MaterialId{static_cast<std::uint8_t>(i % 34)};
    const auto back = PixelBlueprint::deserialize_text(bp.serialize_text());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bp);

    // CRLF copies of a saved file read the same.
    std::string crlf;
    for (char ch : bp.serialize_text()) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    // An optional without a value never equals a blueprint, so this also fails if the text is
    // rejected.
    EXPECT_EQ(PixelBlueprint::deserialize_text(crlf), bp);
}

TEST(BlueprintText, LineBreaksInNamesAreWrittenAsBlanks) {
    // Covers a lone LF, a CRLF and a trailing CR. Each character becomes one blank, so the CRLF
    // turns into two. Written raw, the first LF would end the name line and put "lines" where the
    // size line must stand.
    auto bp = PixelBlueprint::new_empty("two\nlines\r\nthree\r", 8, 8);
    bp.set(2, 5, MaterialId{mat::FUZE});
    const std::string text = bp.serialize_text();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("QUILM_BP_V1\nname=two lines  three \nsize=8x8\n", 0), 0u);
    const auto back = PixelBlueprint::deserialize_text(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "two lines  three ");
    // Only the cells are compared, because the name comes back with blanks and the blueprints as a
    // whole differ.
    EXPECT_EQ(back->cells, bp.cells);
}

TEST(BlueprintText, OutOfTableIdsAreWrittenAsEmpty) {
    auto bp = PixelBlueprint::new_empty("", 8, 8);
    // Ids are stored straight into the cell list. 34 is the first past those the round trip above
    // preserves, and 200 lies far beyond it.
    bp.cells[0] = MaterialId{34};
    bp.cells[1] = MaterialId{200};
    const auto back = PixelBlueprint::deserialize_text(bp.serialize_text());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->occupied_bounds().has_value());
}

}  // namespace
}  // namespace quilm
