// The lab instruments card's strings: the labels that carry a count, the
// remnant grid of a result (the all-zero one included) and the two summary
// lines of the active world's last telemetry sample.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/lab_instruments.hpp"
#include "render/palette.hpp"
#include "view/headless_gui.hpp"

namespace quilm {
namespace {

// Compares exact strings, so a change of rounding, padding, symbol or cell order fails here. The
// label and remnant checks pass plain values to free functions and need no app. The summary check
// builds one app and reuses it for both world dimensions, writing telemetry, status counts and
// session maxima straight into its fields before it calls session_summary. No simulation step
// runs, so each expected line follows from the numbers in its case alone.
TEST(LabInstruments, LabelsCarryTheirCounts) {
    EXPECT_EQ(clear_gauges_label(3), "✖ Clear 3 Witness Gauge(s)");
    EXPECT_EQ(clear_gauges_label(1), "✖ Clear 1 Witness Gauge(s)");
    LiveGifCapture gif;
    EXPECT_EQ(gif_button_label(gif), "🔴 Record GIF");
    gif.gif_frames.resize(3);  // frames left over do not make a recording
    EXPECT_EQ(gif_button_label(gif), "🔴 Record GIF");
    gif.gif_recording = true;
    // The frame count shows only while gif_recording is set: the same three frames gave the plain
    // record label above.
    EXPECT_EQ(gif_button_label(gif), "⏹ Save GIF (3f)");
    gif.gif_frames.clear();
    EXPECT_EQ(gif_button_label(gif), "⏹ Save GIF (0f)");
    EXPECT_EQ(gauge_channel_label(GaugeChannel::Pressure), "P(t) GPa");
    EXPECT_EQ(gauge_channel_label(GaugeChannel::Speed), "v(t) km/s");
    EXPECT_EQ(gauge_channel_label(GaugeChannel::VonMises), "σ_eq GPa");
    EXPECT_EQ(gauge_channel_label(GaugeChannel::Temperature), "T(t) K");
}

TEST(LabInstruments, RemnantCellsShowFractionsAsPercentages) {
    struct Case {
        const char* what;
        // Filled by position: cluster count, largest and second fraction, bound and escaped
        // fraction, ejecta speed. In the fragments case 0.6894 and 0.11666 become "68.9% / 11.7%",
        // and 6.206 becomes "6.21 km/s".
        analysis::RemnantStats stats;
        std::string values[4];
    };
    const Case cases[] = {
        // Nothing to analyse: every value zero, in the same layout.
        {"all zero", {}, {"0", "0.0% / 0.0%", "0.0% / 0.0%", "0.00 km/s"}},
        {"one body",
         {1, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},
         {"1", "100.0% / 0.0%", "100.0% / 0.0%", "0.00 km/s"}},
        {"fragments",
         {147, 0.6894f, 0.11666f, 0.6886f, 0.3114f, 6.206f},
         {"147", "68.9% / 11.7%", "68.9% / 31.1%", "6.21 km/s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cells = remnant_cells(c.stats);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(cells[k].value, c.values[k]) << k;
    }
    // Names and colours are compared for the all-zero result only; the loop above looks at values
    // alone.
    const auto cells = remnant_cells({});
    const char* names[] = {"Clusters", "Largest / 2nd", "Bound / Escaped", "Peak Ejecta"};
    const Rgba8 colors[] = {palette::ACCENT_SKY, palette::ACCENT_GREEN, palette::TEXT_BRIGHT,
                            palette::ACCENT_AMBER};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cells[k].name, names[k]);
        EXPECT_EQ(cells[k].color, colors[k]) << k;
    }
}

// The three energies are all floats, so swapping two arguments would still compile; ke, ie and ee
// end up as the KE, Thermal and Elastic shares.
TelemetrySample sample(float peak_gpa, float speed_kms, float ke, float ie, float ee) {
    TelemetrySample s;
    s.time_us = 4.0f;
    s.peak_pressure_gpa = peak_gpa;
    s.max_speed_kms = speed_kms;
    s.kinetic_energy = ke;
    s.internal_energy = ie;
    s.elastic_energy = ee;
    return s;
}

TEST(LabInstruments, SummaryLinesReadTheActiveWorldsLastSample) {
    test::ManualClock clock;
    QuillmereApp app(test::test_services(clock));
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        TelemetrySample last;
        // The peak line shows the larger of these and the sample's own values: 40.26 beats 12 and
        // prints 40.3, while 88.44 beats 40 and prints 88.4. A NaN sample leaves the session value
        // standing.
        float session_gpa, session_kms;
        // Shares are padded to four characters, hence the two spaces before 0.0%. NaN or negative
        // energies count as zero, so 2, NaN and -1 give KE 100.0%. The total is held at 1e-6 or
        // more, so 5e-7 alone reads 50.0%.
        std::string peak, energy;
    };
    const Case cases[] = {
        {"the running maxima above the sample", sample(12.0f, 1.0f, 3.0f, 1.0f, 0.0f), 40.26f,
         2.346f, "Session Peak: 40.3 GPa | 2.35 km/s  (Det 5 · Spall 6 · Melt 7)",
         "Energy Split: KE 75.0% | Thermal 25.0% | Elastic  0.0%"},
        {"a sample past the running maxima", sample(88.44f, 3.456f, 1.0f, 1.0f, 2.0f), 40.0f, 2.0f,
         "Session Peak: 88.4 GPa | 3.46 km/s  (Det 5 · Spall 6 · Melt 7)",
         "Energy Split: KE 25.0% | Thermal 25.0% | Elastic 50.0%"},
        {"broken sample values give way", sample(nan, nan, 2.0f, nan, -1.0f), 3.0f, 0.5f,
         "Session Peak: 3.0 GPa | 0.50 km/s  (Det 5 · Spall 6 · Melt 7)",
         "Energy Split: KE 100.0% | Thermal  0.0% | Elastic  0.0%"},
        {"no energy at all", sample(0.0f, 0.0f, 0.0f, -2.0f, -0.0f), 0.0f, 0.0f,
         "Session Peak: 0.0 GPa | 0.00 km/s  (Det 5 · Spall 6 · Melt 7)",
         "Energy Split: KE  0.0% | Thermal  0.0% | Elastic  0.0%"},
        // Below the floor of the total the shares no longer add up to 100 %.
        {"a budget below the floor", sample(1.0f, 1.0f, 5e-7f, 0.0f, 0.0f), 0.0f, 0.0f,
         "Session Peak: 1.0 GPa | 1.00 km/s  (Det 5 · Spall 6 · Melt 7)",
         "Energy Split: KE 50.0% | Thermal  0.0% | Elastic  0.0%"},
    };
    // The same app serves both passes, so the second starts with samples left by the first;
    // without clearing both histories the check for an empty active world would fail.
    for (const bool dim_3d : {false, true}) {
        app.dim_3d = dim_3d;
        // Only the active world counts: the other one holds another sample
        // and other counts.
        app.world_2d.telemetry.clear();
        app.world_3d.telemetry.clear();
        // The inactive world gets ten times the counts, so reading the wrong one would print Det
        // 50 instead of Det 5.
        app.world_2d.reacted_count = dim_3d ? 50 : 5;
        app.world_2d.fractured_count = dim_3d ? 60 : 6;
        app.world_2d.melted_count = dim_3d ? 70 : 7;
        app.world_3d.reacted_count = dim_3d ? 5 : 50;
        app.world_3d.fractured_count = dim_3d ? 6 : 60;
        app.world_3d.melted_count = dim_3d ? 7 : 70;
        auto& active = dim_3d ? app.world_3d.telemetry : app.world_2d.telemetry;
        auto& other = dim_3d ? app.world_2d.telemetry : app.world_3d.telemetry;
        other.push_back(sample(999.0f, 99.0f, 0.0f, 0.0f, 1.0f));
        // With no sample in the active world there is no summary, even though the other world has
        // one.
        EXPECT_FALSE(session_summary(app)) << dim_3d;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (dim_3d ? " (3D)" : " (2D)"));
            // The last sample is read, not the first.
            active = {sample(500.0f, 50.0f, 0.0f, 1.0f, 0.0f), c.last};
            app.session_peak_pressure_gpa = c.session_gpa;
            app.session_peak_speed_kms = c.session_kms;
            const std::optional<SessionSummary> s = session_summary(app);
            // Stops the test here if the summary is empty, before the lines below dereference it.
            ASSERT_TRUE(s);
            EXPECT_EQ(s->peak_line, c.peak);
            EXPECT_EQ(s->energy_line, c.energy);
        }
    }
}

}  // namespace
}  // namespace quilm
