// Predictor and spin pass of the 2D step, each a per-particle pass on the
// pool writing only its own particle.
#include "sim/step2d.hpp"

#include <algorithm>
#include <cmath>

#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"
#include "sim/integrate2d.hpp"
#include "sim/telemetry.hpp"
#include "common/vecmath.hpp"

namespace quilm {


void predict_2d(ContinuumWorld& w, float dt) {
    const float half = 0.5f * dt;
    const float dv_max = 0.45f * w.dx / maxf(dt, 0.0001f);
    const float disp_max = 0.65f * w.dx;
    pool::parallel_for(0, w.size(), [&](std::size_t i) {
        glm::vec2 v = w.vel[i];
        if (!all_finite(v)) v = glm::vec2(0.0f);
        const glm::vec2 a = w.acc[i];
        const glm::vec2 dv = all_finite(a) ? limit_length(a * half, dv_max) : glm::vec2(0.0f);
        v = limit_length(v + dv, MAX_SPEED);
        w.vel[i] = v;
        glm::vec2 x = w.xsph[i];
        x = all_finite(x) ? limit_length(x, 3.0f) : glm::vec2(0.0f);
        const glm::vec2 p = w.pos[i];
        if (all_finite(p)) w.pos[i] = p + limit_length(dt * (v + x), disp_max);
    });
}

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
    if (step_count > 0) predict_2d(*this, dt);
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
