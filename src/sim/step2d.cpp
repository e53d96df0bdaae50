// Predictor and spin pass of the 2D step, each a per-particle pass on the
// pool writing only its own particle.
#include "sim/step_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"
#include "sim/integrate2d.hpp"
#include "sim/telemetry.hpp"

namespace quilm {

void spin_pass_2d(ContinuumWorld& w, float dt) {
    const float relax = minf(7.5f * dt, 0.45f);
    pool::parallel_for(0, w.size(), [&](std::size_t i) {
        if (w.status[i] == status_code(ParticleStatus::Reacted)) return;
        const ContinuumStepOut& o = w.step_out[i];
        const float omega =
            clampf(o.velocity_gradient[2] - o.velocity_gradient[1], -MAX_SPIN, MAX_SPIN);
        const float spin = w.spin[i];
        float s = o.neighbor_count >= 2
                      ? o.torque * dt + (relax * 0.5f * omega + (1.0f - relax) * spin)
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
    run_step_phases(
        *this, dt,
        [](ContinuumWorld& w, float t) { run_force_pass_2d(w, force_constants_2d(w, t)); },
        [](ContinuumWorld& w, float t) {
            StatusCounts c = integrate_2d(w, t, w.dx, w.step_count);
            c.melted += static_cast<std::uint64_t>(book_contact_work_2d(w, t));
            return c;
        },
        spin_pass_2d);
}

}  // namespace quilm
