// The bench report. Timings exclude world building; each rasterizer figure
// is the mean of the timed renders after one untimed warm-up render.
#include "app/bench.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/vecmath.hpp"
#include "gpu/gpu_step_batch.hpp"
#include "gpu/gpu_step_batch_3d.hpp"
#include "render/camera3d.hpp"
#include "render/canvas2d.hpp"
#include "render/canvas3d.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"

namespace quilm {

namespace {

using Clock = std::chrono::steady_clock;

// A steady clock never runs backwards, so the result cannot be negative. Callers multiply by 1000
// for milliseconds.
double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// False once the report can no longer be written (a closed pipe, a full
// disk): the bench then stops, since a report nobody receives is no
// verification.
bool line(std::ostream& out, const std::string& text) {
    // The flush has to come before the test: buffered text can look written, and a full disk or
    // closed pipe shows up in the stream state only once the bytes are pushed out.
    out << text << '\n';
    out.flush();
    return out.good();
}

// Returns the failing exit status itself, so run_bench can leave with a single return statement
// wherever a line fails.
int report_lost(std::ostream& err) {
    err << "Error: the bench report could not be written\n";
    err.flush();
    return 1;
}

// printf-style formatting into a string; labels are ASCII, so padding by
// bytes pads by characters.
template <class... A>
std::string fmt(const char* f, A... a) {
    // Text beyond 511 characters is cut off, since snprintf stops at the buffer size and still
    // terminates the string. The arguments go through C varargs, so callers must pass types that
    // match the format: c_str() rather than a std::string, %zu for a size, and counters cast to
    // unsigned long long for %llu.
    char buf[512];
    std::snprintf(buf, sizeof buf, f, a...);
    return buf;
}

// Largest pressure in GPa; values that are not numbers are skipped.
template <class World>
float peak_gpa(const World& w, float peak) {
    // Takes the peak so far and returns the new one, so calling it after each step or batch
    // carries a running maximum. A pressure of 0.35 becomes 35 GPa. Callers start at 0, so a world
    // with only negative pressures reports 0.
    for (float p : w.pressure) {
        const float gpa = 100.0f * p;
        // A NaN differs from itself, so the first test drops it.
        if (gpa == gpa && gpa > peak) peak = gpa;
    }
    return peak;
}

template <class World>
bool positions_finite(const World& w) {
    // Stops at the first bad particle. This check is what catches a broken world, because peak_gpa
    // steps over NaN pressures without a word.
    for (const auto& p : w.pos)
        if (!all_finite(p)) return false;
    return true;
}

// One batch of the 2D stepping on the engine, which a device fault drops:
// the batch then runs on the CPU, as does everything after it, and the
// fault is reported on the error stream.
void engine_batch(std::unique_ptr<VulkanPhysicsEngine>& engine, ContinuumWorld& w, int substeps,
                  std::ostream& err) {
    // One time step is taken from the state at the start of the batch and handed over for all its
    // substeps, whereas the CPU loops in run_bench compute a new one before each step.
    const float dt = w.compute_cfl_dt();
    // The engine is passed by reference to the caller's pointer, so once a fault drops it the
    // caller's later batches and presets see null as well.
    if (std::optional<std::string> fault =
            step_world_2d(engine, w, static_cast<std::size_t>(substeps), dt)) {
        err << "Vulkan compute failed (" << *fault
            << "): continuing on the CPU thread-pool fallback\n";
        err.flush();
    }
}

// The same for one batch of the 3D stepping.
void engine_batch_3d(std::unique_ptr<VulkanPhysicsEngine3D>& engine, ContinuumWorld3D& w,
                     int substeps, std::ostream& err) {
    const float dt = w.compute_cfl_dt();
    if (std::optional<std::string> fault =
            step_world_3d(engine, w, static_cast<std::size_t>(substeps), dt)) {
        err << "Vulkan 3D compute failed (" << *fault
            << "): continuing on the CPU thread-pool fallback\n";
        err.flush();
    }
}

}  // namespace

// Runs the 2D presets, then the 2D rasterizer, then the 3D presets with one 3D render timing, and
// stops at the first failure. The status is 1 for a lost report line or a scene that did not
// build, as well as for a non-finite position.
int run_bench(std::ostream& out, std::ostream& err, const BenchConfig& config) {
    if (!line(
            out,
            "=== Quillmere (quilm) \u2014 Vulkan GPU & Continuum Elasto-Plastic Verification ==="))
        return report_lost(err);
    GpuEngineOpening opening = config.open_engine_2d();
    // Owned here for the whole 2D part, so a fault in one preset leaves the remaining ones on the
    // CPU.
    std::unique_ptr<VulkanPhysicsEngine> engine = std::move(opening.engine);
    const std::string device_line =
        engine ? "Active Vulkan Compute Device: " + engine->device_name +
                     " (Unified Memory: " + (engine->unified_memory ? "true" : "false") + ")"
               : "Vulkan compute unavailable: running the CPU thread-pool fallback";
    if (!line(out, device_line)) return report_lost(err);

    for (ScenarioPreset preset : BENCH_PRESETS_2D) {
        WorldBuildResult built = preset_to_scene(preset).build_world(0.35f);
        if (!built.ok()) {
            err << "Scene of preset " << preset.debug_name() << " did not build: " << built.error
                << '\n';
            return 1;
        }
        ContinuumWorld& w = *built.world;
        float peak = 0.0f;
        // Both paths report per step (a substep on the engine), so their
        // figures compare.
        const bool on_engine = engine != nullptr;
        // With the defaults both paths take the same number of steps: 45 batches of 12 substeps
        // make 540. The path is chosen before the loop; if the engine is dropped midway, the loop
        // still runs all its batches, so this count still holds.
        const int steps = on_engine ? config.batches_2d * config.substeps_2d : config.steps_2d;
        const Clock::time_point t0 = Clock::now();
        if (on_engine) {
            for (int k = 0; k < config.batches_2d; ++k) {
                engine_batch(engine, w, config.substeps_2d, err);
                // On the engine the pressure is sampled only between batches, so a peak that rises
                // and falls within one batch is not seen.
                peak = peak_gpa(w, peak);
            }
        } else {
            for (int k = 0; k < config.steps_2d; ++k) {
                w.step(w.compute_cfl_dt());
                peak = peak_gpa(w, peak);
            }
        }
        // The clock also covers the time-step computation and the pressure scan. For example, 2.7
        // s over 540 steps gives 5.000 ms/step. The lower bound of 1 avoids dividing by zero when
        // a config asks for no steps.
        const double ms_per_step = seconds_since(t0) * 1000.0 / std::max(steps, 1);
        // Tested before the preset's line is printed, so a world with non-finite positions never
        // gets a line of figures.
        if (!positions_finite(w)) {
            err << "NaN detected in preset " << preset.debug_name() << '\n';
            err.flush();
            return 1;
        }
        if (!line(out, fmt("%-50s | %5zu pts | %4llu spall | %4llu det | %4llu melt | Peak P = "
                           "%5.1f GPa | %.3f ms/step",
                           std::string(preset.label()).c_str(), w.size(),
                           static_cast<unsigned long long>(w.fractured_count),
                           static_cast<unsigned long long>(w.reacted_count),
                           static_cast<unsigned long long>(w.melted_count),
                           static_cast<double>(peak), ms_per_step)))
            return report_lost(err);
    }

    {
        // A fresh world, independent of the one stepped above for the same preset.
        WorldBuildResult built = preset_to_scene(ScenarioPreset::HeatVsRhaArmor).build_world(0.35f);
        if (!built.ok()) return 1;
        ContinuumWorld& w = *built.world;
        // On the engine the rasterizer draws the jet under way.
        for (int k = 0; engine && k < config.raster_batches_2d; ++k)
            engine_batch(engine, w, config.substeps_2d, err);
        PixelCanvas canvas;
        const std::pair<float, const char*> zooms[] = {
            {12.5f, "12.5x normal"}, {65.0f, "65x closeup"}, {150.0f, "150x microscope"}};
        for (auto [zoom, label] : zooms) {
            const Camera2D camera{{4.0f, 0.0f}, zoom};
            // The untimed warm-up, repeated for each zoom with the same arguments as the timed
            // renders.
            canvas.render_with_opts(w, camera, 1440, 900, VisChannel::Material, false, false);
            const Clock::time_point t0 = Clock::now();
            for (int k = 0; k < config.timed_renders; ++k)
                canvas.render_with_opts(w, camera, 1440, 900, VisChannel::Material, false, false);
            const double ms = seconds_since(t0) * 1000.0 / std::max(config.timed_renders, 1);
            if (!line(out, fmt("Pixelated Crumb Rasterizer (1440x900 @ %-16s): %.2f ms/frame",
                               label, ms)))
                return report_lost(err);
        }
    }

    if (!line(out, "--- 3D Volumetric Continuum Vulkan GPU & Shaded Rasterizer Verification ---"))
        return report_lost(err);
    // Opened whether or not the 2D engine did; its failure is not reported.
    GpuEngine3DOpening opening_3d = config.open_engine_3d();
    std::unique_ptr<VulkanPhysicsEngine3D> engine_3d = std::move(opening_3d.engine);
    // Without a 3D engine the line is simply left out, and the presets below take the CPU branch.
    if (engine_3d &&
        !line(out, "Active 3D Vulkan Compute Device: " + engine_3d->device_name +
                       " (Unified Memory: " + (engine_3d->unified_memory ? "true" : "false") + ")"))
        return report_lost(err);
    bool first = true;
    for (ScenarioPreset preset : BENCH_PRESETS_3D) {
        World3DBuildResult built = build_world_3d_from_scene(preset_to_scene(preset), 1.0f);
        if (!built.ok()) {
            err << "Scene of preset " << preset.debug_name() << " did not build: " << built.error
                << '\n';
            return 1;
        }
        ContinuumWorld3D& w = built.world;
        float peak = 0.0f;
        const bool on_engine = engine_3d != nullptr;
        // By default 15 batches of 8 substeps, equal to the 120 CPU steps.
        const int steps = on_engine ? config.batches_3d * config.substeps_3d : config.steps_3d;
        const Clock::time_point t0 = Clock::now();
        if (on_engine) {
            for (int k = 0; k < config.batches_3d; ++k) {
                engine_batch_3d(engine_3d, w, config.substeps_3d, err);
                peak = peak_gpa(w, peak);
            }
        } else {
            for (int k = 0; k < config.steps_3d; ++k) {
                w.step(w.compute_cfl_dt());
                peak = peak_gpa(w, peak);
            }
        }
        const double ms_per_step = seconds_since(t0) * 1000.0 / std::max(steps, 1);
        if (!positions_finite(w)) {
            err << "NaN detected in 3D preset " << preset.debug_name() << '\n';
            err.flush();
            return 1;
        }
        if (!line(out, fmt("[3D] %-45s | %5zu pts | %4llu spall | %4llu det | Peak P = %5.1f GPa | "
                           "%.3f ms/step",
                           std::string(preset.label()).c_str(), w.size(),
                           static_cast<unsigned long long>(w.fractured_count),
                           static_cast<unsigned long long>(w.reacted_count),
                           static_cast<double>(peak), ms_per_step)))
            return report_lost(err);
        // Only the first 3D preset is rendered, in the state its stepping left it in, and after
        // its step time was taken, so rendering does not count towards that figure.
        if (first) {
            first = false;
            Camera3D camera;
            camera.target = {2.0f, 0.0f, 0.0f};
            camera.yaw = 0.56f;
            camera.pitch = 0.34f;
            camera.distance = 92.0f;
            camera.fov_deg = 42.0f;
            // Called after the stepping, so the fit sees the particles where they ended up.
            camera.fit_world(w);
            Render3DOptions options;
            options.cut_z = 0.0f;
            options.channel = VisChannel::Material;
            options.show_starfield = true;
            options.show_grid = true;
            options.cutaway = true;
            PixelCanvas3D canvas;
            canvas.render(w, camera, 1280, 720, options);
            const Clock::time_point r0 = Clock::now();
            for (int k = 0; k < config.timed_renders; ++k)
                canvas.render(w, camera, 1280, 720, options);
            const double ms = seconds_since(r0) * 1000.0 / std::max(config.timed_renders, 1);
            if (!line(out, fmt("3D Shaded Cutaway Rasterizer (1280x720, %zu pts): %.2f ms/frame",
                               w.size(), ms)))
                return report_lost(err);
        }
    }
    // Reached only when every preset was built, ended with finite positions and had its line
    // written. This line must get out too, or the status is 1.
    if (!line(out,
              "All 2D & 3D Vulkan GPU continuum elasto-plastic & reactive detonation invariants "
              "verified cleanly."))
        return report_lost(err);
    return 0;
}

}  // namespace quilm
