// One whole 2D step and each of its phases in ms, on a two-body impact
// world of about 15k particles, at 1, 2, 4 and all workers.
#include <benchmark/benchmark.h>

#include "common/pool.hpp"
#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"
#include "sim/integrate2d.hpp"
#include "sim/step_kernels.hpp"

namespace quilm {
namespace {

ContinuumWorld impact_world() {
    ContinuumWorld w(0.35f);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            w.push_particle(
                {0.35f * (float(x) + 0.5f * float(y & 1)), 0.35f * 0.8660254f * float(y)}, {0, 0},
                MaterialId{mat::RHA}, 1);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 40; ++x)
            w.push_particle({30.0f + 0.35f * (float(x) + 0.5f * float(y & 1)),
                             18.5f + 0.35f * 0.8660254f * float(y)},
                            {0, -0.15f}, MaterialId{mat::WHA}, 2);
    // Let the impact develop so the phases see damage, contact and heat.
    for (int k = 0; k < 150; ++k) w.step(w.compute_cfl_dt());
    return w;
}

int workers_of(const benchmark::State& s) {
    return s.range(0) == 0 ? pool::worker_count() : static_cast<int>(s.range(0));
}

template <class Phase>
void phase(benchmark::State& s, Phase run) {
    static const ContinuumWorld base = impact_world();
    ContinuumWorld w = base;
    const float dt = w.compute_cfl_dt();
    const int workers = workers_of(s);
    pool::run_with_workers(workers, [&] {
        w.rebuild_spatial_grid();
        run_eos_pass(w);
        w.step_out.resize(w.size());
        run_force_pass_2d(w, force_constants_2d(w, dt));
    });
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] { run(w, dt); });
        benchmark::ClobberMemory();
    }
    s.counters["particles"] = static_cast<double>(w.size());
    s.counters["workers"] = workers;
}

void BM_Step2D(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float dt) { w.step(dt); });
}
void BM_Step2D_Predict(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float dt) { predict(w, dt); });
}
void BM_Step2D_Grid(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float) { w.rebuild_spatial_grid(); });
}
void BM_Step2D_Eos(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float) { run_eos_pass(w); });
}
// The predictor, keys and EOS in the one launch the step uses, then the link.
void BM_Step2D_Prepare(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float dt) { prepare_step_2d(w, dt, true); });
}
void BM_Step2D_Forces(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float dt) { run_force_pass_2d(w, force_constants_2d(w, dt)); });
}
void BM_Step2D_Integrate(benchmark::State& s) {
    // Integrating the same records repeatedly is fine for timing; the
    // world is re-copied only by the fixture.
    phase(s, [](ContinuumWorld& w, float dt) {
        benchmark::DoNotOptimize(integrate_2d(w, dt, w.dx, 1));
    });
}
void BM_Step2D_Spin(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float dt) { spin_pass_2d(w, dt); });
}
// The contact-work booking with the spin pass in its launch, as the step runs them.
void BM_Step2D_ContactSpin(benchmark::State& s) {
    phase(s, [](ContinuumWorld& w, float dt) {
        benchmark::DoNotOptimize(book_contact_work_and_spin_2d(w, dt));
    });
}

#define QUILM_STEP_BENCH(fn) \
    BENCHMARK(fn)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
QUILM_STEP_BENCH(BM_Step2D);
QUILM_STEP_BENCH(BM_Step2D_Predict);
QUILM_STEP_BENCH(BM_Step2D_Grid);
QUILM_STEP_BENCH(BM_Step2D_Eos);
QUILM_STEP_BENCH(BM_Step2D_Forces);
QUILM_STEP_BENCH(BM_Step2D_Integrate);
QUILM_STEP_BENCH(BM_Step2D_Spin);
QUILM_STEP_BENCH(BM_Step2D_Prepare);
QUILM_STEP_BENCH(BM_Step2D_ContactSpin);

}  // namespace
}  // namespace quilm
