// The Targets tab's designer in whole frames on the headless context,
// driven the way a person would: the eight create shapes with their hints
// and template forms, a value found past its slider shown and stored
// clamped as one undo step, the layer and shell lists and their limits, a
// drawn target's label and preset swap, the quick actions, the Add button
// while staging, live in 2D and off in 3D, two forms open at once keeping
// their own chooser state, and every kind's form inside the narrowest panel.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <variant>

#include "app/app_fixture.hpp"
#include "app/target_commands.hpp"
#include "editor/editor_labels.hpp"
#include "panels/material_chooser.hpp"
#include "panels/target_editor.hpp"
#include "panels/targets_tab.hpp"
#include "scene/builtin_designs.hpp"
#include "view/side_panel_driver.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using namespace target_kind;
using test::HeadlessGui;
using test::TextHit;

// Fields not set here keep the TargetSpec defaults. The kind is taken by value, so a caller can
// pass a Box, Ring or Wedge directly and it converts to the variant. The fixed name matters: one
// test looks for "2. Subject  @ (12.0, 4.0)" in the list, built from this name and the default
// position.
TargetSpec target_of(TargetKind kind, float x = 12.0f, float y = 4.0f) {
    TargetSpec t;
    t.name = "Subject";
    t.kind = std::move(kind);
    t.x = x;
    t.y = y;
    return t;
}

// Fixture for the tab's tests. A test puts targets into the scene, frames are drawn, and the
// lookups then search the glyphs of the last frame, so a lookup made before a new frame still sees
// the old panel. State is checked twice: on screen through the text, and in app through the scene
// and undo stack.
class TargetsTab : public test::SidePanelDriver {
  protected:
    // The base fixture is set up before app is touched. The closing frame draws the tab, so a test
    // can look up text straight away.
    void SetUp() override {
        SidePanelDriver::SetUp();
        app->active_tab = AppTab::Targets;
        app->targets_tab_designer = true;
        frame();
    }
    // Stages the targets with target `selected` selected, and lets the
    // panel draw them.
    void stage(std::vector<TargetSpec> targets, std::size_t selected = 0) {
        // Starting from an empty SceneSpec drops whatever an earlier call staged, which lets one
        // test call this in a loop. `selected` is not checked against the list, and one test
        // relies on that.
        app->scene = SceneSpec{};
        app->scene.targets = std::move(targets);
        app->selection = selection::Target{selected};
        app->rebuild_staging_world();
        // Cleared before the panel is drawn, not after: an undo step recorded by the drawing
        // itself stays on the stack and shows up in a test's size check.
        app->undo_stack.clear();
        rest_pointer();
        rest_pointer();
    }
    // The region of one of the tab's cards in the last frame: from its
    // title to the next card's title below it.
    static std::optional<ImRect> tab_card(std::string_view title) {
        // Gives nullopt when the title is not on the panel. Otherwise the bottom starts at the
        // display's lower edge and each title found further down pulls it up, so the nearest one
        // wins: with the head at 100 and others at 300 and 500, the card ends at 300.
        const auto head = HeadlessGui::find_text(title, panel());
        if (!head) return std::nullopt;
        float bottom = DISPLAY_H;
        for (std::string_view t : {DESIGNER_CARD_TITLE, std::string_view("TARGETS IN SCENE"),
                                   std::string_view("SELECTED TARGET")}) {
            const auto other = HeadlessGui::find_text(t, panel());
            // The extra point keeps a title from ending its own card, since the loop also finds
            // the card being measured. Cards above it fail the same test.
            if (other && other->rect.Min.y > head->rect.Min.y + 1)
                bottom = std::min(bottom, other->rect.Min.y);
        }
        return ImRect(0, head->rect.Min.y, panel_width(), bottom);
    }
    // A missing card and missing text both give nullopt, so an EXPECT_FALSE on this says something
    // about the text only when another check shows that the card was drawn.
    std::optional<TextHit> in_tab_card(std::string_view title, std::string_view text) {
        const auto region = tab_card(title);
        if (!region) return std::nullopt;
        return HeadlessGui::find_text(text, *region);
    }
    std::optional<TextHit> in_designer(std::string_view text) {
        return in_tab_card(DESIGNER_CARD_TITLE, text);
    }
    std::optional<TextHit> in_selected(std::string_view text) {
        return in_tab_card("SELECTED TARGET", text);
    }
    // Clicks `text` in the selected target's card; false when not shown.
    bool click_selected(std::string_view text) {
        // When the text occurs more than once, as with a remove button per layer, the hit that
        // find_text returns is the one clicked. The rest after the click lets the next lookup see
        // the panel with the change applied.
        const auto hit = in_selected(text);
        if (!hit) return false;
        click(*hit);
        rest_pointer();
        return true;
    }
    // How many runs of glyphs spell `text` in the last frame.
    static int count_text(std::string_view text) {
        int n = 0;
        float top = 0;
        while (true) {
            // Each search starts one point below the last hit, so a hit ending at 120 continues
            // from 121. The moving top is what ends the loop, and two matches on the same row
            // count as one.
            const auto hit = HeadlessGui::find_text(text, ImRect(0, top, DISPLAY_W, DISPLAY_H));
            if (!hit) return n;
            ++n;
            top = hit->rect.Max.y + 1;
        }
    }
    // Drags from `from` by `dx` points over `frames` frames and releases.
    void drag(ImVec2 from, float dx, int frames = 20) {
        // Each position is worked out from the start point, so rounding does not add up: 60 points
        // over 20 frames moves 3 points a frame and ends exactly at 60. The button stays down
        // until the release, which is sent at the last position.
        const glm::vec2 at{from.x, from.y};
        in.pointer = at;
        in.pointer_events = {{PointerButton::Primary, true, at}};
        frame();
        for (int k = 1; k <= frames; ++k) {
            in.pointer = at + glm::vec2(dx * k / frames, 0.0f);
            frame();
        }
        in.pointer_events = {{PointerButton::Primary, false, *in.pointer}};
        frame();
        rest_pointer();
    }
};

TEST_F(TargetsTab, TheDesignerOffersEightShapesEachWithItsHintAndItsTemplatesForm) {
    ASSERT_TRUE(HeadlessGui::find_text(DESIGNER_CARD_TITLE, panel()));
    const auto prompt = in_designer(SHAPE_PROMPT);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->color, ui_theme::painter_color(ui_theme::TEXT_BODY));
    // A control only the form of each shape's template shows.
    const std::string_view marks[] = {"Width / Thick (cm)", "Width / Thick (cm)", "Radius X (cm)",
                                      "Radius X (cm)",      "Outer Radius (cm)",  "Point Angle (°)",
                                      LAYERS_HEADING,       SHELLS_HEADING};
    std::vector<std::string_view> labels;
    for (const CreateShapeChoice& c : CREATE_SHAPE_CHOICES) labels.push_back(c.label);
    // The eight labels stand on two rows of four.
    const auto first = in_designer(labels[0]), fifth = in_designer(labels[4]);
    ASSERT_TRUE(first && fifth);
    EXPECT_GT(fifth->rect.Min.y, first->rect.Max.y);
    // The tolerance is wide because the text positions are compared, not the button edges, and
    // labels of different lengths need not start at the same x.
    EXPECT_NEAR(fifth->rect.Min.x, first->rect.Min.x, 30.0f);
    // The index k ties three lists together: the labels, CREATE_SHAPE_CHOICES and marks must keep
    // the same order.
    click_each_choice(DESIGNER_CARD_TITLE, labels, [&](std::size_t k) {
        EXPECT_EQ(app->create_shape, CREATE_SHAPE_CHOICES[k].shape);
        const auto hint = in_designer(CREATE_SHAPE_CHOICES[k].hint);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->color, ui_theme::painter_color(SHAPE_HINT_COLOR));
        EXPECT_TRUE(in_designer(marks[k]));
    });
    // The last click was Circle's: the oval template is a disk now.
    EXPECT_EQ(app->create_shape, CreateShape::Line);
    const Ellipse& oval = std::get<Ellipse>(app->target_templates[1].kind);
    EXPECT_EQ(oval.rx, oval.ry);
    // The templates are not the scene: editing them records nothing.
    EXPECT_TRUE(app->undo_stack.empty());
    EXPECT_TRUE(in_tab_card(targets_list_title(0), NO_TARGETS_TEXT));
}

TEST_F(TargetsTab, APlateWiderThanItsSliderShowsFiftyStoresFiftyAndOneUndoRestoresIt) {
    SceneSpec wide;
    wide.targets.push_back(target_of(Box{120.0f, 20.0f, MaterialId{mat::RHA}}));
    app->scene = wide;
    app->selection = selection::Target{0};
    app->rebuild_staging_world();
    // Measured before any frame is drawn, because drawing clamps the width and rebuilds the world.
    // That is also why this test sets the scene up by hand: stage() would draw first.
    const std::size_t wide_particles = app->world_2d.size();
    app->undo_stack.clear();
    rest_pointer();
    rest_pointer();
    EXPECT_TRUE(in_selected("50.0"));
    EXPECT_EQ(std::get<Box>(app->scene.targets[0].kind).width, 50.0f);
    // The staging world was rebuilt for the plate as stored.
    EXPECT_LT(app->world_2d.size(), wide_particles / 2);
    ASSERT_EQ(app->undo_stack.size(), 1u);
    // The step holds the scene from before the clamp, which is how a single undo can bring 120
    // back.
    EXPECT_EQ(app->undo_stack[0].scene, wide);
    app->undo_active();
    // Read before another frame is drawn, since drawing the selected plate would clamp it again.
    EXPECT_EQ(std::get<Box>(app->scene.targets[0].kind).width, 120.0f);
}

TEST_F(TargetsTab, TheLayerListHidesRemoveAtOneLayerAndAddAtFiveAndEachClickIsOneStep) {
    stage({target_of(Composite{{ArmorLayer{3.0f, MaterialId{mat::B4C}}}, 40.0f})});
    EXPECT_TRUE(in_selected(LAYERS_HEADING));
    EXPECT_TRUE(in_selected("L1:"));
    EXPECT_FALSE(in_selected(REMOVE_ENTRY_LABEL));
    // The reference is read through all the clicks below, so it depends on them editing this
    // target in place. After the undo the layers are fetched from the scene again.
    const Composite& c = std::get<Composite>(app->scene.targets[0].kind);
    for (std::size_t n = 2; n <= 5; ++n) {
        ASSERT_TRUE(click_selected(ADD_LAYER_LABEL)) << n;
        ASSERT_EQ(c.layers.size(), n);
        EXPECT_EQ(c.layers.back(), (ArmorLayer{2.5f, MaterialId{mat::RHA}}));
        // One layer was staged without a step, so n layers mean n - 1 steps: five layers give 4,
        // and the removal below makes 5.
        EXPECT_EQ(app->undo_stack.size(), n - 1);
    }
    EXPECT_FALSE(in_selected(ADD_LAYER_LABEL));
    EXPECT_TRUE(in_selected("L5:"));
    // The first layer's remove button: the later layers move up.
    ASSERT_TRUE(click_selected(REMOVE_ENTRY_LABEL));
    ASSERT_EQ(c.layers.size(), 4u);
    // Only the staged first layer was B4C and each added one is RHA, so RHA at index 0 proves that
    // the first layer went and not the last.
    EXPECT_EQ(c.layers[0].material, MaterialId{mat::RHA});
    EXPECT_TRUE(in_selected(ADD_LAYER_LABEL));
    EXPECT_EQ(app->undo_stack.size(), 5u);
    app->undo_active();
    EXPECT_EQ(std::get<Composite>(app->scene.targets[0].kind).layers.size(), 5u);
}

TEST_F(TargetsTab, APlanetsShellsGrowOutwardToFourAndShowTheirTemperatures) {
    // The planet template has two shells, so two adds reach the limit of four.
    stage({app->target_templates[5]});
    EXPECT_TRUE(in_selected(SHELLS_HEADING));
    EXPECT_TRUE(in_selected("950 K"));
    EXPECT_TRUE(in_selected("Fe-Ni Core"));
    // Each shell carries its own temperature, shown in its row, so the form has no single
    // temperature control; the angle control is absent too.
    EXPECT_FALSE(in_selected("Temp (K)"));
    EXPECT_FALSE(in_selected("Angle (°)"));
    const Planet& p = std::get<Planet>(app->scene.targets[0].kind);
    ASSERT_TRUE(click_selected(ADD_SHELL_LABEL));
    ASSERT_TRUE(click_selected(ADD_SHELL_LABEL));
    ASSERT_EQ(p.shells.size(), 4u);
    // Shells are stored from the core outward, so a new one goes at the end of the list.
    EXPECT_EQ(p.shells[3], (PlanetShell{4.0f, 280.0f, MaterialId{mat::ROCK}}));
    EXPECT_FALSE(in_selected(ADD_SHELL_LABEL));
    EXPECT_TRUE(in_selected("S4:"));
    EXPECT_TRUE(in_selected("280 K"));
}

TEST_F(TargetsTab, ADrawnTargetShowsItsCellCountSwapsToAPresetAndOpensInTheEditor) {
    PixelBlueprint bp = PixelBlueprint::new_empty("Scribble", 10, 10);
    // Fills row by row, ten cells to a row: k = 0 to 29 fill three rows and k = 30 to 36 put seven
    // cells in the fourth, which gives the 37 the label must show.
    for (int k = 0; k < 37; ++k) bp.set(k % 10, k / 10, MaterialId{mat::RHA});
    stage({target_of(Blueprint{bp}, 12.0f, 4.0f)});
    const auto label = in_selected("Pixel Blueprint: 10×10 grid (37 particles)");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->color, ui_theme::painter_color(BLUEPRINT_LABEL_COLOR));
    ASSERT_TRUE(click_selected(CUTAWAY_SWAP_FACE));
    // Searched on the whole display, because an open popup is not bound to the card's region.
    const auto entry = HeadlessGui::find_text(CUTAWAY_PRESET_LABELS[3]);
    ASSERT_TRUE(entry);
    click(*entry);
    rest_pointer();
    const TargetSpec& t = app->scene.targets[0];
    const PixelBlueprint want = BuiltinTargetBp::build(BuiltinTargetBp::VisionBlock);
    // The swap replaces the name along with the drawing but leaves the position, and all of it is
    // one undo step.
    EXPECT_EQ(t.name, want.name);
    EXPECT_EQ(std::get<Blueprint>(t.kind).blueprint, want);
    EXPECT_EQ(t.x, 12.0f);
    EXPECT_EQ(t.y, 4.0f);
    EXPECT_EQ(app->undo_stack.size(), 1u);

    ASSERT_TRUE(click_selected(EDIT_PIXELS_LABEL));
    EXPECT_FALSE(app->targets_tab_designer);
    EXPECT_EQ(app->target_editor.blueprint, want);
    EXPECT_EQ(app->target_editor.place_x_cm, 12.0f);
    // The editor keeps the index of the target it was opened from, as well as a copy of its
    // drawing and position.
    EXPECT_EQ(app->target_editor.editing_index, std::optional<std::size_t>(0));
}

TEST_F(TargetsTab, TheQuickActionsEditTheSelectedTargetEachAsOneUndoStep) {
    TargetSpec wedge = target_of(Wedge{16.0f, 36.0f, MaterialId{mat::RHA}});
    wedge.angle_deg = 30.0f;
    wedge.vx = 0.3f;
    wedge.vy = 0.1f;
    stage({test::small_plate(-20.0f), wedge}, 1);
    EXPECT_TRUE(HeadlessGui::find_text(selected_target_title(1), panel()));
    // The list counts from one, so the target at index 1 is shown as "2.".
    EXPECT_TRUE(in_tab_card(targets_list_title(2), "2. Subject  @ (12.0, 4.0)"));

    ASSERT_TRUE(click_selected(DUPLICATE_LABEL));
    ASSERT_EQ(app->scene.targets.size(), 3u);
    EXPECT_EQ(app->selection, Selection(selection::Target{2}));
    // The copy is shifted by 6 to the right and 6 down, from (12, 4) to (18, -2), and becomes the
    // selection, so the actions below work on it and not on the wedge.
    EXPECT_EQ(app->scene.targets[2].x, 18.0f);
    EXPECT_EQ(app->scene.targets[2].y, -2.0f);
    EXPECT_TRUE(HeadlessGui::find_text(selected_target_title(2), panel()));
    EXPECT_EQ(app->undo_stack.size(), 1u);

    ASSERT_TRUE(click_selected(FLIP_LABEL));
    // Flipping mirrors left to right: the angle becomes 180 - 30 = 150 and vx changes sign, while
    // vy stays.
    EXPECT_FLOAT_EQ(app->scene.targets[2].angle_deg, 150.0f);
    EXPECT_FLOAT_EQ(app->scene.targets[2].vx, -0.3f);
    EXPECT_FLOAT_EQ(app->scene.targets[2].vy, 0.1f);
    ASSERT_TRUE(click_selected(CENTER_Y_LABEL));
    EXPECT_EQ(app->scene.targets[2].y, 0.0f);
    ASSERT_TRUE(click_selected(STOP_DRIFT_LABEL));
    EXPECT_EQ(app->scene.targets[2].vx, 0.0f);
    EXPECT_EQ(app->scene.targets[2].vy, 0.0f);
    EXPECT_EQ(app->undo_stack.size(), 4u);
    EXPECT_EQ(app->scene.targets[1], wedge);  // the original untouched

    // A click in the list selects; Delete removes and moves the selection.
    const auto row = in_tab_card(targets_list_title(3), "1. Plate");
    ASSERT_TRUE(row);
    click(*row);
    rest_pointer();
    EXPECT_EQ(app->selection, Selection(selection::Target{0}));
    ASSERT_TRUE(click_selected(DELETE_LABEL));
    EXPECT_EQ(app->scene.targets.size(), 2u);
    // Four steps came from duplicate, flip, center and stop, and the delete is the fifth:
    // selecting a row records nothing.
    EXPECT_EQ(app->undo_stack.size(), 5u);
    // No row is clicked between these deletes, so each needs the one before it to have left a
    // valid target selected. With the last target gone the selection becomes None.
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(click_selected(DELETE_LABEL));
    EXPECT_TRUE(app->scene.targets.empty());
    EXPECT_EQ(app->selection, Selection(selection::None{}));
    EXPECT_FALSE(HeadlessGui::find_text("SELECTED TARGET", panel()));
    EXPECT_TRUE(in_tab_card(targets_list_title(0), NO_TARGETS_TEXT));
}

TEST_F(TargetsTab, ASelectionPastTheListShowsNoSelectedTargetCard) {
    stage({test::small_plate(5.0f)}, 3);
    // Finding the list proves that the tab was drawn, which gives the missing card below its
    // meaning.
    EXPECT_TRUE(HeadlessGui::find_text(targets_list_title(1), panel()));
    EXPECT_FALSE(HeadlessGui::find_text("SELECTED TARGET", panel()));
}

TEST_F(TargetsTab, DraggingTheDriftSpeedGivesAVelocityAlongTheShownDirection) {
    stage({test::small_plate(5.0f)});
    const auto speed = in_selected("0.00 km/s");
    ASSERT_TRUE(speed);
    EXPECT_TRUE(in_selected("0.0°"));
    drag(speed->rect.GetCenter(), 60.0f);
    const TargetSpec& t = app->scene.targets[0];
    EXPECT_GT(t.vx, 0.05f);
    // The shown direction is 0 degrees, so the whole speed goes into vx and vy stays exactly zero.
    EXPECT_EQ(t.vy, 0.0f);
    // The value changes over many frames while the button is held, yet the whole drag counts as
    // one step.
    EXPECT_EQ(app->undo_stack.size(), 1u);
}

TEST_F(TargetsTab, AddStagesTheTemplateAndDuringALiveRunSpawnsInto2DOrIsOffIn3D) {
    stage({test::small_plate(5.0f)});
    click(*in_designer(ADD_TARGET_LABEL));
    rest_pointer();
    ASSERT_EQ(app->scene.targets.size(), 2u);
    EXPECT_EQ(app->scene.targets[1], app->target_templates[0]);
    EXPECT_EQ(app->selection, Selection(selection::Target{1}));
    EXPECT_EQ(app->undo_stack.size(), 1u);

    // Live in 2D: the banner, no list, and Add goes into the running world.
    app->launch();
    app->active_tab = AppTab::Targets;  // the launch shows the Simulation tab
    rest_pointer();
    EXPECT_TRUE(HeadlessGui::find_text(LIVE_BANNER_TEXT, panel()));
    EXPECT_FALSE(HeadlessGui::find_text("TARGETS IN SCENE", panel()));
    // Kept for both live runs: Add must leave the staged scene alone in 2D as well as in 3D,
    // whatever it does to the running world.
    const SceneSpec staged = app->scene;
    const std::size_t before = app->world_2d.size();
    click(*in_designer(ADD_TARGET_LABEL));
    rest_pointer();
    EXPECT_EQ(app->scene, staged);
    // The margin asks for a whole plate's worth of new particles, not just a few.
    EXPECT_GT(app->world_2d.size(), before + 500);
    EXPECT_EQ(app->run_mode, RunMode::Live);

    // Live in 3D: Add is off and says why on hover.
    app->reset_to_staging();
    app->set_sim_dimension(true);
    app->launch();
    app->active_tab = AppTab::Targets;
    rest_pointer();
    const std::size_t world_3d = app->world_3d.size();
    const auto add = in_designer(ADD_TARGET_LABEL);
    ASSERT_TRUE(add);
    click(*add);
    // A plain frame and not rest_pointer(), because the pointer must stay over the button for the
    // hover text to appear.
    frame();
    EXPECT_TRUE(HeadlessGui::find_text(ADD_TARGET_2D_ONLY_HOVER));
    EXPECT_EQ(app->scene, staged);
    EXPECT_EQ(app->world_3d.size(), world_3d);

    // The banner's button stops the run.
    const auto stop = HeadlessGui::find_text(STOP_AND_STAGE_LABEL, panel());
    ASSERT_TRUE(stop);
    click(*stop);
    EXPECT_EQ(app->run_mode, RunMode::Staging);
}

TEST_F(TargetsTab, TheTemplateAndTheSelectedTargetKeepTheirOwnChooserState) {
    stage({test::small_plate(5.0f)});
    // The template form and the selected target's form then both show a chooser with the same
    // material, the case in which shared state would open or change both.
    ASSERT_EQ(app->create_shape, CreateShape::Rect);  // the plate template: RHA too
    const auto combo = in_selected("RHA Steel");
    ASSERT_TRUE(combo);
    click(*combo);
    rest_pointer();
    // One popup, drawn once.
    EXPECT_EQ(count_text("Tungsten Heavy Alloy (WHA)"), 1);
    const auto row = HeadlessGui::find_text("Tungsten Heavy Alloy (WHA)");
    ASSERT_TRUE(row);
    click(*row);
    rest_pointer();
    EXPECT_EQ(std::get<Box>(app->scene.targets[0].kind).material, MaterialId{mat::WHA});
    // The choice must reach the scene's target alone and leave the template's material as it was.
    EXPECT_EQ(std::get<Box>(app->target_templates[0].kind).material, MaterialId{mat::RHA});
    EXPECT_TRUE(in_selected("Tungsten"));
    EXPECT_EQ(app->undo_stack.size(), 1u);
}

TEST_F(TargetsTab, EveryKindsFormStaysInsideTheNarrowestPanel) {
    narrow_panel();
    PixelBlueprint bp = BuiltinTargetBp::build(BuiltinTargetBp::Kontakt5Era);
    // The layer and shell lists are filled to their limits of five and four, so the longest forms
    // are measured.
    Composite five = std::get<Composite>(app->target_templates[4].kind);
    while (five.layers.size() < 5) five.layers.push_back({2.5f, MaterialId{mat::RHA}});
    Planet four = std::get<Planet>(app->target_templates[5].kind);
    while (four.shells.size() < 4) four.shells.push_back({4.0f, 2950.0f, MaterialId{mat::ICE}});
    // The order follows the variant's alternatives: the checks below use index() to tell single
    // materials (0 to 3), layers (4), shells (5) and drawings (6) apart.
    const TargetKind kinds[] = {Box{8, 48, MaterialId{mat::UHMWPE}},
                                Ellipse{10, 16, MaterialId{mat::GLASS}},
                                Ring{14, 3.2f, MaterialId{mat::AL}},
                                Wedge{16, 36, MaterialId{mat::RHA}},
                                five,
                                four,
                                Blueprint{bp}};
    for (const TargetKind& k : kinds) {
        SCOPED_TRACE(k.index());
        // Signs and three-digit values make the number texts wide, which puts the most strain on
        // the narrow panel.
        TargetSpec t = target_of(k, -123.4f, 456.7f);
        t.vx = -1.2f;
        t.vy = 0.4f;
        stage({t});
        const auto head = HeadlessGui::find_text("SELECTED TARGET", panel());
        ASSERT_TRUE(head);
        // Every glyph from the card's title down stays inside the panel's
        // text area.
        std::size_t glyphs = 0;
        for (const test::DrawnGlyph& g : HeadlessGui::drawn_glyphs()) {
            // Glyphs starting right of the panel belong to the rest of the window. One that starts
            // inside and runs over the edge is still checked.
            if (g.rect.Min.x >= panel_width() || g.rect.Min.y < head->rect.Min.y) continue;
            ++glyphs;
            // The text area leaves 10 points free on each side, with half a point of slack on the
            // right: a panel 300 wide allows glyphs up to 290.5.
            EXPECT_LE(g.rect.Max.x, panel_width() - 10 + 0.5f) << static_cast<int>(g.c);
            EXPECT_GE(g.rect.Min.x, 10.0f) << static_cast<int>(g.c);
        }
        // Keeps the loop from passing on an empty or barely drawn card.
        EXPECT_GT(glyphs, 100u);
        EXPECT_TRUE(in_selected("Drift Speed:"));
        // A single material has its chooser and constants; layers and shells
        // a chooser per row; a drawn target none.
        const bool single = k.index() <= 3;
        EXPECT_EQ(bool(in_selected("Material:")), single);
        EXPECT_EQ(bool(in_selected("ρ₀=")), single);
        if (k.index() == 4) {
            EXPECT_TRUE(in_selected("B4C Ceramic"));
            EXPECT_TRUE(in_selected("Kevlar Liner"));
        }
        if (k.index() == 5) {
            EXPECT_TRUE(in_selected("Fe-Ni Core"));
            EXPECT_TRUE(in_selected("Water Ice"));
        }
        // The position is shown as staged, so it was not clamped on the way.
        EXPECT_TRUE(in_selected("-123.4 cm"));
    }
}

}  // namespace
}  // namespace quilm
