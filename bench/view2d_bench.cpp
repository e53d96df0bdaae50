// One whole GUI frame of the application while a preset runs in the 2D
// view on the CPU path: the update loop with its live steps, the 2D render
// at the view's size in the default 1520 x 920 window (the view fills it
// until the panels take their sides) and the texture upload, on a GUI
// context without a window. The sink copies each image as a driver would
// take it; the GPU's own share of drawing the frame is not in the figure.
// BM_GuiFrame2D_HeatVsRha runs the HEAT preset at 8 and 2 workers;
// BM_GuiFrame2D every preset of the headless report at 8 workers. Goal: at
// most 16 ms a frame on 8 workers. BM_ViewRender2D times the 2D render
// alone, of the view each preset shows after half a second of frames, on
// one worker and on eight: the render_ms share of a frame without the
// physics around it, steady enough to compare renderer changes.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bench.hpp"
#include "app/engine_steps.hpp"
#include "app/quillmere_app.hpp"
#include "bench_app.hpp"
#include "common/pool.hpp"
#include "panels/window_frame.hpp"
#include "view/fonts.hpp"
#include "view/view2d_render.hpp"

namespace quilm {
namespace {

void gui_frame_2d(benchmark::State& state, ScenarioPreset preset, int workers) {
    const bench_app::GuiContext gui;
    auto uploads = std::make_shared<bench_app::UploadClock>();
    auto app = std::make_unique<QuillmereApp>(bench_app::services_uploading_into(uploads));
    app->load_preset(preset);
    app->launch();

    EngineSteps cpu;
    const FrameInput none;
    double render_ms = 0.0, physics_ms = 0.0;
    const std::uint64_t steps_before = app->world_2d.step_count;
    pool::run_with_workers(workers, [&] {
        for (auto _ : state) {
            const float render_before = app->render_ms_ema, physics_before = app->physics_ms_ema;
            ImGui::NewFrame();
            update(*app, none, cpu);
            ImGui::Render();
            // Each frame adds 0.15 of its own milliseconds to the averages.
            render_ms += (app->render_ms_ema - 0.85 * render_before) / 0.15;
            physics_ms += (app->physics_ms_ema - 0.85 * physics_before) / 0.15;
        }
    });
    const double n = static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(app->world_2d.size());
    state.counters["image_px"] =
        static_cast<double>(app->canvas_2d.width) * static_cast<double>(app->canvas_2d.height);
    state.counters["render_ms"] = render_ms / n;
    state.counters["physics_ms"] = physics_ms / n;
    state.counters["upload_ms"] = uploads->ms / n;
    state.counters["uploads/frame"] = uploads->uploads / n;
    state.counters["steps/frame"] =
        static_cast<double>(app->world_2d.step_count - steps_before) / n;
}

void gui_frame_heat(benchmark::State& state) {
    gui_frame_2d(state, ScenarioPreset::HeatVsRhaArmor, static_cast<int>(state.range(0)));
}

void gui_frame_preset(benchmark::State& state) {
    const ScenarioPreset preset = BENCH_PRESETS_2D[state.range(0)];
    state.SetLabel(std::string(preset.label()));
    gui_frame_2d(state, preset, 8);
}

void view_render_preset(benchmark::State& state) {
    const ScenarioPreset preset = BENCH_PRESETS_2D[state.range(0)];
    const int workers = static_cast<int>(state.range(1));
    const bench_app::GuiContext gui;
    auto app = std::make_unique<QuillmereApp>(bench_app::services());
    app->load_preset(preset);
    app->launch();
    EngineSteps cpu;
    const FrameInput none;
    pool::run_with_workers(8, [&] {
        for (int k = 0; k < 30; ++k) {
            ImGui::NewFrame();
            update(*app, none, cpu);
            ImGui::Render();
        }
    });
    PixelCanvas& canvas = app->canvas_2d;
    const std::uint32_t w = canvas.width, h = canvas.height;
    const bool trails = motion_trails_on(*app);
    pool::run_with_workers(workers, [&] {
        for (auto _ : state) {
            canvas.render_with_opts(app->world_2d, app->camera_2d, w, h, app->vis_channel, trails,
                                    app->show_starfield);
            benchmark::DoNotOptimize(canvas.pixels.data());
        }
    });
    state.counters["image_px"] = static_cast<double>(w) * static_cast<double>(h);
    state.counters["drawn"] = static_cast<double>(canvas.staged.size());
    state.SetLabel(std::string(preset.label()));
}

// A second of frames: the run evolves as it would on screen.
BENCHMARK(gui_frame_heat)
    ->Name("BM_GuiFrame2D_HeatVsRha")
    ->Arg(8)
    ->Arg(2)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(gui_frame_preset)
    ->Name("BM_GuiFrame2D")
    ->DenseRange(0, std::size(BENCH_PRESETS_2D) - 1)
    ->ArgName("preset")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(view_render_preset)
    ->Name("BM_ViewRender2D")
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(BENCH_PRESETS_2D) - 1, 1), {1, 8}})
    ->ArgNames({"preset", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
