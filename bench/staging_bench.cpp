// Staging frames of the 2D view on the staged preset whose trajectory
// preview costs most, EfpVsSpacedArmor at the Extreme resolution (four
// bodies, 1.2 to 1.8 ms a prediction; every other preset predicts in less,
// the gravity presets in well under 0.3 ms because their bodies meet
// early). Each frame is the central view exactly as the window draws it,
// on a GUI context without a window: the pointer step, the picture (its
// render and upload when the render key changed), the staging gizmos with
// a sling being aimed under the pointer, and the instruments over them.
//
// - Steady: nothing changes; the prediction and the picture are reused.
// - Panning: the camera moves a hundredth of a point each frame, so the
//   picture is rendered afresh each time while the prediction is reused.
//   Goal: at most 4 ms a frame on 8 workers.
// - Dragging: a body moves each frame as a drag moves it, so the staging
//   world is rebuilt, the prediction runs again and the picture is
//   rendered. Goal: at most 16 ms a frame on 8 workers.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/quillmere_app.hpp"
#include "bench_app.hpp"
#include "common/pool.hpp"
#include "panels/panel_window.hpp"
#include "panels/side_panel.hpp"
#include "view/fonts.hpp"
#include "view/view2d.hpp"

namespace quilm {
namespace {

constexpr float DISPLAY_W = 1520, DISPLAY_H = 920;
constexpr ScenarioPreset HEAVIEST_PRESET = ScenarioPreset::EfpVsSpacedArmor;

enum class Change { None, Camera, Body };

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void staging_frame(benchmark::State& state, Change change) {
    const int workers = static_cast<int>(state.range(0));
    const bench_app::GuiContext gui(ImVec2(DISPLAY_W, DISPLAY_H));
    auto app = std::make_unique<QuillmereApp>(bench_app::services());
    app->resolution = ResolutionLevel::Extreme;
    app->load_preset(HEAVIEST_PRESET);
    app->fit_camera_to_world();
    app->gauge_bank.pin(app->world_2d, app->world_2d.size() / 2);

    const PanelRect central =
        layout_rects({DISPLAY_W, DISPLAY_H}, SIDE_PANEL_DEFAULT_WIDTH, 0.0f).central;
    const glm::vec2 middle = (central.min + central.max) * 0.5f;
    // A sling drawn from the middle of the view to the pointer, 120 points
    // up and to the left.
    const glm::vec2 pointer = middle - glm::vec2(120.0f, 120.0f);
    ImGui::GetIO().MousePos = ImVec2(pointer.x, pointer.y);
    const auto frame = [&] {
        ImGui::NewFrame();
        begin_panel("##central", central, {CENTRAL_FILL, CENTRAL_FILL, 0.0f, {0.0f, 0.0f}});
        draw_viewport(*app);
        ImGui::End();
        ImGui::Render();
    };
    frame();  // the toolkit learns where the view is, so it is hovered
    const ViewMapping2D m = view_mapping_2d(central.min, central.max, app->camera_2d);
    app->interaction = gesture::Sling{m.to_world(middle), true};
    frame();

    double rebuild_ms = 0.0, render_ms = 0.0;
    const std::uint64_t runs_before = app->staging_preview.runs;
    float side = 1.0f;
    pool::run_with_workers(workers, [&] {
        for (auto _ : state) {
            side = -side;
            if (change == Change::Camera)
                app->camera_2d.pan.x += side * 0.01f / app->camera_2d.zoom;
            if (change == Change::Body) {
                // A drag frame: the body moves and the staging world follows.
                ProjectileSpec& p = app->scene.projectiles.front();
                p.y += side * 0.05f;
                const auto t0 = std::chrono::steady_clock::now();
                app->rebuild_staging_world();
                rebuild_ms += ms_since(t0);
            }
            const float render_before = app->render_ms_ema;
            frame();
            // The average takes 0.15 of a frame's render time, when it renders.
            if (app->render_ms_ema != render_before)
                render_ms += (app->render_ms_ema - 0.85 * render_before) / 0.15;
        }
    });
    const double n = static_cast<double>(state.iterations());
    state.counters["particles"] = static_cast<double>(app->world_2d.size());
    state.counters["predictions/frame"] =
        static_cast<double>(app->staging_preview.runs - runs_before) / n;
    state.counters["rebuild_ms"] = rebuild_ms / n;
    // What the last frame drew, to see that the gizmos and the preview are in.
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["aiming"] = app->interaction ? 1.0 : 0.0;
    state.counters["render_ms"] = render_ms / n;

    // The prediction alone, for the record.
    const auto t0 = std::chrono::steady_clock::now();
    constexpr int PREDICTIONS = 20;
    for (int k = 0; k < PREDICTIONS; ++k) {
        benchmark::DoNotOptimize(
            app->scene.predict_staging_trajectories_with_dx(spacing_2d(app->resolution)));
    }
    state.counters["predict_ms"] = ms_since(t0) / PREDICTIONS;
}

void staging_steady(benchmark::State& state) {
    staging_frame(state, Change::None);
}
void staging_panning(benchmark::State& state) {
    staging_frame(state, Change::Camera);
}
void staging_dragging(benchmark::State& state) {
    staging_frame(state, Change::Body);
}

BENCHMARK(staging_steady)
    ->Name("BM_StagingFrame_Steady")
    ->Arg(8)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(staging_panning)
    ->Name("BM_StagingFrame_Panning")
    ->Arg(8)
    ->Arg(2)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(staging_dragging)
    ->Name("BM_StagingFrame_Dragging")
    ->Arg(8)
    ->Arg(2)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilm
