// Construction of the crumb and plume tables. Everything is 32-bit float and
// wrapping integer arithmetic in a fixed order, so every build of a table is
// the same bytes; function-local statics give the thread-safe one-time build.
#include "render/sprites.hpp"

#include <cmath>
#include <vector>

#include "common/hash.hpp"
#include "common/invariant.hpp"
#include "common/numeric.hpp"

namespace quilm {
namespace {

// Turns each template into edge normals, then edge offsets, then a bounding radius taken from the
// corners. All templates draw from one generator, so adding, dropping or reordering a draw changes
// every value after it.
CrumbTable build_crumbs() {
    // Value-initialising keeps the member defaults, so a pentagon's unused sixth edge has a zero
    // normal and offset 1, which no point violates.
    CrumbTable table{};
    SplitMix64 rng{0xD1B54A32D192ED03ull};
    for (std::size_t i = 0; i < CRUMB_TEMPLATE_COUNT; ++i) {
        CrumbTemplate& t = table[i];
        const bool hexagon = i < CRUMB_FIRST_PENTAGON;
        const std::uint32_t n = hexagon ? 6u : 5u;
        const float jitter = hexagon ? 0.16f : 0.22f;
        const float a0 = hexagon ? 0.86f : 0.78f, a1 = hexagon ? 0.30f : 0.44f;
        const float d0 = hexagon ? 0.85f : 0.78f, d1 = hexagon ? 0.22f : 0.28f;
        const float step = 6.2831855f / static_cast<float>(n);

        const float aspect = a0 + a1 * rng.next_unit();
        const float sqrt_aspect = std::sqrt(aspect);
        for (std::uint32_t k = 0; k < n; ++k) {
            // The jitter is smaller than half a step, so the angles stay in increasing order: two
            // hexagon neighbours are at least 1.047 - 0.32 = 0.727 rad apart. The corner loop
            // below relies on this when it pairs edge k with k + 1.
            const float theta =
                static_cast<float>(k) * step + 2.0f * (rng.next_unit() - 0.5f) * jitter;
            const float x = std::cos(theta) / aspect;
            const float y = std::sin(theta) * sqrt_aspect;
            const float len = maxf(std::sqrt(x * x + y * y), 0.00001f);
            t.nx[k] = x / len;
            t.ny[k] = y / len;
        }
        for (std::uint32_t k = 0; k < n; ++k) t.offset[k] = d0 + d1 * rng.next_unit();
        t.edge_count = n;

        float radius = 1.05f;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t l = k + 1 == n ? 0 : k + 1;
            const float c = t.nx[k] * t.ny[l] - t.ny[k] * t.nx[l];
            // For unit normals c is the sine of the angle between them. Nearly parallel edges meet
            // far away or nowhere, so they are skipped before the division; the negated test also
            // skips a NaN.
            if (!(std::fabs(c) > 0.15f)) continue;
            // Cramer's rule for the point that lies on both edge lines.
            const float px = (t.offset[k] * t.ny[l] - t.offset[l] * t.ny[k]) / c;
            const float py = (t.nx[k] * t.offset[l] - t.nx[l] * t.offset[k]) / c;
            radius = maxf(radius, std::sqrt(px * px + py * py));
        }
        t.radius = minf(radius, 1.65f);
    }
    return table;
}

// Unsigned arithmetic wraps by definition, and k gives each octave its own pattern over the same
// lattice.
std::uint32_t lattice_hash(std::uint32_t ix, std::uint32_t iy, std::uint32_t k) {
    std::uint32_t h = ix * 0x9E3779B1u + iy * 0x85EBCA77u + k;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float lattice_value(std::uint32_t ix, std::uint32_t iy, std::uint32_t k) {
    return static_cast<float>(lattice_hash(ix, iy, k) & 255u) * 0.003921569f;
}

// The slope is zero at t = 0 and t = 1, so neighbouring noise cells join without a crease.
float smoothstep(float t) {
    return t * t * (3.0f - 2.0f * t);
}
float lerp(float a, float b, float t) {
    return (b - a) * t + a;
}

// One bilinear value-noise octave over a 32-cell lattice that wraps.
float octave(std::uint32_t ix, std::uint32_t iy, float fx, float fy, std::uint32_t k) {
    // Cell 31 takes its far corners from cell 0, which makes the noise tile.
    const std::uint32_t jx = (ix + 1) & 31u, jy = (iy + 1) & 31u;
    const float top = lerp(lattice_value(ix, iy, k), lattice_value(jx, iy, k), fx);
    const float bottom = lerp(lattice_value(ix, jy, k), lattice_value(jx, jy, k), fx);
    return lerp(top, bottom, fy);
}

std::vector<PlumeTexel> build_plume() {
    std::vector<PlumeTexel> lut(PLUME_TEXELS);
    for (std::uint32_t y = 0; y < PLUME_SIZE; ++y) {
        for (std::uint32_t x = 0; x < PLUME_SIZE; ++x) {
            // For x = 13 the cell is 1 and the fraction 5/8, which smoothstep turns into about
            // 0.684. 256 / 8 gives 32 cells, so this octave needs no mask.
            const float coarse =
                octave(x >> 3, y >> 3, smoothstep(static_cast<float>(x & 7u) / 8.0f),
                       smoothstep(static_cast<float>(y & 7u) / 8.0f), 0x95A28A9Bu);
            // The fine octave repeats every 128 texels, which still tiles 256.
            const float fine = octave((x >> 2) & 31u, (y >> 2) & 31u,
                                      smoothstep(static_cast<float>(x & 3u) / 4.0f),
                                      smoothstep(static_cast<float>(y & 3u) / 4.0f), 0xF74678B9u);
            // Peaks at 0.65 where coarse is 0.5 and falls to 0 at both extremes; coarse = 0.25
            // gives 0.325.
            const float ridge = (1.0f - std::fabs(2.0f * coarse - 1.0f)) * 0.65f;
            PlumeTexel& t = lut[y * PLUME_SIZE + x];
            t.smooth = saturating_cast<std::uint8_t>(clampf(255.0f * coarse, 0.0f, 255.0f));
            t.ridged = saturating_cast<std::uint8_t>(
                clampf(255.0f * clampf(0.35f * fine + ridge, 0.0f, 1.0f), 0.0f, 255.0f));
        }
    }
    return lut;
}

}  // namespace

const CrumbTable& crumb_templates() {
    static const CrumbTable table = build_crumbs();
    return table;
}

std::span<const PlumeTexel, PLUME_TEXELS> plume_fbm_lut() {
    // Static storage keeps the returned span valid after the call.
    static const std::vector<PlumeTexel> lut = build_plume();
    QUILM_INVARIANT(lut.size() == PLUME_TEXELS, "plume_fbm_lut exact length");
    return std::span<const PlumeTexel, PLUME_TEXELS>(lut.data(), PLUME_TEXELS);
}

PuffFalloff::PuffFalloff(float exponent) {
    // Entry k holds the falloff at d2 = k / STEPS: with exponent 2, entry 2048 is 0.25.
    for (std::size_t k = 0; k <= STEPS; ++k)
        at[k] = std::pow(1.0f - static_cast<float>(k) / static_cast<float>(STEPS), exponent);
    at[STEPS + 1] = 0.0f;  // read only with a zero weight, at d2 = 1
}

}  // namespace quilm
