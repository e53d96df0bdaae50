// The staging trajectory preview: where each staged body will fly before
// anything is launched, from proxies alone. It runs on the GUI thread every
// staging frame, so every loop has a fixed bound (steps, sub-steps,
// bisections, sampled nodes) and nothing outlives the call. The gravity
// helpers are shared with the orbit proposal so both see the same pull.
#pragma once

#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "scene/proxy.hpp"
#include "scene/scene.hpp"

namespace quilm {

struct StagingTrajectory {
    std::vector<glm::vec2> trail;      // centre at t = 0, samples, the stop position last
    std::optional<glm::vec2> contact;  // where the stopping contact was found
    std::optional<glm::vec2> stop;     // centre when the body stopped
    bool is_projectile = false;
    friend bool operator==(const StagingTrajectory&, const StagingTrajectory&) = default;
};

// Steps of one preview with and without gravity.
inline constexpr int STAGING_STEPS_GRAVITY = 520;
inline constexpr int STAGING_STEPS_BALLISTIC = 180;

// Squared softening length (cm^2) of the bodies marked active, the same rule
// as the world's self-gravity.
float compute_domain_soft_sq(const std::vector<BodyProxy>& proxies, const std::vector<glm::vec2>& x,
                             const std::vector<bool>& active, float dx);

// Acceleration of a (at xa) caused by b (at xb), cm/us^2.
glm::vec2 compute_pair_gravity_acc(const BodyProxy& a, const BodyProxy& b, glm::vec2 xa,
                                   glm::vec2 xb, float g, float soft_sq);

// One acceleration per body; zero for inactive bodies and when g <= 0.
std::vector<glm::vec2> staging_accelerations(const std::vector<BodyProxy>& proxies,
                                             const std::vector<glm::vec2>& x,
                                             const std::vector<bool>& active, float g, float dx);

}  // namespace quilm
