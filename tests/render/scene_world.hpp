// A small hand-built impact scene for render tests: an RHA plate struck by a
// tungsten rod, with a hot fractured crater, spall flying off the back and
// a cloud of detonation products of several ages.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/hash.hpp"
#include "sim/world2d.hpp"

namespace quilm::testing {

inline constexpr float SCENE_DX = 0.35f;

// Lattice jitter in [-0.5, 0.5) from an integer key.
inline float jitter(std::uint64_t key, int which) {
    const std::uint64_t h = splitmix64(key * 4 + static_cast<std::uint64_t>(which));
    return static_cast<float>(h >> 40) / 16777216.0f - 0.5f;
}

inline ContinuumWorld impact_scene() {
    ContinuumWorld w(SCENE_DX);
    const float dx = SCENE_DX, dy = SCENE_DX * 0.8660254f;
    const std::uint8_t reacted = status_code(ParticleStatus::Reacted);

    // The plate, with a crater under the rod's tip: damage and heat fall off
    // with the distance from the impact point, matter near it moves outwards.
    const glm::vec2 impact{0.0f, 2.0f};
    for (int row = 0; row * dy <= 4.0f; ++row)
        for (int col = 0; col * dx <= 28.0f; ++col) {
            const glm::vec2 p{
                -14.0f + dx * (static_cast<float>(col) + 0.5f * static_cast<float>(row & 1)),
                -2.0f + dy * static_cast<float>(row)};
            const glm::vec2 d = p - impact;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y);
            if (dist < 1.1f) continue;  // the hole the rod has punched
            const std::size_t i = w.push_particle(p, {0, 0}, MaterialId{mat::RHA}, 1);
            if (dist < 4.5f) {
                const float f = 1.0f - dist / 4.5f;
                w.damage[i] = std::min(1.0f, 1.4f * f);
                w.temperature[i] = 293.0f + 2400.0f * f * f;
                w.vel[i] = d / dist * (0.25f * f);
                w.contact_load[i] = 0.2f * f;
                w.net_pressure[i] = 0.3f * f - 0.05f;
                w.plastic_strain[i] = 0.8f * f;
            }
        }

    // The rod, its tip eroded and hot, still moving down.
    for (int row = 0; row * dy <= 11.0f; ++row)
        for (int col = 0; col * dx <= 1.0f; ++col) {
            const glm::vec2 p{
                -0.5f + dx * (static_cast<float>(col) + 0.5f * static_cast<float>(row & 1)),
                2.6f + dy * static_cast<float>(row)};
            const std::size_t i = w.push_particle(p, {0.0f, -0.16f}, MaterialId{mat::WHA}, 2);
            if (row < 4) {
                w.temperature[i] = 1900.0f - 300.0f * static_cast<float>(row);
                w.damage[i] = 0.5f;
            }
        }

    // Spall flying off the back face.
    for (int k = 0; k < 240; ++k) {
        const float a = -1.5708f + 1.1f * jitter(k, 0);
        const float r = 2.5f + 6.0f * (jitter(k, 1) + 0.5f);
        const glm::vec2 p{r * std::cos(a), -2.0f + r * std::sin(a) * 0.8f};
        const std::size_t i =
            w.push_particle(p, {0.1f * std::cos(a), 0.22f * std::sin(a)}, MaterialId{mat::RHA}, 3);
        w.damage[i] = 0.95f;
        w.temperature[i] = 500.0f + 900.0f * (jitter(k, 2) + 0.5f);
        w.angle[i] = 6.2831855f * (jitter(k, 3) + 0.5f);
    }

    // Detonation products expanding from a charge to the upper left.
    const glm::vec2 charge{-9.0f, 7.0f};
    for (int k = 0; k < 420; ++k) {
        const float a = 6.2831855f * (jitter(1000 + k, 0) + 0.5f);
        const float r = 3.5f * std::sqrt(jitter(1000 + k, 1) + 0.5f);
        const glm::vec2 p = charge + glm::vec2{r * std::cos(a), r * std::sin(a)};
        const std::size_t i =
            w.push_particle(p, {0.3f * std::cos(a), 0.3f * std::sin(a)}, MaterialId{mat::COMPB}, 4);
        w.status[i] = reacted;
        w.reaction_age[i] = 1.0f + 5.0f * r;
        w.temperature[i] = 3400.0f - 500.0f * r;
        w.rho[i] = w.rho_ref[i] * (0.9f - 0.2f * r);
    }
    return w;
}

}  // namespace quilm::testing
