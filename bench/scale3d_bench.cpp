// How the whole 3D step scales with the particle count and the workers: a
// tungsten sphere striking a steel plate at 1.5 km/s, built directly from
// the particle arrays at about 20k, 100k and 400k particles (a cubic
// lattice, one eighth of the matter in the sphere), stepped a few times so
// the impact is under way, then timed one step per iteration at 1 and 8
// workers. Counters: particle-steps per second, wall time per kept
// particle-neighbour pair (the neighbours in reach that the force pass
// evaluates, counted once on the starting world), and on the 8-worker run
// the speedup over the 1-worker run of the same size when that ran first.
// BM_Scale3DWalk is the bare walk over the same slot layout the force pass
// builds (positions only, layout build included), on the same worlds, so
// the step's cost per pair can be read against the floor of its walk.
// BM_Scale3DLayout times the slot layout build alone.
//
// The worlds are built once per size and copied into each run, so the
// 400k case costs its build and a few warm-up steps on all workers once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <vector>

#include "common/pool.hpp"
#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/materials.hpp"
#include "sim/slots3d.hpp"
#include "sim/step_kernels.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float SPACING = 0.1f;  // cm
constexpr int WARM_STEPS = 6;

struct ScaleWorld {
    ContinuumWorld3D world{SPACING};
    double pairs = 0;  // neighbours in reach, summed over the particles
};

// A plate L x L x L/4 lattice points and a sphere of one seventh of its
// count just above its centre, moving down into it.
ContinuumWorld3D struck_plate(std::size_t target) {
    ContinuumWorld3D w(SPACING);
    const int side = static_cast<int>(std::cbrt(3.5 * static_cast<double>(target)));
    const int thick = side / 4;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < thick; ++y)
            for (int x = 0; x < side; ++x)
                w.push_particle({SPACING * float(x), SPACING * float(y), SPACING * float(z)},
                                {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    const double sphere = static_cast<double>(side) * side * thick / 7.0;
    const int radius = static_cast<int>(std::cbrt(3.0 * sphere / (4.0 * 3.14159265)));
    const float cx = 0.5f * float(side - 1), cz = cx, cy = float(thick + radius);
    for (int z = -radius; z <= radius; ++z)
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x) {
                if (x * x + y * y + z * z > radius * radius) continue;
                w.push_particle({SPACING * (cx + float(x)), SPACING * (cy + float(y)),
                                 SPACING * (cz + float(z))},
                                {0, -0.15f, 0}, MaterialId{mat::WHA}, 2, 293.0f);
            }
    return w;
}

const ScaleWorld& scale_world(std::size_t target) {
    static std::map<std::size_t, ScaleWorld> cache;
    auto it = cache.find(target);
    if (it != cache.end()) return it->second;
    ScaleWorld& sw = cache[target];
    sw.world = struck_plate(target);
    pool::run_with_workers(8, [&] {
        for (int k = 0; k < WARM_STEPS; ++k) sw.world.step(sw.world.compute_cfl_dt());
        sw.world.rebuild_spatial_grid();
        std::vector<std::uint32_t> counts;
        count_slot_neighbours_3d(sw.world, counts);
        sw.pairs = std::accumulate(counts.begin(), counts.end(), 0.0);
    });
    return sw;
}

// Seconds per step of the 1-worker run of each size, for the speedup.
std::map<std::size_t, double>& serial_seconds() {
    static std::map<std::size_t, double> t;
    return t;
}

void BM_Scale3DStep(benchmark::State& s) {
    const std::size_t target = static_cast<std::size_t>(s.range(0));
    const int workers = static_cast<int>(s.range(1));
    const ScaleWorld& sw = scale_world(target);
    ContinuumWorld3D w = sw.world;
    double seconds = 0;
    // One arena for the run, as the application steps in one: a fresh one
    // a step would time the workers joining it and lose the placement the
    // step's loops hand on from one step to the next.
    pool::run_with_workers(workers, [&] {
        for (auto _ : s) {
            const auto t0 = std::chrono::steady_clock::now();
            w.step(w.compute_cfl_dt());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            benchmark::ClobberMemory();
        }
    });
    const double per_step = seconds / static_cast<double>(s.iterations());
    const double n = static_cast<double>(w.size());
    s.counters["particles"] = n;
    s.counters["workers"] = workers;
    s.counters["pairs/particle"] = sw.pairs / n;
    s.counters["Mpsteps/s"] = n / per_step * 1e-6;
    s.counters["ns/pair"] = per_step / sw.pairs * 1e9;
    if (workers == 1)
        serial_seconds()[target] = per_step;
    else if (auto it = serial_seconds().find(target); it != serial_seconds().end())
        s.counters["speedup"] = it->second / per_step;
}

void BM_Scale3DWalk(benchmark::State& s) {
    const std::size_t target = static_cast<std::size_t>(s.range(0));
    const int workers = static_cast<int>(s.range(1));
    const ScaleWorld& sw = scale_world(target);
    std::vector<std::uint32_t> counts;
    double seconds = 0;
    for (auto _ : s) {
        const auto t0 = std::chrono::steady_clock::now();
        pool::run_with_workers(workers, [&] { count_slot_neighbours_3d(sw.world, counts); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(counts.data());
    }
    const double per_walk = seconds / static_cast<double>(s.iterations());
    s.counters["particles"] = static_cast<double>(sw.world.size());
    s.counters["workers"] = workers;
    s.counters["ns/pair"] = per_walk / sw.pairs * 1e9;
    s.counters["width"] = candidate_test_width_3d();
}

// The slot layout alone (positions only) on the same worlds, the phase of
// the step that scales worst with the workers.
void BM_Scale3DLayout(benchmark::State& s) {
    const std::size_t target = static_cast<std::size_t>(s.range(0));
    const int workers = static_cast<int>(s.range(1));
    const ScaleWorld& sw = scale_world(target);
    double seconds = 0;
    for (auto _ : s) {
        const auto t0 = std::chrono::steady_clock::now();
        pool::run_with_workers(workers, [&] { build_slot_layout(sw.world, slot_scratch(), {}); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::ClobberMemory();
    }
    s.counters["particles"] = static_cast<double>(sw.world.size());
    s.counters["workers"] = workers;
    s.counters["ns/particle"] =
        seconds / static_cast<double>(s.iterations()) / static_cast<double>(sw.world.size()) * 1e9;
}

// The step's phases timed one by one, milliseconds per step each, so a
// phase that does not scale with the workers shows where the 1-to-8
// speedup goes. The phases run as the step runs them (no self-gravity in
// this world); "layout" is the slot layout alone (positions only) built
// once more beside the force pass, which builds its own.
void BM_Scale3DPhases(benchmark::State& s) {
    const std::size_t target = static_cast<std::size_t>(s.range(0));
    const int workers = static_cast<int>(s.range(1));
    const ScaleWorld& sw = scale_world(target);
    ContinuumWorld3D w = sw.world;
    enum { CFL, PREDICT, GRID, EOS, LAYOUT, FORCES, INTEGRATE, PHASES };
    double t[PHASES] = {};
    using clock = std::chrono::steady_clock;
    auto lap = [](clock::time_point& t0, double& into) {
        const auto t1 = clock::now();
        into += std::chrono::duration<double>(t1 - t0).count();
        t0 = t1;
    };
    for (auto _ : s) {
        pool::run_with_workers(workers, [&] {
            auto t0 = clock::now();
            const float dt = w.compute_cfl_dt();
            lap(t0, t[CFL]);
            w.last_dt = dt;
            w.step_out.resize(w.size());
            predict(w, dt);
            lap(t0, t[PREDICT]);
            w.rebuild_spatial_grid();
            lap(t0, t[GRID]);
            run_eos_pass(w);
            lap(t0, t[EOS]);
            build_slot_layout(w, slot_scratch(), {});
            lap(t0, t[LAYOUT]);
            run_force_pass_3d(w, force_constants_3d(w, dt));
            lap(t0, t[FORCES]);
            integrate_3d(w, dt, w.dx, w.step_count);
            book_contact_work_3d(w, dt);
            lap(t0, t[INTEGRATE]);
            w.time += dt;
            ++w.step_count;
        });
        benchmark::ClobberMemory();
    }
    const double per = 1e3 / static_cast<double>(s.iterations());
    const char* names[PHASES] = {"cfl", "predict", "grid", "eos", "layout", "forces", "integrate"};
    for (int p = 0; p < PHASES; ++p) s.counters[names[p]] = t[p] * per;
    s.counters["workers"] = workers;
}

// Arguments: target particle count, workers.
void scale_args(benchmark::internal::Benchmark* b) {
    for (long n : {20000L, 100000L, 400000L})
        for (long workers : {1L, 8L}) b->Args({n, workers});
}
BENCHMARK(BM_Scale3DStep)->Apply(scale_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale3DWalk)->Apply(scale_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale3DLayout)->Apply(scale_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale3DPhases)->Apply(scale_args)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quilm
