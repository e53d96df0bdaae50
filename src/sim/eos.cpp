// Equation-of-state evaluation. Every operation is single precision in a
// fixed order so the CPU and GPU paths agree bit for bit where they can.
#include "sim/eos.hpp"

#include <cmath>

namespace quilm {

namespace {

float jwl_pressure(std::uint32_t id, float rho, float rho_r, float e) {
    const JwlParams j = jwl_params(id);
    const float v = clampf(rho_r / maxf(rho, 1e-4f), 0.52f, 16.0f);
    const float p = j.a * (1.0f - j.omega / (j.r1 * v)) * std::exp(-j.r1 * v) +
                    j.b * (1.0f - j.omega / (j.r2 * v)) * std::exp(-j.r2 * v) + j.omega * rho * e;
    const float out = clampf(p, 0.0f, 1.8f);
    return out == out ? out : 0.0f;
}

}  // namespace

float eos_pressure(std::uint32_t id, float rho, float rho_ref, float e, float t, float d,
                   std::uint8_t status) {
    const MaterialProps& m = material_props(id);
    const float rho_r = maxf(rho_ref, 1e-4f);
    if (status == status_code(ParticleStatus::Reacted)) return jwl_pressure(id, rho, rho_r, e);

    const float eta = rho / rho_r;
    const float mu = clampf(eta - 1.0f, -0.16f, 0.72f);
    const float k = rho_r * (m.c0 * m.c0);
    const float p_h = hugoniot_reference_pressure(k, m.hugoniot_s, mu);
    const float e_s = maxf(12.0f * m.cv * maxf(m.melt_temperature - 300.0f, 200.0f), 0.05f);
    const float gamma = 0.45f + (m.gamma0 - 0.45f) / (1.0f + maxf(e, 0.0f) / e_s);
    const float w = rho >= rho_r ? 1.0f : clampf((eta - 0.92f) / 0.08f, 0.0f, 1.0f);
    const float b = clampf((e - 0.45f * e_s) / (0.55f * e_s), 0.0f, 1.0f);
    const float p = p_h + e * minf(rho, rho_r) * gamma * (w + (1.0f - w) * b);

    const float t_star = clampf((t - 300.0f) / maxf(m.melt_temperature - 300.0f, 50.0f), 0.0f, 1.0f);
    const float dc = clampf(d, 0.0f, 1.0f);
    float floor = -m.spall_strength * (1.0f - dc) * (1.0f - t_star);
    // Broken temperature or damage input must not leak NaN into pressure:
    // an undefined floor holds no tension, an undefined result is no pressure.
    if (!std::isfinite(floor)) floor = 0.0f;
    const float out = clampf(p, floor, 8.0f);
    return out == out ? out : 0.0f;
}

}  // namespace quilm
