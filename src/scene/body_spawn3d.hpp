// The bookkeeping every 3D body spawner shares: the checks made before a
// body takes its id, the particle limit watched while it is placed, and the
// undo of a body stopped half way, so a refused launch into a running world
// leaves it exactly as it was.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/spawn_limits.hpp"
#include "sim/materials.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Lattice points of a walk over per-axis counts, in double so the product
// of three large counts saturates rather than wraps.
inline double lattice_points_3d(double a, double b, double c) {
    return a * b * c;
}

struct BodySpawn3D {
    ContinuumWorld3D& world;
    std::size_t limit;
    std::size_t start;
    std::uint16_t next_body_id;
    bool self_gravity_on;
    float self_gravity_g;
    SpawnRefusal refusal = SpawnRefusal::None;

    BodySpawn3D(ContinuumWorld3D& w, std::size_t particle_limit)
        : world(w),
          limit(std::min(particle_limit, MAX_WORLD_PARTICLES)),
          start(w.size()),
          next_body_id(w.next_body_id),
          self_gravity_on(w.self_gravity_on),
          self_gravity_g(w.self_gravity_g) {}

    // Whether a walk of `points` lattice points may start at all.
    bool admit(double points) {
        if (!(std::isfinite(world.dx) && world.dx > 0.0f))
            refusal = SpawnRefusal::BadSpacing;
        else if (!(points <= static_cast<double>(MAX_BODY_LATTICE_POINTS)))
            refusal = SpawnRefusal::LatticeTooLarge;
        return refusal == SpawnRefusal::None;
    }

    // Appends one particle; false once the world is at its limit. A cell or
    // setting naming no material places nothing.
    bool push(glm::vec3 p, glm::vec3 v, MaterialId m, std::uint16_t body, float temperature) {
        if (refusal != SpawnRefusal::None) return false;
        if (!m.is_valid()) return true;
        if (world.size() >= limit) {
            refusal = SpawnRefusal::ParticleCeiling;
            return false;
        }
        world.push_particle(p, v, m, body, temperature);
        return true;
    }

    // Ok when every particle fitted; otherwise the body is taken out whole.
    SpawnResult finish(const std::string& subject) {
        if (refusal == SpawnRefusal::None) return {};
        if (world.size() > start) {
            std::vector<std::uint8_t> keep(world.size(), 1);
            std::fill(keep.begin() + static_cast<std::ptrdiff_t>(start), keep.end(), 0);
            world.remove_particles(keep);
        }
        world.next_body_id = next_body_id;
        world.self_gravity_on = self_gravity_on;
        world.self_gravity_g = self_gravity_g;
        return {refusal, spawn_refusal_text(refusal, subject, world.dx, limit)};
    }
};

}  // namespace quilm
