// Cost of the 3D integration pass per particle, on one worker and on all of
// them, with the same two loads as the 2D figure so the two passes compare:
// "strained" drives every particle into plastic flow (return mapping,
// hardening, rate and damage laws on every particle: the worst case),
// "elastic" keeps the matter below yield, as most of a scene is at any
// moment. The pass runs at the widest form the processor has;
// BM_Integrate3DScalar pins the scalar form for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "sim/integrate3d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

ContinuumWorld3D loaded_world_3d(std::size_t n, float strain_rate) {
    ContinuumWorld3D w(1.0f);
    SplitMix64 rng{12345};
    auto centred = [&] { return rng.next_unit() - 0.5f; };
    for (std::size_t i = 0; i < n; ++i) {
        // Bodies of 2000 particles, each of one material, as a scene has
        // them. Explosives and thermite would burn off within a few
        // iterations; their bodies are steel so the loop measures solids.
        std::uint8_t m = static_cast<std::uint8_t>((i / 2000 * 7) % MATERIAL_COUNT);
        if (material_props(m).detonable || m == mat::THERM) m = mat::RHA;
        w.push_particle({float(i % 50), float(i / 50 % 50), float(i / 2500)},
                        {centred(), centred(), centred()}, MaterialId{m}, 1, 293.0f);
        w.pressure.back() = 0.02f * (rng.next_unit() - 0.3f);
    }
    w.step_out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        StepOut3D& r = w.step_out[i];
        const float g = strain_rate * centred();
        const float h = strain_rate * centred();
        r.velocity_gradient = {g,        0.5f * g,  0.2f * h, -0.3f * g, -g,
                               0.4f * h, -0.1f * h, h,        0.3f * g};
        r.acc = {centred(), centred(), centred()};
        r.xsph = {0.01f * rng.next_unit(), 0.0f, 0.0f};
        r.drho_dt = 0.1f * centred();
        r.de_dt = 1e-5f * rng.next_unit();
        r.contact_load = 0.01f * rng.next_unit();
        r.neighbor_count = static_cast<std::uint16_t>(20 + rng.next() % 30);
    }
    return w;
}

// lanes: the width the pass is pinned to (0: the widest the processor runs).
void integrate_3d_at(benchmark::State& s, unsigned lanes) {
    const std::size_t n = static_cast<std::size_t>(s.range(0));
    ContinuumWorld3D w = loaded_world_3d(n, s.range(2) ? 0.2f : 0.0005f);
    s.SetLabel(s.range(2) ? "strained" : "elastic");
    const int workers = s.range(1) == 0 ? pool::worker_count() : static_cast<int>(s.range(1));
    pin_integrate_lanes(lanes);
    pool::run_with_workers(workers, [&] {
        for (auto _ : s) benchmark::DoNotOptimize(integrate_3d(w, 0.01f, w.dx, 1));
    });
    s.counters["lanes"] = integrate_lanes();
    pin_integrate_lanes(0);
    s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(n));
    s.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(s.iterations()) * static_cast<double>(n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Integrate3D(benchmark::State& s) {
    integrate_3d_at(s, 0);
}
// The scalar form on the same loads, for the gain of the wide one.
void BM_Integrate3DScalar(benchmark::State& s) {
    integrate_3d_at(s, 1);
}
// Arguments: particles, workers (0 = all), strained (1) or elastic (0).
BENCHMARK(BM_Integrate3D)
    ->ArgsProduct({{100000}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Integrate3DScalar)
    ->ArgsProduct({{100000}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
