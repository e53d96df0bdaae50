// Strength-state quantities of one particle that several passes share: how
// close it is to melting and how much of its strength survives heat and
// damage. One definition keeps the force passes and the integration in step.
#pragma once

#include <cmath>

#include "common/numeric.hpp"
#include "sim/materials.hpp"

namespace quilm {

// Homologous temperature: 0 at room temperature, 1 at and above melting.
inline float homologous_temperature(float t, const MaterialProps& m) {
    if (t >= m.melt_temperature) return 1.0f;
    return clampf((t - 300.0f) / maxf(m.melt_temperature - 300.0f, 50.0f), 0.0f, 1.0f);
}

// Share of a particle's strength left after heating and damage; detonation
// products hold none.
inline float strength_factor(float theta, float damage, bool reacted) {
    if (reacted) return 0.0f;
    return (1.0f - theta * std::sqrt(theta)) * (1.0f - clampf(damage, 0.0f, 1.0f));
}

}  // namespace quilm
