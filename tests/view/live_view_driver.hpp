// Whole frames of the program at the window's size on the headless context,
// with the central area showing the 2D view, driven the way a person would:
// click or drag what is written on screen. A test can also draw one floating
// frame alone over a view rectangle of its choice (the 3D view's rows, a
// narrow view), with the same clicks.
#pragma once

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/frame_layout.hpp"
#include "panels/side_panel.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "view/headless_gui.hpp"

namespace quilm::test {

class LiveViewDriver : public testing::TempHome {
  protected:
    static constexpr float DISPLAY_W = 1520, DISPLAY_H = 920;

    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<HeadlessGui>(DISPLAY_W, DISPLAY_H);
        app = create_app(test_services(clock));
        rest_pointer();
    }

    // One frame: the whole program, or only `alone` when it is set.
    void frame() {
        if (alone) {
            clock.advance(gui->frame_seconds);
            gui->feed(in);
            gui->new_frame();
            alone();
            gui->end_frame();
        } else {
            gui->frame(*app, clock, in);
        }
        in.pointer_events.clear();
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) frame();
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
    void click_text(std::string_view text) {
        const auto hit = HeadlessGui::find_text(text);
        ASSERT_TRUE(hit) << text;
        click(hit->rect.GetCenter());
    }
    // Presses at `from`, moves to `to` over a few frames and lets go there.
    void drag(ImVec2 from, ImVec2 to) {
        in.pointer = glm::vec2{from.x, from.y};
        in.pointer_events = {{PointerButton::Primary, true, {from.x, from.y}}};
        frame();
        for (int k = 1; k <= 4; ++k) {
            const float f = static_cast<float>(k) / 4.0f;
            in.pointer = glm::vec2{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
            frame();
        }
        in.pointer_events = {{PointerButton::Primary, false, {to.x, to.y}}};
        frame();
    }
    // A frame with the pointer in the status bar's corner, away from every
    // control and from the view.
    void rest_pointer() {
        in.pointer = glm::vec2{DISPLAY_W - 4, DISPLAY_H - 4};
        frame();
    }
    static bool shown(std::string_view text) { return HeadlessGui::find_text(text).has_value(); }

    // The central area with the side panel at its starting width and the
    // bottom bar the run shows.
    PanelRect view_rect() const {
        return layout_rects({DISPLAY_W, DISPLAY_H}, SIDE_PANEL_DEFAULT_WIDTH,
                            context_bar_height(context_bar_for(*app)))
            .central;
    }

    std::string toast() const { return app->toast ? app->toast->text : std::string(); }

    ManualClock clock;
    std::unique_ptr<HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
    std::function<void()> alone;
};

}  // namespace quilm::test
