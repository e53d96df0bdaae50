// The live-tools card of the Simulation tab in whole frames on the headless
// context: what each tool shows (and nothing more for Interact), labels
// clicked to choose the tool, the one radius the brush, eraser and laser
// share pulled into each one's range, the logarithmic temperature rail, and
// the detonate button that shows only while a charge is left and sets off
// every charge, wherever the pointer is.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_update.hpp"
#include "app/bar_texts.hpp"
#include "app/engine_steps.hpp"
#include "panels/side_panel.hpp"
#include "panels/simulation_tab.hpp"
#include "panels/window_frame.hpp"
#include "scene/temp_home.hpp"
#include "sim/particles.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

using Button = PointerButton;

// The card's inner margin, left and right.
constexpr float CARD_MARGIN = 10.0f;
constexpr std::string_view INTERACT_HINT =
    "Move/aim staging bodies or pan canvas; Right-drag slings projectile.";
constexpr std::string_view VORTEX_HINT = "Hold Shift + LMB to Repel (White Hole).";
constexpr std::string_view DETONATE = "💥 Command-Detonate All HE (D)";
constexpr std::string_view DETONATE_HOVER =
    "Trigger all unreacted Comp-B, Octol, C4, TNT & Thermite charges (Key: D, Shift+D at cursor)";

constexpr LiveTool ALL_TOOLS[] = {
    LiveTool::Interact,     LiveTool::MatterBrush,   LiveTool::VoidEraser,
    LiveTool::ThermalLaser, LiveTool::GravityVortex, LiveTool::ShockBlast,
};

// Every text a tool's parameter block may show.
const std::vector<std::string_view> PARAMETER_TEXTS = {
    INTERACT_HINT,         "Brush R (cm) [ / ]", "Matter:",   "Init Temp (K)",
    "Eraser R (cm) [ / ]", "Beam Waist (cm)",    "Power ×",   "Incidence °",
    "Pull G-Force",        "Vortex Swirl",       VORTEX_HINT, "Blast R (cm)",
    "Impulse cm/µs",
};

std::u16string drawn_chars(std::string_view text) {
    std::u16string out;
    for (char16_t c : gui::gui_chars(text)) {
        if (c != u' ' && c != u'\n') out.push_back(c);
    }
    return out;
}

TargetSpec charge(float x, std::uint8_t material) {
    TargetSpec t;
    t.name = "Charge";
    t.kind = target_kind::Box{3.0f, 3.0f, MaterialId{material}};
    t.x = x;
    return t;
}

class LiveToolsCard : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(1280, 1000);
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
    }

    // One whole frame with the card alone in the side panel; `card` is
    // where it was laid out.
    void frame() {
        clock.advance(gui->frame_seconds);
        gui->feed(in);
        ImGui::NewFrame();
        EngineSteps engines = engine_steps_of(*app);
        frame_before_drawing(*app, in, engines);
        draw_frame_layout(*app, [this](QuillmereApp& a) {
            const ImVec2 start = ImGui::GetCursorScreenPos();
            const float width = ImGui::GetContentRegionAvail().x;
            draw_live_tools_card(a);
            card = ImRect(start.x, start.y, start.x + width, ImGui::GetCursorScreenPos().y);
            content_right = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x;
        });
        ImGui::Render();
        in.pointer_events.clear();
    }
    void press(ImVec2 p) {
        in.pointer = glm::vec2(p.x, p.y);
        in.pointer_events = {{Button::Primary, true, *in.pointer}};
    }
    void move(ImVec2 p) { in.pointer = glm::vec2(p.x, p.y); }
    void release(ImVec2 p) {
        in.pointer = glm::vec2(p.x, p.y);
        in.pointer_events = {{Button::Primary, false, *in.pointer}};
    }
    void click(ImVec2 p) {
        press(p);
        frame();
        release(p);
        frame();
    }
    std::optional<test::TextHit> in_card(std::string_view text) const {
        return test::HeadlessGui::find_text(text, card);
    }
    // Clicks the middle of a text shown in the card.
    void click_text(std::string_view text) {
        const auto hit = in_card(text);
        ASSERT_TRUE(hit) << text;
        click(hit->rect.GetCenter());
    }
    float inner_left() const { return card.Min.x + CARD_MARGIN; }
    float inner_right() const { return card.Max.x - CARD_MARGIN; }
    // A point on the rail of the slider labelled `label`, `t` of the way
    // along (the rail starts at the card's inner edge, in the theme's
    // slider width).
    ImVec2 on_rail(std::string_view label, float t) const {
        const auto hit = in_card(label);
        EXPECT_TRUE(hit) << label;
        if (!hit) return {};
        return {inner_left() + t * ui_theme::SLIDER_WIDTH, hit->rect.GetCenter().y};
    }
    // Drags the side panel's edge to its minimum width.
    void narrow_panel() {
        const ImVec2 edge(SIDE_PANEL_DEFAULT_WIDTH - 2.0f, 500.0f);
        press(edge);
        frame();
        move(ImVec2(100.0f, 500.0f));
        frame();
        release(ImVec2(100.0f, 500.0f));
        frame();
        move(ImVec2(900.0f, 500.0f));
        ASSERT_EQ(side_panel_width(1280), SIDE_PANEL_MIN_WIDTH);
    }
    void stage(std::vector<TargetSpec> targets) {
        app->scene = SceneSpec{};
        app->scene.targets = std::move(targets);
        app->rebuild_staging_world();
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
    ImRect card;
    float content_right = 0;  // the rightmost point any item reached
};

TEST_F(LiveToolsCard, InteractShowsTheToolRowAndItsHintAndNothingElse) {
    for (bool charges : {false, true}) {
        SCOPED_TRACE(charges ? "with a charge" : "without charges");
        stage({charge(0.0f, charges ? mat::TNT : mat::RHA)});
        app->live_tool = LiveTool::Interact;
        frame();
        frame();
        std::u16string want = drawn_chars(LIVE_TOOLS_CARD_TITLE);
        for (LiveTool t : ALL_TOOLS) want += drawn_chars(live_tool_label(t));
        want += drawn_chars(INTERACT_HINT);
        if (charges) want += drawn_chars(DETONATE);
        std::u16string shown;
        for (const test::DrawnGlyph& g : test::HeadlessGui::drawn_glyphs()) {
            if (card.Contains(g.rect.GetCenter())) shown.push_back(static_cast<char16_t>(g.c));
        }
        EXPECT_EQ(shown, want);
        const auto hint = in_card(INTERACT_HINT);
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->font, gui::font(gui::FontStyle::Regular, 10.5f));
        EXPECT_EQ(hint->color, IM_COL32(112, 130, 158, 255));
    }
}

TEST_F(LiveToolsCard, EachToolClickedInTheRowShowsItsOwnParametersWithinTheNarrowestPanel) {
    struct Case {
        LiveTool tool;
        std::vector<std::string_view> shown;
    };
    const Case cases[] = {
        {LiveTool::MatterBrush, {"Brush R (cm) [ / ]", "Matter:", "RHA Steel", "Init Temp (K)"}},
        {LiveTool::VoidEraser, {"Eraser R (cm) [ / ]"}},
        {LiveTool::ThermalLaser, {"Beam Waist (cm)", "Power ×", "Incidence °"}},
        {LiveTool::GravityVortex, {"Pull G-Force", "Vortex Swirl", VORTEX_HINT}},
        {LiveTool::ShockBlast, {"Blast R (cm)", "Impulse cm/µs"}},
        {LiveTool::Interact, {INTERACT_HINT}},
    };
    frame();
    narrow_panel();
    frame();
    for (const Case& c : cases) {
        const std::string_view label = live_tool_label(c.tool);
        SCOPED_TRACE(std::string(label));
        click_text(label);
        EXPECT_EQ(app->live_tool, c.tool);
        frame();
        for (std::string_view text : c.shown) EXPECT_TRUE(in_card(text)) << text;
        for (std::string_view text : PARAMETER_TEXTS) {
            const bool own = std::find(c.shown.begin(), c.shown.end(), text) != c.shown.end();
            if (!own) {
                EXPECT_FALSE(in_card(text)) << text;
            }
        }
        // Nothing runs past the card's inner edge, not even the widest
        // slider label; the hints wrap instead.
        for (const test::DrawnGlyph& g : test::HeadlessGui::drawn_glyphs()) {
            if (!card.Contains(g.rect.GetCenter())) continue;
            EXPECT_LE(g.rect.Max.x, inner_right() + 0.5f) << char(g.c);
        }
        EXPECT_LE(content_right, card.Max.x + 0.5f);
        EXPECT_EQ(card.GetWidth(), SIDE_PANEL_MIN_CONTENT_WIDTH);
    }
    const auto vortex_hint = [&] {
        app->live_tool = LiveTool::GravityVortex;
        frame();
        return in_card(VORTEX_HINT);
    }();
    ASSERT_TRUE(vortex_hint);
    EXPECT_EQ(vortex_hint->color, ui_theme::painter_color(ui_theme::ACCENT_SKY));
    EXPECT_EQ(vortex_hint->font, gui::font(gui::FontStyle::Regular, 10.5f));
}

TEST_F(LiveToolsCard, TheSharedRadiusIsPulledIntoEachToolsRangeAndStaysThere) {
    app->live_tool = LiveTool::VoidEraser;
    frame();
    // Dragged past the right end, the eraser stops at its bound.
    press(on_rail("Eraser R (cm) [ / ]", 0.9f));
    frame();
    move(on_rail("Eraser R (cm) [ / ]", 1.5f));
    frame();
    release(on_rail("Eraser R (cm) [ / ]", 1.5f));
    frame();
    ASSERT_EQ(app->brush_radius, 22.0f);

    const auto value_beside = [&](std::string_view label, std::string_view value) {
        const auto row = in_card(label);
        if (!row) return false;
        const ImRect band(card.Min.x, row->rect.Min.y - 4, card.Max.x, row->rect.Max.y + 4);
        return test::HeadlessGui::find_text(value, band).has_value();
    };
    click_text(live_tool_label(LiveTool::ThermalLaser));
    EXPECT_EQ(app->brush_radius, 14.0f);
    EXPECT_TRUE(value_beside("Beam Waist (cm)", "14.0"));
    click_text(live_tool_label(LiveTool::MatterBrush));
    EXPECT_EQ(app->brush_radius, 14.0f);
    EXPECT_TRUE(value_beside("Brush R (cm) [ / ]", "14.0"));
    click_text(live_tool_label(LiveTool::VoidEraser));
    EXPECT_EQ(app->brush_radius, 14.0f);
}

TEST_F(LiveToolsCard, TheInitialTemperatureRailIsLogarithmic) {
    app->live_tool = LiveTool::MatterBrush;
    frame();
    // The middle of the rail is the geometric mean of 100 and 3500 K
    // (591.6), far from the arithmetic one (1800); a point on the rail is
    // about 2.7 % in temperature, hence the margin.
    click(on_rail("Init Temp (K)", 0.5f));
    EXPECT_NEAR(app->brush_temperature_k, 592.0f, 16.0f);
    frame();
    EXPECT_TRUE(in_card(std::to_string(static_cast<int>(app->brush_temperature_k))));
    // The same place on the linear radius rail is the arithmetic mean.
    click(on_rail("Brush R (cm) [ / ]", 0.5f));
    EXPECT_NEAR(app->brush_radius, 10.4f, 0.25f);
}

TEST_F(LiveToolsCard, TheDetonateButtonShowsOnlyWhileAChargeIsLeft) {
    const auto reacted = [this] {
        for (auto& s : app->world_2d.status) s = status_code(ParticleStatus::Reacted);
    };
    struct Case {
        const char* what;
        std::vector<TargetSpec> targets;
        bool all_reacted;
        bool shown;
    };
    const Case cases[] = {
        {"an empty scene", {}, false, false},
        {"steel only", {charge(0, mat::RHA)}, false, false},
        {"an impact fuze only", {charge(0, mat::FUZE)}, false, false},
        {"cast TNT", {charge(0, mat::TNT), charge(10, mat::RHA)}, false, true},
        {"thermite", {charge(0, mat::THERM)}, false, true},
        {"TNT all reacted", {charge(0, mat::TNT)}, true, false},
    };
    for (LiveTool tool : {LiveTool::Interact, LiveTool::ShockBlast}) {
        app->live_tool = tool;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            stage(c.targets);
            if (c.all_reacted) reacted();
            frame();
            EXPECT_EQ(in_card(DETONATE).has_value(), c.shown);
        }
    }
}

TEST_F(LiveToolsCard, TheDetonateButtonSetsOffEveryChargeWhereverThePointerIs) {
    // Two charges 60 cm apart, the pointer on the panel.
    stage({charge(-30.0f, mat::TNT), charge(30.0f, mat::C4)});
    frame();
    const auto button = in_card(DETONATE);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->font, gui::font(gui::FontStyle::Strong, 11.5f));
    EXPECT_EQ(button->glyphs.back().color, IM_COL32(25, 14, 10, 255));  // the first is a picture
    // As wide as the card's inside: the text sits in its middle.
    EXPECT_NEAR(button->rect.GetCenter().x, 0.5f * (inner_left() + inner_right()), 1.5f);
    move(button->rect.GetCenter());
    frame();
    frame();  // a tooltip is laid out unseen in its first frame
    EXPECT_TRUE(test::HeadlessGui::find_text(DETONATE_HOVER));

    std::size_t charges = 0;
    for (std::uint8_t m : app->world_2d.material) charges += m == mat::TNT || m == mat::C4;
    ASSERT_GT(charges, 0u);
    click(button->rect.GetCenter());
    EXPECT_EQ(app->run_mode, RunMode::Live);
    const ContinuumWorld& w = app->world_2d;
    bool left = false, right = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
        ASSERT_EQ(w.status[i], status_code(ParticleStatus::Ignited)) << i;
        (w.pos[i].x < 0 ? left : right) = true;
    }
    EXPECT_TRUE(left && right);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text,
              "Detonated " + std::to_string(charges) + " energetic charge cell(s)!");
    frame();
    EXPECT_FALSE(in_card(DETONATE));
}

TEST_F(LiveToolsCard, IsOnTheSimulationTabWhileStagingAndInALiveRun) {
    for (RunMode mode : {RunMode::Staging, RunMode::Live}) {
        stage({charge(0.0f, mat::RHA)});
        if (mode == RunMode::Live) {
            app->launch();
            app->paused = true;
        }
        gui->frame(*app, clock);
        EXPECT_TRUE(test::HeadlessGui::find_text(LIVE_TOOLS_CARD_TITLE)) << int(mode);
        EXPECT_TRUE(test::HeadlessGui::find_text(INTERACT_HINT)) << int(mode);
        app->reset_to_staging();
    }
}

}  // namespace
}  // namespace quilm
