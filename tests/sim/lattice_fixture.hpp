// A jittered triangular-lattice block of one body, shared by the 2D solver
// tests: deterministic placement, with the jitter given as a fraction of
// the spacing.
#pragma once

#include <cstdint>
#include <limits>

#include "common/hash.hpp"
#include "sim/world2d.hpp"

namespace quilm::testing {

inline std::size_t add_block(ContinuumWorld& w, glm::vec2 origin, int nx, int ny, std::uint8_t m,
                             glm::vec2 v, float jitter) {
    const float dx = w.dx;
    const std::uint16_t body = w.alloc_body_id();
    const std::size_t start = w.size();
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const std::uint64_t h = splitmix64((std::uint64_t{body} << 40) ^
                                               (std::uint64_t(y) << 20) ^ std::uint64_t(x));
            const float jx = (float(h & 0xFFFF) / 65535.0f - 0.5f) * jitter * dx;
            const float jy = (float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f) * jitter * dx;
            w.push_particle(origin + glm::vec2(dx * (float(x) + 0.5f * float(y & 1)) + jx,
                                               dx * 0.8660254f * float(y) + jy),
                            v, MaterialId{m}, body);
        }
    w.finish_body(start);
    return start;
}

// A steel plate struck by a tungsten slug falling at `slug_speed`, with a
// lit charge beside it and a broken particle in the plate, at spacing 0.1;
// `plate` is the plate's first particle, the plate 180 of them.
struct StruckPlate {
    ContinuumWorld w{0.1f};
    std::size_t plate = 0;
};

inline StruckPlate struck_plate(float slug_speed) {
    StruckPlate s;
    ContinuumWorld& w = s.w;
    s.plate = add_block(w, {0.0f, 0.0f}, 30, 6, mat::RHA, {0, 0}, 0.1f);
    add_block(w, {1.2f, 0.6f}, 5, 5, mat::WHA, {0, -slug_speed}, 0.1f);
    const std::size_t charge = add_block(w, {3.4f, 0.6f}, 3, 3, mat::TNT, {0, 0}, 0.1f);
    w.status[charge] = status_code(ParticleStatus::Reacted);
    w.energy[charge] = MATERIALS[mat::TNT].chem_energy;
    w.pos[s.plate + 7] = {std::numeric_limits<float>::quiet_NaN(), 0.1f};
    return s;
}

}  // namespace quilm::testing
