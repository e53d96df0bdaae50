// The kernels of the 2D time step that belong to the driver itself: the
// kick-drift predictor and the spin pass. The driver (ContinuumWorld::step)
// runs them around the grid, equation-of-state, gravity, force and
// integration passes.
#pragma once

#include "sim/world2d.hpp"

namespace quilm {

// Speed limit of every particle, cm/us (150 km/s).
inline constexpr float MAX_SPEED = 15.0f;
// Spin limit, rad/us.
inline constexpr float MAX_SPIN = 3.5f;

// First half of the velocity kick with the previous step's acceleration,
// then the drift. Non-finite velocities are reset, non-finite accelerations
// and smoothing terms ignored, non-finite positions left where they are.
void predict_2d(ContinuumWorld& w, float dt);

// Relaxes the spin of embedded particles towards half the local vorticity,
// adds the friction torque and turns the particles. Gas has no spin.
void spin_pass_2d(ContinuumWorld& w, float dt);

}  // namespace quilm
