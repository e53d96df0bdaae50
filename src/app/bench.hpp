// The headless verification and benchmark: fixed 2D and 3D scenarios from
// the presets, stepped on the CPU (no compute engine exists in this build),
// checked for finite positions, plus rasterizer timings, printed as a fixed
// report. Every line is flushed as it is written so a partial report
// survives a stop.
#pragma once

#include <ostream>

namespace quilm {

// Step and render counts; the defaults are the real bench, tests shrink them.
struct BenchConfig {
    int steps_2d = 540;
    int steps_3d = 120;
    int timed_renders = 10;
};

// Runs the bench, writing the report to `out` and a failure to `err`;
// returns the exit status (0, or 1 after a non-finite position).
int run_bench(std::ostream& out, std::ostream& err, const BenchConfig& config = {});

}  // namespace quilm
