// The force sides of both passes (sides_laws.inc) sixteen particles at a
// time, for the AVX-512 forms: a record is one row of a sixteen-by-sixteen
// transpose, and the 3D pass's small records four to a quarter.
#pragma once

#include <cstdint>

#include "sim/forces2d.hpp"
#include "sim/forces3d.hpp"
#include "sim/pair_rules.hpp"
#include "sim/response16.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

#if defined(QUILM_HAVE_LANES16)

namespace quilm::sides16 {

QUILM_LANES16_BEGIN

using namespace response16;

// Sixteen records of sixteen words from one vector per word (v is
// transposed in place); rows 64-byte aligned.
QUILM_AVX512 inline void store_records(float* rows, __m512 (&v)[16]) {
    lanes16::transpose16(v);
    for (int l = 0; l < 16; ++l) _mm512_store_ps(rows + 16 * l, v[l]);
}

// Sixteen records of four words from one vector per word: quarter k of each
// transposed vector is record 4 r + k.
QUILM_AVX512 inline void store_quads(float* out, __m512 a, __m512 b, __m512 c, __m512 d) {
    lanes16::transpose4_quarters(a, b, c, d);
    const __m512 lo01 = _mm512_shuffle_f32x4(a, b, 0x44), lo23 = _mm512_shuffle_f32x4(c, d, 0x44);
    const __m512 hi01 = _mm512_shuffle_f32x4(a, b, 0xEE), hi23 = _mm512_shuffle_f32x4(c, d, 0xEE);
    _mm512_storeu_ps(out, _mm512_shuffle_f32x4(lo01, lo23, 0x88));
    _mm512_storeu_ps(out + 16, _mm512_shuffle_f32x4(lo01, lo23, 0xDD));
    _mm512_storeu_ps(out + 32, _mm512_shuffle_f32x4(hi01, hi23, 0x88));
    _mm512_storeu_ps(out + 48, _mm512_shuffle_f32x4(hi01, hi23, 0xDD));
}

#define QUILM_LANE_FN QUILM_AVX512
#include "sim/sides_laws.inc"
#undef QUILM_LANE_FN

QUILM_LANES16_END

}  // namespace quilm::sides16

#endif
