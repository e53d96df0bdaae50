// The held live tools (matter brush, void eraser, thermal laser, gravity
// vortex) as plain functions over one world: each applies one GUI frame's
// worth of its effect and returns what the view needs to draw. They know
// nothing of the application object, so a test or a benchmark drives them
// on a bare world; QuillmereApp::apply_live_tool_continuous(_3d) picks the
// tool from the stroke in progress, commits a scrubbed timeline first and
// carries the eraser's index map to the gauges and pins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/materials.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// The brush fills a world up to these counts and no further.
inline constexpr std::size_t BRUSH_CAP_2D = 190000;
inline constexpr std::size_t BRUSH_CAP_3D = 131072;

// Scales the laser and the vortex by the frame time (s), so a held tool
// acts at about the same rate at any frame rate, up to 30 ms frames.
float live_tool_frame_factor(float frame_dt);

struct BrushSettings {
    float radius = 3.5f;  // cm
    MaterialId material{1};
    float temperature_k = 293.0f;
};

// Fills the free lattice sites within the radius of `center` with new
// particles of body `body`: a hexagonal lattice in 2D, a cubic one in 3D,
// both fixed to the world origin so strokes line up. Returns the particles
// added.
std::size_t apply_brush_2d(ContinuumWorld& w, glm::vec2 center, const BrushSettings& s,
                           std::uint16_t body);
std::size_t apply_brush_3d(ContinuumWorld3D& w, glm::vec3 center, const BrushSettings& s,
                           std::uint16_t body);

// Removes every particle within the eraser radius of `center`. Returns the
// old-to-new index map (NO_INDEX for a removed particle), or nothing when
// no particle was removed.
std::optional<std::vector<std::uint32_t>> apply_eraser_2d(ContinuumWorld& w, glm::vec2 center,
                                                          float brush_radius);
std::optional<std::vector<std::uint32_t>> apply_eraser_3d(ContinuumWorld3D& w, glm::vec3 center,
                                                          float brush_radius);

struct LaserSettings {
    float power = 2.5f;
    float angle_deg = -25.0f;      // 2D beam direction
    float brush_radius = 3.5f;     // sets the beam width
    float frame_factor = 0.0288f;  // live_tool_frame_factor of the frame
};

// Heats the matter the beam meets first and a short depth behind it.
// Returns the beam to draw: start and end.
std::pair<glm::vec2, glm::vec2> apply_laser_2d(ContinuumWorld& w, glm::vec2 cursor,
                                               const LaserSettings& s);
std::pair<glm::vec3, glm::vec3> apply_laser_3d(ContinuumWorld3D& w, glm::vec3 point,
                                               glm::vec3 ray_origin, glm::vec3 ray_dir,
                                               const LaserSettings& s);

struct VortexSettings {
    float strength = 0.22f;
    float swirl = 0.14f;
    bool repel = false;
    float frame_factor = 0.0288f;
};

void apply_vortex_2d(ContinuumWorld& w, glm::vec2 center, const VortexSettings& s);
// `axis` is the swirl axis (the camera's forward direction); one that
// cannot be normalised gives no swirl.
void apply_vortex_3d(ContinuumWorld3D& w, glm::vec3 center, glm::vec3 axis,
                     const VortexSettings& s);

}  // namespace quilm
