// Helpers shared by the editor tests: designs with a few painted cells and
// the cells a design holds, as sets a failing check can print.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "editor/blueprint_editor.hpp"
#include "scene/blueprint.hpp"

namespace quilm::test {

using CellSet = std::set<std::pair<int, int>>;

// Every cell of the design holding `m`.
inline CellSet cells_with(const PixelBlueprint& bp, MaterialId m) {
    CellSet out;
    for (std::size_t y = 0; y < bp.height; ++y) {
        for (std::size_t x = 0; x < bp.width; ++x) {
            if (bp.cells[y * bp.width + x] == m)
                out.emplace(static_cast<int>(x), static_cast<int>(y));
        }
    }
    return out;
}

// Every non-empty cell.
inline CellSet filled_cells(const PixelBlueprint& bp) {
    CellSet out;
    for (std::size_t y = 0; y < bp.height; ++y) {
        for (std::size_t x = 0; x < bp.width; ++x) {
            if (bp.cells[y * bp.width + x] != blueprint_cell_empty)
                out.emplace(static_cast<int>(x), static_cast<int>(y));
        }
    }
    return out;
}

inline PixelBlueprint design_with(std::size_t w, std::size_t h, const CellSet& cells,
                                  std::uint8_t material = mat::RHA, const char* name = "t") {
    PixelBlueprint bp = PixelBlueprint::new_empty(name, w, h);
    for (auto [x, y] : cells) bp.set(x, y, MaterialId{material});
    return bp;
}

// A design distinguishable by `k`: one cell at (k % w, k / w).
inline PixelBlueprint numbered(int k, std::size_t w = 16, std::size_t h = 16) {
    return design_with(w, h, {{k % static_cast<int>(w), k / static_cast<int>(w)}});
}

}  // namespace quilm::test
