// The orbit camera of the 3D view: a target, a yaw/pitch direction, a
// distance and a vertical field of view. It is a plain value; every
// operation derives its basis from the five fields, so a camera edited field
// by field can never hold a stale basis. The renderer, the pickers and the
// baked-animation rasterizer all project through `project`, so one rule
// places a particle on every picture.
#pragma once

#include <optional>

#include <glm/vec3.hpp>

namespace quilm {

struct ContinuumWorld3D;

struct ScreenPoint3D {
    float x = 0;      // px, right
    float y = 0;      // px, down
    float depth = 0;  // cm along the view direction
    float scale = 0;  // px per cm at that depth
};

struct Ray3D {
    glm::vec3 origin{0.0f};
    glm::vec3 dir{0.0f, 0.0f, -1.0f};  // unit
};

// Eye, forward, right and up of a camera, and the focal length of an image
// height; computed once per frame by the renderer.
struct CameraBasis3D {
    glm::vec3 eye{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float focal = 1.0f;  // px
};

// Points nearer the eye than this (cm) do not project.
inline constexpr float CAMERA_NEAR_CM = 0.5f;

struct Camera3D {
    glm::vec3 target{0.0f};  // cm
    float yaw = 0.0f;        // rad; 0 puts the eye on the +z side
    float pitch = 0.0f;      // rad; positive above the target
    float distance = 85.0f;  // cm
    float fov_deg = 50.0f;   // vertical

    CameraBasis3D basis(float height) const;

    // Screen position, depth and scale of a world point, or nothing when it
    // lies within CAMERA_NEAR_CM of the eye or behind it. Off-image points
    // are returned as they are.
    std::optional<ScreenPoint3D> project(glm::vec3 point, float width, float height) const;
    Ray3D ray_from_screen(float sx, float sy, float width, float height) const;
    // Where the pointer meets the staging plane z = z0, or, when that plane
    // is edge-on, behind the eye or too far, a plane through the target
    // facing the camera; never a point behind the eye.
    glm::vec3 screen_to_plane_z(float sx, float sy, float width, float height, float z0) const;
    // Frames the world's mass (detonation products ignored) by moving the
    // target and the distance; the view direction and the lens stay.
    void fit_world(const ContinuumWorld3D& world);
};

}  // namespace quilm
