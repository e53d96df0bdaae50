// The pointer gesture in progress over the 2D or 3D view. It is one tagged
// value because at most one gesture runs at a time, and the commands that
// change the scene or the run mode end whatever gesture was running by
// making it absent. The variant index is the gesture's code, shared by both
// views, so the order below is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include <glm/vec2.hpp>

#include "app/app_types.hpp"

namespace quilm {

namespace gesture {
struct DragTarget {
    std::size_t index = 0;
    glm::vec2 grab_offset{0.0f};  // body centre minus cursor at the press, cm
    friend bool operator==(const DragTarget&, const DragTarget&) = default;
};
struct DragProjectile {
    std::size_t index = 0;
    glm::vec2 grab_offset{0.0f};
    friend bool operator==(const DragProjectile&, const DragProjectile&) = default;
};
struct DragArrowTip {
    std::uint8_t kind = 0;  // 0 target, 1 projectile
    std::size_t index = 0;
    friend bool operator==(const DragArrowTip&, const DragArrowTip&) = default;
};
struct CreateTarget {
    glm::vec2 start{0.0f};
    CreateShape shape = CreateShape::Rect;
    friend bool operator==(const CreateTarget&, const CreateTarget&) = default;
};
struct Sling {
    glm::vec2 start{0.0f};
    // Started on the staged scene: its launch adds a projectile to the
    // scene, so it must not outlive staging. A live sling fires into the
    // running world instead.
    bool staged = false;
    friend bool operator==(const Sling&, const Sling&) = default;
};
struct Sling3D {
    glm::vec2 start{0.0f};  // on the 3D pick plane
    float z = 0.0f;         // that plane's height, cm
    friend bool operator==(const Sling3D&, const Sling3D&) = default;
};
struct Caliper {
    glm::vec2 start{0.0f};
    friend bool operator==(const Caliper&, const Caliper&) = default;
};
struct Pan {
    friend bool operator==(const Pan&, const Pan&) = default;
};
struct Orbit3D {
    friend bool operator==(const Orbit3D&, const Orbit3D&) = default;
};
struct Pan3D {
    friend bool operator==(const Pan3D&, const Pan3D&) = default;
};
struct BrushStroke {
    std::uint16_t body_id = 0;
    friend bool operator==(const BrushStroke&, const BrushStroke&) = default;
};
struct EraseStroke {
    friend bool operator==(const EraseStroke&, const EraseStroke&) = default;
};
struct LaserBeam {
    friend bool operator==(const LaserBeam&, const LaserBeam&) = default;
};
struct VortexDrag {
    bool repel = false;
    friend bool operator==(const VortexDrag&, const VortexDrag&) = default;
};
}  // namespace gesture

using CanvasInteraction =
    std::variant<gesture::DragTarget, gesture::DragProjectile, gesture::DragArrowTip,
                 gesture::CreateTarget, gesture::Sling, gesture::Sling3D, gesture::Caliper,
                 gesture::Pan, gesture::Orbit3D, gesture::Pan3D, gesture::BrushStroke,
                 gesture::EraseStroke, gesture::LaserBeam, gesture::VortexDrag>;

}  // namespace quilm
