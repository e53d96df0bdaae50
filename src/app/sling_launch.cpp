// The sling's launch law; see sling_launch.hpp.
#include "app/sling_launch.hpp"

#include <algorithm>
#include <cmath>

namespace quilm {

// Turns a sling drag into a projectile by copying the template, moving it to the start point and,
// past the dead zone, replacing its speed and heading.
ProjectileSpec sling_launch(const ProjectileSpec& tmpl, float gain, glm::vec2 start,
                            glm::vec2 end) {
    constexpr float RAD_TO_DEG = 57.29577951308232f;
    ProjectileSpec p = tmpl;
    p.x = start.x;
    p.y = start.y;
    const glm::vec2 d = end - start;
    if (std::sqrt(d.x * d.x + d.y * d.y) > SLING_DEAD_ZONE_CM) {
        glm::vec2 v = 0.024f * gain * d;  // cm/us
        const float v2 = v.x * v.x + v.y * v.y;
        if (v2 > 100.0f) v *= 10.0f / std::sqrt(v2);
        // A 10 cm drag at gain 1 gives 0.24 cm/us, hence 2.4 km/s.
        p.speed_kms = std::min(10.0f * std::sqrt(v.x * v.x + v.y * v.y), 100.0f);
        // At zero gain there is no direction to measure, so the template's heading stays.
        if (v.x * v.x + v.y * v.y > 1e-10f) p.angle_deg = std::atan2(v.y, v.x) * RAD_TO_DEG;
    }
    return p;
}

}  // namespace quilm
