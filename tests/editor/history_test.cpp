// The editor's history and loading: the equality test and depth limit of
// the undo stack, undo and redo as exact inverses that also cancel a
// running gesture, loading with and without a change, a design with too
// few cells, and the two editors' starting values.
#include <gtest/gtest.h>

#include "editor/blueprint_editor.hpp"
#include "editor/canvas_input.hpp"
#include "editor_util.hpp"

namespace quilm {
namespace {

using test::numbered;

TEST(EditorHistory, AnEqualPushIsDroppedAndADifferentOneEmptiesRedo) {
    BlueprintEditor ed = projectile_editor_initial();
    ed.push_undo(numbered(1));
    // Seeded after the first push, since a push that is recorded empties the redo stack and would
    // take this entry with it.
    ed.redo_stack = {numbered(9)};
    ed.push_undo(numbered(1));
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_EQ(ed.redo_stack.size(), 1u) << "an equal push leaves the redo history alone";
    ed.push_undo(numbered(2));
    EXPECT_EQ(ed.undo_stack.size(), 2u);
    EXPECT_TRUE(ed.redo_stack.empty());
}

TEST(EditorHistory, TheSixtyFifthPushDropsTheOldest) {
    BlueprintEditor ed = projectile_editor_initial();
    // Each k puts its cell somewhere else, so none of the 65 pushes is dropped as equal to an
    // earlier one. Designs 0 to 64 go in, and with room for 64 the front is then 1 and the back
    // 64.
    for (int k = 0; k < 65; ++k) ed.push_undo(numbered(k));
    ASSERT_EQ(ed.undo_stack.size(), EDITOR_HISTORY_DEPTH);
    EXPECT_EQ(ed.undo_stack.front(), numbered(1));
    EXPECT_EQ(ed.undo_stack.back(), numbered(64));
    // The redo stack is bounded the same way when undo fills it.
    for (int k = 0; k < 70; ++k) ed.undo_stack.push_back(numbered(k % 200));
    // Pushing straight onto the vector above goes round the limit of push_undo, so the undo stack
    // holds far more than 70 entries and every one of these calls has a design to step back to.
    // Without a bound of its own the redo stack would end with 70.
    for (int k = 0; k < 70; ++k) ed.undo();
    EXPECT_EQ(ed.redo_stack.size(), EDITOR_HISTORY_DEPTH);
}

TEST(EditorHistory, UndoWithNothingToUndoStillCancelsTheGesture) {
    BlueprintEditor ed = projectile_editor_initial();
    // The three fields of a running gesture are set by hand, while both history stacks are still
    // empty. Undo and redo must therefore clear them before, or regardless of, finding that there
    // is no entry to restore.
    ed.drag_start = GridCell{3, 4};
    ed.last_paint_cell = GridCell{5, 6};
    ed.stroke_base = ed.blueprint;
    const PixelBlueprint before = ed.blueprint;
    for (auto step : {&BlueprintEditor::undo, &BlueprintEditor::redo}) {
        (ed.*step)();
        EXPECT_FALSE(ed.drag_start);
        EXPECT_FALSE(ed.last_paint_cell);
        EXPECT_FALSE(ed.stroke_base);
        EXPECT_EQ(ed.blueprint, before);
        // The revision stays at its starting value, because a step that restores nothing does not
        // count as a change of the design.
        EXPECT_EQ(ed.revision, 1u);
        // The pass for undo has just cleared this, so it is set again to give redo a drag to
        // cancel as well.
        ed.drag_start = GridCell{1, 1};
    }
}

TEST(EditorHistory, UndoThenRedoRestoresTheDesignAndItsGridSize) {
    BlueprintEditor ed = projectile_editor_initial();  // 96 x 48
    const PixelBlueprint small = test::design_with(20, 12, {{3, 3}, {4, 5}});
    ed.load_blueprint(small, std::nullopt);
    // Read after the load, which counts as a change itself, so that the check further down sees
    // just the undo and the redo, one each.
    const std::uint64_t rev = ed.revision;
    ed.undo();
    EXPECT_EQ(ed.blueprint.width, 96u);
    EXPECT_EQ(ed.grid_w, 96u);
    EXPECT_EQ(ed.grid_h, 48u);
    ed.grid_w = 200;  // a pending request is overwritten by the history
    ed.redo();
    EXPECT_EQ(ed.blueprint, small);
    EXPECT_EQ(ed.grid_w, 20u);
    EXPECT_EQ(ed.grid_h, 12u);
    EXPECT_EQ(ed.revision, rev + 2);
    // Redo takes its entry off the redo stack and puts the 96 x 48 design back on the undo stack,
    // which leaves both stacks as they were right after the load.
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_TRUE(ed.redo_stack.empty());
}

TEST(EditorHistory, LoadingRecordsOnlyAChangeButAlwaysResetsThePlacement) {
    BlueprintEditor ed = target_editor_initial();
    ed.pan = {3.0f, -2.0f};
    // The editor is handed its own current design, so nothing differs and no undo step is
    // recorded. The load still raises the revision from 1 to 2, takes over the index and puts the
    // pan back to zero.
    ed.load_blueprint(ed.blueprint, std::size_t{4});
    EXPECT_TRUE(ed.undo_stack.empty());
    EXPECT_EQ(ed.revision, 2u);
    EXPECT_EQ(ed.editing_index, std::optional<std::size_t>(4));
    EXPECT_EQ(ed.pan, glm::vec2(0.0f));

    // Zoom and tool get values other than the target editor's starting 5.8 and Rect, so a load
    // that reset them would show.
    ed.zoom = 11.0f;
    ed.tool = CadTool::Cone;
    ed.load_blueprint(numbered(5), std::nullopt);
    EXPECT_EQ(ed.undo_stack.size(), 1u);
    EXPECT_FALSE(ed.editing_index) << "loading without an index forgets the scene object";
    EXPECT_EQ(ed.zoom, 11.0f);
    EXPECT_EQ(ed.tool, CadTool::Cone);
}

TEST(EditorHistory, ADesignWithTooFewCellsLoadsWithTheMissingOnesEmpty) {
    BlueprintEditor ed = projectile_editor_initial();
    PixelBlueprint short_list = PixelBlueprint::new_empty("short", 10, 10);
    // Shrinking a vector never uses the fill value, so the 25 cells kept are empty and not copper.
    // After the load the kept and the added cells are all empty, which is why both counts below
    // are zero.
    short_list.cells.resize(25, MaterialId{mat::CU});  // 25 of 100 cells
    ed.load_blueprint(short_list, std::nullopt);
    ASSERT_EQ(ed.blueprint.cells.size(), 100u);
    EXPECT_EQ(test::cells_with(ed.blueprint, MaterialId{mat::CU}).size(), 0u);
    EXPECT_EQ(test::filled_cells(ed.blueprint).size(), 0u);
    // Every operation that walks the grid now stays inside the list.
    ed.tool = CadTool::Fill;
    // Cell (9, 9) is entry 9 * 10 + 9 = 99, the last of the grid and well past the 25 entries
    // handed in. The whole grid is one empty region, so a single press fills all 100 cells.
    canvas_press(ed, {9, 9}, false);
    EXPECT_EQ(test::filled_cells(ed.blueprint).size(), 100u);
}

TEST(EditorHistory, TheTwoEditorsStartWithTheirOwnValues) {
    const BlueprintEditor t = target_editor_initial();
    const BlueprintEditor p = projectile_editor_initial();
    struct Case {
        const BlueprintEditor& ed;
        std::string_view folder, name;
        std::size_t w, h;
        CadTool tool;
        std::uint8_t material;
        SymmetryMode symmetry;
        float zoom, x, speed;
        bool projectile;
    };
    const Case cases[] = {
        {t, "targets", "Custom Armor Target", 136, 128, CadTool::Rect, mat::RHA, SymmetryMode::None,
         5.8f, 14.0f, 0.0f, false},
        {p, "projectiles", "Custom Warhead", 96, 48, CadTool::Brush, mat::COMPB,
         SymmetryMode::TopBottom, 9.5f, -16.0f, 0.85f, true},
    };
    // The names, sizes and settings differ by row, while the values written out at the end of the
    // loop are shared by both editors. The floats are compared exactly, as they are starting
    // values and not results of arithmetic.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder));
        EXPECT_EQ(c.ed.folder, c.folder);
        EXPECT_EQ(c.ed.blueprint, PixelBlueprint::new_empty(std::string(c.name), c.w, c.h));
        EXPECT_EQ(c.ed.grid_w, c.w);
        EXPECT_EQ(c.ed.grid_h, c.h);
        EXPECT_EQ(c.ed.tool, c.tool);
        EXPECT_EQ(c.ed.material, MaterialId{c.material});
        EXPECT_EQ(c.ed.symmetry, c.symmetry);
        EXPECT_EQ(c.ed.zoom, c.zoom);
        EXPECT_EQ(c.ed.place_x_cm, c.x);
        EXPECT_EQ(c.ed.place_y_cm, 0.0f);
        EXPECT_EQ(c.ed.launch_speed_kms, c.speed);
        EXPECT_EQ(c.ed.is_projectile, c.projectile);
        EXPECT_EQ(c.ed.revision, 1u);
        EXPECT_EQ(c.ed.brush_radius, 1);
        EXPECT_EQ(c.ed.wall_thickness, 2);
        EXPECT_TRUE(c.ed.filled);
        EXPECT_EQ(c.ed.category_filter, ALL_CATEGORIES);
    }
}

}  // namespace
}  // namespace quilm
