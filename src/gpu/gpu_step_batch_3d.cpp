// The 3D batch step (gpu_step_batch_3d.hpp): the same plan as the 2D one,
// recorded by the shared command sequence (gpu_commands.hpp), with the 3D
// push constants, records and gravity grid.
#include "gpu/gpu_step_batch_3d.hpp"

#include <algorithm>
#include <span>

#include "gpu/gpu_commands.hpp"
#include "gpu/gpu_import.hpp"
#include "sim/telemetry.hpp"

namespace quilm {

namespace {

constexpr std::uint32_t GRAVITY_CLEAR_GROUPS_3D = GPU_GRAVITY_SLOTS_3D / GPU_WORKGROUP_SIZE;
static_assert(GRAVITY_CLEAR_GROUPS_3D == 32);

GpuBatchResult device_fault(VulkanPhysicsEngine3D& e, ContinuumWorld3D& w, GpuBatchFault f) {
    // Nothing was read back: the world holds its state from before the
    // batch, and whatever steps it next must start from that.
    w.gpu_dirty = true;
    e.uploaded_count = 0;
    return {std::string(f.call) + ": " + vk_result_name(f.result)};
}

}  // namespace

GpuBatchResult step_batch(VulkanPhysicsEngine3D& e, ContinuumWorld3D& w, std::size_t substeps,
                          float dt) {
    GpuBatchLog& log = e.last_batch;
    log = GpuBatchLog{};
    const std::size_t n = w.size();
    if (substeps == 0 || n == 0) return {};
    log.substeps = substeps;

    const bool gravity = w.self_gravity_on && w.self_gravity_g > 0.0f;
    if (!gravity && e.gravity_was_active) w.gpu_dirty = true;
    e.gravity_was_active = gravity;

    // Stepping only the first CAPACITY particles would freeze the rest
    // while the clock runs on; the whole world goes to the host instead.
    if (n > VulkanPhysicsEngine3D::CAPACITY) {
        for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
        w.gpu_dirty = true;
        log.on_cpu = true;
        return {};
    }

    const std::size_t m = n;
    const bool upload = m != e.uploaded_count || w.gpu_dirty;
    if (upload) {
        if (gravity) {
            w.update_self_gravity();
        } else {
            std::fill(w.grav_acc.begin(), w.grav_acc.end(), glm::vec3(0.0f));
        }
        pack_gpu_particles(w, std::span<GpuParticle3D>(e.staging_records(), m));
        w.gpu_dirty = false;
        e.uploaded_count = m;
    }
    log.uploaded = upload;
    log.resident = m;

    GpuStepParams3D params{};
    params.particle_count = static_cast<std::uint32_t>(m);
    params.dt = dt;
    params.dx = w.dx;
    params.smoothing_length = w.smoothing_length;
    params.support_radius = w.support_radius;
    params.cell_size = w.cell_size;
    params.uniform_gravity = w.uniform_gravity;
    // The host's own cube, so device and host lump mass into the same cells.
    const GravityDomain dom = w.gravity_domain_params();
    params.gravity_domain[0] = dom.origin_x;
    params.gravity_domain[1] = dom.origin_y;
    params.gravity_domain[2] = dom.origin_z;
    params.gravity_domain[3] = dom.size;
    params.gravity_params[0] = dom.g;
    std::copy(params.gravity_domain, params.gravity_domain + 4, log.gravity_domain);

    GpuBatchPlan<GpuStepParams3D> plan;
    plan.params = params;
    plan.first_step_index = w.step_count;
    plan.substeps = substeps;
    plan.resident = m;
    plan.record_bytes = sizeof(GpuParticle3D);
    plan.upload = upload;
    plan.gravity = gravity;
    plan.gravity_clear_groups = GRAVITY_CLEAR_GROUPS_3D;
    if (GpuBatchFault f = run_gpu_batch(e, plan, log); f.call) return device_fault(e, w, f);

    import_gpu_particles(w, std::span<const GpuParticle3D>(e.staging_records(), m));
    w.last_dt = dt;
    w.time += static_cast<float>(substeps) * dt;
    ++w.revision;
    w.step_count += substeps;
    record_telemetry_on_cadence(w);
    return {};
}

std::optional<std::string> step_world_3d(std::unique_ptr<VulkanPhysicsEngine3D>& engine,
                                         ContinuumWorld3D& w, std::size_t substeps, float dt) {
    std::optional<std::string> fault;
    if (engine) {
        GpuBatchResult r = step_batch(*engine, w, substeps, dt);
        if (r.ok()) return std::nullopt;
        engine.reset();
        fault = std::move(r.device_fault);
    }
    w.gpu_dirty = true;
    for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
    return fault;
}

}  // namespace quilm
