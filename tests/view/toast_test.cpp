// The toast through the application's whole frame in the headless context:
// what a command reports is on screen in the next frame, in the view that is
// shown and at that view's place; it fades from 3.2 s, is gone at 4 s, and
// keeps frames coming until then; a message longer than its box widens the
// box within the view and loses its middle, never its ends.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/frame_layout.hpp"
#include "panels/side_panel.hpp"
#include "panels/window_frame.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "view/headless_gui.hpp"
#include "view/toast_painter.hpp"

namespace quilm {
namespace {

constexpr float W = 1280, H = 720;

ImRect central_rect(float w = W, float h = H) {
    const PanelRect r = test::default_central_rect(w, h);
    return ImRect(r.min.x, r.min.y, r.max.x, r.max.y);
}

// The central area as the last frame laid it out, above whatever context
// bar it showed.
ImRect shown_central_rect(const QuillmereApp& app) {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    const PanelRect r =
        layout_rects({d.x, d.y}, SIDE_PANEL_DEFAULT_WIDTH, context_bar_height(context_bar_for(app)))
            .central;
    return ImRect(r.min.x, r.min.y, r.max.x, r.max.y);
}

FrameInput key(Key k, Modifiers mods = {}) {
    FrameInput in;
    in.keys.push_back({k, false, mods});
    in.mods = mods;
    return in;
}

BakedAnimation two_frames() {
    BakedAnimation a;
    a.name = "Toast Bake";
    a.frames.resize(2);
    a.frames[1].time_us = 1.0f;
    return a;
}

class Toasts : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        start();
    }
    // A fresh window and application over an empty data folder.
    void start() {
        std::filesystem::remove_all(home_ / ".local");
        gui.reset();
        gui = std::make_unique<test::HeadlessGui>(W, H);
        app = create_app(test::test_services(clock));
    }
    FrameOutcome frame(const FrameInput& in = {}) { return gui->frame(*app, clock, in); }
    // The toast's whole text ("✔ " and the message) where the frame drew it
    // inside the central area, if it did.
    std::optional<test::TextHit> toast_on_screen(const ImRect& within = central_rect()) const {
        if (!app->toast) return std::nullopt;
        return test::HeadlessGui::find_text("✔ " + app->toast->text, within);
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
};

TEST_F(Toasts, EveryCommandsOutcomeIsOnScreenInTheNextFrameInTheViewShown) {
    using Setup = std::function<void()>;
    const Setup staged_plate = [this] {
        app->scene = test::small_scene(1, 0);
        app->rebuild_staging_world();
    };
    const Setup in_3d = [this, staged_plate] {
        staged_plate();
        app->set_sim_dimension(true);
        app->toast.reset();
    };
    const Setup scenes_folder_is_a_file = [this, staged_plate] {
        staged_plate();
        // A file where the scenes folder should be.
        const auto data = data_dir("scenes");
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data.parent_path());
        std::ofstream(data) << "not a folder";
    };
    const Setup baked = [this, staged_plate] {
        staged_plate();
        app->baked_animation = two_frames();
        app->run_mode = RunMode::Playback;
        app->baked_playing = false;
    };
    const Modifiers ctrl{false, true, false, false};
    struct Case {
        const char* what;
        Setup setup;
        FrameInput input;      // empty keys: click the transport bar's MP4 button
        const char* starts;    // what the message begins with
        ToastPlacement where;  // the view's toast box
    };
    const Case cases[] = {
        {"F12 in 2D", staged_plate, key(Key::F12), "Saved PNG capture: ", TOAST_IN_2D},
        {"F12 in 3D", in_3d, key(Key::F12), "Saved PNG capture: ", TOAST_IN_3D},
        {"Ctrl+S in 2D", staged_plate, key(Key::S, ctrl), "Saved scene: ", TOAST_IN_2D},
        {"Ctrl+S in 3D", in_3d, key(Key::S, ctrl), "Saved scene: ", TOAST_IN_3D},
        {"Ctrl+S into an unwritable data folder", scenes_folder_is_a_file, key(Key::S, ctrl),
         "Scene save failed: ", TOAST_IN_2D},
        {"D with nothing to detonate in 2D", staged_plate, key(Key::D),
         "No unreacted high explosives found", TOAST_IN_2D},
        {"D with nothing to detonate in 3D", in_3d, key(Key::D),
         "No unreacted high explosives found", TOAST_IN_3D},
        {"F3 to 3D", staged_plate, key(Key::F3), "Switched to 3D Volumetric Mode", TOAST_IN_3D},
        {"F3 back to 2D", in_3d, key(Key::F3), "Switched to 2D Continuum Mode", TOAST_IN_2D},
        {"the MP4 button in baked playback", baked, {}, "Exported MP4 (", TOAST_IN_BAKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        c.setup();
        frame();
        frame();
        ASSERT_FALSE(app->toast);
        if (!c.input.keys.empty()) {
            frame(c.input);
        } else {
            // Hover, press and release the button where the bar drew it.
            const auto button = test::HeadlessGui::find_text("MP4");
            ASSERT_TRUE(button);
            const glm::vec2 at{button->rect.GetCenter().x, button->rect.GetCenter().y};
            FrameInput hover;
            hover.pointer = at;
            frame(hover);
            FrameInput down = hover, up = hover;
            down.pointer_events.push_back({PointerButton::Primary, true, at});
            up.pointer_events.push_back({PointerButton::Primary, false, at});
            frame(down);
            frame(up);
        }
        ASSERT_TRUE(app->toast);
        EXPECT_EQ(app->toast->text.rfind(c.starts, 0), 0u) << app->toast->text;
        frame();
        const ImRect view = shown_central_rect(*app);
        const auto hit = toast_on_screen(view);
        ASSERT_TRUE(hit) << app->toast->text;
        // Centred across the view, at the view's height above the bottom or,
        // where the view's own panels along the bottom are in the way (a
        // long scale bar, the HUD of a run that went live), above them.
        EXPECT_NEAR(hit->rect.GetCenter().x, view.GetCenter().x, 4.0f);
        EXPECT_LT(hit->rect.GetCenter().y, view.Max.y - c.where.centre_above_bottom + 4.0f);
        EXPECT_GT(hit->rect.GetCenter().y, view.GetCenter().y);
        EXPECT_EQ(hit->font, gui::font(gui::FontStyle::Mono, TOAST_TEXT_SIZE));
        EXPECT_EQ(hit->color, IM_COL32(165, 245, 205, 255));
    }
}

TEST_F(Toasts, FadeFromThreePointTwoSecondsAndGoAtFourWhileFramesKeepComing) {
    const double step = gui->frame_seconds;
    frame();
    app->set_toast("Fading");
    struct Case {
        double age_s;
        ImU32 color;  // of the text
    };
    // 255 · (4 - t) / 0.8, truncated: full, full, half, an eighth.
    const Case cases[] = {{1.0, IM_COL32(165, 245, 205, 255)},
                          {3.1, IM_COL32(165, 245, 205, 255)},
                          {3.6, IM_COL32(165, 245, 205, 127)},
                          {3.9, IM_COL32(165, 245, 205, 31)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age_s);
        clock.now = app->toast->shown_at + std::chrono::duration_cast<Instant::duration>(
                                               std::chrono::duration<double>(c.age_s - step));
        // Nothing else moves in an empty staged window: only the toast asks
        // for the next frame.
        EXPECT_TRUE(frame().repaint);
        const auto hit = toast_on_screen();
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->color, c.color);
    }
    clock.now = app->toast->shown_at + std::chrono::duration_cast<Instant::duration>(
                                           std::chrono::duration<double>(4.0 - step));
    const std::string text = "✔ " + app->toast->text;
    EXPECT_FALSE(frame().repaint);
    EXPECT_FALSE(app->toast);
    EXPECT_FALSE(test::HeadlessGui::find_text(text));
    EXPECT_FALSE(frame().repaint);

    // Over a pixel editor's canvas it stands above the editor's own
    // information bar, and goes at 4 s all the same.
    app->active_tab = AppTab::Targets;
    frame();
    app->set_toast("Over the editor");
    EXPECT_TRUE(frame().repaint);
    const auto over = toast_on_screen();
    ASSERT_TRUE(over);
    EXPECT_NEAR(over->rect.GetCenter().y,
                central_rect().Max.y - TOAST_IN_EDITOR.centre_above_bottom, 4.0f);
    clock.advance(4.0);
    EXPECT_FALSE(frame().repaint);
    EXPECT_FALSE(app->toast);
}

TEST_F(Toasts, ALongMessageWidensItsBoxWithinTheViewAndLosesOnlyItsMiddle) {
    // At the smallest window the central view is 666 points wide.
    gui.reset();  // one context at a time
    gui = std::make_unique<test::HeadlessGui>(1024, 640);
    const ImRect view = central_rect(1024, 640);
    frame();
    const std::string medium =
        "Saved PNG capture: /home/user/.local/share/quilm/captures/Armor_Range_Study_0001.png";
    const std::string file = "Armor_Range_Extreme_Penetration_Study_1766000000.png";
    const std::string long_path =
        "Saved PNG capture: /home/" + std::string(80, 'u') + "/.local/share/quilm/captures/" + file;
    // (Above the scale bar, which a box this wide would cover.)
    const ImRect toast_band(view.Min.x, view.GetCenter().y, view.Max.x, view.Max.y - 12);

    // Wider than the usual box but within the view: shown whole.
    app->set_toast(medium);
    frame();
    const auto whole = test::HeadlessGui::find_text("✔ " + medium, toast_band);
    ASSERT_TRUE(whole);
    EXPECT_GT(whole->rect.GetWidth(), 500.0f - 2.0f * TOAST_TEXT_PADDING);
    const ToastLayout wide = layout_toast(medium, view.Min, view.Max, TOAST_IN_2D);
    EXPECT_GT(wide.max.x - wide.min.x, 500.0f);
    EXPECT_GE(whole->rect.Min.x, wide.min.x);
    EXPECT_LE(whole->rect.Max.x, wide.max.x);

    // Wider than the view: the box stops 12 points inside each edge, and the
    // message keeps its start and the file's name around a "…".
    app->set_toast(long_path);
    frame();
    const ToastLayout cut = layout_toast(long_path, view.Min, view.Max, TOAST_IN_2D);
    EXPECT_NEAR(cut.max.x - cut.min.x, view.GetWidth() - TOAST_VIEW_MARGIN, 1.0f);
    EXPECT_GE(cut.min.x, view.Min.x + 11.0f);
    EXPECT_LE(cut.max.x, view.Max.x - 11.0f);
    const auto start = test::HeadlessGui::find_text("✔ Saved PNG capture: /home/", toast_band);
    const auto end = test::HeadlessGui::find_text(file, toast_band);
    const auto ellipsis = test::HeadlessGui::find_text("…", toast_band);
    ASSERT_TRUE(start && end && ellipsis);
    EXPECT_LT(start->rect.Max.x, ellipsis->rect.Min.x);
    EXPECT_LT(ellipsis->rect.Max.x, end->rect.Min.x);
    EXPECT_GE(start->rect.Min.x, cut.min.x + TOAST_TEXT_PADDING - 1.0f);
    EXPECT_LE(end->rect.Max.x, cut.max.x - TOAST_TEXT_PADDING + 1.0f);
}

TEST_F(Toasts, TheBoxKeepsClearOfTheViewsPanelsAlongTheBottom) {
    frame();  // the fonts
    const std::string msg = "Bake cancelled";
    const std::string long_msg =
        "Saved PNG capture: /home/user/.local/share/quilm/captures/Armor_Range_Study_0001.png";
    const auto overlaps = [](const ToastLayout& t, const ImRect& r) {
        // The outline lies a point outside the box.
        return t.min.x - 1 < r.Max.x && r.Min.x < t.max.x + 1 && t.min.y - 1 < r.Max.y &&
               r.Min.y < t.max.y + 1;
    };
    struct Case {
        const char* name;
        float view_w;
        std::string message;
        std::vector<ImRect> (*panels)(ImVec2 min, ImVec2 max);
        bool at_usual_height;
        float width;  // 0: do not check
    };
    const auto hud = [](ImVec2, ImVec2 max) {
        return std::vector<ImRect>{ImRect(max.x - 330, max.y - 134, max.x - 14, max.y - 12)};
    };
    const auto hud_and_lifted_probe = [](ImVec2 min, ImVec2 max) {
        return std::vector<ImRect>{ImRect(max.x - 330, max.y - 134, max.x - 14, max.y - 12),
                                   ImRect(min.x + 100, max.y - 204, min.x + 635, max.y - 142)};
    };
    const auto triad = [](ImVec2 min, ImVec2 max) {
        return std::vector<ImRect>{ImRect(min.x + 25, max.y - 99, min.x + 87, max.y - 37)};
    };
    const auto none = [](ImVec2, ImVec2) { return std::vector<ImRect>{}; };
    const Case cases[] = {
        // The default window: the HUD leaves the usual box its place.
        {"default, HUD", 1162, msg, +hud, true, 500},
        {"smallest, nothing", 666, msg, +none, true, 500},
        // The smallest window: the HUD reaches past the centre line.
        {"smallest, HUD", 666, msg, +hud, false, 500},
        {"smallest, HUD and the probe above it", 666, msg, +hud_and_lifted_probe, false, 500},
        // The triad leaves room for a short message beside it, not a long one.
        {"smallest, triad, short", 666, msg, +triad, true, 0},
        {"smallest, triad, long", 666, long_msg, +triad, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImVec2 min(358, 48), max(358 + c.view_w, 576);
        const std::vector<ImRect> panels = c.panels(min, max);
        const ToastLayout t = layout_toast(c.message, min, max, TOAST_IN_2D, panels);
        for (const ImRect& r : panels) EXPECT_FALSE(overlaps(t, r));
        const float usual = max.y - TOAST_IN_2D.centre_above_bottom;
        EXPECT_EQ(std::fabs(0.5f * (t.min.y + t.max.y) - usual) < 1.0f, c.at_usual_height);
        EXPECT_NEAR(0.5f * (t.min.x + t.max.x), 0.5f * (min.x + max.x), 1.0f);
        EXPECT_GE(t.min.y, min.y);
        if (c.width > 0) EXPECT_NEAR(t.max.x - t.min.x, c.width, 1.0f);
        EXPECT_EQ(t.text, "✔ " + c.message);
    }
    // Lifted, the box sits just above the highest panel that was in its way.
    const ImVec2 min(358, 48), max(1024, 576);
    const std::vector<ImRect> panels = hud_and_lifted_probe(min, max);
    const ToastLayout t = layout_toast(msg, min, max, TOAST_IN_2D, panels);
    EXPECT_NEAR(t.max.y, panels[1].Min.y - TOAST_LIFT_GAP - 1.0f, 1.0f);
}

TEST(ToastPainter, AlphasAndTheMiddleCut) {
    EXPECT_EQ(toast_alphas(1.0f), (ToastAlphas{232, 200, 255}));
    EXPECT_EQ(toast_alphas(0.5f), (ToastAlphas{116, 100, 127}));
    EXPECT_EQ(toast_alphas(0.0f), (ToastAlphas{0, 0, 0}));
    EXPECT_EQ(toast_alphas(2.0f), (ToastAlphas{232, 200, 255}));
    EXPECT_EQ(toast_alphas(std::nanf("")), (ToastAlphas{0, 0, 0}));

    // One point a byte: cuts are measured on whole characters, "…" and "✔"
    // being three bytes each.
    const auto bytes = [](std::string_view s) { return static_cast<float>(s.size()); };
    EXPECT_EQ(elide_middle("short", 5.0f, bytes), "short");
    EXPECT_EQ(elide_middle("abcdefghij", 8.0f, bytes), "ab…hij");
    EXPECT_EQ(elide_middle("✔✔✔✔✔✔", 9.0f, bytes), "…✔✔");
    EXPECT_EQ(elide_middle("abc", 1.0f, bytes), "…");  // nothing of it fits
    EXPECT_EQ(elide_middle("", -1.0f, bytes), "");
}

}  // namespace
}  // namespace quilm
