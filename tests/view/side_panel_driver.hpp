// Whole frames of the program with the side panel on the headless context,
// driven the way a person would: click what is written on screen, drag the
// panel's edge to its narrowest. The display is tall enough that the whole
// Simulation tab is on screen without scrolling, and helpers find the
// region of one card by the titles above and below it.
#pragma once

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
    // Clicks the check box labelled `label` in the card titled `card_title`:
    // the toolkit's square sits left of its label.
    void click_check_box(std::string_view card_title, std::string_view label) {
        const auto hit = in_card(card_title, label);
        ASSERT_TRUE(hit) << label;
        click(ImVec2(hit->rect.Min.x - ImGui::GetFrameHeight() / 2, hit->rect.GetCenter().y));
    }
    // A frame with the pointer away from every widget, so nothing shows
    // hovered.
    void rest_pointer() {
        in.pointer = glm::vec2{DISPLAY_W - 10, 10};
        frame();
    }
    // Clicks the selectable `labels` of the card titled `card_title` one by
    // one, from the last to the first so that every click changes the
    // choice; after each, `picked(k)` checks what the click stored, and only
    // the clicked label shows selected.
    void click_each_choice(std::string_view card_title, std::span<const std::string_view> labels,
                           const std::function<void(std::size_t)>& picked) {
        for (std::size_t k = labels.size(); k-- > 0;) {
            SCOPED_TRACE(std::string(labels[k]));
            const auto hit = in_card(card_title, labels[k]);
            ASSERT_TRUE(hit);
            click(*hit);
            picked(k);
            rest_pointer();
            for (std::size_t j = 0; j < labels.size(); ++j) {
                const auto shown = in_card(card_title, labels[j]);
                ASSERT_TRUE(shown);
                EXPECT_EQ(highlighted(*shown), j == k) << labels[j];
            }
        }
    }
    // Whether the selectable showing `hit` is drawn selected in the last
    // frame: a fill of the theme's selection colour under the text.
    static bool highlighted(const TextHit& hit) {
        const ImU32 header = ImGui::GetColorU32(ImGuiCol_Header) | IM_COL32_A_MASK;
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; dd != nullptr && l < dd->CmdListsCount; ++l) {
            const ImDrawList& dl = *dd->CmdLists[l];
            // A filled shape's vertices are consecutive; its anti-aliased
            // fringe has the same colour at alpha 0.
            ImRect shape;
            bool open = false;
            for (const ImDrawVert& v : dl.VtxBuffer) {
                const bool same = (v.col | IM_COL32_A_MASK) == header;
                if (same && (v.col & IM_COL32_A_MASK) != 0) {
                    if (!open) shape = ImRect(v.pos, v.pos);
                    shape.Add(v.pos);
                    open = true;
                } else if (!same) {
                    if (open && shape.Contains(hit.rect)) return true;
                    open = false;
                }
            }
            if (open && shape.Contains(hit.rect)) return true;
        }
        return false;
    }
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
