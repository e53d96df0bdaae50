// The force sides of both passes (sides_laws.inc) eight particles at a
// time, for the AVX2 forms: a record is a row of two eight-by-eight
// transposes, and the 3D pass's small records four to a half.
#pragma once

#include <cstdint>

#include "sim/forces2d.hpp"
#include "sim/forces3d.hpp"
#include "sim/lanes8.hpp"
#include "sim/pair_rules.hpp"
#include "sim/response8.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

#if defined(QUILM_HAVE_LANES8)

namespace quilm::sides8 {

using namespace response8;

// Eight records of sixteen words from one vector per word (v is transposed
// in place); rows 32-byte aligned.
QUILM_AVX2 inline void store_records(float* rows, __m256 (&v)[16]) {
    lanes8::transpose8(v);
    lanes8::transpose8(v + 8);
    for (int l = 0; l < 8; ++l) {
        _mm256_store_ps(rows + 16 * l, v[l]);
        _mm256_store_ps(rows + 16 * l + 8, v[8 + l]);
    }
}

// Eight records of four words from one vector per word: after the
// transpose in each half, the low halves hold records 0-3 and the high
// halves records 4-7.
QUILM_AVX2 inline void store_quads(float* out, __m256 a, __m256 b, __m256 c, __m256 d) {
    lanes8::transpose4_halves(a, b, c, d);
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(a, b, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(c, d, 0x20));
    _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(a, b, 0x31));
    _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(c, d, 0x31));
}

#define QUILM_LANE_FN QUILM_AVX2
#include "sim/sides_laws.inc"
#undef QUILM_LANE_FN

}  // namespace quilm::sides8

#endif
