// The lab instruments card through whole frames of the side panel: the
// caliper switch and its ray, the gauge rows that show only with gauges
// (the channel picked there, the clear button that starts the ids again),
// the CSV and the live GIF written from their buttons and read back by
// independent readers, the remnant grid of a fragmented 2D world (also
// asked for in 3D), the summary lines of the active world, and the whole
// card inside the panel at its default and its narrowest width.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/lab_instruments.hpp"
#include "record/image_checks.hpp"
#include "record/remnants.hpp"
#include "record/telemetry_csv.hpp"
#include "view/side_panel_driver.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view CALIPER = "📏 Caliper & RHAe (M)";
constexpr std::string_view CLEAR_RAY = "Clear Ray";
constexpr std::string_view HINT = "Alt+Click particles to pin up to 8 Lagrangian Witness Gauges.";
constexpr std::string_view CSV = "📊 CSV";
constexpr std::string_view PNG = "📷 PNG (F12)";
constexpr std::string_view RECORD_GIF = "🔴 Record GIF";
constexpr std::string_view REPLAY_GIF = "🎞 Replay GIF";
constexpr std::string_view REMNANTS = "🌐 Remnants";
constexpr std::string_view CHANNELS[] = {"P(t) GPa", "v(t) km/s", "σ_eq GPa", "T(t) K"};
constexpr std::string_view GRID_NAMES[] = {"Clusters", "Largest / 2nd", "Bound / Escaped",
                                           "Peak Ejecta"};
constexpr std::string_view PEAK_START = "Session Peak:";
constexpr std::string_view ENERGY_START = "Energy Split:";
// Distinct from the hint's "Witness Gauges.": drawn text has no spaces.
constexpr std::string_view CLEAR_GAUGES_END = "Witness Gauge(s)";

// The independent readers beside the recording tests.
std::string record_script(const char* name) {
    return std::string(QUILM_TEST_SOURCE_DIR) + "/../record/" + name;
}

// The file named after `prefix` in a toast.
fs::path path_after(const std::string& toast, std::string_view prefix) {
    EXPECT_EQ(toast.rfind(prefix, 0), 0u) << toast;
    return toast.size() > prefix.size() ? fs::path(toast.substr(prefix.size())) : fs::path();
}

class InstrumentsCard : public test::SidePanelDriver {
  protected:
    static std::optional<test::TextHit> shown(std::string_view text) {
        return in_card(INSTRUMENTS_CARD_TITLE, text);
    }
    void click_text(std::string_view text) {
        const auto hit = shown(text);
        ASSERT_TRUE(hit) << text;
        click(*hit);
    }
    void click_check_box(std::string_view text) {
        SidePanelDriver::click_check_box(INSTRUMENTS_CARD_TITLE, text);
    }
    // The tooltip shown while the pointer rests on `text`.
    bool hover_says(std::string_view text, std::string_view tip) {
        const auto hit = shown(text);
        if (!hit) return false;
        in.pointer = glm::vec2{hit->rect.GetCenter().x, hit->rect.GetCenter().y};
        frame();
        frame();  // a tooltip is laid out unseen in its first frame
        const bool found = test::HeadlessGui::find_text(tip).has_value();
        rest_pointer();
        return found;
    }
    std::string toast() const { return app->toast ? app->toast->text : std::string(); }

    // A small scene staged and launched: a plate and a ball.
    void launch_small_scene() {
        app->scene = test::small_scene(1, 1);
        app->rebuild_staging_world();
        app->launch();
    }
    void step_2d(int steps) {
        for (int k = 0; k < steps; ++k) app->advance_physics_steps(0.05f);
    }
};

TEST_F(InstrumentsCard, TheCaliperBoxArmsTheToolAndOnlyClearRayTakesTheRayAway) {
    EXPECT_FALSE(app->caliper_on);
    EXPECT_FALSE(shown(CLEAR_RAY));
    const auto hint = shown(HINT);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->font, gui::font(gui::FontStyle::Regular, 10.5f));
    EXPECT_EQ(hint->color, IM_COL32(112, 130, 158, 255));

    click_check_box(CALIPER);
    EXPECT_TRUE(app->caliper_on);
    // A measured ray: the button shows beside the box from the next frame.
    app->caliper = std::pair{glm::vec2{-3, 1}, glm::vec2{4, 2}};
    frame();
    const auto box = shown("RHAe (M)"), clear = shown(CLEAR_RAY);
    ASSERT_TRUE(box && clear);
    EXPECT_GT(clear->rect.Min.x, box->rect.Max.x);
    EXPECT_LT(std::abs(clear->rect.GetCenter().y - box->rect.GetCenter().y), 3.0f);
    // Switching the tool off keeps the ray.
    click_check_box(CALIPER);
    EXPECT_FALSE(app->caliper_on);
    EXPECT_TRUE(app->caliper);
    click_text(CLEAR_RAY);
    EXPECT_FALSE(app->caliper);
    EXPECT_FALSE(app->caliper_on);
    frame();
    EXPECT_FALSE(shown(CLEAR_RAY));
}

TEST_F(InstrumentsCard, GaugeRowsShowOnlyWithGaugesAndClearingStartsTheIdsAgain) {
    launch_small_scene();
    app->paused = true;
    frame();
    for (std::string_view c : CHANNELS) EXPECT_FALSE(shown(c)) << c;
    EXPECT_FALSE(shown(CLEAR_GAUGES_END));

    for (std::size_t i : {0u, 5u, 9u}) app->gauge_bank.pin(app->world_2d, i);
    step_2d(10);
    ASSERT_GT(app->gauge_bank.last_sample_time, 0.0f);
    frame();
    for (std::string_view c : CHANNELS) EXPECT_TRUE(shown(c)) << c;
    const auto clear = shown("✖ Clear 3 Witness Gauge(s)");
    ASSERT_TRUE(clear);
    EXPECT_GT(clear->rect.Min.y, shown(CHANNELS[0])->rect.Max.y);

    click(*clear);
    EXPECT_TRUE(app->gauge_bank.gauges.empty());
    EXPECT_EQ(app->gauge_bank.next_id, 1u);
    EXPECT_EQ(app->gauge_bank.last_sample_time, GAUGE_NO_TIME);
    frame();
    for (std::string_view c : CHANNELS) EXPECT_FALSE(shown(c)) << c;
    EXPECT_FALSE(shown(CLEAR_GAUGES_END));

    // The next gauge pinned is G1, sampled at once by the next recording.
    app->gauge_bank.pin(app->world_2d, 3);
    ASSERT_EQ(app->gauge_bank.gauges.size(), 1u);
    EXPECT_EQ(app->gauge_bank.gauges[0].id, 1u);
    EXPECT_EQ(app->gauge_bank.gauges[0].label.rfind("G1 (", 0), 0u);
    step_2d(1);
    EXPECT_EQ(app->gauge_bank.gauges[0].samples.size(), 2u);
    frame();
    EXPECT_TRUE(shown("✖ Clear 1 Witness Gauge(s)"));
}

TEST_F(InstrumentsCard, TheChannelRowSwitchesTheBanksChannelAndShowsItSelected) {
    launch_small_scene();
    app->paused = true;
    app->gauge_bank.pin(app->world_2d, 0);
    frame();
    ASSERT_EQ(app->gauge_bank.channel, GaugeChannel::Pressure);
    click_each_choice(INSTRUMENTS_CARD_TITLE, CHANNELS, [&](std::size_t k) {
        EXPECT_EQ(app->gauge_bank.channel, GAUGE_CHANNELS[k]);
    });
}

TEST_F(InstrumentsCard, TheCsvButtonWritesThe2DWorldInEitherDimensionForTheCsvModule) {
    launch_small_scene();
    app->gauge_bank.pin(app->world_2d, 0);
    app->gauge_bank.pin(app->world_2d, 7);
    step_2d(60);
    app->paused = true;
    frame();
    EXPECT_TRUE(
        hover_says(CSV, "Export the 2D world's telemetry and witness gauge waveforms as CSV"));

    const auto read_back = [&](const fs::path& file) {
        std::size_t gauge_rows = 0;
        for (const WitnessGauge& g : app->gauge_bank.gauges) gauge_rows += g.samples.size();
        const std::string cmd = testing::python() + " '" +
                                record_script("telemetry_csv_reader.py") + "' '" + file.string() +
                                "' " + std::to_string(app->world_2d.telemetry.size()) + " " +
                                std::to_string(gauge_rows);
        std::string log;
        EXPECT_EQ(testing::run_checker(cmd, log), 0) << log;
        std::ifstream in(file, std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(),
                  analysis::telemetry_csv_text(app->world_2d.telemetry, app->gauge_bank.gauges));
    };
    click_text(CSV);
    const fs::path written = path_after(toast(), "Exported CSV waveforms: ");
    EXPECT_EQ(written.parent_path(), data_dir("exports"));
    EXPECT_EQ(written.filename().string().rfind("13__Empty_Continuum_Spac_", 0), 0u) << written;
    ASSERT_GE(app->world_2d.telemetry.size(), 3u);
    read_back(written);

    // In 3D the file still holds the 2D world, the only one with gauges.
    app->set_sim_dimension(true);
    app->launch();
    for (int k = 0; k < 3; ++k) app->advance_physics_steps(0.2f);
    app->paused = true;
    frame();
    ASSERT_NE(app->world_3d.telemetry.size(), app->world_2d.telemetry.size());
    click_text(CSV);
    read_back(path_after(toast(), "Exported CSV waveforms: "));

    // A failed write names its reason unchanged.
    fs::remove_all(data_dir("exports"));
    put_file("", "exports", "a file where the folder should be");
    const StoreResult direct =
        analysis::export_telemetry_csv("x", app->world_2d.telemetry, app->gauge_bank.gauges);
    ASSERT_FALSE(direct.ok());
    click_text(CSV);
    EXPECT_EQ(toast(), "CSV export failed: " + direct.error);
}

TEST_F(InstrumentsCard, ALiveGifStartedAndSavedFromTheCardIsReadBackByPillow) {
    launch_small_scene();
    frame();
    click_text(RECORD_GIF);
    EXPECT_TRUE(app->gif.gif_recording);
    EXPECT_EQ(toast(), "Recording live viewport GIF (up to 120 frames)...");
    // The run goes on: the viewport keeps a frame every few steps.
    for (int k = 0; k < 40 && app->gif.gif_frames.size() < 6; ++k) frame();
    ASSERT_GE(app->gif.gif_frames.size(), 6u);
    app->paused = true;  // nothing more is captured, so the count holds
    frame();
    const std::vector<analysis::GifFrame> given = app->gif.gif_frames;
    const std::string save = "⏹ Save GIF (" + std::to_string(given.size()) + "f)";
    EXPECT_FALSE(shown(RECORD_GIF));
    click_text(save);
    EXPECT_FALSE(app->gif.gif_recording);
    EXPECT_TRUE(app->gif.gif_frames.empty());
    const fs::path gif =
        path_after(toast(), "Saved GIF (" + std::to_string(given.size()) + " frames): ");
    EXPECT_EQ(gif.parent_path(), data_dir("captures"));
    frame();
    EXPECT_TRUE(shown(RECORD_GIF));
    EXPECT_FALSE(shown(save));

    // The viewport's image, at most 520 wide, in every frame.
    const std::size_t w = app->canvas_2d.width, h = app->canvas_2d.height;
    const std::size_t out_w = std::min<std::size_t>(w, GIF_LIVE_MAX_WIDTH);
    for (const analysis::GifFrame& f : given) {
        EXPECT_EQ(f.width, out_w);
        EXPECT_EQ(f.height, std::max<std::size_t>(h * out_w / w, 16));
    }
    const std::string expect = testing::scratch_path("card_gif_expect.bin");
    testing::write_gif_expectation(expect, given, GIF_LIVE_DELAY);
    std::string log;
    EXPECT_EQ(testing::run_checker(testing::python() + " '" + record_script("gif_check.py") +
                                       "' '" + gif.string() + "' '" + expect + "'",
                                   log),
              0)
        << log;
    std::remove(expect.c_str());

    // Saved while the run goes on: the label's count grows between the
    // press and the release, and the click still lands.
    app->paused = false;
    click_text(RECORD_GIF);
    for (int k = 0; k < 40 && app->gif.gif_frames.size() < 3; ++k) frame();
    const auto running = shown("⏹ Save GIF (");
    ASSERT_TRUE(running);
    const std::size_t before = app->gif.gif_frames.size();
    click(*running);
    EXPECT_FALSE(app->gif.gif_recording);
    ASSERT_EQ(toast().rfind("Saved GIF (", 0), 0u) << toast();
    EXPECT_GT(std::stoul(toast().substr(std::string("Saved GIF (").size())), before) << toast();
}

TEST_F(InstrumentsCard, TheRemnantGridListsTheClustersOfTheFragmented2DWorldAlsoIn3D) {
    // A debris sphere through a Whipple bumper: after 30 us the bumper and
    // the sphere are clouds of fragments.
    app->resolution = ResolutionLevel::Fast;
    app->load_preset(ScenarioPreset::HypervelocityWhipple);
    app->launch();
    step_2d(600);
    app->paused = true;
    frame();
    for (std::string_view name : GRID_NAMES) EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(hover_says(REMNANTS,
                           "Analyze the fragments of the 2D world: cluster count, bound "
                           "and escaped mass, ejecta speed"));

    const analysis::RemnantStats want = analysis::analyze_remnant_clusters(app->world_2d);
    ASSERT_GT(want.cluster_count, 10u);
    const std::string toast_before = toast();
    click_text(REMNANTS);
    ASSERT_TRUE(app->remnant_stats);
    EXPECT_EQ(*app->remnant_stats, want);
    EXPECT_EQ(toast(), toast_before);  // the grid is the answer
    frame();

    // Each name in the left column with its value beside it.
    const auto cells = remnant_cells(want);
    ASSERT_EQ(cells[0].value, std::to_string(want.cluster_count));
    std::optional<float> value_left;
    for (const RemnantCell& cell : cells) {
        SCOPED_TRACE(std::string(cell.name));
        const auto name = shown(cell.name);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->font, gui::font(gui::FontStyle::Regular, 10.5f));
        EXPECT_EQ(name->color, IM_COL32(112, 130, 158, 255));
        const ImRect band(0, name->rect.Min.y - 3, panel_width(), name->rect.Max.y + 3);
        const auto value = test::HeadlessGui::find_text(cell.value, band);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->font, gui::font(gui::FontStyle::MonoStrong, 10.5f));
        EXPECT_EQ(value->color, ui_theme::painter_color(cell.color));
        EXPECT_GE(value->rect.Min.x, name->rect.Max.x + 12.0f - 1.0f);
        if (value_left) {
            EXPECT_NEAR(value->rect.Min.x, *value_left, 1.0f);
        }
        value_left = value->rect.Min.x;
    }

    // In 3D the button still reads the 2D world; the summary lines follow
    // the 3D one.
    app->set_sim_dimension(true);
    app->world_2d.reacted_count = 1;
    app->world_3d.reacted_count = 17;
    app->world_3d.fractured_count = 23;
    app->world_3d.melted_count = 31;
    app->remnant_stats.reset();
    frame();
    for (std::string_view name : GRID_NAMES) EXPECT_FALSE(shown(name)) << name;
    click_text(REMNANTS);
    ASSERT_TRUE(app->remnant_stats);
    EXPECT_EQ(*app->remnant_stats, want);
    EXPECT_TRUE(shown("(Det 17 · Spall 23 · Melt 31)"));

    // Kept until a reset drops it.
    frame();
    EXPECT_TRUE(shown(GRID_NAMES[0]));
    app->reset_to_staging();
    frame();
    for (std::string_view name : GRID_NAMES) EXPECT_FALSE(shown(name)) << name;
}

TEST_F(InstrumentsCard, AnEmptyWorldShowsTheAllZeroGrid) {
    app->world_2d = ContinuumWorld(app->world_2d.dx);
    click_text(REMNANTS);
    ASSERT_TRUE(app->remnant_stats);
    EXPECT_EQ(*app->remnant_stats, analysis::RemnantStats{});
    frame();
    for (std::string_view text : {"Clusters", "0", "Largest / 2nd", "0.0% / 0.0%",
                                  "Bound / Escaped", "Peak Ejecta", "0.00 km/s"}) {
        EXPECT_TRUE(shown(text)) << text;
    }
}

TEST_F(InstrumentsCard, TheSummaryLinesShowOnlyWithASampleInMonospace) {
    app->world_2d.telemetry.clear();
    frame();
    EXPECT_FALSE(shown(PEAK_START));
    EXPECT_FALSE(shown(ENERGY_START));

    TelemetrySample s;
    s.peak_pressure_gpa = 61.27f;
    s.max_speed_kms = 1.5f;
    s.kinetic_energy = 1.0f;
    s.elastic_energy = 3.0f;
    app->world_2d.telemetry.push_back(s);
    app->session_peak_pressure_gpa = 12.0f;
    app->session_peak_speed_kms = 2.25f;
    app->world_2d.reacted_count = 4;
    frame();
    const auto peak = shown("Session Peak: 61.3 GPa | 2.25 km/s  (Det 4 · Spall 0 · Melt 0)");
    const auto energy = shown("Energy Split: KE 25.0% | Thermal  0.0% | Elastic 75.0%");
    ASSERT_TRUE(peak && energy);
    EXPECT_EQ(peak->font, gui::font(gui::FontStyle::Mono, 10.0f));
    EXPECT_EQ(peak->color, IM_COL32(168, 184, 208, 255));
    EXPECT_EQ(energy->font, gui::font(gui::FontStyle::Mono, 10.0f));
    EXPECT_EQ(energy->color, IM_COL32(56, 189, 248, 255));
    EXPECT_GT(energy->rect.Min.y, peak->rect.Max.y);
    // Below the capture row.
    EXPECT_GT(peak->rect.Min.y, shown(CSV)->rect.Max.y);
}

TEST_F(InstrumentsCard, EveryPartFitsThePanelAtItsDefaultAndItsNarrowestWidth) {
    // Every part shown at once, with long numbers.
    launch_small_scene();
    app->paused = true;
    app->caliper = std::pair{glm::vec2{0, 0}, glm::vec2{1, 1}};
    for (std::size_t i = 0; i < MAX_GAUGES; ++i) app->gauge_bank.pin(app->world_2d, i);
    app->gif.gif_recording = true;
    app->gif.gif_frames.resize(119);
    app->remnant_stats = analysis::RemnantStats{123456, 1.0f, 0.5f, 1.0f, 0.0f, 12345.67f};
    app->session_peak_pressure_gpa = 12345.6f;
    app->session_peak_speed_kms = 123.45f;
    app->world_2d.reacted_count = 1234567;
    app->world_2d.fractured_count = 1234567;
    app->world_2d.melted_count = 1234567;
    const std::string save = "⏹ Save GIF (119f)";
    const std::string peak = session_summary(*app)->peak_line;
    const std::string energy = session_summary(*app)->energy_line;
    std::vector<std::string> texts = {std::string(CALIPER),
                                      std::string(CLEAR_RAY),
                                      std::string(HINT),
                                      "✖ Clear 8 Witness Gauge(s)",
                                      std::string(CSV),
                                      std::string(PNG),
                                      save,
                                      std::string(REPLAY_GIF),
                                      std::string(REMNANTS),
                                      peak,
                                      energy};
    for (std::string_view c : CHANNELS) texts.emplace_back(c);
    for (const RemnantCell& cell : remnant_cells(*app->remnant_stats)) {
        texts.emplace_back(cell.name);
        texts.push_back(cell.value);
    }
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrowest" : "default");
        if (narrow) narrow_panel();
        frame();
        std::vector<ImRect> buttons;
        for (const std::string& t : texts) {
            const auto hit = shown(t);
            ASSERT_TRUE(hit) << t;
            EXPECT_GE(hit->rect.Min.x, card_text_left() - 1.0f) << t;
            EXPECT_LE(hit->rect.Max.x, card_text_right() + 1.0f) << t;
        }
        // The capture buttons wrap instead of running into each other.
        for (std::string_view a : {CSV, PNG, std::string_view(save), REPLAY_GIF, REMNANTS}) {
            for (std::string_view b : {CSV, PNG, std::string_view(save), REPLAY_GIF, REMNANTS}) {
                if (a == b) continue;
                EXPECT_FALSE(shown(a)->rect.Overlaps(shown(b)->rect)) << a << " / " << b;
            }
        }
        // Not a glyph of the card past its inner edge.
        const ImRect region = *card(INSTRUMENTS_CARD_TITLE);
        for (const test::DrawnGlyph& g : test::HeadlessGui::drawn_glyphs()) {
            if (region.Contains(g.rect.GetCenter())) {
                EXPECT_LE(g.rect.Max.x, card_text_right() + 1.0f) << g.c;
            }
        }
    }
}

}  // namespace
}  // namespace quilm
