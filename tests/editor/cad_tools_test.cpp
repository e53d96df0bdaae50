// The drawing tools' geometry without the GUI: brush stamps, hollow and
// filled rectangles and cones (wall thickness, tip direction), the flood
// fill's four-way rule, shapes dragged far past the grid, and the canvas
// image's colours.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "editor/cad_tools.hpp"
#include "editor_util.hpp"

namespace quilm {
namespace {

using test::CellSet;

const MaterialId RHA{mat::RHA}, CU{mat::CU};

TEST(Brush, RadiusZeroIsOneCellRadiusOneAPlusSign) {
    struct Case {
        int radius;
        CellSet want;
    };
    const Case cases[] = {
        {0, {{5, 5}}},
        {-3, {{5, 5}}},
        {1, {{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}},
    };
    for (const Case& c : cases) {
        PixelBlueprint bp = PixelBlueprint::new_empty("", 12, 12);
        stamp_brush(bp, 5, 5, c.radius, RHA, SymmetryMode::None);
        EXPECT_EQ(test::filled_cells(bp), c.want) << c.radius;
    }
    // Radius 2: the 13 cells with i² + j² <= 4, and their mirror images.
    PixelBlueprint bp = PixelBlueprint::new_empty("", 20, 20);
    stamp_brush(bp, 4, 4, 2, RHA, SymmetryMode::Both);
    EXPECT_EQ(test::filled_cells(bp).size(), 4u * 13u);
    EXPECT_EQ(bp.get(15, 15), RHA);  // the mirror of (4, 4)
}

TEST(RectTool, HollowWallsAreThicknessCellsOnEverySide) {
    // A box 5 wide with walls of 3: every column is within 3 of an edge,
    // so every row is solid.
    PixelBlueprint narrow = PixelBlueprint::new_empty("", 16, 16);
    apply_shape_tool(narrow, CadTool::Rect, 2, 2, 6, 11, 0, false, 3, RHA, SymmetryMode::None);
    EXPECT_EQ(test::filled_cells(narrow).size(), 5u * 10u);

    // 10 x 8 with walls of 2 leaves a 6 x 4 hole.
    PixelBlueprint box = PixelBlueprint::new_empty("", 16, 16);
    apply_shape_tool(box, CadTool::Rect, 11, 9, 2, 2, 0, false, 2, RHA, SymmetryMode::None);
    EXPECT_EQ(test::filled_cells(box).size(), 10u * 8u - 6u * 4u);
    EXPECT_EQ(box.get(3, 3), RHA);
    EXPECT_EQ(box.get(4, 4), blueprint_cell_empty);
    EXPECT_EQ(box.get(9, 7), blueprint_cell_empty);
    EXPECT_EQ(box.get(10, 7), RHA);

    // Thickness 0 counts as 1; filled ignores it.
    PixelBlueprint thin = PixelBlueprint::new_empty("", 16, 16);
    apply_shape_tool(thin, CadTool::Rect, 0, 0, 4, 4, 0, false, 0, RHA, SymmetryMode::None);
    EXPECT_EQ(test::filled_cells(thin).size(), 16u);
    PixelBlueprint solid = PixelBlueprint::new_empty("", 16, 16);
    apply_shape_tool(solid, CadTool::Rect, 0, 0, 4, 4, 0, true, 2, RHA, SymmetryMode::None);
    EXPECT_EQ(test::filled_cells(solid).size(), 25u);
}

// The cells of row y, as x positions.
std::vector<int> row(const PixelBlueprint& bp, int y) {
    std::vector<int> xs;
    for (int x = 0; x < static_cast<int>(bp.width); ++x)
        if (bp.get(x, y) != blueprint_cell_empty) xs.push_back(x);
    return xs;
}

TEST(ConeTool, FilledConesPointFromBaseToTip) {
    struct Case {
        int base_x, tip_x;
    };
    for (const Case c : {Case{2, 22}, Case{22, 2}}) {
        PixelBlueprint bp = PixelBlueprint::new_empty("", 30, 30);
        apply_shape_tool(bp, CadTool::Cone, c.base_x, 5, c.tip_x, 25, 0, true, 1, RHA,
                         SymmetryMode::None);
        // cy = 15, u = 10: the base column holds 21 cells, the tip one.
        int base = 0, tip = 0;
        for (int y = 0; y < 30; ++y) {
            base += bp.get(c.base_x, y) != blueprint_cell_empty;
            tip += bp.get(c.tip_x, y) != blueprint_cell_empty;
        }
        EXPECT_EQ(base, 21) << c.base_x;
        EXPECT_EQ(tip, 1) << c.base_x;
        EXPECT_EQ(bp.get(c.tip_x, 15), RHA);
        // Halfway, half the height: h = round(0.5 * 10) = 5.
        const int mid = (c.base_x + c.tip_x) / 2;
        EXPECT_EQ(bp.get(mid, 10), RHA);
        EXPECT_EQ(bp.get(mid, 9), blueprint_cell_empty);
    }
}

TEST(ConeTool, HollowWallsAreThicknessCellsThickAcrossEachRow) {
    // Mouth at x = 10 from y = 0 to 20, apex at x = 20: each wall climbs one
    // row per column.
    struct Case {
        int thickness;
        std::vector<int> row_3;  // the upper wall in row 3
    };
    const Case cases[] = {{1, {13}}, {2, {13, 14}}};
    for (const Case& c : cases) {
        PixelBlueprint bp = PixelBlueprint::new_empty("", 32, 32);
        apply_shape_tool(bp, CadTool::Cone, 10, 0, 20, 20, 5, false, c.thickness, RHA,
                         SymmetryMode::None);
        EXPECT_EQ(row(bp, 3), c.row_3) << c.thickness;
        // Lower wall mirrors the upper one about the centre row.
        EXPECT_EQ(row(bp, 17), c.row_3) << c.thickness;
        EXPECT_EQ(bp.get(9, 0), blueprint_cell_empty);
    }
    // An even wall pointing left shifts its second pair left.
    PixelBlueprint left = PixelBlueprint::new_empty("", 32, 32);
    apply_shape_tool(left, CadTool::Cone, 20, 0, 10, 20, 0, false, 2, RHA, SymmetryMode::None);
    EXPECT_EQ(row(left, 3), (std::vector<int>{16, 17}));
}

TEST(ShapeTools, OthersLeaveTheDesignAloneAndLinesUseTheBrushRadius) {
    PixelBlueprint bp = PixelBlueprint::new_empty("", 16, 16);
    for (CadTool t : {CadTool::Brush, CadTool::Fill, CadTool::Erase})
        apply_shape_tool(bp, t, 0, 0, 15, 15, 3, true, 3, RHA, SymmetryMode::Both);
    EXPECT_TRUE(test::filled_cells(bp).empty());
    apply_shape_tool(bp, CadTool::Line, 2, 8, 12, 8, 1, true, 5, RHA, SymmetryMode::None);
    EXPECT_EQ(row(bp, 7), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(row(bp, 6), std::vector<int>{});
}

TEST(ShapeTools, DragsFarPastTheGridWriteOnlyTheGridAndStayCheap) {
    constexpr std::int32_t LO = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t HI = std::numeric_limits<std::int32_t>::max();
    const auto start = std::chrono::steady_clock::now();
    for (CadTool t : {CadTool::Rect, CadTool::Ellipse, CadTool::Cone, CadTool::Line}) {
        for (bool filled : {true, false}) {
            PixelBlueprint bp = PixelBlueprint::new_empty("", 40, 30);
            apply_shape_tool(bp, t, LO, LO, HI, HI, 2, filled, 3, CU, SymmetryMode::Both);
            apply_shape_tool(bp, t, HI, 5, LO, 7, 2, filled, 3, CU, SymmetryMode::Both);
            EXPECT_EQ(bp.cells.size(), 40u * 30u);
        }
    }
    // A filled rectangle over everything fills everything.
    PixelBlueprint all = PixelBlueprint::new_empty("", 40, 30);
    apply_shape_tool(all, CadTool::Rect, LO, LO, HI, HI, 0, true, 1, CU, SymmetryMode::None);
    EXPECT_EQ(test::filled_cells(all).size(), 40u * 30u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(FloodFill, FollowsFourNeighboursOnlyAndSkipsNoOps) {
    // Two diagonal walls of RHA touching corner to corner enclose nothing
    // on their own, but the fill must not squeeze through the corner.
    PixelBlueprint bp = PixelBlueprint::new_empty("", 8, 8);
    for (int i = 0; i < 8; ++i) bp.set(i, 7 - i, RHA);  // anti-diagonal wall
    const CellSet wall = test::filled_cells(bp);
    EXPECT_TRUE(flood_fill(bp, 0, 0, CU));
    const CellSet filled = test::cells_with(bp, CU);
    // Everything above the diagonal (x + y < 7) and nothing below it.
    EXPECT_EQ(filled.size(), 28u);
    for (auto [x, y] : filled) EXPECT_LT(x + y, 7) << x << "," << y;
    EXPECT_EQ(test::cells_with(bp, RHA), wall);

    // Filling with the value already there, or off the grid, changes nothing.
    const PixelBlueprint before = bp;
    EXPECT_FALSE(flood_fill(bp, 0, 0, CU));
    EXPECT_FALSE(flood_fill(bp, 7, 7, blueprint_cell_empty));
    EXPECT_FALSE(flood_fill(bp, -1, 3, RHA));
    EXPECT_FALSE(flood_fill(bp, 3, 8, RHA));
    EXPECT_EQ(bp, before);
}

TEST(CanvasImage, MaterialColoursOverACheckerboard) {
    PixelBlueprint bp = PixelBlueprint::new_empty("", 8, 9);
    bp.set(3, 2, CU);
    const std::vector<Rgba8> px = blueprint_image(bp);
    ASSERT_EQ(px.size(), 72u);
    EXPECT_EQ(px[0], EMPTY_CELL_EVEN);
    EXPECT_EQ(px[1], EMPTY_CELL_ODD);
    EXPECT_EQ(px[8], EMPTY_CELL_ODD);
    const Rgb8 cu = MATERIALS[mat::CU].color;
    EXPECT_EQ(px[2 * 8 + 3], (Rgba8{cu.r, cu.g, cu.b, 255}));
}

}  // namespace
}  // namespace quilm
