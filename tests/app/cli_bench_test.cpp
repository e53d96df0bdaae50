// The command line and the bench report: the help text byte for byte, the
// option rules, and the shape of every report line on a shortened run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/bench.hpp"
#include "app/cli.hpp"

namespace quilm {
namespace {

// The comparison covers the whole string, bullets and final newline included, so an edit to the
// help text, even to its version number, has to be repeated here.
TEST(CommandLine, HelpTextIsExact) {
    const std::string expected =
        "Quillmere (quilm) v1.1.0\n"
        "2D & 3D Vulkan GPU / WebGPU Continuum Elasto-Plastic, Reactive Detonation & Planetary Hydrocode\n"
        "(Mie-Gruneisen + JWL EOS + CSPM Renormalization + Johnson-Cook Viscoplasticity + 2D/3D LDS Self-Gravity)\n"
        "\n"
        "USAGE:\n"
        "    quilm            Launch interactive 2D/3D Vulkan GPU simulator, Blueprint CAD & Ballistic Lab GUI\n"
        "    quilm --bench    Run headless 2D & 3D Vulkan GPU shock-physics, warhead & rasterizer benchmark\n"
        "    quilm --help     Show this help message\n"
        "\n"
        "KEY CAPABILITIES & INSTRUMENTATION:\n"
        "    • True 3D Mode (F3): Full 3D continuum SPH, 3x3 Cauchy stress & Jaumann spin, 16x16x16 3D LDS self-gravity, revolved 3D warheads, Z-cutaway slice & Blinn-Phong 3D renderer\n"
        "    • Zero-Lag Baked Movable Playback & Video/HTML Export: Bake 2D/3D frames offline, freely orbit/pan/zoom/cutaway with zero physics lag, or export H.264 MP4, .qmv, & standalone Movable HTML5\n"
        "    • 34 Continuum Materials (Metals, Ceramics, Polymers, Water, Octol, Thermite, Attractor & Repulsor)\n"
        "    • Vulkan 1.2 SPIR-V & WebGPU WGSL Compute Pipelines (131K 2D/3D spatial hash, GPU-resident LDS self-gravity, HOST_CACHED DMA)\n"
        "    • Live Physics Tools: Matter Brush, Void Eraser, Thermal Laser, Gravity Vortex, Shock Blast, Detonate (Q/B/E/L/G/X/D)\n"
        "    • Orbital N-Body Trajectory Preview & 19 Presets (HEAT, EFP, ERA, APHE, HE-Frag, Attractor-Repulsor, Europa)\n"
        "    • GIF89a Recorder, Remnant Cluster Analyzer, Caliper RHAe Analyzer (M), Witness Gauges & CSV/PNG (F12)\n";
    EXPECT_EQ(help_text(), expected);
}

TEST(CommandLine, OptionRules) {
    struct Case {
        std::vector<const char*> args;
        CliAction want;
    };
    // An option counts only as a whole argument in exact case, so `--BENCH` and `--bench=` open
    // the window just as no argument does. Help wins over bench in either order, an unknown
    // argument does not hide a later `--bench`, and bytes that are not valid UTF-8 are ignored as
    // well.
    const Case cases[] = {
        {{}, CliAction::Window},
        {{"--bench"}, CliAction::Bench},
        {{"--help"}, CliAction::Help},
        {{"-h"}, CliAction::Help},
        {{"--bench", "--help"}, CliAction::Help},
        {{"--help", "--bench"}, CliAction::Help},
        {{"-h", "--bench"}, CliAction::Help},
        {{"--BENCH"}, CliAction::Window},
        {{"-bench"}, CliAction::Window},
        {{"-help"}, CliAction::Window},
        {{"--Help"}, CliAction::Window},
        {{"extra", "--bench", "more"}, CliAction::Bench},
        {{"\xff\xfe"}, CliAction::Window},
        {{"--bench="}, CliAction::Window},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_command_line(c.args), c.want) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

// The report of a shortened run, line by line; `device` matches the
// second line, and with `device_3d` the 3D device line follows the 3D
// banner.
void check_report(const std::string& report, const std::regex& device, bool device_3d) {
    std::vector<std::string> all;
    std::istringstream in(report);
    for (std::string l; std::getline(in, l);) all.push_back(l);
    // Sixteen lines: banner, device, six 2D presets, three raster timings, the 3D banner, a 3D
    // preset, the 3D raster timing, a second 3D preset and the closing line. The assertion has to
    // come before the indexing below, which would run past the end of a short report; it leaves
    // only this function, not the calling test.
    ASSERT_EQ(all.size(), device_3d ? 17u : 16u) << report;
    if (device_3d) {
        EXPECT_TRUE(std::regex_match(
            all[12], std::regex(R"(Active 3D Vulkan Compute Device: .+ \(Unified Memory: (true|false)\))")))
            << all[12];
    }
    // The lines after the 3D device line sit where they would without it.
    std::vector<std::string> lines = all;
    if (device_3d) lines.erase(lines.begin() + 12);
    EXPECT_EQ(lines[0], "=== Quillmere (quilm) \u2014 Vulkan GPU & Continuum Elasto-Plastic Verification ===");
    EXPECT_TRUE(std::regex_match(lines[1], device)) << lines[1];
    // Checks columns by width, not by value. `[ 0-9]{4}[0-9]+` is a right-aligned number of at
    // least five characters, so `  123` and `131072` both pass but a bare `123` does not; the
    // spall, det and melt counts are at least four wide. The label is padded to 50 or more
    // characters, and the step time carries exactly three decimals.
    const std::regex line2d(
        R"(.{50,}? \| [ 0-9]{4}[0-9]+ pts \| [ 0-9]{3}[0-9]+ spall \| [ 0-9]{3}[0-9]+ det \| [ 0-9]{3}[0-9]+ melt \| )"
        R"(Peak P = [ 0-9.]{5,} GPa \| [0-9]+\.[0-9]{3} ms/step)");
    // Listed in the order of the report. The leading numbers are part of the labels and do not
    // ascend: 12 comes before 9.
    const char* labels[] = {"1. HEAT Shaped-Charge vs RHA Armor (Munroe Jet)",
                            "2. APFSDS Dart vs Kontakt-5 ERA Hull (1.75 km/s)",
                            "4. EFP Self-Forging Slug vs Spaced Roof Armor",
                            "5. 88mm APHE vs Tank Hull + Ammo Rack (Cook-Off!)",
                            "12. Sub-Hydrodynamic Plastic Dent (0.42 km/s)",
                            "9. Giant Planetary Core-Mantle Impact (5.6 km/s)"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(std::regex_match(lines[2 + k], line2d)) << lines[2 + k];
        // With position 0, rfind looks only at the start of the line, so this tests for a prefix.
        EXPECT_EQ(lines[2 + k].rfind(labels[k], 0), 0u) << lines[2 + k];
    }
    // The view name fills exactly 16 characters, which keeps the timings in one column: `12.5x
    // normal` has 12 and gets four spaces.
    const std::regex raster(R"(Pixelated Crumb Rasterizer \(1440x900 @ .{16}\): [0-9]+\.[0-9]{2} ms/frame)");
    EXPECT_TRUE(std::regex_match(lines[8], raster)) << lines[8];
    EXPECT_EQ(lines[8].rfind("Pixelated Crumb Rasterizer (1440x900 @ 12.5x normal    ): ", 0), 0u);
    EXPECT_EQ(lines[9].rfind("Pixelated Crumb Rasterizer (1440x900 @ 65x closeup     ): ", 0), 0u);
    EXPECT_EQ(lines[10].rfind("Pixelated Crumb Rasterizer (1440x900 @ 150x microscope ): ", 0), 0u);
    EXPECT_EQ(lines[11], "--- 3D Volumetric Continuum Vulkan GPU & Shaded Rasterizer Verification ---");
    const std::regex line3d(
        R"(\[3D\] .{45,}? \| [ 0-9]{4}[0-9]+ pts \| [ 0-9]{3}[0-9]+ spall \| [ 0-9]{3}[0-9]+ det \| )"
        R"(Peak P = [ 0-9.]{5,} GPa \| [0-9]+\.[0-9]{3} ms/step)");
    EXPECT_TRUE(std::regex_match(lines[12], line3d)) << lines[12];
    EXPECT_EQ(lines[12].rfind("[3D] 1. HEAT Shaped-Charge vs RHA Armor (Munroe Jet)", 0), 0u);
    EXPECT_TRUE(std::regex_match(lines[13], std::regex(R"(3D Shaded Cutaway Rasterizer \(1280x720, [0-9]+ pts\): [0-9]+\.[0-9]{2} ms/frame)")))
        << lines[13];
    EXPECT_TRUE(std::regex_match(lines[14], line3d)) << lines[14];
    EXPECT_EQ(lines.back(), "All 2D & 3D Vulkan GPU continuum elasto-plastic & reactive detonation invariants verified cleanly.")
        << "closing line";
}

// Cuts steps, batches and renders to a few, so the tests can check the form of the report but not
// its timings or physics. Both engine openers are left for each test to set.
BenchConfig quick_bench() {
    BenchConfig quick;
    quick.steps_2d = 3;
    quick.steps_3d = 2;
    quick.timed_renders = 1;
    quick.batches_2d = 1;
    quick.substeps_2d = 3;
    quick.raster_batches_2d = 1;
    quick.batches_3d = 1;
    quick.substeps_3d = 2;
    return quick;
}

TEST(Bench, ReportLinesOnAShortRunWithoutAnEngine) {
    std::ostringstream out, err;
    BenchConfig quick = quick_bench();
    // A null engine with a reason is how an opener declines. The bench then goes on with the CPU,
    // returns 0 and leaves the error stream empty, so a missing device does not count as a
    // failure.
    quick.open_engine_2d = [] {
        return GpuEngineOpening{nullptr, "No Vulkan physical GPUs found"};
    };
    quick.open_engine_3d = [] {
        return GpuEngine3DOpening{nullptr, "No Vulkan physical GPUs found"};
    };
    ASSERT_EQ(run_bench(out, err, quick), 0) << err.str();
    check_report(out.str(),
                 std::regex("Vulkan compute unavailable: running the CPU thread-pool fallback"),
                 false);
    EXPECT_TRUE(err.str().empty());
}

TEST(Bench, ReportLinesOnAShortRunOnTheComputeEngine) {
    std::ostringstream out, err;
    BenchConfig quick = quick_bench();
    // Set inside the openers, which run_bench calls, so the flags mean something only after it
    // returns. A run that falls back to the CPU also returns 0; the flags let the test name a
    // missing device as the cause.
    bool opened = false;
    bool opened_3d = false;
    quick.open_engine_2d = [&] {
        GpuEngineOpening o = open_vulkan_engine();
        opened = o.ok();
        return o;
    };
    quick.open_engine_3d = [&] {
        GpuEngine3DOpening o = open_vulkan_engine_3d();
        opened_3d = o.ok();
        return o;
    };
    ASSERT_EQ(run_bench(out, err, quick), 0) << err.str();
    ASSERT_TRUE(opened) << "the test machine has a Vulkan compute device (Mesa's CPU driver)";
    ASSERT_TRUE(opened_3d);
    check_report(
        out.str(),
        std::regex(R"(Active Vulkan Compute Device: .+ \(Unified Memory: (true|false)\))"), true);
}

TEST(Bench, TheThreeDEngineOpensWithoutTheTwoDOne) {
    // Each dimension's engine is opened on its own; a 3D engine alone
    // steps the 3D presets and adds its device line.
    std::ostringstream out, err;
    BenchConfig quick = quick_bench();
    quick.open_engine_2d = [] { return GpuEngineOpening{nullptr, "declined"}; };
    quick.open_engine_3d = [] { return open_vulkan_engine_3d(); };
    ASSERT_EQ(run_bench(out, err, quick), 0) << err.str();
    check_report(out.str(),
                 std::regex("Vulkan compute unavailable: running the CPU thread-pool fallback"),
                 true);
    EXPECT_TRUE(err.str().empty());
}

// A stream whose every write fails, like standard output on a full disk.
struct FullDevice : std::streambuf {
    // No buffer is ever set, so single characters end in overflow, while strings go through
    // xsputn. Returning end of file or a count of 0 makes the ostream set its badbit, by default
    // without an exception, so the loss shows only to code that checks the stream.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CommandLine, LostOutputIsAFailure) {
    FullDevice full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(print_help(out, err), 1);
    EXPECT_EQ(err.str(), "Error: the help text could not be written\n");

    // A new stream over the same buffer, because `out` already carries the failure state from the
    // help text.
    std::ostream bench_out(&full);
    std::ostringstream bench_err;
    BenchConfig quick = quick_bench();
    quick.open_engine_2d = [] { return GpuEngineOpening{nullptr, "not opened"}; };
    quick.open_engine_3d = [] { return GpuEngine3DOpening{nullptr, "not opened"}; };
    EXPECT_EQ(run_bench(bench_out, bench_err, quick), 1);
    EXPECT_EQ(bench_err.str(), "Error: the bench report could not be written\n");

    std::ostringstream fine, quiet;
    EXPECT_EQ(print_help(fine, quiet), 0);
    EXPECT_EQ(fine.str(), help_text());
    EXPECT_TRUE(quiet.str().empty());

    // The real program with its standard output on a full device.
    const int status = std::system(QUILM_BINARY " --help > /dev/full 2> /dev/null");
    // std::system returns a wait status, so the exit code has to be unpacked first. A write to
    // /dev/full may fail only when the program flushes its buffer, so the program must check its
    // output after flushing to return 1.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The same command with a working output has to return 0, which ties the 1 above to the lost
    // output.
    const int ok = std::system(QUILM_BINARY " --help > /dev/null");
    ASSERT_TRUE(WIFEXITED(ok));
    EXPECT_EQ(WEXITSTATUS(ok), 0);
}

}  // namespace
}  // namespace quilm
