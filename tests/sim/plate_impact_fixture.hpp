// A flyer plate striking a target plate face on, in 2D and in 3D, and the
// measure of the band that breaks in the target's middle. Both plates are
// far taller than thick, so the middle of the target stays one-dimensional
// while the release waves from the two free backs cross; the flyer touches
// the target at the lattice spacing, so the impact starts with the run.
// Shared by the solver's spall tests and the device's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/vec3.hpp>

#include "common/hash.hpp"
#include "lattice_fixture.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm::testing {

struct PlateImpactSpec {
    std::uint8_t flyer = mat::RHA;
    std::uint8_t plate = mat::RHA;
    float speed_kms = 1.0f;
    float spacing = 0.35f;
    float flyer_thickness = 4.0f;  // cm, along the flight
    float plate_thickness = 8.0f;
    float height = 28.0f;  // cm, across the flight (and its depth in 3D)
};

// Half the extent of the middle taken as one-dimensional, cm.
inline constexpr float CORE_HALF_WIDTH = 4.0f;

template <class World>
struct PlateImpact {
    World w;
    std::size_t plate_begin = 0, plate_end = 0;  // the target's particles
    std::vector<float> depth;  // start depth of each of them below the struck face, cm
    std::vector<bool> core;    // whether it starts in the one-dimensional middle
    float thickness = 0;       // cm, from the struck face to the back
};

inline PlateImpact<ContinuumWorld> plate_impact_2d(const PlateImpactSpec& p) {
    PlateImpact<ContinuumWorld> s{ContinuumWorld(p.spacing), 0, 0, {}, {}, 0.0f};
    ContinuumWorld& w = s.w;
    const float dx = p.spacing;
    const int rows = static_cast<int>(std::lround(p.height / (dx * TRI_LATTICE_AREA)));
    const int plate_cols = static_cast<int>(std::lround(p.plate_thickness / dx));
    const int flyer_cols = static_cast<int>(std::lround(p.flyer_thickness / dx));
    const float y0 = -0.5f * static_cast<float>(rows - 1) * dx * TRI_LATTICE_AREA;
    s.plate_begin = add_block(w, {0.0f, y0}, plate_cols, rows, p.plate, {0, 0}, 0.1f);
    s.plate_end = w.size();
    add_block(w, {-static_cast<float>(flyer_cols) * dx, y0}, flyer_cols, rows, p.flyer,
              {0.1f * p.speed_kms, 0.0f}, 0.1f);
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (std::size_t i = s.plate_begin; i < s.plate_end; ++i) {
        lo = std::min(lo, w.pos[i].x);
        hi = std::max(hi, w.pos[i].x);
    }
    s.thickness = hi - lo;
    for (std::size_t i = s.plate_begin; i < s.plate_end; ++i) {
        s.depth.push_back(w.pos[i].x - lo);
        s.core.push_back(std::fabs(w.pos[i].y) < CORE_HALF_WIDTH);
    }
    return s;
}

// A jittered cubic lattice block of one body, nx by ny by nz particles.
inline std::size_t add_box(ContinuumWorld3D& w, glm::vec3 origin, int nx, int ny, int nz,
                           std::uint8_t m, glm::vec3 v) {
    const float dx = w.dx;
    const std::uint16_t body = w.alloc_body_id();
    const std::size_t start = w.size();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const std::uint64_t h =
                    splitmix64((std::uint64_t{body} << 42) ^ (std::uint64_t(z) << 28) ^
                               (std::uint64_t(y) << 14) ^ std::uint64_t(x));
                const glm::vec3 j(float(h & 0xFFFF) / 65535.0f - 0.5f,
                                  float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f,
                                  float((h >> 32) & 0xFFFF) / 65535.0f - 0.5f);
                w.push_particle(origin + dx * glm::vec3(x, y, z) + 0.05f * dx * j, v, MaterialId{m},
                                body, default_temperature(m));
            }
    return start;
}

inline PlateImpact<ContinuumWorld3D> plate_impact_3d(const PlateImpactSpec& p) {
    PlateImpact<ContinuumWorld3D> s{ContinuumWorld3D(p.spacing), 0, 0, {}, {}, 0.0f};
    ContinuumWorld3D& w = s.w;
    const float dx = p.spacing;
    const int side = static_cast<int>(std::lround(p.height / dx));
    const int plate_cols = static_cast<int>(std::lround(p.plate_thickness / dx));
    const int flyer_cols = static_cast<int>(std::lround(p.flyer_thickness / dx));
    const float c0 = -0.5f * static_cast<float>(side - 1) * dx;
    s.plate_begin = add_box(w, {0.0f, c0, c0}, plate_cols, side, side, p.plate, {0, 0, 0});
    s.plate_end = w.size();
    add_box(w, {-static_cast<float>(flyer_cols) * dx, c0, c0}, flyer_cols, side, side, p.flyer,
            {0.1f * p.speed_kms, 0.0f, 0.0f});
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (std::size_t i = s.plate_begin; i < s.plate_end; ++i) {
        lo = std::min(lo, w.pos[i].x);
        hi = std::max(hi, w.pos[i].x);
    }
    s.thickness = hi - lo;
    for (std::size_t i = s.plate_begin; i < s.plate_end; ++i) {
        s.depth.push_back(w.pos[i].x - lo);
        s.core.push_back(std::fabs(w.pos[i].y) < CORE_HALF_WIDTH &&
                         std::fabs(w.pos[i].z) < CORE_HALF_WIDTH);
    }
    return s;
}

// The fractured part of the target's middle: how many of its particles
// there are, how many of them are fractured (damage of at least 0.7, as the
// counters take it) and the median of their start depths (NaN for none).
struct FracturedBand {
    std::size_t core = 0, fractured = 0;
    float median_depth = std::numeric_limits<float>::quiet_NaN();
    float fraction() const { return core ? float(fractured) / float(core) : 0.0f; }
};

// Counted among the middle's particles whose start depth lies in
// [from, to] (the whole thickness by default).
template <class World>
FracturedBand fractured_band(const PlateImpact<World>& s, float from = 0.0f,
                             float to = std::numeric_limits<float>::max()) {
    FracturedBand b;
    std::vector<float> depths;
    for (std::size_t k = 0; k < s.depth.size(); ++k) {
        if (!s.core[k] || s.depth[k] < from || s.depth[k] > to) continue;
        ++b.core;
        if (s.w.damage[s.plate_begin + k] >= FRACTURE_DAMAGE) depths.push_back(s.depth[k]);
    }
    b.fractured = depths.size();
    if (!depths.empty()) {
        std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
        b.median_depth = depths[depths.size() / 2];
    }
    return b;
}

}  // namespace quilm::testing
