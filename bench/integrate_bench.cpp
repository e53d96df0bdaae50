// Cost of the 2D integration pass and of the step-length proposal per
// particle, on one worker and on all of them. The world is made of bodies
// of many materials, each particle with a repeatable record: "strained"
// drives every particle into plastic flow (return mapping, hardening, rate
// and damage laws on every particle: the worst case), "elastic" keeps the
// matter below yield, as most of a scene is at any moment. The pass runs
// at the widest form the processor has; BM_Integrate2DScalar pins the
// scalar form for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "sim/integrate2d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

ContinuumWorld loaded_world(std::size_t n, float strain_rate) {
    ContinuumWorld w(0.35f);
    SplitMix64 rng{12345};
    for (std::size_t i = 0; i < n; ++i) {
        // Bodies of 2000 particles, each of one material, as a scene has
        // them. Explosives and thermite would burn off within a few
        // iterations; their bodies are steel so the loop measures solids.
        std::uint8_t m = static_cast<std::uint8_t>((i / 2000 * 7) % MATERIAL_COUNT);
        if (material_props(m).detonable || m == mat::THERM) m = mat::RHA;
        w.push_particle({0.3f * float(i % 400), 0.3f * float(i / 400)},
                        {rng.next_unit() - 0.5f, rng.next_unit() - 0.5f}, MaterialId{m}, 1);
        w.pressure.back() = 0.02f * (rng.next_unit() - 0.3f);
    }
    w.step_out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        ContinuumStepOut& r = w.step_out[i];
        const float g = strain_rate * (rng.next_unit() - 0.5f);
        r.velocity_gradient = {g, 0.5f * g, -0.3f * g, -g};
        r.acc = {rng.next_unit() - 0.5f, rng.next_unit() - 0.5f};
        r.xsph = {0.01f * rng.next_unit(), 0.0f};
        r.drho_dt = 0.1f * (rng.next_unit() - 0.5f);
        r.de_dt = 1e-5f * rng.next_unit();
        r.contact_load = 0.01f * rng.next_unit();
        r.neighbor_count = static_cast<std::uint16_t>(4 + rng.next() % 10);
    }
    return w;
}

int workers(const benchmark::State& s) {
    return s.range(1) == 0 ? pool::worker_count() : static_cast<int>(s.range(1));
}

float strain_rate(const benchmark::State& s) {
    return s.range(2) ? 0.2f : 0.0005f;
}

// lanes: the width the pass is pinned to (0: the widest the processor runs).
void integrate_2d_at(benchmark::State& s, unsigned lanes) {
    const std::size_t n = static_cast<std::size_t>(s.range(0));
    ContinuumWorld w = loaded_world(n, strain_rate(s));
    s.SetLabel(s.range(2) ? "strained" : "elastic");
    pin_integrate_lanes(lanes);
    pool::run_with_workers(workers(s), [&] {
        for (auto _ : s) benchmark::DoNotOptimize(integrate_2d(w, 0.01f, w.dx, 1));
    });
    s.counters["lanes"] = integrate_lanes();
    pin_integrate_lanes(0);
    s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(n));
    s.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(s.iterations()) * static_cast<double>(n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Integrate2D(benchmark::State& s) {
    integrate_2d_at(s, 0);
}
// The scalar form on the same loads, for the gain of the wide one.
void BM_Integrate2DScalar(benchmark::State& s) {
    integrate_2d_at(s, 1);
}
// Arguments: particles, workers (0 = all), strained (1) or elastic (0).
BENCHMARK(BM_Integrate2D)
    ->ArgsProduct({{100000}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Integrate2DScalar)
    ->ArgsProduct({{100000}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_CflDt2D(benchmark::State& s) {
    const std::size_t n = static_cast<std::size_t>(s.range(0));
    const ContinuumWorld w = loaded_world(n, strain_rate(s));
    pool::run_with_workers(workers(s), [&] {
        for (auto _ : s) benchmark::DoNotOptimize(w.compute_cfl_dt());
    });
    s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(n));
    s.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(s.iterations()) * static_cast<double>(n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CflDt2D)
    ->Args({100000, 1, 1})
    ->Args({100000, 0, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
