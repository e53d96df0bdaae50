// The shape spawners that lay a body on the hexagonal lattice of a 2D world,
// and the placement hash that jitters their particles off the exact lattice
// points. The jitter comes from an integer hash of the lattice indices (and,
// for some shapes, the body id) rather than from a random source, so the same
// scene always yields the same world bit for bit.
//
// Every spawner checks the world's spacing and the size of its lattice
// before it takes a body id, stops at the world's particle limit, and
// removes what it had placed when it stops: a refused body leaves the world
// as it found it (only the change counters move).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <glm/vec2.hpp>

#include "scene/spawn_limits.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// One ring of a concentric disc, ordered from the inside out.
struct DiskLayer {
    float outer_radius = 0;  // cm from the centre
    MaterialId material{mat::RHA};
    float temperature_k = 293;
};

// Low 32 bits of the SplitMix64 finaliser of a placement key.
std::uint32_t placement_hash(std::uint64_t key);

// The jitter offset of hash u at amplitude a: each component within +-a/2.
glm::vec2 placement_jitter(std::uint32_t u, float amplitude);

// A size term held within [0, MAX_SIZE_CM]; NaN counts as 0.
float sane_size(float x);

// Rectangle of half extents hw x hh, rotated by angle (radians).
[[nodiscard]] SpawnResult spawn_oriented_box(ContinuumWorld& world, MaterialId material, float cx,
                                             float cy, float half_width, float half_height,
                                             float angle, float vx, float vy, float temperature,
                                             std::size_t particle_limit = MAX_WORLD_PARTICLES);

// Ellipse of semi-axes a (local x) and b (local y), rotated by angle.
[[nodiscard]] SpawnResult spawn_ellipse(ContinuumWorld& world, MaterialId material, float cx,
                                        float cy, float semi_x, float semi_y, float angle, float vx,
                                        float vy, float temperature,
                                        std::size_t particle_limit = MAX_WORLD_PARTICLES);

// Annulus; the wall is at least 1.6 particle spacings thick.
[[nodiscard]] SpawnResult spawn_hollow_ring(ContinuumWorld& world, MaterialId material, float cx,
                                            float cy, float outer_radius, float wall, float vx,
                                            float vy, float temperature,
                                            std::size_t particle_limit = MAX_WORLD_PARTICLES);

// Triangle with its base (length `height`) at local -x and its apex `width`
// away at +x, rotated by angle.
[[nodiscard]] SpawnResult spawn_triangle_wedge(ContinuumWorld& world, MaterialId material, float cx,
                                               float cy, float width, float height, float angle,
                                               float vx, float vy, float temperature,
                                               std::size_t particle_limit = MAX_WORLD_PARTICLES);

// Concentric disc, one body; each particle takes the material and
// temperature of the innermost layer that reaches it. An empty list places
// nothing and takes no body id.
[[nodiscard]] SpawnResult spawn_layered_disk(ContinuumWorld& world,
                                             std::span<const DiskLayer> layers, float cx, float cy,
                                             float vx, float vy,
                                             std::size_t particle_limit = MAX_WORLD_PARTICLES);

}  // namespace quilm
