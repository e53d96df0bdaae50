// The 3D force pass in ns per particle on one worker and on all, on the
// same world as the bare 3D neighbour walk (BM_Walk3D) for comparison, with
// the pair kernels at their widest and held to four and to eight lanes.
#include <benchmark/benchmark.h>

#include "bench_worlds.hpp"
#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/forces3d.hpp"

namespace quilm {
namespace {

void BM_ForcePass3D(benchmark::State& s) {
    ContinuumWorld3D w = bench::lattice_3d();
    w.rebuild_spatial_grid();
    run_eos_pass(w);
    w.step_out.assign(w.size(), StepOut3D{});
    const ForceConstants3D k = force_constants_3d(w, 0.06f);
    const int workers = s.range(0) == 0 ? pool::worker_count() : static_cast<int>(s.range(0));
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] { run_force_pass_3d(w, k); });
        benchmark::DoNotOptimize(w.step_out.data());
    }
    s.counters["workers"] = workers;
    s.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(w.size()) * s.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ForcePass3D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pass held to the four-lane kernels, for the gain of the wider
// ones on this processor (the same figure as BM_ForcePass3D without AVX2).
void BM_ForcePass3D_FourLanes(benchmark::State& s) {
    set_pair_lanes_3d(PairLanes3D::Four);
    BM_ForcePass3D(s);
    set_pair_lanes_3d(PairLanes3D::Widest);
}
BENCHMARK(BM_ForcePass3D_FourLanes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Held to eight lanes, for the gain of the sixteen-lane kernels over the
// AVX2 ones (the same figure as BM_ForcePass3D without AVX-512).
void BM_ForcePass3D_EightLanes(benchmark::State& s) {
    set_pair_lanes_3d(PairLanes3D::Eight);
    BM_ForcePass3D(s);
    set_pair_lanes_3d(PairLanes3D::Widest);
}
BENCHMARK(BM_ForcePass3D_EightLanes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quilm
