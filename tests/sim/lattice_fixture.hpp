// A jittered triangular-lattice block of one body, shared by the 2D solver
// tests: deterministic placement, with the jitter given as a fraction of
// the spacing.
#pragma once

#include <cstdint>

#include "common/hash.hpp"
#include "sim/world2d.hpp"

namespace quilm::testing {

inline std::size_t add_block(ContinuumWorld& w, glm::vec2 origin, int nx, int ny, std::uint8_t m, glm::vec2 v,
                             float jitter) {
    const float dx = w.dx;
    const std::uint16_t body = w.alloc_body_id();
    const std::size_t start = w.size();
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const std::uint64_t h =
                splitmix64((std::uint64_t{body} << 40) ^ (std::uint64_t(y) << 20) ^ std::uint64_t(x));
            const float jx = (float(h & 0xFFFF) / 65535.0f - 0.5f) * jitter * dx;
            const float jy = (float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f) * jitter * dx;
            w.push_particle(origin + glm::vec2(dx * (float(x) + 0.5f * float(y & 1)) + jx,
                                               dx * 0.8660254f * float(y) + jy),
                            v, MaterialId{m}, body);
        }
    w.finish_body(start);
    return start;
}

}  // namespace quilm::testing
