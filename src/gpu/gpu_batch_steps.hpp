// The host side of a batch, written once for both engines: what goes up
// (only when the host changed the world or the resident count moved), the
// step parameters every program reads, the recorded command sequence, and
// what comes back (the particles, the clock, the telemetry cadence). The
// engines differ only in their records, their parameter block's gravity
// fields and the size of their gravity grid, which the callers pass in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "gpu/gpu_commands.hpp"
#include "gpu/gpu_import.hpp"
#include "gpu/gpu_step_batch.hpp"
#include "sim/telemetry.hpp"

namespace quilm::gpu_batch {

template <class Engine, class World>
GpuBatchResult device_fault(Engine& e, World& w, GpuBatchFault f) {
    // Nothing was read back: the world holds its state from before the
    // batch, and whatever steps it next must start from that.
    w.gpu_dirty = true;
    e.uploaded_count = 0;
    return {std::string(f.call) + ": " + vk_result_name(f.result)};
}

// `set_gravity(params, log)` writes the engine's gravity domain into the
// parameter block and the batch log.
template <class Params, class Engine, class World, class SetGravity>
GpuBatchResult step(Engine& e, World& w, std::size_t substeps, float dt,
                    std::uint32_t gravity_clear_groups, SetGravity&& set_gravity) {
    using Record = std::remove_pointer_t<decltype(e.staging_records())>;
    using Vec = typename decltype(w.grav_acc)::value_type;

    GpuBatchLog& log = e.last_batch;
    log = GpuBatchLog{};
    const std::size_t n = w.size();
    if (substeps == 0 || n == 0) return {};
    log.substeps = substeps;

    // Gravity switched off since the last batch: the device still holds the
    // old field, so the world goes up again with it zeroed.
    const bool gravity = w.self_gravity_on && w.self_gravity_g > 0.0f;
    if (!gravity && e.gravity_was_active) w.gpu_dirty = true;
    e.gravity_was_active = gravity;

    // Stepping only the first CAPACITY particles would freeze the rest
    // while the clock runs on; the whole world goes to the host instead.
    if (n > Engine::CAPACITY) {
        for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
        w.gpu_dirty = true;
        log.on_cpu = true;
        return {};
    }

    const bool upload = n != e.uploaded_count || w.gpu_dirty;
    if (upload) {
        if (gravity) {
            w.update_self_gravity();
        } else {
            std::fill(w.grav_acc.begin(), w.grav_acc.end(), Vec(0.0f));
        }
        pack_gpu_particles(w, std::span<Record>(e.staging_records(), n));
        w.gpu_dirty = false;
        e.uploaded_count = n;
    }
    log.uploaded = upload;
    log.resident = n;

    Params params{};
    params.particle_count = static_cast<std::uint32_t>(n);
    params.dt = dt;
    params.dx = w.dx;
    params.smoothing_length = w.smoothing_length;
    params.support_radius = w.support_radius;
    params.cell_size = w.cell_size;
    params.uniform_gravity = w.uniform_gravity;
    set_gravity(params, log);

    GpuBatchPlan<Params> plan;
    plan.params = params;
    plan.first_step_index = w.step_count;
    plan.substeps = substeps;
    plan.resident = n;
    plan.record_bytes = sizeof(Record);
    plan.upload = upload;
    plan.gravity = gravity;
    plan.gravity_clear_groups = gravity_clear_groups;
    if (GpuBatchFault f = run_gpu_batch(e, plan, log); f.call) return device_fault(e, w, f);

    import_gpu_particles(w, std::span<const Record>(e.staging_records(), n));
    w.last_dt = dt;
    w.time += static_cast<float>(substeps) * dt;
    ++w.revision;
    w.step_count += substeps;
    record_telemetry_on_cadence(w);
    return {};
}

// The batch on `engine` when there is one, else on the CPU; a device fault
// drops the engine and the CPU runs the batch from the state the world held
// before it.
template <class Engine, class World>
std::optional<std::string> step_world(std::unique_ptr<Engine>& engine, World& w,
                                      std::size_t substeps, float dt) {
    std::optional<std::string> fault;
    if (engine) {
        GpuBatchResult r = step_batch(*engine, w, substeps, dt);
        if (r.ok()) return std::nullopt;
        engine.reset();
        fault = std::move(r.device_fault);
    }
    // A host step changes the arrays behind any engine's back.
    w.gpu_dirty = true;
    for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
    return fault;
}

}  // namespace quilm::gpu_batch
