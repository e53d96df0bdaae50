// Contact interface-pressure work at the kicked velocities. Over a step the
// kick changes the kinetic energy of a pair by F dt . v(k+1) exactly (its
// two halves straddle v(k+1)), so booking -F_p dt vn(k+1) on the two sides,
// shared by impedance, leaves kinetic plus internal energy unchanged by
// this force whatever its stiffness. Each particle reads its own links and
// the already kicked velocities of its neighbours and writes only itself.
#include "sim/contact_work.hpp"

#include <cmath>
#include <cstddef>

#include <glm/geometric.hpp>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/particle_response.hpp"
#include "sim/step_kernels.hpp"

namespace quilm {
namespace {

struct NothingMore {
    template <class World>
    void operator()(World&, std::size_t) const {}
};

// `also(w, i)` runs for every particle in the same launch; it must neither
// write what the booking reads nor read what it writes.
template <class World, class Also = NothingMore>
std::int64_t book(World& w, float dt, Also also = {}) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.contact_links.size() == n, "contact links not sized to the particle count");
    // Integer counts, so the placement's parts change no result.
    return pool::map_reduce_exact(
        n, w.affinity, std::int64_t{0},
        [&](std::size_t i) -> std::int64_t {
            also(w, i);
            const auto& l = w.contact_links[i];
            if (l.count == 0) return 0;
            const auto vi = w.vel[i];
            float power = 0.0f;
            for (std::uint32_t q = 0; q < l.count; ++q) {
                power += l.rate[q] * glm::dot(vi - w.vel[l.j[q]], l.e[q]);
            }
            const float de = -power * dt;
            if (!std::isfinite(de)) return 0;
            const ResponseRow& r = RESPONSE_TABLE[w.material[i]];
            const float e0 = w.energy[i], t0 = w.temperature[i];
            const float e1 = maxf(0.0f, e0 + de);
            const float floor_t = t0 >= 293.0f ? 293.0f : 50.0f;
            const float t1 = minf(maxf(floor_t, t0 + (e1 - e0) / r.cv_floor), 24000.0f);
            w.energy[i] = e1;
            w.temperature[i] = t1;
            return std::int64_t{t1 >= r.melt_temperature} - std::int64_t{t0 >= r.melt_temperature};
        },
        [](std::int64_t a, std::int64_t b) { return a + b; });
}

}  // namespace

std::int64_t book_contact_work_2d(ContinuumWorld& w, float dt) {
    return book(w, dt);
}

std::int64_t book_contact_work_and_spin_2d(ContinuumWorld& w, float dt) {
    const float relax = spin_relaxation_2d(dt);
    return book(w, dt, [relax, dt](ContinuumWorld& x, std::size_t i) {
        spin_particle_2d(x, i, relax, dt);
    });
}

std::int64_t book_contact_work_3d(ContinuumWorld3D& w, float dt) {
    return book(w, dt);
}

}  // namespace quilm
