// The 3D renderer in ms per frame at 1280 x 720, on one worker and on all,
// for a struck plate of about 100k particles: a 0.5 cm lattice plate with a
// hot crater, a rod, spall behind it and a cloud of fresh and cooled
// detonation products, so solids, hot gas and smoke are all shaded. Framed
// the way the view frames a world, and once from inside the cloud, where
// the capped sprite radii carry the cost. Then a ball of 100k debris
// particles seen from outside, from by its centre and from just inside its
// edge (grazing), where hundreds of capped sprites pile on every pixel.
// Then the two 3D presets the headless report steps, as built, framed the
// way the report frames them, also with the solids' shading held to eight
// pixels to a vector and to one (the forms of processors without AVX-512
// and without AVX2).
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "render/canvas3d.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

ContinuumWorld3D struck_plate_3d() {
    const float dx = 0.5f;
    ContinuumWorld3D w(dx);
    SplitMix64 rng{777};
    for (int ix = 0; ix < 110; ++ix)
        for (int iy = 0; iy < 110; ++iy)
            for (int iz = 0; iz < 7; ++iz) {
                const glm::vec3 p{dx * (float(ix) - 54.5f), dx * (float(iy) - 54.5f),
                                  dx * (float(iz) - 3.0f)};
                const float r = std::sqrt(p.x * p.x + p.y * p.y);
                if (r < 1.5f) continue;
                const std::size_t i = w.push_particle(p, {0, 0, 0}, MaterialId{mat::RHA}, 1,
                                                      293.0f + (r < 8 ? 2200.0f * (1 - r / 8) : 0));
                if (r < 6) w.damage[i] = 1 - r / 6;
            }
    for (int ix = -2; ix <= 2; ++ix)
        for (int iy = -2; iy <= 2; ++iy)
            for (int iz = 0; iz < 40; ++iz)
                if (ix * ix + iy * iy <= 4)
                    w.push_particle({dx * float(ix), dx * float(iy), 2.0f + dx * float(iz)},
                                    {0, 0, -0.15f}, MaterialId{mat::WHA}, 2,
                                    iz < 6 ? 1600.0f : 293.0f);
    for (int k = 0; k < 6000; ++k) {
        const float a = 6.2831855f * rng.next_unit(), r = 8.0f * rng.next_unit();
        w.push_particle({r * std::cos(a), r * std::sin(a), -3.0f - 10.0f * rng.next_unit()},
                        {0, 0, -0.2f}, MaterialId{mat::RHA}, 3, 600.0f);
    }
    for (int k = 0; k < 8000; ++k) {
        const float a = 6.2831855f * rng.next_unit(), r = 10.0f * std::sqrt(rng.next_unit());
        const std::size_t i =
            w.push_particle({r * std::cos(a), r * std::sin(a), 2.0f + 8.0f * rng.next_unit()},
                            {0, 0, 0}, MaterialId{mat::COMPB}, 4, 3000.0f);
        w.status[i] = status_code(ParticleStatus::Reacted);
        w.reaction_age[i] = (k & 1) ? 2.0f + r : 16.0f + r;
        w.rho[i] = w.rho_ref[i] * 0.3f;
    }
    return w;
}

void BM_Render3D(benchmark::State& s) {
    static const ContinuumWorld3D world = struck_plate_3d();
    const int workers = s.range(1) == 0 ? pool::worker_count() : static_cast<int>(s.range(1));
    Camera3D camera{{0, 0, 0}, 0.6f, 0.3f, 85.0f, 50.0f};
    camera.fit_world(world);
    if (s.range(0) == 1) camera.distance = 12.0f;
    const Render3DOptions options{0.0f, VisChannel::Material, true, true, false};
    PixelCanvas3D canvas;
    pool::run_with_workers(workers, [&] {
        canvas.render(world, camera, 1280, 720, options);
        for (auto _ : s) {
            canvas.render(world, camera, 1280, 720, options);
            benchmark::DoNotOptimize(canvas.pixels.data());
        }
    });
    s.counters["workers"] = workers;
    s.counters["particles"] = static_cast<double>(world.size());
    s.counters["drawn"] = static_cast<double>(canvas.staged.size());
}
BENCHMARK(BM_Render3D)
    ->ArgNames({"closeup", "workers"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// About 100k solid fragments spread evenly through a ball of 20 cm radius
// with a tenth of them detonation products, the cloud an impact throws up.
ContinuumWorld3D debris_ball_3d() {
    ContinuumWorld3D w(0.5f);
    SplitMix64 rng{4242};
    for (int k = 0; k < 100000; ++k) {
        glm::vec3 p;
        do {
            p = {2.0f * rng.next_unit() - 1.0f, 2.0f * rng.next_unit() - 1.0f,
                 2.0f * rng.next_unit() - 1.0f};
        } while (p.x * p.x + p.y * p.y + p.z * p.z > 1.0f);
        const std::size_t i = w.push_particle(20.0f * p, {0, 0, 0}, MaterialId{mat::RHA}, 1,
                                              293.0f + 900.0f * rng.next_unit());
        if (k % 10 == 0) {
            w.status[i] = status_code(ParticleStatus::Reacted);
            w.reaction_age[i] = 20.0f * rng.next_unit();
        }
    }
    return w;
}

// Camera 0: outside, framed; 1: by the centre; 2: just inside the edge,
// looking in.
void BM_Render3DCloud(benchmark::State& s) {
    static const ContinuumWorld3D world = debris_ball_3d();
    const int workers = s.range(1) == 0 ? pool::worker_count() : static_cast<int>(s.range(1));
    Camera3D camera{{0, 0, 0}, 0.6f, 0.3f, 85.0f, 50.0f};
    if (s.range(0) == 0) camera.fit_world(world);
    if (s.range(0) == 1) camera.distance = 1.0f;
    if (s.range(0) == 2) camera.distance = 19.5f;
    const Render3DOptions options{0.0f, VisChannel::Material, true, true, false};
    PixelCanvas3D canvas;
    pool::run_with_workers(workers, [&] {
        canvas.render(world, camera, 1280, 720, options);
        for (auto _ : s) {
            canvas.render(world, camera, 1280, 720, options);
            benchmark::DoNotOptimize(canvas.pixels.data());
        }
    });
    s.counters["workers"] = workers;
    s.counters["drawn"] = static_cast<double>(canvas.staged.size());
}
BENCHMARK(BM_Render3DCloud)
    ->ArgNames({"camera", "workers"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
void BM_Render3DPreset(benchmark::State& s) {
    const ScenarioPreset::Value preset =
        s.range(0) == 0 ? ScenarioPreset::HeatVsRhaArmor : ScenarioPreset::PlanetaryImpact;
    const World3DBuildResult built = build_world_3d_from_scene(preset_to_scene(preset), 1.0f);
    if (!built.ok()) {
        s.SkipWithError(built.error.c_str());
        return;
    }
    const ContinuumWorld3D& world = built.world;
    const int workers = s.range(1) == 0 ? pool::worker_count() : static_cast<int>(s.range(1));
    Camera3D camera{{2, 0, 0}, 0.56f, 0.34f, 92.0f, 42.0f};
    camera.fit_world(world);
    const Render3DOptions options{0.0f, VisChannel::Material, true, true, true};
    PixelCanvas3D canvas;
    pool::run_with_workers(workers, [&] {
        canvas.render(world, camera, 1280, 720, options);
        for (auto _ : s) {
            canvas.render(world, camera, 1280, 720, options);
            benchmark::DoNotOptimize(canvas.pixels.data());
        }
    });
    s.counters["workers"] = workers;
    s.counters["particles"] = static_cast<double>(world.size());
    s.counters["shading_width"] = shading_width_3d();
}
BENCHMARK(BM_Render3DPreset)
    ->ArgNames({"preset", "workers"})  // preset 0: HEAT, 1: planetary
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Render3DPreset_ShadingWidth(benchmark::State& s) {
    pin_shading_width_3d(static_cast<unsigned>(s.range(2)));
    BM_Render3DPreset(s);
    pin_shading_width_3d(0);
}
BENCHMARK(BM_Render3DPreset_ShadingWidth)
    ->ArgNames({"preset", "workers", "width"})
    ->ArgsProduct({{0, 1}, {1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace quilm
