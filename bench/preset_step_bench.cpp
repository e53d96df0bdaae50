// One solver step of each preset the headless report steps, on the world
// the window builds for it at the default resolution, after 40 warm-up
// steps (the 2D impact is under way, the 3D one as far as the window gets
// in a few frames), at 1 and 8 workers: the figure a frame's physics is
// made of, without the recording and the frame's own work. Each run starts
// from a copy of the same warm world, so 1 and 8 workers time the same
// steps.
#include <benchmark/benchmark.h>

#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "app/bench.hpp"
#include "common/pool.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"

namespace quilm {
namespace {

constexpr int WARM_STEPS = 40;

const ContinuumWorld& warm_world_2d(std::size_t preset) {
    static std::map<std::size_t, ContinuumWorld> cache;
    if (auto it = cache.find(preset); it != cache.end()) return it->second;
    WorldBuildResult built = preset_to_scene(BENCH_PRESETS_2D[preset]).build_world(0.35f);
    ContinuumWorld& w = cache.emplace(preset, std::move(*built.world)).first->second;
    pool::run_with_workers(8, [&] {
        for (int k = 0; k < WARM_STEPS; ++k) w.step(w.compute_cfl_dt());
    });
    return w;
}

const ContinuumWorld3D& warm_world_3d(std::size_t preset) {
    static std::map<std::size_t, ContinuumWorld3D> cache;
    if (auto it = cache.find(preset); it != cache.end()) return it->second;
    World3DBuildResult built =
        build_world_3d_from_scene(preset_to_scene(BENCH_PRESETS_3D[preset]), 1.0f);
    ContinuumWorld3D& w = cache.emplace(preset, std::move(built.world)).first->second;
    pool::run_with_workers(8, [&] {
        for (int k = 0; k < WARM_STEPS; ++k) w.step(w.compute_cfl_dt());
    });
    return w;
}

template <class World>
void step_of(benchmark::State& s, const World& warm, ScenarioPreset preset) {
    World w = warm;
    const int workers = static_cast<int>(s.range(1));
    pool::run_with_workers(workers, [&] {
        for (auto _ : s) {
            w.step(w.compute_cfl_dt());
            benchmark::ClobberMemory();
        }
    });
    s.counters["particles"] = static_cast<double>(w.size());
    s.counters["workers"] = workers;
    s.SetLabel(std::string(preset.label()));
}

void BM_PresetStep2D(benchmark::State& s) {
    const auto preset = static_cast<std::size_t>(s.range(0));
    step_of(s, warm_world_2d(preset), BENCH_PRESETS_2D[preset]);
}

void BM_PresetStep3D(benchmark::State& s) {
    const auto preset = static_cast<std::size_t>(s.range(0));
    step_of(s, warm_world_3d(preset), BENCH_PRESETS_3D[preset]);
}

BENCHMARK(BM_PresetStep2D)
    ->ArgNames({"preset", "workers"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(BENCH_PRESETS_2D) - 1, 1), {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PresetStep3D)
    ->ArgNames({"preset", "workers"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(BENCH_PRESETS_3D) - 1, 1), {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
