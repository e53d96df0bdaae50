// Micro benchmarks of world building and bulk edits, and of the pool's
// reduction, which every telemetry and time-step pass leans on.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/pool.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

void fill(ContinuumWorld& w, int n) {
    // Rows hold 500 particles, so index 500 wraps to x 0, y 0.3; material codes cycle through 0 to
    // 33.
    for (int i = 0; i < n; ++i)
        w.push_particle({0.3f * float(i % 500), 0.3f * float(i / 500)}, {0, 0},
                        MaterialId{static_cast<std::uint8_t>(i % 34)}, 1);
}

void BM_PushParticles(benchmark::State& s) {
    for (auto _ : s) {
        // Construction, growth from empty and destruction all fall inside the timed loop.
        ContinuumWorld w(0.3f);
        fill(w, static_cast<int>(s.range(0)));
        benchmark::DoNotOptimize(w.pos.data());
    }
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(BM_PushParticles)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RemoveHalf(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    std::vector<std::uint8_t> keep(n);
    // Flags alternate 0 and 1, so 100000 particles give 50000 to keep, interleaved with the rest.
    for (int i = 0; i < n; ++i) keep[i] = i % 2;
    for (auto _ : s) {
        // Removal changes the world, so each iteration needs a full one again, built with the
        // clock stopped.
        s.PauseTiming();
        ContinuumWorld w(0.3f);
        fill(w, n);
        s.ResumeTiming();
        benchmark::DoNotOptimize(w.remove_particles(keep));
    }
    s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK(BM_RemoveHalf)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PoolSum(benchmark::State& s) {
    std::vector<float> v(static_cast<std::size_t>(s.range(0)), 1.5f);
    for (auto _ : s) {
        // With 2^20 elements of 2.25 the total is 2359296; it and the partial sums are exact in
        // float, so the grouping of additions cannot change it.
        benchmark::DoNotOptimize(pool::map_reduce(
            0, v.size(), 0.0f, [&](std::size_t i) { return v[i] * v[i]; },
            [](float a, float b) { return a + b; }));
    }
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
BENCHMARK(BM_PoolSum)->Arg(1 << 20);

}  // namespace
}  // namespace quilm
