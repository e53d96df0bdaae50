// The 3D integration pass. It composes the same response laws as the 2D
// pass; what is its own is the five-component deviator with the full
// Jaumann rotation, the shear and principal-stress estimates taken from the
// von Mises stress (a 3D particle has no privileged plane), and the
// neighbour-count thresholds of a 3D neighbourhood. The pass is a
// map-reduce whose leaves write disjoint ranges and whose integer counts add
// up the same on any number of workers. The arrays are reached through raw
// pointers gathered once: byte stores (status) may alias anything, and
// through std::vector they would make the compiler reload every array base
// after each of them. Where the processor runs AVX-512 the pass takes
// sixteen particles at a time, and eight where it runs AVX2
// (integrate3d_block.inc), to the same bits; the scalar integrate_particle
// stays the reference and takes what the wide forms leave.
#include "sim/integrate3d.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/lane_tables.hpp"
#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"
#include "sim/response16.hpp"
#include "sim/response8.hpp"

namespace quilm {
namespace {

struct Arrays3D {
    glm::vec3* pos;
    glm::vec3* vel;
    glm::vec3* acc;
    glm::vec3* xsph;
    const float* rho_ref;
    float* rho;
    float* s_xx;
    float* s_yy;
    float* s_xy;
    float* s_xz;
    float* s_yz;
    const float* pressure;
    float* net_pressure;
    float* energy;
    float* temperature;
    float* plastic_strain;
    float* damage;
    float* contact_load;
    const std::uint8_t* material;
    std::uint8_t* status;
    float* ignition_timer;
    float* reaction_age;
    const StepOut3D* step_out;
};

struct StepScalars {
    MotionLimits motion;
    std::uint64_t step_count;
    float dx;
};

constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

// The deviator by its five independent components; s_zz = -(xx + yy).
struct Deviator {
    float xx = 0.0f, yy = 0.0f, xy = 0.0f, xz = 0.0f, yz = 0.0f;
};

float von_mises_of(const Deviator& s) {
    const float zz = s.xx + s.yy;  // magnitude of s_zz; only its square enters
    return std::sqrt(maxf(0.0f, 3.0f * (s.xy * s.xy + s.xz * s.xz + s.yz * s.yz +
                                        0.5f * (s.xx * s.xx + s.yy * s.yy + zz * zz))));
}

// A particle inside a 3D body interacts with 28 or more neighbours and is
// shielded; exposure grows by 0.22 per missing one, up to 6.
float radiation_exposure(std::uint16_t n) {
    return clampf(0.22f * (28.0f - static_cast<float>(n)), 0.0f, 6.0f);
}

StatusCounts integrate_particle(const Arrays3D& a, std::size_t i, const StepScalars& k) {
    const StepOut3D& rec = a.step_out[i];
    const ResponseRow& r = RESPONSE_TABLE[a.material[i]];
    const NeighborRules& nr = NEIGHBOR_RULES_3D;
    const float dt = k.motion.dt;
    const float rho_ref = a.rho_ref[i];
    const float p = a.pressure[i];
    const std::uint16_t n = rec.neighbor_count;
    // The force pass yields finite rates; one that is not is ignored, so a
    // broken neighbourhood cannot poison the particle's state.
    const float c_new = finite_or_zero(rec.contact_load);
    const float t_in = a.temperature[i];
    const bool reacted_in = a.status[i] == REACTED;
    const bool molten = t_in >= r.melt_temperature;
    float d = unit_interval(a.damage[i]);

    a.acc[i] = rec.acc;
    a.xsph[i] = rec.xsph;
    // An acceleration that is not a number is ignored everywhere, the arming
    // of a delay fuze included.
    const glm::vec3 av = all_finite(rec.acc) ? rec.acc : glm::vec3(0.0f);

    a.contact_load[i] = 0.35f * c_new + 0.65f * a.contact_load[i];

    // The tension the equation of state was asked for, from the state it
    // read (density and energy before this step's update).
    const float withheld =
        reacted_in
            ? 0.0f
            : withheld_tension(p, pressure_demand(a.material[i], a.rho[i], rho_ref, a.energy[i]));
    const float rho = update_density(nr, a.rho[i], rho_ref, finite_or_zero(rec.drho_dt), dt,
                                     reacted_in, a.reaction_age[i], n, d, molten, c_new);
    a.rho[i] = rho;

    // Only the stress update and damage growth read the softening, and
    // neither runs on detonation products, so they skip its power.
    const float soft = reacted_in ? 1.0f : thermal_softening(softening_theta(t_in, r), r.jc_m);

    Deviator s;
    float sigma = 0.0f, q = 0.0f;
    float plastic = a.plastic_strain[i];
    if (!molten && !reacted_in) {
        float l[9];
#pragma GCC unroll 9
        for (int e = 0; e < 9; ++e)
            l[e] = clampf(finite_or_zero(rec.velocity_gradient[e]), -4.5f, 4.5f);
        const float t = (l[0] + l[4] + l[8]) * 0.3333333f;
        const float dxx = l[0] - t;
        const float dyy = l[4] - t;
        const float dzz = l[8] - t;
        const float w01 = (l[1] - l[3]) * 0.5f;
        const float w02 = (l[2] - l[6]) * 0.5f;
        const float w12 = (l[5] - l[7]) * 0.5f;
        const float d01 = (l[1] + l[3]) * 0.5f;
        const float d02 = (l[2] + l[6]) * 0.5f;
        const float d12 = (l[5] + l[7]) * 0.5f;
        const float g = effective_shear_modulus(r, d, soft);

        // Jaumann rate 2G D' + W s - s W, every right-hand side with the
        // stresses before this step, so the rotation is objective.
        const float oxx = a.s_xx[i], oyy = a.s_yy[i], oxy = a.s_xy[i], oxz = a.s_xz[i],
                    oyz = a.s_yz[i];
        const float ozz = -(oxx + oyy);
        s.xx = oxx + dt * (2.0f * g * dxx + 2.0f * (w01 * oxy + w02 * oxz));
        s.yy = oyy + dt * (2.0f * g * dyy + 2.0f * (w12 * oyz - w01 * oxy));
        s.xy = oxy + dt * (2.0f * g * d01 + w01 * (oyy - oxx) + w02 * oyz + w12 * oxz);
        s.xz = oxz + dt * (2.0f * g * d02 + w01 * oyz + w02 * (ozz - oxx) - w12 * oxy);
        s.yz = oyz + dt * (2.0f * g * d12 + w12 * (ozz - oyy) - w01 * oxz - w02 * oxy);

        const float strain_rate = equivalent_strain_rate(
            dxx * dxx + dyy * dyy + dzz * dzz + 2.0f * (d01 * d01 + d02 * d02 + d12 * d12));
        sigma = von_mises_of(s);
        if (std::isfinite(sigma)) {
            const PlasticReturn ret =
                radial_return(r, sigma, p, d, plastic, strain_rate, soft, g, rho);
            s.xx *= ret.scale;
            s.yy *= ret.scale;
            s.xy *= ret.scale;
            s.xz *= ret.scale;
            s.yz *= ret.scale;
            plastic += ret.plastic_strain_increment;
            q = ret.heat;
            sigma = ret.von_mises;
        } else {
            // A deviator that is no longer a number carries nothing.
            s = Deviator{};
            sigma = 0.0f;
        }
    }

    // Without a privileged plane the shear and the largest principal stress
    // are estimated from the von Mises stress: sigma / sqrt(3) is the shear
    // of pure shear, 2/3 sigma the largest deviatoric principal value of
    // uniaxial stress.
    const float shear = 0.57735026f * sigma;
    if (reacted_in) {
        d = 1.0f;
    } else {
        const DamageDrive drive{-p, 0.6666667f * sigma - p, shear, sigma, !(p < 0.0f), withheld};
        d = grow_damage(r, d, p, plastic, rho_ref, soft, drive, dt);
    }

    ReactionState rs{a.status[i], a.ignition_timer[i], a.reaction_age[i], d, a.energy[i], t_in, q};
    const bool armed = delay_fuze_armed(r, k.step_count, length_sq(av));
    const float eff = maxf(p, 0.0f) + 0.5f * shear;
    if (run_reaction(r, rs, finite_or_zero(rec.ignition_delay), eff, armed, c_new, dt, k.dx)) {
        s = Deviator{};
    }
    const bool reacted = rs.status == REACTED;
    d = rs.damage;
    q = rs.heat;

    if (!all_finite(rec.acc)) a.acc[i] = av;
    glm::vec3 xv = rec.xsph;
    if (!all_finite(xv)) {
        xv = glm::vec3(0.0f);
        a.xsph[i] = xv;
    }
    glm::vec3 v = a.vel[i];
    if (!all_finite(v)) v = glm::vec3(0.0f);
    v = kick_velocity(v, av, k.motion);
    if (k.motion.first_step) {
        const glm::vec3 at = a.pos[i];
        if (all_finite(at)) a.pos[i] = at + first_step_drift(v, xv, k.motion);
    }
    a.vel[i] = v;

    float t = rs.temperature;
    float rad = 0.0f;
    if (n < 28 && !reacted && t > 700.0f) rad = radiative_loss(t, radiation_exposure(n), dt);

    if (!reacted) d = heal_damage(r, d, t, c_new, n >= nr.heal_from, dt);

    const bool decaying_gas = reacted && n < nr.gas_decay_below && rs.reaction_age > 5.0f;
    const HeatUpdate heat = update_heat(r, rs.energy, t, finite_or_zero(rec.de_dt), q, rad,
                                        decaying_gas, dt, energy_floor(r, reacted));
    t = heat.temperature;

    a.s_xx[i] = s.xx;
    a.s_yy[i] = s.yy;
    a.s_xy[i] = s.xy;
    a.s_xz[i] = s.xz;
    a.s_yz[i] = s.yz;
    a.plastic_strain[i] = plastic;
    a.damage[i] = d;
    a.status[i] = rs.status;
    a.ignition_timer[i] = rs.ignition_timer;
    a.reaction_age[i] = rs.reaction_age;
    a.energy[i] = heat.energy;
    a.temperature[i] = t;
    // The deviator's mean is zero in 3D, so the displayed pressure is the
    // pressure itself.
    a.net_pressure[i] = p;

    return particle_counts(t, r.melt_temperature, reacted, d);
}

// ---- blocks of sixteen or eight particles ---------------------------------------
//
// integrate_particle on consecutive particles for the lanes of inert
// matter that has not reacted (integrate3d_block.inc), sixteen at a time
// under AVX-512 and eight under AVX2.

static_assert(sizeof(StepOut3D) == 80 && offsetof(StepOut3D, velocity_gradient) == 40 &&
                  offsetof(StepOut3D, neighbor_count) == 76,
              "the record transposition reads twenty words a record");

// The block of sixteen particles at i into the cache (prefetch_lines).
inline void prefetch_block(const Arrays3D& a, std::size_t i) {
    using lane_tables::prefetch_lines;
    const void* const floats[] = {a.rho_ref,      a.rho,         a.s_xx,        a.s_yy,
                                  a.s_xy,         a.s_xz,        a.s_yz,        a.pressure,
                                  a.net_pressure, a.energy,      a.temperature, a.plastic_strain,
                                  a.damage,       a.contact_load};
    for (const void* f : floats) prefetch_lines(f, i * sizeof(float), 1);
    for (const void* v : {a.vel, a.acc, a.xsph}) prefetch_lines(v, i * sizeof(glm::vec3), 3);
    prefetch_lines(a.step_out, i * sizeof(StepOut3D), 20);
}

#if defined(QUILM_HAVE_LANES16)

namespace wide16 {

QUILM_LANES16_BEGIN

// Twenty-word records as one vector per word: the first sixteen through the
// transposition, the last four gathered.
struct Records {
    __m512 w[20];
};

QUILM_AVX512 inline Records load_records(const StepOut3D* rec) {
    const float* f = reinterpret_cast<const float*>(rec);
    Records r;
    __m512 rows[16];
#pragma GCC unroll 16
    for (int l = 0; l < 16; ++l) rows[l] = _mm512_loadu_ps(f + 20 * l);
    lanes16::transpose16(rows);
#pragma GCC unroll 16
    for (int e = 0; e < 16; ++e) r.w[e] = rows[e];
    const __m512i at =
        _mm512_setr_epi32(0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300);
#pragma GCC unroll 4
    for (int e = 16; e < 20; ++e) r.w[e] = _mm512_i32gather_ps(at, f + e, 4);
    return r;
}

QUILM_LANES16_END

}  // namespace wide16

#endif

#if defined(QUILM_HAVE_LANES8)

namespace wide8 {

// Twenty-word records as one vector per word: words 0-7 and 8-15 of the
// eight records by two eight-by-eight transposes, words 16-19 by a
// four-by-four transpose in each half (records l and l + 4 side by side).
struct Records {
    __m256 w[20];
};

QUILM_AVX2 inline Records load_records(const StepOut3D* rec) {
    const float* f = reinterpret_cast<const float*>(rec);
    Records r;
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
        r.w[l] = _mm256_loadu_ps(f + 20 * l);
        r.w[8 + l] = _mm256_loadu_ps(f + 20 * l + 8);
    }
    lanes8::transpose8(r.w);
    lanes8::transpose8(r.w + 8);
    __m256 last[4];
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l)
        last[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 20 * l + 16)),
                                       _mm_loadu_ps(f + 20 * (l + 4) + 16), 1);
    lanes8::transpose4_halves(last[0], last[1], last[2], last[3]);
#pragma GCC unroll 4
    for (int e = 0; e < 4; ++e) r.w[16 + e] = last[e];
    return r;
}

}  // namespace wide8

#endif

#define QUILM_LANE_BODY "sim/integrate3d_block.inc"
#include "sim/lane_widths.inc"

std::atomic<unsigned> pinned_lanes{0};

bool integrate_lanes16() {
#if defined(QUILM_HAVE_LANES16)
    const unsigned pinned = pinned_lanes.load(std::memory_order_relaxed);
    return pinned != 1 && pinned != 8 && lanes16::available();
#else
    return false;
#endif
}

}  // namespace

StatusCounts integrate_3d(ContinuumWorld3D& w, float dt, float dx, std::uint64_t step_count) {
    const std::size_t n = w.size();
    check_integration_inputs(w);

    const Arrays3D a{w.pos.data(),
                     w.vel.data(),
                     w.acc.data(),
                     w.xsph.data(),
                     w.rho_ref.data(),
                     w.rho.data(),
                     w.s_xx.data(),
                     w.s_yy.data(),
                     w.s_xy.data(),
                     w.s_xz.data(),
                     w.s_yz.data(),
                     w.pressure.data(),
                     w.net_pressure.data(),
                     w.energy.data(),
                     w.temperature.data(),
                     w.plastic_strain.data(),
                     w.damage.data(),
                     w.contact_load.data(),
                     w.material.data(),
                     w.status.data(),
                     w.ignition_timer.data(),
                     w.reaction_age.data(),
                     w.step_out.data()};
    const StepScalars k{motion_limits(dt, dx, step_count), step_count, dx};
    // Leaves of 512: a 20k world then gives 8 workers five leaves each, so
    // the costly particles of an impact zone spread over several of them.
    // The counts are integers, so the leaf size changes no result.
    const auto sum = [](StatusCounts x, StatusCounts y) { return x + y; };
    const std::size_t lanes = integrate_lanes();
    if (lanes > 1) {
        // Leaves of 512 particles as above, in whole blocks; the tail under
        // a block takes the scalar form.
        const std::size_t blocks = n / lanes;
        StatusCounts c = pool::map_reduce(
            0, blocks, StatusCounts{},
            [&](std::size_t b) {
#if defined(QUILM_HAVE_LANES16)
                if (lanes == 16) return wide16::integrate_block(a, 16 * b, k);
#endif
#if defined(QUILM_HAVE_LANES8)
                return wide8::integrate_block(a, 8 * b, k);
#else
                return integrate_particle(a, b, k);  // not reached: no wide form here
#endif
            },
            sum, 512 / lanes);
        for (std::size_t i = lanes * blocks; i < n; ++i) c = c + integrate_particle(a, i, k);
        return c;
    }
    return pool::map_reduce(
        0, n, StatusCounts{}, [&](std::size_t i) { return integrate_particle(a, i, k); }, sum, 512);
}

void pin_integrate_lanes(unsigned lanes) {
    pinned_lanes.store(lanes == 1 || lanes == 8 || lanes == 16 ? lanes : 0,
                       std::memory_order_relaxed);
}

unsigned integrate_lanes() {
    return integrate_lanes16() ? 16 : (eight_lanes() ? 8 : 1);
}

bool eight_lanes() {
#if defined(QUILM_HAVE_LANES8)
    return !integrate_lanes16() && pinned_lanes.load(std::memory_order_relaxed) != 1 &&
           lanes8::available();
#else
    return false;
#endif
}

}  // namespace quilm
