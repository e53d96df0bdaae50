// The renderer of baked frames: turns one frame of packed particles into an
// RGBA image with no access to the physics, for baked playback and the
// video export. Colours were fixed when the frame was taken, so a sprite
// here is only a position, a size class, a colour and four flag bits.
//
// Both views (2D and 3D) share this record: the pixel and depth buffers and
// the per-frame scratch lists live in the canvas and keep their capacity
// between frames. A frame is staged in particle order, binned into bands of
// 32 rows and rasterised one band per task; bands own disjoint rows, and
// every list keeps particle order, so the image is the same bit for bit on
// any number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "record/baked.hpp"
#include "render/camera3d.hpp"
#include "render/canvas2d.hpp"
#include "render/canvas3d.hpp"
#include "render/pixel.hpp"

namespace quilm {

// Images smaller than this a side are drawn at this size.
inline constexpr std::size_t BAKED_MIN_SIDE = 64;
inline constexpr std::size_t BAKED_BAND_ROWS = 32;
// What a freshly sized canvas holds before its first frame.
inline constexpr Rgba8 BAKED_FILL{9, 12, 18, 255};

// Sprite radius caps, px: a close zoom must not let one particle cost a
// large part of the frame.
inline constexpr float BAKED_SOLID_CAP_2D = 42.0f;
inline constexpr float BAKED_GAS_CAP_2D = 56.0f;
inline constexpr float BAKED_SOLID_CAP_3D = 36.0f;
inline constexpr float BAKED_GAS_CAP_3D = 52.0f;

// One sprite as the band rasteriser reads it.
struct BakedDrawItem {
    float screen_x = 0, screen_y = 0;  // centre, px, y down
    float depth = 0;                   // cm along the view direction (3D), 0 in 2D
    float radius = 0;                  // px
    float world_radius = 0;            // cm (3D)
    std::uint32_t seed = 0;            // noise offset of a gas puff
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t shine = 0;     // specular strength (3D)
    std::uint8_t halo = 0;      // self-glow strength (3D)
    std::uint8_t cut_face = 0;  // cut-plane tint strength (3D)
    bool is_gas = false;
    bool glow = false;  // glowing gas adds light instead of blending
};

// One visible particle: its sprite and the rows it touches.
struct BakedStaged {
    std::size_t row_first = 0, row_last = 0;  // within 0..height-1
    BakedDrawItem item;
};

struct BakedCanvas {
    std::vector<Rgba8> pixels;  // width x height, row 0 at the top
    std::vector<float> depth;   // nearest sphere surface drawn, cm (3D only)
    std::vector<BakedStaged> staged;
    std::vector<BakedDrawItem> solid_items;
    std::vector<BakedDrawItem> plume_items;
    // Per band, indices into solid_items / plume_items, in particle order.
    std::vector<std::vector<std::uint32_t>> solid_bands;
    std::vector<std::vector<std::uint32_t>> plume_bands;
    std::size_t width = 0, height = 0;
    // Staging output per fixed chunk of particles, gathered in chunk order.
    std::vector<std::vector<BakedStaged>> stage_chunks;
    // Farthest depth per 8 x 8 tile of each raster strip and whether it is
    // out of date (3D): the occlusion test of the band pass.
    std::vector<float> tile_farthest;
    std::vector<std::uint8_t> tile_stale;
    // Per band, the sort keys of its solids (3D).
    std::vector<std::vector<std::uint64_t>> sort_keys;
    // The vertical grid lines of a 2D frame: column and colour, in drawing
    // order.
    std::vector<std::pair<std::size_t, Rgba8>> grid_columns;

    // Sizes the buffers for a w x h frame (new pixels BAKED_FILL, new depth
    // +inf) and empties the scratch lists; returns the number of bands.
    std::size_t prepare_buffers(std::size_t w, std::size_t h);

    // A 2D frame: grid, optional parallax stars, shaded discs for solids
    // and noisy puffs for detonation products. `dx` is the animation's
    // particle spacing in cm. Sizes below BAKED_MIN_SIDE are raised to it.
    void render_2d(std::span<const BakedParticle> particles, const Camera2D& camera,
                   std::size_t width, std::size_t height, float dx, bool show_starfield);

    // A 3D frame: graded backdrop, optional star sphere, floor grid and
    // cut-plane outline, lit sphere impostors resolved by depth and gas
    // puffs hidden behind nearer spheres. `options.channel` plays no part:
    // the colours are baked in.
    void render_3d(std::span<const BakedParticle> particles, const Camera3D& camera,
                   std::size_t width, std::size_t height, float dx, const Render3DOptions& options);

    // A line that only brightens the image and ignores depth.
    void draw_line_bg(glm::vec2 a, glm::vec2 b, Rgba8 color);
};

}  // namespace quilm
