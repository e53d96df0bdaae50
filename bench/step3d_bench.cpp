// One whole 3D step and each of its phases in ms, on the world of the 3D
// planetary preset (the one `quilm --bench` times, about 47k particles), at
// 1 and all workers. Self-gravity runs on every eighth step only, so the
// whole-step figure is taken over eight steps (one gravity cycle) and the
// `ms/step` counter gives their mean; BM_Step3D_Gravity is one refresh. The
// force phase includes laying out the grid's slots and the sides; the 3D
// step has no spin pass; the step-length proposal (Cfl), which every caller
// runs before a step, is timed too.
#include <benchmark/benchmark.h>

#include "common/pool.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"
#include "sim/eos.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/step_kernels.hpp"

namespace quilm {
namespace {

// The planetary preset after a few dozen steps, so the phases see the
// impact under way rather than the freshly built lattice.
ContinuumWorld3D planetary_world() {
    World3DBuildResult built =
        build_world_3d_from_scene(preset_to_scene(ScenarioPreset::PlanetaryImpact), 1.0f);
    ContinuumWorld3D w = std::move(built.world);
    pool::run_with_workers(pool::worker_count(), [&] {
        for (int k = 0; k < 40; ++k) w.step(w.compute_cfl_dt());
    });
    return w;
}

const ContinuumWorld3D& base_world() {
    static const ContinuumWorld3D base = planetary_world();
    return base;
}

int workers_of(const benchmark::State& s) {
    return s.range(0) == 0 ? pool::worker_count() : static_cast<int>(s.range(0));
}

template <class Phase>
void phase(benchmark::State& s, Phase run) {
    ContinuumWorld3D w = base_world();
    const float dt = w.compute_cfl_dt();
    const int workers = workers_of(s);
    pool::run_with_workers(workers, [&] {
        w.rebuild_spatial_grid();
        run_eos_pass(w);
        w.step_out.resize(w.size());
        run_force_pass_3d(w, force_constants_3d(w, dt));
    });
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] { run(w, dt); });
        benchmark::ClobberMemory();
    }
    s.counters["particles"] = static_cast<double>(w.size());
    s.counters["workers"] = workers;
}

void BM_Step3D(benchmark::State& s) {
    ContinuumWorld3D w = base_world();
    const int workers = workers_of(s);
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] {
            for (int k = 0; k < 8; ++k) w.step(w.compute_cfl_dt());
        });
        benchmark::ClobberMemory();
    }
    s.counters["particles"] = static_cast<double>(w.size());
    s.counters["workers"] = workers;
    s.counters["ms/step"] =
        benchmark::Counter(static_cast<double>(8 * s.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_Step3D_Predict(benchmark::State& s) {
    phase(s, [](ContinuumWorld3D& w, float dt) { predict(w, dt); });
}
void BM_Step3D_Grid(benchmark::State& s) {
    phase(s, [](ContinuumWorld3D& w, float) { w.rebuild_spatial_grid(); });
}
void BM_Step3D_Eos(benchmark::State& s) {
    phase(s, [](ContinuumWorld3D& w, float) { run_eos_pass(w); });
}
void BM_Step3D_Gravity(benchmark::State& s) {
    phase(s, [](ContinuumWorld3D& w, float) { w.update_self_gravity(); });
}
void BM_Step3D_Forces(benchmark::State& s) {
    phase(s,
          [](ContinuumWorld3D& w, float dt) { run_force_pass_3d(w, force_constants_3d(w, dt)); });
}
void BM_Step3D_Integrate(benchmark::State& s) {
    // Integrating the same records repeatedly is fine for timing; the
    // world is re-copied only by the fixture.
    phase(s, [](ContinuumWorld3D& w, float dt) {
        benchmark::DoNotOptimize(integrate_3d(w, dt, w.dx, 1));
    });
}
void BM_Step3D_Cfl(benchmark::State& s) {
    phase(s, [](ContinuumWorld3D& w, float) { benchmark::DoNotOptimize(w.compute_cfl_dt()); });
}

#define QUILM_STEP3D_BENCH(fn) \
    BENCHMARK(fn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
QUILM_STEP3D_BENCH(BM_Step3D);
QUILM_STEP3D_BENCH(BM_Step3D_Predict);
QUILM_STEP3D_BENCH(BM_Step3D_Grid);
QUILM_STEP3D_BENCH(BM_Step3D_Eos);
QUILM_STEP3D_BENCH(BM_Step3D_Gravity);
QUILM_STEP3D_BENCH(BM_Step3D_Forces);
QUILM_STEP3D_BENCH(BM_Step3D_Integrate);
QUILM_STEP3D_BENCH(BM_Step3D_Cfl);

}  // namespace
}  // namespace quilm
