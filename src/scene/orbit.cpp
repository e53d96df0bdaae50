// The one-click orbit proposal: the launch that puts a staged projectile on
// a circular orbit about the target that pulls on it most. The pull is
// measured with the same proxies, softening and pair gravity as the staging
// preview, so a proposed orbit is one the preview then draws closed. The
// cell pitch is fixed rather than the current resolution's, so the proposal
// a preset stores does not change with the resolution level.
#include <cmath>
#include <limits>

#include "common/vecmath.hpp"
#include "scene/trajectory.hpp"

namespace quilm {

namespace {
constexpr float ORBIT_CELL = 0.35f;
constexpr float MAX_ORBIT_KMS = 100.0f;
}  // namespace

std::optional<OrbitLaunch> SceneSpec::compute_orbit_velocity(std::size_t projectile, bool clockwise,
                                                             float factor) const {
    if (projectile >= projectiles.size()) return std::nullopt;
    const SelfGravitySetting grav = effective_self_gravity();
    if (!grav.on || !(grav.g > 0)) return std::nullopt;
    if (targets.empty()) return std::nullopt;

    std::vector<BodyProxy> bodies;
    bodies.reserve(targets.size() + 1);
    for (const TargetSpec& t : targets) bodies.push_back(BodyProxy::from_target(t, ORBIT_CELL));
    bodies.push_back(BodyProxy::from_projectile(projectiles[projectile], ORBIT_CELL));
    const BodyProxy& p = bodies.back();

    const float q = p.mass > 0 ? p.grav_mass / p.mass : 1.0f;
    float best = -std::numeric_limits<float>::infinity();
    std::size_t dom = 0;
    for (std::size_t j = 0; j < targets.size(); ++j) {
        const float score = bodies[j].grav_mass * q / maxf(length_sq(p.center - bodies[j].center), 1.0f);
        if (score > best) {
            best = score;
            dom = j;
        }
    }
    const BodyProxy& t = bodies[dom];

    const glm::vec2 delta = p.center - t.center;
    const float d = maxf(std::sqrt(length_sq(delta)), 1.0f);
    const glm::vec2 r = delta / d;
    const glm::vec2 tangent = clockwise ? glm::vec2(r.y, -r.x) : glm::vec2(-r.y, r.x);

    std::vector<glm::vec2> centres;
    centres.reserve(bodies.size());
    for (const BodyProxy& b : bodies) centres.push_back(b.center);
    const float soft_sq =
        compute_domain_soft_sq(bodies, centres, std::vector<bool>(bodies.size(), true), ORBIT_CELL);
    const glm::vec2 a = compute_pair_gravity_acc(p, t, p.center, t.center, grav.g, soft_sq);
    const float a_r = a.x * r.x + a.y * r.y;
    if (!(a_r < -1e-12f)) return std::nullopt;

    const float u = factor * std::sqrt(d * (-a_r) * (p.mass + t.mass) / maxf(t.mass, 1e-4f));
    const TargetSpec& ts = targets[dom];
    const glm::vec2 v = u * tangent + glm::vec2(ts.vx, ts.vy);
    if (!all_finite(v)) return std::nullopt;  // a broken drift proposes nothing rather than the cap
    const float v2 = length_sq(v);
    OrbitLaunch out;
    out.speed_kms = minf(10.0f * std::sqrt(v2), MAX_ORBIT_KMS);
    out.angle_deg = v2 > 1e-12f ? std::atan2(v.y, v.x) * 57.2957802f : 0.0f;
    return out;
}

}  // namespace quilm
