// The 2D integration pass. The particle update is one straight function of
// the particle's own entries, so the pass is a map-reduce whose leaves write
// disjoint ranges and whose integer counts add up the same on any number of
// workers. The arrays are reached through raw pointers gathered once: byte
// stores (status) may alias anything, and through std::vector they would
// make the compiler reload every array base after each of them. Like the 3D
// pass it has a sixteen-lane form (integrate_block16) under AVX-512, to
// the same bits.
#include "sim/integrate2d.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/integrate3d.hpp"
#include "sim/lanes16.hpp"
#include "sim/response16.hpp"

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
        const DamageDrive drive{mean, mean + tau, tau, sigma, !(mean > 0.0f)};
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
    const HeatUpdate heat =
        update_heat(r, rs.energy, t, finite_or_zero(rec.de_dt), q, rad, decaying_gas, dt);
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

#if defined(QUILM_HAVE_LANES16)

// ---- sixteen particles at a time ------------------------------------------------
//
// As in the 3D pass: integrate_particle on sixteen consecutive particles
// for the lanes of inert matter that has not reacted; the others, and any
// whose kick or drift overflows or whose result holds a NaN, are left
// untouched and then taken by integrate_particle.

static_assert(sizeof(ContinuumStepOut) == 56 && offsetof(ContinuumStepOut, acc) == 16 &&
                  offsetof(ContinuumStepOut, neighbor_count) == 52,
              "the record transposition reads fourteen words a record");

QUILM_LANES16_BEGIN

// Fourteen-word records as one vector per word. The masked loads stop at
// the record's end, so the last one of the world is not read past.
struct Records16 {
    __m512 w[16];
};

QUILM_AVX512 inline Records16 load_records(const ContinuumStepOut* rec) {
    const float* f = reinterpret_cast<const float*>(rec);
    Records16 r;
#pragma GCC unroll 16
    for (int l = 0; l < 16; ++l) r.w[l] = _mm512_maskz_loadu_ps(0x3FFF, f + 14 * l);
    lanes16::transpose16(r.w);
    return r;
}

QUILM_AVX512 inline __mmask16 fewer_than(__m512i n, int count) {
    return _mm512_cmplt_epi32_mask(n, _mm512_set1_epi32(count));
}

// The block of sixteen particles at i into the cache (prefetch_lines).
inline void prefetch_block(const Arrays2D& a, std::size_t i) {
    const void* const floats[] = {
        a.rho_ref,      a.rho,    a.s_xx,        a.s_yy,           a.s_xy,   a.pressure,
        a.net_pressure, a.energy, a.temperature, a.plastic_strain, a.damage, a.contact_load};
    for (const void* f : floats) response16::prefetch_lines(f, i * sizeof(float), 1);
    for (const void* v : {a.vel, a.acc, a.xsph})
        response16::prefetch_lines(v, i * sizeof(glm::vec2), 2);
    response16::prefetch_lines(a.step_out, i * sizeof(ContinuumStepOut), 14);
}

QUILM_AVX512 StatusCounts integrate_block16(const Arrays2D& a, std::size_t i0,
                                            const StepScalars& k) {
    using namespace response16;
    prefetch_block(a, i0 + PREFETCH_AHEAD);
    const float dt = k.motion.dt;
    const __m512 zero = splat(0.0f), half = splat(0.5f), two = splat(2.0f);
    const std::uint8_t* material = a.material + i0;
    const NeighborRules& nr = NEIGHBOR_RULES_2D;

    const __m512i id =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(material)));
    const __m512i status =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.status + i0)));
    const Rows16 r = rows_of(id);
    // Lanes this form takes; narrowed below where a lane needs the scalar form.
    __mmask16 scalar = ~(r.inert & _mm512_cmpneq_epi32_mask(status, _mm512_set1_epi32(REACTED)));
    const __mmask16 wide = static_cast<__mmask16>(~scalar);

    // Words 0-3 the gradient, 4-5 acc, 6-7 xsph, then the rates, the delay,
    // the torque and the neighbour count.
    const Records16 rec = load_records(a.step_out + i0);
    const Vec16x2 rec_acc{rec.w[4], rec.w[5]};
    const Vec16x2 rec_xsph{rec.w[6], rec.w[7]};
    const __m512i n = _mm512_and_si512(_mm512_castps_si512(rec.w[13]), _mm512_set1_epi32(0xFFFF));

    const __m512 rho_ref = _mm512_loadu_ps(a.rho_ref + i0);
    const __m512 p = _mm512_loadu_ps(a.pressure + i0);
    const __m512 c_new = finite_or_zero(rec.w[10]);
    const __m512 t_in = _mm512_loadu_ps(a.temperature + i0);
    const __mmask16 molten = ge(t_in, r.melt_temperature);
    __m512 d = unit_interval(_mm512_loadu_ps(a.damage + i0));

    const __m512 contact =
        add(mul(splat(0.35f), c_new), mul(splat(0.65f), _mm512_loadu_ps(a.contact_load + i0)));

    const __m512 rho = update_density(_mm512_loadu_ps(a.rho + i0), rho_ref,
                                      finite_or_zero(rec.w[8]), dt, fewer_than(n, nr.relax_below),
                                      fewer_than(n, nr.dense_relax_below), d, molten, c_new);

    const __m512 soft = thermal_softening(softening_theta(t_in, r), r, wide);

    __m512 sxx = zero, syy = zero, sxy = zero, sigma = zero, q = zero;
    __m512 plastic = _mm512_loadu_ps(a.plastic_strain + i0);
    const __mmask16 solid = wide & ~molten;
    if (solid != 0) {
        __m512 l[4];
#pragma GCC unroll 4
        for (int e = 0; e < 4; ++e)
            l[e] = clampf(finite_or_zero(rec.w[e]), splat(-4.5f), splat(4.5f));
        const __m512 t = mul(add(l[0], l[3]), splat(0.3333333f));
        const __m512 dxx = sub(l[0], t), dyy = sub(l[3], t);
        const __m512 dzz = mul(add(l[0], l[3]), splat(-0.3333333f));
        const __m512 w = mul(sub(l[1], l[2]), half);
        const __m512 exy = mul(add(l[1], l[2]), half);
        const __m512 g = effective_shear_modulus(r, d, soft);
        const __m512 g2 = mul(two, g), vdt = splat(dt);

        const __m512 oxx = _mm512_loadu_ps(a.s_xx + i0), oyy = _mm512_loadu_ps(a.s_yy + i0),
                     oxy = _mm512_loadu_ps(a.s_xy + i0);
        const __m512 spin = mul(mul(two, oxy), w);
        const __m512 xx = add(oxx, mul(vdt, add(mul(g2, dxx), spin)));
        const __m512 yy = add(oyy, mul(vdt, sub(mul(g2, dyy), spin)));
        const __m512 xy = add(oxy, mul(vdt, sub(mul(g2, exy), mul(sub(oxx, oyy), w))));

        const __m512 strain_rate = equivalent_strain_rate(
            add(add(add(mul(dxx, dxx), mul(dyy, dyy)), mul(dzz, dzz)), mul(two, mul(exy, exy))));
        const __m512 zz = add(xx, yy);
        const __m512 vm = _mm512_sqrt_ps(maxf(
            zero, mul(splat(3.0f), add(mul(xy, xy), mul(half, add(add(mul(xx, xx), mul(yy, yy)),
                                                                  mul(zz, zz)))))));
        const __mmask16 ok = solid & finite_lanes(vm);
        const PlasticReturn16 ret =
            radial_return(r, material, ok, vm, p, d, plastic, strain_rate, soft, g, rho);
        // A deviator that is no longer a number carries nothing.
        sxx = _mm512_maskz_mov_ps(ok, mul(xx, ret.scale));
        syy = _mm512_maskz_mov_ps(ok, mul(yy, ret.scale));
        sxy = _mm512_maskz_mov_ps(ok, mul(xy, ret.scale));
        plastic = select(ok, add(plastic, ret.plastic_strain_increment), plastic);
        q = _mm512_maskz_mov_ps(ok, ret.heat);
        sigma = _mm512_maskz_mov_ps(ok, ret.von_mises);
    }

    const __m512 mean = sub(div(add(sxx, syy), two), p);
    const __m512 half_diff = div(sub(sxx, syy), two);
    const __m512 tau = _mm512_sqrt_ps(add(mul(sxy, sxy), mul(half_diff, half_diff)));
    const DamageDrive16 drive{mean, add(mean, tau), tau, sigma,
                              static_cast<__mmask16>(~gt(mean, zero))};
    d = grow_damage(r, material, wide, d, p, plastic, rho_ref, soft, drive, dt);

    const Vec16x2 av = zero_unless(all_finite(rec_acc), rec_acc);
    const Vec16x2 xv = zero_unless(all_finite(rec_xsph), rec_xsph);
    const Vec16x2 v0 = load_vec2(a.vel + i0);
    Vec16x2 v = zero_unless(all_finite(v0), v0);
    v = kick_velocity(v, av, k.motion, scalar);
    Vec16x2 at{zero, zero}, moved{zero, zero};
    __mmask16 move = 0;
    if (k.motion.first_step) {
        at = load_vec2(a.pos + i0);
        moved = add(at, first_step_drift(v, xv, k.motion, scalar));
        move = all_finite(at);
    }

    const __m512 exposure = minf(maxf(sub(splat(7.5f), _mm512_cvtepi32_ps(n)), zero), splat(6.0f));
    const __m512 rad =
        radiative_loss(fewer_than(n, 7) & gt(t_in, splat(700.0f)), t_in, exposure, dt);

    d = heal_damage(r, d, t_in, c_new, static_cast<__mmask16>(~fewer_than(n, nr.heal_from)), dt);

    const HeatUpdate16 heat =
        update_heat(r, _mm512_loadu_ps(a.energy + i0), t_in, finite_or_zero(rec.w[9]), q, rad, dt);
    const __m512 net = sub(p, div(add(sxx, syy), two));

    // As in the 3D pass, a result holding a NaN is the scalar form's to
    // give, since only it says which NaN.
    scalar |= nan_lanes(sxx) | nan_lanes(syy) | nan_lanes(sxy) | nan_lanes(plastic) | nan_lanes(d) |
              nan_lanes(heat.energy) | nan_lanes(heat.temperature) | nan_lanes(rho) |
              nan_lanes(contact) | nan_lanes(net) | any_nan(v) | (move & any_nan(moved));
    const __mmask16 store = static_cast<__mmask16>(~scalar);

    if (k.motion.first_step) store_vec2(a.pos + i0, select(move & store, moved, at));
    store_vec2(a.vel + i0, select(store, v, v0));
    // Both are the record's own when finite, zero otherwise, whichever form
    // integrates the particle.
    store_vec2(a.acc + i0, av);
    store_vec2(a.xsph + i0, xv);
    _mm512_mask_storeu_ps(a.s_xx + i0, store, sxx);
    _mm512_mask_storeu_ps(a.s_yy + i0, store, syy);
    _mm512_mask_storeu_ps(a.s_xy + i0, store, sxy);
    _mm512_mask_storeu_ps(a.plastic_strain + i0, store, plastic);
    _mm512_mask_storeu_ps(a.damage + i0, store, d);
    _mm512_mask_storeu_ps(a.energy + i0, store, heat.energy);
    _mm512_mask_storeu_ps(a.temperature + i0, store, heat.temperature);
    _mm512_mask_storeu_ps(a.net_pressure + i0, store, net);
    _mm512_mask_storeu_ps(a.rho + i0, store, rho);
    _mm512_mask_storeu_ps(a.contact_load + i0, store, contact);

    return block_counts(store, heat.temperature, r.melt_temperature, d, scalar,
                        [&](unsigned l) { return integrate_particle(a, i0 + l, k); });
}

QUILM_LANES16_END

#endif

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
#if defined(QUILM_HAVE_LANES16)
    if (integrate_lanes() == 16) {
        // The placement's parts start at any particle, so each part takes
        // the blocks from the block its start lies in up to the one its end
        // lies in: the ends of neighbouring parts move alike, so every
        // particle is still taken once, and each worker keeps (all but a
        // few of) the particles the force pass and the contact booking give
        // it, whose records and arrays are then in its cache. Only the part
        // at the world's end takes the tail under a block, in the scalar
        // form.
        const auto block_edge = [n](std::size_t i) { return i == n ? n : i & ~std::size_t{15}; };
        return pool::reduce_ranges_exact(
            n, w.affinity, StatusCounts{},
            [&](std::size_t b, std::size_t e) {
                StatusCounts c;
                std::size_t i = block_edge(b);
                const std::size_t end = block_edge(e);
                for (; i + 16 <= end; i += 16) c = c + integrate_block16(a, i, k);
                for (; i < end; ++i) c = c + integrate_particle(a, i, k);
                return c;
            },
            sum);
    }
#endif
    // The counts are integers, so the parts the placement gives change no
    // result.
    return pool::map_reduce_exact(
        n, w.affinity, StatusCounts{}, [&](std::size_t i) { return integrate_particle(a, i, k); },
        sum);
}

}  // namespace quilm
