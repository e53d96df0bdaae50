// Picking a particle of the 3D world under the pointer: the nearest particle
// along the pointer's ray within a pick radius of it. The probe reads it
// every hovered frame, so it is one pass over the particles that allocates
// nothing. With the cutaway open, the solids beyond the cut are hidden on
// the picture and so cannot be picked either; the detonation products there
// stay visible and stay pickable.
#pragma once

#include <cstddef>
#include <optional>

#include <glm/vec3.hpp>

namespace quilm {

struct ContinuumWorld3D;

// Points of the ray nearer the eye than this (cm) are not picked, as the
// renderer does not draw them.
inline constexpr float PICK_NEAR_CM = 0.5f;

// The particle within `radius` (cm) of the ray from `origin` along the unit
// `dir` whose distance along the ray is smallest and above PICK_NEAR_CM,
// the lower index on a tie; none when no particle qualifies. Particles with
// a non-finite position are never picked; with `cutaway`, neither are the
// particles beyond z = `cut_z` that are not detonation products.
std::optional<std::size_t> pick_particle_on_ray(const ContinuumWorld3D& world, glm::vec3 origin,
                                                glm::vec3 dir, float radius, bool cutaway,
                                                float cut_z);

}  // namespace quilm
