// What the two baked renderers share: buffer sizing, binning, the band
// bounds of a sprite, the gas puff and the brightening line. The puff is
// one routine for both views; the 3D view only adds the depth test and
// slightly calmer constants.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "common/numeric.hpp"
#include "record/baked_canvas.hpp"
#include "record/baked_sprites.hpp"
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
    const float last = height - 1.0f;
    const float y = s.item.screen_y, r = s.item.radius;
    s.row_first = saturating_cast<std::size_t>(clampf(std::floor(y - r), 0.0f, last));
    s.row_last = saturating_cast<std::size_t>(clampf(std::ceil(y + r), 0.0f, last));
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

SpriteBox sprite_box(const BakedDrawItem& it, float r, std::size_t width, std::size_t y_lo,
                     std::size_t y_hi) {
    const auto to_i64 = [](float v) { return saturating_cast<std::int64_t>(v); };
    SpriteBox s;
    s.x0 = std::max<std::int64_t>(0, to_i64(std::floor(it.screen_x - r)));
    s.x1 = std::min<std::int64_t>(static_cast<std::int64_t>(width) - 1,
                                  to_i64(std::ceil(it.screen_x + r)));
    s.y0 = std::max<std::int64_t>(static_cast<std::int64_t>(y_lo),
                                  to_i64(std::floor(it.screen_y - r)));
    s.y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y_hi) - 1,
                                  to_i64(std::ceil(it.screen_y + r)));
    return s;
}

namespace {

// Row or column 0..255 of the tiling noise.
std::size_t noise_index(float v) {
    const float m = wrap_into(v, 256.0f);
    return std::min<std::size_t>(255, saturating_cast<std::size_t>(m));
}

std::uint8_t to_byte(float v) {
    return saturating_cast<std::uint8_t>(minf(255.0f, v));
}

}  // namespace

void shade_puff(BakedCanvas& c, const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi,
                const PuffStyle& style) {
    static_assert(PLUME_TEXELS == 65536, "plume_fbm_lut exact length");
    const std::span<const PlumeTexel, PLUME_TEXELS> noise = plume_fbm_lut();
    const float r = maxf(it.radius, 0.5f);
    const SpriteBox box = sprite_box(it, r, c.width, y_lo, y_hi);
    const float col_offset = static_cast<float>(it.seed & 255u);
    const float row_offset = static_cast<float>((it.seed >> 8) & 255u);
    const float plume_depth = it.depth - 0.4f * it.world_radius;
    const float sr = it.r, sg = it.g, sb = it.b;
    for (std::int64_t y = box.y0; y <= box.y1; ++y) {
        const float v = (it.screen_y - (static_cast<float>(y) + 0.5f)) / r;
        const std::size_t noise_row = noise_index(v * 42.0f + row_offset) * PLUME_SIZE;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        for (std::int64_t x = box.x0; x <= box.x1; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - it.screen_x) / r;
            const float d2 = u * u + v * v;
            if (!(d2 <= 1.0f)) continue;
            const std::size_t at = row + static_cast<std::size_t>(x);
            if (style.depth_tested && plume_depth > c.depth[at]) continue;
            const float n = noise[noise_row + noise_index(u * 42.0f + col_offset)].ridged;
            const float f = std::pow(1.0f - d2, style.exponent) * (0.55f + 0.45f * n / 255.0f);
            Rgba8& p = c.pixels[at];
            if (it.glow) {
                const float a = clampf(0.62f * f, 0.0f, 0.85f);
                p = {to_byte(p.r + a * sr), to_byte(p.g + a * sg), to_byte(p.b + a * sb), 255};
            } else {
                const float a = clampf(style.blend_gain * f, 0.0f, style.blend_cap);
                p = {to_byte(p.r * (1.0f - a) + sr * a), to_byte(p.g * (1.0f - a) + sg * a),
                     to_byte(p.b * (1.0f - a) + sb * a), 255};
            }
        }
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
