// Step-length proposals of both worlds: the particle spacing over the
// fastest signal in the world, times a Courant factor, within fixed bounds.
// The 2D world models a full elastic wave from the current pressure and the
// shear modulus and adds a gravity term; the 3D world uses a cheaper
// compression-scaled sound speed. The material parts of the 2D wave speed
// are folded into a per-material table once, so the per-particle work is a
// handful of flops and one square root. A signal speed that is not a number
// never wins the maximum, so no single broken particle can make dt NaN.
// Under AVX-512 both speed maps take sixteen particles at a time into
// sixteen running maxima, and eight into eight under AVX2
// (timestep_lanes.inc); the maximum is exact and order-free, so the result
// is the scalar loop's bit for bit.
#include <algorithm>
#include <array>
#include <cmath>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/integrate3d.hpp"
#include "sim/particle_response.hpp"
#include "sim/response16.hpp"
#include "sim/response8.hpp"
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

#if defined(QUILM_HAVE_LANES8) || defined(QUILM_HAVE_LANES16)

// WAVE_TABLE by column, padded as the response rows (lane_tables.hpp).
struct WaveColumns {
    alignas(64) float rho0[lane_tables::COLUMN];
    alignas(64) float rho0_floor[lane_tables::COLUMN];
    alignas(64) float c0_sq[lane_tables::COLUMN];
    alignas(64) float two_s[lane_tables::COLUMN];
    alignas(64) float shear_term[lane_tables::COLUMN];
    alignas(64) float det_velocity[lane_tables::COLUMN];
    alignas(64) float gas_speed[lane_tables::COLUMN];
};

constexpr WaveColumns make_wave_columns() {
    WaveColumns c{};
    for (std::size_t id = 0; id < WAVE_TABLE.size(); ++id) {
        const WaveRow& r = WAVE_TABLE[id];
        c.rho0[id] = r.rho0;
        c.rho0_floor[id] = r.rho0_floor;
        c.c0_sq[id] = r.c0_sq;
        c.two_s[id] = r.two_s;
        c.shear_term[id] = r.shear_term;
        c.det_velocity[id] = r.det_velocity;
        c.gas_speed[id] = r.gas_speed;
    }
    return c;
}

constexpr WaveColumns WAVE_COLUMNS = make_wave_columns();

#endif

void check_cfl_inputs_2d(const ContinuumWorld& w) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.vel.size() == n && w.rho.size() == n && w.pressure.size() == n &&
                        w.status.size() == n && w.material.size() == n,
                    "time-step inputs differ in length");
    QUILM_INVARIANT(materials_valid(w.material), "particle material outside the table");
}

#define QUILM_LANE_BODY "sim/timestep_lanes.inc"
#include "sim/lane_widths.inc"

// The largest of `floor` and the 2D signal speeds of [b, e) in the wide
// form of `lanes`.
[[maybe_unused]] float max_signal_speed_wide_2d(unsigned lanes, const ContinuumWorld& w,
                                                std::size_t b, std::size_t e, float floor) {
#if defined(QUILM_HAVE_LANES16)
    if (lanes == 16) return wide16::max_signal_speed_2d(w, b, e, floor);
#endif
#if defined(QUILM_HAVE_LANES8)
    if (lanes == 8) return wide8::max_signal_speed_2d(w, b, e, floor);
#endif
    float m = floor;
    for (std::size_t i = b; i < e; ++i) m = maxf(m, signal_speed_2d(w, i));
    return m;
}

// The same of the 3D speed map `speed`.
template <class Speed>
[[maybe_unused]] float max_signal_speed_wide_3d(unsigned lanes, const ContinuumWorld3D& w,
                                                std::size_t b, std::size_t e, float floor,
                                                const Speed& speed) {
#if defined(QUILM_HAVE_LANES16)
    if (lanes == 16) return wide16::max_signal_speed_3d(w, b, e, floor, speed);
#endif
#if defined(QUILM_HAVE_LANES8)
    if (lanes == 8) return wide8::max_signal_speed_3d(w, b, e, floor, speed);
#endif
    float m = floor;
    for (std::size_t i = b; i < e; ++i) m = maxf(m, speed(i));
    return m;
}

// The step length of a world whose fastest signal is s.
float cfl_dt_2d(const ContinuumWorld& w, float s) {
    constexpr float LO = 0.00015f, HI = 0.085f;
    // The bounds give way to nothing: a NaN length scale still yields the floor.
    float dt = minf(maxf(0.22f * w.smoothing_length / s, LO), HI);
    if (w.step_count > 0 && std::isfinite(w.last_dt) && w.last_dt > 0.0f) {
        dt = minf(maxf(minf(dt, 1.25f * w.last_dt), LO), HI);
    }
    return dt;
}

// A sixteen-lane particle costs about a nanosecond, so a world of 65536 is
// some sixty microseconds, about what waking the workers (and their wide
// units) for a launch costs on a loaded machine: such worlds are mapped on
// the calling thread alone. Once a world is worth the launch, it is cut
// into leaves a quarter of that, so every worker of eight takes part at
// 100k instead of two. An eight-lane particle costs some three nanoseconds
// with its lines cold after the step (the 2D planetary preset's 16k took
// 50-65 us on one thread against 17-21 us on eight), and the processors
// that take it launch for less, so its worlds go to the pool from a few
// thousand particles, in leaves small enough for eight workers at 16k.
struct WideSplit {
    std::size_t serial_max, leaf;
};
constexpr WideSplit wide_split(unsigned lanes) {
    return lanes == 16 ? WideSplit{65536, 16384} : WideSplit{4096, 2048};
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
    if (const unsigned lanes = integrate_lanes(); lanes > 1) {
        // A maximum is exact and order-free, so neither the lanes nor the
        // leaves change the result.
        const WideSplit split = wide_split(lanes);
        if (n <= split.serial_max)
            return cfl_dt_2d(*this, max_signal_speed_wide_2d(lanes, *this, 0, n, FLOOR));
        const std::size_t leaf = split.leaf, leaves = (n + leaf - 1) / leaf;
        return cfl_dt_2d(*this, pool::map_reduce(
                                    0, leaves, FLOOR,
                                    [&](std::size_t l) {
                                        return max_signal_speed_wide_2d(lanes, *this, l * leaf,
                                                                        std::min(n, (l + 1) * leaf),
                                                                        FLOOR);
                                    },
                                    [](float a, float b) { return maxf(a, b); }, 1));
    }
    if (n < 2048) {
        for (std::size_t i = 0; i < n; ++i) s = maxf(s, signal_speed_2d(*this, i));
    } else {
        // A maximum is exact, so the split cannot change the result.
        s = pool::map_reduce(
            0, n, FLOOR, [&](std::size_t i) { return signal_speed_2d(*this, i); },
            [](float a, float b) { return maxf(a, b); });
    }
    return cfl_dt_2d(*this, s);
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
    if (const unsigned lanes = integrate_lanes(); lanes > 1) {
        // As in 2D: the maximum is exact and order-free.
        const WideSplit split = wide_split(lanes);
        if (n <= split.serial_max) {
            s = max_signal_speed_wide_3d(lanes, *this, 0, n, FLOOR, speed);
        } else {
            const std::size_t leaf = split.leaf, leaves = (n + leaf - 1) / leaf;
            s = pool::map_reduce(
                0, leaves, FLOOR,
                [&](std::size_t l) {
                    return max_signal_speed_wide_3d(lanes, *this, l * leaf,
                                                    std::min(n, (l + 1) * leaf), FLOOR, speed);
                },
                [](float a, float b) { return maxf(a, b); }, 1);
        }
        return minf(maxf(0.28f * dx / s, 0.002f), 0.14f);
    }
    if (n < 2048) {
        for (std::size_t i = 0; i < n; ++i) s = maxf(s, speed(i));
    } else {
        // A maximum is exact, so the split cannot change the result.
        s = pool::map_reduce(0, n, FLOOR, speed, [](float a, float b) { return maxf(a, b); });
    }
    return minf(maxf(0.28f * dx / s, 0.002f), 0.14f);
}

}  // namespace quilm
