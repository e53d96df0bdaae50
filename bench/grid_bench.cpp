// Grid rebuild and the bare neighbour walk (distance tests only, summing a
// counter) in 2D and 3D, on one worker and on all. The bare walk is the
// floor every force pass is measured against. BM_FlatWalk2D and
// BM_SlotWalk3D are the walks the force passes run instead, on the layouts
// they walk: the 2D grid flattened, the 3D grid laid out in slots (each
// timed with its layout build). BM_SlotWalk3DWidth pins each width of the
// 3D candidate test in turn, so the forms can be timed side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "bench_worlds.hpp"
#include "common/pool.hpp"
#include "sim/forces3d.hpp"
#include "sim/slots3d.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {
namespace {

using bench::lattice_2d;
using bench::lattice_3d;

template <class World>
void rebuild(benchmark::State& s, World w) {
    for (auto _ : s) {
        w.rebuild_spatial_grid();
        benchmark::DoNotOptimize(w.grid_heads.data());
    }
    s.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(w.size()) * s.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Rebuild2D(benchmark::State& s) {
    rebuild(s, lattice_2d());
}
void BM_Rebuild3D(benchmark::State& s) {
    rebuild(s, lattice_3d());
}
BENCHMARK(BM_Rebuild2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild3D)->Unit(benchmark::kMillisecond);

template <class World, class Walk>
void walk(benchmark::State& s, World w, Walk each) {
    w.rebuild_spatial_grid();
    const int workers = s.range(0) == 0 ? pool::worker_count() : static_cast<int>(s.range(0));
    std::vector<std::uint32_t> counts(w.size());
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] {
            pool::parallel_for(0, w.size(), [&](std::size_t i) {
                std::uint32_t c = 0;
                each(w, i, [&](std::uint32_t, auto, float) { ++c; });
                counts[i] = c;
            });
        });
        benchmark::DoNotOptimize(counts.data());
    }
    s.counters["workers"] = workers;
    s.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(w.size()) * s.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Walk2D(benchmark::State& s) {
    walk(s, lattice_2d(),
         [](const auto& w, std::size_t i, auto f) { for_each_neighbor_2d(w, i, f); });
}
void BM_Walk3D(benchmark::State& s) {
    walk(s, lattice_3d(),
         [](const auto& w, std::size_t i, auto f) { for_each_neighbor_3d(w, i, f); });
}
void BM_FlatWalk2D(benchmark::State& s) {
    ContinuumWorld w = lattice_2d();
    w.rebuild_spatial_grid();
    const int workers = s.range(0) == 0 ? pool::worker_count() : static_cast<int>(s.range(0));
    FlatGrid2D g;
    std::vector<std::uint32_t> counts(w.size());
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] {
            flatten_grid_2d(w, g);
            pool::parallel_for(0, w.size(), [&](std::size_t i) {
                constexpr std::size_t BATCH = 32;
                std::uint32_t entries[BATCH + FLAT_GROUP - 1];
                std::uint32_t c = 0;
                walk_neighbor_batches_2d<BATCH>(
                    w, g, i, entries, [&](std::size_t n) { c += static_cast<std::uint32_t>(n); });
                counts[i] = c;
            });
        });
        benchmark::DoNotOptimize(counts.data());
    }
    s.counters["workers"] = workers;
    s.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(w.size()) * s.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The 3D walk the force pass runs instead of BM_Walk3D: the grid laid out
// in slots (positions only, timed with it) and every particle's
// neighbourhood tested as many slots at a time as the processor allows
// (or `width`, pinned), in slot order.
void slot_walk_3d(benchmark::State& s, int workers, std::uint32_t width) {
    ContinuumWorld3D w = lattice_3d();
    w.rebuild_spatial_grid();
    if (workers == 0) workers = pool::worker_count();
    pin_candidate_test_width_3d(width);
    s.counters["width"] = candidate_test_width_3d();
    std::vector<std::uint32_t> counts;
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] { count_slot_neighbours_3d(w, counts); });
        benchmark::DoNotOptimize(counts.data());
    }
    pin_candidate_test_width_3d(0);
    s.counters["workers"] = workers;
    s.counters["ns/particle"] =
        benchmark::Counter(static_cast<double>(w.size()) * s.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_SlotWalk3D(benchmark::State& s) {
    slot_walk_3d(s, static_cast<int>(s.range(0)), 0);
}
// Arguments: width (4, 8 or 16; a width the processor lacks falls back to
// the widest it has, shown by the width counter), worker count.
void BM_SlotWalk3DWidth(benchmark::State& s) {
    slot_walk_3d(s, static_cast<int>(s.range(1)), static_cast<std::uint32_t>(s.range(0)));
}
// Argument: worker count, 0 for all.
BENCHMARK(BM_Walk2D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Walk3D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatWalk2D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlotWalk3D)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlotWalk3DWidth)
    ->ArgsProduct({{4, 8, 16}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
