// Eight single-precision lanes for the AVX2 forms of the pair kernels.
// The build targets the x86-64 base set, so these are compiled for AVX2
// function by function (QUILM_AVX2) and only called once the processor
// has been asked (available()); a processor without it keeps the SSE2
// forms. Nothing here fuses a multiply into an add (AVX2 alone brings no
// FMA), so every lane rounds as the four-lane and scalar forms do.
//
// The eight-lane kernels must give the bits of the four-lane ones. In 3D
// both sum slot l of every batch into lane l of sixteen accumulators, so an
// eight-lane term vector goes into its half of them with one add. In 2D
// they sum pair l, l + 4, l + 8, ... into lane l of four accumulators, so
// an eight-lane term vector goes into those as its low half (pairs 0-3 of
// the eight) and then its high half (pairs 4-7): add_halves.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUILM_HAVE_LANES8 1

#include <immintrin.h>

#define QUILM_AVX2 __attribute__((target("avx2")))

namespace quilm::lanes8 {

// Whether this processor runs AVX2 code; asked once.
inline bool available() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// acc += v's low half, then acc += its high half, into four lanes held in
// a register.
QUILM_AVX2 inline void add_halves(__m128& acc, __m256 v) {
    acc = _mm_add_ps(acc, _mm256_castps256_ps128(v));
    acc = _mm_add_ps(acc, _mm256_extractf128_ps(v, 1));
}

// All bits set in the lanes before n (n at most 8), clear from n on.
QUILM_AVX2 inline __m256 first_lanes(unsigned n) {
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// All bits set in the lanes l whose bit l of m is set (m below 256).
QUILM_AVX2 inline __m256 lanes_of(unsigned m) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(m)), bit), bit));
}

// Four floats from lo then four from hi (each 16-byte aligned).
QUILM_AVX2 inline __m256 halves(const float* lo, const float* hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(lo)), _mm_load_ps(hi), 1);
}

// The four-by-four transpose in each 128-bit half: rows a, b, c, d of four
// fields become one vector per field. With rows built by halves() from
// records k and k + 4, each result holds one field of eight records in
// record order.
QUILM_AVX2 inline void transpose4_halves(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xEE);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// The eight-by-eight transpose of v[0] .. v[7]: afterwards v[l] holds lane
// l of every vector, in vector order.
QUILM_AVX2 inline void transpose8(__m256* v) {
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
    const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    v[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    v[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    v[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    v[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    v[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    v[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    v[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    v[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

}  // namespace quilm::lanes8

#endif
