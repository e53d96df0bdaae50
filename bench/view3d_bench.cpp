// Whole GUI frames of the 3D view on a GUI context without a window, in
// the default 1520 x 920 window (the view takes what the panels leave):
//
// - BM_GuiFrame3D: the two 3D presets the headless report steps, staged (no
//   physics), with the render key cleared every frame so each frame renders
//   the world at the view's size, draws the overlays (the probe's ray pick
//   under a pointer over the view's centre included) and uploads the
//   texture. The camera is framed on the world (outside), at 10 cm from its
//   centre of mass (inside) or one radius of gyration from it (grazing,
//   the eye at the edge of the matter). Goal: at most 16 ms on 8 workers.
// - BM_GuiFrame3DPhysics: the same presets launched and running, each
//   frame with its live steps, on the CPU path and on the machine's Vulkan
//   device (Mesa's CPU driver where there is no GPU, which the program
//   uses only with QUILM_VULKAN_CPU=1 set); the physics share of a frame is
//   the physics_ms counter.
//
// The sink copies each image as a driver would take it; the GPU's own share
// of drawing the frame is not in the figures.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_steps.hpp"
#include "app/quillmere_app.hpp"
#include "bench_app.hpp"
#include "common/pool.hpp"
#include "panels/window_frame.hpp"
#include "sim/particles.hpp"
#include "view/fonts.hpp"

namespace quilm {
namespace {

// The pointer over the central view, so the probe picks along a ray each
// frame.
void point_at_view_centre() {
    ImGui::GetIO().MousePos = ImVec2(358.0f + 1162.0f * 0.5f, 48.0f + 846.0f * 0.5f);
}

std::unique_ptr<QuillmereApp> app_with(std::shared_ptr<bench_app::UploadClock> uploads,
                                       bool vulkan) {
    return std::make_unique<QuillmereApp>(bench_app::services_uploading_into(uploads, vulkan));
}

ScenarioPreset preset_of(std::int64_t code) {
    return code == 0 ? ScenarioPreset::HeatVsRhaArmor : ScenarioPreset::PlanetaryImpact;
}

// Centre of mass and radius of gyration of the solid matter.
std::pair<glm::vec3, float> mass_frame(const ContinuumWorld3D& w) {
    double m = 0.0;
    glm::dvec3 s{0.0};
    for (std::size_t i = 0; i < w.size(); ++i) {
        m += w.mass[i];
        s += static_cast<double>(w.mass[i]) * glm::dvec3(w.pos[i]);
    }
    const glm::dvec3 c = s / m;
    double spread = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const glm::dvec3 d = glm::dvec3(w.pos[i]) - c;
        spread += w.mass[i] * (d.x * d.x + d.y * d.y + d.z * d.z);
    }
    return {glm::vec3(c), static_cast<float>(std::sqrt(spread / m))};
}

void gui_frame_3d(benchmark::State& state) {
    const ScenarioPreset preset = preset_of(state.range(0));
    const int camera = static_cast<int>(state.range(1));
    const int workers = static_cast<int>(state.range(2));
    const bench_app::GuiContext gui;
    point_at_view_centre();
    auto uploads = std::make_shared<bench_app::UploadClock>();
    auto app = app_with(uploads, false);
    app->load_preset(preset);
    app->set_sim_dimension(true);
    const auto [centre, radius] = mass_frame(app->world_3d);
    if (camera == 1) {
        app->camera_3d.target = centre;
        app->camera_3d.distance = 10.0f;
    } else if (camera == 2) {
        app->camera_3d.target = centre;
        app->camera_3d.distance = radius;
    }
    app->toast.reset();

    EngineSteps cpu;
    const FrameInput none;
    double render_ms = 0.0;
    pool::run_with_workers(workers, [&] {
        // One frame to lay the panels out and warm the canvas.
        ImGui::NewFrame();
        update(*app, none, cpu);
        ImGui::Render();
        uploads->ms = 0.0;
        uploads->uploads = 0;
        for (auto _ : state) {
            app->render_key_3d.reset();
            const float before = app->render_ms_ema;
            ImGui::NewFrame();
            update(*app, none, cpu);
            ImGui::Render();
            render_ms += (app->render_ms_ema - 0.85 * before) / 0.15;
        }
    });
    const double n = static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(app->world_3d.size());
    state.counters["image_px"] =
        static_cast<double>(app->canvas_3d.width) * static_cast<double>(app->canvas_3d.height);
    state.counters["render_ms"] = render_ms / n;
    state.counters["upload_ms"] = uploads->ms / n;
    state.counters["uploads/frame"] = uploads->uploads / n;
}

BENCHMARK(gui_frame_3d)
    ->Name("BM_GuiFrame3D")
    ->ArgNames({"preset", "camera", "workers"})  // preset 0 HEAT, 1 planetary; camera 0
                                                 // outside, 1 inside, 2 grazing
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void gui_frame_3d_physics(benchmark::State& state) {
    const ScenarioPreset preset = preset_of(state.range(0));
    const bool vulkan = state.range(1) == 1;
    const bench_app::GuiContext gui;
    point_at_view_centre();
    auto uploads = std::make_shared<bench_app::UploadClock>();
    auto app = app_with(uploads, vulkan);
    if (vulkan && !app->gpu_3d) {
        state.SkipWithError(("no Vulkan compute device: " + app->gpu_error.value_or("?")).c_str());
        return;
    }
    app->load_preset(preset);
    app->set_sim_dimension(true);
    app->launch();
    EngineSteps engines = engine_steps_of(*app);
    const FrameInput none;
    double physics_ms = 0.0, render_ms = 0.0;
    std::uint64_t steps_before = 0;
    pool::run_with_workers(8, [&] {
        steps_before = app->world_3d.step_count;
        for (auto _ : state) {
            const float physics_before = app->physics_ms_ema, render_before = app->render_ms_ema;
            ImGui::NewFrame();
            update(*app, none, engines);
            ImGui::Render();
            physics_ms += (app->physics_ms_ema - 0.85 * physics_before) / 0.15;
            render_ms += (app->render_ms_ema - 0.85 * render_before) / 0.15;
        }
    });
    const double n = static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(app->world_3d.size());
    state.counters["physics_ms"] = physics_ms / n;
    state.counters["render_ms"] = render_ms / n;
    const double steps = static_cast<double>(app->world_3d.step_count - steps_before) / n;
    state.counters["steps/frame"] = steps;
    // The CPU path fits its steps to the frame's budget, the device runs
    // them all: per step is the figure that compares.
    state.counters["physics_ms/step"] = steps > 0 ? physics_ms / n / steps : 0.0;
    state.SetLabel(vulkan ? app->gpu_3d->device_name : "CPU path");
}

// A second of frames on the CPU path: the run evolves as it would on
// screen. The CPU Vulkan driver is far slower, so it runs a few frames.
BENCHMARK(gui_frame_3d_physics)
    ->Name("BM_GuiFrame3DPhysics")
    ->ArgNames({"preset", "vulkan"})
    ->ArgsProduct({{0, 1}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(gui_frame_3d_physics)
    ->Name("BM_GuiFrame3DPhysics")
    ->ArgNames({"preset", "vulkan"})
    ->ArgsProduct({{0, 1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
}  // namespace quilm
