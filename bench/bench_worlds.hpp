// Worlds shared by the micro benchmarks: regular lattices of the default 2D
// spacing and a 1 cm 3D spacing, about 90k particles each, so each pass
// can be compared against the bare neighbour walk on the same particles.
#pragma once

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm::bench {

// Two bodies side by side on a triangular lattice, the right one moving in.
inline ContinuumWorld lattice_2d() {
    ContinuumWorld w(0.35f);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            w.push_particle({0.35f * (float(x) + 0.5f * float(y & 1)), 0.35f * 0.8660254f * float(y)},
                            {x < 150 ? 0.0f : -0.05f, 0}, MaterialId{x < 150 ? mat::RHA : mat::WHA},
                            x < 150 ? 1 : 2);
    return w;
}

inline ContinuumWorld3D lattice_3d() {
    ContinuumWorld3D w(1.0f);
    for (int z = 0; z < 45; ++z)
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 45; ++x)
                w.push_particle({float(x), float(y), float(z)}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    return w;
}


}  // namespace quilm::bench
