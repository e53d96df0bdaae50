// The 2D view's instruments over the largest 2D preset at the Extreme
// resolution: a caliper across the whole world's diagonal, three witness
// gauges with their oscilloscope, flow vectors, the HUD, the colour bar and
// the probe of the pointer's particle, painted on a GUI context without a
// window. "Running" changes the world before every frame, as the solver
// does, so the caliper measures afresh each time (the first frame after a
// change); "Paused" leaves it, so the caliper's cached readout is reused.
// Goal: at most 2 ms a frame on 8 workers.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/common.hpp>

#include "app/quillmere_app.hpp"
#include "bench_app.hpp"
#include "common/pool.hpp"
#include "view/fonts.hpp"
#include "view/overlays2d.hpp"

namespace quilm {
namespace {

// The preset with the most 2D particles at the Extreme spacing.
ScenarioPreset largest_2d_preset() {
    static const ScenarioPreset largest = [] {
        QuillmereApp app(bench_app::services());
        app.resolution = ResolutionLevel::Extreme;
        ScenarioPreset best = ScenarioPreset::ALL[0];
        std::size_t most = 0;
        for (const ScenarioPreset p : ScenarioPreset::ALL) {
            app.load_preset(p);
            if (app.world_2d.size() > most) {
                most = app.world_2d.size();
                best = p;
            }
        }
        return best;
    }();
    return largest;
}

void overlays(benchmark::State& state, bool running) {
    const int workers = static_cast<int>(state.range(0));
    ImGuiContext* ctx = ImGui::CreateContext(&gui::system_font_atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1520, 920);
    io.DeltaTime = 1.0f / 60.0f;

    auto app = std::make_unique<QuillmereApp>(bench_app::services());
    app->resolution = ResolutionLevel::Extreme;
    app->load_preset(largest_2d_preset());
    app->launch();
    ContinuumWorld& w = app->world_2d;
    for (int k = 0; k < 12; ++k) {
        w.step(w.compute_cfl_dt());
        w.record_telemetry();
    }
    glm::vec2 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
    for (const glm::vec2 p : w.pos) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const std::size_t n = w.size();
    for (const std::size_t i : {n / 4, n / 2, 3 * n / 4}) app->gauge_bank.pin(w, i);
    app->gauge_bank.record_now(w);
    app->caliper = std::pair{lo, hi};
    app->show_flow_vectors = true;
    app->show_hud = true;
    app->vis_channel = VisChannel::ShockSpall;
    app->camera_2d = {(lo + hi) * 0.5f, 1100.0f / std::max(hi.x - lo.x, 1.0f)};

    OverlayFrame2D frame;
    frame.view.min = {358.0f, 48.0f};
    frame.view.max = {1520.0f, 894.0f};
    frame.view.mapping = view_mapping_2d(frame.view.min, frame.view.max, app->camera_2d);
    frame.hovered = true;
    frame.hover = frame.view.mapping.to_screen(w.pos[n / 3]);

    pool::run_with_workers(workers, [&] {
        for (auto _ : state) {
            if (running) ++w.revision;
            ImGui::NewFrame();
            draw_overlays_2d(*app, *ImGui::GetForegroundDrawList(), frame);
            ImGui::Render();
        }
    });
    state.counters["particles"] = static_cast<double>(n);
    state.counters["caliper_cm"] = static_cast<double>(app->caliper_cache.readout.length_cm);
    ImGui::DestroyContext(ctx);
}

void overlays_running(benchmark::State& state) {
    overlays(state, true);
}
void overlays_paused(benchmark::State& state) {
    overlays(state, false);
}

BENCHMARK(overlays_running)
    ->Name("BM_Overlays2D_Running")
    ->Arg(8)
    ->Arg(2)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(overlays_paused)
    ->Name("BM_Overlays2D_Paused")
    ->Arg(8)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
