// fill_matter_side (pair_rules.hpp) sixteen particles at a time, for the
// sixteen-lane side records of both force passes. Each lane gives the bits
// of the scalar function: the same operations in the same order, its
// branches as selects, its NaN rules those of response16's min, max and
// clamp. The passes assemble their own records from it, as their scalar
// side_of do from a MatterSide.
#pragma once

#include "sim/response16.hpp"

#if defined(QUILM_HAVE_LANES16)

namespace quilm::sides16 {

QUILM_LANES16_BEGIN

// The material fields of a side, and of the 2D contact law, that the
// response rows lack, by column.
struct SideColumns {
    alignas(64) float c0[response16::COLUMN];
    alignas(64) float hugoniot_s[response16::COLUMN];
    alignas(64) float friction[response16::COLUMN];
};
constexpr SideColumns make_side_columns() {
    SideColumns c{};
    for (int id = 0; id < MATERIAL_COUNT; ++id) {
        c.c0[id] = MATERIALS[id].c0;
        c.hugoniot_s[id] = MATERIALS[id].hugoniot_s;
        c.friction[id] = MATERIALS[id].friction;
    }
    return c;
}
inline constexpr SideColumns SIDE_COLUMNS = make_side_columns();

// homologous_temperature in lanes.
QUILM_AVX512 inline __m512 homologous(__m512 t, __m512 melt) {
    using namespace response16;
    const __m512 span = maxf(sub(melt, splat(300.0f)), splat(50.0f));
    return select(ge(t, melt), splat(1.0f),
                  clampf(div(sub(t, splat(300.0f)), span), splat(0.0f), splat(1.0f)));
}

// The particle arrays a side reads, sixteen lanes of each.
struct MatterInputs16 {
    __m512i id;      // material, inside the table
    __m512i status;  // status code
    __m512 t, e, rho, rho_ref, damage, pressure, mass;
};

// MatterSide by lane, with the side's c0 (the material's own, products
// included) beside it.
struct MatterSide16 {
    __m512 theta, sf, z, rho, rho_star, p_pos, stiff, mass, volume, rho_rel, ref_volume, c0;
};

QUILM_AVX512 inline MatterSide16 matter_side(const MatterInputs16& in) {
    using namespace response16;
    const __m512i id = in.id;
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    const RowColumns& rc = ROW_COLUMNS;
    const __m512 melt = column(rc.melt_temperature, id, high);
    const __m512 cv = column(rc.cv_floor, id, high);
    const __m512 c0_sq = column(rc.c0_sq, id, high);
    const __m512 c0 = column(SIDE_COLUMNS.c0, id, high);
    const __m512 hs = column(SIDE_COLUMNS.hugoniot_s, id, high);
    const __mmask16 reacted =
        _mm512_cmpeq_epi32_mask(in.status, _mm512_set1_epi32(status_code(ParticleStatus::Reacted)));
    const __m512 rho = in.rho, rho_ref = in.rho_ref;
    MatterSide16 s;
    s.theta = homologous(in.t, melt);
    // strength_temperature: the cold compression energy, never more than
    // the energy held, left out.
    const __m512 rho_r = maxf(rho_ref, splat(1e-4f));
    const __m512 mu = minf(sub(div(rho, rho_r), splat(1.0f)), splat(0.72f));
    const __m512 k = mul(rho_r, c0_sq);
    const __m512 mu2 = mul(mu, mu);
    const __m512 a2 = sub(mul(splat(2.0f), hs), splat(1.0f));
    const __m512 a3 = mul(hs, sub(mul(splat(3.0f), hs), splat(1.0f)));
    const __m512 p_h = add(add(mul(k, mu), mul(mul(a2, k), mu2)), mul(mul(a3, k), mul(mu2, mu)));
    const __m512 cold = _mm512_maskz_mov_ps(
        gt(mu, splat(0.0f)), div(mul(mul(splat(0.5f), p_h), mu), maxf(rho, splat(1e-5f))));
    const __m512 stored = minf(cold, maxf(in.e, splat(0.0f)));
    const __m512 t_strength = select(gt(stored, splat(0.0f)), sub(in.t, div(stored, cv)), in.t);
    const __m512 th = homologous(t_strength, melt);
    s.sf = _mm512_maskz_mov_ps(static_cast<__mmask16>(~reacted),
                               mul(sub(splat(1.0f), mul(th, _mm512_sqrt_ps(th))),
                                   sub(splat(1.0f), clampf(in.damage, splat(0.0f), splat(1.0f)))));
    s.rho = rho;
    s.z = mul(select(reacted, splat(0.22f), c0), rho);
    s.rho_star = select(reacted, maxf(maxf(rho, mul(splat(0.35f), rho_ref)), splat(1e-5f)),
                        maxf(rho, splat(1e-5f)));
    s.p_pos = maxf(in.pressure, splat(0.0f));
    s.stiff = mul(rho_ref, c0_sq);
    s.mass = in.mass;
    s.volume = div(in.mass, s.rho_star);
    const __m512 floor_ref = maxf(rho_ref, splat(1e-4f));
    s.rho_rel = div(rho, floor_ref);
    s.ref_volume = div(in.mass, floor_ref);
    s.c0 = c0;
    return s;
}

// The seven fields both records begin with, sf to p_pos, into v[0..6].
QUILM_AVX512 inline void leading_fields(const MatterSide16& m, __m512 (&v)[16]) {
    v[0] = m.sf;
    v[1] = m.volume;
    v[2] = m.z;
    v[3] = m.rho;
    v[4] = m.rho_rel;
    v[5] = m.c0;
    v[6] = m.p_pos;
}

// The last word of both records: body, material and status.
QUILM_AVX512 inline __m512 side_key(__m512i body, __m512i id, __m512i status) {
    return _mm512_castsi512_ps(_mm512_or_si512(_mm512_or_si512(body, _mm512_slli_epi32(id, 16)),
                                               _mm512_slli_epi32(status, 24)));
}

QUILM_LANES16_END

}  // namespace quilm::sides16

#endif
