// The bookkeeping every body spawner shares: the checks made before a body
// takes its id, the particle limit watched while it is placed, and the undo
// of a body that hit the limit half way. Kept apart from the shapes so the
// blueprint spawner and the shape spawners refuse in exactly the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/vec2.hpp>

#include "scene/spawn_limits.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// Points of a lattice axis visited from -n to n, or from 0 to n; none for a
// negative n.
constexpr std::uint64_t symmetric_points(std::int32_t n) {
    return n < 0 ? 0 : 2 * static_cast<std::uint64_t>(n) + 1;
}
constexpr std::uint64_t one_sided_points(std::int32_t n) {
    return n < 0 ? 0 : static_cast<std::uint64_t>(n) + 1;
}

// Whether a body may be sampled in w before it takes its id: the spacing
// must be usable, its lattice of `points` points (each factor below 2^32, so
// the product cannot wrap) within MAX_BODY_LATTICE_POINTS, and the
// `least_particles` it is sure to place must fit under the limit. A body that
// passes can still reach the limit while it is placed; BodySpawn undoes it.
SpawnRefusal check_body(const ContinuumWorld& w, std::uint64_t points, double least_particles,
                        std::size_t particle_limit);

// Particles a body of `area` cm^2 is sure to get: half the lattice cells it
// covers, since the rounding at its outline costs far less than half of any
// body large enough to matter.
double least_particles(const ContinuumWorld& w, double area);

// The refusal of a body before or while it is placed, worded for "Body".
SpawnResult refuse_body(SpawnRefusal refusal, const ContinuumWorld& w, std::size_t particle_limit);

// One body being appended. It remembers what the world looked like before,
// so that a body stopped at the particle limit can be taken out again whole.
struct BodySpawn {
    ContinuumWorld& world;
    std::size_t limit;
    std::size_t start;
    std::uint16_t next_body_id;
    bool self_gravity_on;
    float self_gravity_g;
    bool stopped = false;

    BodySpawn(ContinuumWorld& w, std::size_t particle_limit);

    // Appends one particle; false, and nothing appended, once the world is
    // at its limit.
    bool push(glm::vec2 p, glm::vec2 v, MaterialId m, std::uint16_t body, float temperature);

    // Ok when every particle fitted; otherwise the body's particles are
    // removed, the body id and the gravity setting are handed back, and the
    // result says why.
    SpawnResult finish();
};

}  // namespace quilm
