// The ray pick of the 3D probe; see ray_pick3d.hpp.
#include "render/ray_pick3d.hpp"

#include <cstdint>
#include <limits>

#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/particles.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// The best candidate so far. Smaller t wins, then the lower index: a total
// order, so the pool's reduction tree cannot change the answer.
struct Nearest {
    float t = std::numeric_limits<float>::infinity();
    std::size_t index = SIZE_MAX;
};

Nearest nearer(const Nearest& a, const Nearest& b) {
    if (a.t < b.t) return a;
    if (b.t < a.t) return b;
    return a.index <= b.index ? a : b;
}

}  // namespace

std::optional<std::size_t> pick_particle_on_ray(const ContinuumWorld3D& world, glm::vec3 origin,
                                                glm::vec3 dir, float radius, bool cutaway,
                                                float cut_z) {
    const std::size_t n = world.size();
    if (n == 0) return std::nullopt;
    const float r2 = radius * radius;
    const std::uint8_t reacted = status_code(ParticleStatus::Reacted);
    const Nearest best = pool::map_reduce(
        std::size_t{0}, n, Nearest{},
        [&](std::size_t i) {
            const glm::vec3 p = world.pos[i];
            if (!all_finite(p)) return Nearest{};
            if (cutaway && p.z > cut_z && world.status[i] != reacted) return Nearest{};
            const glm::vec3 q = p - origin;
            const float t = dir.x * q.x + dir.y * q.y + dir.z * q.z;
            if (!(t > PICK_NEAR_CM)) return Nearest{};
            const glm::vec3 off = q - t * dir;
            const float d2 = off.x * off.x + off.y * off.y + off.z * off.z;
            if (!(d2 <= r2)) return Nearest{};
            return Nearest{t, i};
        },
        nearer, 4096);
    if (best.index == SIZE_MAX) return std::nullopt;
    return best.index;
}

}  // namespace quilm
