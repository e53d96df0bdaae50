// The canvas and sidebar as drawn by the real GUI toolkit on a headless
// context with the program's fonts and scripted pointer input: a stroke
// made with the mouse, the grid lines' zoom threshold, the information bar,
// the controls each tool and editor shows, and the actions and edits that
// clicks on the sidebar make.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "editor/editor_canvas.hpp"
#include "editor/editor_sidebar.hpp"
#include "editor_util.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

// The side panel takes the full height and the canvas panel the rest of the width, 1162 by 920.
// Both frame() and cell() work from these numbers, so they have to change together.
constexpr float SIDE_W = 358, SCREEN_W = 1520, SCREEN_H = 1400, CANVAS_H = 920;
// A fixed instant passed to the sidebar, so that the status message's expiry does not depend on
// the real clock.
const Instant NOW = Instant{} + std::chrono::hours(3);

// The editor in a side panel and a central panel, driven frame by frame.
struct EditorScreen {
    // Declared first, so the GUI is set up before the constructor body touches the ImGui style,
    // and is torn down last.
    test::HeadlessGui gui{SCREEN_W, SCREEN_H};
    BlueprintEditor ed;
    // Starts outside both windows, so nothing is hovered until a test moves it.
    ImVec2 mouse{-1.0f, -1.0f};
    bool down = false;
    float wheel = 0.0f;
    Instant now = NOW;
    // Gets one entry per frame, including frames in which nothing was clicked, so back() belongs
    // to the latest frame.
    std::vector<BlueprintEditorAction> actions;
    int textures_made = 0;
    // The lambda holds `this`, so a copied or moved screen would go on counting in the old object.
    // The tests build each screen in place.
    TextureSink sink{[this](const RgbaImageView&) {
                         ++textures_made;
                         return std::optional<TextureHandle>(1);
                     },
                     [](TextureHandle, const RgbaImageView&) {}, [](TextureHandle) {}};

    explicit EditorScreen(BlueprintEditor e) : ed(std::move(e)) {
        ui_theme::install_theme();
        // Turned off after the theme is installed, so the theme cannot turn it back on. Without
        // anti-aliasing a line is 4 vertices of exactly its own colour, which vertices_of relies
        // on; smoothing would add fringe vertices.
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().AntiAliasedFill = false;
    }

    void frame() {
        // ImGui takes in the input when a frame starts, so all of it is written before
        // new_frame().
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = gui.frame_seconds;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.MouseWheel = wheel;
        gui.new_frame();
        // NoScrollWithMouse keeps the wheel from scrolling the window itself, leaving it to the
        // canvas zoom.
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoScrollWithMouse;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(SIDE_W, SCREEN_H));
        ImGui::Begin("side", nullptr, flags);
        // The sidebar runs before the canvas, so an edit made by a click is already in the editor
        // when the canvas draws that same frame.
        actions.push_back(draw_sidebar(ed, 0.35f, now));
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(SIDE_W, 0));
        ImGui::SetNextWindowSize(ImVec2(SCREEN_W - SIDE_W, CANVAS_H));
        ImGui::Begin("central", nullptr, flags);
        draw_canvas(ed, 0.35f, sink);
        ImGui::End();
        gui.end_frame();
        // A wheel turn lasts one frame; left set, it would zoom again on each later frame.
        wheel = 0.0f;
    }

    static bool shows(std::string_view text) {
        return test::HeadlessGui::find_text(text).has_value();
    }

    // Hover, press and release over the first text that reads `label`;
    // the action of the release frame, or none when the label is missing.
    std::optional<BlueprintEditorAction> click(std::string_view label) {
        // Grids size their columns from the frame before.
        frame();
        // The label is looked up only after this second frame, once the layout has settled; a
        // position from an earlier layout could put the click beside the button.
        frame();
        const std::optional<test::TextHit> hit = test::HeadlessGui::find_text(label);
        if (!hit) return std::nullopt;
        mouse = hit->rect.GetCenter();
        frame();
        down = true;
        frame();
        down = false;
        frame();
        return actions.back();
    }

    // The screen point at the centre of a grid cell.
    ImVec2 cell(int x, int y) const {
        // Rebuilds the central window's content area from the layout in frame(), with the x
        // padding used on both axes. If the window moves there, the points returned here miss
        // their cells.
        const float pad = ImGui::GetStyle().WindowPadding.x;
        const CanvasView v = canvas_view(ed, glm::vec2(SIDE_W + pad, pad),
                                         glm::vec2(SCREEN_W - pad, CANVAS_H - pad), std::nullopt);
        // The half cell aims at the middle: at zoom 9.5, column 10 lies 10.5 * 9.5 = 99.75 pixels
        // right of the grid's origin.
        return ImVec2(v.origin.x + (x + 0.5f) * v.zoom, v.origin.y + (y + 0.5f) * v.zoom);
    }
};

// Vertices of the central panel painted in `c`.
int vertices_of(Rgba8 c) {
    const ImDrawData* dd = ImGui::GetDrawData();
    int n = 0;
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        // Compares the whole packed colour, alpha included, over every draw list of the frame, so
        // the colour asked for must not be used elsewhere on the screen.
        for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
            n += v.col == IM_COL32(c.r, c.g, c.b, c.a);
    }
    return n;
}

TEST(EditorCanvasGui, AMouseStrokeIsPaintedAndRecordedOnce) {
    BlueprintEditor start = projectile_editor_initial();
    start.symmetry = SymmetryMode::None;
    start.brush_radius = 0;
    EditorScreen s(std::move(start));
    s.mouse = s.cell(10, 10);
    s.frame();
    s.frame();  // the toolkit knows what is hovered from the frame before
    EXPECT_TRUE(s.shows("Cell (10, 10)  |  Empty Air / Standoff Cavity  |  1 cell = 0.35 cm"));
    EXPECT_EQ(s.textures_made, 1);
    s.down = true;
    s.frame();
    // The first move jumps from (10, 10) to (11, 12) and the rest follow row 12. The button stays
    // down throughout, so all of it is one stroke and one undo step.
    for (int x = 11; x <= 16; ++x) {
        s.mouse = s.cell(x, 12);
        s.frame();
    }
    s.down = false;
    s.frame();
    ASSERT_EQ(s.ed.undo_stack.size(), 1u);
    EXPECT_EQ(s.ed.blueprint.get(10, 10), MaterialId{mat::COMPB});
    EXPECT_EQ(s.ed.blueprint.get(16, 12), MaterialId{mat::COMPB});
    EXPECT_EQ(s.textures_made, 1) << "one texture, replaced in place";
    // The information bar names the material under the pointer.
    EXPECT_TRUE(s.shows("Cell (16, 12)  |  Composition B (RDX/TNT High Explosive)"));
    // Off the grid it shows the grid's size instead.
    s.mouse = ImVec2(SIDE_W + 30, 60);
    // At zoom 9.5 the grid is 912 by 456 pixels, centred at (939, 460), so its corner is at (483,
    // 232). The pointer at (388, 60) is over the canvas but outside the grid.
    s.frame();
    EXPECT_TRUE(s.shows("Grid 96×48 (33.6×14.5 cm)"));
    EXPECT_TRUE(s.shows("WARHEAD BLUEPRINT CAD"));
}

TEST(EditorCanvasGui, GridLinesFromZoomSixAndAHalf) {
    struct Case {
        float zoom;
        int lines;
    };
    // 96 x 48 cells: 97 vertical and 49 horizontal lines, 4 vertices each.
    for (const Case c : {Case{6.4f, 0}, Case{6.5f, 97 + 49}}) {
        BlueprintEditor ed = projectile_editor_initial();
        ed.zoom = c.zoom;
        EditorScreen s(std::move(ed));
        s.frame();
        // At 6.5 this is 146 lines, or 584 vertices. The grid is then 624 by 312 pixels and fits
        // in the panel, so no line is out of view.
        EXPECT_EQ(vertices_of(GRID_LINE_COLOR), 4 * c.lines) << c.zoom;
    }
    // The wheel over the canvas zooms.
    EditorScreen s(projectile_editor_initial());
    s.mouse = s.cell(40, 20);
    s.frame();
    s.wheel = 1.0f;
    s.frame();
    // The factor grows exponentially with the scroll distance; 50 points would give exp(0.12).
    EXPECT_FLOAT_EQ(s.ed.zoom, 9.5f * std::exp(0.0024f * WHEEL_POINTS_PER_NOTCH));
}

TEST(EditorSidebarGui, EachToolAndEditorShowsItsOwnControls) {
    EditorScreen s(target_editor_initial());
    s.frame();
    for (std::string_view title :
         {"BLUEPRINT PRESET & GRID", "CAD TOOLS & SYMMETRY",
          "MATERIAL PALETTE (34 CONTINUUM MATERIALS)", "PLACEMENT & LAUNCH PARAMETERS"})
        EXPECT_TRUE(s.shows(title)) << title;
    EXPECT_TRUE(s.shows("🏰 Load Armor/Hull Cutaway..."));
    // The next three are absent for different reasons: this is a target editor, no blueprints are
    // saved, and no scene object is being edited.
    EXPECT_FALSE(s.shows("Launch Speed (km/s)"));
    EXPECT_FALSE(s.shows("My Saved Blueprints"));
    EXPECT_FALSE(s.shows("Update Scene"));
    // Rect, filled: the Filled / Hollow row only.
    EXPECT_TRUE(s.shows("Hollow Outline"));
    EXPECT_FALSE(s.shows("Wall / Liner Thick"));
    EXPECT_FALSE(s.shows("Brush Radius (cells)"));

    struct Case {
        CadTool tool;
        bool filled;
        std::vector<std::string_view> present, absent;
    };
    // The strings are fragments of the drawn text, so a short one such as "Filled" rules out any
    // longer label containing it.
    const Case cases[] = {
        {CadTool::Rect, false, {"Wall / Liner Thick", "hollow casing"}, {"Brush Radius"}},
        {CadTool::Cone, false, {"Hollow V-Liner (Munroe)", "Solid Cone"}, {"Hollow Outline"}},
        {CadTool::Fill, true, {"flood-fill"}, {"Wall / Liner Thick", "Brush Radius", "Filled"}},
        {CadTool::Erase, true, {"Brush Radius (cells)", "carve air cavities"}, {"Filled"}},
    };
    for (const Case& c : cases) {
        s.ed.tool = c.tool;
        s.ed.filled = c.filled;
        s.frame();
        for (std::string_view t : c.present) EXPECT_TRUE(s.shows(t)) << int(c.tool) << " " << t;
        for (std::string_view t : c.absent) EXPECT_FALSE(s.shows(t)) << int(c.tool) << " " << t;
    }

    // The index counts from 0 and the button from 1, so 2 reads as #3.
    s.ed.editing_index = 2;
    s.ed.saved_blueprints = {PixelBlueprint::new_empty("Plate", 20, 10)};
    s.ed.status = EditorStatus{"Saved Plate.qbp", NOW};
    s.now = NOW + std::chrono::seconds(4);
    s.frame();
    EXPECT_TRUE(s.shows("✔ Update Scene Target #3 & View Range"));
    EXPECT_TRUE(s.shows("📂 My Saved Blueprints (1)"));
    EXPECT_TRUE(s.shows("Saved Plate.qbp"));
    // The message still shows at 4 seconds and must be gone at exactly 5.
    s.now = NOW + std::chrono::seconds(5);
    s.frame();
    EXPECT_FALSE(s.shows("Saved Plate.qbp"));

    // ImGui calls act on the current context, so the first screen is not driven again once this
    // one exists.
    EditorScreen p(projectile_editor_initial());
    p.frame();
    EXPECT_TRUE(p.shows("Launch Speed (km/s)"));
    EXPECT_TRUE(p.shows("📦 Load Warhead Cutaway..."));
}

TEST(EditorSidebarGui, PlacementButtonsNeedADesignAndReturnTheirAction) {
    BlueprintEditor start = projectile_editor_initial();
    EditorScreen s(std::move(start));
    const auto place = s.click("🚀 Place Warhead in Simulation Range ➡");
    // Tells a missing label, which gives an empty optional, from a disabled button, which is found
    // but returns NoAction.
    ASSERT_TRUE(place);
    EXPECT_TRUE(std::holds_alternative<editor_action::NoAction>(*place)) << "disabled when empty";
    EXPECT_TRUE(s.shows("Blueprint: 0 pts | 4.0 × 4.0 cm | 0 g/cm"));

    s.ed.blueprint.set(4, 4, MaterialId{mat::COMPB});
    const auto placed = s.click("🚀 Place Warhead in Simulation Range ➡");
    ASSERT_TRUE(placed);
    ASSERT_TRUE(std::holds_alternative<editor_action::PlaceNew>(*placed));
    EXPECT_EQ(std::get<editor_action::PlaceNew>(*placed).design, s.ed.blueprint);
    EXPECT_TRUE(s.shows("C/M 99.00"));

    const auto stamped = s.click("+ Stamp Another Copy into Scene (Stay Here)");
    ASSERT_TRUE(stamped);
    EXPECT_TRUE(std::holds_alternative<editor_action::StampCopy>(*stamped));

    // Index 0 must count as editing something; it is the optional being set that matters, not its
    // value.
    s.ed.editing_index = 0;
    const auto updated = s.click("✔ Update Scene Projectile #1 & View Range");
    ASSERT_TRUE(updated);
    ASSERT_TRUE(std::holds_alternative<editor_action::UpdateExisting>(*updated));
    EXPECT_EQ(std::get<editor_action::UpdateExisting>(*updated).index, 0u);
}

TEST(EditorSidebarGui, ClicksSetToolsMaterialsAndTransformTheDesign) {
    BlueprintEditor start = projectile_editor_initial();
    // Tool, zoom and pan start away from the values expected later, so those checks cannot pass
    // without the clicks.
    start.tool = CadTool::Erase;
    start.zoom = 20.0f;
    start.pan = {4.0f, 4.0f};
    EditorScreen s(std::move(start));
    // Picking a material while erasing returns to the brush.
    s.click("Copper");
    EXPECT_EQ(s.ed.material, MaterialId{mat::CU});
    EXPECT_EQ(s.ed.tool, CadTool::Brush);
    s.click("Gravity & Space");
    EXPECT_EQ(s.ed.category_filter, static_cast<std::uint8_t>(MaterialCategory::GravitySpace));
    // click() ends on the release frame and no other is drawn, so the new filter must already
    // apply to the palette in that frame.
    EXPECT_FALSE(s.shows("Tungsten"));
    EXPECT_TRUE(s.shows("Attractor"));
    EXPECT_TRUE(s.shows("Repulsor"));
    EXPECT_EQ(s.ed.material, MaterialId{mat::CU}) << "filtering keeps the material";
    s.click("📏 Line");
    EXPECT_EQ(s.ed.tool, CadTool::Line);
    s.click("4-Way +");
    EXPECT_EQ(s.ed.symmetry, SymmetryMode::Both);
    s.click("⌖ Fit View");
    EXPECT_EQ(s.ed.zoom, 9.5f);
    EXPECT_EQ(s.ed.pan, glm::vec2(0.0f));

    s.ed.blueprint.set(0, 0, MaterialId{mat::CU});
    s.click("↻ 90°");
    EXPECT_EQ(s.ed.blueprint.width, 48u);
    // A clockwise turn makes the 96 x 48 grid 48 wide and takes the top left cell to the top
    // right, x = 48 - 1 - 0 = 47.
    EXPECT_EQ(s.ed.blueprint.get(47, 0), MaterialId{mat::CU});
    s.click("🗑 Clear");
    EXPECT_TRUE(test::filled_cells(s.ed.blueprint).empty());
    // One step for the rotation and one for the clear; the tool, symmetry and view clicks and the
    // direct set() record nothing.
    EXPECT_EQ(s.ed.undo_stack.size(), 2u);
}

}  // namespace
}  // namespace quilm
