// The two world operations behind the live tools: the shock blast (a
// one-shot kick, heat, damage and ignition around a point) and the gravity
// well (a softened pull and swirl of every particle's velocity), each in 2D
// and 3D. Both change the arrays between steps and mark the world changed.
// The 3D blast has a law of its own: a single sphere with a steeper
// fall-off and a lower speed cap, since a volume puts many more particles
// inside the same radius.
#include <algorithm>
#include <cmath>

#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

std::uint64_t ContinuumWorld::trigger_shock_blast(glm::vec2 center, float radius, float strength) {
    const std::size_t n = size();
    if (n == 0) return 0;
    const float r_in = maxf(radius, dx);
    const float r_out = 1.45f * r_in;
    const float band = r_out - r_in;
    std::uint64_t touched = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const glm::vec2 r = pos[j] - center;
        const float d2 = r.x * r.x + r.y * r.y;
        if (!(d2 <= r_out * r_out)) continue;
        const float d = std::sqrt(d2);
        const bool inside = d <= r_in;
        // Full weight at the centre falling to 0 at the radius, then a weaker
        // shell (0.28 just outside) fading to 0 at 1.45 radii.
        float w;
        if (inside) {
            w = std::pow(clampf(1.0f - d / r_in, 0.0f, 1.0f), 1.15f);
        } else {
            const float o = clampf(1.0f - (d - r_in) / band, 0.0f, 1.0f);
            w = 0.28f * (o * o);
        }
        const MaterialProps& m = MATERIALS[material[j]];
        const glm::vec2 dir = d > 0.0001f ? r / d : glm::vec2(1.0f, 0.0f);
        vel[j] = limit_length(
            vel[j] + dir * strength * w * 1.8f / (0.35f * std::sqrt(m.rho0) + 0.65f), 15.0f);
        const bool reacted = status[j] == status_code(ParticleStatus::Reacted);
        if (inside && !reacted) rho[j] = minf(rho[j] + 0.16f * w * rho_ref[j], 1.65f * rho_ref[j]);
        const float t = temperature[j];
        const float heat = maxf(4800.0f - t, 0.0f) * w;
        energy[j] += m.cv * heat;
        temperature[j] = minf(maxf(t + heat, 50.0f), 24000.0f);
        contact_load[j] += 1.8f * w;
        damage[j] = minf(damage[j] + 0.95f * (w * w), 1.0f);
        const bool intact = status[j] == status_code(ParticleStatus::Intact);
        if (m.detonable && inside && intact) {
            status[j] = status_code(ParticleStatus::Ignited);
            ignition_timer[j] = 0.01f;
        } else if (material[j] == mat::THERM && intact && temperature[j] >= 1150.0f) {
            status[j] = status_code(ParticleStatus::Ignited);
            reaction_age[j] = 0.0f;
        }
        ++touched;
    }
    if (touched > 0) {
        recount_status();
        mark_host_changed();
    }
    return touched;
}

std::uint64_t ContinuumWorld3D::trigger_shock_blast(glm::vec3 center, float radius,
                                                    float strength) {
    // A radius that is not a number gives way to the floor.
    const float r = maxf(radius, 1.5f);
    const float r2 = r * r;
    const std::size_t n = std::min(pos.size(), vel.size());
    std::uint64_t hits = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const glm::vec3 d = pos[j] - center;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // A non-finite position fails the test and is left alone.
        if (!(d2 <= r2)) continue;
        const float dist = std::sqrt(d2);
        const float f = std::pow(maxf(1.0f - dist / r, 0.0f), 1.3f);
        // A particle at the centre has no direction of its own: it goes up.
        const glm::vec3 dir = dist > 0.0001f ? d / dist : glm::vec3(0.0f, 1.0f, 0.0f);
        glm::vec3 v = vel[j] + dir * (strength * f);
        const float v2 = v.x * v.x + v.y * v.y + v.z * v.z;
        if (v2 > 144.0f) v *= 12.0f / std::sqrt(v2);
        vel[j] = v;
        temperature[j] = maxf(temperature[j], 293.0f + 4507.0f * f);
        energy[j] += 0.015f * f;
        damage[j] = minf(maxf(damage[j] + 0.55f * f, 0.0f), 1.0f);
        contact_load[j] = minf(contact_load[j] + 1.5f * f, 4.0f);
        const MaterialProps& m = material_props(material[j]);
        if (m.detonable && f > 0.2f && status[j] == status_code(ParticleStatus::Intact)) {
            status[j] = status_code(ParticleStatus::Ignited);
            ignition_timer[j] = 0.02f;
        }
        ++hits;
    }
    if (hits > 0) {
        recount_status();
        mark_host_changed();
    }
    return hits;
}

void ContinuumWorld::apply_gravity_well(glm::vec2 center, float strength, float swirl, bool repel,
                                        float dt) {
    const float s = repel ? -strength : strength;
    if (size() == 0) return;
    QUILM_INVARIANT(pos.size() >= vel.size(), "positions shorter than velocities");
    const float dte = clampf(dt, 0.005f, 0.05f);
    const float h = 2.8f * maxf(dx, 0.1f);
    const float limit = minf(dte / 0.03f * 0.45f, 0.55f);
    pool::parallel_for(0, vel.size(), [&](std::size_t i) {
        const glm::vec2 d = center - pos[i];
        const float t = std::sqrt(h * h + (d.x * d.x + d.y * d.y));
        const glm::vec2 nv = d / t;
        const float ar = s / (h + t);
        const float as = swirl / (1.25f * h + t);
        glm::vec2 dv = dte * (ar * nv + as * glm::vec2(-nv.y, nv.x));
        vel[i] = limit_length(vel[i] + limit_length(dv, limit), 15.0f);
    });
    mark_host_changed();
}

void ContinuumWorld3D::apply_gravity_well(glm::vec3 center, glm::vec3 axis, float strength,
                                          float swirl, bool repel, float dt) {
    const float s = repel ? -strength : strength;
    const float e = maxf(3.0f * dx, 2.5f);
    const float eps2 = e * e;
    const float dte = maxf(dt, 0.001f);
    const std::size_t n = std::min(pos.size(), vel.size());
    pool::parallel_for(0, n, [&](std::size_t i) {
        const glm::vec3 d = center - pos[i];
        const float r2 = (d.x * d.x + d.y * d.y + d.z * d.z) + eps2;
        const float r = std::sqrt(r2);
        const glm::vec3 nv = d / r;
        const glm::vec3 cross(axis.y * nv.z - axis.z * nv.y, axis.z * nv.x - axis.x * nv.z,
                              axis.x * nv.y - axis.y * nv.x);
        glm::vec3 dv = dte * ((140.0f * s / r2) * nv + (80.0f * swirl / r) * cross);
        const float dv2 = dv.x * dv.x + dv.y * dv.y + dv.z * dv.z;
        if (dv2 > 0.64000005f) dv = dv / std::sqrt(dv2) * 0.8f;
        vel[i] = limit_length(vel[i] + dv, 12.0f);
    });
    mark_host_changed();
}

}  // namespace quilm
