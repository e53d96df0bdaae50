// What the pool's eight workers can give on this machine, beside the
// solver's speedups. On a virtual machine whose cores share their physical
// cores with other guests, some workers run the wide units at well under
// the speed of the others, and which ones changes from minute to minute; a
// 1-to-8 speedup is then bounded by this capacity, not by the solver.
// The work is the solver's kind: sixteen-lane (or, without AVX-512,
// four-lane) multiply-adds on registers, no memory traffic, no sharing.
// BM_PoolLaunch times the other bound of a light pass: the launch itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tbb/task_arena.h>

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

// What one launch of a light pass costs: 16k items (a 2D preset's
// particles), each a copy (`rounds` 0) or a copy through four dependent
// multiply-adds (4, about 2 ns an item on one worker, a light pass's kind),
// on each of the pool's loops, straight after a serial section of
// `serial_us` on the calling thread (0: back to back). Beside the launch's
// wall time: how many of the other workers took a part, and when the first
// and the last of them started, from the launch's start. On this machine a
// back-to-back launch costs 10-15 us (a copy alone on one worker: 9 us);
// after 200 us serial the last worker comes 5-8 times later, and the
// launch takes two to three times as long.
constexpr std::size_t LAUNCH_ITEMS = 16384;
constexpr int MAX_SLOTS = 64;

enum class LaunchLoop { Auto, Affine, Chunks };

void spin_for(double us) {
    if (us <= 0.0) return;
    const auto t0 = std::chrono::steady_clock::now();
    while (
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() <
        us) {
    }
}

float item_work(float x, int rounds) {
    for (int r = 0; r < rounds; ++r) x = x * 0.999f + 0.001f;
    return x;
}

void BM_PoolLaunch(benchmark::State& s) {
    const auto loop = static_cast<LaunchLoop>(s.range(0));
    const double serial_us = static_cast<double>(s.range(1));
    const int workers = static_cast<int>(s.range(2));
    const int rounds = static_cast<int>(s.range(3));
    std::vector<float> from(LAUNCH_ITEMS, 1.0f), to(LAUNCH_ITEMS, 0.0f);
    pool::Affinity affinity;
    // Nanoseconds from the launch's start to each slot's first part, -1
    // for a slot that took none.
    std::vector<std::atomic<std::int64_t>> start(MAX_SLOTS);
    double first = 0.0, last = 0.0, took = 0.0;
    pool::run_with_workers(workers, [&] {
        for (auto _ : s) {
            spin_for(serial_us);
            for (auto& a : start) a.store(-1, std::memory_order_relaxed);
            const auto t0 = std::chrono::steady_clock::now();
            const auto mark = [&] {
                const int slot = tbb::this_task_arena::current_thread_index();
                if (slot < 0 || slot >= MAX_SLOTS) return;
                if (start[slot].load(std::memory_order_relaxed) >= 0) return;
                std::int64_t none = -1;
                start[slot].compare_exchange_strong(
                    none,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count(),
                    std::memory_order_relaxed);
            };
            const auto part = [&](std::size_t b, std::size_t e) {
                mark();
                for (std::size_t i = b; i != e; ++i) to[i] = item_work(from[i], rounds);
            };
            switch (loop) {
                case LaunchLoop::Auto:
                    pool::parallel_for(0, LAUNCH_ITEMS, [&](std::size_t i) {
                        if ((i & 255) == 0) mark();
                        to[i] = item_work(from[i], rounds);
                    });
                    break;
                case LaunchLoop::Affine:
                    pool::for_ranges(LAUNCH_ITEMS, affinity, part);
                    break;
                case LaunchLoop::Chunks:
                    pool::for_chunks(
                        LAUNCH_ITEMS, 1024,
                        [&](std::size_t, std::size_t b, std::size_t e) { part(b, e); });
                    break;
            }
            s.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            double f = 1e18, l = 0.0;
            int n = 0;
            for (int k = 1; k < MAX_SLOTS; ++k) {
                const std::int64_t ns = start[k].load(std::memory_order_relaxed);
                if (ns < 0) continue;
                ++n;
                f = std::min(f, static_cast<double>(ns));
                l = std::max(l, static_cast<double>(ns));
            }
            if (n > 0) {
                first += f * 1e-3;
                last += l * 1e-3;
            }
            took += n;
            benchmark::DoNotOptimize(to.data());
        }
    });
    const double it = static_cast<double>(s.iterations());
    s.counters["workers_in"] = took / it;
    s.counters["first_us"] = first / it;
    s.counters["last_us"] = last / it;
}
BENCHMARK(BM_PoolLaunch)
    ->ArgNames({"loop", "serial_us", "workers", "rounds"})
    ->ArgsProduct({{0, 1, 2}, {0, 10, 50, 200}, {8}, {0, 4}})
    ->Args({1, 0, 1, 0})
    ->Args({1, 0, 1, 4})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

}  // namespace
}  // namespace quilm
