// The kernels of the time steps that belong to the drivers themselves: the
// kick-drift predictor of both worlds and the 2D spin pass. The driver (ContinuumWorld::step)
// runs them around the grid, equation-of-state, gravity, force and
// integration passes.
#pragma once

#include <algorithm>
#include <type_traits>

#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/eos.hpp"
#include "sim/particles.hpp"
#include "sim/telemetry.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// Speed limit of every particle, cm/us (150 km/s).
inline constexpr float MAX_SPEED = 15.0f;
// Spin limit, rad/us.
inline constexpr float MAX_SPIN = 3.5f;

// First half of the velocity kick with the previous step's acceleration,
// then the drift, in either world. Non-finite velocities are reset,
// non-finite accelerations and smoothing terms ignored, non-finite positions
// left where they are.
template <class World>
void predict(World& w, float dt) {
    const float half = 0.5f * dt;
    const float dv_max = 0.45f * w.dx / maxf(dt, 0.0001f);
    const float disp_max = 0.65f * w.dx;
    using V = std::remove_cvref_t<decltype(w.vel[0])>;
    pool::parallel_for(0, w.size(), [&](std::size_t i) {
        V v = w.vel[i];
        if (!all_finite(v)) v = V(0.0f);
        const V a = w.acc[i];
        const V dv = all_finite(a) ? limit_length(a * half, dv_max) : V(0.0f);
        v = limit_length(v + dv, MAX_SPEED);
        w.vel[i] = v;
        V x = w.xsph[i];
        x = all_finite(x) ? limit_length(x, 3.0f) : V(0.0f);
        const V p = w.pos[i];
        if (all_finite(p)) w.pos[i] = p + limit_length(dt * (v + x), disp_max);
    });
}

// Relaxes the spin of embedded particles towards half the local vorticity,
// adds the friction torque and turns the particles. Gas has no spin.
void spin_pass_2d(ContinuumWorld& w, float dt);

// The phases every step driver runs, in their fixed order: predictor (from
// the second step on: the first has no acceleration yet and the integration
// moves the particles itself), grid, equation of state, self-gravity on its
// cadence of eight steps (or zeroed caches at the first step when it is
// off), `forces`, `integrate` (giving the status counts), `after` (the 2D
// spin pass), then the clock, counters and telemetry. An empty world is
// left untouched.
template <class World, class Forces, class Integrate, class After>
void run_step_phases(World& w, float dt, Forces&& forces, Integrate&& integrate, After&& after) {
    const std::size_t n = w.size();
    if (n == 0) return;
    w.last_dt = dt;
    w.step_out.resize(n);
    if (w.step_count > 0) predict(w, dt);
    w.rebuild_spatial_grid();
    run_eos_pass(w);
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
