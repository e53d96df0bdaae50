// The one equation of state of both worlds. Solid and liquid matter follows
// a Mie-Grueneisen form on a cubic Hugoniot reference curve, with blends that
// fade the Grueneisen coefficient with energy and drop the thermal pressure
// of cold matter under tension, a spall floor and fixed clamps; detonation
// products follow Jones-Wilkins-Lee. The GPU shaders and the scene builders'
// pre-compression evaluate the same polynomial, so its form lives here only.
// The matter branch before the floor, the pressure a particle's state asks
// for, is kept apart: damage growth reads how far it lies below the floor.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {

// Pressure of detonation products (Jones-Wilkins-Lee) of material `id` at
// density rho over the floored reference density rho_r and specific energy
// e, within [0, 1.8]; an undefined result gives 0.
float products_pressure(std::uint32_t id, float rho, float rho_r, float e);

// Cold Hugoniot reference pressure at compression mu = rho/rho_ref - 1
// (unclamped), for a bulk stiffness k = rho_ref c0^2 and slope s.
constexpr float hugoniot_reference_pressure(float k, float s, float mu) {
    if (mu >= 0.0f) {
        return k * mu + (2.0f * s - 1.0f) * k * (mu * mu) +
               s * (3.0f * s - 1.0f) * k * (mu * mu * mu);
    }
    return k * mu;
}

// The per-material constants of the solid branch, derived once so a
// particle's evaluation reads one row. Each is a subexpression of the
// formula as it stands (the same operands in the same order), so the
// pressure comes out bit for bit as if derived per particle.
struct EosRow {
    float c0_sq;
    float cubic_a;     // 2s - 1
    float cubic_b;     // s (3s - 1)
    float gamma_span;  // Gamma0 - 0.45
    float e_scale;     // energy scale of the Grueneisen fade
    float e_blend_lo;  // 0.45 e_scale
    float e_blend_w;   // 0.55 e_scale
    float melt_span;   // max(Tm - 300, 50)
    float neg_spall;
};

constexpr EosRow make_eos_row(const MaterialProps& m) {
    EosRow r{};
    r.c0_sq = m.c0 * m.c0;
    r.cubic_a = 2.0f * m.hugoniot_s - 1.0f;
    r.cubic_b = m.hugoniot_s * (3.0f * m.hugoniot_s - 1.0f);
    r.gamma_span = m.gamma0 - 0.45f;
    r.e_scale = maxf(12.0f * m.cv * maxf(m.melt_temperature - 300.0f, 200.0f), 0.05f);
    r.e_blend_lo = 0.45f * r.e_scale;
    r.e_blend_w = 0.55f * r.e_scale;
    r.melt_span = maxf(m.melt_temperature - 300.0f, 50.0f);
    r.neg_spall = -m.spall_strength;
    return r;
}

constexpr std::array<EosRow, MATERIAL_COUNT> make_eos_table() {
    std::array<EosRow, MATERIAL_COUNT> t{};
    for (int id = 0; id < MATERIAL_COUNT; ++id) t[id] = make_eos_row(MATERIALS[id]);
    return t;
}

inline constexpr std::array<EosRow, MATERIAL_COUNT> EOS_TABLE = make_eos_table();

// Pressure (Mbar) that solid or liquid matter of EOS row m at density rho,
// floored reference density rho_r and specific energy e asks for: the
// Mie-Grueneisen pressure before the spall floor and the ceiling. Where it
// lies below the floor, the matter is asked to carry more tension than it
// can, and the floor withholds the difference; damage grows from that
// demand (withheld_tension), so it is kept apart from the floor here. May
// be undefined for undefined input.
[[gnu::always_inline]] inline float matter_pressure_demand(const EosRow& m, float rho, float rho_r,
                                                           float e) {
    const float eta = rho / rho_r;
    const float mu = clampf(eta - 1.0f, -0.16f, 0.72f);
    const float k = rho_r * m.c0_sq;
    // The cold Hugoniot curve of hugoniot_reference_pressure, its
    // coefficients from the row.
    const float p_h =
        mu >= 0.0f ? k * mu + m.cubic_a * k * (mu * mu) + m.cubic_b * k * (mu * mu * mu) : k * mu;
    const float gamma = 0.45f + m.gamma_span / (1.0f + maxf(e, 0.0f) / m.e_scale);
    const float w = rho >= rho_r ? 1.0f : clampf((eta - 0.92f) / 0.08f, 0.0f, 1.0f);
    const float b = clampf((e - m.e_blend_lo) / m.e_blend_w, 0.0f, 1.0f);
    return p_h + e * minf(rho, rho_r) * gamma * (w + (1.0f - w) * b);
}

// The demand of a particle of material `id` whose reference density is
// rho_ref (matter_pressure_demand with the table row and the floored
// reference density the equation of state takes).
[[gnu::always_inline]] inline float pressure_demand(std::uint32_t id, float rho, float rho_ref,
                                                    float e) {
    QUILM_INVARIANT(id < MATERIAL_COUNT, "material id out of range");
    return matter_pressure_demand(EOS_TABLE[id], rho, maxf(rho_ref, 1e-4f), e);
}

// Pressure (Mbar) of one particle of material `id` with density rho, EOS
// reference density rho_r, specific energy e, temperature t, damage d and
// status. Finite for any input: a non-finite temperature or damage holds
// no tension, and a state whose pressure is undefined gives 0. Always
// inlined: the per-particle passes call it once per particle, and the
// call with its spills is a good part of the cost of the solid branch.
[[gnu::always_inline]] inline float eos_pressure(std::uint32_t id, float rho, float rho_ref,
                                                 float e, float t, float d, std::uint8_t status) {
    QUILM_INVARIANT(id < MATERIAL_COUNT, "material id out of range");
    const EosRow& m = EOS_TABLE[id];
    const float rho_r = maxf(rho_ref, 1e-4f);
    if (status == status_code(ParticleStatus::Reacted)) return products_pressure(id, rho, rho_r, e);
    const float p = matter_pressure_demand(m, rho, rho_r, e);

    const float t_star = clampf((t - 300.0f) / m.melt_span, 0.0f, 1.0f);
    const float dc = clampf(d, 0.0f, 1.0f);
    float floor = m.neg_spall * (1.0f - dc) * (1.0f - t_star);
    // Broken temperature or damage input must not leak NaN into pressure:
    // an undefined floor holds no tension, an undefined result is no pressure.
    if (!std::isfinite(floor)) floor = 0.0f;
    const float out = clampf(p, floor, 8.0f);
    return out == out ? out : 0.0f;
}

// pressure[i] = eos_pressure(...) for every particle, on the pool.
template <class World>
void run_eos_pass(World& w) {
    const std::size_t n = w.pressure.size();
    QUILM_INVARIANT(w.rho.size() == n && w.rho_ref.size() == n && w.energy.size() == n &&
                        w.temperature.size() == n && w.damage.size() == n &&
                        w.material.size() == n && w.status.size() == n,
                    "equation-of-state lists of unequal length");
    pool::parallel_for(0, n, [&](std::size_t i) {
        w.pressure[i] = eos_pressure(w.material[i], w.rho[i], w.rho_ref[i], w.energy[i],
                                     w.temperature[i], w.damage[i], w.status[i]);
    });
}

}  // namespace quilm
