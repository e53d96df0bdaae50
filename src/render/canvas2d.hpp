// The software render target of the 2D view and the records its render pass
// hands from staging to the band compositor. The canvas owns every buffer
// and keeps their capacity from frame to frame, so a warm canvas renders
// without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "render/colormap.hpp"
#include "render/pixel.hpp"

namespace quilm {

struct ContinuumWorld;

struct Camera2D {
    glm::vec2 pan{0.0f, 0.0f};  // world point (cm) at the canvas centre
    float zoom = 12.5f;         // pixels per cm
};

// Rows per band: the unit of binning and of parallel compositing.
inline constexpr std::uint32_t BAND_ROWS = 32;

struct StarDot {
    std::int16_t x = 0;
    std::int16_t y = 0;
    Rgba8 color{};
    std::uint8_t bright = 0;  // also lights the pixel to its right
};

// One particle sprite. Several fields mean one thing for solids and another
// for gas, to keep the record small for the compositor's cache.
struct DrawItem {
    float sx = 0, sy = 0;              // centre, px
    float trail_dx = 0, trail_dy = 0;  // streak from the centre backwards; 0 for gas
    float radius = 0;                  // px
    float angle_or_age = 0;            // solid: angle (rad); gas: reaction age (us, >= 0)
    std::uint32_t seed = 0;
    float damage_or_density = 0;      // solid: damage 0..1; gas: rho / rho_ref, 0.045..2.4
    float glow_radius = 0;            // px, 0 without glow
    std::int16_t shade_or_temp = 0;   // solid: facet shade 13 or 20; gas: temperature / 10
    std::uint8_t template_index = 0;  // solid: crumb 0..127
    std::uint8_t heat = 0;            // solid: incandescence 0..255
    Rgb8u rgb{};
    std::uint8_t is_gas = 0;
    std::uint8_t material = 0;
};

// Layers, drawn in this order within a band.
inline constexpr std::uint8_t LAYER_RESTING = 0;
inline constexpr std::uint8_t LAYER_GAS = 1;
inline constexpr std::uint8_t LAYER_MOVING = 2;
inline constexpr std::uint8_t LAYER_GAS_HALO = 3;

// Draw-list entry: item index in bits 0..27, layer in bits 28..31, so a plain
// unsigned sort orders a band by layer, then by particle.
inline constexpr std::uint32_t DRAW_INDEX_MASK = 0x0FFFFFFFu;
constexpr std::uint32_t draw_entry(std::uint32_t index, std::uint32_t layer) {
    return index | (layer << 28);
}

// Columns lo..hi (inclusive, held within the canvas) that hold every pixel a
// draw item can touch, whatever its layer: the coarse test of column tiles.
struct ItemColumns {
    std::int32_t lo = 0, hi = -1;
};

struct StagedDraw {
    std::uint32_t has_halo = 0;  // a separate additive halo (gas only)
    std::uint32_t halo_y0 = 0, halo_y1 = 0;
    DrawItem item{};
    std::uint32_t y0 = 0, y1 = 0;  // rows the sprite touches
    std::uint8_t layer = 0;
};

// What staging needs besides the world: the frame's fixed parameters.
struct StageParams {
    Camera2D camera{};
    std::uint32_t width = 0, height = 0;
    VisChannel channel = VisChannel::Material;
    float r = 0;       // nominal particle radius, px
    float margin = 0;  // off-canvas distance still staged, px
};

StageParams stage_params(const ContinuumWorld& world, const Camera2D& camera, std::uint32_t width,
                         std::uint32_t height, VisChannel channel);

// The screen sprite of particle i, or nothing when it is off the canvas or
// not drawable.
std::optional<StagedDraw> stage_particle(const ContinuumWorld& world, std::size_t i,
                                         const StageParams& p);

struct PixelCanvas {
    std::vector<Rgba8> pixels;  // width x height, row 0 at the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<StagedDraw> staged;
    std::vector<DrawItem> draw_items;
    std::vector<std::vector<std::uint32_t>> band_items;
    std::vector<std::vector<StarDot>> band_stars;
    std::vector<std::pair<std::uint32_t, Rgba8>> grid_x_lines;  // columns
    std::vector<std::pair<std::uint32_t, Rgba8>> grid_y_lines;  // rows
    // Per-chunk staging output of large worlds, kept for its capacity.
    std::vector<std::vector<StagedDraw>> stage_chunks;
    // One cover mark per pixel, scratch of the band compositor.
    std::vector<std::uint32_t> cover;
    // Per draw item, the columns it can touch (see ItemColumns).
    std::vector<ItemColumns> item_columns;
    // Binning scratch: per staging chunk, band and layer, the number of
    // draw-list entries and then their first slot.
    std::vector<std::uint32_t> bin_slots;

    // Renders the world into `pixels` at width x height (both at least 1).
    // With motion_trails and an unchanged size the previous image fades
    // under the new one instead of being cleared.
    void render_with_opts(const ContinuumWorld& world, const Camera2D& camera, std::uint32_t width,
                          std::uint32_t height, VisChannel channel, bool motion_trails,
                          bool show_starfield);
};

// Number of bands of an image height.
constexpr std::uint32_t band_count(std::uint32_t height) {
    return (height + BAND_ROWS - 1) / BAND_ROWS;
}

// The backdrop steps of a frame, exposed so their rules can be checked alone.
// Keeps the pixel content when the size is unchanged; new pixels are background.
// Returns whether the size was unchanged.
bool resize_canvas(PixelCanvas& c, std::uint32_t width, std::uint32_t height);
void fade_pixels(std::vector<Rgba8>& pixels);
void build_grid_lines(PixelCanvas& c, const Camera2D& camera);
void build_stars(PixelCanvas& c, const Camera2D& camera);

}  // namespace quilm
