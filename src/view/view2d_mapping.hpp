// Where the 2D world lies on the screen: the one mapping between world
// centimetres (y up) and canvas points (y down) that the pointer, the
// picture and every overlay share, so a mark drawn over a body and a press
// on it always agree. A canvas smaller than 64 points a side maps as if it
// were 64, so a collapsed panel never divides by a vanishing size.
#pragma once

#include <algorithm>

#include <glm/vec2.hpp>

#include "render/canvas2d.hpp"

namespace quilm {

inline constexpr float VIEW_MIN_SIDE = 64.0f;  // points

struct ViewMapping2D {
    glm::vec2 rect_min{0.0f};       // canvas top-left, points
    glm::vec2 size{VIEW_MIN_SIDE};  // w, h: the canvas size, each at least 64
    Camera2D camera;

    glm::vec2 to_screen(glm::vec2 world) const {
        return {rect_min.x + size.x * 0.5f + (world.x - camera.pan.x) * camera.zoom,
                rect_min.y + size.y * 0.5f - (world.y - camera.pan.y) * camera.zoom};
    }
    glm::vec2 to_world(glm::vec2 screen) const {
        return {camera.pan.x + (screen.x - rect_min.x - size.x * 0.5f) / camera.zoom,
                camera.pan.y - (screen.y - rect_min.y - size.y * 0.5f) / camera.zoom};
    }
};

inline ViewMapping2D view_mapping_2d(glm::vec2 rect_min, glm::vec2 rect_max,
                                     const Camera2D& camera) {
    return {rect_min,
            {std::max(rect_max.x - rect_min.x, VIEW_MIN_SIDE),
             std::max(rect_max.y - rect_min.y, VIEW_MIN_SIDE)},
            camera};
}

}  // namespace quilm
