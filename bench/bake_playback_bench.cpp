// Baked playback as the baked view does it, in ms per rendered frame: a
// 120-frame animation of about 50 000 particles at 1280 x 720, the playhead
// stepping one frame per call so every call renders and uploads (through
// the application's render cache, with a texture sink that does nothing),
// in 2D and in 3D, on one worker and on eight. Playback holds 60 frames per
// second with room for the GUI while this stays within 10 ms on eight.
// Beside it, the bake's own speed on the HEAT preset in 2D and in 3D
// (frames recorded per second at the default 6 substeps a frame, CPU).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "app/baked_view.hpp"
#include "app/quillmere_app.hpp"
#include "common/pool.hpp"
#include "record/bake_job.hpp"
#include "scene/scenarios.hpp"
#include "sim/materials.hpp"

namespace quilm {
namespace {

AppServices bench_services() {
    AppServices s = default_services();
    s.engines = no_compute_engines("benchmark");
    s.textures = {[](const RgbaImageView&) { return std::optional<TextureHandle>(1); },
                  [](TextureHandle, const RgbaImageView&) {}, [](TextureHandle) {}};
    return s;
}

// A 224 x 224 (2D) or 37^3 (3D) lattice of RHA and tungsten, about 50 000
// particles, drifting a little from frame to frame.
BakedAnimation animation_50k(bool is_3d) {
    BakedAnimation a;
    a.is_3d = is_3d;
    a.dx = is_3d ? 0.8f : 0.35f;
    BakedFrame base;
    if (is_3d) {
        ContinuumWorld3D w(0.8f);
        for (int z = 0; z < 37; ++z)
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 37; ++x)
                    w.push_particle(glm::vec3{0.8f * x, 0.8f * y, 0.8f * z}, glm::vec3{0.0f},
                                    MaterialId{x > 28 ? mat::WHA : mat::RHA},
                                    static_cast<std::uint16_t>(x > 28 ? 2 : 1), 293.0f);
        a.push_from_world_3d(w);
    } else {
        ContinuumWorld w(0.35f);
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 224; ++x)
                w.push_particle({0.35f * x, 0.35f * y}, {0, 0},
                                MaterialId{x > 170 ? mat::WHA : mat::RHA}, x > 170 ? 2 : 1);
        a.push_from_world_2d(w);
    }
    base = a.frames.front();
    a.frames.clear();
    for (int f = 0; f < 120; ++f) {
        BakedFrame fr = base;
        const float k = 0.02f * static_cast<float>(f);
        for (BakedParticle& p : fr.particles) {
            p.x += k * std::sin(0.1f * p.y);
            p.y += k * std::cos(0.1f * p.x);
        }
        fr.time_us = 0.5f * static_cast<float>(f);
        a.frames.push_back(std::move(fr));
    }
    return a;
}

void BM_BakedPlayback(benchmark::State& s) {
    const bool is_3d = s.range(1) != 0;
    static const BakedAnimation anims[2] = {animation_50k(false), animation_50k(true)};
    auto app = std::make_unique<QuillmereApp>(bench_services());
    app->baked_animation = anims[is_3d ? 1 : 0];
    app->run_mode = RunMode::Playback;
    app->camera_2d = {{39.0f, 39.0f}, 9.0f};
    app->camera_3d = {{15, 15, 15}, 0.56f, 0.34f, 92, 42};
    const RenderSize3D size{1280, 720};
    std::size_t frame = 0;
    pool::run_with_workers(static_cast<int>(s.range(0)), [&] {
        refresh_view_texture_baked(*app, frame, size);
        for (auto _ : s) {
            frame = (frame + 1) % 120;
            benchmark::DoNotOptimize(refresh_view_texture_baked(*app, frame, size));
        }
    });
    s.counters["particles"] = static_cast<double>(app->baked_animation->frames[0].particles.size());
}
BENCHMARK(BM_BakedPlayback)
    ->ArgNames({"workers", "3d"})
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BakeFramesPerSecond(benchmark::State& s) {
    const bool is_3d = s.range(0) != 0;
    constexpr std::size_t FRAMES = 6;
    double frames = 0.0, seconds = 0.0;
    for (auto _ : s) {
        auto app = std::make_unique<QuillmereApp>(bench_services());
        app->load_preset(ScenarioPreset::HeatVsRhaArmor);
        app->set_sim_dimension(is_3d);
        app->bake_frames = FRAMES + 1;  // the first frame is the initial state
        app->start_bake(false);
        const auto t0 = std::chrono::steady_clock::now();
        BakeServices services;
        while (app->bake_job) {
            BakeHost host;
            host.bake_job = std::move(app->bake_job);
            app->bake_job.reset();
            host.dim_3d = is_3d;
            advance_bake(host, app->world_2d, app->world_3d, services);
            app->bake_job = std::move(host.bake_job);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames += FRAMES;
    }
    s.counters["bake_fps"] = frames / seconds;
}
BENCHMARK(BM_BakeFramesPerSecond)
    ->ArgNames({"3d"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
