// Telemetry CSV: the exact lines and number formats, the gauge section
// only with gauges, the file name, and the written file read back by an
// independent reader built on Python's csv module.
#include "record/telemetry_csv.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "scene/temp_home.hpp"
#include "sim/materials.hpp"

namespace quilm::analysis {
namespace {

namespace fs = std::filesystem;

// Pins down the telemetry CSV export at three levels: the text built in memory, the file name, and
// the file written to disk. Expected text is assembled from the title, header and gauge-section
// constants plus hand-written rows, then compared whole, so a changed digit, comma or newline
// fails. The disk test runs a small simulation, exports it, compares the bytes with the in-memory
// text and hands the file to a Python reader along with the row counts it should find. It ends by
// blocking the export folder to see the write error come back.
const std::string TITLE = "# Quillmere (quilm) — Continuum Hydrocode Telemetry Export\n";
const std::string HEADER =
    "time_us,kinetic_energy,internal_energy,elastic_energy,total_energy,peak_pressure_gpa,"
    "max_speed_kms,spall_fraction,momentum_x,momentum_y\n";
// The leading newline is part of the format: it leaves a blank line between the last telemetry row
// and the gauge section.
const std::string GAUGE_PART =
    "\n# Lagrangian Witness Gauge Waveforms\n"
    "gauge_id,gauge_label,time_us,net_pressure_gpa,von_mises_gpa,speed_kms,temp_k\n";

// Only time and the three energies vary; the fixed values exercise the other columns' rounding.
// For example, 1.0005f is stored slightly below 1.0005, so three decimals give 1.000, and 1e6f
// must print in full without an exponent.
TelemetrySample sample(float t, float k, float i, float e) {
    TelemetrySample s;
    s.time_us = t;
    s.kinetic_energy = k;
    s.internal_energy = i;
    s.elastic_energy = e;
    s.peak_pressure_gpa = 12.3456f;
    s.max_speed_kms = 1.0005f;
    s.spall_fraction = 0.123456f;
    s.momentum_x = -12.5f;
    s.momentum_y = 1e6f;
    return s;
}

WitnessGauge gauge(std::uint64_t id, const std::string& label, std::vector<GaugeSample> samples) {
    WitnessGauge g;
    g.id = id;
    g.label = label;
    g.samples = std::move(samples);
    return g;
}

// Returns the script's exit code, or -1 if it did not exit normally. The gauge count is text so
// that callers can pass "none" for a file without that section. A shell that cannot find python3
// exits with 127, which matches neither the 0 nor the 1 the tests expect.
int run_reader(const fs::path& file, std::size_t rows, const std::string& gauge_rows) {
    const std::string cmd = "python3 " QUILM_TEST_SOURCE_DIR "/telemetry_csv_reader.py '" +
                            file.string() + "' " + std::to_string(rows) + " " + gauge_rows;
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(TelemetryCsv, LinesAndNumberFormatsAreExact) {
    // No data at all: the two header lines only.
    EXPECT_EQ(telemetry_csv_text({}, {}), TITLE + HEADER);

    // Gauges without samples still open their section.
    const std::vector<WitnessGauge> silent = {gauge(3, "G3 (RHA)", {})};
    EXPECT_EQ(telemetry_csv_text({}, silent), TITLE + HEADER + GAUGE_PART);

    // Every column's digits; the total is the f32 sum of the stored energies
    // (0.0000012 here), not of the printed zeros.
    const std::vector<TelemetrySample> tele = {
        sample(1.23456f, 4e-7f, 4e-7f, 4e-7f),
        sample(0.0f, 2.5f, -1.25f, 1000.0f),
    };
    // Values sit near rounding edges: 293.15f is stored just under 293.15 and prints 293.1, while
    // 100.00005f is stored just above and prints 100.0001. The non-ASCII label must pass through
    // unchanged inside its quotes.
    const std::vector<WitnessGauge> gauges = {
        gauge(1, "G1 (WHA)", {{1.23456f, -3.14159f, 0.5f, 250.0f, 293.15f}}),
        gauge(12, "G12 (Ω-x)",
              {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {10.0f, 100.00005f, 1.0f, 2.0f, 5000.04f}}),
    };
    const std::string want =
        TITLE + HEADER +
        "1.2346,0.000000,0.000000,0.000000,0.000001,12.346,1.000,0.12346,-12.500000,"
        "1000000.000000\n"
        "0.0000,2.500000,-1.250000,1000.000000,1001.250000,12.346,1.000,0.12346,-12.500000,"
        "1000000.000000\n" +
        GAUGE_PART +
        // von Mises (fourth field of a sample) comes before the speed.
        "G1,\"G1 (WHA)\",1.2346,-3.1416,250.0000,0.5000,293.1\n"
        "G12,\"G12 (Ω-x)\",0.0000,0.0000,0.0000,0.0000,0.0\n"
        "G12,\"G12 (Ω-x)\",10.0000,100.0001,2.0000,1.0000,5000.0\n";
    EXPECT_EQ(telemetry_csv_text(tele, gauges), want);
}

// Characters other than letters and digits become underscores, and the name part stops at 24:
// "13__Empty_Continuum_Spac" is exactly that long. A name with no usable characters leaves nothing
// before "_42.csv".
TEST(TelemetryCsv, FileNamesKeepTwentyFourCharactersAndNoFallback) {
    const struct {
        std::string name, file;
    } cases[] = {
        {"13. Empty Continuum Space", "13__Empty_Continuum_Spac_42.csv"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx_42.csv"},
        {"1. HEAT Shaped-Charge vs RHA Armor (Munroe Jet)", "1__HEAT_Shaped_Charge_vs_42.csv"},
        {"!!!", "_42.csv"},
        {"", "_42.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(telemetry_csv_file_name(c.name, 42), c.file) << c.name;
}

// TEST_F takes its suite name from the fixture class, so this empty subclass keeps the disk test
// under its own name.
class TelemetryCsvFile : public testing::TempHome {};

TEST_F(TelemetryCsvFile, WrittenFilesParseAsCsvWithTheGaugeSectionOnlyWithGauges) {
    // A real run's telemetry and gauges.
    ContinuumWorld w(0.46f);
    // Two five-column blocks move towards each other at 0.2 each, so the run has changing values
    // to record. Counting from zero, push 55 is x = 5, y = 5, in the second block's first column.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            w.push_particle({0.46f * float(x), 0.4f * float(y)}, {x < 5 ? 0.2f : -0.2f, 0},
                            MaterialId{x < 5 ? mat::CU : mat::AL}, x < 5 ? 1 : 2);
    GaugeBank bank;
    bank.pin(w, 0);
    bank.pin(w, 55);
    for (int s = 0; s < 60; ++s) {
        w.step(0.03f);
        bank.record_now(w);
    }
    ASSERT_GE(w.telemetry.size(), 3u);
    // Each gauge sample becomes one CSV row, so the expected count is the sum over both gauges.
    std::size_t gauge_rows = 0;
    for (const WitnessGauge& g : bank.gauges) gauge_rows += g.samples.size();
    ASSERT_GE(gauge_rows, 4u);

    const StoreResult with =
        export_telemetry_csv("1. HEAT Shaped-Charge", w.telemetry, bank.gauges);
    ASSERT_TRUE(with.ok()) << with.error;
    EXPECT_EQ(with.path.parent_path(), data_dir("exports"));
    // Only the prefix is checked, because the export picks the number after it; rfind from
    // position 0 matches at the start or not at all.
    EXPECT_EQ(with.path.filename().string().rfind("1__HEAT_Shaped_Charge_", 0), 0u);
    std::ifstream in(with.path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), telemetry_csv_text(w.telemetry, bank.gauges));
    EXPECT_EQ(run_reader(with.path, w.telemetry.size(), std::to_string(gauge_rows)), 0);
    // The reader does check: the wrong row counts fail it.
    EXPECT_EQ(run_reader(with.path, w.telemetry.size() + 1, std::to_string(gauge_rows)), 1);
    EXPECT_EQ(run_reader(with.path, w.telemetry.size(), "none"), 1);

    const StoreResult without = export_telemetry_csv("no gauges", w.telemetry, {});
    ASSERT_TRUE(without.ok()) << without.error;
    EXPECT_EQ(run_reader(without.path, w.telemetry.size(), "none"), 0);

    // The only failure is the write's, passed on unchanged.
    fs::remove_all(data_dir("exports"));
    // The folder has to be removed first, since a file cannot take the name of an existing
    // directory.
    put_file("", "exports", "a file where the folder should be");
    const StoreResult failed = export_telemetry_csv("x", w.telemetry, bank.gauges);
    EXPECT_FALSE(failed.ok());
    EXPECT_NE(failed.error.find("os error"), std::string::npos) << failed.error;
}

}  // namespace
}  // namespace quilm::analysis
