// The kernels of the time steps that belong to the drivers themselves: the
// kick-drift predictor of both worlds and the 2D spin pass. The driver (ContinuumWorld::step)
// runs them around the grid, equation-of-state, gravity, force and
// integration passes.
#pragma once

#include <type_traits>

#include "common/pool.hpp"
#include "common/vecmath.hpp"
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

}  // namespace quilm
