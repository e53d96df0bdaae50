// Batches of 3D substeps on the 3D compute engine, with the contract of the
// 2D batches (gpu_step_batch.hpp): upload only what the host changed, one
// submission per batch, a device fault reported rather than fatal, and a
// world larger than the device stepped whole on the CPU. What is the 3D
// engine's own: the gravity cube comes from the world's own domain rule
// (the one its host self-gravity uses) in every batch, and the read-back
// also takes the device's self-gravity field.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "gpu/gpu_step_batch.hpp"
#include "gpu/vulkan_engine.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Advances `w` by `substeps` steps of dt (us) on the device, as the 2D
// step_batch does.
GpuBatchResult step_batch(VulkanPhysicsEngine3D& e, ContinuumWorld3D& w, std::size_t substeps,
                          float dt);

// Steps `w` on `engine` when there is one, else on the CPU (marking the
// world dirty). A device fault drops the engine, runs the batch on the CPU
// from the state the world held before it, and returns the fault's text.
std::optional<std::string> step_world_3d(std::unique_ptr<VulkanPhysicsEngine3D>& engine,
                                         ContinuumWorld3D& w, std::size_t substeps, float dt);

}  // namespace quilm
