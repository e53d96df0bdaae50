// The light per-particle laws of the step's preparation (the predictor, the
// grid keys, the equation of state) sixteen particles at a time, for the
// AVX-512 forms of the prepare launches. Each keeps its scalar law's order
// of operations and NaN rules, lane for lane, on the primitives of
// response16.hpp. What a lane cannot take here it hands back: detonation
// products call products_pressure (two exponentials) lane by lane, and a
// capped length that overflows marks its lane for the scalar form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/eos.hpp"
#include "sim/response16.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/step_kernels.hpp"

#if defined(QUILM_HAVE_LANES16)

namespace quilm::prepare16 {

QUILM_LANES16_BEGIN

using namespace response16;

// EOS_TABLE by column, padded as response16's rows.
struct EosColumns {
    alignas(64) float c0_sq[COLUMN];
    alignas(64) float cubic_a[COLUMN];
    alignas(64) float cubic_b[COLUMN];
    alignas(64) float gamma_span[COLUMN];
    alignas(64) float e_scale[COLUMN];
    alignas(64) float e_blend_lo[COLUMN];
    alignas(64) float e_blend_w[COLUMN];
    alignas(64) float melt_span[COLUMN];
    alignas(64) float neg_spall[COLUMN];
};

constexpr EosColumns make_eos_columns() {
    EosColumns c{};
    for (std::size_t id = 0; id < EOS_TABLE.size(); ++id) {
        const EosRow& r = EOS_TABLE[id];
        c.c0_sq[id] = r.c0_sq;
        c.cubic_a[id] = r.cubic_a;
        c.cubic_b[id] = r.cubic_b;
        c.gamma_span[id] = r.gamma_span;
        c.e_scale[id] = r.e_scale;
        c.e_blend_lo[id] = r.e_blend_lo;
        c.e_blend_w[id] = r.e_blend_w;
        c.melt_span[id] = r.melt_span;
        c.neg_spall[id] = r.neg_spall;
    }
    return c;
}

inline constexpr EosColumns EOS_COLUMNS = make_eos_columns();

// Sixteen material ids, widened; `known` the lanes inside the table.
QUILM_AVX512 inline __m512i ids_of(const std::uint8_t* material, __mmask16& known) {
    const __m512i id =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(material)));
    known = _mm512_cmplt_epu32_mask(id, _mm512_set1_epi32(MATERIAL_COUNT));
    return id;
}

QUILM_AVX512 inline __mmask16 status_is(const std::uint8_t* status, ParticleStatus s) {
    const __m512i st =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(status)));
    return _mm512_cmpeq_epi32_mask(st, _mm512_set1_epi32(status_code(s)));
}

// eos_pressure of sixteen particles of ids inside the table; `reacted` the
// lanes of detonation products, which take products_pressure one by one.
QUILM_AVX512 inline __m512 eos_pressure(__m512i id, __mmask16 reacted, __m512 rho, __m512 rho_ref,
                                        __m512 e, __m512 t, __m512 d) {
    const EosColumns& c = EOS_COLUMNS;
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    const __m512 zero = splat(0.0f), one = splat(1.0f);
    const __m512 rho_r = maxf(rho_ref, splat(1e-4f));

    const __m512 eta = div(rho, rho_r);
    const __m512 mu = clampf(sub(eta, one), splat(-0.16f), splat(0.72f));
    const __m512 k = mul(rho_r, column(c.c0_sq, id, high));
    const __m512 mu2 = mul(mu, mu);
    const __m512 cubic = add(add(mul(k, mu), mul(mul(column(c.cubic_a, id, high), k), mu2)),
                             mul(mul(column(c.cubic_b, id, high), k), mul(mu2, mu)));
    const __m512 p_h = select(ge(mu, zero), cubic, mul(k, mu));
    const __m512 gamma =
        add(splat(0.45f), div(column(c.gamma_span, id, high),
                              add(one, div(maxf(e, zero), column(c.e_scale, id, high)))));
    const __m512 w =
        select(ge(rho, rho_r), one, clampf(div(sub(eta, splat(0.92f)), splat(0.08f)), zero, one));
    const __m512 b = clampf(
        div(sub(e, column(c.e_blend_lo, id, high)), column(c.e_blend_w, id, high)), zero, one);
    const __m512 p =
        add(p_h, mul(mul(mul(e, minf(rho, rho_r)), gamma), add(w, mul(sub(one, w), b))));

    const __m512 t_star =
        clampf(div(sub(t, splat(300.0f)), column(c.melt_span, id, high)), zero, one);
    const __m512 dc = clampf(d, zero, one);
    const __m512 floor =
        finite_or_zero(mul(mul(column(c.neg_spall, id, high), sub(one, dc)), sub(one, t_star)));
    const __m512 out = clampf(p, floor, splat(8.0f));
    __m512 pressure = _mm512_maskz_mov_ps(static_cast<__mmask16>(~nan_lanes(out)), out);
    if (reacted == 0) return pressure;
    const Lanes rl = lanes_of(rho), rr = lanes_of(rho_r), el = lanes_of(e);
    alignas(64) std::uint32_t ids[16];
    _mm512_store_si512(ids, id);
    Lanes out_l = lanes_of(pressure);
    for_lanes(reacted, [&](unsigned l) {
        out_l.v[l] = products_pressure(ids[l], rl.v[l], rr.v[l], el.v[l]);
    });
    return _mm512_load_ps(out_l.v);
}

// grid_key_2d of sixteen positions.
QUILM_AVX512 inline __m512i grid_key_2d(const Vec16x2& p, float inv) {
    const __m512i cx = floor_to_i32(mul(p.x, splat(inv)));
    const __m512i cy = floor_to_i32(mul(p.y, splat(inv)));
    const __m512i a = _mm512_mullo_epi32(cx, _mm512_set1_epi32(static_cast<int>(0x9E3779B1u)));
    const __m512i rot = _mm512_or_si512(_mm512_slli_epi32(a, 6), _mm512_srli_epi32(a, 2));
    const __m512i h = _mm512_xor_si512(
        _mm512_add_epi32(
            _mm512_add_epi32(
                _mm512_mullo_epi32(cy, _mm512_set1_epi32(static_cast<int>(0x85EBCA77u))), rot),
            _mm512_set1_epi32(static_cast<int>(0xC2B2AE3Du))),
        a);
    const __m512i key = _mm512_and_si512(h, _mm512_set1_epi32(static_cast<int>(GRID_MASK)));
    return _mm512_mask_mov_epi32(_mm512_set1_epi32(static_cast<int>(NO_INDEX)), all_finite(p), key);
}

QUILM_AVX512 inline __m512i splat_u32(std::uint32_t c) {
    return _mm512_set1_epi32(static_cast<int>(c));
}

// grid_key_3d of sixteen positions (cells by division, as cell_of).
QUILM_AVX512 inline __m512i grid_key_3d(const Vec16x3& p, float cell_size) {
    const __m512 cell = splat(cell_size);
    const __m512i ix = floor_to_i32(div(p.x, cell));
    const __m512i iy = floor_to_i32(div(p.y, cell));
    const __m512i iz = floor_to_i32(div(p.z, cell));
    const __m512i a = _mm512_mullo_epi32(ix, splat_u32(0x9E3779B1u));
    const __m512i h1 = _mm512_xor_si512(
        _mm512_add_epi32(
            _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(a, 6), _mm512_srli_epi32(a, 2)),
                             _mm512_mullo_epi32(iy, splat_u32(0x85EBCA77u))),
            splat_u32(0x27D4EB2Fu)),
        a);
    const __m512i h2 = _mm512_xor_si512(
        _mm512_add_epi32(
            _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(h1, 5), _mm512_srli_epi32(h1, 3)),
                             _mm512_mullo_epi32(iz, splat_u32(0xC2B2AE3Du))),
            splat_u32(0x165667B1u)),
        h1);
    const __m512i key = _mm512_and_si512(h2, splat_u32(static_cast<std::uint32_t>(GRID_MASK)));
    return _mm512_mask_mov_epi32(splat_u32(NO_INDEX), all_finite(p), key);
}

// The Predictor's update of sixteen particles, from their velocities,
// accelerations, smoothing terms and positions; lanes whose capped
// lengths overflow are added to `scalar` (their results are not to be
// used).
template <class V>
struct Predicted16 {
    V vel, pos;
};

template <class V, class World>
QUILM_AVX512 inline Predicted16<V> predict(const Predictor<World>& k, const V& vel, const V& acc,
                                           const V& xsph, const V& pos, __mmask16& scalar) {
    V v = zero_unless(all_finite(vel), vel);
    const __mmask16 fa = all_finite(acc);
    const V dv =
        zero_unless(fa, capped_length(mul(zero_unless(fa, acc), splat(k.half)), k.dv_max, scalar));
    v = capped_length(add(v, dv), MAX_SPEED, scalar);
    const __mmask16 fx = all_finite(xsph);
    const V x = zero_unless(fx, capped_length(zero_unless(fx, xsph), 3.0f, scalar));
    const __mmask16 fp = all_finite(pos);
    __mmask16 moved_scalar = 0;
    const V moved = capped_length(mul(add(v, x), splat(k.dt)), k.disp_max, moved_scalar);
    scalar |= moved_scalar & fp;
    return {v, select(fp, add(pos, moved), pos)};
}

// The predictor on the block at i0 of either world: velocities and
// positions stored for the lanes the wide form keeps (those not in
// `scalar`, which gains the ones whose capped lengths overflow); returns
// the positions the grid keys read.
template <class World>
QUILM_AVX512 inline auto predict_block(World& w, std::size_t i0, const Predictor<World>& drift,
                                       __mmask16& scalar) {
    auto pos = load_vecs(w.pos.data() + i0);
    const auto vel0 = load_vecs(w.vel.data() + i0);
    const auto m = predict(drift, vel0, load_vecs(w.acc.data() + i0), load_vecs(w.xsph.data() + i0),
                           pos, scalar);
    const __mmask16 take = static_cast<__mmask16>(~scalar);
    store_vecs(w.vel.data() + i0, select(take, m.vel, vel0));
    pos = select(take, m.pos, pos);
    store_vecs(w.pos.data() + i0, pos);
    return pos;
}

// The equation of state on the block at i0 of either world, stored for the
// lanes in `take`.
template <class World>
QUILM_AVX512 inline void eos_block(World& w, std::size_t i0, __m512i id, __mmask16 take) {
    const __m512 p = eos_pressure(
        id, take & status_is(w.status.data() + i0, ParticleStatus::Reacted),
        _mm512_loadu_ps(w.rho.data() + i0), _mm512_loadu_ps(w.rho_ref.data() + i0),
        _mm512_loadu_ps(w.energy.data() + i0), _mm512_loadu_ps(w.temperature.data() + i0),
        _mm512_loadu_ps(w.damage.data() + i0));
    _mm512_mask_storeu_ps(w.pressure.data() + i0, take, p);
}

QUILM_LANES16_END

}  // namespace quilm::prepare16

#endif
