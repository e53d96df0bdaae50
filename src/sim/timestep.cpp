// Step-length proposals of both worlds: the particle spacing over the
// fastest signal in the world, times a Courant factor, within fixed bounds.
// The 2D world models a full elastic wave from the current pressure and the
// shear modulus and adds a gravity term; the 3D world uses a cheaper
// compression-scaled sound speed. The material parts of the 2D wave speed
// are folded into a per-material table once, so the per-particle work is a
// handful of flops and one square root. A signal speed that is not a number
// never wins the maximum, so no single broken particle can make dt NaN.
// Under AVX-512 both speed maps take sixteen particles at a time into
// sixteen running maxima; the maximum is exact and order-free, so the
// result is the scalar loop's bit for bit.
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

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN

// WAVE_TABLE and the 3D columns of MATERIALS by column, padded as
// response16's rows.
struct WaveColumns {
    alignas(64) float rho0[response16::COLUMN];
    alignas(64) float rho0_floor[response16::COLUMN];
    alignas(64) float c0_sq[response16::COLUMN];
    alignas(64) float two_s[response16::COLUMN];
    alignas(64) float shear_term[response16::COLUMN];
    alignas(64) float det_velocity[response16::COLUMN];
    alignas(64) float gas_speed[response16::COLUMN];
    alignas(64) float c0[response16::COLUMN];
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
        c.c0[id] = MATERIALS[id].c0;
    }
    return c;
}

constexpr WaveColumns WAVE_COLUMNS = make_wave_columns();

QUILM_AVX512 inline __m512i material_ids(const std::uint8_t* material) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(material)));
}

QUILM_AVX512 inline __mmask16 status_lanes(const std::uint8_t* status, std::uint8_t code) {
    const __m512i st =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(status)));
    return _mm512_cmpeq_epi32_mask(st, _mm512_set1_epi32(code));
}

// signal_speed_2d of particles i0 .. i0 + 15 folded into the running
// maxima `s`, lane by lane. The caller has checked the materials, and
// takes the scalar form for a block whose gravity cache is short.
QUILM_AVX512 inline __m512 fold_signal_speeds_2d(const ContinuumWorld& w, std::size_t i0,
                                                 __m512 s) {
    using namespace response16;
    const WaveColumns& t = WAVE_COLUMNS;
    const __m512i id = material_ids(w.material.data() + i0);
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    const __m512 zero = splat(0.0f);
    const Vec2Lanes v = load_vec2(w.vel.data() + i0);
    const __m512 u = _mm512_maskz_mov_ps(
        all_finite(v), mul(splat(1.45f), minf(_mm512_sqrt_ps(length_sq(v)), splat(15.0f))));

    const __m512 rho_in = _mm512_loadu_ps(w.rho.data() + i0);
    const __m512 rho = select(finite_lanes(rho_in), rho_in, column(t.rho0, id, high));
    const __m512 pr = _mm512_loadu_ps(w.pressure.data() + i0);
    const __m512 pp = _mm512_maskz_mov_ps(finite_lanes(pr) & gt(pr, zero), pr);
    const __m512 rho_floor = maxf(rho, splat(0.1f));
    const __m512 mu = maxf(sub(div(rho_floor, column(t.rho0_floor, id, high)), splat(1.0f)), zero);
    const __m512 c2 =
        add(add(column(t.c0_sq, id, high),
                div(mul(pp, add(splat(1.0f), mul(column(t.two_s, id, high), mu))), rho_floor)),
            column(t.shear_term, id, high));
    __m512 c = _mm512_sqrt_ps(maxf(c2, splat(0.01f)));
    c = select(status_lanes(w.status.data() + i0, IGNITED),
               maxf(c, column(t.det_velocity, id, high)), c);
    c = select(status_lanes(w.status.data() + i0, REACTED), column(t.gas_speed, id, high), c);

    __m512 g = zero;
    if (w.self_gravity_on) {
        const Vec2Lanes ga = load_vec2(w.grav_acc.data() + i0);
        const __m512 len = _mm512_sqrt_ps(length_sq(ga));
        g = _mm512_maskz_mov_ps(
            all_finite(ga),
            _mm512_sqrt_ps(maxf(mul(minf(len, splat(10000.0f)), splat(w.smoothing_length)), zero)));
    }
    return maxf(s, add(add(u, c), g));
}

// The 3D speed map of particles i0 .. i0 + 15 folded into `s`.
QUILM_AVX512 inline __m512 fold_signal_speeds_3d(const ContinuumWorld3D& w, std::size_t i0,
                                                 __m512 s) {
    using namespace response16;
    const WaveColumns& t = WAVE_COLUMNS;
    const __m512i id = material_ids(w.material.data() + i0);
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    const __m512 mu = sub(div(_mm512_loadu_ps(w.rho.data() + i0),
                              maxf(_mm512_loadu_ps(w.rho_ref.data() + i0), splat(0.0001f))),
                          splat(1.0f));
    const __m512 solid =
        mul(add(mul(splat(1.5f), maxf(mu, splat(0.0f))), splat(1.0f)), column(t.c0, id, high));
    const __m512 gas = maxf(mul(splat(0.72f), column(t.det_velocity, id, high)), splat(0.55f));
    const __m512 c = select(status_lanes(w.status.data() + i0, REACTED), gas, solid);
    const Vec3Lanes v = load_vec3(w.vel.data() + i0);
    return maxf(s, add(c, mul(splat(1.5f), _mm512_sqrt_ps(length_sq(v)))));
}

// The running maxima's largest; a maximum is exact and order-free, and no
// lane holds a NaN (each starts at the floor, and maxf lets a NaN speed
// give way), so this is the scalar loop's maximum.
QUILM_AVX512 inline float largest_lane(__m512 s) {
    const response16::Lanes l = response16::lanes_of(s);
    float m = l.v[0];
    for (int k = 1; k < 16; ++k) m = maxf(m, l.v[k]);
    return m;
}

QUILM_LANES16_END
#endif

void check_cfl_inputs_2d(const ContinuumWorld& w) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.vel.size() == n && w.rho.size() == n && w.pressure.size() == n &&
                        w.status.size() == n && w.material.size() == n,
                    "time-step inputs differ in length");
    QUILM_INVARIANT(materials_valid(w.material), "particle material outside the table");
}

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN

// The largest of `floor` and the 2D signal speeds of [b, e): whole blocks
// in the wide form, the ragged end (and a block past the end of a short
// gravity cache) in the scalar one.
QUILM_AVX512 float max_signal_speed16_2d(const ContinuumWorld& w, std::size_t b, std::size_t e,
                                         float floor) {
    __m512 s = response16::splat(floor);
    const std::size_t g = w.self_gravity_on ? w.grav_acc.size() : e;
    std::size_t i = b;
    for (; i + 16 <= e && i + 16 <= g; i += 16) s = fold_signal_speeds_2d(w, i, s);
    float m = largest_lane(s);
    for (; i < e; ++i) m = maxf(m, signal_speed_2d(w, i));
    return m;
}

// The same of the 3D speed map `speed`.
template <class Speed>
QUILM_AVX512 float max_signal_speed16_3d(const ContinuumWorld3D& w, std::size_t b, std::size_t e,
                                         float floor, const Speed& speed) {
    __m512 s = response16::splat(floor);
    std::size_t i = b;
    for (; i + 16 <= e; i += 16) s = fold_signal_speeds_3d(w, i, s);
    float m = largest_lane(s);
    for (; i < e; ++i) m = maxf(m, speed(i));
    return m;
}

QUILM_LANES16_END
#endif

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

// A wide particle costs about a nanosecond, so a world of 65536 is some
// sixty microseconds, about what waking the workers (and their wide units)
// for a launch costs on a loaded machine: such worlds are mapped on the
// calling thread alone. Once a world is worth the launch, it is cut into
// leaves a quarter of that, so every worker of eight takes part at 100k
// instead of two.
constexpr std::size_t WIDE_SERIAL_MAX = 65536;
constexpr std::size_t WIDE_LEAF = 16384;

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
#if defined(QUILM_HAVE_LANES16)
    if (integrate_lanes() == 16) {
        // A maximum is exact and order-free, so neither the lanes nor the
        // leaves change the result.
        if (n <= WIDE_SERIAL_MAX)
            return cfl_dt_2d(*this, max_signal_speed16_2d(*this, 0, n, FLOOR));
        const std::size_t leaves = (n + WIDE_LEAF - 1) / WIDE_LEAF;
        return cfl_dt_2d(*this, pool::map_reduce(
                                    0, leaves, FLOOR,
                                    [&](std::size_t l) {
                                        return max_signal_speed16_2d(
                                            *this, l * WIDE_LEAF, std::min(n, (l + 1) * WIDE_LEAF),
                                            FLOOR);
                                    },
                                    [](float a, float b) { return maxf(a, b); }, 1));
    }
#endif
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
#if defined(QUILM_HAVE_LANES16)
    if (integrate_lanes() == 16) {
        // As in 2D: the maximum is exact and order-free.
        if (n <= WIDE_SERIAL_MAX) {
            s = max_signal_speed16_3d(*this, 0, n, FLOOR, speed);
        } else {
            const std::size_t leaves = (n + WIDE_LEAF - 1) / WIDE_LEAF;
            s = pool::map_reduce(
                0, leaves, FLOOR,
                [&](std::size_t l) {
                    return max_signal_speed16_3d(*this, l * WIDE_LEAF,
                                                 std::min(n, (l + 1) * WIDE_LEAF), FLOOR, speed);
                },
                [](float a, float b) { return maxf(a, b); }, 1);
        }
        return minf(maxf(0.28f * dx / s, 0.002f), 0.14f);
    }
#endif
    if (n < 2048) {
        for (std::size_t i = 0; i < n; ++i) s = maxf(s, speed(i));
    } else {
        // A maximum is exact, so the split cannot change the result.
        s = pool::map_reduce(0, n, FLOOR, speed, [](float a, float b) { return maxf(a, b); });
    }
    return minf(maxf(0.28f * dx / s, 0.002f), 0.14f);
}

}  // namespace quilm
