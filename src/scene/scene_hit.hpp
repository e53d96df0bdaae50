// Which staged body lies under a world point, for the pointer. It works on
// the scene description alone (no world, no proxies), so a press picks the
// same body whether or not the staging world could be built, and it is
// generous by a centimetre or two around every outline so thin plates and
// small projectiles can still be caught at any zoom.
#pragma once

#include <cstddef>
#include <variant>

#include <glm/vec2.hpp>

#include "scene/scene.hpp"

namespace quilm {

namespace scene_hit {
struct Target {
    std::size_t index = 0;
    glm::vec2 position{0.0f};  // the body's centre, cm
    friend bool operator==(const Target&, const Target&) = default;
};
struct Projectile {
    std::size_t index = 0;
    glm::vec2 position{0.0f};
    friend bool operator==(const Projectile&, const Projectile&) = default;
};
struct None {
    friend bool operator==(const None&, const None&) = default;
};
}  // namespace scene_hit
// Codes 0 target, 1 projectile, 2 none: the variant index, the same as the
// selection's, so a hit can be stored as the selection.
using SceneHit = std::variant<scene_hit::Target, scene_hit::Projectile, scene_hit::None>;

// Projectiles before targets, each list from its last body to its first:
// what is drawn on top is picked first.
SceneHit hit_test_scene(const SceneSpec& scene, glm::vec2 point);

// Whether `point` (cm) lies on the body, tolerance included.
bool projectile_contains(const ProjectileSpec& p, glm::vec2 point);
bool target_contains(const TargetSpec& t, glm::vec2 point);

}  // namespace quilm
