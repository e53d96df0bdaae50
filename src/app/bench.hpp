// The headless verification and benchmark: fixed 2D and 3D scenarios from
// the presets, stepped on the compute engine of their dimension when it
// opens (on the CPU otherwise), checked for finite positions, plus
// rasterizer timings, printed as a fixed report.
// Every line is flushed as it is written so a partial report survives a
// stop.
#pragma once

#include <functional>
#include <ostream>

#include "gpu/vulkan_engine.hpp"
#include "scene/scenarios.hpp"

namespace quilm {

// The presets the report steps, in its order; the micro benchmarks that
// time a frame or a step of "every report preset" take them from here.
inline constexpr ScenarioPreset::Value BENCH_PRESETS_2D[] = {
    ScenarioPreset::HeatVsRhaArmor,          ScenarioPreset::ApfsdsVsKontakt5Era,
    ScenarioPreset::EfpVsSpacedArmor,        ScenarioPreset::ApheTankAmmoRack,
    ScenarioPreset::LowSpeedPlasticRicochet, ScenarioPreset::PlanetaryImpact,
};
inline constexpr ScenarioPreset::Value BENCH_PRESETS_3D[] = {ScenarioPreset::HeatVsRhaArmor,
                                                             ScenarioPreset::PlanetaryImpact};

// Step and render counts; the defaults are the real bench, tests shrink
// them. Without an engine a 2D preset takes steps_2d CPU steps; with one,
// batches_2d batches of substeps_2d substeps, and the rasterizer's world is
// first advanced by raster_batches_2d such batches. A 3D preset likewise
// takes steps_3d CPU steps or batches_3d batches of substeps_3d.
struct BenchConfig {
    int steps_2d = 540;
    int steps_3d = 120;
    int timed_renders = 10;
    int batches_2d = 45;
    int substeps_2d = 12;
    int raster_batches_2d = 20;
    int batches_3d = 15;
    int substeps_3d = 8;
    // Open the engines; the machine's own by default.
    std::function<GpuEngineOpening()> open_engine_2d = [] { return open_program_vulkan_engine(); };
    std::function<GpuEngine3DOpening()> open_engine_3d = [] {
        return open_program_vulkan_engine_3d();
    };
};

// Runs the bench, writing the report to `out` and a failure to `err`;
// returns the exit status (0, or 1 after a non-finite position).
int run_bench(std::ostream& out, std::ostream& err, const BenchConfig& config = {});

}  // namespace quilm
