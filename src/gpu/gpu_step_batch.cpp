// The 2D batch step (gpu_step_batch.hpp). Passes of one substep follow the
// CPU step's phases: predictor with the hash insertion and the equation of
// state, self-gravity on its cadence, pair forces, integration with the
// spin, then the contact work at the kicked velocities. Every pass sees the
// previous one's writes through a global barrier, and nothing runs on the
// host between substeps.
#include "gpu/gpu_step_batch.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "common/numeric.hpp"
#include "gpu/gpu_commands.hpp"
#include "gpu/gpu_import.hpp"
#include "sim/telemetry.hpp"

namespace quilm {

namespace {

constexpr std::uint32_t GRAVITY_CLEAR_GROUPS = GPU_GRAVITY_SLOTS_2D / GPU_WORKGROUP_SIZE;

GpuBatchResult device_fault(VulkanPhysicsEngine& e, ContinuumWorld& w, GpuBatchFault f) {
    // Nothing was read back: the world holds its state from before the
    // batch, and whatever steps it next must start from that.
    w.gpu_dirty = true;
    e.uploaded_count = 0;
    return {std::string(f.call) + ": " + vk_result_name(f.result)};
}

}  // namespace

std::array<float, 4> gravity_domain_2d(const ContinuumWorld& w) {
    if (!(w.self_gravity_on && w.self_gravity_g > 0.0f)) return {0.0f, 0.0f, 100.0f, 0.0f};
    const float g = w.self_gravity_g;
    const std::size_t n = w.size();
    const std::size_t stride = std::max<std::size_t>(n / 2048, 1);
    float m_sum = 0.0f;
    glm::vec2 s(0.0f);
    // Matter the grid leaves out (a broken position or mass) must not move
    // the domain either.
    auto sampled = [&](std::size_t i) {
        return std::isfinite(w.pos[i].x) && std::isfinite(w.pos[i].y) && std::isfinite(w.mass[i]);
    };
    for (std::size_t i = 0; i < n; i += stride) {
        if (!sampled(i)) continue;
        m_sum += w.mass[i];
        s += w.mass[i] * w.pos[i];
    }
    if (!(m_sum > 0.0f)) return {-50.0f, -50.0f, 100.0f, g};
    const glm::vec2 c = s / m_sum;
    float r2 = 0.0f;
    for (std::size_t i = 0; i < n; i += stride) {
        if (!sampled(i)) continue;
        const glm::vec2 d = w.pos[i] - c;
        r2 += w.mass[i] * (d.x * d.x + d.y * d.y);
    }
    r2 /= m_sum;
    const float u = clampf(3.4f * std::sqrt(r2), 28.0f, 600.0f);
    return {c.x - u, c.y - u, 2.0f * u, g};
}

GpuBatchResult step_batch(VulkanPhysicsEngine& e, ContinuumWorld& w, std::size_t substeps,
                          float dt) {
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

    if (n > VulkanPhysicsEngine::CAPACITY) {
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
            std::fill(w.grav_acc.begin(), w.grav_acc.end(), glm::vec2(0.0f));
        }
        pack_gpu_particles(w, std::span<GpuParticle>(e.staging_records(), m));
        w.gpu_dirty = false;
        e.uploaded_count = m;
    }
    log.uploaded = upload;
    log.resident = m;

    GpuStepParams params{};
    params.particle_count = static_cast<std::uint32_t>(m);
    params.dt = dt;
    params.dx = w.dx;
    params.smoothing_length = w.smoothing_length;
    params.support_radius = w.support_radius;
    params.cell_size = w.cell_size;
    params.uniform_gravity = w.uniform_gravity;
    const std::array<float, 4> domain = gravity_domain_2d(w);
    std::copy(domain.begin(), domain.end(), params.gravity_domain);
    std::copy(domain.begin(), domain.end(), log.gravity_domain);

    GpuBatchPlan<GpuStepParams> plan;
    plan.params = params;
    plan.first_step_index = w.step_count;
    plan.substeps = substeps;
    plan.resident = m;
    plan.record_bytes = sizeof(GpuParticle);
    plan.upload = upload;
    plan.gravity = gravity;
    plan.gravity_clear_groups = GRAVITY_CLEAR_GROUPS;
    if (GpuBatchFault f = run_gpu_batch(e, plan, log); f.call) return device_fault(e, w, f);

    import_gpu_particles(w, std::span<const GpuParticle>(e.staging_records(), m));
    w.last_dt = dt;
    w.time += static_cast<float>(substeps) * dt;
    ++w.revision;
    w.step_count += substeps;
    record_telemetry_on_cadence(w);
    return {};
}

std::optional<std::string> step_world_2d(std::unique_ptr<VulkanPhysicsEngine>& engine,
                                         ContinuumWorld& w, std::size_t substeps, float dt) {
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

}  // namespace quilm
