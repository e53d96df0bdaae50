// Pressure of detonation products, kept out of line: the two exponentials
// cost far more than a call, and the solid branch in the header stays small
// enough to inline into the per-particle passes.
#include "sim/eos.hpp"

#include <cmath>

namespace quilm {

float products_pressure(std::uint32_t id, float rho, float rho_r, float e) {
    const JwlParams j = jwl_params(id);
    const float v = clampf(rho_r / maxf(rho, 1e-4f), 0.52f, 16.0f);
    const float p = j.a * (1.0f - j.omega / (j.r1 * v)) * std::exp(-j.r1 * v) +
                    j.b * (1.0f - j.omega / (j.r2 * v)) * std::exp(-j.r2 * v) + j.omega * rho * e;
    const float out = clampf(p, 0.0f, 1.8f);
    return out == out ? out : 0.0f;
}

}  // namespace quilm
