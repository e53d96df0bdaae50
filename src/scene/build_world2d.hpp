// Starting a self-gravitating body near hydrostatic equilibrium. Exposed on
// its own so its thresholds can be checked on hand-made bodies.
#pragma once

#include <cstdint>

#include "sim/world2d.hpp"

namespace quilm {

// Compresses the particles of body `body` to the density that carries the
// weight of the matter above them, from the world's current grav_acc, in 48
// radial bins. Bodies of fewer than 24 particles, or reaching less than 2.5
// particle spacings from their centre of mass, are left alone.
void hydrostatic_precompression(ContinuumWorld& world, std::uint16_t body);

}  // namespace quilm
