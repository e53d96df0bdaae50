// The lane primitives of the eight-lane (AVX2) forms of the light
// per-particle passes, and the response laws built on them
// (response_laws.inc, compiled here for AVX2): the passes' sixteen-lane
// forms on processors without AVX-512. Every primitive gives, lane for
// lane, the bits of its sixteen-lane twin (response16.hpp) and so of the
// scalar law.
//
// AVX2 has no mask registers: a mask is a vector of all-ones or all-zero
// lanes (Mask8), combined with the same operators as an AVX-512 mask so
// the laws read alike at both widths. A masked store is a blend into the
// block's own values: the passes give each block of particles to one
// worker, which is also the one to take its other lanes afterwards, and
// AMD processors run the masked-store instruction as a long microcoded
// sequence. A material column is one broadcast when the eight particles
// share their material, as they mostly do, and a gather otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/lane_tables.hpp"
#include "sim/lanes8.hpp"
#include "sim/particle_response.hpp"

#if defined(QUILM_HAVE_LANES8)

namespace quilm::response8 {

using namespace lane_tables;

// ---- masks ------------------------------------------------------------------------

struct Mask8 {
    __m256 v;
};
QUILM_AVX2 inline Mask8 operator&(Mask8 a, Mask8 b) {
    return {_mm256_and_ps(a.v, b.v)};
}
QUILM_AVX2 inline Mask8 operator|(Mask8 a, Mask8 b) {
    return {_mm256_or_ps(a.v, b.v)};
}
QUILM_AVX2 inline Mask8& operator&=(Mask8& a, Mask8 b) {
    return a = a & b;
}
QUILM_AVX2 inline Mask8& operator|=(Mask8& a, Mask8 b) {
    return a = a | b;
}
QUILM_AVX2 inline unsigned bits(Mask8 m) {
    return static_cast<unsigned>(_mm256_movemask_ps(m.v));
}
QUILM_AVX2 inline bool none(Mask8 m) {
    return _mm256_movemask_ps(m.v) == 0;
}
QUILM_AVX2 inline Mask8 inv(Mask8 m) {
    return {_mm256_xor_ps(m.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))};
}
QUILM_AVX2 inline Mask8 no_lanes() {
    return {_mm256_setzero_ps()};
}

// The vector types the laws are written over, and their width.
using Vf = __m256;
using Vi = __m256i;
using Mk = Mask8;
inline constexpr unsigned LANES = 8;

// ---- float lanes ------------------------------------------------------------------

QUILM_AVX2 inline __m256 splat(float x) {
    return _mm256_set1_ps(x);
}
QUILM_AVX2 inline Mask8 lt(__m256 a, __m256 b) {
    return {_mm256_cmp_ps(a, b, _CMP_LT_OQ)};
}
QUILM_AVX2 inline Mask8 gt(__m256 a, __m256 b) {
    return {_mm256_cmp_ps(a, b, _CMP_GT_OQ)};
}
QUILM_AVX2 inline Mask8 ge(__m256 a, __m256 b) {
    return {_mm256_cmp_ps(a, b, _CMP_GE_OQ)};
}
QUILM_AVX2 inline Mask8 nan_lanes(__m256 x) {
    return {_mm256_cmp_ps(x, x, _CMP_UNORD_Q)};
}
// std::isfinite: neither NaN nor infinite.
QUILM_AVX2 inline Mask8 finite_lanes(__m256 x) {
    const __m256 magnitude = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    return lt(magnitude, splat(__builtin_inff()));
}
// m ? a : b lane by lane.
QUILM_AVX2 inline __m256 select(Mask8 m, __m256 a, __m256 b) {
    return _mm256_blendv_ps(b, a, m.v);
}
QUILM_AVX2 inline __m256 add(__m256 a, __m256 b) {
    return _mm256_add_ps(a, b);
}
QUILM_AVX2 inline __m256 sub(__m256 a, __m256 b) {
    return _mm256_sub_ps(a, b);
}
QUILM_AVX2 inline __m256 mul(__m256 a, __m256 b) {
    return _mm256_mul_ps(a, b);
}
QUILM_AVX2 inline __m256 div(__m256 a, __m256 b) {
    return _mm256_div_ps(a, b);
}
// The instructions' own max and min: a > b ? a : b (a < b ? a : b), b on
// a NaN.
QUILM_AVX2 inline __m256 max_lanes(__m256 a, __m256 b) {
    return _mm256_max_ps(a, b);
}
QUILM_AVX2 inline __m256 min_lanes(__m256 a, __m256 b) {
    return _mm256_min_ps(a, b);
}
// m ? x : +0 lane by lane.
QUILM_AVX2 inline __m256 zero_unless(Mask8 m, __m256 x) {
    return _mm256_and_ps(m.v, x);
}
QUILM_AVX2 inline __m256 negated(__m256 x) {
    return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f));
}
QUILM_AVX2 inline __m256 sqrt_lanes(__m256 x) {
    return _mm256_sqrt_ps(x);
}
QUILM_AVX2 inline __m256 load(const float* aligned) {
    return _mm256_load_ps(aligned);
}
QUILM_AVX2 inline void store(float* aligned, __m256 x) {
    _mm256_store_ps(aligned, x);
}
QUILM_AVX2 inline __m256 loadu(const float* p) {
    return _mm256_loadu_ps(p);
}
QUILM_AVX2 inline void storeu(float* p, __m256 x) {
    _mm256_storeu_ps(p, x);
}
// The lanes of m stored at p, the others written back as they were.
QUILM_AVX2 inline void store_where(float* p, Mask8 m, __m256 x) {
    _mm256_storeu_ps(p, select(m, x, _mm256_loadu_ps(p)));
}
QUILM_AVX2 inline __m256 to_float(__m256i x) {
    return _mm256_cvtepi32_ps(x);
}

// ---- integer lanes ----------------------------------------------------------------

// Eight bytes widened (material ids, status codes).
QUILM_AVX2 inline __m256i widen_u8(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
QUILM_AVX2 inline __m256i splat_u32(std::uint32_t c) {
    return _mm256_set1_epi32(static_cast<int>(c));
}
QUILM_AVX2 inline Mask8 eq_i(__m256i a, int c) {
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(c)))};
}
QUILM_AVX2 inline Mask8 lt_i(__m256i a, int c) {
    return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(c), a))};
}
// The low sixteen bits of each word of x.
QUILM_AVX2 inline __m256i low16(__m256 x) {
    return _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0xFFFF));
}
// Eight 16-bit words widened (body ids).
QUILM_AVX2 inline __m256i widen_u16(const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
QUILM_AVX2 inline __m256i load_ids(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// The words of x taken as floats (a record's last word).
QUILM_AVX2 inline __m256 as_float(__m256i x) {
    return _mm256_castsi256_ps(x);
}
QUILM_AVX2 inline __m256 gather(__m256i index, const float* base) {
    return _mm256_i32gather_ps(base, index, 4);
}
QUILM_AVX2 inline __m256i or_i(__m256i a, __m256i b) {
    return _mm256_or_si256(a, b);
}
template <int N>
QUILM_AVX2 inline __m256i shift_left(__m256i a) {
    return _mm256_slli_epi32(a, N);
}
QUILM_AVX2 inline __m256i add_i(__m256i a, __m256i b) {
    return _mm256_add_epi32(a, b);
}
QUILM_AVX2 inline __m256i mul_i(__m256i a, __m256i b) {
    return _mm256_mullo_epi32(a, b);
}
QUILM_AVX2 inline __m256i xor_i(__m256i a, __m256i b) {
    return _mm256_xor_si256(a, b);
}
QUILM_AVX2 inline __m256i and_i(__m256i a, __m256i b) {
    return _mm256_and_si256(a, b);
}
// a rotated as the scalar hashes do: (a << L) | (a >> R).
template <int L, int R>
QUILM_AVX2 inline __m256i shift_or(__m256i a) {
    return _mm256_or_si256(_mm256_slli_epi32(a, L), _mm256_srli_epi32(a, R));
}
template <int L, int R>
QUILM_AVX2 inline __m256i shift_add(__m256i a) {
    return _mm256_add_epi32(_mm256_slli_epi32(a, L), _mm256_srli_epi32(a, R));
}
QUILM_AVX2 inline __m256i select(Mask8 m, __m256i a, __m256i b) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m.v));
}
QUILM_AVX2 inline void store_where(std::uint32_t* p, Mask8 m, __m256i x) {
    __m256i* at = reinterpret_cast<__m256i*>(p);
    _mm256_storeu_si256(at, select(m, x, _mm256_loadu_si256(at)));
}
struct IdLanes {
    alignas(32) std::uint32_t v[8];
};
QUILM_AVX2 inline IdLanes id_lanes(__m256i x) {
    IdLanes l;
    _mm256_store_si256(reinterpret_cast<__m256i*>(l.v), x);
    return l;
}

// floor_to_i32: the floor, saturating at the int32 range, 0 for a NaN. The
// truncating conversion already gives INT32_MIN for every lane below the
// range (and for NaN and those above it).
QUILM_AVX2 inline __m256i floor_to_i32(__m256 p) {
    const __m256 f = _mm256_round_ps(p, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __m256i i = _mm256_cvttps_epi32(f);
    i = select(ge(f, splat(2147483648.0f)), _mm256_set1_epi32(0x7FFFFFFF), i);
    return _mm256_andnot_si256(_mm256_castps_si256(nan_lanes(f).v), i);
}

// ---- material columns -------------------------------------------------------------

// The ids clamped into the columns: lanes outside the table, which the
// passes hand to their scalar forms, must still not gather past them.
struct ColumnIndex {
    __m256i id;
    int first;     // the id of lane 0
    bool uniform;  // every lane of that id
};
QUILM_AVX2 inline ColumnIndex column_index(__m256i id) {
    const __m256i at = _mm256_min_epu32(id, _mm256_set1_epi32(static_cast<int>(COLUMN - 1)));
    const int first = _mm256_cvtsi256_si32(at);
    const bool uniform =
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(at, _mm256_set1_epi32(first))) == -1;
    return {at, first, uniform};
}
QUILM_AVX2 inline __m256 column(const float* c, const ColumnIndex& at) {
    return at.uniform ? _mm256_set1_ps(c[at.first]) : _mm256_i32gather_ps(c, at.id, 4);
}

QUILM_AVX2 inline Mask8 flag(std::uint64_t bits, __m256i id) {
    const __m256i lo = _mm256_set1_epi32(static_cast<int>(bits & 0xFFFFFFFFu));
    const __m256i hi = _mm256_set1_epi32(static_cast<int>(bits >> 32));
    const Mask8 high = {_mm256_castsi256_ps(_mm256_cmpgt_epi32(id, _mm256_set1_epi32(31)))};
    const __m256i word = select(high, hi, lo);
    const __m256i bit = _mm256_srlv_epi32(word, _mm256_and_si256(id, _mm256_set1_epi32(31)));
    const __m256i one = _mm256_set1_epi32(1);
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(bit, one), one))};
}

#define QUILM_LANE_FN QUILM_AVX2
#include "sim/response_laws.inc"
// After the response laws, whose primitives it builds on.
#include "sim/eos_laws.inc"
#undef QUILM_LANE_FN

// ---- vectors of an array ----------------------------------------------------------

// Eight glm::vec2 in, and back: one shuffle takes the even (or odd) words
// of each 128-bit half, and a permute puts the halves' pairs in order.
QUILM_AVX2 inline __m256 pairs_in_order(__m256 x) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), 0xD8));
}
QUILM_AVX2 inline Vec2Lanes load_vec2(const glm::vec2* v) {
    const float* f = reinterpret_cast<const float*>(v);
    const __m256 a = _mm256_loadu_ps(f), b = _mm256_loadu_ps(f + 8);
    return {pairs_in_order(_mm256_shuffle_ps(a, b, 0x88)),
            pairs_in_order(_mm256_shuffle_ps(a, b, 0xDD))};
}

QUILM_AVX2 inline void store_vec2(glm::vec2* v, const Vec2Lanes& x) {
    float* f = reinterpret_cast<float*>(v);
    const __m256 lo = _mm256_unpacklo_ps(x.x, x.y), hi = _mm256_unpackhi_ps(x.x, x.y);
    _mm256_storeu_ps(f, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(f + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// Eight vec3: each 128-bit half takes four of them (a = x0 y0 z0 x1,
// b = y1 z1 x2 y2, c = z2 x3 y3 z3), which five shuffles sort into x, y
// and z, and five more put back.
QUILM_AVX2 inline Vec3Lanes load_vec3(const glm::vec3* v) {
    const float* f = reinterpret_cast<const float*>(v);
    const auto pair = [f](int lo, int hi) QUILM_AVX2 {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + lo)),
                                    _mm_loadu_ps(f + hi), 1);
    };
    const __m256 a = pair(0, 12), b = pair(4, 16), c = pair(8, 20);
    const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    return {_mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0)),
            _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

QUILM_AVX2 inline void store_vec3(glm::vec3* v, const Vec3Lanes& x) {
    float* f = reinterpret_cast<float*>(v);
    const __m256 xy = _mm256_shuffle_ps(x.x, x.y, _MM_SHUFFLE(2, 0, 2, 0));  // x0 x2 y0 y2
    const __m256 yz = _mm256_shuffle_ps(x.y, x.z, _MM_SHUFFLE(3, 1, 3, 1));  // y1 y3 z1 z3
    const __m256 xz = _mm256_shuffle_ps(x.z, x.x, _MM_SHUFFLE(3, 1, 2, 0));  // z0 z2 x1 x3
    const __m256 a = _mm256_shuffle_ps(xy, xz, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 c = _mm256_shuffle_ps(xz, yz, _MM_SHUFFLE(3, 1, 3, 1));
    _mm256_storeu_ps(f, _mm256_permute2f128_ps(a, b, 0x20));
    _mm256_storeu_ps(f + 8, _mm256_permute2f128_ps(c, a, 0x30));
    _mm256_storeu_ps(f + 16, _mm256_permute2f128_ps(b, c, 0x31));
}

// The vectors of an array of either world, by its element type.
QUILM_AVX2 inline Vec2Lanes load_vecs(const glm::vec2* v) {
    return load_vec2(v);
}
QUILM_AVX2 inline Vec3Lanes load_vecs(const glm::vec3* v) {
    return load_vec3(v);
}
QUILM_AVX2 inline void store_vecs(glm::vec2* v, const Vec2Lanes& x) {
    store_vec2(v, x);
}
QUILM_AVX2 inline void store_vecs(glm::vec3* v, const Vec3Lanes& x) {
    store_vec3(v, x);
}

}  // namespace quilm::response8

#endif
