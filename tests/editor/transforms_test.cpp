// The grid card's transforms: where resize puts the content, rotation and
// its inverse, the crop's margin and minimum size (and that it never cuts a
// filled cell), centring, clearing, and which of them record history.
#include <gtest/gtest.h>

#include "editor/editor_transforms.hpp"
#include "editor_util.hpp"

namespace quilm {
namespace {

using test::CellSet;

const MaterialId RHA{mat::RHA}, CU{mat::CU};

BlueprintEditor editor_with(const PixelBlueprint& bp) {
    BlueprintEditor ed = projectile_editor_initial();
    ed.load_blueprint(bp, std::nullopt);
    ed.undo_stack.clear();
    ed.revision = 1;
    return ed;
}

TEST(Resize, ContentStaysCentredWithTheOddCellRightOrDown) {
    struct Case {
        std::size_t w, h, to_w, to_h;
        std::pair<int, int> from, to;  // where one cell ends up
    };
    const Case cases[] = {
        {96, 48, 100, 48, {0, 0}, {2, 0}},
        {97, 48, 100, 48, {0, 0}, {1, 0}},
        {96, 48, 96, 51, {5, 5}, {5, 6}},
        {100, 48, 96, 48, {2, 0}, {0, 0}},  // shrinking cuts both sides
        {320, 320, 260, 260, {30, 30}, {0, 0}},
    };
    for (const Case& c : cases) {
        BlueprintEditor ed = editor_with(test::design_with(c.w, c.h, {c.from}));
        ed.grid_w = c.to_w;
        ed.grid_h = c.to_h;
        resize_to_grid(ed);
        EXPECT_EQ(ed.blueprint.width, c.to_w);
        EXPECT_EQ(ed.blueprint.height, c.to_h);
        EXPECT_EQ(test::filled_cells(ed.blueprint), CellSet{c.to}) << c.w << " -> " << c.to_w;
        EXPECT_EQ(ed.undo_stack.size(), 1u);
        EXPECT_EQ(ed.revision, 2u);
    }
    // 320 -> 260 drops the 30 cells of every side.
    PixelBlueprint full = PixelBlueprint::new_empty("", 320, 320);
    std::fill(full.cells.begin(), full.cells.end(), CU);
    const PixelBlueprint cut = resized_centred(full, 260, 260);
    EXPECT_EQ(test::filled_cells(cut).size(), 260u * 260u);
}

TEST(Resize, RecordsOnlyARequestThatDiffersFromTheSize) {
    BlueprintEditor ed = editor_with(test::design_with(96, 48, {{1, 1}}));
    resize_to_grid(ed);
    EXPECT_TRUE(ed.undo_stack.empty());
    EXPECT_EQ(ed.revision, 1u);
    // A request below the limit clamps to 12 and above it to 300; one that
    // clamps back to the current size still records.
    ed.grid_w = 5;
    ed.grid_h = 1000;
    resize_to_grid(ed);
    EXPECT_EQ(ed.blueprint.width, 12u);
    EXPECT_EQ(ed.blueprint.height, 300u);
    BlueprintEditor twelve = editor_with(test::design_with(12, 12, {{1, 1}}));
    twelve.grid_w = 3;
    resize_to_grid(twelve);
    EXPECT_EQ(twelve.blueprint.width, 12u);
    EXPECT_EQ(twelve.undo_stack.size(), 1u);
    EXPECT_EQ(twelve.revision, 2u);
}

TEST(Rotate, SwapsTheSidesAndFourTurnsAreTheIdentity) {
    const PixelBlueprint start = test::design_with(96, 48, {{0, 0}, {5, 2}, {95, 47}, {40, 10}});
    BlueprintEditor ed = editor_with(start);
    rotate_design(ed);
    EXPECT_EQ(ed.blueprint.width, 48u);
    EXPECT_EQ(ed.blueprint.height, 96u);
    EXPECT_EQ(ed.grid_w, 48u);
    EXPECT_EQ(ed.grid_h, 96u);
    // The top row becomes the right-hand column.
    EXPECT_EQ(ed.blueprint.get(47, 0), RHA);
    EXPECT_EQ(ed.blueprint.get(45, 5), RHA);
    for (int k = 0; k < 3; ++k) rotate_design(ed);
    EXPECT_EQ(ed.blueprint, start);
    EXPECT_EQ(ed.undo_stack.size(), 4u);
    EXPECT_EQ(ed.revision, 5u);
}

TEST(Flip, MirrorsAndAlwaysRecordsUnlessTheEntryRepeats) {
    BlueprintEditor ed = editor_with(test::design_with(16, 10, {{0, 0}, {15, 0}}));
    flip_design_horizontal(ed);  // symmetric: the design stays, the entry is made
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 2u);
    flip_design_horizontal(ed);  // the same copy again: dropped by the history
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 3u);
    flip_design_vertical(ed);
    EXPECT_EQ(test::filled_cells(ed.blueprint), (CellSet{{0, 9}, {15, 9}}));
    BlueprintEditor odd = editor_with(test::design_with(9, 9, {{1, 4}, {2, 3}}));
    flip_design_vertical(odd);  // the middle row of an odd height stays
    flip_design_horizontal(odd);
    EXPECT_EQ(test::filled_cells(odd.blueprint), (CellSet{{7, 4}, {6, 5}}));
}

TEST(Crop, KeepsFourCellsOfMarginOnAtLeastSixteenASide) {
    BlueprintEditor ed = editor_with(test::design_with(96, 48, {{50, 20}, {52, 21}}));
    crop_design(ed);  // a 3 x 2 box
    EXPECT_EQ(ed.blueprint.width, 16u);
    EXPECT_EQ(ed.blueprint.height, 16u);
    EXPECT_EQ(test::filled_cells(ed.blueprint), (CellSet{{6, 7}, {8, 8}}));
    EXPECT_EQ(ed.grid_w, 16u);
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 2u);
    crop_design(ed);  // already cropped: nothing
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 2u);

    // A box of 40 x 20 gets 48 x 28.
    const PixelBlueprint wide = test::design_with(96, 48, {{10, 10}, {49, 29}});
    const std::optional<PixelBlueprint> c = cropped(wide);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width, 48u);
    EXPECT_EQ(c->height, 28u);
    EXPECT_EQ(test::filled_cells(*c), (CellSet{{4, 4}, {43, 23}}));
}

TEST(Crop, NeverCutsAFilledCellOfAWideDesign) {
    // Boxes wider than the resize limit keep every column.
    struct Case {
        int first, last;  // filled columns
        std::size_t width;
    };
    const Case cases[] = {{2, 311, 318}, {0, 319, 320}, {5, 297, 301}};
    for (const Case& c : cases) {
        PixelBlueprint bp = PixelBlueprint::new_empty("wide", 320, 40);
        for (int x = c.first; x <= c.last; ++x) bp.set(x, 20, CU);
        const std::optional<PixelBlueprint> out = cropped(bp);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, c.width) << c.last;
        EXPECT_EQ(test::cells_with(*out, CU).size(), static_cast<std::size_t>(c.last - c.first + 1))
            << c.last;
    }
}

TEST(CentreAndClear, MoveOrEmptyTheContentAndRecordOnlyChanges) {
    BlueprintEditor ed = editor_with(test::design_with(20, 10, {{0, 0}, {3, 1}}));
    centre_design(ed);  // box 4 x 2 to offset (8, 4)
    EXPECT_EQ(test::filled_cells(ed.blueprint), (CellSet{{8, 4}, {11, 5}}));
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    centre_design(ed);
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.revision, 2u);
    clear_design(ed);
    EXPECT_TRUE(test::filled_cells(ed.blueprint).empty());
    EXPECT_EQ(ed.undo_stack.size(), 2u);
    EXPECT_EQ(ed.blueprint.width, 20u);

    // On an empty design crop, centre and clear do nothing at all.
    const PixelBlueprint empty = ed.blueprint;
    const std::uint64_t rev = ed.revision;
    for (auto op : {crop_design, centre_design, clear_design}) op(ed);
    EXPECT_EQ(ed.blueprint, empty);
    EXPECT_EQ(ed.undo_stack.size(), 2u);
    EXPECT_EQ(ed.revision, rev);
}

}  // namespace
}  // namespace quilm
