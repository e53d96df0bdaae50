// Painting primitives of the blueprint grid: clipping, mirror images, the
// rounding of line steps, the ellipse bands and the occupied box.
#include "scene/blueprint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace quilm {
namespace {

using Cell = std::pair<int, int>;
const MaterialId RHA{mat::RHA};

std::set<Cell> painted(const PixelBlueprint& bp) {
    std::set<Cell> out;
    for (int y = 0; y < static_cast<int>(bp.height); ++y)
        for (int x = 0; x < static_cast<int>(bp.width); ++x)
            if (bp.get(x, y) != blueprint_cell_empty) out.insert({x, y});
    return out;
}

// Per row of the grid, the first and last painted column and the count, for
// rows that hold any paint.
struct RowSpan {
    int y, first, last, count;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};
std::vector<RowSpan> row_spans(const PixelBlueprint& bp) {
    std::vector<RowSpan> out;
    for (int y = 0; y < static_cast<int>(bp.height); ++y) {
        RowSpan s{y, -1, -1, 0};
        for (int x = 0; x < static_cast<int>(bp.width); ++x) {
            if (bp.get(x, y) == blueprint_cell_empty) continue;
            if (s.first < 0) s.first = x;
            s.last = x;
            ++s.count;
        }
        if (s.count > 0) out.push_back(s);
    }
    return out;
}

TEST(PixelBlueprint, NewEmptyClampsEachSideAndStartsEmpty) {
    const auto bp = PixelBlueprint::new_empty("probe", 5, 1000);
    EXPECT_EQ(bp.width, 8u);
    EXPECT_EQ(bp.height, 320u);
    ASSERT_EQ(bp.cells.size(), 2560u);
    for (MaterialId c : bp.cells) EXPECT_EQ(c, blueprint_cell_empty);
    EXPECT_EQ(bp.name, "probe");
    EXPECT_EQ(PixelBlueprint::new_empty("", 0, 320).width, 8u);
    EXPECT_EQ(PixelBlueprint::new_empty("", 321, 9).width, 320u);
    EXPECT_EQ(PixelBlueprint::new_empty("", 123, 9).width, 123u);
    // A default blueprint keeps the size bounds and the cell-count invariant.
    const PixelBlueprint d;
    EXPECT_EQ(d.cells.size(), d.width * d.height);
    EXPECT_EQ(d, PixelBlueprint::new_empty("", 8, 8));
}

TEST(PixelBlueprint, ReadsAndWritesOutsideTheGridAreInert) {
    auto bp = PixelBlueprint::new_empty("", 10, 8);
    const auto before = bp;
    const int MAX = std::numeric_limits<std::int32_t>::max();
    const int MIN = std::numeric_limits<std::int32_t>::min();
    for (Cell c : {Cell{-1, 0}, {0, -1}, {10, 0}, {0, 8}, {MIN, MIN}, {MAX, MAX}}) {
        bp.set(c.first, c.second, RHA);
        for (auto s : {SymmetryMode::None, SymmetryMode::TopBottom, SymmetryMode::LeftRight,
                       SymmetryMode::Both})
            bp.set_sym(c.first, c.second, RHA, s);
        EXPECT_EQ(bp.get(c.first, c.second), blueprint_cell_empty);
    }
    EXPECT_EQ(bp, before);
    bp.set(9, 7, RHA);
    EXPECT_EQ(bp.get(9, 7), RHA);
    EXPECT_EQ(bp.cells[7 * 10 + 9], RHA);
}

TEST(PixelBlueprint, SetSymWritesTheMirrorImages) {
    struct Case {
        SymmetryMode mode;
        Cell at;
        std::set<Cell> want;
    };
    const std::vector<Case> cases = {
        {SymmetryMode::None, {2, 0}, {{2, 0}}},
        {SymmetryMode::TopBottom, {2, 0}, {{2, 0}, {2, 7}}},
        {SymmetryMode::LeftRight, {2, 0}, {{2, 0}, {5, 0}}},
        {SymmetryMode::Both, {2, 0}, {{2, 0}, {2, 7}, {5, 0}, {5, 7}}},
        {SymmetryMode::LeftRight, {-1, 3}, {}},  // image (8, 3) is off the grid too
        {SymmetryMode::Both, {3, 3}, {{3, 3}, {4, 3}, {3, 4}, {4, 4}}},
    };
    for (const Case& c : cases) {
        auto bp = PixelBlueprint::new_empty("", 8, 8);
        bp.set_sym(c.at.first, c.at.second, RHA, c.mode);
        EXPECT_EQ(painted(bp), c.want) << static_cast<int>(c.mode);
    }
}

TEST(PixelBlueprint, LineStepsRoundHalvesAwayFromZero) {
    struct Case {
        Cell a, b;
        std::set<Cell> want;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{0, 0}, {1, 2}, {{0, 0}, {1, 1}, {1, 2}}},
        {{0, 0}, {-1, 2}, {{0, 0}}},  // (-1, 1) and (-1, 2) are off the grid
        {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {{4, 4}, {4, 4}, {{4, 4}}},
    };
    for (const Case& c : cases) {
        auto bp = PixelBlueprint::new_empty("", 8, 8);
        bp.paint_line(c.a.first, c.a.second, c.b.first, c.b.second, 0, RHA, SymmetryMode::None);
        EXPECT_EQ(painted(bp), c.want) << c.b.first << "," << c.b.second;
    }
}

TEST(PixelBlueprint, BrushIsADiscAndNonPositiveRadiusIsOneCell) {
    for (auto [radius, cells] : {std::pair{-3, 1u}, {0, 1u}, {1, 5u}, {2, 13u}, {3, 29u}}) {
        auto bp = PixelBlueprint::new_empty("", 16, 16);
        bp.paint_line(8, 8, 8, 8, radius, RHA, SymmetryMode::None);
        EXPECT_EQ(painted(bp).size(), cells) << radius;
    }
    // A stamp on the corner is clipped cell by cell.
    auto bp = PixelBlueprint::new_empty("", 16, 16);
    bp.paint_line(0, 0, 0, 0, 2, RHA, SymmetryMode::None);
    EXPECT_EQ(painted(bp), (std::set<Cell>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}));
}

// Strokes whose ends lie far outside the grid paint exactly the part that
// crosses it, and do so without walking every step of the stroke.
TEST(PixelBlueprint, FarReachingStrokesPaintOnlyTheirCrossing) {
    const int MAX = std::numeric_limits<std::int32_t>::max();
    const int MIN = std::numeric_limits<std::int32_t>::min();
    auto bp = PixelBlueprint::new_empty("", 8, 8);
    bp.paint_line(-1000000, 3, 1000000, 3, 0, RHA, SymmetryMode::None);
    EXPECT_EQ(row_spans(bp), (std::vector<RowSpan>{{3, 0, 7, 8}}));
    // Four billion steps; single precision cannot land on every cell then,
    // but the walk must still finish at once and stay on its row.
    auto wide = PixelBlueprint::new_empty("", 8, 8);
    wide.paint_line(MIN, 3, MAX, 3, 2, RHA, SymmetryMode::None);
    for (auto [x, y] : painted(wide)) EXPECT_LE(std::abs(y - 3), 2);

    // The same crossing, reached through a walk that covers every step.
    auto far = PixelBlueprint::new_empty("", 16, 16);
    far.paint_line(-40, -10, 60, 30, 2, RHA, SymmetryMode::Both);
    std::set<Cell> slow;
    for (int i = 0; i <= 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        const int px = -40 + static_cast<int>(std::round(t * 100.0f));
        const int py = -10 + static_cast<int>(std::round(t * 40.0f));
        for (int j = -2; j <= 2; ++j)
            for (int k = -2; k <= 2; ++k)
                if (j * j + k * k <= 4 && px + k >= 0 && px + k < 16 && py + j >= 0 && py + j < 16)
                    for (Cell m : {Cell{px + k, py + j},
                                   {15 - px - k, py + j},
                                   {px + k, 15 - py - j},
                                   {15 - px - k, 15 - py - j}})
                        slow.insert(m);
    }
    EXPECT_EQ(painted(far), slow);

    // So long that single precision repeats points: every step walked by
    // hand still gives the same cells.
    auto coarse = PixelBlueprint::new_empty("", 8, 8);
    coarse.paint_line(-20000000, 2, 20000000, 5, 0, RHA, SymmetryMode::None);
    std::set<Cell> walked;
    for (int i = 0; i <= 40000000; ++i) {
        const float t = static_cast<float>(i) / 40000000.0f;
        const int px = -20000000 + static_cast<int>(std::round(t * 40000000.0f));
        const int py = 2 + static_cast<int>(std::round(t * 3.0f));
        if (px >= 0 && px < 8) walked.insert({px, py});
    }
    EXPECT_FALSE(walked.empty());
    EXPECT_EQ(painted(coarse), walked);

    auto none = PixelBlueprint::new_empty("", 8, 8);
    none.paint_line(MIN, MIN, MAX, MIN, MAX, RHA, SymmetryMode::Both);
    none.paint_line(MIN, -5, MIN, MAX, 3, RHA, SymmetryMode::None);
    EXPECT_TRUE(painted(none).empty());
    // A huge radius fills the grid without enumerating its disc.
    none.paint_line(3, 3, 3, 3, MAX, RHA, SymmetryMode::None);
    EXPECT_EQ(painted(none).size(), 64u);
}

TEST(PixelBlueprint, EllipseFilledAndHollowBands) {
    auto filled = PixelBlueprint::new_empty("", 16, 16);
    filled.paint_ellipse(10, 6, 0, 0, true, 1, RHA, SymmetryMode::None);  // corners reversed
    EXPECT_EQ(row_spans(filled), (std::vector<RowSpan>{{0, 4, 6, 3},
                                                       {1, 2, 8, 7},
                                                       {2, 1, 9, 9},
                                                       {3, 0, 10, 11},
                                                       {4, 1, 9, 9},
                                                       {5, 2, 8, 7},
                                                       {6, 4, 6, 3}}));

    auto hollow = PixelBlueprint::new_empty("", 16, 16);
    hollow.paint_ellipse(0, 0, 10, 6, false, 1, RHA, SymmetryMode::None);
    const auto spans = row_spans(hollow);
    ASSERT_EQ(spans.size(), 7u);
    EXPECT_EQ(spans[1], (RowSpan{1, 2, 8, 7}));
    EXPECT_EQ(spans[5], (RowSpan{5, 2, 8, 7}));
    std::set<int> row3;
    for (int x = 0; x < 16; ++x)
        if (hollow.get(x, 3) != blueprint_cell_empty) row3.insert(x);
    EXPECT_EQ(row3, (std::set<int>{0, 1, 9, 10}));

    // Too thin for a ring (rx' = 0, and a thickness below 1 counting as 1):
    // drawn filled, the same as asking for a filled one.
    for (int thickness : {1, 0, -4}) {
        auto thin = PixelBlueprint::new_empty("", 8, 8);
        auto full = thin;
        thin.paint_ellipse(2, 0, 3, 7, false, thickness, RHA, SymmetryMode::None);
        full.paint_ellipse(2, 0, 3, 7, true, 1, RHA, SymmetryMode::None);
        EXPECT_EQ(thin, full) << thickness;
        EXPECT_FALSE(painted(thin).empty());
    }

    // A degenerate box is a one-cell strip.
    auto strip = PixelBlueprint::new_empty("", 8, 8);
    strip.paint_ellipse(3, 1, 3, 6, false, 1, RHA, SymmetryMode::None);
    EXPECT_EQ(row_spans(strip).size(), 6u);
    EXPECT_EQ(painted(strip).size(), 6u);
}

TEST(PixelBlueprint, EllipseReachingPastTheGridIsClippedAndMirrored) {
    const int MAX = std::numeric_limits<std::int32_t>::max();
    const int MIN = std::numeric_limits<std::int32_t>::min();
    auto bp = PixelBlueprint::new_empty("", 8, 8);
    bp.paint_ellipse(MIN, MIN, MAX, MAX, false, 3, RHA, SymmetryMode::Both);
    EXPECT_TRUE(painted(bp).empty());  // the grid sits deep inside the ring's hole

    auto big = PixelBlueprint::new_empty("", 8, 8);
    big.paint_ellipse(-8, -8, 15, 15, true, 1, RHA, SymmetryMode::None);
    EXPECT_EQ(painted(big).size(), 64u);

    auto half = PixelBlueprint::new_empty("", 12, 12);
    half.paint_ellipse(-6, 0, 6, 8, true, 1, RHA, SymmetryMode::LeftRight);
    for (auto [x, y] : painted(half)) EXPECT_NE(half.get(11 - x, y), blueprint_cell_empty);
    EXPECT_NE(half.get(11, 4), blueprint_cell_empty);
}

TEST(PixelBlueprint, OccupiedBounds) {
    auto bp = PixelBlueprint::new_empty("", 20, 10);
    EXPECT_FALSE(bp.occupied_bounds().has_value());
    bp.set(7, 4, RHA);
    EXPECT_EQ(bp.occupied_bounds(), (CellBounds{7, 4, 7, 4}));
    bp.set(19, 2, MaterialId{mat::CU});
    bp.set(3, 9, MaterialId{mat::AL});
    EXPECT_EQ(bp.occupied_bounds(), (CellBounds{3, 2, 19, 9}));
    // Erasing is painting with the empty cell.
    bp.paint_line(0, 0, 19, 9, 3, blueprint_cell_empty, SymmetryMode::None);
    bp.paint_line(0, 9, 19, 0, 3, blueprint_cell_empty, SymmetryMode::None);
    bp.set(7, 4, blueprint_cell_empty);
    bp.set(19, 2, blueprint_cell_empty);
    bp.set(3, 9, blueprint_cell_empty);
    EXPECT_FALSE(bp.occupied_bounds().has_value());
}

TEST(PixelBlueprint, OccupiedBoundsOfAShortCellListStopsAtItsEnd) {
    // A design from a file may list fewer cells than its grid: the missing
    // ones are empty, and the scan never reads past the list (the sanitizer
    // build catches a read past it).
    auto bp = PixelBlueprint::new_empty("", 20, 10);
    bp.set(2, 1, RHA);
    bp.set(18, 6, RHA);
    bp.cells.resize(20 * 3);  // rows 0 to 2 only
    bp.cells.shrink_to_fit();
    EXPECT_EQ(bp.occupied_bounds(), (CellBounds{2, 1, 2, 1}));
    bp.cells.clear();
    bp.cells.shrink_to_fit();
    EXPECT_FALSE(bp.occupied_bounds().has_value());
}

TEST(PixelBlueprint, CellsAShortListLacksReadEmptyAndWritesFillTheGridFirst) {
    auto bp = PixelBlueprint::new_empty("", 20, 10);
    bp.set(2, 1, RHA);
    bp.set(18, 6, RHA);
    bp.cells.resize(20 * 3);  // rows 0 to 2 only
    bp.cells.shrink_to_fit();
    EXPECT_EQ(bp.get(2, 1), RHA);
    EXPECT_EQ(bp.get(18, 6), blueprint_cell_empty);
    EXPECT_EQ(bp.get(19, 9), blueprint_cell_empty);
    EXPECT_EQ(bp.grid_cells().size(), 60u);

    // A write past the list first makes the list whole, the missing cells
    // empty; one inside leaves its length alone.
    auto written = bp;
    written.set(0, 0, RHA);
    EXPECT_EQ(written.cells.size(), 60u);
    written.set(5, 8, MaterialId{mat::CU});
    ASSERT_EQ(written.cells.size(), 200u);
    EXPECT_EQ(painted(written), (std::set<Cell>{{0, 0}, {2, 1}, {5, 8}}));
    // So does a brush wide enough to cover the whole grid.
    auto flooded = bp;
    flooded.paint_line(10, 5, 10, 5, 40, RHA, SymmetryMode::None);
    EXPECT_EQ(flooded.cells.size(), 200u);
    EXPECT_EQ(painted(flooded).size(), 200u);

    // Entries past the grid belong to no cell.
    bp.complete_grid();
    bp.cells.push_back(RHA);
    EXPECT_EQ(bp.grid_cells().size(), 200u);
    EXPECT_EQ(bp.grid_cells().back(), blueprint_cell_empty);
    bp.complete_grid();
    EXPECT_EQ(bp.cells.size(), 200u);
}

}  // namespace
}  // namespace quilm
