// Gas puff rows, four pixels to a vector where SSE2 is there. Both forms do
// the same float operations in the same order on each pixel (no fused
// multiply-adds), so they write the same bytes; the vector form reads the
// noise and the fall-off table lane by lane and rewrites the pixels of its
// group that it does not blend with their own bytes.
#include "render/gas_blend.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quilm {

namespace {

inline float cap(float v, float hi) {
    return v < hi ? v : hi;
}

// Every blend mixes finite values in [0, 255], so a byte is a truncation.
inline std::uint8_t byte_of(float v) {
    return static_cast<std::uint8_t>(static_cast<int>(v));
}

// |nx| <= 1 inside the disc and b0 <= 255, so the noise coordinate lies in
// [-42, 297] and one wrap either way brings it into the tile.
inline float noise_coordinate(float nx, float b0) {
    const float u = nx * 42.0f + b0;
    return u < 0.0f ? u + 256.0f : (u >= 256.0f ? u - 256.0f : u);
}

inline void blend_pixel(const GasRow& g, std::int64_t x, const float* depth, Rgba8* pixels) {
    const float nx = ((static_cast<float>(x) + 0.5f) - g.sx) / g.rr;
    const float d2 = nx * nx + g.ny2;
    if (!(d2 <= 1.0f)) return;
    if (!(g.zt <= depth[x])) return;
    const std::size_t ni =
        std::min<std::size_t>(255, static_cast<std::size_t>(noise_coordinate(nx, g.b0)));
    const float n = g.noise_row[ni].ridged;
    const float f = (*g.falloff)(d2) * (0.55f + 0.45f * n / 255.0f);
    const float w = cap(f * g.gain, g.weight_cap);
    Rgba8& px = pixels[x];
    if (g.hot)
        px = {byte_of(cap(px.r + w * g.cr, 255.0f)), byte_of(cap(px.g + w * g.cg, 255.0f)),
              byte_of(cap(px.b + w * g.cb, 255.0f)), 255};
    else
        px = {byte_of(w * g.cr + (1.0f - w) * px.r), byte_of(w * g.cg + (1.0f - w) * px.g),
              byte_of(w * g.cb + (1.0f - w) * px.b), 255};
}

}  // namespace

std::size_t plume_row_index(float v) {
    float m = v - 256.0f * std::trunc(v * (1.0f / 256.0f));
    if (m < 0.0f) m += 256.0f;
    return std::min<std::size_t>(255, saturating_cast<std::size_t>(m));
}

void blend_gas_row_plain(const GasRow& g, std::int64_t x0, std::int64_t x1, const float* depth,
                         Rgba8* pixels) {
    for (std::int64_t x = x0; x <= x1; ++x) blend_pixel(g, x, depth, pixels);
}

void blend_gas_row(const GasRow& g, std::int64_t x0, std::int64_t x1, const float* depth,
                   Rgba8* pixels) {
#if defined(__SSE2__)
    const auto& t = g.falloff->at;
    const __m128 steps = _mm_set1_ps(static_cast<float>(PuffFalloff::STEPS));
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 sx = _mm_set1_ps(g.sx), rr = _mm_set1_ps(g.rr), ny2 = _mm_set1_ps(g.ny2);
    const __m128 zt = _mm_set1_ps(g.zt), b0 = _mm_set1_ps(g.b0);
    const __m128 k42 = _mm_set1_ps(42.0f), k256 = _mm_set1_ps(256.0f), k255 = _mm_set1_ps(255.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 n_base = _mm_set1_ps(0.55f), n_gain = _mm_set1_ps(0.45f);
    const __m128 gain = _mm_set1_ps(g.gain), wcap = _mm_set1_ps(g.weight_cap);
    const __m128 colour = _mm_setr_ps(g.cr, g.cg, g.cb, 0.0f);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero_i = _mm_setzero_si128();
    const __m128 lane = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    std::int64_t x = x0;
    for (; x + 3 <= x1; x += 4) {
        // float(x) + k is exact for any image column, so this is float(x + k).
        const __m128 xf = _mm_add_ps(_mm_set1_ps(static_cast<float>(x)), lane);
        const __m128 nx = _mm_div_ps(_mm_sub_ps(_mm_add_ps(xf, half), sx), rr);
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(nx, nx), ny2);
        const __m128 in =
            _mm_and_ps(_mm_cmple_ps(d2, one), _mm_cmple_ps(zt, _mm_loadu_ps(depth + x)));
        if (_mm_movemask_ps(in) == 0) continue;

        // Noise: wrap as the plain form does, then hold lanes outside the
        // disc inside the tile so their reads stay in bounds.
        __m128 u = _mm_add_ps(_mm_mul_ps(nx, k42), b0);
        const __m128 below = _mm_cmplt_ps(u, zero), above = _mm_cmpge_ps(u, k256);
        u = _mm_add_ps(u, _mm_and_ps(below, k256));
        u = _mm_sub_ps(u, _mm_andnot_ps(below, _mm_and_ps(above, k256)));
        u = _mm_min_ps(_mm_max_ps(u, zero), k255);
        alignas(16) std::int32_t ni[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ni), _mm_cvttps_epi32(u));

        // Fall-off: d2 >= 0 always; lanes outside the disc are held at 1.
        const __m128 fu = _mm_mul_ps(_mm_min_ps(d2, one), steps);
        const __m128i fk = _mm_cvttps_epi32(fu);
        const __m128 frac = _mm_sub_ps(fu, _mm_cvtepi32_ps(fk));
        alignas(16) std::int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), fk);
        const __m128 f0 = _mm_setr_ps(t[k[0]], t[k[1]], t[k[2]], t[k[3]]);
        const __m128 f1 = _mm_setr_ps(t[k[0] + 1], t[k[1] + 1], t[k[2] + 1], t[k[3] + 1]);
        const __m128 fall = _mm_add_ps(f0, _mm_mul_ps(frac, _mm_sub_ps(f1, f0)));
        const __m128 n = _mm_setr_ps(g.noise_row[ni[0]].ridged, g.noise_row[ni[1]].ridged,
                                     g.noise_row[ni[2]].ridged, g.noise_row[ni[3]].ridged);
        const __m128 f =
            _mm_mul_ps(fall, _mm_add_ps(n_base, _mm_div_ps(_mm_mul_ps(n_gain, n), k255)));
        const __m128 w = _mm_min_ps(_mm_mul_ps(f, gain), wcap);

        // Four RGBA pixels, one per 32-bit lane, widened to one float
        // vector of channels per pixel.
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        const __m128i lo = _mm_unpacklo_epi8(old, zero_i), hi = _mm_unpackhi_epi8(old, zero_i);
        __m128 p[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero_i)),
                       _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero_i)),
                       _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero_i)),
                       _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero_i))};
        const __m128 wk[4] = {_mm_shuffle_ps(w, w, 0x00), _mm_shuffle_ps(w, w, 0x55),
                              _mm_shuffle_ps(w, w, 0xAA), _mm_shuffle_ps(w, w, 0xFF)};
        __m128i q[4];
        for (int m = 0; m < 4; ++m) {
            const __m128 o = g.hot ? _mm_min_ps(_mm_add_ps(p[m], _mm_mul_ps(wk[m], colour)), k255)
                                   : _mm_add_ps(_mm_mul_ps(wk[m], colour),
                                                _mm_mul_ps(_mm_sub_ps(one, wk[m]), p[m]));
            q[m] = _mm_cvttps_epi32(o);
        }
        const __m128i packed = _mm_or_si128(
            _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])), opaque);
        const __m128i keep = _mm_castps_si128(in);
        const __m128i out = _mm_or_si128(_mm_and_si128(keep, packed), _mm_andnot_si128(keep, old));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), out);
    }
    for (; x <= x1; ++x) blend_pixel(g, x, depth, pixels);
#else
    blend_gas_row_plain(g, x0, x1, depth, pixels);
#endif
}

}  // namespace quilm
