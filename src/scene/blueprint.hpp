// Pixel blueprints: a named grid of material cells that the editor paints,
// the built-in designs are drawn into, and the spawners turn into bodies.
// Coordinates are signed so that a stroke may start, end or spread beyond
// the grid; every write outside is dropped and every read outside is empty,
// which lets the painting primitives stay free of edge cases. All painting
// funnels through set_sym so the mirror modes and the clipping behave the
// same for every primitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "scene/spawn_limits.hpp"
#include "sim/materials.hpp"

namespace quilm {

struct ContinuumWorld;

// The one value a cell without material holds.
inline constexpr MaterialId blueprint_cell_empty{MaterialId::NONE};

// A drawn cell's size in the world, whatever the particle spacing: one
// column is 0.35 cm wide and rows stand 0.35 x sqrt(3)/2 cm apart, odd rows
// shifted half a column, so a design has one size at every resolution.
inline constexpr float BLUEPRINT_CELL_CM = 0.35f;
inline constexpr float BLUEPRINT_ROW_CM = 0.30310887f;

// Mirror images written with each painted cell.
enum class SymmetryMode : std::uint8_t {
    None = 0,
    TopBottom = 1,  // also (x, height - 1 - y)
    LeftRight = 2,  // also (width - 1 - x, y)
    Both = 3,       // all three images
};

// Smallest box of occupied cells, corners included.
struct CellBounds {
    std::size_t min_x, min_y, max_x, max_y;
    friend bool operator==(const CellBounds&, const CellBounds&) = default;
};

struct PixelBlueprint {
    static constexpr std::size_t MIN_SIDE = 8;
    static constexpr std::size_t MAX_SIDE = 320;

    std::string name;
    // Row-major, row 0 on top: cell (x, y) is cells[y * width + x]. Holds
    // width * height elements when made here or read from a file, but a
    // design is a plain value and may be built short: readers go through
    // get() or grid_cells(), which count the cells a short list lacks as
    // empty and ignore entries past the grid.
    std::vector<MaterialId> cells = std::vector<MaterialId>(MIN_SIDE * MIN_SIDE);
    std::size_t width = MIN_SIDE;
    std::size_t height = MIN_SIDE;

    friend bool operator==(const PixelBlueprint&, const PixelBlueprint&) = default;

    // An all-empty grid; each side is clamped to MIN_SIDE..MAX_SIDE.
    static PixelBlueprint new_empty(std::string name, std::size_t width, std::size_t height);

    // Empty outside the grid and past the end of a short list. Inline: the
    // proxies and spawners read every cell of a design through them.
    MaterialId get(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0) return blueprint_cell_empty;
        return cell(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    }
    MaterialId cell(std::size_t x, std::size_t y) const {
        if (x >= width || y >= height) return blueprint_cell_empty;
        const std::size_t at = y * width + x;
        return at < cells.size() ? cells[at] : blueprint_cell_empty;
    }
    // The entries that are cells of the grid, in row-major order.
    std::span<const MaterialId> grid_cells() const;
    // Makes the list exactly width * height long (missing cells empty), so
    // code that writes through indices may do so; writes call it themselves.
    void complete_grid();
    void set(std::int32_t x, std::int32_t y, MaterialId material);
    // (x, y) and its mirror images, each clipped on its own.
    void set_sym(std::int32_t x, std::int32_t y, MaterialId material, SymmetryMode symmetry);
    // Both ends included; a radius above 0 stamps a disc at every step.
    void paint_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    std::int32_t radius, MaterialId material, SymmetryMode symmetry);
    // Inscribed in the box with corners (x0, y0) and (x1, y1) in any order;
    // hollow ellipses too thin to hold a ring are drawn filled.
    void paint_ellipse(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       bool filled, std::int32_t thickness, MaterialId material,
                       SymmetryMode symmetry);
    // Absent when every cell is empty. Cells a short list lacks count as
    // empty.
    std::optional<CellBounds> occupied_bounds() const;

    // The "QUILM_BP_V1" text (blueprint_text.cpp). Line breaks in the name
    // are written as blanks so the text always reads back.
    std::string serialize_text() const;
    // Nothing when the header does not read (or the blueprint cannot be
    // held in memory); cell problems never fail.
    static std::optional<PixelBlueprint> deserialize_text(std::string_view text);
    // The cells deserialize_text would allocate for the text (its clamped
    // size), read from the header alone; nothing when the header does not
    // read. Lets a reader bound what a file may make it allocate first.
    static std::optional<std::size_t> text_cell_count(std::string_view text);
    // The same two for a text given as its lines, so a scene file can hand
    // over the drawing it embeds without copying it out. Lines past the
    // header and the grid's rows are never looked at.
    static std::optional<PixelBlueprint> deserialize_lines(std::span<const std::string_view> lines);
    static std::optional<std::size_t> lines_cell_count(std::span<const std::string_view> lines);

    // One body of particles in a 2D world, the occupied box centred on pos and
    // turned by angle (radians), the design at its own cell size on the
    // world's lattice; an all-empty grid places nothing (spawn_blueprint.cpp).
    [[nodiscard]] SpawnResult spawn_into(ContinuumWorld& world, glm::vec2 pos, float angle,
                                         glm::vec2 vel, float temperature,
                                         std::size_t particle_limit = MAX_WORLD_PARTICLES) const;
};

}  // namespace quilm
