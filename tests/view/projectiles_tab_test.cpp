// The Projectiles tab's designer in whole frames on the headless context,
// driven the way a person would: the nine shapes and the rows each shows,
// the add button twice, the selected projectile's quick actions as undo
// steps, the fire button in a live 2D and 3D run, the aim row by the
// number of targets, the orbit row under self-gravity, the lazy default
// design reported as no change, and every shape's form inside the
// narrowest panel.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/projectile_commands.hpp"
#include "app/staging_commands.hpp"
#include "panels/projectile_editor.hpp"
#include "panels/projectiles_tab.hpp"
#include "panels/targets_tab.hpp"
#include "scene/builtin_designs.hpp"
#include "view/side_panel_driver.hpp"

namespace quilm {
namespace {

using test::HeadlessGui;
using test::TextHit;
using Shape = ProjectileShape;

// Text is looked up in the frame drawn last, so a test that changes the app directly must draw a
// frame before it searches or clicks.
class ProjectilesTab : public test::SidePanelDriver {
  protected:
    // The base call creates the app and the GUI, so it must come first. The closing frame then
    // draws the Projectiles tab, which the lookups need.
    void SetUp() override {
        SidePanelDriver::SetUp();
        app->active_tab = AppTab::Projectiles;
        app->projectiles_tab_designer = true;
        frame();
    }
    // Puts a test at a known start: scene, selection, staging world and an empty undo stack, so
    // later undo counts begin at zero. The scene is taken by value, so a test can keep editing its
    // own copy and stage it again.
    void stage(SceneSpec s, std::optional<std::size_t> selected = 0) {
        app->scene = std::move(s);
        // The index is checked against app->scene because s has already been moved from. A scene
        // without projectiles therefore ends with no selection, even with the default index 0.
        app->selection = selected && *selected < app->scene.projectiles.size()
                             ? Selection(selection::Projectile{*selected})
                             : Selection(selection::None{});
        app->rebuild_staging_world();
        app->undo_stack.clear();
        rest_pointer();
        rest_pointer();
    }
    // The base class's card() is bounded by the Simulation tab's titles, so this tab needs its own
    // three. The region runs from the title down to the nearest title below it: with titles at y
    // 100, 700 and 900, the first card ends at 700. A title that isn't drawn sets no bound.
    static std::optional<ImRect> tab_card(std::string_view title) {
        const auto head = HeadlessGui::find_text(title, panel());
        if (!head) return std::nullopt;
        float bottom = DISPLAY_H;
        for (std::string_view t :
             {PROJECTILE_DESIGNER_TITLE, std::string_view("PROJECTILES IN SCENE"),
              std::string_view("SELECTED PROJECTILE")}) {
            const auto other = HeadlessGui::find_text(t, panel());
            // The heading's own title is in the list too; the one-pixel margin keeps it from
            // closing its own card at zero height.
            if (other && other->rect.Min.y > head->rect.Min.y + 1)
                bottom = std::min(bottom, other->rect.Min.y);
        }
        return ImRect(0, head->rect.Min.y, panel_width(), bottom);
    }
    // An empty result means that either the card's title or the text within it wasn't drawn.
    std::optional<TextHit> in_tab_card(std::string_view title, std::string_view text) {
        const auto region = tab_card(title);
        if (!region) return std::nullopt;
        return HeadlessGui::find_text(text, *region);
    }
    std::optional<TextHit> in_designer(std::string_view text) {
        return in_tab_card(PROJECTILE_DESIGNER_TITLE, text);
    }
    std::optional<TextHit> in_selected(std::string_view text) {
        return in_tab_card("SELECTED PROJECTILE", text);
    }
    // True says only that the text was found and clicked; the effect is for the caller to check.
    // The resting frame takes the pointer off the button and redraws the panel, so the next lookup
    // sees the result.
    bool click_in(std::string_view title, std::string_view text) {
        const auto hit = in_tab_card(title, text);
        if (!hit) return false;
        click(*hit);
        rest_pointer();
        return true;
    }
};

TEST_F(ProjectilesTab, EachShapeButtonShowsThatShapesRowsOnly) {
    struct Case {
        Shape shape;
        std::vector<std::string_view> shown, hidden;
    };
    // Five of the shapes stand in for the rest. Hidden rows are listed as well, so a form that
    // showed every row would fail.
    const Case cases[] = {
        {Shape::Jet,
         {"Material:", "Length (cm)", "Half-Width (cm)"},
         {"Core Material:", "Radius (cm)", PRESET_SWAP_FACE}},
        {Shape::Asteroid,
         {"Material:", "Core Material:", "Core Fraction", "Radius (cm)"},
         {"Length (cm)", "Wall Ratio"}},
        {Shape::Ring, {"Material:", "Wall Ratio", "Radius (cm)"}, {"Core Fraction"}},
        {Shape::Sphere, {"Material:", "Radius (cm)"}, {"Wall Ratio", "Length (cm)"}},
        {Shape::Blueprint,
         {PRESET_SWAP_FACE, "Warhead Blueprint:"},
         {"Material:", "Radius (cm)", "Length (cm)"}},
    };
    for (const Case& c : cases) {
        std::string_view label;
        for (const ShapeChoice& s : SHAPE_CHOICES)
            if (s.shape == c.shape) label = s.label;
        SCOPED_TRACE(std::string(label));
        ASSERT_TRUE(click_in(PROJECTILE_DESIGNER_TITLE, label));
        EXPECT_EQ(app->projectile_template.shape, c.shape);
        for (std::string_view t : c.shown) EXPECT_TRUE(in_designer(t)) << t;
        for (std::string_view t : c.hidden) EXPECT_FALSE(in_designer(t)) << t;
        // These rows don't depend on the shape and must survive each switch.
        for (std::string_view t : {"Init Temp (K)", "Speed (km/s)", "Launch Angle (°)", "Start X:"})
            EXPECT_TRUE(in_designer(t)) << t;
    }
    // The nine buttons stand three to a row.
    const auto first = in_designer(SHAPE_CHOICES[0].label);
    // Index 3 is the first button of the second row, so its top must lie below the bottom of
    // button 0.
    const auto fourth = in_designer(SHAPE_CHOICES[3].label);
    ASSERT_TRUE(first && fourth);
    EXPECT_GT(fourth->rect.Min.y, first->rect.Max.y);
    // Template edits leave the scene alone.
    EXPECT_TRUE(app->scene.projectiles.empty());
    EXPECT_TRUE(app->undo_stack.empty());
}

TEST_F(ProjectilesTab, AddTwiceThenTheQuickActionsEachAreOneUndoStep) {
    // One target and no projectile, so the list starts with its empty text.
    stage(test::small_scene(1, 0));
    EXPECT_TRUE(HeadlessGui::find_text(NO_PROJECTILES_TEXT, panel()));
    ASSERT_TRUE(click_in(PROJECTILE_DESIGNER_TITLE, ADD_PROJECTILE_LABEL));
    ASSERT_TRUE(click_in(PROJECTILE_DESIGNER_TITLE, ADD_PROJECTILE_LABEL));
    ASSERT_EQ(app->scene.projectiles.size(), 2u);
    // Both clicks copy the same template, and the selection moves to the newest copy, index 1.
    EXPECT_EQ(app->scene.projectiles[0], app->scene.projectiles[1]);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{1}));
    EXPECT_EQ(app->undo_stack.size(), 2u);
    EXPECT_TRUE(HeadlessGui::find_text(projectiles_list_title(2), panel()));
    EXPECT_TRUE(HeadlessGui::find_text(selected_projectile_title(1), panel()));
    EXPECT_TRUE(
        HeadlessGui::find_text(projectile_list_text(0, app->scene.projectiles[0]), panel()));

    // The template is a drawn warhead: the edit button is offered.
    EXPECT_TRUE(in_selected(EDIT_WARHEAD_PIXELS_LABEL));
    // Round values make the results below easy to check. They are written past the undo stack,
    // which is then cleared so that only the three button clicks count.
    app->scene.projectiles[1].x = 10.0f;
    app->scene.projectiles[1].y = 0.0f;
    app->scene.projectiles[1].angle_deg = 30.0f;
    app->undo_stack.clear();
    rest_pointer();

    ASSERT_TRUE(click_in("SELECTED PROJECTILE", DUPLICATE_LABEL));
    ASSERT_EQ(app->scene.projectiles.size(), 3u);
    // The copy is shifted by -5 in x and +5 in y: (10, 0) becomes (5, 5). It is appended and
    // selected, so the next two buttons act on index 2.
    EXPECT_EQ(app->scene.projectiles[2].x, 5.0f);
    EXPECT_EQ(app->scene.projectiles[2].y, 5.0f);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{2}));
    ASSERT_TRUE(click_in("SELECTED PROJECTILE", CENTER_Y_LABEL));
    EXPECT_EQ(app->scene.projectiles[2].y, 0.0f);
    ASSERT_TRUE(click_in("SELECTED PROJECTILE", FLIP_LABEL));
    // Flipping mirrors the direction left to right: 180 - 30 = 150.
    EXPECT_FLOAT_EQ(app->scene.projectiles[2].angle_deg, 150.0f);
    EXPECT_EQ(app->undo_stack.size(), 3u);
    // Takes back the flip alone; the duplicate is still there at index 2 with its old angle.
    app->undo_active();
    EXPECT_FLOAT_EQ(app->scene.projectiles[2].angle_deg, 30.0f);

    // The list selects; Delete of the last row selects the one before.
    ASSERT_TRUE(
        click_in("PROJECTILES IN SCENE", projectile_list_text(0, app->scene.projectiles[0])));
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
    ASSERT_TRUE(click_in("SELECTED PROJECTILE", DELETE_LABEL));
    EXPECT_EQ(app->scene.projectiles.size(), 2u);
    // Row 0 of three was deleted, so index 0 remains valid and now names the projectile that was
    // at index 1.
    EXPECT_EQ(app->selection, Selection(selection::Projectile{0}));
}

TEST_F(ProjectilesTab, FireNowLaunchesIntoTheLiveWorldOnScreenIn2DAnd3D) {
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        // The second pass would otherwise begin inside the live run left by the first.
        app->reset_to_staging();
        app->set_sim_dimension(three_d);
        stage(test::small_scene(1, 1));
        EXPECT_TRUE(in_designer(ADD_PROJECTILE_LABEL));
        EXPECT_FALSE(in_designer(FIRE_NOW_LABEL));
        app->launch();
        app->active_tab = AppTab::Projectiles;  // the launch shows the Simulation tab
        rest_pointer();
        EXPECT_TRUE(HeadlessGui::find_text(PROJECTILE_LIVE_BANNER_TEXT, panel()));
        EXPECT_FALSE(HeadlessGui::find_text("PROJECTILES IN SCENE", panel()));
        EXPECT_FALSE(HeadlessGui::find_text("SELECTED PROJECTILE", panel()));
        // Copied before the shot, to show that firing adds to the running world and leaves the
        // staged scene as it was.
        const SceneSpec staged = app->scene;
        const std::size_t before = app->active_world_size();
        ASSERT_TRUE(click_in(PROJECTILE_DESIGNER_TITLE, FIRE_NOW_LABEL));
        EXPECT_EQ(app->run_mode, RunMode::Live);
        EXPECT_GT(app->active_world_size(), before);
        EXPECT_EQ(app->scene, staged);
    }
}

TEST_F(ProjectilesTab, TheAimRowFollowsTheNumberOfTargets) {
    SceneSpec s = test::small_scene(0, 1);
    s.projectiles[0].x = 0.0f;
    stage(s);
    EXPECT_FALSE(in_selected(AIM_FIRST_LABEL));
    s.targets.push_back(test::small_plate(10.0f));
    s.targets[0].y = 10.0f;
    stage(s);
    EXPECT_TRUE(in_selected(AIM_FIRST_LABEL));
    EXPECT_FALSE(in_selected(AIM_LIST_FACE));
    ASSERT_TRUE(click_in("SELECTED PROJECTILE", AIM_FIRST_LABEL));
    // The target lies 10 to the right and 10 up from the projectile, which gives 45 degrees.
    EXPECT_NEAR(app->scene.projectiles[0].angle_deg, 45.0f, 1e-4f);
    EXPECT_EQ(app->undo_stack.size(), 1u);

    s.targets.push_back(test::small_plate(-10.0f));
    s.targets[1].name = "Behind";
    // s never received the aimed angle, so this staging starts from the original one again.
    stage(s);
    ASSERT_TRUE(click_in("SELECTED PROJECTILE", AIM_LIST_FACE));
    // Searched over the whole display, since the opened list needn't lie within the card. Its rows
    // count from 1, so target index 1 reads "2.".
    const auto row = HeadlessGui::find_text("2. Behind");
    ASSERT_TRUE(row);
    click(*row);
    rest_pointer();
    EXPECT_NEAR(app->scene.projectiles[0].angle_deg, 180.0f, 1e-4f);
}

TEST_F(ProjectilesTab, TheOrbitRowComesWithSelfGravityAndATarget) {
    SceneSpec s = test::small_scene(1, 1);
    stage(s);
    // A target alone isn't enough; the row stays hidden until self-gravity is on.
    EXPECT_FALSE(in_selected(ORBIT_BUTTONS[0].label));
    s.self_gravity = true;
    s.targets[0].kind = target_kind::Planet{{PlanetShell{4.0f, 300.0f, MaterialId{mat::ROCK}}}};
    s.targets[0].x = 0.0f;
    s.projectiles[0].x = -14.0f;
    stage(s);
    for (const OrbitButton& b : ORBIT_BUTTONS) EXPECT_TRUE(in_selected(b.label)) << b.label;
    // The expected launch is computed on a copy taken before the click, by calling the command
    // directly with the same button. Both start from equal scenes, so the results are compared
    // exactly.
    SceneSpec want = app->scene;
    ASSERT_TRUE(apply_orbit_launch(want, 0, ORBIT_BUTTONS[2]));
    ASSERT_TRUE(click_in("SELECTED PROJECTILE", ORBIT_BUTTONS[2].label));
    EXPECT_EQ(app->scene.projectiles[0].speed_kms, want.projectiles[0].speed_kms);
    EXPECT_EQ(app->scene.projectiles[0].angle_deg, want.projectiles[0].angle_deg);
}

TEST_F(ProjectilesTab, TheLazyDefaultDesignIsNoChangeAndAHeldValueIsOne) {
    // One frame of the form alone, outside the program's panel.
    const auto form_frame = [&](ProjectileSpec& p) {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(340, 1200));
        ImGui::Begin("form");
        const bool changed = edit_projectile_spec(p, "probe", std::span<const TargetSpec>{});
        ImGui::End();
        ImGui::Render();
        return changed;
    };
    ProjectileSpec bare = test::small_ball(0.0f);
    bare.shape = Shape::Blueprint;
    // The form fills in the missing blueprint with the first built-in one yet reports no change,
    // so merely showing it doesn't count as an edit. The second call confirms that it has settled.
    EXPECT_FALSE(form_frame(bare));
    ASSERT_TRUE(bare.blueprint);
    EXPECT_EQ(*bare.blueprint, BuiltinProjectileBp::build(BuiltinProjectileBp::ALL[0]));
    EXPECT_FALSE(form_frame(bare));

    ProjectileSpec rod = test::small_ball(0.0f);
    rod.shape = Shape::Rod;
    rod.size_a = 60.0f;
    // The length 60 is held to 40, and this does count as a change. The next frame finds 40 within
    // range and reports none.
    EXPECT_TRUE(form_frame(rod));
    EXPECT_EQ(rod.size_a, 40.0f);
    EXPECT_FALSE(form_frame(rod));
}

TEST_F(ProjectilesTab, EveryShapesFormStaysInsideTheNarrowestPanel) {
    // Two targets bring in the aim list, so that row is measured too.
    SceneSpec s = test::small_scene(2, 1);
    stage(s);
    narrow_panel();
    for (const ShapeChoice& c : SHAPE_CHOICES) {
        SCOPED_TRACE(std::string(c.label));
        // Clicked in the selected projectile's card, so the shape changes in the scene and not in
        // the designer's template.
        ASSERT_TRUE(click_in("SELECTED PROJECTILE", c.label));
        EXPECT_EQ(app->scene.projectiles[0].shape, c.shape);
        const auto head = HeadlessGui::find_text("SELECTED PROJECTILE", panel());
        ASSERT_TRUE(head);
        std::size_t glyphs = 0;
        for (const test::DrawnGlyph& g : HeadlessGui::drawn_glyphs()) {
            // Judged by the left edge, so a glyph that starts inside the panel and runs over its
            // edge is still measured.
            if (g.rect.Min.x >= panel_width() || g.rect.Min.y < head->rect.Min.y) continue;
            ++glyphs;
            EXPECT_LE(g.rect.Max.x, panel_width() - 10 + 0.5f) << static_cast<int>(g.c);
            EXPECT_GE(g.rect.Min.x, 10.0f) << static_cast<int>(g.c);
        }
        // Guards against passing with little or nothing drawn below the title.
        EXPECT_GT(glyphs, 100u);
    }
}

}  // namespace
}  // namespace quilm
