// The band compositor: backdrop, stars, grid and the three kinds of sprite
// (solid crumbs with streaks and glows, gas plumes, fireball halos) of one
// 32-row band. Every pixel is computed from absolute canvas coordinates and
// per-row fixed-point texture coordinates, never from band-relative state,
// so bands can run in any order on any worker and still meet seamlessly. The
// same holds for column tiles of a band: texture coordinates are anchored at
// columns clipped to the canvas, never to the tile.
//
// Most solid pixels are painted over several times (crumbs overlap their
// neighbours), so a band first marks, per pixel, the last crumb whose
// interior certainly covers it opaquely; earlier sprites then skip those
// pixels. The interior is plain body colour whatever lies beneath, so the
// skipped work could never have shown and the picture is unchanged.
//
// The crumb loops are the hot path of the whole view. Their row bounds are
// worked out four rows at a time and their edge distances four edges at a
// time, each lane the same IEEE operations as the scalar expression; each
// material has its own instantiation of the loops; and tests on data that
// goes either way half the time are kept out of branches where the result
// allows, as mispredictions cost more than the arithmetic. Where the
// processor has AVX-512 or AVX2, a crumb row's pixels go sixteen or eight
// columns to a vector (crumb_lanes.inc), on the scalar loop's operations
// lane by lane, so the picture does not depend on the processor.
#include "render/compositor2d.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"
#include "sim/materials.hpp"
#include "sim/widest_lanes.hpp"

namespace quilm {
namespace {

constexpr float PI = 3.14159265f;

std::uint32_t mix32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

std::uint32_t cell_hash(std::int32_t a, std::int32_t b, std::uint32_t s) {
    return mix32(static_cast<std::uint32_t>(a) * 0x9E3779B1u +
                 static_cast<std::uint32_t>(b) * 0x85EBCA77u + s * 0xC2B2AE3Du);
}

// Nearest integer, halves away from zero, like roundf but without the call.
[[gnu::always_inline]] inline std::int32_t round_i32(float v) {
    if (std::fabs(v) < 4194304.0f) {
        const auto t = static_cast<std::int32_t>(v);
        const float frac = v - static_cast<float>(t);  // exact below 2^22
        // Without branches: the fraction is as likely above a half as below.
        return t + static_cast<std::int32_t>(frac >= 0.5f) -
               static_cast<std::int32_t>(frac <= -0.5f);
    }
    return saturating_cast<std::int32_t>(std::round(v));
}
std::int32_t trunc_i32(float v) {
    return saturating_cast<std::int32_t>(v);
}
// floor and ceiling as integers without the library calls (no SSE4.1 in the
// baseline instruction set); exact, saturating like floor_to_i32.
[[gnu::always_inline]] inline std::int32_t floor_i32(float v) {
    if (std::fabs(v) < 1073741824.0f) {
        const auto t = static_cast<std::int32_t>(v);
        return static_cast<float>(t) > v ? t - 1 : t;
    }
    return floor_to_i32(v);
}
[[gnu::always_inline]] inline std::int32_t ceil_i32(float v) {
    if (std::fabs(v) < 1073741824.0f) {
        const auto t = static_cast<std::int32_t>(v);
        return static_cast<float>(t) < v ? t + 1 : t;
    }
    return saturating_cast<std::int32_t>(std::ceil(v));
}
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::uint8_t to_byte(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
// A float colour value on the 0..255 scale, held within it and truncated.
std::uint8_t value_byte(float v) {
    return saturating_cast<std::uint8_t>(clampf(v, 0.0f, 255.0f));
}
// A finite value in [0, hi] (hi within the u32 range) truncated.
std::uint32_t trunc_u32(float v, float hi) {
    return static_cast<std::uint32_t>(v > hi ? hi : v > 0.0f ? v : 0.0f);
}

// The rows of one band, the canvas width and the band's cover marks.
struct Range {
    std::int32_t lo, hi;
    bool empty() const { return lo > hi; }
};

// The rows of one band, the canvas width, the columns this task paints (a
// band may be split into column tiles) and the band's cover marks. Texture
// coordinates are anchored at columns clipped to the canvas, never to the
// tile, so a sprite crossing a tile edge comes out as if drawn whole.
struct Band {
    Rgba8* px;
    std::int32_t width;
    std::int32_t y0, y1;
    std::int32_t x0 = 0, x1 = -1;    // the tile's columns
    std::uint32_t* cover = nullptr;  // per pixel: 1 + position of the covering crumb, 0 for none
    bool shortcuts = true;
    Rgba8* row(std::int32_t y) const { return px + static_cast<std::ptrdiff_t>(y - y0) * width; }
    const std::uint32_t* cover_row(std::int32_t y) const {
        return cover ? cover + static_cast<std::ptrdiff_t>(y - y0) * width : nullptr;
    }
    Range tile(Range r) const { return {std::max(r.lo, x0), std::min(r.hi, x1)}; }
    bool in_tile(std::int32_t x) const { return x >= x0 && x <= x1; }
};

// Whether a later crumb paints over pixel x of a row; `limit` is the 1-based
// position up to which covers do not hide it.
bool hidden(const std::uint32_t* cover, std::int32_t x, std::uint32_t limit) {
    return cover != nullptr && cover[x] > limit;
}

// floor(lo)..ceil(hi), held within [min, max].
Range clip(float lo, float hi, std::int32_t min, std::int32_t max) {
    return {std::max(floor_i32(lo), min), std::min(ceil_i32(hi), max)};
}
Range clip_x(const Band& b, float lo, float hi) {
    return clip(lo, hi, 0, b.width - 1);
}
Range clip_y(const Band& b, float lo, float hi) {
    return clip(lo, hi, b.y0, b.y1);
}

float centre_offset(std::int32_t p, float c) {
    return static_cast<float>(p) + 0.5f - c;
}

// The columns of a row that can hold pixel centres within `radius` of the
// centre: a superset (one pixel of slack), the exact test stays per pixel.
Range disc_row(const Band& b, Range xs, float sx, float dy, float radius) {
    if (!b.shortcuts) return xs;
    const float rest = radius * radius - dy * dy;
    if (!(rest >= 0.0f)) return {1, 0};
    const float half = std::sqrt(rest) + 1.0f;
    const Range r = clip_x(b, sx - half, sx + half);
    return {std::max(r.lo, xs.lo), std::min(r.hi, xs.hi)};
}

// Fixed-point texture coordinates rotated by phi and scaled by k: evaluated
// exactly at the first pixel of a row, then stepped by rounded increments.
struct TexFrame {
    float cos_phi, sin_phi, k;
    std::int32_t u0, v0;
    std::int32_t du, dv;

    TexFrame(float phi, float scale, std::int32_t u_start, std::int32_t v_start)
        : TexFrame(std::cos(phi), std::sin(phi), scale, u_start, v_start) {}
    TexFrame(float c, float s, float scale, std::int32_t u_start, std::int32_t v_start)
        : cos_phi(c), sin_phi(s), k(scale), u0(u_start), v0(v_start) {
        du = round_i32(k * cos_phi);
        dv = round_i32(-k * sin_phi);
    }
    void at(float dx, float dy, std::int32_t& u, std::int32_t& v) const {
        u = wrap_add(round_i32((dx * cos_phi + dy * sin_phi) * k), u0);
        v = wrap_add(round_i32((dy * cos_phi - dx * sin_phi) * k), v0);
    }
    // The coordinates n pixels further along the row.
    void advance(std::int32_t n, std::int32_t& u, std::int32_t& v) const {
        u = static_cast<std::int32_t>(static_cast<std::uint32_t>(u) +
                                      static_cast<std::uint32_t>(n) *
                                          static_cast<std::uint32_t>(du));
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) +
                                      static_cast<std::uint32_t>(n) *
                                          static_cast<std::uint32_t>(dv));
    }
};

// Bilinear plume noise at (u, v) with 13 fractional bits: smooth and ridged.
struct NoiseSample {
    float ns, nr;
};
[[gnu::always_inline]] inline NoiseSample sample_noise(const PlumeTexel* lut, std::int32_t u,
                                                       std::int32_t v, std::uint32_t ou,
                                                       std::uint32_t ov) {
    const std::uint32_t x = (static_cast<std::uint32_t>(u >> 13) + ou) & 255u;
    const std::uint32_t y = (static_cast<std::uint32_t>(v >> 13) + ov) & 255u;
    const std::uint32_t x1 = (x + 1) & 255u, y1 = (y + 1) & 255u;
    const float tx = static_cast<float>(static_cast<std::uint32_t>(u) & 8191u) / 8192.0f;
    const float ty = static_cast<float>(static_cast<std::uint32_t>(v) & 8191u) / 8192.0f;
    const float w00 = (1.0f - tx) * (1.0f - ty), w10 = tx * (1.0f - ty);
    const float w01 = (1.0f - tx) * ty, w11 = tx * ty;
    const PlumeTexel a = lut[y * 256u + x];
    const PlumeTexel b = lut[y * 256u + x1];
    const PlumeTexel c = lut[y1 * 256u + x];
    const PlumeTexel d = lut[y1 * 256u + x1];
    const auto f = [](std::uint8_t t) { return static_cast<float>(t); };
    return {
        (f(a.smooth) * w00 + f(b.smooth) * w10 + f(c.smooth) * w01 + f(d.smooth) * w11) / 255.0f,
        (f(a.ridged) * w00 + f(b.ridged) * w10 + f(c.ridged) * w01 + f(d.ridged) * w11) / 255.0f};
}

// ---------------------------------------------------------------- backdrop

// Pixels first..last-1 set to c, four to a store where SSE2 is there: a
// plain fill of the four-byte struct goes byte by byte.
void fill_pixels(Rgba8* first, Rgba8* last, Rgba8 c) {
    std::uint32_t word;
    std::memcpy(&word, &c, sizeof word);
    Rgba8* p = first;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(word));
    for (; last - p >= 4; p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
#endif
    for (; p < last; ++p) std::memcpy(static_cast<void*>(p), &word, sizeof word);
}

void paint_background(const Band& b, bool starfield, float inv_height) {
    for (std::int32_t y = b.y0; y <= b.y1; ++y) {
        Rgba8 c = BACKGROUND;
        if (starfield) {
            // A faint vertical gradient, brightest in the middle.
            const float t = static_cast<float>(y) * inv_height;
            const float p = std::pow(1.0f - std::fabs(2.0f * t - 1.0f), 1.8f);
            c = {value_byte(7.0f + 6.0f * t + 3.0f * p), value_byte(10.0f + 7.0f * t + 4.0f * p),
                 value_byte(16.0f + 11.0f * t + 7.0f * p), 255};
        }
        fill_pixels(b.row(y) + b.x0, b.row(y) + b.x1 + 1, c);
    }
}

void paint_stars(const Band& b, std::span<const StarDot> stars) {
    for (const StarDot& s : stars) {
        if (s.y < b.y0 || s.y > b.y1 || s.x < 0 || s.x >= b.width) continue;
        Rgba8* row = b.row(s.y);
        if (b.in_tile(s.x)) row[s.x] = s.color;
        if (s.bright && s.x + 1 < b.width && b.in_tile(s.x + 1))
            row[s.x + 1] = {static_cast<std::uint8_t>(3 * s.color.r / 5),
                            static_cast<std::uint8_t>(3 * s.color.g / 5),
                            static_cast<std::uint8_t>(3 * s.color.b / 5), 255};
    }
}

void paint_grid(const Band& b, const BandContext& ctx) {
    for (const auto& [col, c] : ctx.grid_x_lines) {
        if (col >= static_cast<std::uint32_t>(b.width) ||
            !b.in_tile(static_cast<std::int32_t>(col)))
            continue;
        for (std::int32_t y = b.y0; y <= b.y1; ++y) b.row(y)[col] = c;
    }
    for (const auto& [row, c] : ctx.grid_y_lines) {
        if (row < static_cast<std::uint32_t>(b.y0) || row > static_cast<std::uint32_t>(b.y1))
            continue;
        Rgba8* line = b.row(static_cast<std::int32_t>(row));
        fill_pixels(line + b.x0, line + b.x1 + 1, c);
    }
}

// ---------------------------------------------------------------- halos

void splat_halo(const Band& b, float sx, float sy, float r, Rgb8u rgb, float intensity,
                std::uint32_t limit) {
    const Range xs = b.tile(clip_x(b, sx - r, sx + r));
    const Range ys = clip_y(b, sy - r, sy + r);
    if (xs.empty() || ys.empty()) return;
    const float r2 = r * r;
    for (std::int32_t y = ys.lo; y <= ys.hi; ++y) {
        const float dy = centre_offset(y, sy);
        const Range cols = disc_row(b, xs, sx, dy, r);
        Rgba8* row = b.row(y);
        const std::uint32_t* cover = b.cover_row(y);
        for (std::int32_t x = cols.lo; x <= cols.hi; ++x) {
            const float dx = centre_offset(x, sx);
            const float d2 = dx * dx + dy * dy;
            if (!(d2 < r2) || hidden(cover, x, limit)) continue;
            const float q = 1.0f - d2 / r2;
            const float f = q * q * intensity * 255.0f;
            add_pixel(row[x], rgb.r, rgb.g, rgb.b,
                      saturating_cast<std::uint32_t>(clampf(f, 0.0f, 65535.0f)));
        }
    }
}

// Start offsets of the drifting noise of plumes and fireballs.
void drift_offsets(std::uint32_t s, float age_rate, float age, std::int32_t& u0, std::int32_t& v0) {
    const auto a1 =
        static_cast<std::uint32_t>(saturating_cast<std::int32_t>(std::round(age_rate * age)));
    u0 = static_cast<std::int32_t>((a1 << 15) + ((s & 255u) << 12));
    v0 = static_cast<std::int32_t>((((s >> 8) & 255u) << 12) - (a1 << 14));
}

float spin_angle(std::uint32_t s, float seed_rate, float age_rate, float age) {
    const float turn = age_rate * age;
    return static_cast<float>(s) * seed_rate + ((s & 1u) ? -turn : turn);
}

void draw_fireball(const Band& b, const DrawItem& it, std::uint32_t limit) {
    const float g = it.glow_radius, age = it.angle_or_age, rho = it.damage_or_density;
    const std::uint32_t s = it.seed;
    const float temp = 10.0f * static_cast<float>(it.shade_or_temp);
    const float heat = clampf((temp - 850.0f) / 3100.0f, 0.0f, 1.35f);
    const float p1 = std::pow(1.0f - minf(1.0f, age / 2.6f), 1.3f);
    const float p2 = std::pow(1.0f - minf(1.0f, age / 24.0f), 1.25f);
    const float z =
        (0.65f + 0.35f * clampf(rho, 0.0f, 1.0f)) * (0.55f * p1 + (0.45f + 0.65f * heat) * p2);
    if (!(z > 0.02f)) return;

    const Range xs = clip_x(b, it.sx - g, it.sx + g);
    const Range ys = clip_y(b, it.sy - g, it.sy + g);
    if (xs.empty() || ys.empty()) return;
    std::int32_t u0, v0;
    drift_offsets(s, 1.15f, age, u0, v0);
    const TexFrame tex(spin_angle(s, 0.0021f, 0.19f, age), 0.7f * 262144.0f / g, u0, v0);
    const std::uint32_t ou = (s >> 16) & 255u, ov = s >> 24;
    const PlumeTexel* lut = plume_fbm_lut().data();
    const float g2 = g * g;
    const bool fresh = p1 > 0.55f;
    for (std::int32_t y = ys.lo; y <= ys.hi; ++y) {
        const float dy = centre_offset(y, it.sy);
        const Range cols = b.tile(disc_row(b, xs, it.sx, dy, g));
        if (cols.empty()) continue;
        std::int32_t u, v;
        tex.at(centre_offset(xs.lo, it.sx), dy, u, v);
        tex.advance(cols.lo - xs.lo, u, v);
        Rgba8* row = b.row(y);
        const std::uint32_t* cover = b.cover_row(y);
        for (std::int32_t x = cols.lo; x <= cols.hi;
             ++x, u = wrap_add(u, tex.du), v = wrap_add(v, tex.dv)) {
            const float dx = centre_offset(x, it.sx);
            const float d2 = dx * dx + dy * dy;
            if (!(d2 < g2) || hidden(cover, x, limit)) continue;
            const NoiseSample n = sample_noise(lut, u, v, ou, ov);
            const float r = std::sqrt(d2) / g;
            const float q = clampf(r + 0.42f * (n.ns - 0.5f), 0.0f, 1.0f);
            const float a =
                clampf((0.5f + 0.85f * n.nr) * ((1.0f - q) * (1.0f - q)), 0.0f, 1.0f) * z;
            if (!(a > 0.015f)) continue;
            float wr, wg, wb;
            if (a > 0.72f || (q < 0.55f && fresh)) {
                const float t = clampf(2.0f * (a - 0.72f), 0.0f, 1.0f);
                wr = 1.0f, wg = 0.78f + 0.2f * t, wb = -0.16f + 0.64f * t;
            } else if (a > 0.32f) {
                const float t = minf(1.0f, (a - 0.32f) / 0.4f);
                wr = 0.96f + 0.04f * t, wg = 0.28f + 0.5f * t, wb = 0.05f + 0.19f * t;
            } else {
                const float t = minf(1.0f, a / 0.32f);
                wr = 0.48f + 0.48f * t, wg = 0.08f + 0.2f * t, wb = 0.02f + 0.03f * t;
            }
            const float glow = minf(255.0f * 0.26f * a, 215.0f);
            Rgba8& p = row[x];
            // Negative weights add nothing; the sums saturate at white.
            const auto gain = [glow](std::uint8_t c, float w) {
                const std::uint32_t sum = c + trunc_u32(w * glow, 65535.0f);
                return static_cast<std::uint8_t>(sum > 255u ? 255u : sum);
            };
            p = {gain(p.r, wr), gain(p.g, wg), gain(p.b, wb), 255};
        }
    }
}

void draw_gas_halo(const Band& b, const DrawItem& it, bool material_channel, std::uint32_t limit) {
    const float g = it.glow_radius;
    if (!(g > 0.35f) || !std::isfinite(it.sx) || !std::isfinite(it.sy) || !std::isfinite(g)) return;
    if (!material_channel) {
        const float fade = maxf(1.0f - minf(it.angle_or_age / 16.0f, 1.0f), 0.15f);
        splat_halo(b, it.sx, it.sy, g, it.rgb, 0.16f * fade, limit);
        return;
    }
    draw_fireball(b, it, limit);
}

// ---------------------------------------------------------------- gas

void draw_gas(const Band& b, const DrawItem& it, bool material_channel, std::uint32_t limit) {
    const float d = it.radius, age = it.angle_or_age, rho = it.damage_or_density;
    if (!(d > 0.02f) || !std::isfinite(it.sx) || !std::isfinite(it.sy) || !std::isfinite(d)) return;
    if (d < 0.72f) {
        const std::int32_t x = floor_i32(it.sx), y = floor_i32(it.sy);
        if (y < b.y0 || y > b.y1 || !b.in_tile(x) || hidden(b.cover_row(y), x, limit)) return;
        const float cover = PI * (d * d) * (0.35f + 0.65f * (1.0f - minf(age / 14.0f, 1.0f)));
        const auto a = saturating_cast<std::uint32_t>(256.0f * clampf(cover, 0.14f, 0.95f));
        blend_pixel(b.row(y)[x], it.rgb.r, it.rgb.g, it.rgb.b, a);
        return;
    }

    const float spread = age < 0.8f ? 0.3125f * age
                                    : (0.25f + 0.35f * minf(1.0f, (age - 0.8f) / 14.0f)) *
                                          (1.0f - minf(0.55f, maxf(0.0f, (age - 28.0f) / 48.0f)));
    const float alpha0 = (0.55f + 0.45f * clampf(rho, 0.0f, 1.0f)) * spread;
    // Every pixel would blend with weight 0: nothing shows (the canvas is opaque).
    if (b.shortcuts && !(alpha0 * 256.0f >= 1.0f)) return;

    const float e = 1.38f * d + 0.75f;
    const Range xs = clip_x(b, it.sx - e, it.sx + e);
    const Range ys = clip_y(b, it.sy - e, it.sy + e);
    if (xs.empty() || ys.empty()) return;
    const std::uint32_t s = it.seed;
    std::int32_t u0, v0;
    drift_offsets(s, 0.85f, age, u0, v0);
    const TexFrame tex(spin_angle(s, 0.00173f, 0.14f, age), 0.6f * 262144.0f / d, u0, v0);
    const std::uint32_t ou = (s >> 16) & 255u, ov = s >> 24;

    const float temp = 10.0f * static_cast<float>(it.shade_or_temp);
    const float ht = clampf((temp - 650.0f) / 2800.0f, 0.18f, 1.2f);
    const float fade = age <= 24.0f ? std::pow(1.0f - age / 24.0f, 1.25f) : 0.0f;
    const float hot = fade * ht;
    const float cr_other = static_cast<float>(it.rgb.r), cg_other = static_cast<float>(it.rgb.g),
                cb_other = static_cast<float>(it.rgb.b);

    const PlumeTexel* lut = plume_fbm_lut().data();
    const float e2 = e * e;
    for (std::int32_t y = ys.lo; y <= ys.hi; ++y) {
        const float dy = centre_offset(y, it.sy);
        const Range cols = b.tile(disc_row(b, xs, it.sx, dy, e));
        if (cols.empty()) continue;
        std::int32_t u, v;
        tex.at(centre_offset(xs.lo, it.sx), dy, u, v);
        tex.advance(cols.lo - xs.lo, u, v);
        Rgba8* row = b.row(y);
        const std::uint32_t* cover = b.cover_row(y);
        for (std::int32_t x = cols.lo; x <= cols.hi;
             ++x, u = wrap_add(u, tex.du), v = wrap_add(v, tex.dv)) {
            const float dx = centre_offset(x, it.sx);
            const float d2 = dx * dx + dy * dy;
            if (!(d2 < e2) || hidden(cover, x, limit)) continue;
            const NoiseSample n = sample_noise(lut, u, v, ou, ov);
            const float r = std::sqrt(d2) / e;
            const float q = clampf(r + 0.48f * (n.ns - 0.5f), 0.0f, 1.0f);
            const float fall = (1.0f - q) * (1.0f - q) * (1.0f + 2.0f * q);
            const float dens = clampf((0.55f + 0.65f * n.nr) * fall, 0.0f, 1.0f);
            if (!(dens > 0.03f)) continue;
            const std::uint32_t a = trunc_u32(256.0f * clampf(alpha0 * dens, 0.0f, 0.42f), 256.0f);
            if (a == 0 && b.shortcuts) continue;
            std::uint32_t cr, cg, cb;
            if (material_channel) {
                // Grey smoke, tinted towards fire while the plume is young and hot.
                const float grey = 0.08f + 0.14f * n.nr;
                const float br = 0.96f * grey, bg = 0.98f * grey, bb = 1.08f * grey;
                const float hm = clampf((0.45f + 0.55f * n.nr) * dens * hot, 0.0f, 0.72f);
                cr = trunc_u32(255.0f * (br + (0.58f - br) * hm), 255.0f);
                cg = trunc_u32(255.0f * (bg + (0.16f - bg) * hm), 255.0f);
                cb = trunc_u32(255.0f * (bb + (0.05f - bb) * hm), 255.0f);
            } else {
                const float f = 0.78f + 0.32f * n.nr;
                cr = trunc_u32(f * cr_other, 255.0f);
                cg = trunc_u32(f * cg_other, 255.0f);
                cb = trunc_u32(f * cb_other, 255.0f);
            }
            blend_pixel(row[x], cr, cg, cb, a);
        }
    }
}

// ---------------------------------------------------------------- solids

struct Offsets {
    std::int32_t r, g, b;
};

// Surface pattern of a material in one texture cell; h is the cell hash.
[[gnu::always_inline]] inline Offsets material_pattern(std::uint8_t m, std::uint32_t h,
                                                       std::int32_t cu, std::int32_t cv,
                                                       std::uint32_t s) {
    const std::int32_t j0 = static_cast<std::int32_t>(h & 255u) - 128;
    const std::int32_t j2 = static_cast<std::int32_t>((h >> 16) & 255u) - 128;
    const std::int32_t parity = (cu + cv) & 1;
    const std::int32_t uc = cu >> 1, vc = cv >> 1;
    const auto n = [&](std::int32_t k) { return (k * j0) >> 7; };
    const auto coarse = [&](std::int32_t a, std::int32_t b) { return cell_hash(a, b, s); };
    const bool cv_odd = (cv & 1) != 0;
    switch (m) {
        case mat::WHA:
        case mat::PB:
        case mat::DU: {
            const auto t = static_cast<std::int32_t>((14u * (coarse(uc, vc) & 255u)) >> 7);
            const std::int32_t q = parity == 0 ? t + 2 : t - 34;
            if (m == mat::DU) return {q + 3, q + 2, q - 4};
            return {q, q, q};
        }
        case mat::RHA:
        case mat::MILD:
        case mat::HHA: {
            const std::int32_t g = static_cast<std::int32_t>(coarse(uc, cv) & 255u) - 128;
            const std::int32_t gg = (g * (m == mat::HHA ? 26 : 20)) >> 7;
            const std::int32_t f = (h & 0x700u) == 0 ? j2 >> 3 : 0;
            return {gg + f - 1, gg + f, gg + f + 2};
        }
        case mat::AL:
        case mat::TI: {
            const auto t = static_cast<std::int32_t>((18u * (coarse(uc, cv) & 255u)) >> 7);
            const std::int32_t e = (h & 0xF00u) == 0 ? 16 : 0;
            return {t + e - 18, t + e - 18, t + e - 16};
        }
        case mat::FUZE:
        case mat::DFUZE: {
            const std::int32_t a = j0 >> 4;
            const std::int32_t q = parity == 1 ? a - 18 : a + 18;
            return {q + 2, q + 1, q - 2};
        }
        case mat::B4C:
        case mat::SIC: {
            const std::int32_t c = n(24) + ((h & 0xF00u) == 0 ? 24 : 0);
            if (m == mat::SIC) return {c - 2, c + 1, c + 4};
            return {c, c, c + 3};
        }
        case mat::KEV:
        case mat::TEX: {
            const std::int32_t a = j0 >> 4;
            const std::int32_t p = parity == 1 ? a - 18 : a + 22;
            if (m == mat::TEX) return {p + 3, p + 1, p - 2};
            return {p + 4, p + 2, p - 5};
        }
        case mat::AU:
        case mat::MG: {
            const std::int32_t c = (14 * j2) >> 7;
            const std::int32_t q = cv_odd ? c - 5 : c + 8;
            if (m == mat::MG) return {q, q + 2, q + 4};
            return {q + 10, q + 5, q - 8};
        }
        case mat::COMPB:
        case mat::TNT: {
            const std::int32_t c = n(24);
            return {c + 4, c + 1, c - 4};
        }
        case mat::CU: {
            constexpr std::int32_t T[4] = {20, -15, 10, -21};
            const std::uint32_t sel =
                (s + static_cast<std::uint32_t>(cu) + 2u * static_cast<std::uint32_t>(cv)) & 3u;
            const std::int32_t c = T[sel] + n(9);
            return {c + 5, c, c - 6};
        }
        case mat::GLASS: {
            const std::uint32_t sel =
                (s + static_cast<std::uint32_t>(cu) - static_cast<std::uint32_t>(cv)) & 3u;
            const std::int32_t c = sel == 0 ? 24 : n(12);
            return {c - 2, c + 3, c + 6};
        }
        case mat::REPL: {
            const std::int32_t c = cv_odd ? n(14) - 10 : n(14) + 18;
            return {c + 8, c - 12, c + 12};
        }
        case mat::FENI: {
            const std::int32_t c = n(10) + (parity == 0 ? 32 : 0);
            return {c - 16, c - 16, c - 14};
        }
        case mat::H2O: {
            const std::int32_t c = n(10) + 7 * ((cu + 2 * cv) & 3);
            return {c - 20, c - 10, c + 2};
        }
        case mat::GRAN: {
            const std::uint32_t sel = (h >> 8) & 7u;
            if (sel == 0) return {31, 29, 26};
            if (sel == 1) return {-27, -29, -32};
            const std::int32_t c = n(14);
            return {c + 3, c + 1, c - 2};
        }
        case mat::ICE: {
            const std::int32_t c = (((2 * cv) ^ cu) & 3) != 0 ? n(12) - 6 : n(12) + 22;
            return {c - 4, c + 2, c + 8};
        }
        case mat::THERM: {
            const std::int32_t c = (h & 0x300u) == 0 ? 26 : n(20) - 10;
            if (c > 12) return {c, c, c + 4};
            return {c + 12, c - 4, c - 8};
        }
        case mat::CONC: {
            const std::uint32_t g = coarse(uc, vc);
            if ((g & 7u) <= 4u) {
                if ((h & 0xF00u) == 0) return {-42, -42, -40};
                const std::int32_t c = n(20);
                return {c, c, c + 1};
            }
            const std::int32_t a = j0 >> 4;
            switch ((g >> 3) & 3u) {
                case 0:
                case 1:
                    return {a + 28, a + 24, a + 14};
                case 2:
                    return {a + 34, a + 34, a + 32};
                default:
                    return {a - 26, a - 24, a - 20};
            }
        }
        case mat::C4: {
            const std::int32_t a = j0 >> 3;
            return {a + 1, a + 1, a};
        }
        case mat::OCTOL: {
            const std::int32_t c = (h & 0x300u) == 0 ? 22 : n(18);
            return {c + 6, c - 2, c + 3};
        }
        case mat::ATTR: {
            const std::int32_t c = parity == 1 ? n(14) - 8 : n(14) + 16;
            return {c - 12, c, c + 10};
        }
        case mat::ROCK: {
            const std::uint32_t sel = (h >> 8) & 15u;
            if (sel == 0) return {-40, -40, -38};
            if (sel >= 14) return {26, 27, 29};
            const std::int32_t c = n(22);
            return {c, c, c - 1};
        }
        case mat::RUB: {
            const std::int32_t c = n(15);
            return {c, c, c + 1};
        }
        case mat::WC: {
            const std::int32_t c = n(20);
            return {c - 6, c - 4, c - 1};
        }
        case mat::UHMWPE: {
            const std::int32_t c = ((cu + cv) & 2) != 0 ? n(6) - 12 : n(6) + 14;
            return {c, c + 2, c + 5};
        }
        default:
            return {0, 0, 0};
    }
}

void draw_streak(const Band& b, const DrawItem& it, std::uint32_t limit) {
    const float tdx = it.trail_dx, tdy = it.trail_dy;
    const float len2 = tdx * tdx + tdy * tdy;
    if (!(len2 > 0.64f)) return;
    const float w = 0.78f * it.radius;
    const float ex = it.sx + tdx, ey = it.sy + tdy;
    if (!(w > 0.15f) || !std::isfinite(it.sx) || !std::isfinite(it.sy) || !std::isfinite(ex) ||
        !std::isfinite(ey))
        return;
    const std::uint32_t cr = value_byte(0.65f * it.rgb.r + 85.75f);
    const std::uint32_t cg = value_byte(0.6f * it.rgb.g + 54.0f);
    const std::uint32_t cb = value_byte(0.45f * it.rgb.b + 19.25f);
    const float pad = w + 1.0f;
    const Range xs = b.tile(clip_x(b, minf(it.sx, ex) - pad, maxf(it.sx, ex) + pad));
    const Range ys = clip_y(b, minf(it.sy, ey) - pad, maxf(it.sy, ey) + pad);
    if (xs.empty() || ys.empty()) return;
    // Every lit pixel centre lies within `reach` of the segment from the
    // centre to the tail; per row that bounds the columns to try.
    const float reach = maxf(w, 0.45f) + 1.0f;
    for (std::int32_t y = ys.lo; y <= ys.hi; ++y) {
        const float dy = centre_offset(y, it.sy);
        Range span = xs;
        if (b.shortcuts) {
            float t0 = 0.0f, t1 = 1.0f;
            if (std::fabs(tdy) > 1e-6f) {
                const float a = (dy - reach) / tdy, c = (dy + reach) / tdy;
                t0 = maxf(0.0f, minf(a, c)), t1 = minf(1.0f, maxf(a, c));
                if (t0 > t1) continue;
            } else if (std::fabs(dy) > reach) {
                continue;
            }
            const Range cols = clip_x(b, it.sx + minf(t0 * tdx, t1 * tdx) - reach,
                                      it.sx + maxf(t0 * tdx, t1 * tdx) + reach);
            span = {std::max(cols.lo, xs.lo), std::min(cols.hi, xs.hi)};
        }
        Rgba8* row = b.row(y);
        const std::uint32_t* cover = b.cover_row(y);
        for (std::int32_t x = span.lo; x <= span.hi; ++x) {
            if (hidden(cover, x, limit)) continue;
            const float dx = centre_offset(x, it.sx);
            const float t = clampf((dx * tdx + dy * tdy) / len2, 0.0f, 1.0f);
            const float ox = dx - t * tdx, oy = dy - t * tdy;
            const float e = ox * ox + oy * oy;
            // Widest and brightest at the particle, tapering to 28 % at the tail.
            const float rr = maxf((1.0f - 0.72f * t) * w, 0.45f);
            const float rr2 = rr * rr;
            if (!(e < rr2)) continue;
            const float i = clampf((1.0f - t) * std::sqrt(1.0f - e / rr2) * 0.84f, 0.0f, 0.86f);
            add_pixel(row[x], cr, cg, cb, trunc_u32(256.0f * i, 256.0f));
        }
    }
}

// Four float lanes: SSE2 where the baseline has it, plain arrays elsewhere.
// Every lane operation is the same single IEEE rounding as the scalar
// expression it replaces, and min and max pick as `a < b ? a : b` and
// `a > b ? a : b`, so both builds give the same values.
#if defined(__SSE2__)
struct V4 {
    __m128 v;
};
inline V4 load4(const float* p) {
    return {_mm_load_ps(p)};
}
inline void store4(float* p, V4 a) {
    _mm_store_ps(p, a.v);
}
inline V4 set4(float a) {
    return {_mm_set1_ps(a)};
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
inline V4 neg4(V4 a) {
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
inline V4 min4(V4 a, V4 b) {
    return {_mm_min_ps(a.v, b.v)};
}
inline V4 max4(V4 a, V4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
// Lanes of `m` (all ones or all zeros) take a, the others b.
inline V4 select4(V4 m, V4 a, V4 b) {
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline V4 less4(V4 a, V4 b) {
    return {_mm_cmplt_ps(a.v, b.v)};
}
// A mask with every lane set, or none.
inline V4 mask_of(bool set) {
    return {_mm_castsi128_ps(_mm_set1_epi32(set ? -1 : 0))};
}
inline V4 equal4(V4 a, V4 b) {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline int mask4(V4 m) {
    return _mm_movemask_ps(m.v);
}
inline float hmin4(V4 a) {
    __m128 m = _mm_min_ps(a.v, _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(m);
}
inline float hmax4(V4 a) {
    __m128 m = _mm_max_ps(a.v, _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(m);
}
// floor_i32 and ceil_i32 of every lane.
inline void floor4(V4 a, std::int32_t* out) {
    const __m128 mag = _mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    if (_mm_movemask_ps(_mm_cmplt_ps(mag, _mm_set1_ps(1073741824.0f))) == 15) {
        const __m128i t = _mm_cvttps_epi32(a.v);
        const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), a.v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(t, above));
        return;
    }
    alignas(16) float f[4];
    _mm_store_ps(f, a.v);
    for (int k = 0; k < 4; ++k) out[k] = floor_i32(f[k]);
}
inline void ceil4(V4 a, std::int32_t* out) {
    const __m128 mag = _mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    if (_mm_movemask_ps(_mm_cmplt_ps(mag, _mm_set1_ps(1073741824.0f))) == 15) {
        const __m128i t = _mm_cvttps_epi32(a.v);
        const __m128i below = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(t), a.v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi32(t, below));
        return;
    }
    alignas(16) float f[4];
    _mm_store_ps(f, a.v);
    for (int k = 0; k < 4; ++k) out[k] = ceil_i32(f[k]);
}
// centre_offset of rows y .. y + 3.
inline V4 row_offsets4(std::int32_t y, float c) {
    const __m128 p = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3)));
    return {_mm_sub_ps(_mm_add_ps(p, _mm_set1_ps(0.5f)), _mm_set1_ps(c))};
}
#else
struct V4 {
    float v[4];
};
template <class F>
inline V4 map4(V4 a, V4 b, F f) {
    return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
}
inline V4 load4(const float* p) {
    return {{p[0], p[1], p[2], p[3]}};
}
inline void store4(float* p, V4 a) {
    for (int k = 0; k < 4; ++k) p[k] = a.v[k];
}
inline V4 set4(float a) {
    return {{a, a, a, a}};
}
inline V4 operator+(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x + y; });
}
inline V4 operator-(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x - y; });
}
inline V4 operator*(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x * y; });
}
inline V4 operator/(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x / y; });
}
inline V4 neg4(V4 a) {
    return {{-a.v[0], -a.v[1], -a.v[2], -a.v[3]}};
}
inline V4 min4(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x < y ? x : y; });
}
inline V4 max4(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x > y ? x : y; });
}
// Masks hold 1 for a set lane, 0 otherwise.
inline V4 select4(V4 m, V4 a, V4 b) {
    return {{m.v[0] != 0.0f ? a.v[0] : b.v[0], m.v[1] != 0.0f ? a.v[1] : b.v[1],
             m.v[2] != 0.0f ? a.v[2] : b.v[2], m.v[3] != 0.0f ? a.v[3] : b.v[3]}};
}
inline V4 less4(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x < y ? 1.0f : 0.0f; });
}
inline V4 mask_of(bool set) {
    return set4(set ? 1.0f : 0.0f);
}
inline V4 equal4(V4 a, V4 b) {
    return map4(a, b, [](float x, float y) { return x == y ? 1.0f : 0.0f; });
}
inline int mask4(V4 m) {
    return (m.v[0] != 0.0f) | (m.v[1] != 0.0f) << 1 | (m.v[2] != 0.0f) << 2 | (m.v[3] != 0.0f) << 3;
}
inline float hmin4(V4 a) {
    const float x = a.v[0] < a.v[1] ? a.v[0] : a.v[1], y = a.v[2] < a.v[3] ? a.v[2] : a.v[3];
    return x < y ? x : y;
}
inline float hmax4(V4 a) {
    const float x = a.v[0] > a.v[1] ? a.v[0] : a.v[1], y = a.v[2] > a.v[3] ? a.v[2] : a.v[3];
    return x > y ? x : y;
}
inline void floor4(V4 a, std::int32_t* out) {
    for (int k = 0; k < 4; ++k) out[k] = floor_i32(a.v[k]);
}
inline void ceil4(V4 a, std::int32_t* out) {
    for (int k = 0; k < 4; ++k) out[k] = ceil_i32(a.v[k]);
}
inline V4 row_offsets4(std::int32_t y, float c) {
    return {{centre_offset(y, c), centre_offset(y + 1, c), centre_offset(y + 2, c),
             centre_offset(y + 3, c)}};
}
#endif

// Six edges in two groups of four lanes: edges 0..3, then 4, 5 and edge 0
// twice more. A repeated edge changes neither a largest edge distance nor the
// first edge attaining it, nor any bound taken over the edges.
constexpr int EDGE_LANES = 8;
struct alignas(16) Lanes {
    float v[EDGE_LANES];
    V4 lo() const { return load4(v); }
    V4 hi() const { return load4(v + 4); }
};

// One crumb polygon placed on the canvas: its rotated edges, the per-row
// spans where pixels can be drawn at all, and the spans of its certain
// interior, which is opaque body colour whatever lies below.
struct CrumbShape {
    float sx, sy, r;
    float cos_phi, sin_phi;
    Range xs, ys;
    Lanes nx, ny, dk;
    Lanes reach_limit;
    float dy = 0;
    V4 nydy_lo, nydy_hi;  // of the current row
    // Column bounds of the interior are linear in dy for every edge not
    // parallel to the rows: a + b dy, bounding from above (edges facing
    // right) or below (facing left); the other lanes hold bounds no column
    // reaches.
    Lanes upper_a, upper_b, lower_a, lower_b;
    // Edges parallel to the rows decide whole rows: ny dy against the limit.
    float flat_ny[6], flat_core[6];
    int n_flat = 0;
    float core_slack;
    // For working out many rows at once, per edge: whether it bounds spans
    // from above, from below, or (bit k of level_bits) is flat. Every row
    // then takes all six edges, with bounds no column reaches for the edges
    // that do not bound it, so no branch depends on the crumb's shape.
    V4 up_mask[6], down_mask[6];
    int level_bits = 0;

    // False when nothing of the crumb falls into the band.
    bool place(const Band& b, const DrawItem& it, const CrumbTemplate& t, float margin,
               float depth) {
        sx = it.sx, sy = it.sy, r = it.radius;
        const float h_ext = (t.radius + 0.12f) * r + 0.85f;
        xs = clip_x(b, sx - h_ext, sx + h_ext);
        ys = clip_y(b, sy - h_ext, sy + h_ext);
        if (xs.empty() || ys.empty()) return false;
        const float phi = it.angle_or_age;
        const float c = std::cos(phi), s = std::sin(phi);
        cos_phi = c, sin_phi = s;
        const float hf = static_cast<float>(it.heat) / 255.0f;
        const std::uint32_t edges = std::min<std::uint32_t>(t.edge_count, 6);
        // Always six edges: a pentagon repeats its first edge.
        Lanes tnx, tny, toff;
        for (int k = 0; k < EDGE_LANES; ++k) {
            const std::uint32_t e = k < 6 && static_cast<std::uint32_t>(k) < edges ? k : 0;
            tnx.v[k] = t.nx[e], tny.v[k] = t.ny[e], toff.v[k] = t.offset[e];
        }
        const V4 vc = set4(c), vs = set4(s), vhf = set4(hf), vr = set4(r);
        const V4 vmargin = set4(margin), vdepth = set4(depth);
        const V4 eps = set4(0.0001f), neg_eps = set4(-0.0001f), zero = set4(0.0f);
        const V4 big = set4(3.0e38f), small = set4(-3.0e38f);
        for (int h = 0; h < 2; ++h) {
            const V4 a = load4(tnx.v + 4 * h), bb = load4(tny.v + 4 * h);
            const V4 off = load4(toff.v + 4 * h);
            const V4 n_x = vc * a - vs * bb;
            const V4 n_y = vs * a + vc * bb;
            // Hot crumbs round off towards a regular outline.
            const V4 d = ((set4(0.93f) - off) * vhf + off) * vr;
            store4(nx.v + 4 * h, n_x);
            store4(ny.v + 4 * h, n_y);
            store4(dk.v + 4 * h, d);
            store4(reach_limit.v + 4 * h, d + vmargin);
            const V4 right = less4(eps, n_x), left = less4(n_x, neg_eps);
            const V4 core = d + vdepth;
            const V4 inv = set4(1.0f) / n_x;
            const V4 ba = core * inv, bb2 = neg4(n_y) * inv;
            store4(upper_a.v + 4 * h, select4(right, ba, big));
            store4(upper_b.v + 4 * h, select4(right, bb2, zero));
            store4(lower_a.v + 4 * h, select4(left, ba, small));
            store4(lower_b.v + 4 * h, select4(left, bb2, zero));
        }
        n_flat = 0;
        level_bits = 0;
        for (int k = 0; k < 6; ++k) {
            const bool right = nx.v[k] > 0.0001f, left = nx.v[k] < -0.0001f;
            up_mask[k] = mask_of(right), down_mask[k] = mask_of(left);
            level_bits |= (right || left ? 0 : 1) << k;
            if (right || left) continue;
            flat_ny[n_flat] = ny.v[k], flat_core[n_flat] = dk.v[k] + depth;
            ++n_flat;
        }
        core_slack = 0.0001f * (h_ext + 1.0f);
        return true;
    }

    // Row y becomes the current row; the interior needs only its offset.
    [[gnu::always_inline]] void set_row(std::int32_t y, bool edges = true) {
        dy = centre_offset(y, sy);
        if (edges) {
            const V4 d = set4(dy);
            nydy_lo = ny.lo() * d;
            nydy_hi = ny.hi() * d;
        }
    }

    // The certain interior of the current row, within the box: a subset of
    // the reach by a wide margin.
    [[gnu::always_inline]] Range core() const {
        for (int k = 0; k < n_flat; ++k)
            if (!(flat_core[k] - flat_ny[k] * dy >= core_slack)) return {1, 0};
        const V4 d = set4(dy);
        const float hi =
            hmin4(min4(upper_a.lo() + upper_b.lo() * d, upper_a.hi() + upper_b.hi() * d));
        const float lo =
            hmax4(max4(lower_a.lo() + lower_b.lo() * d, lower_a.hi() + lower_b.hi() * d));
        const float off = sx - 0.5f;
        return {std::max(ceil_i32(lo + off), xs.lo), std::min(floor_i32(hi + off), xs.hi)};
    }

    // The row spans of every row of the box, four rows at a time: the
    // columns of a row a pixel of the crumb can fall on, within the box. A
    // row's first column anchors its texture coordinates, so it comes from
    // the true edge quotients (limit - ny dy) / nx over the edges facing
    // either way, never from approximations of them; an edge parallel to
    // the rows drops the row when its limit is below ny dy. Bit i of the
    // result is set when row ys.lo + i has columns.
    std::uint32_t reach_rows(std::int32_t* lo_col, std::int32_t* hi_col) const {
        std::uint32_t rows = 0;
        for (std::int32_t y = ys.lo; y <= ys.hi; y += 4) {
            const V4 d = row_offsets4(y, sy);
            const V4 big = set4(3.0e38f), small = set4(-3.0e38f);
            V4 lo = small, hi = big;
            int none = 0;
            for (int k = 0; k < 6; ++k) {
                const V4 num = set4(reach_limit.v[k]) - set4(ny.v[k]) * d;
                const V4 q = num / set4(nx.v[k]);
                hi = min4(hi, select4(up_mask[k], q, big));
                lo = max4(lo, select4(down_mask[k], q, small));
                none |= mask4(less4(num, set4(0.0f))) & -(level_bits >> k & 1);
            }
            const V4 c = set4(sx), h = set4(0.5f);
            alignas(16) std::int32_t l[4], r[4];
            floor4((lo + c) - h, l);
            ceil4((hi + c) - h, r);
            for (int k = 0; k < 4 && y + k <= ys.hi; ++k) {
                const std::int32_t i = y + k - ys.lo;
                lo_col[i] = std::max(l[k], xs.lo), hi_col[i] = std::min(r[k], xs.hi);
                if (!(none >> k & 1) && lo_col[i] <= hi_col[i]) rows |= 1u << i;
            }
        }
        return rows;
    }
    // core() of every row of the box, four rows at a time, the same way.
    std::uint32_t core_rows(std::int32_t* lo_col, std::int32_t* hi_col) const {
        std::uint32_t rows = 0;
        const V4 off = set4(sx - 0.5f);
        for (std::int32_t y = ys.lo; y <= ys.hi; y += 4) {
            const V4 d = row_offsets4(y, sy);
            int none = 0;
            for (int k = 0; k < n_flat; ++k) {
                // Rows where !(core - ny dy >= slack), NaN included.
                const V4 rest = set4(flat_core[k]) - set4(flat_ny[k]) * d;
                none |= 15 & ~(mask4(less4(set4(core_slack), rest)) |
                               mask4(equal4(set4(core_slack), rest)));
            }
            // Edges that do not bound a side hold a + b dy = -+3e38 there.
            V4 lo = set4(-3.0e38f), hi = set4(3.0e38f);
            for (int k = 0; k < 6; ++k) {
                hi = min4(set4(upper_a.v[k]) + set4(upper_b.v[k]) * d, hi);
                lo = max4(set4(lower_a.v[k]) + set4(lower_b.v[k]) * d, lo);
            }
            alignas(16) std::int32_t l[4], r[4];
            ceil4(lo + off, l);
            floor4(hi + off, r);
            for (int k = 0; k < 4 && y + k <= ys.hi; ++k) {
                const std::int32_t i = y + k - ys.lo;
                lo_col[i] = std::max(l[k], xs.lo), hi_col[i] = std::min(r[k], xs.hi);
                if (!(none >> k & 1) && lo_col[i] <= hi_col[i]) rows |= 1u << i;
            }
        }
        return rows;
    }
};

// Constants of a crumb's look that follow from its size, heat and material.
struct CrumbLook {
    std::int32_t aa;  // detail weight 0..256
    float rough, jitter, margin, inner, reject, depth;

    CrumbLook(const DrawItem& it) {
        const float r = it.radius;
        const float hf = static_cast<float>(it.heat) / 255.0f;
        aa = trunc_i32(256.0f * clampf((r - 0.9f) * 0.72f, 0.0f, 1.0f));
        const bool brittle = material_props(it.material).failure_strain < 0.15f;
        const float g = brittle || it.damage_or_density >= 0.45f ? 0.088f : 0.036f;
        rough = (1.0f - 0.85f * hf) * g * r;
        jitter = static_cast<float>(aa) / 256.0f * rough / 128.0f;
        margin = rough + 0.66f;
        inner = -0.32f * r - 0.65f;
        reject = rough + 0.65f;
        // Deeper than `depth` a pixel is plain body colour, fully opaque:
        // below the ragged-edge limit, or so deep that no edge jitter can
        // lift it into the shaded rim or the soft edge. The margin is far
        // above the rounding of the per-pixel edge distances.
        constexpr float SAFETY = 0.01f;
        const float shallowest_plain = minf(-0.22f * r, -0.5f) - 128.0f * jitter - SAFETY;
        depth = (aa > 0 ? maxf(inner, shallowest_plain) : -0.5f) - SAFETY;
    }
};

// The surface of a crumb comes from one of these: a material's pattern, or
// the plain shading of the other channels.
constexpr int SHADE_PATTERN = MATERIAL_COUNT;

// What a crumb row's vector form reads: the row, its columns and interior,
// its texture coordinates at the first column, and the crumb's constants.
struct CrumbRowArgs {
    Rgba8* row;
    const std::uint32_t* cover;  // the row's cover marks, or none
    std::uint32_t pos;
    std::int32_t lo, hi;            // the columns to paint
    std::int32_t core_lo, core_hi;  // the interior, without cover marks
    std::int32_t u, v, du, dv;      // at column lo
    float sx, reject, inner, jitter, r;
    float nx[6], nydy[6], dk[6];
    std::int32_t facet[6];
    std::int32_t dark_cut, aa, base_r, base_g, base_b;
    std::uint32_t seed;
    bool textured;
};

#if defined(QUILM_HAVE_LANES16)
namespace wide16 {
QUILM_LANES16_BEGIN
#define CRUMB_LANES 16
#define CRUMB_FN QUILM_AVX512
#include "render/crumb_lanes.inc"
#undef CRUMB_FN
#undef CRUMB_LANES
QUILM_LANES16_END
}  // namespace wide16
#endif
#if defined(QUILM_HAVE_LANES8)
namespace wide8 {
#define CRUMB_LANES 8
#define CRUMB_FN QUILM_AVX2
#include "render/crumb_lanes.inc"
#undef CRUMB_FN
#undef CRUMB_LANES
}  // namespace wide8
#endif

// 0: the widest form the processor runs; 1, 8 or 16: at most that many
// columns to a vector.
std::atomic<unsigned> pinned_crumb_lanes{0};

unsigned widest_crumb_lanes() {
    return widest_lanes(1);
}

// CrumbShape::reach_rows and core_rows, as many rows to a vector as
// crumb rows take columns.
std::uint32_t reach_rows(const CrumbShape& shape, unsigned lanes, std::int32_t* lo,
                         std::int32_t* hi) {
#if defined(QUILM_HAVE_LANES16)
    if (lanes == 16) return wide16::reach_rows(shape, lo, hi);
#endif
#if defined(QUILM_HAVE_LANES8)
    if (lanes == 8) return wide8::reach_rows(shape, lo, hi);
#endif
    (void)lanes;
    return shape.reach_rows(lo, hi);
}
std::uint32_t core_rows(const CrumbShape& shape, unsigned lanes, std::int32_t* lo,
                        std::int32_t* hi) {
#if defined(QUILM_HAVE_LANES16)
    if (lanes == 16) return wide16::core_rows(shape, lo, hi);
#endif
#if defined(QUILM_HAVE_LANES8)
    if (lanes == 8) return wide8::core_rows(shape, lo, hi);
#endif
    (void)lanes;
    return shape.core_rows(lo, hi);
}

bool drawable_crumb(const DrawItem& it) {
    return std::isfinite(it.sx) && std::isfinite(it.sy) && std::isfinite(it.radius) &&
           std::isfinite(it.angle_or_age) && it.radius >= 0.72f;
}

// Marks the certain interior of a crumb as covered by its position.
void mark_cover(const Band& b, const DrawItem& it, const CrumbTemplate& tmpl, std::uint32_t mark) {
    const CrumbLook look(it);
    CrumbShape shape;
    if (!shape.place(b, it, tmpl, look.margin, look.depth)) return;
    std::int32_t lo[BAND_ROWS], hi[BAND_ROWS];
    for (std::uint32_t rows = core_rows(shape, crumb_lanes_2d(), lo, hi); rows != 0;
         rows &= rows - 1) {
        const int i = __builtin_ctz(rows);
        const std::int32_t y = shape.ys.lo + i;
        const Range core = b.tile({lo[i], hi[i]});
        if (core.empty()) continue;
        std::uint32_t* cover = b.cover + static_cast<std::ptrdiff_t>(y - b.y0) * b.width;
        std::fill(cover + core.lo, cover + core.hi + 1, mark);
    }
}

// Largest edge distance of a pixel at dx from the centre, and the distances
// of all six edges for finding the first edge that attains it.
struct EdgeDistances {
    V4 lo, hi;  // edges 0..3, and 4, 5, 0, 0
    float max;
    int first_at(float m) const {
        const V4 v = set4(m);
        const int mask = mask4(equal4(lo, v)) | (mask4(equal4(hi, v)) << 4);
        return mask & 0x3F ? __builtin_ctz(static_cast<unsigned>(mask)) : 0;
    }
};
struct EdgeRows {
    V4 nx_lo, nx_hi, nydy_lo, nydy_hi, dk_lo, dk_hi;
    void load(const CrumbShape& s, bool with_row) {
        if (!with_row) {
            nx_lo = s.nx.lo(), nx_hi = s.nx.hi();
            dk_lo = s.dk.lo(), dk_hi = s.dk.hi();
            return;
        }
        nydy_lo = s.nydy_lo, nydy_hi = s.nydy_hi;
    }
    EdgeDistances at(float dx) const {
        const V4 d = set4(dx);
        EdgeDistances e;
        // Lane by lane the same three roundings as the scalar expression.
        e.lo = (nx_lo * d + nydy_lo) - dk_lo;
        e.hi = (nx_hi * d + nydy_hi) - dk_hi;
        e.max = hmax4(max4(e.lo, e.hi));
        return e;
    }
};

// The rows of a placed crumb with surface pattern P fixed at compile time,
// so the per-cell pattern is straight-line code.
template <int P>
void crumb_rows(const Band& b, const DrawItem& it, CrumbShape& shape, const CrumbLook& look,
                bool material_channel, std::uint32_t pos) {
    const float r = it.radius;
    const std::int32_t aa = look.aa;
    const bool textured = aa > 0;
    const float shade = static_cast<float>(it.shade_or_temp);
    std::int32_t facet[6];
    // Facets facing the upper left are lit, the others darkened.
    for (int k = 0; k < 6; ++k)
        facet[k] = (trunc_i32((shape.nx.v[k] + shape.ny.v[k]) * -0.70710677f * shade) * aa) >> 8;

    const std::uint32_t s = it.seed;
    const TexFrame tex(shape.cos_phi, shape.sin_phi, 262144.0f / r,
                       static_cast<std::int32_t>(((s & 255u) << 12) | 0x100000u),
                       static_cast<std::int32_t>((((s >> 8) & 255u) << 12) | 0x100000u));
    const std::int32_t du = textured ? tex.du : 0, dv = textured ? tex.dv : 0;
    const bool rim_dark = material_channel && it.heat < 180;
    const std::int32_t rim_cut = (aa * 12) >> 8;
    const std::int32_t dark_cut = rim_dark ? rim_cut : 0;
    const std::int32_t base_r = it.rgb.r, base_g = it.rgb.g, base_b = it.rgb.b;
    const Rgba8 plain{it.rgb.r, it.rgb.g, it.rgb.b, 255};
    const float inner = look.inner, reject = look.reject, jitter = look.jitter;
    EdgeRows edges;
    edges.load(shape, false);
    [[maybe_unused]] const unsigned lanes = crumb_lanes_2d();
    CrumbRowArgs wide;
    if (lanes > 1) {
        wide.pos = pos;
        wide.du = du, wide.dv = dv;
        wide.sx = it.sx, wide.reject = reject, wide.inner = inner, wide.jitter = jitter, wide.r = r;
        for (int k = 0; k < 6; ++k) {
            wide.nx[k] = shape.nx.v[k], wide.dk[k] = shape.dk.v[k];
            wide.facet[k] = facet[k];
        }
        wide.dark_cut = dark_cut, wide.aa = aa;
        wide.base_r = base_r, wide.base_g = base_g, wide.base_b = base_b;
        wide.seed = s;
        wide.textured = textured;
    }

    // The texture cell last looked up: cells are a quarter radius wide, so
    // neighbouring pixels often share one. Its pattern is worked out only
    // once a pixel of the cell is painted.
    std::int32_t cell_u = 0, cell_v = 0;
    bool cell_valid = false, pattern_valid = false;
    std::uint32_t cell_h = 0;
    Offsets cell_off{0, 0, 0};
    Rgba8 cell_body{};
    const auto pattern = [&] {
        if (pattern_valid) return;
        pattern_valid = true;
        if constexpr (P == SHADE_PATTERN) {
            const std::int32_t j0 = static_cast<std::int32_t>(cell_h & 255u) - 128;
            const std::int32_t o = (((11 * j0) >> 7) * aa) >> 8;
            cell_off = {o, o, o};
        } else {
            const Offsets q =
                material_pattern(static_cast<std::uint8_t>(P), cell_h, cell_u, cell_v, s);
            cell_off = {(q.r * aa) >> 8, (q.g * aa) >> 8, (q.b * aa) >> 8};
        }
        cell_body = {to_byte(base_r + cell_off.r), to_byte(base_g + cell_off.g),
                     to_byte(base_b + cell_off.b), 255};
    };

    std::int32_t span_lo[BAND_ROWS], span_hi[BAND_ROWS];
    for (std::uint32_t rows = reach_rows(shape, lanes, span_lo, span_hi); rows != 0;
         rows &= rows - 1) {
        const int i = __builtin_ctz(rows);
        const std::int32_t y = shape.ys.lo + i;
        shape.set_row(y);
        const Range span{span_lo[i], span_hi[i]};
        const Range cols = b.tile(span);
        if (cols.empty()) continue;
        edges.load(shape, true);
        // With cover marks, this crumb's own marks are its interior;
        // without, the interior is worked out here.
        const std::uint32_t* cover = b.cover_row(y);
        const Range core = cover || !b.shortcuts ? Range{1, 0} : shape.core();
        std::int32_t u = 0, v = 0;
        if (textured) {
            tex.at(centre_offset(span.lo, it.sx), shape.dy, u, v);
            tex.advance(cols.lo - span.lo, u, v);
        }
        Rgba8* row = b.row(y);
        if (lanes > 1) {
            wide.row = row, wide.cover = cover;
            wide.lo = cols.lo, wide.hi = cols.hi;
            wide.core_lo = core.lo, wide.core_hi = core.hi;
            wide.u = u, wide.v = v;
            for (int k = 0; k < 6; ++k) wide.nydy[k] = shape.ny.v[k] * shape.dy;
#if defined(QUILM_HAVE_LANES16)
            if (lanes == 16) {
                wide16::crumb_row<P>(wide);
                continue;
            }
#endif
#if defined(QUILM_HAVE_LANES8)
            wide8::crumb_row<P>(wide);
            continue;
#endif
        }

        for (std::int32_t x = cols.lo; x <= cols.hi;
             ++x, u = wrap_add(u, du), v = wrap_add(v, dv)) {
            bool in_core;
            if (cover) {
                if (cover[x] > pos) continue;  // a later crumb paints over it
                in_core = cover[x] == pos;
            } else {
                in_core = x >= core.lo && x <= core.hi;
            }
            EdgeDistances ed;
            float m = 0.0f;
            if (!in_core) {
                ed = edges.at(centre_offset(x, it.sx));
                m = ed.max;
                if (m > reject) continue;
            }
            if (textured) {
                const std::int32_t cu = u >> 16, cv = v >> 16;
                if (!cell_valid || cu != cell_u || cv != cell_v) {
                    cell_valid = true, pattern_valid = false;
                    cell_u = cu, cell_v = cv;
                    cell_h = cell_hash(cu, cv, s);
                }
                if (in_core) {
                    pattern();
                    row[x] = cell_body;
                    continue;
                }
            } else if (in_core) {
                row[x] = plain;
                continue;
            }

            const float edge = m;
            // A ragged outline, from the cell's own hash.
            if (textured) {
                const float rag =
                    m + static_cast<float>(static_cast<std::int32_t>(cell_h >> 24) - 128) * jitter;
                m = m > inner ? rag : m;
            }
            if (!(m < 0.5f)) continue;
            std::int32_t cr = base_r, cg = base_g, cb = base_b;
            if (textured) {
                pattern();
                Offsets off = cell_off;
                const float mr = m / r;
                if (mr > -0.22f) {
                    const std::int32_t f = facet[ed.first_at(edge)] - (mr > -0.09f ? dark_cut : 0);
                    off.r += f, off.g += f, off.b += f;
                }
                cr += off.r, cg += off.g, cb += off.b;
            }
            // Fully opaque from m = -0.5 inwards, where the weight is 256.
            const std::uint32_t a = trunc_u32(256.0f * clampf(0.5f - m, 0.0f, 1.0f), 256.0f);
            blend_pixel(row[x], to_byte(cr), to_byte(cg), to_byte(cb), a);
        }
    }
}

using CrumbRows = void (*)(const Band&, const DrawItem&, CrumbShape&, const CrumbLook&, bool,
                           std::uint32_t);
template <std::size_t... P>
constexpr std::array<CrumbRows, sizeof...(P)> crumb_row_table(std::index_sequence<P...>) {
    return {crumb_rows<static_cast<int>(P)>...};
}
// One entry per material, then the shading of the other channels.
constexpr auto CRUMB_ROWS = crumb_row_table(std::make_index_sequence<MATERIAL_COUNT + 1>());

void draw_crumb(const Band& b, const DrawItem& it, const CrumbTemplate& tmpl, bool material_channel,
                std::uint32_t pos) {
    const CrumbLook look(it);
    CrumbShape shape;
    if (!shape.place(b, it, tmpl, look.margin, look.depth)) return;
    const std::size_t pattern = material_channel ? it.material : SHADE_PATTERN;
    QUILM_INVARIANT(pattern <= SHADE_PATTERN, "crumb material out of range");
    CRUMB_ROWS[pattern](b, it, shape, look, material_channel, pos);
}

// Streak, glow and body of a solid at 1-based draw position `pos`. Its own
// interior hides its streak and glow; later interiors hide everything.
void draw_solid(const Band& b, const DrawItem& it, const BandContext& ctx, std::uint32_t pos) {
    draw_streak(b, it, pos - 1);
    if (it.glow_radius >= 0.45f && std::isfinite(it.sx) && std::isfinite(it.sy) &&
        std::isfinite(it.glow_radius))
        splat_halo(b, it.sx, it.sy, it.glow_radius, it.rgb, 0.11f, pos - 1);

    QUILM_INVARIANT(it.template_index < CRUMB_TEMPLATE_COUNT, "crumb template index out of range");
    const float r = it.radius;
    if (!std::isfinite(it.sx) || !std::isfinite(it.sy) || !std::isfinite(r) ||
        !std::isfinite(it.angle_or_age) || !(r > 0.02f))
        return;
    if (r < 0.72f) {
        const std::int32_t x = floor_i32(it.sx), y = floor_i32(it.sy);
        if (y < b.y0 || y > b.y1 || !b.in_tile(x) || hidden(b.cover_row(y), x, pos)) return;
        const auto a = saturating_cast<std::uint32_t>(256.0f * clampf(PI * (r * r), 0.14f, 1.0f));
        blend_pixel(b.row(y)[x], it.rgb.r, it.rgb.g, it.rgb.b, a);
        return;
    }
    draw_crumb(b, it, (*ctx.crumbs)[it.template_index], ctx.material_channel, pos);
}

}  // namespace

void pin_crumb_lanes_2d(unsigned lanes) {
    pinned_crumb_lanes.store(lanes, std::memory_order_relaxed);
}

unsigned crumb_lanes_2d() {
    static const unsigned widest = widest_crumb_lanes();
    const unsigned pinned = pinned_crumb_lanes.load(std::memory_order_relaxed);
    if (pinned == 0 || pinned >= widest) return widest;
    return pinned >= 8 ? 8 : 1;
}

std::optional<CrumbRowBounds> crumb_row_bounds_2d(const DrawItem& it, std::uint32_t band,
                                                  std::uint32_t width) {
    if (!drawable_crumb(it) || it.template_index >= CRUMB_TEMPLATE_COUNT || width == 0 ||
        width > 0x7FFFFFFFu || band >= 0x7FFFFFFFu / BAND_ROWS)
        return std::nullopt;
    const auto y0 = static_cast<std::int32_t>(band * BAND_ROWS);
    const Band b{nullptr, static_cast<std::int32_t>(width),
                 y0,      y0 + static_cast<std::int32_t>(BAND_ROWS) - 1,
                 0,       static_cast<std::int32_t>(width) - 1};
    const CrumbLook look(it);
    CrumbShape shape;
    if (!shape.place(b, it, crumb_templates()[it.template_index], look.margin, look.depth))
        return std::nullopt;
    const unsigned lanes = crumb_lanes_2d();
    std::int32_t reach_lo[BAND_ROWS], reach_hi[BAND_ROWS], core_lo[BAND_ROWS], core_hi[BAND_ROWS];
    const std::uint32_t reach = reach_rows(shape, lanes, reach_lo, reach_hi);
    const std::uint32_t core = core_rows(shape, lanes, core_lo, core_hi);
    // Rows outside the box hold nothing worth comparing.
    CrumbRowBounds r{};
    const std::int32_t first = shape.ys.lo - y0, box = shape.ys.hi - shape.ys.lo + 1;
    r.reach_rows = reach << first, r.core_rows = core << first;
    for (std::int32_t i = 0; i < box; ++i) {
        r.reach_lo[first + i] = reach_lo[i], r.reach_hi[first + i] = reach_hi[i];
        r.core_lo[first + i] = core_lo[i], r.core_hi[first + i] = core_hi[i];
    }
    return r;
}

void splat_additive_halo_band(std::span<Rgba8> pixels, std::uint32_t width, std::uint32_t y0,
                              std::uint32_t y1, float sx, float sy, float radius, Rgb8u rgb,
                              float intensity) {
    if (y1 < y0 || width == 0 || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(radius))
        return;
    // Never reach past the rows the slice holds, whatever rows were asked for.
    const std::size_t rows = pixels.size() / width;
    if (rows == 0 || width > 0x7FFFFFFFu || y0 > 0x7FFFFFFFu) return;
    const std::uint64_t last =
        std::min<std::uint64_t>(std::uint64_t{y1}, std::uint64_t{y0} + rows - 1);
    const Band b{pixels.data(),
                 static_cast<std::int32_t>(width),
                 static_cast<std::int32_t>(y0),
                 static_cast<std::int32_t>(std::min<std::uint64_t>(last, 0x7FFFFFFFu)),
                 0,
                 static_cast<std::int32_t>(width) - 1};
    splat_halo(b, sx, sy, radius, rgb, intensity, 0);
}

void composite_band(std::uint32_t band, std::span<Rgba8> rows, std::vector<std::uint32_t>& items,
                    const BandContext& ctx, std::span<std::uint32_t> cover) {
    // Unsigned order is layer order, then particle order within a layer.
    if (!std::is_sorted(items.begin(), items.end())) std::sort(items.begin(), items.end());
    composite_band_columns(band, rows, items, ctx, cover, 0, ctx.width == 0 ? 0 : ctx.width - 1);
}

void composite_band_columns(std::uint32_t band, std::span<Rgba8> rows,
                            std::span<const std::uint32_t> items, const BandContext& ctx,
                            std::span<std::uint32_t> cover, std::uint32_t col0,
                            std::uint32_t col1) {
    if (ctx.width == 0) return;
    const std::size_t nrows = std::min<std::size_t>(rows.size() / ctx.width, BAND_ROWS);
    if (nrows == 0) return;
    col1 = std::min(col1, ctx.width - 1);
    if (col0 > col1) return;
    const auto y0 = static_cast<std::int32_t>(band * BAND_ROWS);
    Band b{rows.data(), static_cast<std::int32_t>(ctx.width), y0,
           y0 + static_cast<std::int32_t>(nrows) - 1};
    b.x0 = static_cast<std::int32_t>(col0);
    b.x1 = static_cast<std::int32_t>(col1);
    b.shortcuts = ctx.shortcuts;

    if (!ctx.fade) {
        paint_background(b, ctx.show_starfield, ctx.inv_height);
        if (ctx.show_starfield && band < ctx.band_stars.size())
            paint_stars(b, ctx.band_stars[band]);
        paint_grid(b, ctx);
    }
    if (ctx.particle_count == 0 || items.empty()) return;

    for (const std::uint32_t entry : items)
        QUILM_INVARIANT((entry & DRAW_INDEX_MASK) < ctx.draw_items.size(),
                        "draw-list entry past the draw items");
    QUILM_INVARIANT(items.size() < 0xFFFFFFFFu, "band draw list too long");

    // Sprites whose columns miss the tile are passed over; their positions
    // still count, so cover marks compare the same way in every tile.
    const bool cull = ctx.item_columns.size() == ctx.draw_items.size();
    const auto outside = [&](std::uint32_t index) {
        if (!cull) return false;
        const ItemColumns c = ctx.item_columns[index];
        return c.hi < b.x0 || c.lo > b.x1;
    };

    // Cover marks, when the caller lent scratch for them.
    const std::size_t band_pixels = nrows * ctx.width;
    if (ctx.shortcuts && cover.size() >= band_pixels) {
        b.cover = cover.data();
        for (std::int32_t y = b.y0; y <= b.y1; ++y) {
            std::uint32_t* line = b.cover + static_cast<std::ptrdiff_t>(y - b.y0) * b.width;
            std::fill(line + b.x0, line + b.x1 + 1, 0u);
        }
        for (std::size_t p = 0; p < items.size(); ++p) {
            const std::uint32_t layer = items[p] >> 28;
            if (layer != LAYER_RESTING && layer != LAYER_MOVING) continue;
            const std::uint32_t index = items[p] & DRAW_INDEX_MASK;
            if (outside(index)) continue;
            const DrawItem& it = ctx.draw_items[index];
            if (!drawable_crumb(it) || it.template_index >= CRUMB_TEMPLATE_COUNT) continue;
            mark_cover(b, it, (*ctx.crumbs)[it.template_index], static_cast<std::uint32_t>(p + 1));
        }
    }

    for (std::size_t p = 0; p < items.size(); ++p) {
        const std::uint32_t entry = items[p];
        const std::uint32_t index = entry & DRAW_INDEX_MASK;
        if (outside(index)) continue;
        const DrawItem& it = ctx.draw_items[index];
        const auto pos = static_cast<std::uint32_t>(p + 1);
        switch (entry >> 28) {
            case LAYER_RESTING:
            case LAYER_MOVING:
                draw_solid(b, it, ctx, pos);
                break;
            case LAYER_GAS:
                draw_gas(b, it, ctx.material_channel, pos);
                break;
            case LAYER_GAS_HALO:
                draw_gas_halo(b, it, ctx.material_channel, pos);
                break;
            default:
                QUILM_INVARIANT(false, "draw-list layer out of range");
        }
    }
}

}  // namespace quilm
