// The sling's launch law, shared by the 2D and the 3D view: a drag from the
// start point to the release point sets the projectile's speed and heading,
// in proportion to the drag and the sling gain, up to 10 cm/us (100 km/s).
// A drag too short to aim (0.6 cm or less) keeps the template's own speed
// and heading, so a click fires the template as it stands.
#pragma once

#include <glm/vec2.hpp>

#include "scene/scene.hpp"

namespace quilm {

// Drags of this length (cm) or less do not aim the sling.
inline constexpr float SLING_DEAD_ZONE_CM = 0.6f;

// The template placed at `start` and, for a drag longer than the dead zone,
// aimed along `end` - `start` at 0.024 * gain * |drag| cm/us, capped at 10.
ProjectileSpec sling_launch(const ProjectileSpec& tmpl, float gain, glm::vec2 start, glm::vec2 end);

}  // namespace quilm
