// What the two baked renderers share: buffer sizing, binning, the band
// bounds of a sprite, the gas puff and the brightening line. The puff is
// one routine for both views; the 3D view only adds the depth test and
// slightly calmer constants.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#include "common/numeric.hpp"
#include "record/baked_canvas.hpp"
#include "record/baked_sprites.hpp"
#include "render/gas_blend.hpp"
#include "render/sprites.hpp"

namespace quilm {

namespace baked {

float wrap_into(float a, float b) {
    // The common case needs no remainder at all.
    if (a >= 0.0f && a < b) return a;
    const float m = std::fmod(a, b);
    return m < 0.0f ? m + b : m;
}

void sprite_rows(BakedStaged& s, float height) {
    // Called for visible sprites only: y lies within a radius of the canvas.
    const float last = height - 1.0f;
    const float y = s.item.screen_y, r = s.item.radius;
    s.row_first = static_cast<std::size_t>(clampf(floor_small(y - r), 0.0f, last));
    s.row_last = static_cast<std::size_t>(clampf(ceil_small(y + r), 0.0f, last));
}

void bin_staged(BakedCanvas& c, std::size_t bands) {
    if (bands == 0) return;
    for (const BakedStaged& s : c.staged) {
        auto& items = s.item.is_gas ? c.plume_items : c.solid_items;
        auto& lists = s.item.is_gas ? c.plume_bands : c.solid_bands;
        const auto index = static_cast<std::uint32_t>(items.size());
        items.push_back(s.item);
        const std::size_t last = std::min(s.row_last / BAKED_BAND_ROWS, bands - 1);
        for (std::size_t b = s.row_first / BAKED_BAND_ROWS; b <= last; ++b)
            lists[b].push_back(index);
    }
}

StripOcclusion::StripOcclusion(const BakedCanvas& c, std::size_t y0, std::size_t y1,
                               float* farthest, std::uint8_t* stale)
    : c_(c), y0_(y0), y1_(y1), farthest_(farthest), stale_(stale) {
    // The backdrop left every depth at +inf.
    const std::size_t tiles = (c.width + TILE - 1) / TILE;
    std::fill_n(farthest_, tiles, std::numeric_limits<float>::infinity());
    std::fill_n(stale_, tiles, std::uint8_t{0});
}

float StripOcclusion::farthest_of(std::size_t tile) {
    if (stale_[tile]) {
        const std::size_t x0 = tile * TILE, x1 = std::min(c_.width, x0 + TILE);
        float far = -std::numeric_limits<float>::infinity();
        for (std::size_t y = y0_; y < y1_; ++y) {
            const float* row = c_.depth.data() + y * c_.width;
            for (std::size_t x = x0; x < x1; ++x) far = row[x] > far ? row[x] : far;
        }
        farthest_[tile] = far;
        stale_[tile] = 0;
    }
    return farthest_[tile];
}

bool StripOcclusion::covered(std::int64_t x0, std::int64_t x1, float depth, bool strictly) {
    for (auto t = static_cast<std::size_t>(x0) / TILE; t <= static_cast<std::size_t>(x1) / TILE;
         ++t) {
        const float far = farthest_of(t);
        if (strictly ? !(far < depth) : !(far <= depth)) return false;
    }
    return true;
}

void StripOcclusion::touched(std::int64_t x0, std::int64_t x1) {
    for (auto t = static_cast<std::size_t>(x0) / TILE; t <= static_cast<std::size_t>(x1) / TILE;
         ++t)
        stale_[t] = 1;
}

void sort_nearest_first(const BakedCanvas& c, std::vector<std::uint32_t>& list,
                        std::vector<std::uint64_t>& keys) {
    // Depths are above 1 cm, and the bits of positive floats order as the
    // floats do, so (depth bits, index) sorts as one integer.
    keys.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(c.solid_items[list[k]].depth);
        keys[k] = (std::uint64_t{bits} << 32) | list[k];
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < list.size(); ++k) list[k] = static_cast<std::uint32_t>(keys[k]);
}

// One puff, row by row through the shared gas row blend (four pixels to a
// vector). A puff that nearer spheres cannot hide tests against a depth in
// front of every pixel.
void shade_puff(BakedCanvas& c, const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi,
                const PuffStyle& style) {
    static_assert(PLUME_TEXELS == 65536, "plume_fbm_lut exact length");
    const std::span<const PlumeTexel, PLUME_TEXELS> noise = plume_fbm_lut();
    const float r = maxf(it.radius, 0.5f);
    const SpriteBox box = sprite_box(it, r, c.width, y_lo, y_hi);
    GasRow g;
    g.falloff = style.falloff;
    g.sx = it.screen_x;
    g.rr = r;
    g.zt = style.depth_tested ? it.depth - 0.4f * it.world_radius
                              : -std::numeric_limits<float>::infinity();
    g.b0 = static_cast<float>(it.seed & 255u);
    g.cr = it.r;
    g.cg = it.g;
    g.cb = it.b;
    g.hot = it.glow;
    g.gain = it.glow ? 0.62f : style.blend_gain;
    g.weight_cap = it.glow ? 0.85f : style.blend_cap;
    const float row_offset = static_cast<float>((it.seed >> 8) & 255u);
    for (std::int64_t y = box.y0; y <= box.y1; ++y) {
        const float v = (it.screen_y - (static_cast<float>(y) + 0.5f)) / r;
        g.ny2 = v * v;
        g.noise_row = noise.data() + plume_row_index(v * 42.0f + row_offset) * PLUME_SIZE;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        const RowSpan span = row_span(box, it.screen_x, r, v);
        blend_gas_row(g, span.x0, span.x1, c.depth.data() + row, c.pixels.data() + row);
    }
}

}  // namespace baked

std::size_t BakedCanvas::prepare_buffers(std::size_t w, std::size_t h) {
    if (w != width || h != height || pixels.size() != w * h) {
        width = w;
        height = h;
        pixels.resize(w * h, BAKED_FILL);
        depth.resize(w * h, std::numeric_limits<float>::infinity());
    }
    const std::size_t bands = (h + BAKED_BAND_ROWS - 1) / BAKED_BAND_ROWS;
    if (solid_bands.size() < bands) solid_bands.resize(bands);
    if (plume_bands.size() < bands) plume_bands.resize(bands);
    for (std::size_t b = 0; b < bands; ++b) {
        solid_bands[b].clear();
        plume_bands[b].clear();
    }
    staged.clear();
    solid_items.clear();
    plume_items.clear();
    return bands;
}

void BakedCanvas::draw_line_bg(glm::vec2 a, glm::vec2 b, Rgba8 color) {
    draw_line_brighten(pixels, width, height, color, a, b);
}

}  // namespace quilm
