// The 2D rasterizer in ms per frame at 1440 x 900, at the default zoom and two
// close-ups, on one worker and on all, for two worlds of about 40k particles:
// an armour block at rest (scene 0), and the same block struck (scene 1): a
// hot fractured crater, a rod, flying spall and a cloud of detonation
// products, so every sprite kind is drawn.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "render/canvas2d.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

// Deterministic draw in [0, 1): the shift keeps the hash's top 24 bits, which a float holds
// exactly, and 16777216 is 2^24. Keys are spaced by four, so `which` must stay within 0 to 3; 4
// would repeat draw 0 of the next key.
float unit(std::uint64_t key, int which) {
    return static_cast<float>(splitmix64(key * 4 + static_cast<std::uint64_t>(which)) >> 40) /
           16777216.0f;
}

ContinuumWorld armour_block(bool struck) {
    const float dx = 0.35f, dy = dx * 0.8660254f;
    ContinuumWorld w(dx);
    const glm::vec2 impact{2.0f, 5.0f};
    // Rows sit dx * sqrt(3)/2 apart and odd ones shift by half a spacing, a triangular lattice.
    // This gives 132 rows of 286, or 37752 particles before the crater is cut.
    for (int row = 0; row * dy <= 40.0f; ++row)
        for (int col = 0; col * dx <= 100.0f; ++col) {
            const glm::vec2 p{
                -48.0f + dx * (static_cast<float>(col) + 0.5f * static_cast<float>(row & 1)),
                -35.0f + dy * static_cast<float>(row)};
            const glm::vec2 d = p - impact;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y);
            // Besides opening the crater, this keeps dist at 2 or more, so the division by dist
            // below cannot hit zero.
            if (struck && dist < 2.0f) continue;
            const std::size_t i = w.push_particle(p, {0, 0}, MaterialId{mat::RHA}, 1);
            if (struck && dist < 12.0f) {
                // f falls from 0.83 at the crater wall to 0 at 12, so damage saturates at 1 out to
                // a distance of 4 and the wall starts near 2100.
                const float f = 1.0f - dist / 12.0f;
                w.damage[i] = std::fmin(1.0f, 1.5f * f);
                w.temperature[i] = 293.0f + 2600.0f * f * f;
                w.vel[i] = d / dist * (0.3f * f);
                w.contact_load[i] = 0.2f * f;
            }
        }
    if (!struck) return w;
    for (int row = 0; row * dy <= 30.0f; ++row)
        for (int col = 0; col * dx <= 2.0f; ++col)
            w.push_particle(
                {1.0f + dx * static_cast<float>(col), 6.0f + dy * static_cast<float>(row)},
                {0.0f, -0.16f}, MaterialId{mat::WHA}, 2, row < 6 ? 1500.0f : 293.0f);
    // Taking the absolute sine folds the full circle onto its upper half, so this debris starts at
    // or above y = 8 and moves outward.
    for (int k = 0; k < 2500; ++k) {
        const float a = 6.2831855f * unit(k, 0), r = 4.0f + 10.0f * unit(k, 1);
        const std::size_t i =
            w.push_particle({impact.x + r * std::cos(a), 8.0f + r * std::fabs(std::sin(a))},
                            {0.2f * std::cos(a), 0.2f * std::fabs(std::sin(a))},
                            MaterialId{mat::RHA}, 3, 400.0f + 1200.0f * unit(k, 2));
        w.damage[i] = 0.95f;
    }
    // Keys from 9000 avoid the draws used above, and the square root spreads points evenly over
    // the disc's area. With r below 9 the density factor stays above 0.14.
    for (int k = 0; k < 1500; ++k) {
        const float a = 6.2831855f * unit(9000 + k, 0), r = 9.0f * std::sqrt(unit(9000 + k, 1));
        const std::size_t i = w.push_particle({-25.0f + r * std::cos(a), 18.0f + r * std::sin(a)},
                                              {0.3f * std::cos(a), 0.3f * std::sin(a)},
                                              MaterialId{mat::COMPB}, 4, 3400.0f - 180.0f * r);
        w.status[i] = status_code(ParticleStatus::Reacted);
        w.reaction_age[i] = 1.0f + 2.5f * r;
        w.rho[i] = w.rho_ref[i] * (0.5f - 0.04f * r);
    }
    return w;
}

void BM_Render2D(benchmark::State& s) {
    static const ContinuumWorld worlds[2] = {armour_block(false), armour_block(true)};
    const ContinuumWorld& world = worlds[s.range(0) == 0 ? 0 : 1];
    const float zoom = static_cast<float>(s.range(1)) / 10.0f;
    const int workers = s.range(2) == 0 ? pool::worker_count() : static_cast<int>(s.range(2));
    PixelCanvas canvas;
    const Camera2D camera{{4.0f, 0.0f}, zoom};
    pool::run_with_workers(workers, [&] {
        // One untimed frame, so the first use of a fresh canvas stays out of the measurement.
        canvas.render_with_opts(world, camera, 1440, 900, VisChannel::Material, false, false);
        for (auto _ : s) {
            canvas.render_with_opts(world, camera, 1440, 900, VisChannel::Material, false, false);
            benchmark::DoNotOptimize(canvas.pixels.data());
        }
    });
    s.counters["workers"] = workers;
    s.counters["particles"] = static_cast<double>(world.size());
    s.counters["drawn"] = static_cast<double>(canvas.staged.size());
}
// Benchmark arguments are integers, hence zoom times ten: 125 means 12.5. Workers 0 selects the
// pool's full count. Wall time is reported because the calling thread's CPU time would miss work
// done by other workers.
BENCHMARK(BM_Render2D)
    ->ArgNames({"scene", "zoom10", "workers"})
    ->ArgsProduct({{0, 1}, {125, 650, 1500}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
