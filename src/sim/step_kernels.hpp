// The kernels of the time steps that belong to the drivers themselves: the
// kick-drift predictor of both worlds and the 2D spin pass. The driver
// (ContinuumWorld::step) runs them around the grid, equation-of-state,
// gravity, force and integration passes. The 2D step fuses the passes that
// share no entry into one launch each: at a few thousand particles per
// worker a launch's wake-up and barrier cost about what its work does.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/eos.hpp"
#include "sim/particle_response.hpp"
#include "sim/particles.hpp"
#include "sim/telemetry.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Speed limit of every particle, cm/us (150 km/s).
inline constexpr float MAX_SPEED = 15.0f;
// Spin limit, rad/us.
inline constexpr float MAX_SPIN = 3.5f;

// The predictor's step constants, and its update of particle i, shared by
// the predictor pass and the steps' fused preparation passes, into which it
// is always inlined (it is a few loads and tests in the common case).
template <class World>
struct Predictor {
    using V = std::remove_cvref_t<decltype(std::declval<World&>().vel[0])>;
    float dt;
    float half;
    float dv_max;
    float disp_max;

    Predictor(const World& w, float step)
        : dt(step),
          half(0.5f * step),
          dv_max(0.45f * w.dx / maxf(step, 0.0001f)),
          disp_max(0.65f * w.dx) {}

    [[gnu::always_inline]] void operator()(World& w, std::size_t i) const {
        V v = w.vel[i];
        if (!all_finite(v)) v = V(0.0f);
        const V a = w.acc[i];
        const V dv = all_finite(a) ? capped_length(a * half, dv_max) : V(0.0f);
        v = capped_length(v + dv, MAX_SPEED);
        w.vel[i] = v;
        V x = w.xsph[i];
        x = all_finite(x) ? capped_length(x, 3.0f) : V(0.0f);
        const V p = w.pos[i];
        if (all_finite(p)) w.pos[i] = p + capped_length(dt * (v + x), disp_max);
    }
};

// First half of the velocity kick with the previous step's acceleration,
// then the drift, in either world. Non-finite velocities are reset,
// non-finite accelerations and smoothing terms ignored, non-finite positions
// left where they are.
template <class World>
void predict(World& w, float dt) {
    const Predictor<World> step(w, dt);
    pool::parallel_for(0, w.size(), [&](std::size_t i) { step(w, i); });
}

// The 2D step's phases before the force pass that touch only their own
// particle (predictor when `predict_first`, grid bucket keys, equation of
// state, the force sides into force_inputs_2d()) in one launch on the pool,
// then the grid linking. The equation of state reads nothing the predictor
// writes, the keys read the predicted position and the sides the pressure
// just found, so the results are those of the passes one by one.
void prepare_step_2d(ContinuumWorld& w, float dt, bool predict_first);

// The 3D step's predictor (when `predict_first`), grid keys and equation of
// state in one launch on the pool, then the grid linking, which lists the
// buckets it starts for the step's force pass (grid_listing_3d). The
// equation of state reads nothing the predictor writes, and the grid reads
// no pressure, so the results are those of predictor, grid rebuild and
// equation of state one by one.
void prepare_step_3d(ContinuumWorld3D& w, float dt, bool predict_first);

// Relaxes the spin of embedded particles towards half the local vorticity,
// adds the friction torque and turns the particles. Gas has no spin.
void spin_pass_2d(ContinuumWorld& w, float dt);

// The spin update of particle i (what spin_pass_2d does to each); `relax`
// is spin_relaxation_2d(dt). It reads the particle's own force-pass record
// and status and writes only its spin and angle.
inline float spin_relaxation_2d(float dt) {
    return minf(7.5f * dt, 0.45f);
}

inline void spin_particle_2d(ContinuumWorld& w, std::size_t i, float relax, float dt) {
    if (w.status[i] == status_code(ParticleStatus::Reacted)) return;
    const ContinuumStepOut& o = w.step_out[i];
    const float omega =
        clampf(o.velocity_gradient[2] - o.velocity_gradient[1], -MAX_SPIN, MAX_SPIN);
    const float spin = w.spin[i];
    float s = o.neighbor_count >= 2 ? o.torque * dt + (relax * 0.5f * omega + (1.0f - relax) * spin)
                                    : spin + o.torque * dt;
    // A broken gradient or torque must not leave the particle spinning on
    // NaN; it simply stops.
    if (!std::isfinite(s)) s = 0.0f;
    s = clampf(s, -MAX_SPIN, MAX_SPIN);
    w.spin[i] = s;
    w.angle[i] += s * dt;
}

// The phases every step driver runs, in their fixed order: predictor (from
// the second step on: the first has no acceleration yet and the integration
// moves the particles itself), grid, equation of state, self-gravity on its
// cadence of eight steps (or zeroed caches at the first step when it is
// off), `forces`, `integrate` (giving the status counts), `after`, then the clock, counters and
// telemetry. An empty world is left untouched.
template <class World, class Forces, class Integrate, class After>
void run_step_phases(World& w, float dt, Forces&& forces, Integrate&& integrate, After&& after) {
    const std::size_t n = w.size();
    if (n == 0) return;
    w.last_dt = dt;
    w.step_out.resize(n);
    if constexpr (std::is_same_v<World, ContinuumWorld>) {
        prepare_step_2d(w, dt, w.step_count > 0);
    } else {
        prepare_step_3d(w, dt, w.step_count > 0);
    }
    if (w.self_gravity_on && w.self_gravity_g > 0.0f) {
        if (w.step_count % 8 == 0) w.update_self_gravity();
    } else if (w.step_count == 0) {
        using V = std::remove_cvref_t<decltype(w.grav_acc[0])>;
        std::fill(w.grav_acc.begin(), w.grav_acc.end(), V(0.0f));
    }
    forces(w, dt);
    const StatusCounts counts = integrate(w, dt);
    after(w, dt);
    w.melted_count = counts.melted;
    w.reacted_count = counts.reacted;
    w.fractured_count = counts.fractured;
    w.time += dt;
    ++w.revision;
    ++w.step_count;
    record_telemetry_on_cadence(w);
}

}  // namespace quilm
