// The 2D force pass in ns per particle on one worker and on all, on the
// same world as the bare neighbour walk (BM_Walk2D) for comparison; the
// second argument picks the instruction set (0 the plain SSE2 build, four
// pairs to a vector, 1 the AVX2 one, eight, 2 the AVX-512 one, sixteen;
// the wide ones skipped where the processor lacks them).
#include <benchmark/benchmark.h>

#include "bench_worlds.hpp"
#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"

namespace quilm {
namespace {

void BM_ForcePass2D(benchmark::State& s) {
    ContinuumWorld w = bench::lattice_2d();
    w.rebuild_spatial_grid();
    run_eos_pass(w);
    w.step_out.assign(w.size(), ContinuumStepOut{});
    const ForceConstants2D k = force_constants_2d(w, 0.02f);
    const int workers = s.range(0) == 0 ? pool::worker_count() : static_cast<int>(s.range(0));
    const ForceIsa2D isa = s.range(1) == 0   ? ForceIsa2D::Sse2
                           : s.range(1) == 1 ? ForceIsa2D::Avx2
                                             : ForceIsa2D::Avx512;
    if (!force_isa_2d_supported(isa)) {
        s.SkipWithError("instruction set not supported here");
        return;
    }
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] { run_force_pass_2d(w, k, isa); });
        benchmark::DoNotOptimize(w.step_out.data());
    }
    s.counters["workers"] = workers;
    s.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(w.size()) * s.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ForcePass2D)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
