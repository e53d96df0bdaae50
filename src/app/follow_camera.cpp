// The follow camera; see follow_camera.hpp. The sums run on the pool in
// double, over a fixed reduction tree, so the camera moves the same way on
// any number of threads, and only over finite positions, so one broken
// particle can never make the camera itself non-finite.
#include "app/follow_camera.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>

#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

// Eases the live view towards a mass-weighted mean of the particles. follow_camera takes the
// active dimension's world, follow_point reduces it to one point, and follow_gain sets how far the
// pan or orbit target moves there this frame. MassSum carries mass-weighted coordinate sums
// through the reduction, then the divided centre on return. When no point qualifies, the camera
// stays where it is.
struct MassSum {
    double m = 0, x = 0, y = 0, z = 0;
};

MassSum add(MassSum a, MassSum b) {
    return {a.m + b.m, a.x + b.x, a.y + b.y, a.z + b.z};
}

template <class World>
bool followed(const World& w, std::size_t i) {
    return w.status[i] != status_code(ParticleStatus::Reacted) && all_finite(w.pos[i]);
}

template <class World>
float speed_sq(const World& w, std::size_t i) {
    const auto v = w.vel[i];
    if constexpr (std::is_same_v<World, ContinuumWorld3D>) {
        return v.x * v.x + v.y * v.y + v.z * v.z;
    } else {
        return v.x * v.x + v.y * v.y;
    }
}

// The point to follow, as (x, y, z), or none when nothing qualifies.
template <class World>
std::optional<MassSum> follow_point(const World& w, FollowMode mode) {
    const std::size_t n = w.size();
    if (n == 0) return std::nullopt;
    const bool by_speed = mode == FollowMode::FastestCore;
    float v2_min = 0.0f;
    if (by_speed) {
        const float v2_max = pool::map_reduce(
            std::size_t{0}, n, 0.0f,
            [&](std::size_t i) { return followed(w, i) ? speed_sq(w, i) : 0.0f; },
            [](float a, float b) { return maxf(a, b); });
        // Matter almost at rest has no fast core, so the view holds still instead of chasing tiny
        // motions.
        if (!(v2_max > 1e-6f)) return std::nullopt;
        // A quarter of the squared speed is half the speed: with a fastest particle at 8, v2_max
        // is 64, v2_min is 16, and particles at 4 or faster count.
        v2_min = 0.25f * v2_max;
    }
    const MassSum s = pool::map_reduce(
        std::size_t{0}, n, MassSum{},
        [&](std::size_t i) {
            // Written as a negated >= so that a NaN speed is left out too.
            if (!followed(w, i) || (by_speed && !(speed_sq(w, i) >= v2_min))) return MassSum{};
            const double m = w.mass[i];
            MassSum r{m, m * w.pos[i].x, m * w.pos[i].y, 0.0};
            if constexpr (std::is_same_v<World, ContinuumWorld3D>) r.z = m * w.pos[i].z;
            return r;
        },
        add);
    // Guards the divisions below when every particle was left out or the followed ones have no
    // mass.
    if (!(s.m > 0.0)) return std::nullopt;
    const MassSum c{s.m, s.x / s.m, s.y / s.m, s.z / s.m};
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return std::nullopt;
    return c;
}

bool camera_gesture(const std::optional<CanvasInteraction>& g) {
    return g && (std::holds_alternative<gesture::Pan>(*g) ||
                 std::holds_alternative<gesture::Orbit3D>(*g) ||
                 std::holds_alternative<gesture::Pan3D>(*g));
}

}  // namespace

float follow_gain(float raw_dt) {
    // A 16 ms frame gives 0.12 and a 60 ms frame 0.45; from about 73 ms the upper limit of 0.55
    // holds, and below about 2.7 ms the lower limit of 0.02.
    return minf(maxf(minf(raw_dt, 0.1f) * 7.5f, 0.02f), 0.55f);
}

void follow_camera(QuillmereApp& app, float raw_dt) {
    if (app.run_mode != RunMode::Live || app.paused || app.follow_mode == FollowMode::Free) return;
    if (camera_gesture(app.interaction)) return;
    const float a = follow_gain(raw_dt);
    if (app.dim_3d) {
        const std::optional<MassSum> c = follow_point(app.world_3d, app.follow_mode);
        if (!c) return;
        const glm::vec3 p(static_cast<float>(c->x), static_cast<float>(c->y),
                          static_cast<float>(c->z));
        // With a gain of 0.12, a target 10 units away from the point is 8.8 away after this frame.
        app.camera_3d.target = a * p + (1.0f - a) * app.camera_3d.target;
    } else {
        const std::optional<MassSum> c = follow_point(app.world_2d, app.follow_mode);
        if (!c) return;
        const glm::vec2 p(static_cast<float>(c->x), static_cast<float>(c->y));
        app.camera_2d.pan = a * p + (1.0f - a) * app.camera_2d.pan;
    }
}

}  // namespace quilm
