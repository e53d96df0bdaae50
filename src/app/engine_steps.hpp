// The compute engines as the frame update and the single-step command see
// them: one batch call per dimension, present only while that engine is in
// use. Everything that steps a world in the application goes through
// run_batch, so the rule "a host-side step marks the world dirty" and the
// handling of a failing device live in one place. The batches are plain
// callables, not the engines themselves, so tests can stand a fake device
// in for a real one and watch what it is asked to upload.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/quillmere_app.hpp"

namespace quilm {

// A batch of `substeps` steps of dt (us) on a device. Whatever happens, the
// world comes back advanced by the whole batch: a device that fails gives
// way to the CPU for the batch and its fault text is returned.
using EngineBatch2D =
    std::function<std::optional<std::string>(ContinuumWorld&, std::size_t, float)>;
using EngineBatch3D =
    std::function<std::optional<std::string>(ContinuumWorld3D&, std::size_t, float)>;

struct EngineSteps {
    EngineBatch2D batch_2d;  // empty: the 2D world steps on the CPU
    EngineBatch3D batch_3d;  // empty: the 3D world steps on the CPU

    bool has(const ContinuumWorld&) const { return static_cast<bool>(batch_2d); }
    bool has(const ContinuumWorld3D&) const { return static_cast<bool>(batch_3d); }
};

// The application's own engines, as far as `use_gpu` lets them be used.
EngineSteps engine_steps_of(QuillmereApp& app);

// Advances `w` by `substeps` steps of dt on its dimension's engine when
// `steps` has one, else on the CPU. A device fault removes that engine from
// `steps` (the rest of the caller's work goes to the CPU) and is returned.
std::optional<std::string> run_batch(EngineSteps& steps, ContinuumWorld& w, std::size_t substeps,
                                     float dt);
std::optional<std::string> run_batch(EngineSteps& steps, ContinuumWorld3D& w, std::size_t substeps,
                                     float dt);

// Tells the user that the device failed and the run goes on on the CPU.
void report_device_fault(QuillmereApp& app, const std::string& fault, bool is_3d);

}  // namespace quilm
