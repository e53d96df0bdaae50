// Baked playback and GIF capture in ms: render_2d and render_3d of baked
// frames of about 50k particles at 1280 x 720 on one worker and on eight
// (a synthetic frame with a large cloud of detonation products in each
// view, and two real 3D presets), and the quantising and GIF encoding of
// one 520-wide live frame. Playback
// holds 60 frames per second with room for the GUI only while a render
// stays within 10 ms on eight workers.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "record/baked.hpp"
#include "record/baked_canvas.hpp"
#include "record/gif.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

float unit(std::uint64_t key, int which) {
    return static_cast<float>(splitmix64(key * 4 + static_cast<std::uint64_t>(which)) >> 40) /
           16777216.0f;
}

// 220 x 200 = 44000 lattice particles (a hot crater in an RHA plate, a
// tungsten block moving in) and a cloud of 6000 detonation products.
BakedAnimation frame_2d_50k() {
    ContinuumWorld w(0.35f);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 220; ++x) {
            const bool block = x >= 150;
            const glm::vec2 p{0.35f * (float(x) + 0.5f * float(y & 1)),
                              0.35f * 0.8660254f * float(y)};
            const std::size_t i =
                w.push_particle(p, {block ? -0.05f : 0.0f, 0},
                                MaterialId{block ? mat::WHA : mat::RHA}, block ? 2 : 1);
            const float d = std::hypot(p.x - 52.0f, p.y - 30.0f);
            if (d < 8.0f) w.temperature[i] = 293.0f + 2400.0f * (1.0f - d / 8.0f);
        }
    for (int k = 0; k < 6000; ++k) {
        const float a = 6.2831855f * unit(k, 0), r = 14.0f * std::sqrt(unit(k, 1));
        const std::size_t i =
            w.push_particle({30.0f + r * std::cos(a), 70.0f + r * std::sin(a)}, {0, 0},
                            MaterialId{mat::COMPB}, 3, 3400.0f - 150.0f * r);
        w.status[i] = status_code(ParticleStatus::Reacted);
        w.reaction_age[i] = 1.0f + 2.0f * r;
        w.rho[i] = w.rho_ref[i] * (0.6f - 0.03f * r);
    }
    BakedAnimation a;
    a.dx = w.dx;
    a.push_from_world_2d(w);
    return a;
}

// 36^3 = 46656 lattice particles and 4000 detonation products.
BakedAnimation frame_3d_50k() {
    ContinuumWorld3D w(1.0f);
    for (int z = 0; z < 36; ++z)
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x) {
                const bool block = x >= 18;
                w.push_particle({float(x), float(y), float(z)}, {block ? -0.05f : 0.0f, 0, 0},
                                MaterialId{block ? mat::WHA : mat::RHA}, block ? 2 : 1, 293.0f);
            }
    for (int k = 0; k < 4000; ++k) {
        const float a = 6.2831855f * unit(k, 0), r = 10.0f * std::cbrt(unit(k, 1));
        const float c = 2.0f * unit(k, 2) - 1.0f, s = std::sqrt(1.0f - c * c);
        const std::size_t i = w.push_particle(
            {18.0f + r * s * std::cos(a), 46.0f + r * c, 18.0f + r * s * std::sin(a)}, {0, 0, 0},
            MaterialId{mat::COMPB}, 3, 3000.0f);
        w.status[i] = status_code(ParticleStatus::Reacted);
        w.reaction_age[i] = 1.0f + r;
        w.rho[i] = w.rho_ref[i] * 0.3f;
    }
    BakedAnimation a;
    a.is_3d = true;
    a.dx = w.dx;
    a.push_from_world_3d(w);
    return a;
}

int workers_of(const benchmark::State& s) {
    return static_cast<int>(s.range(0));
}

void BM_Baked_Render2D(benchmark::State& s) {
    static const BakedAnimation a = frame_2d_50k();
    const auto& particles = a.frames.back().particles;
    const Camera2D cam{{38.0f, 40.0f}, static_cast<float>(s.range(1))};
    BakedCanvas c;
    pool::run_with_workers(workers_of(s), [&] {
        c.render_2d(particles, cam, 1280, 720, a.dx, true);
        for (auto _ : s) {
            c.render_2d(particles, cam, 1280, 720, a.dx, true);
            benchmark::DoNotOptimize(c.pixels.data());
        }
    });
    s.counters["particles"] = static_cast<double>(particles.size());
    s.counters["drawn"] = static_cast<double>(c.staged.size());
}
BENCHMARK(BM_Baked_Render2D)
    ->ArgNames({"workers", "zoom"})
    ->ArgsProduct({{1, 8}, {9, 30}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Baked_Render3D(benchmark::State& s) {
    static const BakedAnimation a = frame_3d_50k();
    const auto& particles = a.frames.back().particles;
    // The default view distance, and a closer one where spheres are larger.
    const Camera3D cam{{18, 22, 18}, 0.56f, 0.34f, static_cast<float>(s.range(1)), 42};
    const Render3DOptions o{18.0f, VisChannel::Material, true, true, s.range(2) != 0};
    BakedCanvas c;
    pool::run_with_workers(workers_of(s), [&] {
        c.render_3d(particles, cam, 1280, 720, a.dx, o);
        for (auto _ : s) {
            c.render_3d(particles, cam, 1280, 720, a.dx, o);
            benchmark::DoNotOptimize(c.pixels.data());
        }
    });
    s.counters["particles"] = static_cast<double>(particles.size());
    s.counters["drawn"] = static_cast<double>(c.staged.size());
}
BENCHMARK(BM_Baked_Render3D)
    ->ArgNames({"workers", "distance", "cutaway"})
    ->ArgsProduct({{1, 8}, {92, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Real 3D frames of about 50k particles as the view first frames them: the
// planetary impact at 1 cm (two solid bodies, deep overdraw) and the HEAT
// round at 0.65 cm ("Extreme").
void BM_Baked_Render3DPreset(benchmark::State& s) {
    struct Shot {
        BakedAnimation a;
        Camera3D cam;
    };
    const auto shot = [](ScenarioPreset preset, float dx) {
        World3DBuildResult built = build_world_3d_from_scene(preset_to_scene(preset), dx);
        Shot out;
        out.cam = {{2, 0, 0}, 0.56f, 0.34f, 92, 42};
        out.cam.fit_world(built.world);
        out.a.is_3d = true;
        out.a.dx = built.world.dx;
        out.a.push_from_world_3d(built.world);
        return out;
    };
    static const Shot shots[2] = {shot(ScenarioPreset::PlanetaryImpact, 1.0f),
                                  shot(ScenarioPreset::HeatVsRhaArmor, 0.65f)};
    const Shot& sh = shots[s.range(1) == 0 ? 0 : 1];
    const auto& particles = sh.a.frames.back().particles;
    const Render3DOptions o{0.0f, VisChannel::Material, true, true, false};
    BakedCanvas c;
    pool::run_with_workers(workers_of(s), [&] {
        c.render_3d(particles, sh.cam, 1280, 720, sh.a.dx, o);
        for (auto _ : s) {
            c.render_3d(particles, sh.cam, 1280, 720, sh.a.dx, o);
            benchmark::DoNotOptimize(c.pixels.data());
        }
    });
    s.counters["particles"] = static_cast<double>(particles.size());
    s.counters["drawn"] = static_cast<double>(c.staged.size());
}
BENCHMARK(BM_Baked_Render3DPreset)
    ->ArgNames({"workers", "preset"})
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One live capture: a 1280 x 720 view quantised down to 520 x 292, then
// the GIF of that frame.
void BM_Gif_Quantize520(benchmark::State& s) {
    static const BakedAnimation a = frame_2d_50k();
    BakedCanvas c;
    c.render_2d(a.frames.back().particles, {{38.0f, 40.0f}, 9.0f}, 1280, 720, a.dx, true);
    for (auto _ : s) {
        const analysis::GifFrame f = analysis::quantize_rgba_downsampled(c.pixels, 1280, 720, 520);
        benchmark::DoNotOptimize(f.indices.data());
    }
}
BENCHMARK(BM_Gif_Quantize520)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gif_Encode520(benchmark::State& s) {
    static const BakedAnimation a = frame_2d_50k();
    BakedCanvas c;
    c.render_2d(a.frames.back().particles, {{38.0f, 40.0f}, 9.0f}, 1280, 720, a.dx, true);
    const analysis::GifFrame f = analysis::quantize_rgba_downsampled(c.pixels, 1280, 720, 520);
    std::size_t bytes = 0;
    for (auto _ : s) {
        const std::vector<std::uint8_t> gif = analysis::encode_gif({&f, 1}, 5);
        bytes = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    s.counters["bytes"] = static_cast<double>(bytes);
    s.counters["pixels"] = static_cast<double>(f.indices.size());
}
BENCHMARK(BM_Gif_Encode520)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quilm
