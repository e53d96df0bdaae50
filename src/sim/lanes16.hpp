// Sixteen single-precision lanes for the AVX-512 forms of the pair kernels
// and walks. Like the AVX2 forms (lanes8.hpp) these are compiled function
// by function (QUILM_AVX512) for a build that targets the x86-64 base set,
// and only called once the processor has been asked (available()).
// Contraction of a multiply into an add stays off in the build, so the
// fused forms AVX-512 brings are never emitted and every lane rounds as the
// narrower forms do.
//
// The sixteen-lane kernels must give the bits of the narrower ones. In 3D
// all forms sum slot l of every batch into lane l of sixteen accumulators
// (the four-lane ones a quarter at a time), so a sixteen-lane term vector
// goes into them with one add. In 2D they sum pair l, l + 4, l + 8, ... into
// lane l of four accumulators, so a sixteen-lane term vector goes into
// those a quarter at a time, pairs 0-3 first: add_quarters.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILM_HAVE_LANES16 1

#include <immintrin.h>

// GCC 12 builds even the unmasked 512-bit forms (sqrt, min, shuffles) from
// masked ones with an undefined pass-through, which its uninitialised-use
// check then reports wherever they are inlined; those lanes are never
// read. Functions using the forms sit between these two.
#if defined(__clang__)
#define QUILM_LANES16_BEGIN
#define QUILM_LANES16_END
#else
#define QUILM_LANES16_BEGIN                                                              \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define QUILM_LANES16_END _Pragma("GCC diagnostic pop")
#endif

// F for the arithmetic, DQ and BW for the mask and integer forms, VL for
// the same instructions on 128- and 256-bit registers.
#define QUILM_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))

namespace quilm::lanes16 {

QUILM_LANES16_BEGIN

// Whether this processor (and the system, which must save the wider
// registers) runs the AVX-512 code; asked once.
inline bool available() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl");
    return has;
}

// The low and high eight lanes. GCC 12's own 512-to-256 and 512-to-128
// casts read an undefined register and warn; the DQ extract of half 0
// folds to no instruction.
QUILM_AVX512 inline __m256 low_half(__m512 v) {
    return _mm512_extractf32x8_ps(v, 0);
}
QUILM_AVX512 inline __m256 high_half(__m512 v) {
    return _mm512_extractf32x8_ps(v, 1);
}

QUILM_AVX512 inline __m256i low_half(__m512i v) {
    return _mm512_extracti32x8_epi32(v, 0);
}
QUILM_AVX512 inline __m256i high_half(__m512i v) {
    return _mm512_extracti32x8_epi32(v, 1);
}

// acc += v's four quarters in lane order, into four lanes held in a
// register.
QUILM_AVX512 inline void add_quarters(__m128& acc, __m512 v) {
    const __m256 lo = low_half(v), hi = high_half(v);
    acc = _mm_add_ps(acc, _mm256_castps256_ps128(lo));
    acc = _mm_add_ps(acc, _mm256_extractf128_ps(lo, 1));
    acc = _mm_add_ps(acc, _mm256_castps256_ps128(hi));
    acc = _mm_add_ps(acc, _mm256_extractf128_ps(hi, 1));
}

// The sixteen-by-sixteen transpose: row l (say the record of item l) in,
// one vector per field (field f of every item, in item order) out.
QUILM_AVX512 inline void transpose16(__m512 (&v)[16]) {
    // Unrolled whole, so every row stays in a register.
    __m512 t[16];
#pragma GCC unroll 8
    for (int p = 0; p < 16; p += 2) {
        t[p] = _mm512_unpacklo_ps(v[p], v[p + 1]);
        t[p + 1] = _mm512_unpackhi_ps(v[p], v[p + 1]);
    }
    // u[4 a + q], quarter c: field 4 c + q of rows 4 a to 4 a + 3.
    __m512 u[16];
#pragma GCC unroll 4
    for (int a = 0; a < 16; a += 4) {
        u[a + 0] = _mm512_shuffle_ps(t[a], t[a + 2], 0x44);
        u[a + 1] = _mm512_shuffle_ps(t[a], t[a + 2], 0xEE);
        u[a + 2] = _mm512_shuffle_ps(t[a + 1], t[a + 3], 0x44);
        u[a + 3] = _mm512_shuffle_ps(t[a + 1], t[a + 3], 0xEE);
    }
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        const __m512 lo01 = _mm512_shuffle_f32x4(u[q], u[4 + q], 0x44);
        const __m512 hi01 = _mm512_shuffle_f32x4(u[q], u[4 + q], 0xEE);
        const __m512 lo23 = _mm512_shuffle_f32x4(u[8 + q], u[12 + q], 0x44);
        const __m512 hi23 = _mm512_shuffle_f32x4(u[8 + q], u[12 + q], 0xEE);
        v[q] = _mm512_shuffle_f32x4(lo01, lo23, 0x88);
        v[4 + q] = _mm512_shuffle_f32x4(lo01, lo23, 0xDD);
        v[8 + q] = _mm512_shuffle_f32x4(hi01, hi23, 0x88);
        v[12 + q] = _mm512_shuffle_f32x4(hi01, hi23, 0xDD);
    }
}

// Four floats from each of a, b, c and d (each 16-byte aligned), in that
// order of quarters.
QUILM_AVX512 inline __m512 quarters(const float* a, const float* b, const float* c,
                                    const float* d) {
    __m512 v = _mm512_broadcast_f32x4(_mm_load_ps(a));
    v = _mm512_insertf32x4(v, _mm_load_ps(b), 1);
    v = _mm512_insertf32x4(v, _mm_load_ps(c), 2);
    return _mm512_insertf32x4(v, _mm_load_ps(d), 3);
}

// The four-by-four transpose in each quarter: rows a, b, c, d of four
// fields become one vector per field. With rows built by quarters() from
// records k, k + 4, k + 8 and k + 12, each result holds one field of
// sixteen records in record order.
QUILM_AVX512 inline void transpose4_quarters(__m512& a, __m512& b, __m512& c, __m512& d) {
    const __m512 t0 = _mm512_unpacklo_ps(a, b), t1 = _mm512_unpackhi_ps(a, b);
    const __m512 t2 = _mm512_unpacklo_ps(c, d), t3 = _mm512_unpackhi_ps(c, d);
    a = _mm512_shuffle_ps(t0, t2, 0x44);
    b = _mm512_shuffle_ps(t0, t2, 0xEE);
    c = _mm512_shuffle_ps(t1, t3, 0x44);
    d = _mm512_shuffle_ps(t1, t3, 0xEE);
}

// The lanes before n (n at most 16) as a mask.
inline __mmask16 first_lanes(unsigned n) {
    return static_cast<__mmask16>(n >= 16 ? 0xFFFFu : (1u << n) - 1u);
}

QUILM_LANES16_END

}  // namespace quilm::lanes16

#endif
