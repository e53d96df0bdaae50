// One frame of the application's update loop without its drawing (the
// clock, the keys, the live steps with their recording and the follow
// camera) while a 2D or a 3D preset runs on the CPU path, at the default
// resolution and speed (8 steps a frame). The wall clock is the real one,
// so the 3D budget acts as it does in the program. What is left of a 16 ms
// frame is what rendering and the panels get. physics_ms is the part of a
// frame spent in the steps and their recording; the rest is the loop's own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_update.hpp"
#include "app/engine_steps.hpp"
#include "app/quillmere_app.hpp"
#include "bench_app.hpp"

namespace quilm {
namespace {

std::unique_ptr<QuillmereApp> running_preset(ScenarioPreset preset, bool three_d) {
    auto app = std::make_unique<QuillmereApp>(bench_app::services());
    app->set_sim_dimension(three_d);
    app->load_preset(preset);
    app->follow_mode = FollowMode::FastestCore;
    app->launch();
    return app;
}

void frame_of(benchmark::State& state, ScenarioPreset preset, bool three_d) {
    const std::unique_ptr<QuillmereApp> app = running_preset(preset, three_d);
    EngineSteps cpu;
    const FrameInput none;
    const std::uint64_t steps_before =
        three_d ? app->world_3d.step_count : app->world_2d.step_count;
    // The frame's own physics time, taken back out of the application's
    // running average (each frame adds 0.15 of its wall milliseconds).
    double physics_ms = 0.0;
    for (auto _ : state) {
        const double before = app->physics_ms_ema;
        frame_before_drawing(*app, none, cpu);
        physics_ms += (app->physics_ms_ema - 0.85 * before) / 0.15;
        benchmark::ClobberMemory();
    }
    const std::uint64_t steps =
        (three_d ? app->world_3d.step_count : app->world_2d.step_count) - steps_before;
    state.counters["particles"] = static_cast<double>(app->active_world_size());
    state.counters["steps/frame"] =
        static_cast<double>(steps) / static_cast<double>(state.iterations());
    // The steps with their recording, and the share of the frame that is
    // the loop's own work (the clock, the plan, the follow camera).
    state.counters["physics_ms"] = physics_ms / static_cast<double>(state.iterations());
}

void BM_Frame2D_HeatVsRha(benchmark::State& s) {
    frame_of(s, ScenarioPreset::HeatVsRhaArmor, false);
}
void BM_Frame2D_Ricochet(benchmark::State& s) {
    frame_of(s, ScenarioPreset::LowSpeedPlasticRicochet, false);
}
void BM_Frame3D_HeatVsRha(benchmark::State& s) {
    frame_of(s, ScenarioPreset::HeatVsRhaArmor, true);
}
void BM_Frame3D_Ricochet(benchmark::State& s) {
    frame_of(s, ScenarioPreset::LowSpeedPlasticRicochet, true);
}
// A second of frames each: the worlds evolve as they would on screen.
BENCHMARK(BM_Frame2D_HeatVsRha)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Frame2D_Ricochet)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Frame3D_HeatVsRha)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Frame3D_Ricochet)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
}  // namespace quilm
