// The pieces both baked renderers are built from: the fixed-seed star
// generator, order-keeping parallel staging, band binning, sprite bounds,
// the noisy gas puff and the band pass with its occlusion test. Kept out
// of baked_canvas.hpp because only the two renderers use them; each piece
// is written once so the 2D and 3D views cannot drift apart in how they
// bin, order or blend. What makes a frame cheaper here leaves the picture
// as the plain per-band loop draws it: strips, skipped hidden sprites and
// the noise-gain table change no pixel; drawing solids nearest first only
// decides exact depth ties by the nearer centre instead of the earlier
// particle; the falloff table is within a few millionths of the power.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pool.hpp"
#include "record/baked_canvas.hpp"
#include "render/sprites.hpp"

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

// How a gas puff is shaded: its falloff, the gain and cap of a blended (not
// glowing) puff, and whether nearer spheres hide it.
struct PuffStyle {
    const PuffFalloff* falloff = nullptr;
    float blend_gain = 0.42f;
    float blend_cap = 0.58f;
    bool depth_tested = false;
};

// Pixels of an item within rows [y_lo, y_hi) and the canvas columns.
struct SpriteBox {
    std::int64_t x0, x1, y0, y1;  // inclusive; empty when x1 < x0 or y1 < y0
};
// floor and ceil of a value below 2^31 in magnitude, exactly, without the
// library call the baseline instruction set needs for them. Sprite bounds
// are that small by construction.
inline float floor_small(float v) {
    const float t = static_cast<float>(static_cast<std::int32_t>(v));
    return t > v ? t - 1.0f : t;
}
inline float ceil_small(float v) {
    const float t = static_cast<float>(static_cast<std::int32_t>(v));
    return t < v ? t + 1.0f : t;
}

// Staged sprites lie on the canvas within their radius (at most 56 px), so
// every bound is finite and small; a strip the sprite misses is answered
// with plain comparisons, as most strips of a band are.
inline SpriteBox sprite_box(const BakedDrawItem& it, float r, std::size_t width, std::size_t y_lo,
                            std::size_t y_hi) {
    const float lo = static_cast<float>(y_lo), hi = static_cast<float>(y_hi);
    if (it.screen_y + r < lo - 1.0f || it.screen_y - r > hi) return {0, -1, 0, -1};
    const float x0 = std::max(0.0f, floor_small(it.screen_x - r));
    const float x1 = std::min(static_cast<float>(width) - 1.0f, ceil_small(it.screen_x + r));
    const float y0 = std::max(lo, floor_small(it.screen_y - r));
    const float y1 = std::min(hi - 1.0f, ceil_small(it.screen_y + r));
    return {static_cast<std::int64_t>(x0), static_cast<std::int64_t>(x1),
            static_cast<std::int64_t>(y0), static_cast<std::int64_t>(y1)};
}

// The columns of the box on a row whose offset from the centre is ny radii:
// the chord of the disc with a pixel to spare each side, so the corners of
// the box are skipped without deciding any pixel differently.
struct RowSpan {
    std::int64_t x0, x1;
};
inline RowSpan row_span(const SpriteBox& box, float screen_x, float r, float ny) {
    const float half = r * std::sqrt(std::max(0.0f, 1.0f - ny * ny));
    // The box holds the sprite's columns within the canvas, so both ends are
    // finite and well inside the 64-bit range once held to it.
    const float lo = std::max(static_cast<float>(box.x0), floor_small(screen_x - half) - 1.0f);
    const float hi = std::min(static_cast<float>(box.x1), ceil_small(screen_x + half) + 1.0f);
    return {static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)};
}

void shade_puff(BakedCanvas& c, const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi,
                const PuffStyle& style);

// Orders a band's solids nearest first (ties by particle order), for
// renderers whose depth test makes the order irrelevant to the picture.
void sort_nearest_first(const BakedCanvas& c, std::vector<std::uint32_t>& list,
                        std::vector<std::uint64_t>& keys);

// Rows per rasterising task. A band is split into strips because the work
// of a frame gathers where the matter is (a gas cloud can hold half of it
// in a few bands); strips own disjoint rows and see the band's lists in the
// same order, so the split never changes a pixel.
inline constexpr std::size_t RASTER_STRIP_ROWS = 8;
inline constexpr std::size_t STRIPS_PER_BAND = BAKED_BAND_ROWS / RASTER_STRIP_ROWS;

// The farthest depth held in each 8 x 8 tile of one strip, recomputed only
// when a tile was drawn into since it was last read. A sprite whose front is
// no nearer than everything under its columns cannot change a pixel, so it
// is skipped whole; on a solid body seen nearest first that is most of
// them. The test is conservative, so skipping never changes the picture.
class StripOcclusion {
  public:
    static constexpr std::size_t TILE = RASTER_STRIP_ROWS;

    StripOcclusion(const BakedCanvas& c, std::size_t y0, std::size_t y1, float* farthest,
                   std::uint8_t* stale);
    // Whether every pixel in columns x0..x1 holds a depth at or nearer than
    // `depth` (or, with `strictly`, nearer than it).
    bool covered(std::int64_t x0, std::int64_t x1, float depth, bool strictly);
    // Columns x0..x1 may have been drawn into.
    void touched(std::int64_t x0, std::int64_t x1);

  private:
    float farthest_of(std::size_t tile);

    const BakedCanvas& c_;
    std::size_t y0_, y1_;
    float* farthest_;
    std::uint8_t* stale_;
};

// Every band's solids in list order through solid(item, y_lo, y_hi, occlusion),
// then its puffs. With `depth_culled` (the 3D view) the solids are drawn
// nearest first instead, with the strip's occlusion tiles (null otherwise),
// and puffs that nearer spheres hide entirely are skipped.
template <class Solid>
void raster_bands(BakedCanvas& c, std::size_t bands, Solid&& solid, const PuffStyle& puff,
                  bool depth_culled) {
    const std::size_t strips = bands * STRIPS_PER_BAND;
    const std::size_t tiles = (c.width + StripOcclusion::TILE - 1) / StripOcclusion::TILE;
    if (depth_culled) {
        if (c.sort_keys.size() < bands) c.sort_keys.resize(bands);
        pool::parallel_for(
            0, bands,
            [&](std::size_t band) {
                sort_nearest_first(c, c.solid_bands[band], c.sort_keys[band]);
            },
            1);
        if (c.tile_farthest.size() < strips * tiles) {
            c.tile_farthest.resize(strips * tiles);
            c.tile_stale.resize(strips * tiles);
        }
    }
    pool::parallel_for(
        0, strips,
        [&](std::size_t strip) {
            const std::size_t band = strip / STRIPS_PER_BAND;
            const std::size_t y0 = strip * RASTER_STRIP_ROWS;
            if (y0 >= c.height) return;
            const std::size_t y1 =
                y0 + RASTER_STRIP_ROWS < c.height ? y0 + RASTER_STRIP_ROWS : c.height;
            if (!depth_culled) {
                for (std::uint32_t i : c.solid_bands[band])
                    solid(c.solid_items[i], y0, y1, nullptr);
                for (std::uint32_t i : c.plume_bands[band])
                    shade_puff(c, c.plume_items[i], y0, y1, puff);
                return;
            }
            StripOcclusion occlusion(c, y0, y1, c.tile_farthest.data() + strip * tiles,
                                     c.tile_stale.data() + strip * tiles);
            for (std::uint32_t i : c.solid_bands[band]) solid(c.solid_items[i], y0, y1, &occlusion);
            for (std::uint32_t i : c.plume_bands[band]) {
                const BakedDrawItem& it = c.plume_items[i];
                const SpriteBox box =
                    sprite_box(it, it.radius > 0.5f ? it.radius : 0.5f, c.width, y0, y1);
                if (box.x1 < box.x0 || box.y1 < box.y0) continue;
                if (puff.depth_tested &&
                    occlusion.covered(box.x0, box.x1, it.depth - 0.4f * it.world_radius, true))
                    continue;
                shade_puff(c, it, y0, y1, puff);
            }
        },
        1);
}

}  // namespace quilm::baked
