// A scene, drawn in a plane, becomes a ready 3D world: the scene plane is
// z = 0 and every body is centred on it. Planar bodies become slabs of
// limited depth, round ones spheres and ellipsoids, drawn projectiles solids
// of revolution. The spacing is chosen from an estimate of the scene's volume
// so that any scene, however large its drawn sizes, stays near a fixed
// particle budget; the lattice walks and the world are bounded besides, so a
// size the estimate cannot see (a shell of zero wall and huge radius) is
// refused with a message rather than sampled for hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "scene/blueprint.hpp"
#include "scene/scene.hpp"
#include "scene/spawn_limits.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Particles a scene aims at; the spacing is raised until the estimate fits.
inline constexpr float WORLD3D_PARTICLE_BUDGET = 112000.0f;

// A built 3D world. When the scene cannot be placed the world is a valid
// empty one at the chosen spacing and the error says why.
struct World3DBuildResult {
    ContinuumWorld3D world;
    std::string error;  // empty on success

    bool ok() const { return error.empty(); }
};

// Estimated volume (cm^3) of the scene's bodies in 3D; every size term is
// held non-negative and finite first, so no input can make it small.
float estimate_scene_volume_3d(const SceneSpec& scene);

// The spacing the scene is built at: never finer than min_dx, coarse
// enough to keep the estimate near the particle budget.
float scene_spacing_3d(const SceneSpec& scene, float min_dx);

// Depth of a slab of in-plane height h (cm).
float extrusion_depth(float h);

World3DBuildResult build_world_3d_from_scene(const SceneSpec& scene, float min_dx,
                                             std::size_t particle_limit = MAX_WORLD_PARTICLES);

// One projectile launched into a 3D world at (x, y, z0). A refused body
// leaves the world as it was.
[[nodiscard]] SpawnResult spawn_projectile_3d(ContinuumWorld3D& world,
                                              const ProjectileSpec& projectile, float z0,
                                              std::size_t particle_limit = MAX_WORLD_PARTICLES);

// One target appended to a 3D world (z = 0 plane).
[[nodiscard]] SpawnResult spawn_target_3d(ContinuumWorld3D& world, const TargetSpec& target,
                                          std::size_t particle_limit = MAX_WORLD_PARTICLES);

// The blueprint read as a half-section about its centre row and turned about
// that axis; the occupied box's middle lies at pos, the axis at `angle`
// (radians) in the x-y plane. An all-empty grid spawns nothing.
[[nodiscard]] SpawnResult spawn_blueprint_revolved_3d(
    ContinuumWorld3D& world, const PixelBlueprint& blueprint, glm::vec3 pos, glm::vec3 vel,
    float angle, float temperature, std::size_t particle_limit = MAX_WORLD_PARTICLES);

// The drawing extruded into a slab (a blueprint target).
[[nodiscard]] SpawnResult spawn_blueprint_extruded_3d(
    ContinuumWorld3D& world, const PixelBlueprint& blueprint, glm::vec3 pos, glm::vec3 vel,
    float angle, float temperature, std::size_t particle_limit = MAX_WORLD_PARTICLES);

// How strongly the thin-feature rescue holds on to a material: fuzes over
// liners and explosives over everything else; 0 for an empty cell.
int rescue_priority(MaterialId m);

// The material a lattice point at cell (c, r) takes: the cell itself, or a
// higher-priority neighbour within a diamond of `radius`, or for an empty
// cell the first occupied neighbour of the square in scan order.
MaterialId thin_feature_rescue(const PixelBlueprint& bp, std::int32_t c, std::int32_t r,
                               MaterialId current, std::int32_t radius);

// Search radii (cells) of the rescue at particle spacing dx: revolved bodies
// reach a little further along their rows than extruded slabs do.
std::int32_t revolve_rescue_radius(float dx);
std::int32_t extrude_rescue_radius(float dx);

// Nearest integer, halves away from zero, saturating; NaN gives 0.
std::int32_t nint_i32(float x);
std::int32_t ceil_i32(float x);

// Jitter offset of lattice point (ix, iy, iz) of body b with index offset o
// at amplitude a: each component within +-a/2.
glm::vec3 lattice_jitter(std::uint16_t b, std::int32_t ix, std::int32_t iy, std::int32_t iz,
                         std::int64_t o, float amplitude);

// Hydrostatic pre-compression of every body of a self-gravitating 3D world
// from its current grav_acc.
void hydrostatic_precompression_3d(ContinuumWorld3D& world);

}  // namespace quilm
