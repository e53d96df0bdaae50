// The one equation of state of both worlds. Solid and liquid matter follows
// a Mie-Grueneisen form on a cubic Hugoniot reference curve, with blends that
// fade the Grueneisen coefficient with energy and drop the thermal pressure
// of cold matter under tension, a spall floor and fixed clamps; detonation
// products follow Jones-Wilkins-Lee. The GPU shaders and the scene builders'
// pre-compression evaluate the same polynomial, so its form lives here only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pool.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {

// Pressure (Mbar) of one particle of material `id` with density rho, EOS
// reference density rho_ref, specific energy e, temperature t, damage d and
// status. Finite for any input: a non-finite temperature or damage holds
// no tension, and a state whose pressure is undefined gives 0.
float eos_pressure(std::uint32_t id, float rho, float rho_ref, float e, float t, float d,
                   std::uint8_t status);

// Cold Hugoniot reference pressure at compression mu = rho/rho_ref - 1
// (unclamped), for a bulk stiffness k = rho_ref c0^2 and slope s.
constexpr float hugoniot_reference_pressure(float k, float s, float mu) {
    if (mu >= 0.0f) {
        return k * mu + (2.0f * s - 1.0f) * k * (mu * mu) +
               s * (3.0f * s - 1.0f) * k * (mu * mu * mu);
    }
    return k * mu;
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
