// What recording costs next to the physics it records: one timeline
// snapshot (at the cap, so with eviction; and in 3D also before it, while
// every snapshot takes memory the process has not used yet, as in the first
// seconds of every run) and one packed baked frame of a
// world of about 50k particles, in 2D and 3D, beside one solver step of the
// same world. Recording runs after every batch of live steps and packing
// after every baked frame, so both must stay well below one step. The
// remnant analysis runs on the GUI thread when asked for: it must answer
// within a frame or two.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <thread>

#include "record/baked.hpp"
#include "record/remnants.hpp"
#include "record/timeline.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

// 224 x 224 = 50176 particles: an RHA plate and a tungsten block moving in.
ContinuumWorld world_2d_50k() {
    ContinuumWorld w(0.35f);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 224; ++x) {
            const bool block = x >= 112;
            w.push_particle(
                {0.35f * (float(x) + 0.5f * float(y & 1)), 0.35f * 0.8660254f * float(y)},
                {block ? -0.05f : 0.0f, 0}, MaterialId{block ? mat::WHA : mat::RHA}, block ? 2 : 1);
        }
    return w;
}

// 37^3 = 50653 particles.
ContinuumWorld3D world_3d_50k() {
    ContinuumWorld3D w(1.0f);
    for (int z = 0; z < 37; ++z)
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 37; ++x) {
                const bool block = x >= 18;
                w.push_particle({float(x), float(y), float(z)}, {block ? -0.05f : 0.0f, 0, 0},
                                MaterialId{block ? mat::WHA : mat::RHA}, block ? 2 : 1, 293.0f);
            }
    return w;
}

template <class Recorder, class World>
void snapshot(benchmark::State& s, World w) {
    Recorder r;
    // Fill to the cap so every timed recording also evicts.
    for (std::size_t k = 0; k < r.max_snapshots; ++k) {
        w.time += 2.0f;
        r.maybe_record(w);
    }
    for (auto _ : s) {
        w.time += 2.0f;
        r.maybe_record(w);
        benchmark::DoNotOptimize(r.snapshots.back().pos.data());
    }
    s.counters["particles"] = static_cast<double>(w.size());
}

void BM_Record_Snapshot2D(benchmark::State& s) {
    snapshot<TimelineRecorder>(s, world_2d_50k());
}
void BM_Record_Snapshot3D(benchmark::State& s) {
    snapshot<TimelineRecorder3D>(s, world_3d_50k());
}

// Recordings into a history that still grows, each after the two frames
// (30 ms) that pass between two recordings of a running 3D world. Every
// eighth recording starts an empty recorder, and the freed history goes
// back to the system first, so the snapshots take new pages again.
void BM_Record_Snapshot3DFresh(benchmark::State& s) {
    ContinuumWorld3D w = world_3d_50k();
    constexpr int RECORDS = 8;
    auto r = std::make_unique<TimelineRecorder3D>();
    int k = 0;
    for (auto _ : s) {
        s.PauseTiming();
        if (k++ % RECORDS == 0) {
            r.reset();
            malloc_trim(0);
            r = std::make_unique<TimelineRecorder3D>();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        w.time += 2.0f;
        s.ResumeTiming();
        r->maybe_record(w);
        benchmark::DoNotOptimize(r->snapshots.back().pos.data());
    }
    s.counters["particles"] = static_cast<double>(w.size());
}

void BM_Record_PackFrame2D(benchmark::State& s) {
    const ContinuumWorld w = world_2d_50k();
    BakedAnimation a;
    for (auto _ : s) {
        a.frames.clear();
        a.push_from_world_2d(w);
        benchmark::DoNotOptimize(a.frames.back().particles.data());
    }
    s.counters["particles"] = static_cast<double>(w.size());
}

void BM_Record_PackFrame3D(benchmark::State& s) {
    const ContinuumWorld3D w = world_3d_50k();
    BakedAnimation a;
    a.is_3d = true;
    for (auto _ : s) {
        a.frames.clear();
        a.push_from_world_3d(w);
        benchmark::DoNotOptimize(a.frames.back().particles.data());
    }
    s.counters["particles"] = static_cast<double>(w.size());
}

template <class World>
void solver_step(benchmark::State& s, World w) {
    for (auto _ : s) w.step(w.compute_cfl_dt());
    s.counters["particles"] = static_cast<double>(w.size());
}

void BM_Record_SolverStep2D(benchmark::State& s) {
    solver_step(s, world_2d_50k());
}
void BM_Record_SolverStep3D(benchmark::State& s) {
    solver_step(s, world_3d_50k());
}

void BM_Record_Remnants2D(benchmark::State& s) {
    const ContinuumWorld w = world_2d_50k();
    for (auto _ : s) benchmark::DoNotOptimize(analysis::analyze_remnant_clusters(w));
    s.counters["particles"] = static_cast<double>(w.size());
}

#define QUILM_RECORD_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
QUILM_RECORD_BENCH(BM_Record_Snapshot2D);
QUILM_RECORD_BENCH(BM_Record_Snapshot3D);
BENCHMARK(BM_Record_Snapshot3DFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(48);
QUILM_RECORD_BENCH(BM_Record_PackFrame2D);
QUILM_RECORD_BENCH(BM_Record_PackFrame3D);
QUILM_RECORD_BENCH(BM_Record_SolverStep2D);
QUILM_RECORD_BENCH(BM_Record_SolverStep3D);
QUILM_RECORD_BENCH(BM_Record_Remnants2D);

}  // namespace
}  // namespace quilm
