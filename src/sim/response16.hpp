// The response laws of particle_response.hpp sixteen particles at a time,
// for the AVX-512 forms of the integration passes. Every lane must give the
// bits of the scalar law, so each form keeps its law's order of operations
// and its NaN rules: minf/maxf let a NaN operand give way, which the
// vector min and max (second operand on any NaN) only do once the NaN of
// the second operand is masked out; clampf keeps a NaN, so it is built from
// its two ordered comparisons. Where a law calls the library (power,
// logarithm, exponential) or takes a branch most particles never reach
// (plastic flow, ductile shear failure), the lanes that need it call the
// scalar law itself one by one, so no approximation enters.
//
// Only matter without a reaction machine is taken here (RowColumns::inert);
// the passes hand every other particle to their scalar form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/lanes16.hpp"
#include "sim/particle_response.hpp"

#if defined(QUILM_HAVE_LANES16)

namespace quilm::response16 {

QUILM_LANES16_BEGIN

// ---- lane primitives ----------------------------------------------------------

QUILM_AVX512 inline __m512 splat(float x) {
    return _mm512_set1_ps(x);
}
QUILM_AVX512 inline __mmask16 lt(__m512 a, __m512 b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
QUILM_AVX512 inline __mmask16 gt(__m512 a, __m512 b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
QUILM_AVX512 inline __mmask16 ge(__m512 a, __m512 b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ);
}
QUILM_AVX512 inline __mmask16 nan_lanes(__m512 x) {
    return _mm512_cmp_ps_mask(x, x, _CMP_UNORD_Q);
}
// std::isfinite: neither NaN nor infinite.
QUILM_AVX512 inline __mmask16 finite_lanes(__m512 x) {
    return _mm512_cmp_ps_mask(_mm512_abs_ps(x), splat(__builtin_inff()), _CMP_LT_OQ);
}
// m ? a : b lane by lane.
QUILM_AVX512 inline __m512 select(__mmask16 m, __m512 a, __m512 b) {
    return _mm512_mask_mov_ps(b, m, a);
}
QUILM_AVX512 inline __m512 add(__m512 a, __m512 b) {
    return _mm512_add_ps(a, b);
}
QUILM_AVX512 inline __m512 sub(__m512 a, __m512 b) {
    return _mm512_sub_ps(a, b);
}
QUILM_AVX512 inline __m512 mul(__m512 a, __m512 b) {
    return _mm512_mul_ps(a, b);
}
QUILM_AVX512 inline __m512 div(__m512 a, __m512 b) {
    return _mm512_div_ps(a, b);
}

// maxf: max_ps(a, b) is a > b ? a : b and b on a NaN, which is maxf but
// for a NaN b, where maxf keeps a.
QUILM_AVX512 inline __m512 maxf(__m512 a, __m512 b) {
    return select(nan_lanes(b), a, _mm512_max_ps(a, b));
}
QUILM_AVX512 inline __m512 minf(__m512 a, __m512 b) {
    return select(nan_lanes(b), a, _mm512_min_ps(a, b));
}
// clampf: x < lo ? lo : (x > hi ? hi : x).
QUILM_AVX512 inline __m512 clampf(__m512 x, __m512 lo, __m512 hi) {
    return select(lt(x, lo), lo, select(gt(x, hi), hi, x));
}
QUILM_AVX512 inline __m512 finite_or_zero(__m512 x) {
    return _mm512_maskz_mov_ps(finite_lanes(x), x);
}
QUILM_AVX512 inline __m512 unit_interval(__m512 x) {
    return minf(maxf(x, splat(0.0f)), splat(1.0f));
}

// floor_to_i32: the floor, saturating at the int32 range, 0 for a NaN. The
// truncating conversion already gives INT32_MIN for every lane below the
// range (and for NaN and those above it).
QUILM_AVX512 inline __m512i floor_to_i32(__m512 p) {
    const __m512 f = _mm512_roundscale_ps(p, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __m512i i = _mm512_cvttps_epi32(f);
    i = _mm512_mask_mov_epi32(i, ge(f, splat(2147483648.0f)), _mm512_set1_epi32(0x7FFFFFFF));
    return _mm512_maskz_mov_epi32(static_cast<__mmask16>(~nan_lanes(f)), i);
}

// Set lanes of m in ascending order: fn(lane).
template <class Fn>
inline void for_lanes(__mmask16 m, Fn&& fn) {
    for (unsigned b = m; b != 0; b &= b - 1) fn(static_cast<unsigned>(__builtin_ctz(b)));
}

struct Lanes {
    alignas(64) float v[16];
};
QUILM_AVX512 inline Lanes lanes_of(__m512 x) {
    Lanes l;
    _mm512_store_ps(l.v, x);
    return l;
}

// The counts of a block: the lanes stored by the wide form (none of them
// reacted) counted from their temperature and damage as particle_counts
// does, plus those of the lanes the scalar form takes, one by one.
template <class Scalar>
QUILM_AVX512 inline StatusCounts block_counts(__mmask16 stored, __m512 temperature, __m512 melt,
                                              __m512 damage, __mmask16 scalar, Scalar&& one) {
    StatusCounts c;
    c.melted = static_cast<unsigned>(__builtin_popcount(stored & ge(temperature, melt)));
    c.fractured =
        static_cast<unsigned>(__builtin_popcount(stored & ge(damage, splat(FRACTURE_DAMAGE))));
    for_lanes(scalar, [&](unsigned l) { c = c + one(l); });
    return c;
}

// `lines` cache lines from base + offset into the cache. The passes read
// some twenty streams side by side, more than the processor's own
// prefetcher follows well, and after the force pass none of them is in
// the cache, so each block fetches its successor a few blocks ahead. A
// prefetch past the end of an array is only a hint and never faults. It
// is written as the instruction itself: GCC 12 drops __builtin_prefetch
// once it is inlined into an AVX-512 function.
inline void prefetch_lines(const void* base, std::size_t offset, int lines) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + offset;
    for (int c = 0; c < lines; ++c)
        asm volatile("prefetcht0 %0"
                     :
                     : "m"(*reinterpret_cast<const char*>(at + 64 * std::uintptr_t(c))));
}

// How far ahead a block fetches, in particles.
inline constexpr std::size_t PREFETCH_AHEAD = 16 * 6;

// ---- material rows ------------------------------------------------------------

// RESPONSE_TABLE by column, padded to three vectors, so a row field of
// sixteen particles is two permutes of the columns by their material ids.
inline constexpr std::size_t COLUMN = 48;
static_assert(MATERIAL_COUNT <= static_cast<int>(COLUMN));

struct RowColumns {
    alignas(64) float shear_modulus[COLUMN];
    alignas(64) float yield_strength[COLUMN];
    alignas(64) float spall_strength[COLUMN];
    alignas(64) float failure_strain[COLUMN];
    alignas(64) float dp_slope[COLUMN];
    alignas(64) float c0_sq[COLUMN];
    alignas(64) float melt_temperature[COLUMN];
    alignas(64) float softening_span[COLUMN];
    alignas(64) float heal_low[COLUMN];
    alignas(64) float heal_high[COLUMN];
    alignas(64) float cv_floor[COLUMN];
    alignas(64) float jc_m[COLUMN];
    alignas(64) float harden[COLUMN];
    std::uint64_t ductile;  // bit per material id
    std::uint64_t inert;    // no reaction machine of any kind
};

constexpr RowColumns make_row_columns() {
    RowColumns c{};
    for (std::size_t id = 0; id < RESPONSE_TABLE.size(); ++id) {
        const ResponseRow& r = RESPONSE_TABLE[id];
        c.shear_modulus[id] = r.shear_modulus;
        c.yield_strength[id] = r.yield_strength;
        c.spall_strength[id] = r.spall_strength;
        c.failure_strain[id] = r.failure_strain;
        c.dp_slope[id] = r.dp_slope;
        c.c0_sq[id] = r.c0_sq;
        c.melt_temperature[id] = r.melt_temperature;
        c.softening_span[id] = r.softening_span;
        c.heal_low[id] = r.heal_low;
        c.heal_high[id] = r.heal_high;
        c.cv_floor[id] = r.cv_floor;
        c.jc_m[id] = r.jc_m;
        c.harden[id] = r.harden;
        if (r.ductile) c.ductile |= std::uint64_t{1} << id;
        if (r.reaction == ReactionKind::Inert && !r.delay_fuze) c.inert |= std::uint64_t{1} << id;
    }
    return c;
}

inline constexpr RowColumns ROW_COLUMNS = make_row_columns();

// The row fields the wide laws read, one lane per particle.
struct Rows16 {
    __m512 shear_modulus, yield_strength, spall_strength, failure_strain, dp_slope, c0_sq,
        melt_temperature, softening_span, heal_low, heal_high, cv_floor, jc_m, harden;
    __mmask16 ductile, inert;
};

QUILM_AVX512 inline __m512 column(const float* c, __m512i id, __mmask16 high) {
    const __m512 low = _mm512_permutex2var_ps(_mm512_load_ps(c), id, _mm512_load_ps(c + 16));
    return _mm512_mask_permutexvar_ps(low, high, id, _mm512_load_ps(c + 32));
}

QUILM_AVX512 inline __mmask16 flag(std::uint64_t bits, __m512i id) {
    const __m512i lo = _mm512_set1_epi32(static_cast<int>(bits & 0xFFFFFFFFu));
    const __m512i hi = _mm512_set1_epi32(static_cast<int>(bits >> 32));
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    const __m512i word = _mm512_mask_mov_epi32(lo, high, hi);
    const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(id, _mm512_set1_epi32(31)));
    return _mm512_test_epi32_mask(bit, _mm512_set1_epi32(1));
}

// Rows of sixteen material ids, each already checked against the table.
QUILM_AVX512 inline Rows16 rows_of(__m512i id) {
    const RowColumns& c = ROW_COLUMNS;
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    Rows16 r;
    r.shear_modulus = column(c.shear_modulus, id, high);
    r.yield_strength = column(c.yield_strength, id, high);
    r.spall_strength = column(c.spall_strength, id, high);
    r.failure_strain = column(c.failure_strain, id, high);
    r.dp_slope = column(c.dp_slope, id, high);
    r.c0_sq = column(c.c0_sq, id, high);
    r.melt_temperature = column(c.melt_temperature, id, high);
    r.softening_span = column(c.softening_span, id, high);
    r.heal_low = column(c.heal_low, id, high);
    r.heal_high = column(c.heal_high, id, high);
    r.cv_floor = column(c.cv_floor, id, high);
    r.jc_m = column(c.jc_m, id, high);
    r.harden = column(c.harden, id, high);
    r.ductile = flag(c.ductile, id);
    r.inert = flag(c.inert, id);
    return r;
}

// ---- strength -----------------------------------------------------------------

QUILM_AVX512 inline __m512 softening_theta(__m512 t, const Rows16& r) {
    return clampf(div(sub(t, splat(293.0f)), r.softening_span), splat(0.0f), splat(0.999f));
}

// The power only on the lanes of `active` that soften.
QUILM_AVX512 inline __m512 thermal_softening(__m512 theta, const Rows16& r, __mmask16 active) {
    const __mmask16 warm = gt(theta, splat(0.0001f)) & active;
    const __m512 one = splat(1.0f);
    if (warm == 0) return one;
    const Lanes th = lanes_of(theta), m = lanes_of(r.jc_m);
    Lanes out = lanes_of(one);
    for_lanes(warm, [&](unsigned l) { out.v[l] = quilm::thermal_softening(th.v[l], m.v[l]); });
    return _mm512_load_ps(out.v);
}

QUILM_AVX512 inline __m512 equivalent_strain_rate(__m512 sum_sq) {
    return mul(splat(1000000.0f),
               _mm512_sqrt_ps(maxf(splat(0.0f), mul(splat(0.6666667f), sum_sq))));
}

QUILM_AVX512 inline __m512 effective_shear_modulus(const Rows16& r, __m512 d, __m512 soft) {
    return mul(mul(r.shear_modulus, sub(splat(1.0f), mul(splat(0.85f), d))), soft);
}

// yield_stress with h = 0 and rate = 0, the static test of radial_return.
QUILM_AVX512 inline __m512 static_yield_stress(const Rows16& r, __m512 p, __m512 d, __m512 soft) {
    const __m512 one = splat(1.0f), zero = splat(0.0f);
    const __m512 pressure = mul(mul(sub(one, mul(splat(0.35f), d)), maxf(p, zero)), r.dp_slope);
    const __m512 strength =
        mul(mul(sub(one, mul(splat(0.85f), d)), add(one, mul(r.harden, zero))), r.yield_strength);
    return mul(mul(add(pressure, strength), add(one, zero)), soft);
}

struct PlasticReturn16 {
    __m512 scale, plastic_strain_increment, heat, von_mises;
};

// radial_return on the lanes of `active`; the others get the elastic
// result. Lanes that flow take plastic_flow one by one.
QUILM_AVX512 inline PlasticReturn16 radial_return(const Rows16& r, const std::uint8_t* material,
                                                  __mmask16 active, __m512 sigma, __m512 p,
                                                  __m512 d, __m512 plastic_strain,
                                                  __m512 strain_rate_per_s, __m512 soft, __m512 g,
                                                  __m512 rho) {
    PlasticReturn16 out{splat(1.0f), splat(0.0f), splat(0.0f), sigma};
    const __mmask16 flow =
        active & gt(sigma, splat(0.0000001f)) & gt(sigma, static_yield_stress(r, p, d, soft));
    if (flow == 0) return out;
    const Lanes s = lanes_of(sigma), pl = lanes_of(p), dl = lanes_of(d),
                ps = lanes_of(plastic_strain), sr = lanes_of(strain_rate_per_s),
                so = lanes_of(soft), gl = lanes_of(g), rl = lanes_of(rho);
    Lanes scale = lanes_of(out.scale), inc = lanes_of(out.plastic_strain_increment),
          heat = lanes_of(out.heat), vm = lanes_of(out.von_mises);
    for_lanes(flow, [&](unsigned l) {
        const PlasticReturn x = plastic_flow(RESPONSE_TABLE[material[l]], s.v[l], pl.v[l], dl.v[l],
                                             ps.v[l], sr.v[l], so.v[l], gl.v[l], rl.v[l]);
        scale.v[l] = x.scale;
        inc.v[l] = x.plastic_strain_increment;
        heat.v[l] = x.heat;
        vm.v[l] = x.von_mises;
    });
    out.scale = _mm512_load_ps(scale.v);
    out.plastic_strain_increment = _mm512_load_ps(inc.v);
    out.heat = _mm512_load_ps(heat.v);
    out.von_mises = _mm512_load_ps(vm.v);
    return out;
}

// ---- damage -------------------------------------------------------------------

struct DamageDrive16 {
    __m512 mean_tension, sigma1, shear, von_mises;
    __mmask16 compressed;
};

// grow_damage on the lanes of `active` (the others keep d). dt is the
// step's; the ductile shear failure runs lane by lane where it can act.
QUILM_AVX512 inline __m512 grow_damage(const Rows16& r, const std::uint8_t* material,
                                       __mmask16 active, __m512 d, __m512 p, __m512 plastic_strain,
                                       __m512 rho_ref, __m512 soft, const DamageDrive16& x,
                                       float dt) {
    const __m512 zero = splat(0.0f);
    const __m512 s = maxf(mul(soft, r.spall_strength), splat(0.0001f));
    const __m512 kr = maxf(mul(rho_ref, r.c0_sq), splat(0.05f));
    const __m512 pp = maxf(p, zero);
    const __mmask16 ductile = r.ductile;

    // Spall: one law, with the brittle or the ductile constants.
    const __m512 onset = select(ductile, splat(0.25f), splat(0.15f));
    const __m512 rate = select(ductile, splat(1.65f * dt), splat(1.8f * dt));
    const __mmask16 spall = active & gt(x.mean_tension, mul(onset, s)) & gt(x.sigma1, s);
    d = select(spall, unit_interval(add(d, div(mul(rate, sub(x.sigma1, s)), s))), d);

    // Brittle shear failure.
    const __m512 ef = mul(add(div(mul(splat(3.2f), pp), kr), splat(1.0f)), r.failure_strain);
    const __mmask16 brittle = active & ~ductile & gt(plastic_strain, ef);
    const __m512 grown =
        add(d, div(mul(splat(1.2f * dt), sub(plastic_strain, ef)), maxf(ef, splat(0.005f))));
    d = select(brittle, unit_interval(grown), d);

    const __mmask16 shear =
        active & ductile & gt(plastic_strain, mul(splat(0.35f), r.failure_strain));
    if (shear == 0) return d;
    Lanes dl = lanes_of(d);
    const Lanes pl = lanes_of(p), ps = lanes_of(plastic_strain), krl = lanes_of(kr),
                ppl = lanes_of(pp), mt = lanes_of(x.mean_tension), s1 = lanes_of(x.sigma1),
                sh = lanes_of(x.shear), vm = lanes_of(x.von_mises);
    for_lanes(shear, [&](unsigned l) {
        const DamageDrive drive{mt.v[l], s1.v[l], sh.v[l], vm.v[l],
                                ((x.compressed >> l) & 1u) != 0};
        dl.v[l] = ductile_shear_failure(RESPONSE_TABLE[material[l]], dl.v[l], pl.v[l], ps.v[l],
                                        krl.v[l], ppl.v[l], drive, dt);
    });
    return _mm512_load_ps(dl.v);
}

// heal_damage; `surrounded` as the pass counts it.
QUILM_AVX512 inline __m512 heal_damage(const Rows16& r, __m512 d, __m512 t, __m512 c_new,
                                       __mmask16 surrounded, float dt) {
    const __mmask16 heal = surrounded & gt(d, splat(0.35f)) & lt(r.heal_low, t) &
                           lt(t, r.heal_high) & lt(c_new, splat(0.02f));
    return select(heal, maxf(sub(d, splat(0.035f * dt)), splat(0.2f)), d);
}

// ---- density, heat --------------------------------------------------------------

// update_density of matter that has not reacted. relax: d > 0.45, too few
// neighbours for the dimension or molten; dense: too few neighbours to
// stay over-dense.
QUILM_AVX512 inline __m512 update_density(__m512 rho, __m512 rho_ref, __m512 drho_dt, float dt,
                                          __mmask16 few, __mmask16 dense_few, __m512 d,
                                          __mmask16 molten, __m512 c_new) {
    __m512 r = add(rho, clampf(mul(drho_dt, splat(dt)), mul(splat(-0.1f), rho_ref),
                               mul(splat(0.14f), rho_ref)));
    const __mmask16 relax = gt(d, splat(0.45f)) | few | molten;
    const __mmask16 below = relax & lt(r, rho_ref);
    const __mmask16 above = relax & ~below & gt(r, rho_ref) &
                            (dense_few | (lt(c_new, splat(0.03f)) & gt(d, splat(0.7f))));
    const __m512 gap = sub(rho_ref, r);
    r = select(below, add(r, mul(gap, splat(quilm::minf(dt / 0.3f, 0.25f)))),
               select(above, add(r, mul(gap, splat(quilm::minf(dt / 0.4f, 0.22f)))), r));
    return minf(maxf(r, mul(splat(0.85f), rho_ref)), mul(splat(1.72f), rho_ref));
}

// radiative_loss on the lanes of `active`, 0 elsewhere.
QUILM_AVX512 inline __m512 radiative_loss(__mmask16 active, __m512 t, __m512 exposure, float dt) {
    const __m512 x = mul(minf(t, splat(8000.0f)), splat(0.001f));
    const __m512 x2 = mul(x, x);
    const __m512 rad = mul(mul(mul(mul(x2, x2), exposure), splat(0.000016f)), splat(dt));
    return _mm512_maskz_mov_ps(active, rad);
}

struct HeatUpdate16 {
    __m512 energy, temperature;
};

// update_heat of matter that is not decaying gas.
QUILM_AVX512 inline HeatUpdate16 update_heat(const Rows16& r, __m512 e0, __m512 t, __m512 de_dt,
                                             __m512 q, __m512 rad, float dt) {
    const __m512 zero = splat(0.0f);
    __m512 e1 = add(add(e0, mul(de_dt, splat(dt))), q);
    e1 = select(finite_lanes(e1), e1, e0);
    e1 = maxf(zero, e1);
    const __m512 floor_t = select(ge(t, splat(293.0f)), splat(293.0f), splat(50.0f));
    HeatUpdate16 out;
    out.energy = maxf(sub(e1, rad), zero);
    out.temperature =
        minf(maxf(floor_t, add(t, div(sub(sub(e1, e0), rad), r.cv_floor))), splat(24000.0f));
    return out;
}

// ---- kick and drift -------------------------------------------------------------

// Sixteen 2- or 3-vectors by component.
struct Vec16x2 {
    __m512 x, y;
};
struct Vec16x3 {
    __m512 x, y, z;
};

QUILM_AVX512 inline __m512 length_sq(const Vec16x2& v) {
    return add(mul(v.x, v.x), mul(v.y, v.y));
}
QUILM_AVX512 inline __m512 length_sq(const Vec16x3& v) {
    return add(add(mul(v.x, v.x), mul(v.y, v.y)), mul(v.z, v.z));
}
QUILM_AVX512 inline __mmask16 all_finite(const Vec16x2& v) {
    return finite_lanes(v.x) & finite_lanes(v.y);
}
QUILM_AVX512 inline __mmask16 all_finite(const Vec16x3& v) {
    return finite_lanes(v.x) & finite_lanes(v.y) & finite_lanes(v.z);
}
QUILM_AVX512 inline __mmask16 any_nan(const Vec16x2& v) {
    return nan_lanes(v.x) | nan_lanes(v.y);
}
QUILM_AVX512 inline __mmask16 any_nan(const Vec16x3& v) {
    return nan_lanes(v.x) | nan_lanes(v.y) | nan_lanes(v.z);
}

QUILM_AVX512 inline Vec16x2 zero_unless(__mmask16 m, const Vec16x2& v) {
    return {_mm512_maskz_mov_ps(m, v.x), _mm512_maskz_mov_ps(m, v.y)};
}
QUILM_AVX512 inline Vec16x3 zero_unless(__mmask16 m, const Vec16x3& v) {
    return {_mm512_maskz_mov_ps(m, v.x), _mm512_maskz_mov_ps(m, v.y), _mm512_maskz_mov_ps(m, v.z)};
}
QUILM_AVX512 inline Vec16x2 select(__mmask16 m, const Vec16x2& a, const Vec16x2& b) {
    return {select(m, a.x, b.x), select(m, a.y, b.y)};
}
QUILM_AVX512 inline Vec16x3 select(__mmask16 m, const Vec16x3& a, const Vec16x3& b) {
    return {select(m, a.x, b.x), select(m, a.y, b.y), select(m, a.z, b.z)};
}
QUILM_AVX512 inline Vec16x2 add(const Vec16x2& a, const Vec16x2& b) {
    return {add(a.x, b.x), add(a.y, b.y)};
}
QUILM_AVX512 inline Vec16x3 add(const Vec16x3& a, const Vec16x3& b) {
    return {add(a.x, b.x), add(a.y, b.y), add(a.z, b.z)};
}
QUILM_AVX512 inline Vec16x2 mul(const Vec16x2& a, __m512 s) {
    return {mul(a.x, s), mul(a.y, s)};
}
QUILM_AVX512 inline Vec16x3 mul(const Vec16x3& a, __m512 s) {
    return {mul(a.x, s), mul(a.y, s), mul(a.z, s)};
}
QUILM_AVX512 inline Vec16x2 div(const Vec16x2& a, __m512 s) {
    return {div(a.x, s), div(a.y, s)};
}
QUILM_AVX512 inline Vec16x3 div(const Vec16x3& a, __m512 s) {
    return {div(a.x, s), div(a.y, s), div(a.z, s)};
}

// Sixteen glm::vec2 of an array in, and back.
// Component c of lane l is word 2 l + c of the two loaded vectors.
QUILM_AVX512 inline Vec16x2 load_vec2(const glm::vec2* v) {
    const float* f = reinterpret_cast<const float*>(v);
    const __m512 a = _mm512_loadu_ps(f), b = _mm512_loadu_ps(f + 16);
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    return {_mm512_permutex2var_ps(a, even, b), _mm512_permutex2var_ps(a, odd, b)};
}

QUILM_AVX512 inline void store_vec2(glm::vec2* v, const Vec16x2& x) {
    float* f = reinterpret_cast<float*>(v);
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
    _mm512_storeu_ps(f, _mm512_permutex2var_ps(x.x, low, x.y));
    _mm512_storeu_ps(f + 16, _mm512_permutex2var_ps(x.x, high, x.y));
}

// Sixteen vec3 as three vectors of components, and back. Component c of
// lane l is word 3 l + c of the three loaded vectors.
struct Interleave {
    alignas(64) std::int32_t first[3][16];   // from words 0-31
    alignas(64) std::int32_t second[3][16];  // the result so far (0-15) or words 32-47
};

constexpr Interleave make_split() {
    Interleave t{};
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < 16; ++l) {
            const int e = 3 * l + c;
            t.first[c][l] = e < 32 ? e : 0;
            t.second[c][l] = e < 32 ? l : 16 + (e - 32);
        }
    return t;
}

// Word j of output vector o is component (16 o + j) % 3 of lane (16 o + j) / 3.
constexpr Interleave make_join() {
    Interleave t{};
    for (int o = 0; o < 3; ++o)
        for (int j = 0; j < 16; ++j) {
            const int g = 16 * o + j, l = g / 3, c = g % 3;
            t.first[o][j] = c == 0 ? l : (c == 1 ? 16 + l : 0);
            t.second[o][j] = c == 2 ? 16 + l : j;
        }
    return t;
}

inline constexpr Interleave SPLIT = make_split();
inline constexpr Interleave JOIN = make_join();

QUILM_AVX512 inline Vec16x3 load_vec3(const glm::vec3* v) {
    const float* f = reinterpret_cast<const float*>(v);
    const __m512 a = _mm512_loadu_ps(f), b = _mm512_loadu_ps(f + 16), c = _mm512_loadu_ps(f + 32);
    __m512 out[3];
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m512 ab = _mm512_permutex2var_ps(a, _mm512_load_si512(SPLIT.first[k]), b);
        out[k] = _mm512_permutex2var_ps(ab, _mm512_load_si512(SPLIT.second[k]), c);
    }
    return {out[0], out[1], out[2]};
}

QUILM_AVX512 inline void store_vec3(glm::vec3* v, const Vec16x3& x) {
    float* f = reinterpret_cast<float*>(v);
#pragma GCC unroll 3
    for (int o = 0; o < 3; ++o) {
        const __m512 xy = _mm512_permutex2var_ps(x.x, _mm512_load_si512(JOIN.first[o]), x.y);
        _mm512_storeu_ps(f + 16 * o,
                         _mm512_permutex2var_ps(xy, _mm512_load_si512(JOIN.second[o]), x.z));
    }
}

// The vectors of an array of either world, by its element type.
QUILM_AVX512 inline Vec16x2 load_vecs(const glm::vec2* v) {
    return load_vec2(v);
}
QUILM_AVX512 inline Vec16x3 load_vecs(const glm::vec3* v) {
    return load_vec3(v);
}
QUILM_AVX512 inline void store_vecs(glm::vec2* v, const Vec16x2& x) {
    store_vec2(v, x);
}
QUILM_AVX512 inline void store_vecs(glm::vec3* v, const Vec16x3& x) {
    store_vec3(v, x);
}

// capped_length. A lane whose squared length overflows past the limit
// takes limit_length's rescaling, which is left to the scalar form: it is
// added to `scalar`.
template <class V>
QUILM_AVX512 inline V capped_length(const V& v, float limit, __mmask16& scalar) {
    const __m512 l2 = length_sq(v);
    const __mmask16 over = gt(l2, splat(limit * limit));
    if (over == 0) return v;
    scalar |= over & ~finite_lanes(l2);
    return select(over, div(mul(v, splat(limit)), _mm512_sqrt_ps(l2)), v);
}

template <class V>
QUILM_AVX512 inline V kick_velocity(const V& vel, const V& acc, const MotionLimits& k,
                                    __mmask16& scalar) {
    V dv = mul(acc, splat(k.dt));
    if (!k.first_step) dv = div(dv, splat(2.0f));
    return capped_length(add(vel, capped_length(dv, k.kick_limit, scalar)), 15.0f, scalar);
}

template <class V>
QUILM_AVX512 inline V first_step_drift(const V& vel, const V& xsph, const MotionLimits& k,
                                       __mmask16& scalar) {
    return capped_length(mul(add(vel, capped_length(xsph, 3.0f, scalar)), splat(k.dt)),
                         k.drift_limit, scalar);
}

QUILM_LANES16_END

}  // namespace quilm::response16

#endif
