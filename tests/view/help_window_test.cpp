// The help window driven through the application's frame update in the
// headless context: F1 opens it, its text is all there in its styles and in
// order, it wraps when narrow without wrapping a keycap, its scroll area
// never exceeds 520 points, and its close button clears the flag.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "app/frame_layout.hpp"
#include "panels/help_window.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "view/fonts.hpp"
#include "view/headless_gui.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

ImU32 col(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

class HelpWindow : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(1520, 920);
        app = create_app(test::test_services(clock));
    }
    FrameOutcome frame(const FrameInput& in = {}) { return gui->frame(*app, clock, in); }
    FrameInput press(Key k) {
        FrameInput in;
        in.keys.push_back({k, false, {}});
        return in;
    }
    ImGuiWindow* window() const {
        return ImGui::FindWindowByName(gui::gui_text(HELP_TITLE).c_str());
    }
    // Text in the help window's columns above the status bar once it is
    // open (the bars around it hold letters of their own), else anywhere.
    static std::optional<test::TextHit> find(std::string_view text) {
        const ImGuiWindow* w = ImGui::FindWindowByName(gui::gui_text(HELP_TITLE).c_str());
        if (w == nullptr || !w->WasActive) return test::HeadlessGui::find_text(text);
        const float status_top = ImGui::GetIO().DisplaySize.y - STATUS_BAR_HEIGHT;
        return test::HeadlessGui::find_text(
            text, ImRect(w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, status_top));
    }
    ImGuiWindow* body() const {
        ImGuiWindow* w = window();
        for (ImGuiWindow* c : w->DC.ChildWindows) return c;
        return nullptr;
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
};

TEST_F(HelpWindow, F1ShowsEveryLineInItsStyleAndOrder) {
    frame();
    EXPECT_FALSE(find("KEYBOARD & CANVAS SHORTCUTS"));
    frame(press(Key::F1));
    frame();
    ASSERT_TRUE(app->help_open);
    const auto title = find(HELP_TITLE);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, gui::font(gui::FontStyle::Regular, gui::HEADING_SIZE));
    for (std::string_view card : {HELP_SHORTCUTS_CARD, HELP_ARCHITECTURE_CARD}) {
        const auto hit = find(card);
        ASSERT_TRUE(hit) << card;
        EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Regular, 11.0f));
        EXPECT_EQ(hit->color, col(ui_theme::TEXT_BRIGHT));
    }
    float last_y = 0;
    for (const HelpShortcut& s : HELP_SHORTCUTS) {
        const auto key = find(s.key);
        const auto text = find(s.description);
        ASSERT_TRUE(key) << s.key;
        ASSERT_TRUE(text) << s.description;
        EXPECT_EQ(key->font, gui::font(gui::FontStyle::Mono, 10.5f)) << s.key;
        EXPECT_EQ(key->color, col(ui_theme::ACCENT_AMBER)) << s.key;
        EXPECT_EQ(text->font, gui::font(gui::FontStyle::Regular, 11.5f)) << s.description;
        EXPECT_EQ(text->color, col(ui_theme::TEXT_BRIGHT)) << s.description;
        // One row each, description right of its keycap, rows downwards.
        EXPECT_LT(key->rect.Max.x, text->rect.Min.x) << s.key;
        EXPECT_NEAR(key->rect.GetCenter().y, text->rect.GetCenter().y, 4.0f) << s.key;
        EXPECT_GT(text->rect.Min.y, last_y) << s.key;
        last_y = text->rect.Min.y;
    }
    for (std::string_view p : HELP_ARCHITECTURE) {
        const auto hit = find(p);
        ASSERT_TRUE(hit) << p;
        EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Regular, 11.5f));
        EXPECT_EQ(hit->color, col(ui_theme::TEXT_BODY));
        EXPECT_GT(hit->rect.Min.y, last_y);
        last_y = hit->rect.Min.y;
    }
    // All descriptions start in one column, 14 points past the widest keycap.
    const auto widest = find("1–8 / F12 / F1");
    const auto first = find(HELP_SHORTCUTS[0].description);
    EXPECT_NEAR(first->rect.Min.x - widest->rect.Max.x, 7 + 14, 2.0f);
    EXPECT_EQ(window()->Size.x, 700.0f);
    EXPECT_EQ(window()->Size.y, 560.0f);
}

TEST_F(HelpWindow, NarrowWindowWrapsTextButNotKeycaps) {
    app->help_open = true;
    frame();
    ImGui::SetWindowSize(window(), ImVec2(360, 560));
    frame();
    frame();
    const auto text = find(HELP_SHORTCUTS[1].description);
    ASSERT_TRUE(text);
    EXPECT_GT(text->rect.GetHeight(), 1.5f * 11.5f);
    const auto key = find("1–8 / F12 / F1");
    ASSERT_TRUE(key);
    for (const test::DrawnGlyph& g : key->glyphs)
        EXPECT_NEAR(g.rect.Max.y, key->glyphs[0].rect.Max.y, 4.0f);
    const auto para = find(HELP_ARCHITECTURE[0]);
    ASSERT_TRUE(para);
    EXPECT_LE(para->rect.Max.x, window()->Pos.x + 360);
}

TEST_F(HelpWindow, WidthStopsAt720AndTheScrollAreaAt520) {
    app->help_open = true;
    frame();
    ImGui::SetWindowSize(window(), ImVec2(1000, 900));
    frame();
    frame();
    EXPECT_EQ(window()->Size.x, 720.0f);
    EXPECT_EQ(window()->Size.y, 900.0f);
    ASSERT_NE(body(), nullptr);
    // The content is shorter than 520 at this width: the area hugs it and
    // shows no scroll bar.
    const float content = body()->ContentSize.y;
    EXPECT_LT(content, 520.0f);
    EXPECT_NEAR(body()->Size.y, content, 1.0f);
    EXPECT_FALSE(body()->ScrollbarY);
    // Narrow, the wrapped content outgrows 520; the area stops there and
    // scrolls, however tall the window.
    ImGui::SetWindowSize(window(), ImVec2(300, 900));
    frame();
    frame();
    EXPECT_GT(body()->ContentSize.y, 520.0f);
    EXPECT_EQ(body()->Size.y, 520.0f);
    EXPECT_TRUE(body()->ScrollbarY);
    // The body never grows past 680 wide.
    ImGui::SetWindowSize(window(), ImVec2(720, 900));
    frame();
    EXPECT_LE(body()->Size.x, 680.0f);
}

TEST_F(HelpWindow, CloseButtonClearsTheFlagAndF1OpensAgain) {
    frame(press(Key::F1));
    frame();
    ASSERT_TRUE(app->help_open);
    // The close button sits at the right end of the title bar.
    ImGuiWindow* w = window();
    const ImRect bar = w->TitleBarRect();
    const glm::vec2 at(
        bar.Max.x - ImGui::GetStyle().FramePadding.x - w->TitleBarHeight() * 0.5f + 2,
        bar.GetCenter().y);
    FrameInput hover;
    hover.pointer = at;
    frame(hover);
    frame(hover);
    ASSERT_EQ(ImGui::GetCurrentContext()->HoveredId, w->GetID("#CLOSE"));
    FrameInput down, up;
    down.pointer_events.push_back({PointerButton::Primary, true, at});
    up.pointer_events.push_back({PointerButton::Primary, false, at});
    frame(down);
    EXPECT_TRUE(app->help_open);
    frame(up);
    EXPECT_FALSE(app->help_open);
    frame();
    EXPECT_FALSE(find(HELP_SHORTCUTS_CARD));
    frame(press(Key::F1));
    EXPECT_TRUE(app->help_open);
}

}  // namespace
}  // namespace quilm
