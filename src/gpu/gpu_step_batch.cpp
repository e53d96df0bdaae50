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
#include "gpu/gpu_import.hpp"
#include "sim/telemetry.hpp"

namespace quilm {

namespace {

constexpr std::uint32_t HASH_CLEAR_GROUPS = GPU_HASH_BUCKETS / GPU_WORKGROUP_SIZE;
constexpr std::uint32_t GRAVITY_CLEAR_GROUPS = GPU_GRAVITY_SLOTS_2D / GPU_WORKGROUP_SIZE;
// Self-gravity is recomputed on every eighth substep of a batch.
constexpr std::size_t GRAVITY_CADENCE = 8;

void memory_barrier(const VulkanFunctions& vk, VkCommandBuffer cb, VkPipelineStageFlags from,
                    VkPipelineStageFlags to, VkAccessFlags written, VkAccessFlags used) {
    auto b = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    b.srcAccessMask = written;
    b.dstAccessMask = used;
    vk.vkCmdPipelineBarrier(cb, from, to, 0, 1, &b, 0, nullptr, 0, nullptr);
}

void compute_barrier(const VulkanFunctions& vk, VkCommandBuffer cb) {
    memory_barrier(vk, cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                   VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                   VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
}

void dispatch(const VulkanPhysicsEngine& e, ComputePass pass, std::uint32_t groups) {
    e.vk.vkCmdBindPipeline(e.command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, e.pipelines[pass]);
    e.vk.vkCmdDispatch(e.command_buffer, groups, 1, 1);
}

GpuBatchResult device_fault(VulkanPhysicsEngine& e, ContinuumWorld& w, const char* call,
                            VkResult r) {
    // Nothing was read back: the world holds its state from before the
    // batch, and whatever steps it next must start from that.
    w.gpu_dirty = true;
    e.uploaded_count = 0;
    return {std::string(call) + ": " + vk_result_name(r)};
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

    const VulkanFunctions& vk = e.vk;
    const VkCommandBuffer cb = e.command_buffer;
    if (VkResult r = vk.vkResetCommandBuffer(cb, 0); r != VK_SUCCESS)
        return device_fault(e, w, "reset_command_buffer", r);
    auto begin = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (VkResult r = vk.vkBeginCommandBuffer(cb, &begin); r != VK_SUCCESS)
        return device_fault(e, w, "begin_command_buffer", r);

    const VkBufferCopy records{0, 0, m * sizeof(GpuParticle)};
    const VkBuffer particles = e.buffers[GPU_PARTICLE_BUFFER].buffer;
    const VkBuffer staging = e.buffers[GPU_STAGING_BUFFER].buffer;
    if (upload) {
        vk.vkCmdCopyBuffer(cb, staging, particles, 1, &records);
        memory_barrier(vk, cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                       VK_ACCESS_TRANSFER_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    }
    vk.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, e.pipeline_layout, 0, 1,
                               &e.descriptor_set, 0, nullptr);
    const auto groups =
        static_cast<std::uint32_t>((m + GPU_WORKGROUP_SIZE - 1) / GPU_WORKGROUP_SIZE);
    for (std::size_t i = 0; i < substeps; ++i) {
        const std::uint64_t index = w.step_count + i;
        params.step_index = index > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index);
        vk.vkCmdPushConstants(cb, e.pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof params,
                              &params);
        dispatch(e, PASS_GRID_CLEAR, HASH_CLEAR_GROUPS);
        compute_barrier(vk, cb);
        dispatch(e, PASS_PREDICT, groups);
        compute_barrier(vk, cb);
        if (gravity && i % GRAVITY_CADENCE == 0) {
            dispatch(e, PASS_GRAVITY_CLEAR, GRAVITY_CLEAR_GROUPS);
            compute_barrier(vk, cb);
            dispatch(e, PASS_GRAVITY_DEPOSIT, groups);
            compute_barrier(vk, cb);
            dispatch(e, PASS_GRAVITY_APPLY, groups);
            compute_barrier(vk, cb);
            if (i < 64) log.gravity_mask |= std::uint64_t{1} << i;
            ++log.gravity_substeps;
        }
        dispatch(e, PASS_FORCE, groups);
        compute_barrier(vk, cb);
        dispatch(e, PASS_INTEGRATE, groups);
        compute_barrier(vk, cb);
        dispatch(e, PASS_CONTACT_WORK, groups);
        if (i + 1 < substeps) compute_barrier(vk, cb);
    }
    memory_barrier(vk, cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vk.vkCmdCopyBuffer(cb, particles, staging, 1, &records);
    memory_barrier(vk, cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                   VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT);
    if (VkResult r = vk.vkEndCommandBuffer(cb); r != VK_SUCCESS)
        return device_fault(e, w, "end_command_buffer", r);

    if (VkResult r = vk.vkResetFences(e.device, 1, &e.fence); r != VK_SUCCESS)
        return device_fault(e, w, "reset_fences", r);
    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    if (VkResult r = vk.vkQueueSubmit(e.queue, 1, &submit, e.fence); r != VK_SUCCESS)
        return device_fault(e, w, "vkQueueSubmit", r);
    if (VkResult r = vk.vkWaitForFences(e.device, 1, &e.fence, VK_TRUE, UINT64_MAX);
        r != VK_SUCCESS)
        return device_fault(e, w, "vkWaitForFences", r);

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
