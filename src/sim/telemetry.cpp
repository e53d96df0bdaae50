// Whole-world measurement of both worlds: one sequential pass
// in index order, accumulating in single precision, appended under the cap.
#include "sim/telemetry.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// max(G, 0.01) of every material, G the shear_modulus of the material library.
constexpr std::array<float, MATERIAL_COUNT> ELASTIC_SHEAR = [] {
    std::array<float, MATERIAL_COUNT> g{};
    for (int id = 0; id < MATERIAL_COUNT; ++id) g[id] = maxf(shear_modulus(MATERIALS[id]), 0.01f);
    return g;
}();

// Every list the measurement reads holds at least n entries.
template <class... Lists>
bool all_hold(std::size_t n, const Lists&... lists) {
    return ((lists.size() >= n) && ...);
}

// The pass shared by both worlds. j2(i) gives the second invariant of the
// deviatoric stress of particle i; speed2(v) the squared speed over all
// components of the world's vectors.
template <class World, class J2, class Speed2>
TelemetrySample measure(const World& w, J2 j2, Speed2 speed2) {
    const std::size_t n = w.size();
    TelemetrySample out;
    float px = 0, py = 0, kinetic = 0, internal = 0, elastic = 0, peak_p = 0, peak_v2 = 0;
    bool materials_valid = true;
    for (std::size_t i = 0; i < n; ++i) {
        const float m = w.mass[i];
        const auto v = w.vel[i];
        const std::uint8_t id = w.material[i];
        materials_valid = materials_valid && id < MATERIAL_COUNT;
        const float g = ELASTIC_SHEAR[id < MATERIAL_COUNT ? id : 0];
        const float v2 = speed2(v);
        px += m * v.x;
        py += m * v.y;
        kinetic += 0.5f * m * v2;
        internal += m * w.energy[i];
        elastic += m * j2(i) / (2.0f * g * maxf(w.rho[i], 0.1f));
        peak_p = maxf(peak_p, 100.0f * w.pressure[i]);
        peak_v2 = maxf(peak_v2, v2);
    }
    QUILM_INVARIANT(materials_valid, "material id out of range");
    out.momentum_x = px;
    out.momentum_y = py;
    out.time_us = w.time;
    out.kinetic_energy = kinetic;
    out.internal_energy = internal;
    out.elastic_energy = elastic;
    out.peak_pressure_gpa = peak_p;
    out.max_speed_kms = 10.0f * std::sqrt(peak_v2);
    out.spall_fraction =
        n == 0 ? 0.0f : static_cast<float>(w.fractured_count) / static_cast<float>(n);
    return out;
}

}  // namespace

void append_telemetry_sample(std::vector<TelemetrySample>& history, const TelemetrySample& s) {
    if (history.size() >= TELEMETRY_CAPACITY) {
        history.erase(history.begin(),
                      history.begin() + (history.size() - (TELEMETRY_CAPACITY - 1)));
    }
    history.push_back(s);
}

void ContinuumWorld::record_telemetry() {
    const std::size_t n = size();
    QUILM_INVARIANT(all_hold(n, vel, mass, energy, rho, pressure, s_xx, s_yy, s_xy, material),
                    "telemetry: particle lists of unequal length");
    const TelemetrySample s = measure(
        *this,
        [this](std::size_t i) {
            const float sxx = s_xx[i], syy = s_yy[i], sxy = s_xy[i], szz = sxx + syy;
            return sxy * sxy + 0.5f * (sxx * sxx + syy * syy + szz * szz);
        },
        [](glm::vec2 v) { return v.x * v.x + v.y * v.y; });
    append_telemetry_sample(telemetry, s);
}

void ContinuumWorld3D::record_telemetry() {
    const std::size_t n = size();
    QUILM_INVARIANT(
        all_hold(n, vel, mass, energy, rho, pressure, s_xx, s_yy, s_xy, s_xz, s_yz, material),
        "telemetry: particle lists of unequal length");
    const TelemetrySample s = measure(
        *this,
        [this](std::size_t i) {
            const float sxx = s_xx[i], syy = s_yy[i], szz = sxx + syy;
            const float sxy = s_xy[i], sxz = s_xz[i], syz = s_yz[i];
            return sxy * sxy + sxz * sxz + syz * syz + 0.5f * (sxx * sxx + syy * syy + szz * szz);
        },
        [](glm::vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; });
    append_telemetry_sample(telemetry, s);
}

}  // namespace quilm
