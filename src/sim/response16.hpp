// The lane primitives of the sixteen-lane (AVX-512) forms of the light
// per-particle passes, and those passes' response laws built on them
// (response_laws.inc, compiled here for AVX-512). Every lane must give the
// bits of the scalar law, so the laws keep the scalar rules: minf/maxf let
// a NaN operand give way, which the vector min and max (second operand on
// any NaN) only do once the NaN of the second operand is masked out;
// clampf keeps a NaN, so it is built from its two ordered comparisons.
// Where a law calls the library (power, logarithm, exponential) or takes a
// branch most particles never reach (plastic flow, ductile shear failure),
// the lanes that need it call the scalar law itself one by one, so no
// approximation enters.
//
// Only matter without a reaction machine is taken here (RowLanes::inert);
// the passes hand every other particle to their scalar form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/lane_tables.hpp"
#include "sim/lanes16.hpp"
#include "sim/particle_response.hpp"

#if defined(QUILM_HAVE_LANES16)

namespace quilm::response16 {

using namespace lane_tables;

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

// The instructions' own max and min: a > b ? a : b (a < b ? a : b), b on
// a NaN.
QUILM_AVX512 inline __m512 max_lanes(__m512 a, __m512 b) {
    return _mm512_max_ps(a, b);
}
QUILM_AVX512 inline __m512 min_lanes(__m512 a, __m512 b) {
    return _mm512_min_ps(a, b);
}

// The vector types the laws are written over, and their width.
using Vf = __m512;
using Vi = __m512i;
using Mk = __mmask16;
inline constexpr unsigned LANES = 16;

inline bool none(__mmask16 m) {
    return m == 0;
}
inline unsigned bits(__mmask16 m) {
    return m;
}
inline __mmask16 inv(__mmask16 m) {
    return static_cast<__mmask16>(~m);
}
inline __mmask16 no_lanes() {
    return 0;
}
// m ? x : +0 lane by lane.
QUILM_AVX512 inline __m512 zero_unless(__mmask16 m, __m512 x) {
    return _mm512_maskz_mov_ps(m, x);
}
QUILM_AVX512 inline __m512 negated(__m512 x) {
    return _mm512_xor_ps(x, _mm512_set1_ps(-0.0f));
}
QUILM_AVX512 inline __m512 sqrt_lanes(__m512 x) {
    return _mm512_sqrt_ps(x);
}
QUILM_AVX512 inline __m512 load(const float* aligned) {
    return _mm512_load_ps(aligned);
}
QUILM_AVX512 inline void store(float* aligned, __m512 x) {
    _mm512_store_ps(aligned, x);
}
QUILM_AVX512 inline __m512 loadu(const float* p) {
    return _mm512_loadu_ps(p);
}
QUILM_AVX512 inline void storeu(float* p, __m512 x) {
    _mm512_storeu_ps(p, x);
}
QUILM_AVX512 inline void store_where(float* p, __mmask16 m, __m512 x) {
    _mm512_mask_storeu_ps(p, m, x);
}
QUILM_AVX512 inline void store_where(std::uint32_t* p, __mmask16 m, __m512i x) {
    _mm512_mask_storeu_epi32(p, m, x);
}
QUILM_AVX512 inline __m512 to_float(__m512i x) {
    return _mm512_cvtepi32_ps(x);
}

// ---- integer lanes --------------------------------------------------------------

// Sixteen bytes widened (material ids, status codes).
QUILM_AVX512 inline __m512i widen_u8(const std::uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
QUILM_AVX512 inline __m512i splat_u32(std::uint32_t c) {
    return _mm512_set1_epi32(static_cast<int>(c));
}
QUILM_AVX512 inline __mmask16 eq_i(__m512i a, int c) {
    return _mm512_cmpeq_epi32_mask(a, _mm512_set1_epi32(c));
}
QUILM_AVX512 inline __mmask16 lt_i(__m512i a, int c) {
    return _mm512_cmplt_epi32_mask(a, _mm512_set1_epi32(c));
}
// The low sixteen bits of each word of x.
QUILM_AVX512 inline __m512i low16(__m512 x) {
    return _mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0xFFFF));
}
// Sixteen 16-bit words widened (body ids).
QUILM_AVX512 inline __m512i widen_u16(const std::uint16_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
QUILM_AVX512 inline __m512i load_ids(const std::uint32_t* p) {
    return _mm512_loadu_si512(p);
}
// The words of x taken as floats (a record's last word).
QUILM_AVX512 inline __m512 as_float(__m512i x) {
    return _mm512_castsi512_ps(x);
}
QUILM_AVX512 inline __m512 gather(__m512i index, const float* base) {
    return _mm512_i32gather_ps(index, base, 4);
}
QUILM_AVX512 inline __m512i or_i(__m512i a, __m512i b) {
    return _mm512_or_si512(a, b);
}
template <int N>
QUILM_AVX512 inline __m512i shift_left(__m512i a) {
    return _mm512_slli_epi32(a, N);
}
QUILM_AVX512 inline __m512i add_i(__m512i a, __m512i b) {
    return _mm512_add_epi32(a, b);
}
QUILM_AVX512 inline __m512i mul_i(__m512i a, __m512i b) {
    return _mm512_mullo_epi32(a, b);
}
QUILM_AVX512 inline __m512i xor_i(__m512i a, __m512i b) {
    return _mm512_xor_si512(a, b);
}
QUILM_AVX512 inline __m512i and_i(__m512i a, __m512i b) {
    return _mm512_and_si512(a, b);
}
// a rotated as the scalar hashes do: (a << L) | (a >> R).
template <int L, int R>
QUILM_AVX512 inline __m512i shift_or(__m512i a) {
    return _mm512_or_si512(_mm512_slli_epi32(a, L), _mm512_srli_epi32(a, R));
}
template <int L, int R>
QUILM_AVX512 inline __m512i shift_add(__m512i a) {
    return _mm512_add_epi32(_mm512_slli_epi32(a, L), _mm512_srli_epi32(a, R));
}
QUILM_AVX512 inline __m512i select(__mmask16 m, __m512i a, __m512i b) {
    return _mm512_mask_mov_epi32(b, m, a);
}
struct IdLanes {
    alignas(64) std::uint32_t v[16];
};
QUILM_AVX512 inline IdLanes id_lanes(__m512i x) {
    IdLanes l;
    _mm512_store_si512(l.v, x);
    return l;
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

// ---- material columns ---------------------------------------------------------

// A column of lane_tables by sixteen material ids: two permutes.
QUILM_AVX512 inline __m512 column(const float* c, __m512i id, __mmask16 high) {
    const __m512 low = _mm512_permutex2var_ps(_mm512_load_ps(c), id, _mm512_load_ps(c + 16));
    return _mm512_mask_permutexvar_ps(low, high, id, _mm512_load_ps(c + 32));
}

struct ColumnIndex {
    __m512i id;
    __mmask16 high;
};
QUILM_AVX512 inline ColumnIndex column_index(__m512i id) {
    return {id, _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32))};
}
QUILM_AVX512 inline __m512 column(const float* c, const ColumnIndex& at) {
    return column(c, at.id, at.high);
}

QUILM_AVX512 inline __mmask16 flag(std::uint64_t bits, __m512i id) {
    const __m512i lo = _mm512_set1_epi32(static_cast<int>(bits & 0xFFFFFFFFu));
    const __m512i hi = _mm512_set1_epi32(static_cast<int>(bits >> 32));
    const __mmask16 high = _mm512_cmpge_epu32_mask(id, _mm512_set1_epi32(32));
    const __m512i word = _mm512_mask_mov_epi32(lo, high, hi);
    const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(id, _mm512_set1_epi32(31)));
    return _mm512_test_epi32_mask(bit, _mm512_set1_epi32(1));
}

#define QUILM_LANE_FN QUILM_AVX512
#include "sim/response_laws.inc"
// After the response laws, whose primitives it builds on.
#include "sim/eos_laws.inc"
#undef QUILM_LANE_FN

// Sixteen glm::vec2 of an array in, and back.
// Component c of lane l is word 2 l + c of the two loaded vectors.
QUILM_AVX512 inline Vec2Lanes load_vec2(const glm::vec2* v) {
    const float* f = reinterpret_cast<const float*>(v);
    const __m512 a = _mm512_loadu_ps(f), b = _mm512_loadu_ps(f + 16);
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    return {_mm512_permutex2var_ps(a, even, b), _mm512_permutex2var_ps(a, odd, b)};
}

QUILM_AVX512 inline void store_vec2(glm::vec2* v, const Vec2Lanes& x) {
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

QUILM_AVX512 inline Vec3Lanes load_vec3(const glm::vec3* v) {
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

QUILM_AVX512 inline void store_vec3(glm::vec3* v, const Vec3Lanes& x) {
    float* f = reinterpret_cast<float*>(v);
#pragma GCC unroll 3
    for (int o = 0; o < 3; ++o) {
        const __m512 xy = _mm512_permutex2var_ps(x.x, _mm512_load_si512(JOIN.first[o]), x.y);
        _mm512_storeu_ps(f + 16 * o,
                         _mm512_permutex2var_ps(xy, _mm512_load_si512(JOIN.second[o]), x.z));
    }
}

// The vectors of an array of either world, by its element type.
QUILM_AVX512 inline Vec2Lanes load_vecs(const glm::vec2* v) {
    return load_vec2(v);
}
QUILM_AVX512 inline Vec3Lanes load_vecs(const glm::vec3* v) {
    return load_vec3(v);
}
QUILM_AVX512 inline void store_vecs(glm::vec2* v, const Vec2Lanes& x) {
    store_vec2(v, x);
}
QUILM_AVX512 inline void store_vecs(glm::vec3* v, const Vec3Lanes& x) {
    store_vec3(v, x);
}

QUILM_LANES16_END

}  // namespace quilm::response16

#endif
