// Whole frames of the program with the side panel on the headless context,
// driven the way a person would: click what is written on screen, drag the
// panel's edge to its narrowest. The display is tall enough that the whole
// Simulation tab is on screen without scrolling, and helpers find the
// region of one card by the titles above and below it.
#pragma once

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "app/frame_layout.hpp"
#include "panels/side_panel.hpp"
#include "panels/simulation_tab.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "view/headless_gui.hpp"

namespace quilm::test {

class SidePanelDriver : public testing::TempHome {
  protected:
    static constexpr float DISPLAY_W = 900, DISPLAY_H = 2600;
    // Inset of a card's text from the panel's edges: the panel's margin
    // and the card's.
    static constexpr float TEXT_INSET = 10 + 10;

    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<HeadlessGui>(DISPLAY_W, DISPLAY_H);
        app = create_app(test_services(clock));
        frame();
    }

    void frame() {
        gui->frame(*app, clock, in);
        in.pointer_events.clear();
    }
    // A press and a release at `p`, one frame each; the toolkit acts on the
    // release, so the second frame already shows the result.
    void click(ImVec2 p) {
        const glm::vec2 at{p.x, p.y};
        in.pointer = at;
        in.pointer_events = {{PointerButton::Primary, true, at}};
        frame();
        in.pointer_events = {{PointerButton::Primary, false, at}};
        frame();
    }
    void click(const TextHit& hit) { click(hit.rect.GetCenter()); }
    // Drags the panel's right edge far to the left: the panel stops at its
    // minimum width.
    void narrow_panel() {
        const float y = DISPLAY_H - 40;
        const glm::vec2 edge{SIDE_PANEL_DEFAULT_WIDTH - 2, y};
        in.pointer = edge;
        in.pointer_events = {{PointerButton::Primary, true, edge}};
        frame();
        in.pointer = glm::vec2{100, y};
        frame();
        in.pointer_events = {{PointerButton::Primary, false, glm::vec2{100, y}}};
        frame();
        in.pointer = glm::vec2{DISPLAY_W - 10, 10};  // away from every widget
        frame();
        ASSERT_EQ(panel_width(), SIDE_PANEL_MIN_WIDTH);
    }

    static float panel_width() { return side_panel_width(DISPLAY_W); }
    static ImRect panel() { return ImRect(0, TOP_BAR_HEIGHT, panel_width(), DISPLAY_H); }
    // Left and right edge of the text inside a card.
    static float card_text_left() { return TEXT_INSET; }
    static float card_text_right() { return panel_width() - TEXT_INSET; }

    // The region of the card titled `title` in the last frame: from its
    // title down to the next card's title (or the panel's bottom).
    static std::optional<ImRect> card(std::string_view title) {
        static constexpr std::string_view TITLES[] = {
            STAGING_CARD_TITLE, LIVE_TOOLS_CARD_TITLE, CAMERA_CARD_TITLE,      CHANNELS_CARD_TITLE,
            SOLVER_CARD_TITLE,  EXPORT_CARD_TITLE,     INSTRUMENTS_CARD_TITLE, BRIEF_CARD_TITLE,
        };
        const auto head = HeadlessGui::find_text(title, panel());
        if (!head) return std::nullopt;
        float bottom = DISPLAY_H;
        for (std::string_view t : TITLES) {
            if (t == title) continue;
            const auto other = HeadlessGui::find_text(t, panel());
            if (other && other->rect.Min.y > head->rect.Min.y)
                bottom = std::min(bottom, other->rect.Min.y);
        }
        return ImRect(0, head->rect.Min.y, panel_width(), bottom);
    }
    // `text` as drawn inside the card titled `title`.
    static std::optional<TextHit> in_card(std::string_view title, std::string_view text) {
        const auto region = card(title);
        if (!region) return std::nullopt;
        return HeadlessGui::find_text(text, *region);
    }

    ManualClock clock;
    std::unique_ptr<HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
};

}  // namespace quilm::test
