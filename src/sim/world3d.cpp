// Creation, particle placement, counts and removal of the 3D world.
#include "sim/world3d.hpp"

#include <cmath>

#include "common/invariant.hpp"
#include "sim/telemetry.hpp"
#include "sim/world_ops.hpp"

namespace quilm {

// Does for the 3D world what the 2D code does for its own: sets up the grid and kernel lengths,
// appends particles across the parallel arrays, and computes von Mises stress. Ids come from a
// separate counter, so a 2D and a 3D world can carry the same number. Body ids stay as passed to
// push_particle, since no closing step unifies them.
std::atomic<std::uint64_t> NEXT_WORLD3D_ID{1};

ContinuumWorld3D::ContinuumWorld3D(float spacing)
    : grid_heads(GRID_BUCKETS, NO_INDEX),
      world_id(NEXT_WORLD3D_ID.fetch_add(1, std::memory_order_relaxed)),
      dx(spacing),
      smoothing_length(1.25f * spacing),
      support_radius(2.0f * smoothing_length),
      cell_size(support_radius) {
    telemetry.reserve(TELEMETRY_RESERVE);
}

std::size_t ContinuumWorld3D::push_particle(glm::vec3 p, glm::vec3 v, MaterialId m,
                                            std::uint16_t body, float temp) {
    const MaterialProps& props = material_props(m);
    if (is_gravity_source(m.value)) {
        self_gravity_on = true;
        if (!(self_gravity_g > 0.0f)) self_gravity_g = 6e-6f;
    }
    const std::size_t i = size();
    pos.push_back(p);
    vel.push_back(v);
    acc.emplace_back(0.0f);
    grav_acc.emplace_back(0.0f);
    xsph.emplace_back(0.0f);
    // Cube volume times reference density: dx 0.2 at 5 g/cm^3 weighs 0.04 g.
    mass.push_back(dx * (dx * dx) * props.rho0);
    rho_ref.push_back(props.rho0);
    rho.push_back(props.rho0);
    s_xx.push_back(0);
    s_yy.push_back(0);
    s_xy.push_back(0);
    s_xz.push_back(0);
    s_yz.push_back(0);
    pressure.push_back(0);
    net_pressure.push_back(0);
    energy.push_back(0);
    temperature.push_back(temp);
    plastic_strain.push_back(0);
    damage.push_back(0);
    contact_load.push_back(0);
    material.push_back(m.value);
    body_id.push_back(body);
    status.push_back(status_code(ParticleStatus::Intact));
    ignition_timer.push_back(0);
    reaction_age.push_back(0);
    // The 3D seed joins all three terms by XOR (the 2D seed adds two of them).
    std::uint32_t x = (std::uint32_t{body} * 0x85EBCA6Bu) ^ (std::uint32_t{m.value} * 0xC2B2AE35u) ^
                      (static_cast<std::uint32_t>(i) * 0x9E3779B9u);
    // Low bits of a product depend only on low bits of its factors, so the shifts fold high bits
    // down around the multiply. Reordering these steps changes every seed. Index, body and
    // material all zero yield seed 0.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    seed.push_back(x);
    mark_host_changed();
    return i;
}

void ContinuumWorld3D::recount_status() { recount_status_counts(*this); }

float ContinuumWorld3D::von_mises_gpa(std::size_t i) const {
    QUILM_INVARIANT(i < size(), "particle index out of range");
    const float sxx = s_xx[i], syy = s_yy[i], szz = sxx + syy;
    // The diagonal terms are halved but each shear counts in full, as it appears twice in the
    // symmetric tensor. Three shears of 0.01 Mbar alone give j2 0.0003, hence 3 GPa.
    const float j2 = 0.5f * (sxx * sxx + syy * syy + szz * szz) + s_xy[i] * s_xy[i] +
                     s_xz[i] * s_xz[i] + s_yz[i] * s_yz[i];
    return 100.0f * std::sqrt(maxf(3.0f * j2, 0.0f));
}

std::uint16_t ContinuumWorld3D::alloc_body_id() { return take_body_id(next_body_id, body_id); }

// Survivors shift down, so indices returned by push_particle must be translated through the
// returned map.
std::vector<std::uint32_t> ContinuumWorld3D::remove_particles(std::span<const std::uint8_t> keep) {
    return compact_world(*this, keep);
}

}  // namespace quilm
