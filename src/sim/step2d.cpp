// Predictor and spin pass of the 2D step, each a per-particle pass on the
// pool writing only its own particle.
#include "sim/step_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"
#include "sim/integrate2d.hpp"
#include "sim/telemetry.hpp"
#include "common/vecmath.hpp"

namespace quilm {


void spin_pass_2d(ContinuumWorld& w, float dt) {
    const float relax = minf(7.5f * dt, 0.45f);
    pool::parallel_for(0, w.size(), [&](std::size_t i) {
        if (w.status[i] == status_code(ParticleStatus::Reacted)) return;
        const ContinuumStepOut& o = w.step_out[i];
        const float omega = clampf(o.velocity_gradient[2] - o.velocity_gradient[1], -MAX_SPIN, MAX_SPIN);
        const float spin = w.spin[i];
        float s = o.neighbor_count >= 2 ? o.torque * dt + (relax * 0.5f * omega + (1.0f - relax) * spin)
                                        : spin + o.torque * dt;
        // A broken gradient or torque must not leave the particle spinning
        // on NaN; it simply stops.
        if (!std::isfinite(s)) s = 0.0f;
        s = clampf(s, -MAX_SPIN, MAX_SPIN);
        w.spin[i] = s;
        w.angle[i] += s * dt;
    });
}

void ContinuumWorld::step(float dt) {
    const std::size_t n = size();
    if (n == 0) return;
    last_dt = dt;
    step_out.resize(n);
    // The very first step has no acceleration yet; the integration pass
    // moves the particles itself on it.
    if (step_count > 0) predict(*this, dt);
    rebuild_spatial_grid();
    run_eos_pass(*this);
    if (self_gravity_on && self_gravity_g > 0.0f) {
        if (step_count % 8 == 0) update_self_gravity();
    } else if (step_count == 0) {
        std::fill(grav_acc.begin(), grav_acc.end(), glm::vec2(0.0f));
    }
    run_force_pass_2d(*this, force_constants_2d(*this, dt));
    const StatusCounts counts = integrate_2d(*this, dt, dx, step_count);
    spin_pass_2d(*this, dt);
    melted_count = counts.melted;
    reacted_count = counts.reacted;
    fractured_count = counts.fractured;
    time += dt;
    ++revision;
    ++step_count;
    record_telemetry_on_cadence(*this);
}

}  // namespace quilm
