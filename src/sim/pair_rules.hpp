// Pair rules the 2D and 3D force passes share. The passes differ in kernel,
// spacing constants and stress components, not in how matter meets matter:
// ignition by a front or a fuze, the viscous pressure, the impedance-matched
// contact law, friction, conduction and the cohesion laws are one physics.
// Each rule has one written form here so both passes round alike; the
// dimension-specific factors (areas, reaches) come in as arguments.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/numeric.hpp"
#include "sim/eos.hpp"
#include "sim/material_state.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {

inline constexpr float PAIR_PI = 3.1415927f;

// neighbor_count saturates instead of wrapping.
constexpr std::uint16_t saturating_increment(std::uint16_t n) {
    return n == 0xFFFF ? n : static_cast<std::uint16_t>(n + 1);
}

// The per-particle quantities of a force pass that do not depend on the
// dimension, as one record; fill_matter_side writes them into any side
// record that carries these fields. The stresses, which do depend on the
// dimension, are left to the caller.
struct MatterSide {
    float theta, sf, c, z, rho, rho_star, p_pos, stiff, mass;
    float volume;      // mass / rho_star
    float rho_rel;     // rho / max(rho_ref, 1e-4)
    float ref_volume;  // mass / max(rho_ref, 1e-4)
    std::uint8_t material;
    bool reacted;
};

// Specific energy that compressing matter from rho_ref to rho stores along
// the cold reference curve, 1/2 p_H (1/rho_ref - 1/rho): what the pressure
// work of a compression puts into a particle and a release takes back out.
// Zero for matter that is not compressed.
inline float cold_compression_energy(const MaterialProps& m, float rho, float rho_ref) {
    const float rho_r = maxf(rho_ref, 1e-4f);
    const float mu = minf(rho / rho_r - 1.0f, 0.72f);
    if (!(mu > 0.0f)) return 0.0f;
    const float p_h = hugoniot_reference_pressure(rho_r * (m.c0 * m.c0), m.hugoniot_s, mu);
    return 0.5f * p_h * mu / maxf(rho, 1e-5f);
}

// The temperature a particle's strength is judged by. The heat update
// turns every gain of energy into temperature, the reversible work of a
// compression included, so a shock would melt bonds with energy the
// release gives back: at 2 km/s aluminium read as nine tenths of the way
// to melting and its bulk turned into contact pairs. That work, never more
// than the energy the particle holds (a body built compressed was given
// none), is left out here; the temperature itself, and everything else
// that reads it, keeps it.
inline float strength_temperature(const MaterialProps& m, float t, float e, float rho,
                                  float rho_ref) {
    const float stored = minf(cold_compression_energy(m, rho, rho_ref), maxf(e, 0.0f));
    return stored > 0.0f ? t - stored / maxf(m.cv, 0.0000001f) : t;
}

template <class Side, class World>
inline void fill_matter_side(Side& s, const World& w, std::size_t k) {
    const MaterialProps& m = MATERIALS[w.material[k]];
    s.material = w.material[k];
    s.reacted = w.status[k] == status_code(ParticleStatus::Reacted);
    s.theta = homologous_temperature(w.temperature[k], m);
    // Bonds and the stress they carry weaken with the heat the particle
    // holds, not with the compression work it would give back.
    const float t_strength =
        strength_temperature(m, w.temperature[k], w.energy[k], w.rho[k], w.rho_ref[k]);
    s.sf = strength_factor(homologous_temperature(t_strength, m), w.damage[k], s.reacted);
    s.rho = w.rho[k];
    // Products carry a low fixed sound speed and never thin out below a
    // third of their reference density, so a gas cloud keeps a pressure
    // volume even while it expands into vacuum.
    s.c = s.reacted ? 0.22f : m.c0;
    s.z = s.c * s.rho;
    s.rho_star = s.reacted ? maxf(maxf(s.rho, 0.35f * w.rho_ref[k]), 1e-5f) : maxf(s.rho, 1e-5f);
    s.p_pos = maxf(w.pressure[k], 0.0f);
    s.stiff = w.rho_ref[k] * (m.c0 * m.c0);
    s.mass = w.mass[k];
    s.volume = s.mass / s.rho_star;
    const float rho_ref_floor = maxf(w.rho_ref[k], 1e-4f);
    s.rho_rel = s.rho / rho_ref_floor;
    s.ref_volume = s.mass / rho_ref_floor;
}

// A bond pulls back when stretched if both sides are ductile, or if one is
// and neither is an explosive (charges crumble rather than stretch).
constexpr bool cohesive_pair(bool ductile_i, bool ductile_j, bool detonable_i, bool detonable_j) {
    return (ductile_i && ductile_j) || ((ductile_i || ductile_j) && !detonable_i && !detonable_j);
}

// The 3D cohesive pull acts over 1.44 dx < r < 1.58 dx: zero up to 1.44 dx,
// a quarter sine rising to its peak at 1.5 dx, then the quarter sine down to
// zero at 1.58 dx. A cubic lattice at rest has its face diagonals at
// sqrt(2) dx = 1.414 dx (and within about 0.035 dx of it once jittered);
// a pull there, as the plain sine over 1.14 dx to 1.58 dx gives, is held
// in balance only inside a body. A face, edge or corner particle misses
// some of those diagonals and is drawn inward, so a free cube at rest
// crushed itself to gigapascals and rang for good. Starting clear of the
// resting diagonals, the pull is zero in a body at rest and grows only once
// a diagonal is stretched by about two per cent; a bond stretched past 1.5
// dx lets go as before. (The triangular lattice of 2D has no spacing in its
// band, so the 2D pull keeps the plain sine.)
inline constexpr float COHESION_3D_START = 1.44f;  // in dx
inline constexpr float COHESION_3D_PEAK = 1.5f;
inline constexpr float COHESION_3D_END = 1.58f;

inline float cohesion_profile_3d(float r, float dx) {
    if (r <= COHESION_3D_START * dx || r >= COHESION_3D_END * dx) return 0.0f;
    if (r <= COHESION_3D_PEAK * dx) {
        return std::sin(0.5f * PAIR_PI * (r - COHESION_3D_START * dx) /
                        ((COHESION_3D_PEAK - COHESION_3D_START) * dx));
    }
    return std::sin(0.5f * PAIR_PI * (COHESION_3D_END * dx - r) /
                    ((COHESION_3D_END - COHESION_3D_PEAK) * dx));
}

// Strength of the cohesive pull between two bonded materials (Mbar).
constexpr float cohesion_strength(const MaterialProps& a, const MaterialProps& b,
                                  bool both_ductile) {
    float k = 0.38f * minf(a.spall_strength, b.spall_strength);
    if (both_ductile) k += minf(a.yield_strength, b.yield_strength);
    return k;
}

// Shortest delay a front or a fuze can set, in us.
inline constexpr float MIN_IGNITION_DELAY = 0.015f;

// Travel time of a detonation front over r in explosive of the given
// detonation velocity.
constexpr float front_delay(float r, float det_velocity) {
    return maxf(r / maxf(det_velocity, 0.25f), MIN_IGNITION_DELAY);
}

// The earliest of the delays met so far; 0 means none yet.
constexpr float earliest_delay(float delay, float d) {
    return delay == 0.0f ? d : minf(delay, d);
}

// Pressure amplification of products pushing on a solid: 2.45 while the
// solid is no stiffer than the gas, rising to 4.9 as the gas impedance
// becomes negligible against the solid's.
constexpr float gas_pressure_factor(float z_solid, float z_sum) {
    return 2.45f * clampf(2.0f * z_solid / z_sum, 1.0f, 2.0f);
}

// The share of a products-solid pair's pressure work the products pay on
// top of their own pressure's: the whole push beyond the bare pressures,
// (f_p - 1)(p_i + p_j), at the rate the pair's force is applied.
constexpr float gas_drive_work(float fp, float p_sum) {
    return (fp - 1.0f) * p_sum;
}

// The gas pairs' forces book their work at the velocities of the force
// pass, half a kick before the end of the step. Their kick, spread over the
// two halves that straddle the end of the step, gives a pair its kinetic
// energy at the end-of-step velocities: F . (dv_i - dv_j) more per unit time
// than booked, dv being each side's half kick a dt / 2, and that grows with
// the square of the acceleration. The detonation products pay it: for each
// of their pairs their own half kick (a_gas . a, exact), and for a partner
// that is not products the partner's too, from its last acceleration (its
// new one is not known yet), since that matter could not pay from energy
// it does not hold. Rate per unit mass; `gas_dot_acc` is a_gas . a,
// `partner_dot` the sum over such partners of a_pair . a_j(last).
constexpr float gas_kick_work(float gas_dot_acc, float partner_dot, float half_dt) {
    return -(gas_dot_acc - partner_dot) * half_dt;
}

// Harmonic mean of two bulk stiffnesses, floored.
constexpr float harmonic_stiffness(float a, float b) {
    return 2.0f * a * b / maxf(a + b, 1e-5f);
}

// Artificial viscous pressure of an approaching pair (mu < 0): linear and
// quadratic terms on the harmonic mean density.
constexpr float viscous_pressure(float rho_i, float rho_j, float mu, float c_bar) {
    const float rho_hat = 2.0f * rho_i * rho_j / maxf(rho_i + rho_j, 1e-4f);
    return maxf(0.0f, rho_hat * (2.0f * mu * mu - 1.05f * c_bar * mu));
}

// Magnitude of the short-range push of two bonded particles closer than the
// repulsion distance, as an acceleration of particle i.
constexpr float short_range_repulsion(float ref_volume_mean, float k_hat, float reach, float r,
                                      float inv_mass_i) {
    const float gap = 1.0f - r / reach;
    return ref_volume_mean * 1.15f * k_hat / reach * (gap * gap) * inv_mass_i;
}

// Force of young products driving into a solid they touch: the mean
// pressure plus a ram term, capped by the impulse that would stop the pair
// within one step.
constexpr float gas_solid_impulse(float area, float p_i, float p_j, float rho_gas, float u,
                                  float weight, float m_red, float dt_floor) {
    return minf(area * ((p_i + p_j) * 0.5f + 1.65f * rho_gas * u * u) * weight,
                1.25f * m_red * u / dt_floor);
}

// One contact pair as the contact law sees it.
struct ContactPair {
    float pc;     // impedance-weighted interface pressure
    float vn, u;  // normal velocity and closing speed
    float z_hat;  // Z_i Z_j / (Z_i + Z_j)
    float m_red;  // reduced mass
    float rho_i, rho_j;
    float hugoniot_s;  // mean shock slope
    float wc;          // contact weight
    float r;
    float stiff_i, stiff_j;
    float s_min;  // solid fraction of the softer side
    float c_bar;
};

struct ContactForce {
    float fp;  // interface pressure
    float fi;  // impact (acoustic and shock) resistance
    float f;   // total normal force, capped
};

// The impedance-matched normal contact force: interface pressure, impact
// resistance while closing and a penalty inside `reach`, over a contact
// `area`, capped so one step cannot reverse more than the pair's momentum.
// Always inlined: called out of line it stood for a twentieth of the 2D force
// pass in crushed matter, where every particle meets a few contacts.
[[gnu::always_inline]] inline ContactForce contact_normal_force(const ContactPair& c, float area,
                                                                float reach, float dt_floor) {
    ContactForce out;
    const float pv = c.pc - c.vn * c.z_hat;
    out.fp = c.vn < 0.0f ? c.pc * area * c.wc : maxf(pv, 0.0f) * area * c.wc;
    out.fi = 0.0f;
    if (c.u > 0.0f) {
        const float qv = 0.5f * (c.rho_i * c.rho_j / maxf(c.rho_i + c.rho_j, 1e-5f)) *
                         c.hugoniot_s * (c.u * c.u);
        out.fi = minf((c.u * c.z_hat + qv) * area * c.wc, 0.45f * c.m_red * c.u / dt_floor);
    }
    float fk = 0.0f;
    if (c.r < reach) {
        const float delta = (reach - c.r) / reach;
        fk = harmonic_stiffness(c.stiff_i, c.stiff_j) * (0.28f + 0.5f * c.s_min) * (delta * delta) *
             area;
    }
    out.f = minf(out.fp + out.fi + fk,
                 c.pc * area * c.wc + c.m_red * (1.25f * c.u + 0.45f * c.c_bar) / dt_floor);
    return out;
}

// Coulomb friction force of a sliding contact, capped so it cannot reverse
// the slip within one step.
constexpr float coulomb_friction(float friction_i, float friction_j, float s_min, float a_n,
                                 float mass_share_j, float vt_len, float dt_floor) {
    return minf((friction_i + friction_j) * 0.5f * s_min * a_n,
                (2.0f * mass_share_j) * 0.3f * vt_len / dt_floor);
}

// Contacts conduct heat only when hot (hotter still under gravity, where
// resting planetary matter would otherwise diffuse heat through every
// contact) and across a real temperature step.
constexpr bool conducts_heat(float t_i, float t_j, bool under_gravity) {
    const float t_max = maxf(t_i, t_j);
    const bool hot = under_gravity ? t_max > 1600.0f : t_max > 450.0f;
    return hot && std::fabs(t_j - t_i) > 80.0f;
}

inline constexpr float CONDUCTION_RATE = 2.2e-7f;

// Pull that holds molten matter of one body together as a liquid, as an
// acceleration of particle i towards j.
inline float molten_cohesion(float r, float dx, float mass_share_j, float c_bar) {
    return std::sin(PAIR_PI * (r - 0.98f * dx) / (0.24f * dx)) * (2.0f * mass_share_j) * 0.0014f *
           (c_bar * c_bar) / maxf(dx, 0.05f);
}

}  // namespace quilm
