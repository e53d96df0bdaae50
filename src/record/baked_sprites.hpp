// The pieces both baked renderers are built from: the fixed-seed star
// generator, order-keeping parallel staging, band binning, the band pass and
// the noisy gas puff. Kept out of baked_canvas.hpp because only the two
// renderers use them; each piece is written once so the 2D and 3D views
// cannot drift apart in how they bin, order or blend.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pool.hpp"
#include "record/baked_canvas.hpp"

namespace quilm::baked {

// Particles per staging task; fixed, so the gathered order never depends
// on the number of workers.
inline constexpr std::size_t STAGE_CHUNK = 4096;

// A 64-bit linear congruential sequence restarted every frame, so the
// stars stand still from frame to frame.
struct StarSequence {
    std::uint64_t state;
    // The next value in [0, 1), from the top 24 bits.
    float next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    }
};

// a modulo b into [0, b) (b > 0) the way a floored remainder does it; NaN
// stays NaN. The result can round up to b itself, which callers treat as
// outside.
float wrap_into(float a, float b);

// Sizes a sprite row range, rejecting nothing: floor(y - r) and ceil(y + r)
// held within 0..height-1.
void sprite_rows(BakedStaged& s, float height);

// Stages particles 0..n-1 in parallel and leaves the visible ones in
// `c.staged` in particle order. stage(i, out) fills `out` and returns
// whether the particle is drawn.
template <class Stage>
void stage_in_order(BakedCanvas& c, std::size_t n, Stage&& stage) {
    const std::size_t chunks = (n + STAGE_CHUNK - 1) / STAGE_CHUNK;
    if (c.stage_chunks.size() < chunks) c.stage_chunks.resize(chunks);
    pool::for_chunks(n, STAGE_CHUNK, [&](std::size_t ci, std::size_t b, std::size_t e) {
        auto& out = c.stage_chunks[ci];
        out.clear();
        BakedStaged s;
        for (std::size_t i = b; i < e; ++i)
            if (stage(i, s)) out.push_back(s);
    });
    for (std::size_t ci = 0; ci < chunks; ++ci)
        c.staged.insert(c.staged.end(), c.stage_chunks[ci].begin(), c.stage_chunks[ci].end());
}

// Moves every staged sprite into the solid or plume items and lists its
// index in each band it touches, keeping staged order.
void bin_staged(BakedCanvas& c, std::size_t bands);

// How a gas puff is shaded: the falloff exponent, the gain and cap of a
// blended (not glowing) puff, and whether nearer spheres hide it.
struct PuffStyle {
    float exponent = 1.55f;
    float blend_gain = 0.42f;
    float blend_cap = 0.58f;
    bool depth_tested = false;
};

// Pixels of an item within rows [y_lo, y_hi) and the canvas columns.
struct SpriteBox {
    std::int64_t x0, x1, y0, y1;  // inclusive; empty when x1 < x0 or y1 < y0
};
SpriteBox sprite_box(const BakedDrawItem& it, float r, std::size_t width, std::size_t y_lo,
                     std::size_t y_hi);

void shade_puff(BakedCanvas& c, const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi,
                const PuffStyle& style);

// One task per band: the band's solids in list order through
// solid(item, y_lo, y_hi), then its puffs.
template <class Solid>
void raster_bands(BakedCanvas& c, std::size_t bands, Solid&& solid, const PuffStyle& puff) {
    pool::parallel_for(
        0, bands,
        [&](std::size_t band) {
            const std::size_t y0 = band * BAKED_BAND_ROWS;
            const std::size_t y1 =
                y0 + BAKED_BAND_ROWS < c.height ? y0 + BAKED_BAND_ROWS : c.height;
            for (std::uint32_t i : c.solid_bands[band]) solid(c.solid_items[i], y0, y1);
            for (std::uint32_t i : c.plume_bands[band])
                shade_puff(c, c.plume_items[i], y0, y1, puff);
        },
        1);
}

}  // namespace quilm::baked
