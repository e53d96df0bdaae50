// The bars in a narrow window: which fields and forms the status bar's
// texts keep for a given width (plain functions, measured here by a fixed
// width per character), and every bar drawn in the headless context at
// the width the frame layout gives it, from the default window down to the
// smallest one and with the side panel dragged wider, in each of its
// states: every item lies inside the bar, no two items overlap, and every
// glyph lies inside the item that drew it.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bar_texts.hpp"
#include "app_fixture.hpp"
#include "bar_panels.hpp"
#include "panels/bars.hpp"
#include "shell/shell.hpp"
#include "view/bar_layout.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

using test::Bar;
using test::HeadlessGui;

// Six points per character (UTF-8 continuation bytes do not count).
float char_width(std::string_view s) {
    // For example "12.2 µs" is 8 bytes but 7 characters, so it measures 42 points. Counting bytes
    // would make lines with "µ" or "·" too wide and shift each threshold tested below.
    float n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) n += 6.0f;
    return n;
}

// The members are destroyed in reverse order, so the application goes first, then the GUI context
// it wrote its theme into, and last the clock it was given. Keep that order when adding members.
class StatusFit : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // The application writes its theme into the GUI context.
        gui = std::make_unique<HeadlessGui>();
        app = create_app(test::test_services(clock));
    }
    // Adds up the chosen texts the way the fitting is expected to: the gap counts only when there
    // are statistics. A text that was left out adds nothing.
    float width_of(const StatusTexts& t) const {
        float w = t.pointer ? char_width(*t.pointer) : 0.0f;
        if (t.stats) w += GAP + char_width(t.stats->text);
        return w;
    }
    // Passes the same gap and the same measure that width_of uses, so a result can be compared
    // with the width asked for to the point, without any font.
    StatusTexts fit(float width) const { return fit_status_texts(*app, width, GAP, char_width); }
    static constexpr float GAP = 8.0f;
    test::ManualClock clock;
    std::unique_ptr<HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
};

TEST_F(StatusFit, TheStatisticsDropTheirLeastTellingFieldsInAFixedOrder) {
    // The values are picked to show the rounding: 12.25 and 3.25 are exact in binary and print as
    // 12.2 and 3.2, 59.6 FPS becomes 60, and a step of 0.0123 µs is shown as 12 ns.
    app->world_2d.time = 12.25f;
    app->world_2d.last_dt = 0.0123f;
    app->fps_ema = 59.6f;
    app->physics_ms_ema = 3.25f;
    app->render_ms_ema = 1.5f;
    // What each level still holds, from the whole line to the dimension.
    struct Level {
        int level;
        std::string_view text;
    };
    // Each level takes one thing more away: the render time, the time step, the words
    // "Worker-pool", the physics time, the frame rate, the backend, the point count and last the
    // time. Levels must not be reordered without the fitting test below, which names them by
    // number.
    const Level levels[] = {
        {0,
         "2D · Worker-pool CPU  |  0 pts  |  t 12.2 µs  |  dt 12 ns  |  60 FPS  |  phys 3.2 ms  "
         "|  ren 1.5 ms"},
        {1, "2D · Worker-pool CPU  |  0 pts  |  t 12.2 µs  |  dt 12 ns  |  60 FPS  |  phys 3.2 ms"},
        {2, "2D · Worker-pool CPU  |  0 pts  |  t 12.2 µs  |  60 FPS  |  phys 3.2 ms"},
        {3, "2D · CPU  |  0 pts  |  t 12.2 µs  |  60 FPS  |  phys 3.2 ms"},
        {4, "2D · CPU  |  0 pts  |  t 12.2 µs  |  60 FPS"},
        {5, "2D · CPU  |  0 pts  |  t 12.2 µs"},
        {6, "2D  |  0 pts  |  t 12.2 µs"},
        {7, "2D  |  t 12.2 µs"},
        {8, "2D"},
    };
    ASSERT_EQ(stats_level_count(*app), 9);
    for (const Level& l : levels) {
        const std::optional<StatsLine> s = stats_line(*app, l.level);
        ASSERT_TRUE(s) << l.level;
        EXPECT_EQ(s->text, l.text);
    }
    // Leaving out the level means the whole line. Levels outside 0 to 8 give no line at all
    // instead of the nearest one, so a caller has to check the result before using it.
    EXPECT_EQ(stats_line(*app, 0)->text, stats_line(*app)->text);
    EXPECT_FALSE(stats_line(*app, 9));
    EXPECT_FALSE(stats_line(*app, -1));
}

TEST_F(StatusFit, TheBakedStatisticsDropTheConstantPhysicsFirst) {
    BakedAnimation a;
    a.is_3d = true;
    a.frames.assign(10, {std::vector<BakedParticle>(3), 4.0f});
    app->baked_animation = a;
    app->run_mode = RunMode::Playback;
    // The playhead is cut to frame 7 and shown counting from one, so 7.9 reads "F 8/10". The time
    // of 4.0 µs comes from the frame itself, as all ten frames carry it.
    app->playhead = 7.9f;
    app->fps_ema = 60.0f;
    app->render_ms_ema = 2.0f;
    // The order differs from the live line: the physics time goes first because it is 0.0 in a
    // replay, and the frame number stays to the end, outlasting even "3D Baked".
    const std::string_view want[] = {
        "3D Baked (No Physics)  |  3 pts  |  F 8/10  |  t 4.0 µs  |  60 FPS  |  phys 0.0 ms  |  "
        "ren 2.0 ms",
        "3D Baked (No Physics)  |  3 pts  |  F 8/10  |  t 4.0 µs  |  60 FPS  |  ren 2.0 ms",
        "3D Baked (No Physics)  |  3 pts  |  F 8/10  |  t 4.0 µs  |  60 FPS",
        "3D Baked  |  3 pts  |  F 8/10  |  t 4.0 µs  |  60 FPS",
        "3D Baked  |  3 pts  |  F 8/10  |  t 4.0 µs",
        "3D Baked  |  F 8/10  |  t 4.0 µs",
        "3D Baked  |  F 8/10",
        "F 8/10",
    };
    ASSERT_EQ(stats_level_count(*app), 8);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(stats_line(*app, k)->text, want[k]) << k;
    EXPECT_FALSE(stats_line(*app, 8));
    // The run mode is still playback here, so this is the case of a replay view with nothing to
    // show: there are no levels, and none may be asked for.
    app->baked_animation.reset();
    EXPECT_EQ(stats_level_count(*app), 0);
}

TEST_F(StatusFit, PointerLinesShortenToTheirFigures) {
    struct Case {
        const char* name;
        bool dim_3d;
        RunMode mode;
        bool cursor, baked_3d;
        std::string_view want;
    };
    // The value -0.04 rounds to "-0.0", so the sign is kept even when the digits are all zero. A
    // missing cursor gives dashes in 2D but the name of the camera mode in 3D.
    const Case cases[] = {
        {"2D cursor", false, RunMode::Live, true, false, "(+3.0, -0.0) cm"},
        {"2D no cursor", false, RunMode::Staging, false, false, "(--, --) cm"},
        {"3D cursor", true, RunMode::Live, true, false, "(+3.0, -0.0, +1.5) cm"},
        {"3D no cursor", true, RunMode::Live, false, false, "3D Orbit"},
        {"3D replay", true, RunMode::Playback, false, true, "3D Movable Replay"},
        {"2D replay", false, RunMode::Playback, false, false, "2D Movable Replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->dim_3d = c.dim_3d;
        app->run_mode = c.mode;
        app->cursor_world_2d.reset();
        app->cursor_world_3d.reset();
        // Both cursors are set whatever the dimension, so the form of the line has to follow
        // dim_3d and not whichever cursor happens to be present.
        if (c.cursor) {
            app->cursor_world_2d = glm::vec2(3.0f, -0.04f);
            app->cursor_world_3d = glm::vec3(3.0f, -0.04f, 1.5f);
        }
        app->baked_animation.reset();
        // In playback the animation decides between 2D and 3D: the "3D replay" case leaves dim_3d
        // false and still expects the 3D text. The 2D case has no animation at all.
        if (c.baked_3d) {
            app->baked_animation.emplace();
            app->baked_animation->is_3d = true;
        }
        EXPECT_EQ(pointer_line_short(*app), c.want);
    }
}

TEST_F(StatusFit, NarrowerRowsKeepShorterFormsAndNeverMoreThanTheWidth) {
    app->cursor_world_2d = glm::vec2(3.0f, -0.04f);
    const std::string full = pointer_line(*app);
    const std::string shorter = pointer_line_short(*app);
    // The width a row needs for a pointer line and a statistics level, gap included. Deriving the
    // thresholds from the texts keeps the cases right when a wording changes.
    const auto level_width = [&](const std::string& pointer, int level) {
        return char_width(pointer) + GAP + char_width(stats_line(*app, level)->text);
    };
    // Exactly at each form's width that form is taken; a point less takes
    // the next one.
    struct Case {
        float width;
        std::string pointer;
        std::optional<int> level;  // none: no statistics
    };
    // The row gives up two statistics fields first, then the long pointer line, then the remaining
    // fields, and last the statistics as a whole. At the bottom the short pointer line has 15
    // characters, 90 points, and "2D" has 12, so with the gap both need 110; at 109 the pointer
    // line stands alone.
    const Case cases[] = {
        {10000, full, 0},
        {level_width(full, 0), full, 0},
        {level_width(full, 0) - 1, full, 1},
        {level_width(full, 2), full, 2},
        // Past the second field the pointer line goes short first.
        {level_width(full, 2) - 1, shorter, 2},
        {level_width(shorter, 3), shorter, 3},
        {level_width(shorter, 8), shorter, 8},
        {level_width(shorter, 8) - 1, shorter, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const StatusTexts t = fit(c.width);
        ASSERT_TRUE(t.pointer);
        EXPECT_EQ(*t.pointer, c.pointer);
        // Presence is compared before the text, since t.stats may only be read when it holds
        // something. A failed ASSERT leaves the test here instead of reading an empty optional.
        ASSERT_EQ(t.stats.has_value(), c.level.has_value());
        if (c.level) {
            EXPECT_EQ(t.stats->text, stats_line(*app, *c.level)->text);
        }
        EXPECT_LE(width_of(t), c.width);
    }
    // Not even the short pointer line: nothing at all.
    const StatusTexts none = fit(char_width(shorter) - 1);
    EXPECT_FALSE(none.pointer);
    EXPECT_FALSE(none.stats);
    // Every width from nothing to the whole row fits what it was given.
    for (float w = 0; w < level_width(full, 0) + 20; w += 7) EXPECT_LE(width_of(fit(w)), w);
}

TEST(BarReadouts, ShorterFormsKeepTheFrameOrKeyframe) {
    TransportValues v;
    v.frame_count = 30;
    v.frame_index = 20;
    v.time_us = 4.4f;
    v.size_mb = 8.0;
    // The time is padded to five characters, so the text keeps its length while the figures run.
    // The transport prints the frame number as it is given, 20 as 20, whereas the timeline counts
    // keyframes from zero and prints 3 as 4.
    EXPECT_EQ(transport_readout(v), "F 20/30 · t   4.4 µs (8.0 MB)");
    EXPECT_EQ(transport_readout(v, TransportReadout::NoSize), "F 20/30 · t   4.4 µs");
    EXPECT_EQ(transport_readout(v, TransportReadout::FrameOnly), "F 20/30");
    EXPECT_EQ(timeline_readout(123.3f, 3, 40), "t = 123.3 µs  (KF 4/40)");
    EXPECT_EQ(timeline_readout(123.3f, 3, 40, TimelineReadout::Short), "123.3 µs · KF 4/40");
    EXPECT_EQ(timeline_readout(123.3f, 3, 40, TimelineReadout::KeyframeOnly), "KF 4/40");
}

// ------------------------------------------------ the bars as drawn

struct Geometry {
    float width, height, side;
};
// The default window, the smallest one, and the smallest with the side
// panel dragged wider.
constexpr Geometry DEFAULT_WINDOW{1520, 920, 358};
// Bars beside the side panel get the window width less the panel: 1162, 666 and 564 points. The
// last is the tightest row that the bars have to fit.
constexpr Geometry GEOMETRIES[] = {DEFAULT_WINDOW, {1024, 640, 358}, {1024, 640, 460}};

// Draws one bar at a time in a headless context and keeps the rectangles of its items for
// checking. A test sets up the application, calls open for a size, then frame, then expect_fits;
// the later steps read what the earlier ones left in geometry and items.
class BarsDrawn : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // The context has to exist before the application is created, because creating it writes
        // the theme into that context.
        open(DEFAULT_WINDOW);
        app = create_app(test::test_services(clock));
    }
    void TearDown() override {
        // The recorder holds a pointer to this fixture's items, so it is detached before they are
        // destroyed, even if a frame was left early.
        bar_layout::record_items(nullptr);
        TempHome::TearDown();
    }
    // One context for every size, so the theme the application wrote into
    // it holds throughout.
    void open(Geometry g) {
        geometry = g;
        if (!gui) gui = std::make_unique<HeadlessGui>(g.width, g.height);
        // The context is built only once, so for later sizes this line alone changes the window.
        // It must run between frames, as ImGui takes the size over in NewFrame.
        ImGui::GetIO().DisplaySize = ImVec2(g.width, g.height);
    }
    ImVec2 display() const { return {geometry.width, geometry.height}; }
    ImVec2 pos(Bar b) const { return test::bar_pos(b, display(), geometry.side); }
    float width(Bar b) const {
        return b == Bar::Top ? geometry.width : geometry.width - geometry.side;
    }
    // One frame that draws bar `b` alone in its panel; its items are kept.
    void frame(Bar b, const FrameInput& in = {}) {
        // Clock and input move on before NewFrame, which is where ImGui takes in the events queued
        // for the frame. The item list is emptied as well, so the checks never see rectangles of
        // an earlier bar.
        clock.advance(gui->frame_seconds);
        gui->feed(in);
        ImGui::NewFrame();
        items.clear();
        bar_layout::record_items(&items);
        test::in_bar_panel(b, pos(b), width(b), [&] {
            switch (b) {
                case Bar::Top:
                    draw_top_bar(*app);
                    break;
                case Bar::Status:
                    draw_status_bar(*app);
                    break;
                case Bar::Bake:
                    // Progress is fixed at frame 60 of 120. The job must be set before this bar is
                    // drawn, because bake_job is dereferenced here; the transport bar needs
                    // baked_animation in the same way.
                    draw_bake_bar(*app, 60, 120, 12.5, app->bake_job->export_after);
                    break;
                case Bar::Transport:
                    // Replaced on each frame, so a test sees only what the latest frame asked for
                    // and has to look before it draws the next one.
                    requests = draw_transport_bar(
                        *app, transport_values(*app->baked_animation, app->playhead));
                    break;
                case Bar::Timeline:
                    draw_timeline_bar(
                        *app, app->dim_3d ? app->timeline_3d.size() : app->timeline_2d.size());
                    break;
            }
        });
        bar_layout::record_items(nullptr);
        ImGui::Render();
    }
    // The bar's inner area: within its margins left and right, within its
    // frame top and bottom.
    ImRect inner(Bar b) const {
        const test::BarFrame f = test::bar_frame(b);
        const ImVec2 p = pos(b);
        return ImRect(p.x + f.margin.x, p.y, p.x + width(b) - f.margin.x, p.y + f.height);
    }
    // The slack lets a rectangle reach past the outer one by that many points on each side, which
    // absorbs rounding: half a point for items, two for glyphs.
    static bool contains(const ImRect& outer, const ImRect& r, float slack) {
        return r.Min.x >= outer.Min.x - slack && r.Max.x <= outer.Max.x + slack &&
               r.Min.y >= outer.Min.y - slack && r.Max.y <= outer.Max.y + slack;
    }
    // Every item inside the bar, no two overlapping, every glyph inside the
    // bar and inside an item.
    void expect_fits(Bar b) {
        const ImRect area = inner(b);
        // Without this check a bar that recorded nothing would pass the item loops below without a
        // single comparison.
        ASSERT_FALSE(items.empty());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ImRect& r = items[i];
            EXPECT_TRUE(contains(area, r, 0.5f))
                << "item " << i << " at " << r.Min.x << ".." << r.Max.x << " outside " << area.Min.x
                << ".." << area.Max.x;
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const ImRect& q = items[j];
                // Two items overlap only if they do so in both directions and by more than half a
                // point. Spans 10 to 50 and 49.6 to 90 pass, since 49.6 is not below 49.5;
                // neighbours that merely touch pass as well.
                const bool overlap = r.Min.x < q.Max.x - 0.5f && q.Min.x < r.Max.x - 0.5f &&
                                     r.Min.y < q.Max.y - 0.5f && q.Min.y < r.Max.y - 0.5f;
                EXPECT_FALSE(overlap) << "items " << i << " (" << r.Min.x << ".." << r.Max.x
                                      << ") and " << j << " (" << q.Min.x << ".." << q.Max.x << ")";
            }
        }
        for (const test::DrawnGlyph& g : HeadlessGui::drawn_glyphs()) {
            EXPECT_TRUE(contains(area, g.rect, 2.0f))
                << "glyph " << g.c << " at " << g.rect.Min.x << ".." << g.rect.Max.x;
            // (Tall glyphs such as "|" reach past a line's height.)
            bool in_item = false;
            // One item has to hold the glyph's whole width, within a point. A glyph lying half in
            // one item and half in its neighbour does not count, which catches text running out of
            // its own item.
            for (const ImRect& r : items)
                in_item =
                    in_item || (g.rect.Min.x >= r.Min.x - 1.0f && g.rect.Max.x <= r.Max.x + 1.0f);
            EXPECT_TRUE(in_item) << "glyph " << g.c << " at " << g.rect.Min.x;
        }
    }
    std::optional<test::TextHit> find(std::string_view text) const {
        return HeadlessGui::find_text(text);
    }

    void stage_live() {
        app->scene = test::small_scene(1, 1);
        app->rebuild_staging_world();
        app->launch();
    }
    // Frames lie 1.25 µs apart, so playhead 200 stands at 250.0 µs, the time the transport test
    // looks for. Playing is switched on so that the bar shows its pause button.
    void play(bool is_3d) {
        BakedAnimation a;
        a.is_3d = is_3d;
        for (std::size_t k = 0; k < 240; ++k)
            a.frames.push_back({std::vector<BakedParticle>(40), 1.25f * static_cast<float>(k)});
        app->baked_animation = a;
        app->run_mode = RunMode::Playback;
        app->playhead = 200.0f;
        app->baked_playing = true;
    }
    // The reset supplies the first keyframe and the loop the other n - 1, each 1 µs later; with n
    // = 40 the last is at 139 µs. A branch is set on the last keyframe but one. n must be at least
    // 2 then, as n - 2 is unsigned and would wrap.
    void record(std::size_t n, bool branched) {
        stage_live();
        app->timeline_2d.reset(app->world_2d);
        for (std::size_t k = 1; k < n; ++k) {
            app->world_2d.time = 100.0f + static_cast<float>(k);
            app->timeline_2d.maybe_record(app->world_2d);
        }
        // maybe_record is free to skip a state, so the count is checked here. A failure leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(app->timeline_2d.size(), n);
        if (branched) app->timeline_2d.pending_branch = n - 2;
    }

    test::ManualClock clock;
    std::unique_ptr<HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    Geometry geometry = DEFAULT_WINDOW;
    std::vector<ImRect> items;
    TransportRequests requests;
};

TEST_F(BarsDrawn, TheBakeBarFitsAndKeepsItsWholeFormsAtTheDefaultSize) {
    for (const bool mp4 : {false, true}) {
        app->bake_job.emplace();
        app->bake_job->export_after = mp4;
        for (const Geometry& g : GEOMETRIES) {
            SCOPED_TRACE(::testing::Message() << g.width << " side " << g.side << " mp4 " << mp4);
            open(g);
            frame(Bar::Bake);
            expect_fits(Bar::Bake);
            // The progress and the cancel sign must survive at each size. The search also matches
            // part of a text, so "✖" is found in "✖ Cancel (Esc)" as well as alone.
            EXPECT_TRUE(find("60/120 frames (50%)"));
            EXPECT_TRUE(find("✖"));
            if (g.width == DEFAULT_WINDOW.width) {
                EXPECT_TRUE(
                    find(mp4 ? "⚙ BAKING FOR MP4 EXPORT" : "⚙ BAKING PRE-RENDERED MOVABLE AREA"));
                EXPECT_TRUE(find("✖ Cancel (Esc)"));
            }
        }
    }
}

TEST_F(BarsDrawn, TheTransportBarFitsAndItsCompactButtonsStillRequest) {
    for (const bool is_3d : {false, true}) {
        play(is_3d);
        for (const Geometry& g : GEOMETRIES) {
            SCOPED_TRACE(::testing::Message() << g.width << " side " << g.side << " 3D " << is_3d);
            open(g);
            frame(Bar::Transport);
            expect_fits(Bar::Transport);
            // Every control is on screen in some form.
            for (std::string_view t :
                 {"⏮", "◀", "⏸", "▶|", "⏭", "🔁", "0.25", "0.5", "🎬", "💾", "🌐", "↩"})
                EXPECT_TRUE(find(t)) << t;
            EXPECT_TRUE(find("F 200/240"));
            const bool full = g.width == DEFAULT_WINDOW.width;
            // The title, the long readout and the button words are compared with full, not just
            // expected: they must be there in the default window and must be gone in both narrow
            // ones.
            EXPECT_EQ(find(is_3d ? "🎞 3D MOVABLE PLAYER" : "🎞 2D MOVABLE PLAYER").has_value(),
                      full);
            EXPECT_EQ(find("F 200/240 · t 250.0 µs (0.1 MB)").has_value(), full);
            for (std::string_view t : {"🎬 MP4", "💾 .qmv", "🌐 HTML", "↩ Live"})
                EXPECT_EQ(find(t).has_value(), full) << t;
        }
    }
    // At the smallest window the icon alone raises the same request, and
    // its hover text still says what it does.
    open(GEOMETRIES[1]);
    frame(Bar::Transport);
    const auto mp4 = find("🎬");
    ASSERT_TRUE(mp4);
    EXPECT_FALSE(find("MP4"));
    const ImVec2 c = mp4->rect.GetCenter();
    FrameInput hover;
    hover.pointer = glm::vec2(c.x, c.y);
    // Hover is drawn twice because ImGui keeps a self-sizing window such as a tooltip hidden in
    // its first frame, while it measures the content.
    frame(Bar::Transport, hover);
    frame(Bar::Transport, hover);
    EXPECT_TRUE(find("Encode MP4 video from current movable camera view"));
    FrameInput press = hover, release = hover;
    press.pointer_events.push_back({PointerButton::Primary, true, {c.x, c.y}});
    release.pointer_events.push_back({PointerButton::Primary, false, {c.x, c.y}});
    // Press and release go into separate frames, and the button acts on the release: after the
    // press alone no request may be raised. The check at the end makes sure the icon triggers none
    // of its neighbours.
    frame(Bar::Transport, press);
    EXPECT_FALSE(requests.export_mp4);
    frame(Bar::Transport, release);
    EXPECT_TRUE(requests.export_mp4);
    EXPECT_FALSE(requests.save_replay || requests.export_html || requests.leave_playback);
}

TEST_F(BarsDrawn, TheTimelineBarFitsWithAndWithoutAPendingBranch) {
    for (const bool branched : {false, true}) {
        record(40, branched);
        for (const Geometry& g : GEOMETRIES) {
            SCOPED_TRACE(::testing::Message()
                         << g.width << " side " << g.side << " branched " << branched);
            open(g);
            frame(Bar::Timeline);
            expect_fits(Bar::Timeline);
            for (std::string_view t : {"⏱", "⏮", "◀", "▶", "⏭", "🎞", "🎬", "KF"})
                EXPECT_TRUE(find(t)) << t;
            // The resume button exists only while a branch is pending, and then at each size, in a
            // shorter form if need be. The keyframe reads 39/40 for the branch, though the time
            // stays at 139.0 µs because the world itself has not moved.
            EXPECT_EQ(find("▶ Resume").has_value(), branched);
            if (g.width == DEFAULT_WINDOW.width) {
                EXPECT_TRUE(find("⏱ REPLAY SCRUBBER"));
                EXPECT_TRUE(
                    find(branched ? "t = 139.0 µs  (KF 39/40)" : "t = 139.0 µs  (KF 40/40)"));
                EXPECT_EQ(find("▶ Resume From Here").has_value(), branched);
                EXPECT_TRUE(find("🎞 Replay GIF"));
                EXPECT_TRUE(find("🎬 Export MP4"));
            }
        }
    }
}

TEST_F(BarsDrawn, TheStatusBarKeepsItsPillsAndShortensItsLinesApart) {
    struct Case {
        const char* name;
        RunMode mode;
        bool dim_3d, baking, recording;
    };
    const Case cases[] = {
        {"staging 2D", RunMode::Staging, false, false, false},
        {"live 2D, recording", RunMode::Live, false, false, true},
        {"live 3D, baking, recording", RunMode::Live, true, true, true},
        {"live 3D", RunMode::Live, true, false, false},
        {"playback 3D", RunMode::Playback, true, false, false},
    };
    for (const Case& c : cases) {
        // One application serves all cases, so each field is set again for each case. Otherwise
        // the job, recording or replay of one case would put its pills into the next.
        app->run_mode = c.mode;
        app->dim_3d = c.dim_3d;
        app->paused = false;
        app->bake_job.reset();
        if (c.baking) app->bake_job.emplace();
        app->gif.gif_recording = c.recording;
        app->gif.gif_frames.assign(c.recording ? 117 : 0, {});
        app->live_tool = LiveTool::GravityVortex;
        // Large, negative and many-digit values make the texts long, so the row is tested where
        // space is shortest. The replay's 17570 points per frame below do the same for the point
        // count.
        app->cursor_world_2d = glm::vec2(-1234.56f, 987.65f);
        app->cursor_world_3d = glm::vec3(-1234.56f, 987.65f, -55.5f);
        app->world_2d.time = app->world_3d.time = 12345.6f;
        app->world_2d.last_dt = app->world_3d.last_dt = 0.0123f;
        app->fps_ema = 144.0f;
        app->physics_ms_ema = 123.4f;
        app->render_ms_ema = 45.6f;
        app->baked_animation.reset();
        if (c.mode == RunMode::Playback) {
            BakedAnimation a;
            a.is_3d = true;
            a.frames.assign(30, {std::vector<BakedParticle>(17570), 4.0f});
            app->baked_animation = a;
            app->playhead = 25.0f;
        }
        for (const Geometry& g : GEOMETRIES) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << g.width << " side " << g.side);
            open(g);
            frame(Bar::Status);
            expect_fits(Bar::Status);
            EXPECT_TRUE(find(run_state_pill(*app).text));
            // The tool pill belongs to running and staged scenes, so it is not asked for in
            // playback. Pills must be found at each size; only the two lines beside them may
            // shorten.
            if (c.mode != RunMode::Playback) EXPECT_TRUE(find("🌀 Gravity (G)"));
            if (c.recording) EXPECT_TRUE(find("• REC GIF 117f"));
            // The statistics stand at the right edge.
            ASSERT_GE(items.size(), 2u);
            if (g.width == DEFAULT_WINDOW.width) {
                EXPECT_TRUE(find(pointer_line(*app)));
                EXPECT_TRUE(find(stats_line(*app)->text));
                // The statistics are the last item recorded, and their right edge has to meet the
                // bar's inner edge within half a point.
                EXPECT_NEAR(items.back().Max.x, inner(Bar::Status).Max.x, 0.5f);
            }
        }
    }
}

TEST_F(BarsDrawn, TheTopBarFitsInEveryRunModeAndTab) {
    struct Case {
        const char* name;
        RunMode mode;
        AppTab tab;
    };
    const Case cases[] = {
        {"staging", RunMode::Staging, AppTab::Simulation},
        {"live", RunMode::Live, AppTab::Simulation},
        {"playback", RunMode::Playback, AppTab::Simulation},
        {"live, targets editor", RunMode::Live, AppTab::Targets},
        {"live, projectiles editor", RunMode::Live, AppTab::Projectiles},
        {"playback, targets editor", RunMode::Playback, AppTab::Targets},
    };
    for (const Case& c : cases) {
        // Each case starts from a freshly launched scene, and staging or playback is entered from
        // there, so no case depends on the mode the one before it ended in.
        stage_live();
        if (c.mode == RunMode::Staging) app->reset_to_staging();
        if (c.mode == RunMode::Playback) play(false);
        app->active_tab = c.tab;
        app->targets_tab_designer = false;
        app->projectiles_tab_designer = false;
        // The third geometry differs from the second only in the side panel, and the top bar spans
        // the whole window regardless of it, so two sizes are enough.
        for (const Geometry& g : {GEOMETRIES[0], GEOMETRIES[1]}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << g.width);
            open(g);
            frame(Bar::Top);
            expect_fits(Bar::Top);
            for (std::string_view t : {"QUILM", "2D", "3D", "?", "Extreme", "Fast"})
                EXPECT_TRUE(find(t)) << t;
        }
    }
}

}  // namespace
}  // namespace quilm
