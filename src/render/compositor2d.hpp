// The band compositor of the 2D canvas: paints one band of 32 rows, its
// backdrop and every sprite binned into it. Bands are independent tasks, so
// each one computes every pixel from absolute canvas coordinates and a sprite
// crossing a seam comes out the same as if it were drawn whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "render/canvas2d.hpp"
#include "render/pixel.hpp"
#include "render/sprites.hpp"

namespace quilm {

// Everything a band reads besides its own rows and draw list.
struct BandContext {
    std::uint32_t width = 0;
    bool fade = false;  // the faded previous image is the backdrop
    bool show_starfield = false;
    float inv_height = 0;
    std::span<const std::vector<StarDot>> band_stars;
    std::span<const std::pair<std::uint32_t, Rgba8>> grid_x_lines;
    std::span<const std::pair<std::uint32_t, Rgba8>> grid_y_lines;
    std::size_t particle_count = 0;
    std::span<const DrawItem> draw_items;
    bool material_channel = true;
    const CrumbTable* crumbs = nullptr;
    // Per draw item, columns that hold every pixel it can touch; when given
    // (one per draw item) a column tile passes over the sprites outside it.
    std::span<const ItemColumns> item_columns;
    // False sends every pixel of every sprite's box through the full
    // per-pixel test: slow, but the reference the shortcuts must match.
    bool shortcuts = true;
};

// Paints band `band` (rows 32 band .. 32 band + rows - 1) into `rows`, a slice
// of whole pixel rows; sorts `items` in place. `cover`, scratch of one value
// per pixel of the slice, lets pixels that a later crumb paints over be
// skipped; without it every sprite is drawn whole, to the same picture.
void composite_band(std::uint32_t band, std::span<Rgba8> rows, std::vector<std::uint32_t>& items,
                    const BandContext& ctx, std::span<std::uint32_t> cover = {});

// The same for columns col0..col1 of the band only (held within the width),
// with `items` already in ascending order. Every pixel comes out as
// composite_band paints it, so a band split into column tiles can be painted
// by several tasks at once; each tile reads and writes only its own columns
// of `rows` and `cover`.
void composite_band_columns(std::uint32_t band, std::span<Rgba8> rows,
                            std::span<const std::uint32_t> items, const BandContext& ctx,
                            std::span<std::uint32_t> cover, std::uint32_t col0, std::uint32_t col1);

// Crumb rows are painted sixteen columns to a vector where the processor
// has AVX-512, eight where it has AVX2, one at a time otherwise; every
// width gives the same picture. Tests pin a width to compare the forms:
// 1, 8 or 16 caps the width, 0 restores the widest; crumb_lanes_2d is the
// width in use.
void pin_crumb_lanes_2d(unsigned lanes);
unsigned crumb_lanes_2d();

// The rows of band `band` (of a canvas `width` wide) that a crumb can reach
// and those of its certain interior, as the compositor works them out at the
// width in use: bit i of each mask is row 32 band + i, whose columns are
// lo[i]..hi[i]. Nothing when the crumb misses the band. For tests.
struct CrumbRowBounds {
    std::uint32_t reach_rows = 0, core_rows = 0;
    std::int32_t reach_lo[BAND_ROWS], reach_hi[BAND_ROWS];
    std::int32_t core_lo[BAND_ROWS], core_hi[BAND_ROWS];
};
std::optional<CrumbRowBounds> crumb_row_bounds_2d(const DrawItem& it, std::uint32_t band,
                                                  std::uint32_t width);

// A soft additive disc of radius r at (sx, sy), falling off as
// (1 - d^2/r^2)^2, limited to rows y0..y1 of the band held in `pixels`.
void splat_additive_halo_band(std::span<Rgba8> pixels, std::uint32_t width, std::uint32_t y0,
                              std::uint32_t y1, float sx, float sy, float radius, Rgb8u rgb,
                              float intensity);

}  // namespace quilm
