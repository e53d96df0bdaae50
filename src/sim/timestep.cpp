// Step-length proposals of both worlds: the particle spacing over the
// fastest signal in the world, times a Courant factor, within fixed bounds.
// The 2D world models a full elastic wave from the current pressure and the
// shear modulus and adds a gravity term; the 3D world uses a cheaper
// compression-scaled sound speed. The material parts of the 2D wave speed
// are folded into a per-material table once, so the per-particle work is a
// handful of flops and one square root. A signal speed that is not a number
// never wins the maximum, so no single broken particle can make dt NaN.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/particle_response.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr std::uint8_t IGNITED = status_code(ParticleStatus::Ignited);
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

struct WaveRow {
    float rho0;
    float rho0_floor;  // max(rho0, 1e-4): compression reference
    float c0_sq;
    float two_s;       // 2 * hugoniot_s
    float shear_term;  // 1.3333 G / max(rho0, 0.1)
    float det_velocity;
    float gas_speed;  // max(det_velocity, 0.8)
};

constexpr std::array<WaveRow, MATERIAL_COUNT> make_wave_table() {
    std::array<WaveRow, MATERIAL_COUNT> t{};
    for (std::uint32_t id = 0; id < MATERIAL_COUNT; ++id) {
        const MaterialProps& m = MATERIALS[id];
        t[id] = WaveRow{m.rho0,
                        maxf(m.rho0, 0.0001f),
                        m.c0 * m.c0,
                        2.0f * m.hugoniot_s,
                        1.3333f * shear_modulus(m) / maxf(m.rho0, 0.1f),
                        m.det_velocity,
                        maxf(m.det_velocity, 0.8f)};
    }
    return t;
}

constexpr std::array<WaveRow, MATERIAL_COUNT> WAVE_TABLE = make_wave_table();

bool materials_valid(const std::vector<std::uint8_t>& material) {
    return materials_in_table(material.data(), material.size());
}

// The 2D signal speed of particle i; the caller has checked the index and
// the material.
float signal_speed_2d(const ContinuumWorld& w, std::size_t i) {
    const WaveRow& m = WAVE_TABLE[w.material[i]];
    const glm::vec2 v = w.vel[i];
    const float u = all_finite(v) ? 1.45f * minf(std::sqrt(v.x * v.x + v.y * v.y), 15.0f) : 0.0f;
    float c;
    const std::uint8_t status = w.status[i];
    if (status == REACTED) {
        c = m.gas_speed;
    } else {
        const float rho = std::isfinite(w.rho[i]) ? w.rho[i] : m.rho0;
        const float pr = w.pressure[i];
        const float pp = std::isfinite(pr) && pr > 0.0f ? pr : 0.0f;
        const float rho_floor = maxf(rho, 0.1f);
        const float mu = maxf(rho_floor / m.rho0_floor - 1.0f, 0.0f);
        const float c2 = m.c0_sq + pp * (1.0f + m.two_s * mu) / rho_floor + m.shear_term;
        c = std::sqrt(maxf(c2, 0.01f));
        if (status == IGNITED) c = maxf(c, m.det_velocity);
    }
    float g = 0.0f;
    if (w.self_gravity_on && i < w.grav_acc.size()) {
        const glm::vec2 ga = w.grav_acc[i];
        if (all_finite(ga)) {
            const float len = std::sqrt(ga.x * ga.x + ga.y * ga.y);
            g = std::sqrt(maxf(minf(len, 10000.0f) * w.smoothing_length, 0.0f));
        }
    }
    return u + c + g;
}

void check_cfl_inputs_2d(const ContinuumWorld& w) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.vel.size() == n && w.rho.size() == n && w.pressure.size() == n &&
                        w.status.size() == n && w.material.size() == n,
                    "time-step inputs differ in length");
    QUILM_INVARIANT(materials_valid(w.material), "particle material outside the table");
}

}  // namespace

float ContinuumWorld::signal_speed(std::size_t i) const {
    QUILM_INVARIANT(i < size(), "particle index out of range");
    QUILM_INVARIANT(i < vel.size() && i < rho.size() && i < pressure.size() && i < status.size() &&
                        i < material.size(),
                    "particle index out of range");
    QUILM_INVARIANT(material[i] < MATERIAL_COUNT, "particle material outside the table");
    return signal_speed_2d(*this, i);
}

float ContinuumWorld::compute_cfl_dt() const {
    const std::size_t n = size();
    if (n == 0) return 0.05f;
    check_cfl_inputs_2d(*this);
    constexpr float FLOOR = 0.45f;
    float s = FLOOR;
    if (n < 2048) {
        for (std::size_t i = 0; i < n; ++i) s = maxf(s, signal_speed_2d(*this, i));
    } else {
        // A maximum is exact, so the split cannot change the result.
        s = pool::map_reduce(
            0, n, FLOOR, [&](std::size_t i) { return signal_speed_2d(*this, i); },
            [](float a, float b) { return maxf(a, b); });
    }
    constexpr float LO = 0.00015f, HI = 0.085f;
    // The bounds give way to nothing: a NaN length scale still yields the floor.
    float dt = minf(maxf(0.22f * smoothing_length / s, LO), HI);
    if (step_count > 0 && std::isfinite(last_dt) && last_dt > 0.0f) {
        dt = minf(maxf(minf(dt, 1.25f * last_dt), LO), HI);
    }
    return dt;
}

float ContinuumWorld3D::compute_cfl_dt() const {
    const std::size_t n = size();
    QUILM_INVARIANT(vel.size() == n && rho.size() == n && rho_ref.size() == n &&
                        status.size() == n && material.size() == n,
                    "time-step inputs differ in length");
    QUILM_INVARIANT(materials_valid(material), "particle material outside the table");
    auto speed = [&](std::size_t i) {
        const MaterialProps& m = MATERIALS[material[i]];
        float c;
        if (status[i] == REACTED) {
            c = maxf(0.72f * m.det_velocity, 0.55f);
        } else {
            const float mu = rho[i] / maxf(rho_ref[i], 0.0001f) - 1.0f;
            c = (1.5f * maxf(mu, 0.0f) + 1.0f) * m.c0;
        }
        const glm::vec3 v = vel[i];
        return c + 1.5f * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    };
    constexpr float FLOOR = 0.25f;
    float s = FLOOR;
    if (n < 2048) {
        for (std::size_t i = 0; i < n; ++i) s = maxf(s, speed(i));
    } else {
        // A maximum is exact, so the split cannot change the result.
        s = pool::map_reduce(0, n, FLOOR, speed, [](float a, float b) { return maxf(a, b); });
    }
    return minf(maxf(0.28f * dx / s, 0.002f), 0.14f);
}

}  // namespace quilm
