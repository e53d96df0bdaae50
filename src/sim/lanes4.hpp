// Four single-precision lanes and lane masks for the hot loops of the
// solver passes: SSE2 registers where the target has them (every x86-64
// target does), else plain arrays. Every operation is lane-wise and exactly
// rounded or exact, the same IEEE operation as its scalar form, so both
// forms give the same bits, and a lane gives the bits the scalar code would.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quilm::lanes4 {

// V4: four lanes of float. Mask4: a true or false per lane, from the
// comparisons (which, like the scalar ones, are false for a NaN). Keys4:
// four 32-bit words to compare. keep(m, a) is a where m holds and 0 where
// not; select(m, a, b) is a where m holds and b where not; lane_bits(m) has
// bit l set where lane l holds; first_lanes(n) holds in the lanes before n.
// columns() reads four rows of four floats as four columns.
// cap_at(x, hi) is x < hi ? x : hi and floor_at(x, lo) is x > lo ? x : lo,
// lane by lane.

#if defined(__SSE2__)
struct V4 {
    __m128 v;
};
struct Mask4 {
    __m128 v;
};
inline V4 splat(float a) {
    return {_mm_set1_ps(a)};
}
inline V4 lanes(float a, float b, float c, float d) {
    return {_mm_setr_ps(a, b, c, d)};
}
// load and store take addresses aligned to 16 bytes, loadu any.
inline V4 load(const float* p) {
    return {_mm_load_ps(p)};
}
inline V4 loadu(const float* p) {
    return {_mm_loadu_ps(p)};
}
inline void store(float* p, V4 a) {
    _mm_store_ps(p, a.v);
}
inline V4 operator+(V4 a, V4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline V4 operator-(V4 a, V4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline V4 operator*(V4 a, V4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline V4 operator/(V4 a, V4 b) {
    return {_mm_div_ps(a.v, b.v)};
}
inline V4 operator-(V4 a) {
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
inline V4 sqrt(V4 a) {
    return {_mm_sqrt_ps(a.v)};
}
inline V4 abs(V4 a) {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
// minps and maxps are defined as cap_at and floor_at.
inline V4 cap_at(V4 x, V4 hi) {
    return {_mm_min_ps(x.v, hi.v)};
}
inline V4 floor_at(V4 x, V4 lo) {
    return {_mm_max_ps(x.v, lo.v)};
}
inline Mask4 operator<(V4 a, V4 b) {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask4 operator>(V4 a, V4 b) {
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Mask4 operator>=(V4 a, V4 b) {
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline Mask4 operator&(Mask4 a, Mask4 b) {
    return {_mm_and_ps(a.v, b.v)};
}
inline Mask4 operator|(Mask4 a, Mask4 b) {
    return {_mm_or_ps(a.v, b.v)};
}
inline V4 keep(Mask4 m, V4 a) {
    return {_mm_and_ps(m.v, a.v)};
}
inline V4 select(Mask4 m, V4 a, V4 b) {
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline int lane_bits(Mask4 m) {
    return _mm_movemask_ps(m.v);
}
// Four rows of four floats (each aligned to 16 bytes) read as columns: c_k
// has element k of each row, lane l from row l.
inline void columns(const float* r0, const float* r1, const float* r2, const float* r3, V4& c0,
                    V4& c1, V4& c2, V4& c3) {
    __m128 a = _mm_load_ps(r0), b = _mm_load_ps(r1), c = _mm_load_ps(r2), d = _mm_load_ps(r3);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    c0 = {a};
    c1 = {b};
    c2 = {c};
    c3 = {d};
}
inline Mask4 first_lanes(std::size_t n) {
    return {_mm_castsi128_ps(
        _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(static_cast<int>(n))))};
}
struct Keys4 {
    __m128i v;
};
inline Keys4 keys4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return {_mm_setr_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                           static_cast<int>(d))};
}
// The lanes whose word (key >> shift) & mask equals `ref`.
inline Mask4 keys_equal(Keys4 k, int shift, std::uint32_t mask, std::uint32_t ref) {
    const __m128i word = _mm_and_si128(_mm_srl_epi32(k.v, _mm_cvtsi32_si128(shift)),
                                       _mm_set1_epi32(static_cast<int>(mask)));
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(word, _mm_set1_epi32(static_cast<int>(ref))))};
}
#else
// Plain arrays; masks hold all bits set or clear per lane, as the SSE2 ones,
// so that the compiler can map every operation onto vector instructions.
struct V4 {
    float v[4];
};
struct Mask4 {
    std::uint32_t v[4];
};
template <class F>
inline V4 map4(F f) {
    V4 r;
    for (int l = 0; l < 4; ++l) r.v[l] = f(l);
    return r;
}
template <class F>
inline Mask4 test4(F f) {
    Mask4 r;
    for (int l = 0; l < 4; ++l) r.v[l] = f(l) ? 0xFFFFFFFFu : 0u;
    return r;
}
inline std::uint32_t bits_of(float a) {
    std::uint32_t u;
    std::memcpy(&u, &a, sizeof u);
    return u;
}
inline float float_of(std::uint32_t u) {
    float a;
    std::memcpy(&a, &u, sizeof a);
    return a;
}
inline V4 splat(float a) {
    return map4([&](int) { return a; });
}
inline V4 lanes(float a, float b, float c, float d) {
    return {{a, b, c, d}};
}
// load and store take addresses aligned to 16 bytes, loadu any.
inline V4 load(const float* p) {
    return map4([&](int l) { return p[l]; });
}
inline V4 loadu(const float* p) {
    return load(p);
}
inline void store(float* p, V4 a) {
    for (int l = 0; l < 4; ++l) p[l] = a.v[l];
}
inline V4 operator+(V4 a, V4 b) {
    return map4([&](int l) { return a.v[l] + b.v[l]; });
}
inline V4 operator-(V4 a, V4 b) {
    return map4([&](int l) { return a.v[l] - b.v[l]; });
}
inline V4 operator*(V4 a, V4 b) {
    return map4([&](int l) { return a.v[l] * b.v[l]; });
}
inline V4 operator/(V4 a, V4 b) {
    return map4([&](int l) { return a.v[l] / b.v[l]; });
}
inline V4 operator-(V4 a) {
    return map4([&](int l) { return -a.v[l]; });
}
inline V4 sqrt(V4 a) {
    return map4([&](int l) { return std::sqrt(a.v[l]); });
}
inline V4 abs(V4 a) {
    return map4([&](int l) { return std::fabs(a.v[l]); });
}
inline V4 cap_at(V4 x, V4 hi) {
    return map4([&](int l) { return x.v[l] < hi.v[l] ? x.v[l] : hi.v[l]; });
}
inline V4 floor_at(V4 x, V4 lo) {
    return map4([&](int l) { return x.v[l] > lo.v[l] ? x.v[l] : lo.v[l]; });
}
inline Mask4 operator<(V4 a, V4 b) {
    return test4([&](int l) { return a.v[l] < b.v[l]; });
}
inline Mask4 operator>(V4 a, V4 b) {
    return test4([&](int l) { return a.v[l] > b.v[l]; });
}
inline Mask4 operator>=(V4 a, V4 b) {
    return test4([&](int l) { return a.v[l] >= b.v[l]; });
}
inline Mask4 operator&(Mask4 a, Mask4 b) {
    Mask4 r;
    for (int l = 0; l < 4; ++l) r.v[l] = a.v[l] & b.v[l];
    return r;
}
inline Mask4 operator|(Mask4 a, Mask4 b) {
    Mask4 r;
    for (int l = 0; l < 4; ++l) r.v[l] = a.v[l] | b.v[l];
    return r;
}
inline V4 keep(Mask4 m, V4 a) {
    return map4([&](int l) { return float_of(m.v[l] & bits_of(a.v[l])); });
}
inline V4 select(Mask4 m, V4 a, V4 b) {
    return map4(
        [&](int l) { return float_of((m.v[l] & bits_of(a.v[l])) | (~m.v[l] & bits_of(b.v[l]))); });
}
inline int lane_bits(Mask4 m) {
    int bits = 0;
    for (int l = 0; l < 4; ++l) bits |= static_cast<int>(m.v[l] & 1u) << l;
    return bits;
}
inline void columns(const float* r0, const float* r1, const float* r2, const float* r3, V4& c0,
                    V4& c1, V4& c2, V4& c3) {
    const float* const rows[4] = {r0, r1, r2, r3};
    for (int l = 0; l < 4; ++l) {
        c0.v[l] = rows[l][0];
        c1.v[l] = rows[l][1];
        c2.v[l] = rows[l][2];
        c3.v[l] = rows[l][3];
    }
}
inline Mask4 first_lanes(std::size_t n) {
    return test4([&](int l) { return static_cast<std::size_t>(l) < n; });
}
struct Keys4 {
    std::uint32_t v[4];
};
inline Keys4 keys4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return {{a, b, c, d}};
}
inline Mask4 keys_equal(Keys4 k, int shift, std::uint32_t mask, std::uint32_t ref) {
    return test4([&](int l) { return ((k.v[l] >> shift) & mask) == ref; });
}
#endif

// Lanes set in a four-lane bit mask (a table: the baseline x86-64
// instruction set has no population count).
inline constexpr std::uint8_t LANES_SET[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The lanes set in a four-lane bit mask, in increasing order, two bits
// each from the lowest, the rest of the four slots repeating lane 0.
inline constexpr std::uint8_t LANES_IN_ORDER[16] = {0x00, 0x00, 0x01, 0x04, 0x02, 0x08, 0x09, 0x24,
                                                    0x03, 0x0C, 0x0D, 0x34, 0x0E, 0x38, 0x39, 0xE4};

}  // namespace quilm::lanes4
