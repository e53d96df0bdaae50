// Batches of 2D substeps on the compute engine: the world is uploaded only
// when it changed on the host, the substeps run as one command buffer with
// one submission and one fence wait, and the evolved fields come back into
// the world's arrays. A device failure inside a batch is reported, not
// fatal: the world keeps the state it had before the batch, and the caller
// drops the engine and carries on on the CPU (step_world_2d does that).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "gpu/vulkan_engine.hpp"
#include "sim/world2d.hpp"

namespace quilm {

struct GpuBatchResult {
    // "<call>: <result name>" of the Vulkan call that failed; empty when the
    // batch ran.
    std::string device_fault;

    bool ok() const { return device_fault.empty(); }
};

// Advances `w` by `substeps` steps of dt (us). Nothing happens for 0
// substeps or an empty world. The world is (re)packed into the staging
// buffer when its particle count differs from what the device holds or
// gpu_dirty is set (the cached self-gravity refreshed first while it is
// active, zeroed otherwise); self-gravity turning off forces that upload.
// The device recomputes self-gravity on substeps 0, 8, 16, ... over a
// domain fixed for the batch. A world larger than the device's capacity
// runs the whole batch on the host (and is marked dirty) rather than leave
// part of it frozen while its clock runs. Afterwards the clock advances by
// substeps dt, the revision by one, the step count by substeps, and a
// telemetry sample is taken on its cadence.
GpuBatchResult step_batch(VulkanPhysicsEngine& e, ContinuumWorld& w, std::size_t substeps,
                          float dt);

// The self-gravity domain of a batch (origin x, origin y, side, G) from the
// world's current positions, sampled at most about 2048 particles: a square
// of side 2u centred on the mass centre, u = clamp(3.4 times the mass-
// weighted spread, 28, 600). (0, 0, 100, 0) while self-gravity is off, and
// (-50, -50, 100, G) when the sample holds no mass.
std::array<float, 4> gravity_domain_2d(const ContinuumWorld& w);

// Steps `w` on `engine` when there is one, else on the CPU (marking the
// world dirty, as every host-side step must). A device fault drops the
// engine, runs the batch on the CPU from the state the world held before
// it, and returns the fault's text.
std::optional<std::string> step_world_2d(std::unique_ptr<VulkanPhysicsEngine>& engine,
                                         ContinuumWorld& w, std::size_t substeps, float dt);

}  // namespace quilm
