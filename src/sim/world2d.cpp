// Creation, particle placement, body closing, removal and the status counts
// of the 2D world. The passes of the time step live in their own files.
#include "sim/world2d.hpp"

#include <cmath>

#include "common/hash.hpp"
#include "common/invariant.hpp"
#include "sim/telemetry.hpp"
#include "sim/world_ops.hpp"

namespace quilm {

// Builds a 2D world from its particle spacing, appends particles by growing the parallel arrays
// together, and derives the stress measure from them. Status counting, body ids and compaction go
// to helpers the 3D world calls too. A body is spawned by noting size(), pushing its particles,
// then calling finish_body with that index.
std::atomic<std::uint64_t> NEXT_WORLD_ID{1};

// Members initialise in declaration order, so dx, smoothing_length, support_radius and cell_size
// must stay declared in that sequence. Spacing 0.1 gives 0.135, 0.27 and 0.27.
ContinuumWorld::ContinuumWorld(float spacing)
    : grid_heads(GRID_BUCKETS, NO_INDEX),
      world_id(NEXT_WORLD_ID.fetch_add(1, std::memory_order_relaxed)),
      dx(spacing),
      smoothing_length(1.35f * spacing),
      support_radius(2.0f * smoothing_length),
      cell_size(support_radius) {
    telemetry.reserve(TELEMETRY_RESERVE);
}

std::size_t ContinuumWorld::push_particle(glm::vec2 p, glm::vec2 v, MaterialId m,
                                          std::uint16_t body, std::optional<float> temp) {
    const MaterialProps& props = material_props(m);
    if (is_gravity_source(m.value)) {
        self_gravity_on = true;
        // A positive constant set earlier survives; zero, negative and NaN are replaced.
        if (!(self_gravity_g > 0.0f)) self_gravity_g = 7.5e-5f;
    }
    // Taken before pos grows, because size() reads pos. Each array below must gain exactly one
    // element, or index i stops meaning the same particle everywhere.
    const std::size_t i = size();
    pos.push_back(p);
    vel.push_back(v);
    acc.emplace_back(0.0f);
    grav_acc.emplace_back(0.0f);
    xsph.emplace_back(0.0f);
    mass.push_back(dx * (TRI_LATTICE_AREA * dx) * props.rho0);
    rho_ref.push_back(props.rho0);
    rho.push_back(props.rho0);
    s_xx.push_back(0);
    s_yy.push_back(0);
    s_xy.push_back(0);
    pressure.push_back(0);
    net_pressure.push_back(0);
    energy.push_back(0);
    temperature.push_back(temp ? *temp : default_temperature(m.value));
    plastic_strain.push_back(0);
    damage.push_back(0);
    contact_load.push_back(0);
    material.push_back(m.value);
    body_id.push_back(body);
    status.push_back(status_code(ParticleStatus::Intact));
    ignition_timer.push_back(0);
    reaction_age.push_back(0);
    const std::uint32_t s = particle_seed(static_cast<std::uint32_t>(i), body, m.value);
    // The low 16 seed bits map to 0..2 pi: 0 gives 0, 65535 a full turn.
    angle.push_back(static_cast<float>(s & 0xFFFFu) / 65535.0f * 6.2831855f);
    spin.push_back(0);
    seed.push_back(s);
    mark_host_changed();
    return i;
}

void ContinuumWorld::recount_status() { recount_status_counts(*this); }

float ContinuumWorld::von_mises_gpa(std::size_t i) const {
    QUILM_INVARIANT(i < size(), "particle index out of range");
    const float sxx = s_xx[i], syy = s_yy[i], sxy = s_xy[i];
    const float szz = sxx + syy;  // magnitude of the out-of-plane deviator
    const float j2 = 0.5f * (sxx * sxx + syy * syy + szz * szz) + sxy * sxy;
    // Mbar to GPa is a factor of 100. With s_xx 0.02 and s_yy -0.01, j2 is 0.0003 and the result 3
    // GPa.
    return 100.0f * std::sqrt(maxf(3.0f * j2, 0.0f));
}

std::uint16_t ContinuumWorld::alloc_body_id() { return take_body_id(next_body_id, body_id); }

void ContinuumWorld::finish_body(std::size_t start) {
    const std::size_t n = size();
    QUILM_INVARIANT(start <= n, "finish_body start beyond the particle count");
    // An empty or one-particle body has nothing to rewrite, and start == n must not reach
    // body_id[start].
    if (start + 1 < n) {
        const std::uint16_t b = body_id[start];
        for (std::size_t i = start + 1; i < n; ++i) body_id[i] = b;
    }
    mark_host_changed();
}

std::vector<std::uint32_t> ContinuumWorld::remove_particles(std::span<const std::uint8_t> keep) {
    return compact_world(*this, keep);
}

}  // namespace quilm
