// The drawing steps the built-in designs are written in, on top of the
// blueprint's own primitives. A pen carries the grid and the one symmetry
// mode a design is drawn with, so a design reads as a list of strokes with
// inclusive cell boxes, the way it is laid out on paper.
#pragma once

#include <cstdint>

#include "scene/blueprint.hpp"

namespace quilm::design_strokes {

inline constexpr std::uint8_t EMPTY = MaterialId::NONE;

struct Pen {
    PixelBlueprint& bp;
    SymmetryMode symmetry;

    void put(std::int32_t x, std::int32_t y, std::uint8_t m) {
        bp.set_sym(x, y, MaterialId{m}, symmetry);
    }

    void fill(std::int32_t xa, std::int32_t xb, std::int32_t ya, std::int32_t yb, std::uint8_t m) {
        for (std::int32_t y = ya; y <= yb; ++y)
            for (std::int32_t x = xa; x <= xb; ++x) put(x, y, m);
    }

    // The border of the box: top and bottom rows in full, the side columns between.
    void frame(std::int32_t xa, std::int32_t xb, std::int32_t ya, std::int32_t yb, std::uint8_t m) {
        for (std::int32_t y = ya; y <= yb; ++y) {
            if (y == ya || y == yb) {
                for (std::int32_t x = xa; x <= xb; ++x) put(x, y, m);
            } else {
                put(xa, y, m);
                put(xb, y, m);
            }
        }
    }

    void line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::int32_t radius, std::uint8_t m) {
        bp.paint_line(x0, y0, x1, y1, radius, MaterialId{m}, symmetry);
    }

    void ellipse(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, bool filled,
                 std::int32_t thickness, std::uint8_t m) {
        bp.paint_ellipse(x0, y0, x1, y1, filled, thickness, MaterialId{m}, symmetry);
    }

    // Columns xa..xb each get the run centre - k .. centre + k, the
    // half-height k going linearly from k_first to k_last, rounded half away
    // from zero. The rounding is done on exact integers because several
    // columns land exactly on a half, where a float quotient could fall
    // either side.
    void wedge(std::int32_t xa, std::int32_t xb, std::int32_t centre, std::int32_t k_first,
               std::int32_t k_last, std::uint8_t m) {
        const std::int64_t span = xb - xa;
        for (std::int32_t x = xa; x <= xb; ++x) {
            std::int64_t k = k_first;
            if (span > 0) {
                const std::int64_t num =
                    std::int64_t{k_first} * span + std::int64_t{k_last - k_first} * (x - xa);
                k = num >= 0 ? (2 * num + span) / (2 * span) : -((-2 * num + span) / (2 * span));
            }
            for (std::int64_t y = centre - k; y <= centre + k; ++y)
                put(x, static_cast<std::int32_t>(y), m);
        }
    }
};

}  // namespace quilm::design_strokes
