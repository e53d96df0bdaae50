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
#include "gpu/gpu_batch_steps.hpp"

namespace quilm {

namespace {

constexpr std::uint32_t GRAVITY_CLEAR_GROUPS = GPU_GRAVITY_SLOTS_2D / GPU_WORKGROUP_SIZE;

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
    return gpu_batch::step<GpuStepParams>(
        e, w, substeps, dt, GRAVITY_CLEAR_GROUPS, [&](GpuStepParams& params, GpuBatchLog& log) {
            const std::array<float, 4> domain = gravity_domain_2d(w);
            std::copy(domain.begin(), domain.end(), params.gravity_domain);
            std::copy(domain.begin(), domain.end(), log.gravity_domain);
        });
}

std::optional<std::string> step_world_2d(std::unique_ptr<VulkanPhysicsEngine>& engine,
                                         ContinuumWorld& w, std::size_t substeps, float dt) {
    return gpu_batch::step_world(engine, w, substeps, dt);
}

}  // namespace quilm
