// What the pool's eight workers can give on this machine, beside the
// solver's speedups. On a virtual machine whose cores share their physical
// cores with other guests, some workers run the wide units at well under
// the speed of the others, and which ones changes from minute to minute; a
// 1-to-8 speedup is then bounded by this capacity, not by the solver.
// The work is the solver's kind: sixteen-lane (or, without AVX-512,
// four-lane) multiply-adds on registers, no memory traffic, no sharing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "common/pool.hpp"
#include "sim/lanes16.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quilm {
namespace {

constexpr long UNIT_ROUNDS = 50000;  // about half a millisecond of one fast core

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN
QUILM_AVX512 float unit_of_work16(float seed) {
    __m512 x[12];
    for (int k = 0; k < 12; ++k) x[k] = _mm512_set1_ps(seed + 0.001f * static_cast<float>(k));
    const __m512 m = _mm512_set1_ps(0.9999999f), c = _mm512_set1_ps(1e-7f);
    for (long r = 0; r < UNIT_ROUNDS; ++r)
        for (int k = 0; k < 12; ++k) x[k] = _mm512_add_ps(_mm512_mul_ps(x[k], m), c);
    __m512 s = x[0];
    for (int k = 1; k < 12; ++k) s = _mm512_add_ps(s, x[k]);
    return _mm512_reduce_add_ps(s);
}
QUILM_LANES16_END
#endif

float unit_of_work4(float seed) {
    float x[12][4];
    for (int k = 0; k < 12; ++k)
        for (int l = 0; l < 4; ++l) x[k][l] = seed + 0.001f * static_cast<float>(k + l);
    for (long r = 0; r < UNIT_ROUNDS; ++r)
        for (int k = 0; k < 12; ++k)
            for (int l = 0; l < 4; ++l) x[k][l] = x[k][l] * 0.9999999f + 1e-7f;
    float s = 0.0f;
    for (int k = 0; k < 12; ++k)
        for (int l = 0; l < 4; ++l) s += x[k][l];
    return s;
}

float unit_of_work(float seed) {
#if defined(QUILM_HAVE_LANES16)
    if (lanes16::available()) return unit_of_work16(seed);
#endif
    return unit_of_work4(seed);
}

// Seconds for `units` units of work spread over the pool; the time of the
// fastest unit into `fastest`.
double time_units(std::size_t units, double& fastest) {
    std::vector<double> each(units);
    const auto t0 = std::chrono::steady_clock::now();
    pool::for_chunks(units, 1, [&](std::size_t c, std::size_t, std::size_t) {
        const auto u0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(unit_of_work(static_cast<float>(c)));
        each[c] = std::chrono::duration<double>(std::chrono::steady_clock::now() - u0).count();
    });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const double t : each) fastest = std::min(fastest, t);
    return wall;
}

// In units of the fastest core met: capacity, the work eight workers do in
// a second; one_worker, the speed of the core a single worker ran on. A
// 1-to-8 speedup cannot pass capacity / one_worker.
void BM_PoolCapacity(benchmark::State& s) {
    constexpr std::size_t UNITS_1 = 16, UNITS_8 = 8 * UNITS_1;
    double t1 = 0.0, t8 = 0.0, fastest = 1e9;
    for (auto _ : s) {
        pool::run_with_workers(1, [&] { t1 += time_units(UNITS_1, fastest); });
        pool::run_with_workers(8, [&] { t8 += time_units(UNITS_8, fastest); });
    }
    const double iterations = static_cast<double>(s.iterations());
    s.counters["capacity"] = static_cast<double>(UNITS_8) * iterations * fastest / t8;
    s.counters["one_worker"] = static_cast<double>(UNITS_1) * iterations * fastest / t1;
}
BENCHMARK(BM_PoolCapacity)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace quilm
