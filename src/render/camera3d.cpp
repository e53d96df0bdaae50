// Orbit-camera geometry. The basis is rebuilt from the fields on every call
// (cheap next to any caller's work) so that no operation can disagree with
// another about where the eye is.
#include "render/camera3d.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "common/vecmath.hpp"
#include "sim/particles.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// Turns the orbit camera's fields into a view frame and uses it to map points between world and
// screen. Projection and the screen ray undo each other only when given the same width and height,
// because the focal length follows from the height. Plane picking builds on that ray, and framing
// the world is the one operation here that writes to the camera.
float dot3(glm::vec3 a, glm::vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

glm::vec3 cross3(glm::vec3 a, glm::vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v normalised, or `fallback` when v has no usable length (zero, tiny or
// non-finite), which is what happens to the right vector at the poles.
glm::vec3 normalized_or(glm::vec3 v, glm::vec3 fallback) {
    // A zero length makes inv infinite, an overflowing one makes it 0, and NaN stays NaN, so one
    // test on inv covers them.
    const float inv = 1.0f / std::sqrt(length_sq(v));
    if (!(std::isfinite(inv) && inv > 0.0f)) return fallback;
    return v * inv;
}

}  // namespace

CameraBasis3D Camera3D::basis(float height) const {
    CameraBasis3D b;
    const float cp = std::cos(pitch);
    const glm::vec3 o{cp * std::sin(yaw), std::sin(pitch), cp * std::cos(yaw)};
    b.eye = target + distance * o;
    b.forward = normalized_or(-o, {0.0f, 0.0f, -1.0f});
    const glm::vec3 f = b.forward;
    // This is forward × +y written out, so right stays horizontal and the picture does not roll.
    b.right = normalized_or({-f.z, 0.0f, f.x}, {1.0f, 0.0f, 0.0f});
    b.up = normalized_or(cross3(b.right, f), {0.0f, 1.0f, 0.0f});
    // The clamp keeps tan away from 0 and from its pole at π/2. At 50° and a height of 720 px,
    // half is about 0.436 rad and focal about 772 px.
    const float half = clampf(fov_deg * (3.14159265358979f / 180.0f) * 0.5f, 0.15f, 1.25f);
    b.focal = (height * 0.5f) / std::tan(half);
    return b;
}

std::optional<ScreenPoint3D> Camera3D::project(glm::vec3 point, float width, float height) const {
    const CameraBasis3D b = basis(height);
    const glm::vec3 r = point - b.eye;
    const float depth = dot3(r, b.forward);
    // Depth runs along forward, not straight to the eye; the negated test also rejects NaN.
    if (!(depth > CAMERA_NEAR_CM)) return std::nullopt;
    const float scale = b.focal / depth;
    return ScreenPoint3D{width * 0.5f + dot3(r, b.right) * scale,
                         height * 0.5f - dot3(r, b.up) * scale, depth, scale};
}

Ray3D Camera3D::ray_from_screen(float sx, float sy, float width, float height) const {
    const CameraBasis3D b = basis(height);
    const float a = (sx - width * 0.5f) / b.focal;
    const float c = (height * 0.5f - sy) / b.focal;
    return {b.eye, normalized_or(b.forward + a * b.right + c * b.up, b.forward)};
}

glm::vec3 Camera3D::screen_to_plane_z(float sx, float sy, float width, float height,
                                      float z0) const {
    const Ray3D ray = ray_from_screen(sx, sy, width, height);
    // The direction has unit length, so 0.12 is a ray about 7° off the plane; flatter rays would
    // meet it far away or not at all.
    if (std::fabs(ray.dir.z) > 0.12f) {
        const float t = (z0 - ray.origin.z) / ray.dir.z;
        if (t > 0.5f && t < 8.0f * distance) return ray.origin + t * ray.dir;
    }
    const glm::vec3 f = basis(height).forward;
    // For the centre pixel t equals distance, which lands on the target; the 0.1 floor bounds t
    // for rays nearly sideways to the view.
    float t = dot3(target - ray.origin, f) / maxf(dot3(ray.dir, f), 0.1f);
    t = maxf(t, 1.0f);
    return ray.origin + t * ray.dir;
}

void Camera3D::fit_world(const ContinuumWorld3D& world) {
    const auto counts = [&](std::size_t i) {
        return world.status[i] != status_code(ParticleStatus::Reacted) && all_finite(world.pos[i]);
    };
    double m = 0.0;
    glm::dvec3 s{0.0};
    for (std::size_t i = 0; i < world.size(); ++i) {
        if (!counts(i)) continue;
        m += world.mass[i];
        s += static_cast<double>(world.mass[i]) * glm::dvec3(world.pos[i]);
    }
    if (!(m > 0.0)) {
        target = {0.0f, 0.0f, 0.0f};
        distance = 85.0f;
        return;
    }
    const glm::dvec3 c = s / m;
    double spread = 0.0;
    for (std::size_t i = 0; i < world.size(); ++i) {
        if (!counts(i)) continue;
        const glm::dvec3 d = glm::dvec3(world.pos[i]) - c;
        spread += world.mass[i] * (d.x * d.x + d.y * d.y + d.z * d.z);
    }
    const float r = static_cast<float>(std::sqrt(spread / m));
    target = glm::vec3(c);
    // r is the mass-weighted RMS radius: 20 cm gives a distance of 88 cm, and anything under 7 cm
    // is framed from 30.8 cm.
    distance = clampf(4.4f * maxf(r, 7.0f), 18.0f, 520.0f);
}

}  // namespace quilm
