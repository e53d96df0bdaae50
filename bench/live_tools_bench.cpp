// One stroke frame of each held live tool on a 2D world of about 150k
// particles (the default spacing), ms per frame: the brush at the edge of
// the matter (a grid rebuild and a half-filled circle), the eraser at the
// default radius and at the largest one (every array and the grid moved
// once), the laser along a row of the lattice and the vortex. A frame of
// the largest eraser must fit a 16 ms frame with the thread pool at 8
// workers; a world copy per iteration is kept out of the timing.
#include <benchmark/benchmark.h>

#include "app/live_tools.hpp"
#include "common/pool.hpp"

namespace quilm {
namespace {

constexpr int SIDE = 390;  // 152 100 particles
constexpr float DX = 0.35f;

const ContinuumWorld& big_world() {
    static const ContinuumWorld w = [] {
        ContinuumWorld v(DX);
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x)
                v.push_particle({DX * (float(x) + 0.5f * float(y & 1)), DX * 0.8660254f * float(y)},
                                {0, 0}, MaterialId{x < SIDE / 2 ? mat::RHA : mat::AL}, 1);
        v.rebuild_spatial_grid();
        v.step_out.resize(v.size());
        v.contact_links.resize(v.size());
        return v;
    }();
    return w;
}

glm::vec2 centre() {
    return {0.5f * DX * SIDE, 0.5f * 0.8660254f * DX * SIDE};
}

// A world to edit, refreshed from the big one outside the timing. Copy
// assignment reuses the buffers, so no iteration pays for fresh pages or a
// free, and the arrays keep the headroom a world grown by push_back has.
ContinuumWorld& scratch_world() {
    static ContinuumWorld w = [] {
        ContinuumWorld v = big_world();
        v.for_each_particle_array([&](auto& a) { a.reserve(a.size() + 65536); });
        v.grid_next.reserve(v.size() + 65536);
        return v;
    }();
    return w;
}

void BM_BrushFrame(benchmark::State& s) {
    BrushSettings b;
    std::size_t added = 0;
    ContinuumWorld& w = scratch_world();
    for (auto _ : s) {
        s.PauseTiming();
        w = big_world();
        s.ResumeTiming();
        added = apply_brush_2d(w, {-0.5f, centre().y}, b, 2);
        benchmark::DoNotOptimize(w.pos.data());
    }
    s.counters["added"] = double(added);
    s.counters["particles"] = double(big_world().size());
}
BENCHMARK(BM_BrushFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void erase_frame(benchmark::State& s, float radius, int workers) {
    std::size_t removed = 0;
    ContinuumWorld& w = scratch_world();
    for (auto _ : s) {
        s.PauseTiming();
        w = big_world();
        s.ResumeTiming();
        pool::run_with_workers(workers, [&] {
            const auto map = apply_eraser_2d(w, centre(), radius);
            benchmark::DoNotOptimize(map);
        });
        removed = big_world().size() - w.size();
    }
    s.counters["removed"] = double(removed);
}
void BM_EraserFrame(benchmark::State& s) {
    erase_frame(s, 3.5f, pool::worker_count());
}
BENCHMARK(BM_EraserFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_EraserLargestOn8Workers(benchmark::State& s) {
    erase_frame(s, 22.0f, 8);
}
BENCHMARK(BM_EraserLargestOn8Workers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LaserFrame(benchmark::State& s) {
    ContinuumWorld w = big_world();
    LaserSettings l;
    l.angle_deg = 0.0f;
    for (auto _ : s) {
        const auto beam = apply_laser_2d(w, {-10.0f, centre().y}, l);
        benchmark::DoNotOptimize(beam);
    }
}
BENCHMARK(BM_LaserFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VortexFrame(benchmark::State& s) {
    ContinuumWorld w = big_world();
    VortexSettings v;
    for (auto _ : s) {
        apply_vortex_2d(w, centre(), v);
        benchmark::DoNotOptimize(w.vel.data());
    }
}
BENCHMARK(BM_VortexFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quilm
