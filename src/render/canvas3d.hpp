// The software render target of the 3D view and the records its renderer
// passes from staging to the band shaders. Solids are lit sphere impostors
// resolved by a depth buffer, detonation products are soft puffs blended
// over them. Each pixel also keeps which solid wrote it, so a tie in depth
// goes to the first particle whatever order the solids are shaded in; that
// lets a band shade its solids nearest first and skip, tile by tile, those
// already hidden. The canvas owns every buffer and keeps their storage from
// frame to frame, so a warm canvas renders without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "render/camera3d.hpp"
#include "render/colormap.hpp"
#include "render/pixel.hpp"

namespace quilm {

struct ContinuumWorld3D;

struct Render3DOptions {
    float cut_z = 0.0f;  // cm; the cutaway plane z = cut_z
    VisChannel channel = VisChannel::Material;
    bool show_starfield = true;
    bool show_grid = true;  // also gates the cut-plane outline
    bool cutaway = false;   // hide non-product particles with z > cut_z
};
static_assert(sizeof(Render3DOptions) == 8);

// One drawn particle as staging leaves it.
struct Staged3D {
    std::size_t row_min = 0, row_max = 0;  // rows the sprite touches
    float sx = 0, sy = 0;                  // centre, px
    float depth = 0;                       // cm along the view direction
    float radius_px = 0;
    float radius_world = 0;  // cm
    float reaction_age = 0;  // us
    std::uint32_t seed = 0;
    Rgb8u rgb{};
    std::uint8_t specular = 0;
    std::uint8_t emissive = 0;
    std::uint8_t cut_glow = 0;  // 0 or 190
    bool is_gas = false;
};

// What a band shader reads of a particle.
struct ShadeItem3D {
    float sx = 0, sy = 0;
    float depth = 0;
    float radius_px = 0;
    float radius_world = 0;
    float reaction_age = 0;
    std::uint32_t seed = 0;
    Rgb8u rgb{};
    std::uint8_t specular = 0;
    std::uint8_t emissive = 0;
    std::uint8_t cut_glow = 0;
};

// The first and last band a sprite touches.
struct BandRange3D {
    std::uint32_t first = 0, last = 0;
};

// Records of one staging chunk, by kind.
struct StageCount3D {
    std::size_t solids = 0, gas = 0;
};

// Rows per band of the 3D canvas.
inline constexpr std::size_t BAND_ROWS_3D = 32;
// Edge in pixels of the square tiles whose farthest depth the shaders track
// to skip hidden sprites; a band holds whole rows of tiles.
inline constexpr std::size_t DEPTH_TILE_3D = 16;
static_assert(BAND_ROWS_3D % DEPTH_TILE_3D == 0);
// The colour a freshly sized canvas holds before its first clear.
inline constexpr Rgba8 CANVAS3D_FILL{9, 12, 18, 255};

// Floor-grid line spacing (cm) at a camera distance: coarser as the camera
// backs away, so the grid keeps a readable density on screen.
float floor_grid_spacing(float camera_distance);

// One reference line of the 3D views in world space.
struct ReferenceLine3D {
    glm::vec3 a{0.0f}, b{0.0f};
    Rgba8 color{};
};

// The floor grid under the camera target (11 lines each way) and, with the
// cutaway on, the outline of the cut plane, in drawing order; nothing when
// the grid is off. Shared by the live and the baked 3D views so both draw
// the same reference frame.
struct ReferenceLines3D {
    std::array<ReferenceLine3D, 26> lines{};
    std::size_t count = 0;
};
ReferenceLines3D reference_lines_3d(const Camera3D& camera, const Render3DOptions& options);

// A one-pixel line from a to b (screen pixels) into a width x height image
// that only brightens (per-channel maximum, alpha made opaque). Lines with
// a non-finite end, of zero length or longer than 4096 pixels are skipped.
void draw_line_brighten(std::span<Rgba8> pixels, std::size_t width, std::size_t height, Rgba8 color,
                        glm::vec2 a, glm::vec2 b);

// The solids' pixels are shaded sixteen to a vector where the processor
// has AVX-512, eight where it has AVX2, else one at a time; every form
// gives the same image, depths and owners. Tests pin a width to compare
// them: 1, 8 or 16 takes the widest form the processor runs up to that
// width, 0 the widest of all; shading_width_3d is the width in use.
void pin_shading_width_3d(unsigned width);
unsigned shading_width_3d();

struct PixelCanvas3D {
    std::vector<Rgba8> pixels;  // width x height, row 0 at the top
    std::vector<float> depth;   // nearest solid surface, cm; +inf where none
    std::vector<Staged3D> staged;
    std::vector<ShadeItem3D> solid_items;
    std::vector<ShadeItem3D> gas_items;
    // Per band, the items whose sprites touch it, in particle order.
    std::vector<std::vector<std::uint32_t>> band_solid;
    std::vector<std::vector<std::uint32_t>> band_gas;
    std::size_t width = 0, height = 0;
    // Staging output per fixed chunk of particles, so parallel staging can
    // be gathered in particle order whatever the worker count.
    std::vector<std::vector<Staged3D>> stage_chunks;
    std::vector<StageCount3D> stage_counts;  // per chunk, then its first slots
    // Per solid and gas item: the bands its sprite touches.
    std::vector<BandRange3D> solid_bands;
    std::vector<BandRange3D> gas_bands;
    // Per band: its solids keyed by nearest point, then item, for sorting.
    std::vector<std::vector<std::uint64_t>> band_order;
    std::vector<std::uint32_t> owner;  // solid item that set each depth
    // Per tile: an upper bound of its pixels' depth, exact unless the
    // tile's flag says it was drawn into since.
    std::vector<float> tile_far;
    std::vector<std::uint8_t> tile_stale;
    std::size_t tiles_x = 0;

    // Draws one complete frame; width and height must both be at least 1.
    void render(const ContinuumWorld3D& world, const Camera3D& camera, std::size_t width,
                std::size_t height, Render3DOptions options);
    // A one-pixel line that only brightens (per-channel maximum) and leaves
    // the depth buffer alone: reference lines behind everything.
    void draw_line_bg(std::uint32_t color, float x0, float y0, float x1, float y1);
};

}  // namespace quilm
