// The caliper across the whole of a 2D world, corner to corner, ms per
// frame: the plain loop, the fast measurement on the first frame after the
// segment moved, and the cached frame after it. The worlds: the preset
// with the most particles at the finest 2D spacing (0.21 cm), as built,
// and a 190k-particle lattice at that spacing for the largest worlds the
// view shows. The fast frame must stay well under 1 ms at 8 workers: the
// whole overlay stack of the view has 2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include <glm/geometric.hpp>

#include "app/caliper.hpp"
#include "scene/scenarios.hpp"
#include "scene/scene.hpp"

namespace quilm {
namespace {

constexpr float DX = 0.21f;

ContinuumWorld largest_preset() {
    WorldBuildResult r = preset_to_scene(ScenarioPreset::PlanetaryImpact).build_world(DX);
    return std::move(*r.world);
}

ContinuumWorld lattice() {
    ContinuumWorld w(DX);
    for (int y = 0; y < 440; ++y)
        for (int x = 0; x < 432; ++x)
            w.push_particle({DX * (float(x) + 0.5f * float(y & 1)), DX * 0.8660254f * float(y)},
                            {0, 0}, MaterialId{x < 216 ? mat::RHA : mat::WHA}, 1);
    return w;
}

const ContinuumWorld& world(const benchmark::State& s) {
    static const ContinuumWorld preset = largest_preset();
    static const ContinuumWorld big = lattice();
    return s.range(0) == 0 ? preset : big;
}

// Corner to corner of the particles' bounding box.
std::pair<glm::vec2, glm::vec2> diagonal(const ContinuumWorld& w) {
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-lo);
    for (const glm::vec2 p : w.pos) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo, hi};
}

void counters(benchmark::State& s, const ContinuumWorld& w, const CaliperScratch& scratch,
              glm::vec2 a, glm::vec2 b) {
    // The plain loop's candidates: every particle in the segment's box
    // (gas aside, of which a world as built has none).
    const float pad = 1.15f * w.dx;
    std::size_t in_box = 0;
    for (const glm::vec2 p : w.pos)
        in_box += p.x >= std::min(a.x, b.x) - pad && p.x <= std::max(a.x, b.x) + pad &&
                  p.y >= std::min(a.y, b.y) - pad && p.y <= std::max(a.y, b.y) + pad;
    s.counters["particles"] = double(w.size());
    s.counters["in_box"] = double(in_box);
    s.counters["candidates"] = double(scratch.candidates.size());
    s.counters["samples"] = double(caliper_sample_count(glm::length(b - a), w.dx));
}

void BM_Caliper_Reference(benchmark::State& s) {
    const ContinuumWorld& w = world(s);
    const auto [a, b] = diagonal(w);
    for (auto _ : s) benchmark::DoNotOptimize(analyze_caliper_line_reference(w, a, b));
    CaliperScratch scratch;
    analyze_caliper_line(w, a, b, scratch);
    counters(s, w, scratch, a, b);
}
BENCHMARK(BM_Caliper_Reference)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each frame the end moves by a hair, so each one measures afresh.
void BM_Caliper_FirstFrameAfterAMove(benchmark::State& s) {
    const ContinuumWorld& w = world(s);
    const auto [a, b] = diagonal(w);
    CaliperCache cache;
    bool nudged = false;
    for (auto _ : s) {
        nudged = !nudged;
        benchmark::DoNotOptimize(caliper_readout(cache, w, a, nudged ? b - glm::vec2(0.01f) : b));
    }
    counters(s, w, cache.scratch, a, b);
}
BENCHMARK(BM_Caliper_FirstFrameAfterAMove)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Caliper_CachedFrame(benchmark::State& s) {
    const ContinuumWorld& w = world(s);
    const auto [a, b] = diagonal(w);
    CaliperCache cache;
    caliper_readout(cache, w, a, b);
    for (auto _ : s) benchmark::DoNotOptimize(caliper_readout(cache, w, a, b));
    counters(s, w, cache.scratch, a, b);
}
BENCHMARK(BM_Caliper_CachedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond)->UseRealTime();

}  // namespace
}  // namespace quilm
