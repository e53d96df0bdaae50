// The 2D integration pass. The particle update is one straight function of
// the particle's own entries, so the pass is a map-reduce whose leaves write
// disjoint ranges and whose integer counts add up the same on any number of
// workers. The arrays are reached through raw pointers gathered once: byte
// stores (status) may alias anything, and through std::vector they would
// make the compiler reload every array base after each of them. Like the 3D
// pass it has wide forms (integrate2d_block.inc), sixteen lanes under
// AVX-512 and eight under AVX2, to the same bits.
#include "sim/integrate2d.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/integrate3d.hpp"
#include "sim/lane_tables.hpp"
#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"
#include "sim/response16.hpp"
#include "sim/response8.hpp"

namespace quilm {
namespace {

struct Arrays2D {
    glm::vec2* pos;
    glm::vec2* vel;
    glm::vec2* acc;
    glm::vec2* xsph;
    const float* rho_ref;
    float* rho;
    float* s_xx;
    float* s_yy;
    float* s_xy;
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
    const ContinuumStepOut* step_out;
};

struct StepScalars {
    MotionLimits motion;
    std::uint64_t step_count;
    float dx;
};

constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

StatusCounts integrate_particle(const Arrays2D& a, std::size_t i, const StepScalars& k) {
    const ContinuumStepOut& rec = a.step_out[i];
    const ResponseRow& r = RESPONSE_TABLE[a.material[i]];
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

    const glm::vec2 acc = rec.acc;
    a.acc[i] = acc;
    a.xsph[i] = rec.xsph;

    a.contact_load[i] = 0.35f * c_new + 0.65f * a.contact_load[i];

    // The tension the equation of state was asked for, from the state it
    // read (density and energy before this step's update).
    const float withheld =
        reacted_in
            ? 0.0f
            : withheld_tension(p, pressure_demand(a.material[i], a.rho[i], rho_ref, a.energy[i]));
    const float rho =
        update_density(NEIGHBOR_RULES_2D, a.rho[i], rho_ref, finite_or_zero(rec.drho_dt), dt,
                       reacted_in, a.reaction_age[i], n, d, molten, c_new);
    a.rho[i] = rho;

    // Only the stress update and damage growth read the softening, and
    // neither runs on detonation products, so they skip its power.
    const float soft = reacted_in ? 1.0f : thermal_softening(softening_theta(t_in, r), r.jc_m);

    float sxx = 0.0f, syy = 0.0f, sxy = 0.0f, sigma = 0.0f, q = 0.0f;
    float plastic = a.plastic_strain[i];
    if (!molten && !reacted_in) {
        const float l00 = clampf(finite_or_zero(rec.velocity_gradient[0]), -4.5f, 4.5f);
        const float l01 = clampf(finite_or_zero(rec.velocity_gradient[1]), -4.5f, 4.5f);
        const float l10 = clampf(finite_or_zero(rec.velocity_gradient[2]), -4.5f, 4.5f);
        const float l11 = clampf(finite_or_zero(rec.velocity_gradient[3]), -4.5f, 4.5f);
        // Plane strain: no out-of-plane strain rate, so the out-of-plane
        // deviatoric rate is what the in-plane trace leaves.
        const float t = (l00 + l11) * 0.3333333f;
        const float dxx = l00 - t;
        const float dyy = l11 - t;
        const float dzz = (l00 + l11) * (-0.3333333f);
        const float w = (l01 - l10) * 0.5f;
        const float exy = (l01 + l10) * 0.5f;
        const float g = effective_shear_modulus(r, d, soft);

        const float oxx = a.s_xx[i], oyy = a.s_yy[i], oxy = a.s_xy[i];
        sxx = oxx + dt * (2.0f * g * dxx + 2.0f * oxy * w);
        syy = oyy + dt * (2.0f * g * dyy - 2.0f * oxy * w);
        sxy = oxy + dt * (2.0f * g * exy - (oxx - oyy) * w);

        const float strain_rate =
            equivalent_strain_rate(dxx * dxx + dyy * dyy + dzz * dzz + 2.0f * (exy * exy));
        const float szz = sxx + syy;  // magnitude of the out-of-plane deviator
        sigma =
            std::sqrt(maxf(0.0f, 3.0f * (sxy * sxy + 0.5f * (sxx * sxx + syy * syy + szz * szz))));
        if (std::isfinite(sigma)) {
            const PlasticReturn ret =
                radial_return(r, sigma, p, d, plastic, strain_rate, soft, g, rho);
            sxx *= ret.scale;
            syy *= ret.scale;
            sxy *= ret.scale;
            plastic += ret.plastic_strain_increment;
            q = ret.heat;
            sigma = ret.von_mises;
        } else {
            // A deviator that is no longer a number carries nothing.
            sxx = syy = sxy = sigma = 0.0f;
        }
    }

    const float mean = (sxx + syy) / 2.0f - p;
    const float half_diff = (sxx - syy) / 2.0f;
    const float tau = std::sqrt(sxy * sxy + half_diff * half_diff);
    if (reacted_in) {
        d = 1.0f;
    } else {
        const DamageDrive drive{mean, mean + tau, tau, sigma, !(mean > 0.0f), withheld};
        d = grow_damage(r, d, p, plastic, rho_ref, soft, drive, dt);
    }

    ReactionState rs{a.status[i], a.ignition_timer[i], a.reaction_age[i], d, a.energy[i], t_in, q};
    // A broken acceleration is ignored everywhere, also for arming the delay fuze.
    const bool armed =
        delay_fuze_armed(r, k.step_count, length_sq(all_finite(acc) ? acc : glm::vec2(0.0f)));
    const float eff = maxf(p, 0.0f) + 0.5f * tau;
    if (run_reaction(r, rs, finite_or_zero(rec.ignition_delay), eff, armed, c_new, dt, k.dx)) {
        sxx = syy = sxy = 0.0f;
    }
    const bool reacted = rs.status == REACTED;
    d = rs.damage;
    q = rs.heat;

    glm::vec2 av = acc;
    if (!all_finite(av)) {
        av = glm::vec2(0.0f);
        a.acc[i] = av;
    }
    glm::vec2 xv = rec.xsph;
    if (!all_finite(xv)) {
        xv = glm::vec2(0.0f);
        a.xsph[i] = xv;
    }
    glm::vec2 v = a.vel[i];
    if (!all_finite(v)) v = glm::vec2(0.0f);
    v = kick_velocity(v, av, k.motion);
    if (k.motion.first_step) {
        const glm::vec2 at = a.pos[i];
        if (all_finite(at)) a.pos[i] = at + first_step_drift(v, xv, k.motion);
    }
    a.vel[i] = v;

    float t = rs.temperature;
    float rad = 0.0f;
    if (n < 7 && !reacted && t > 700.0f)
        rad = radiative_loss(t, minf(maxf(7.5f - static_cast<float>(n), 0.0f), 6.0f), dt);

    if (!reacted) d = heal_damage(r, d, t, c_new, n >= NEIGHBOR_RULES_2D.heal_from, dt);

    const bool decaying_gas =
        reacted && n < NEIGHBOR_RULES_2D.gas_decay_below && rs.reaction_age > 5.0f;
    const HeatUpdate heat = update_heat(r, rs.energy, t, finite_or_zero(rec.de_dt), q, rad,
                                        decaying_gas, dt, energy_floor(r, reacted));
    t = heat.temperature;

    a.s_xx[i] = sxx;
    a.s_yy[i] = syy;
    a.s_xy[i] = sxy;
    a.plastic_strain[i] = plastic;
    a.damage[i] = d;
    a.status[i] = rs.status;
    a.ignition_timer[i] = rs.ignition_timer;
    a.reaction_age[i] = rs.reaction_age;
    a.energy[i] = heat.energy;
    a.temperature[i] = t;
    a.net_pressure[i] = reacted ? p : p - (sxx + syy) / 2.0f;

    return particle_counts(t, r.melt_temperature, reacted, d);
}

// ---- blocks of sixteen or eight particles ---------------------------------------
//
// As in the 3D pass: integrate_particle on consecutive particles for the
// lanes of inert matter that has not reacted (integrate2d_block.inc),
// sixteen at a time under AVX-512 and eight under AVX2.

static_assert(sizeof(ContinuumStepOut) == 56 && offsetof(ContinuumStepOut, acc) == 16 &&
                  offsetof(ContinuumStepOut, neighbor_count) == 52,
              "the record transposition reads fourteen words a record");

// The block of sixteen particles at i into the cache (prefetch_lines).
inline void prefetch_block(const Arrays2D& a, std::size_t i) {
    using lane_tables::prefetch_lines;
    const void* const floats[] = {
        a.rho_ref,      a.rho,    a.s_xx,        a.s_yy,           a.s_xy,   a.pressure,
        a.net_pressure, a.energy, a.temperature, a.plastic_strain, a.damage, a.contact_load};
    for (const void* f : floats) prefetch_lines(f, i * sizeof(float), 1);
    for (const void* v : {a.vel, a.acc, a.xsph}) prefetch_lines(v, i * sizeof(glm::vec2), 2);
    prefetch_lines(a.step_out, i * sizeof(ContinuumStepOut), 14);
}

#if defined(QUILM_HAVE_LANES16)

namespace wide16 {

QUILM_LANES16_BEGIN

// Fourteen-word records as one vector per word. The masked loads stop at
// the record's end, so the last one of the world is not read past.
struct Records {
    __m512 w[16];
};

QUILM_AVX512 inline Records load_records(const ContinuumStepOut* rec) {
    const float* f = reinterpret_cast<const float*>(rec);
    Records r;
#pragma GCC unroll 16
    for (int l = 0; l < 16; ++l) r.w[l] = _mm512_maskz_loadu_ps(0x3FFF, f + 14 * l);
    lanes16::transpose16(r.w);
    return r;
}

QUILM_LANES16_END

}  // namespace wide16

#endif

#if defined(QUILM_HAVE_LANES8)

namespace wide8 {

// Fourteen-word records as one vector per word: words 0-7 and 8-13 of the
// eight records, each set by one eight-by-eight transpose. The second
// loads are masked at the record's end, so the last one of the world is
// not read past.
struct Records {
    __m256 w[16];
};

QUILM_AVX2 inline Records load_records(const ContinuumStepOut* rec) {
    const float* f = reinterpret_cast<const float*>(rec);
    const __m256i tail = _mm256_castps_si256(lanes8::first_lanes(6));
    Records r;
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
        r.w[l] = _mm256_loadu_ps(f + 14 * l);
        r.w[8 + l] = _mm256_maskload_ps(f + 14 * l + 8, tail);
    }
    lanes8::transpose8(r.w);
    lanes8::transpose8(r.w + 8);
    return r;
}

}  // namespace wide8

#endif

#define QUILM_LANE_BODY "sim/integrate2d_block.inc"
#include "sim/lane_widths.inc"

}  // namespace

StatusCounts integrate_2d(ContinuumWorld& w, float dt, float dx, std::uint64_t step_count) {
    const std::size_t n = w.size();
    check_integration_inputs(w);

    const Arrays2D a{w.pos.data(),
                     w.vel.data(),
                     w.acc.data(),
                     w.xsph.data(),
                     w.rho_ref.data(),
                     w.rho.data(),
                     w.s_xx.data(),
                     w.s_yy.data(),
                     w.s_xy.data(),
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
    const auto sum = [](StatusCounts x, StatusCounts y) { return x + y; };
    const std::size_t lanes = integrate_lanes();
    if (lanes > 1) {
        // The placement's parts start at any particle, so each part takes
        // the blocks from the block its start lies in up to the one its end
        // lies in: the ends of neighbouring parts move alike, so every
        // particle is still taken once, and each worker keeps (all but a
        // few of) the particles the force pass and the contact booking give
        // it, whose records and arrays are then in its cache. Only the part
        // at the world's end takes the tail under a block, in the scalar
        // form.
        const auto block_edge = [n, lanes](std::size_t i) { return i == n ? n : i & ~(lanes - 1); };
        return pool::reduce_ranges_exact(
            n, w.affinity, StatusCounts{},
            [&](std::size_t b, std::size_t e) {
                StatusCounts c;
                std::size_t i = block_edge(b);
                const std::size_t end = block_edge(e);
#if defined(QUILM_HAVE_LANES16)
                if (lanes == 16)
                    for (; i + 16 <= end; i += 16) c = c + wide16::integrate_block(a, i, k);
#endif
#if defined(QUILM_HAVE_LANES8)
                if (lanes == 8)
                    for (; i + 8 <= end; i += 8) c = c + wide8::integrate_block(a, i, k);
#endif
                for (; i < end; ++i) c = c + integrate_particle(a, i, k);
                return c;
            },
            sum);
    }
    // The counts are integers, so the parts the placement gives change no
    // result.
    return pool::map_reduce_exact(
        n, w.affinity, StatusCounts{}, [&](std::size_t i) { return integrate_particle(a, i, k); },
        sum);
}

}  // namespace quilm
