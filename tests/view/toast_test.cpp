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
        // Centred across the view, at the view's height above the bottom.
        EXPECT_NEAR(hit->rect.GetCenter().x, view.GetCenter().x, 4.0f);
        EXPECT_NEAR(hit->rect.GetCenter().y, view.Max.y - c.where.centre_above_bottom, 4.0f);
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
    const ImRect toast_band(view.Min.x, view.Max.y - 40, view.Max.x, view.Max.y - 12);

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
