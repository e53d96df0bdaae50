// The application's engine batches and the one stepping path; see
// engine_steps.hpp.
#include "app/engine_steps.hpp"

#include <utility>

#include "gpu/gpu_step_batch.hpp"

namespace quilm {
namespace {

template <class World, class Batch>
std::optional<std::string> run_batch_on(Batch& batch, World& w, std::size_t substeps, float dt) {
    if (batch) {
        std::optional<std::string> fault = batch(w, substeps, dt);
        // The engine is gone (the batch already finished on the CPU); the
        // caller's remaining steps must not ask for it again.
        if (fault) batch = nullptr;
        return fault;
    }
    // The arrays change behind any engine's back.
    w.gpu_dirty = true;
    for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
    return std::nullopt;
}

}  // namespace

EngineSteps engine_steps_of(QuillmereApp& app) {
    EngineSteps s;
    if (!app.use_gpu) return s;
    if (app.gpu_2d) {
        // A device fault drops the engine inside, so the next frame finds
        // none and stays on the CPU.
        s.batch_2d = [&app](ContinuumWorld& w, std::size_t n, float dt) {
            return step_world_2d(app.gpu_2d, w, n, dt);
        };
    }
    // The 3D compute engine's batch joins here once the application holds
    // one, with the same contract as the 2D one:
    //   if (app.gpu_3d) s.batch_3d = [&app](ContinuumWorld3D& w, std::size_t n,
    //       float dt) { return step_world_3d(app.gpu_3d, w, n, dt); };
    // Until then the 3D world steps on the CPU (run_batch marks it dirty).
    return s;
}

std::optional<std::string> run_batch(EngineSteps& steps, ContinuumWorld& w, std::size_t substeps,
                                     float dt) {
    return run_batch_on(steps.batch_2d, w, substeps, dt);
}

std::optional<std::string> run_batch(EngineSteps& steps, ContinuumWorld3D& w, std::size_t substeps,
                                     float dt) {
    return run_batch_on(steps.batch_3d, w, substeps, dt);
}

void report_device_fault(QuillmereApp& app, const std::string& fault, bool is_3d) {
    // The top bar says why the 2D run is on the CPU, whether the engine
    // never opened or failed later.
    if (!is_3d) app.gpu_error = fault;
    app.set_toast("Vulkan compute failed (" + fault +
                  "): continuing on the CPU thread-pool fallback");
}

}  // namespace quilm
