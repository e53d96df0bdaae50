// The command buffer of one batch, shared by both engines: the optional
// upload copy, then per substep the hash clear, the predictor, the gravity
// passes on their cadence, the forces, the integration and the contact
// work, each behind a global barrier, then the copy back to the staging
// buffer, one submission and one fence wait. The engines differ only in
// their records and push constants, which come in as the plan's types, so
// the order of passes and barriers cannot drift apart between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/vulkan_engine.hpp"

namespace quilm {

// Self-gravity is recomputed on every eighth substep of a batch.
inline constexpr std::size_t GPU_GRAVITY_CADENCE = 8;

// What one batch records: `params` is pushed per substep with its
// step_index set from `first_step_index`.
template <class Params>
struct GpuBatchPlan {
    Params params;
    std::uint64_t first_step_index = 0;
    std::size_t substeps = 0;
    std::size_t resident = 0;
    std::uint64_t record_bytes = 0;  // of one particle record
    bool upload = false;
    bool gravity = false;
    std::uint32_t gravity_clear_groups = 0;
};

// The Vulkan call of a batch that failed, with its result; `call` is null
// when the batch ran.
struct GpuBatchFault {
    const char* call = nullptr;
    VkResult result = VK_SUCCESS;
};

inline void gpu_memory_barrier(const VulkanFunctions& vk, VkCommandBuffer cb,
                               VkPipelineStageFlags from, VkPipelineStageFlags to,
                               VkAccessFlags written, VkAccessFlags used) {
    auto b = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    b.srcAccessMask = written;
    b.dstAccessMask = used;
    vk.vkCmdPipelineBarrier(cb, from, to, 0, 1, &b, 0, nullptr, 0, nullptr);
}

inline void gpu_compute_barrier(const VulkanFunctions& vk, VkCommandBuffer cb) {
    gpu_memory_barrier(vk, cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
}

// Records and runs the batch; fills the log's gravity fields.
template <class Engine, class Params>
GpuBatchFault run_gpu_batch(Engine& e, GpuBatchPlan<Params> plan, GpuBatchLog& log) {
    constexpr std::uint32_t HASH_CLEAR_GROUPS = GPU_HASH_BUCKETS / GPU_WORKGROUP_SIZE;
    const VulkanFunctions& vk = e.vk;
    const VkCommandBuffer cb = e.command_buffer;
    auto dispatch = [&](ComputePass pass, std::uint32_t groups) {
        vk.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, e.pipelines[pass]);
        vk.vkCmdDispatch(cb, groups, 1, 1);
    };
    if (VkResult r = vk.vkResetCommandBuffer(cb, 0); r != VK_SUCCESS)
        return {"reset_command_buffer", r};
    auto begin = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (VkResult r = vk.vkBeginCommandBuffer(cb, &begin); r != VK_SUCCESS)
        return {"begin_command_buffer", r};

    const VkBufferCopy records{0, 0, plan.resident * plan.record_bytes};
    const VkBuffer particles = e.buffers[GPU_PARTICLE_BUFFER].buffer;
    const VkBuffer staging = e.buffers[GPU_STAGING_BUFFER].buffer;
    if (plan.upload) {
        vk.vkCmdCopyBuffer(cb, staging, particles, 1, &records);
        gpu_memory_barrier(vk, cb, VK_PIPELINE_STAGE_TRANSFER_BIT,
                           VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                           VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    }
    vk.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, e.pipeline_layout, 0, 1,
                               &e.descriptor_set, 0, nullptr);
    const auto groups =
        static_cast<std::uint32_t>((plan.resident + GPU_WORKGROUP_SIZE - 1) / GPU_WORKGROUP_SIZE);
    for (std::size_t i = 0; i < plan.substeps; ++i) {
        const std::uint64_t index = plan.first_step_index + i;
        plan.params.step_index =
            index > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index);
        vk.vkCmdPushConstants(cb, e.pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                              sizeof plan.params, &plan.params);
        dispatch(PASS_GRID_CLEAR, HASH_CLEAR_GROUPS);
        gpu_compute_barrier(vk, cb);
        dispatch(PASS_PREDICT, groups);
        gpu_compute_barrier(vk, cb);
        if (plan.gravity && i % GPU_GRAVITY_CADENCE == 0) {
            dispatch(PASS_GRAVITY_CLEAR, plan.gravity_clear_groups);
            gpu_compute_barrier(vk, cb);
            dispatch(PASS_GRAVITY_DEPOSIT, groups);
            gpu_compute_barrier(vk, cb);
            dispatch(PASS_GRAVITY_APPLY, groups);
            gpu_compute_barrier(vk, cb);
            if (i < 64) log.gravity_mask |= std::uint64_t{1} << i;
            ++log.gravity_substeps;
        }
        dispatch(PASS_FORCE, groups);
        gpu_compute_barrier(vk, cb);
        dispatch(PASS_INTEGRATE, groups);
        gpu_compute_barrier(vk, cb);
        dispatch(PASS_CONTACT_WORK, groups);
        if (i + 1 < plan.substeps) gpu_compute_barrier(vk, cb);
    }
    gpu_memory_barrier(vk, cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                       VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vk.vkCmdCopyBuffer(cb, particles, staging, 1, &records);
    gpu_memory_barrier(vk, cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                       VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT);
    if (VkResult r = vk.vkEndCommandBuffer(cb); r != VK_SUCCESS) return {"end_command_buffer", r};

    if (VkResult r = vk.vkResetFences(e.device, 1, &e.fence); r != VK_SUCCESS)
        return {"reset_fences", r};
    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    if (VkResult r = vk.vkQueueSubmit(e.queue, 1, &submit, e.fence); r != VK_SUCCESS)
        return {"vkQueueSubmit", r};
    if (VkResult r = vk.vkWaitForFences(e.device, 1, &e.fence, VK_TRUE, UINT64_MAX);
        r != VK_SUCCESS)
        return {"vkWaitForFences", r};
    return {};
}

}  // namespace quilm
