// The 3D batch step (gpu_step_batch_3d.hpp): the same plan as the 2D one,
// recorded by the shared command sequence (gpu_commands.hpp), with the 3D
// push constants, records and gravity grid.
#include "gpu/gpu_step_batch_3d.hpp"

#include <algorithm>
#include <span>

#include "gpu/gpu_batch_steps.hpp"

namespace quilm {

namespace {

constexpr std::uint32_t GRAVITY_CLEAR_GROUPS_3D = GPU_GRAVITY_SLOTS_3D / GPU_WORKGROUP_SIZE;
static_assert(GRAVITY_CLEAR_GROUPS_3D == 32);

}  // namespace

GpuBatchResult step_batch(VulkanPhysicsEngine3D& e, ContinuumWorld3D& w, std::size_t substeps,
                          float dt) {
    return gpu_batch::step<GpuStepParams3D>(
        e, w, substeps, dt, GRAVITY_CLEAR_GROUPS_3D,
        [&](GpuStepParams3D& params, GpuBatchLog& log) {
            // The host's own cube, so device and host lump mass into the
            // same cells.
            const GravityDomain dom = w.gravity_domain_params();
            params.gravity_domain[0] = dom.origin_x;
            params.gravity_domain[1] = dom.origin_y;
            params.gravity_domain[2] = dom.origin_z;
            params.gravity_domain[3] = dom.size;
            params.gravity_params[0] = dom.g;
            std::copy(params.gravity_domain, params.gravity_domain + 4, log.gravity_domain);
        });
}

std::optional<std::string> step_world_3d(std::unique_ptr<VulkanPhysicsEngine3D>& engine,
                                         ContinuumWorld3D& w, std::size_t substeps, float dt) {
    return gpu_batch::step_world(engine, w, substeps, dt);
}

}  // namespace quilm
