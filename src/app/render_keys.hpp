// What each central view last rendered. A view redraws only when the key of
// the current state differs from the one it kept, so clearing a key is how
// a command asks for a fresh picture without knowing how the view draws.
// Floats compare by bit pattern: a camera moved by one ulp is a new
// picture, and a NaN still matches the same NaN instead of redrawing every
// frame.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace quilm {

namespace render_key_detail {
inline bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
inline bool same_bits(glm::vec2 a, glm::vec2 b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y);
}
inline bool same_bits(glm::vec3 a, glm::vec3 b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}
}  // namespace render_key_detail

struct RenderKey2D {
    std::uint64_t world_id = 0;
    std::uint64_t revision = 0;
    std::size_t particle_count = 0;
    std::size_t width = 0, height = 0;  // px
    glm::vec2 pan{0.0f};
    float zoom = 0.0f;
    std::uint8_t channel = 0;
    bool motion_trails = false;
    bool show_starfield = false;

    friend bool operator==(const RenderKey2D& a, const RenderKey2D& b) {
        using render_key_detail::same_bits;
        return a.world_id == b.world_id && a.revision == b.revision &&
               a.particle_count == b.particle_count && a.width == b.width && a.height == b.height &&
               same_bits(a.pan, b.pan) && same_bits(a.zoom, b.zoom) && a.channel == b.channel &&
               a.motion_trails == b.motion_trails && a.show_starfield == b.show_starfield;
    }
};

struct RenderKey3D {
    std::uint64_t world_id = 0;
    std::uint64_t revision = 0;
    std::size_t particle_count = 0;
    std::size_t width = 0, height = 0;  // px
    glm::vec3 target{0.0f};
    float yaw = 0.0f, pitch = 0.0f, distance = 0.0f;
    float cut_z = 0.0f;
    std::uint8_t channel = 0;
    bool show_starfield = false, show_grid = false, cutaway = false;

    friend bool operator==(const RenderKey3D& a, const RenderKey3D& b) {
        using render_key_detail::same_bits;
        return a.world_id == b.world_id && a.revision == b.revision &&
               a.particle_count == b.particle_count && a.width == b.width && a.height == b.height &&
               same_bits(a.target, b.target) && same_bits(a.yaw, b.yaw) &&
               same_bits(a.pitch, b.pitch) && same_bits(a.distance, b.distance) &&
               same_bits(a.cut_z, b.cut_z) && a.channel == b.channel &&
               a.show_starfield == b.show_starfield && a.show_grid == b.show_grid &&
               a.cutaway == b.cutaway;
    }
};

struct RenderKeyBaked {
    std::uint64_t generation = 0;
    std::size_t frame = 0;
    std::size_t width = 0, height = 0;  // px
    // 3D: target x, y, z, yaw, pitch, distance; 2D: pan x, pan y, zoom, 0, 0, 0.
    float camera[6] = {};
    float cut_plane_z = 0.0f;
    bool is_3d = false, starfield = false, grid = false, cutaway = false;

    friend bool operator==(const RenderKeyBaked& a, const RenderKeyBaked& b) {
        using render_key_detail::same_bits;
        for (int k = 0; k < 6; ++k)
            if (!same_bits(a.camera[k], b.camera[k])) return false;
        return a.generation == b.generation && a.frame == b.frame && a.width == b.width &&
               a.height == b.height && same_bits(a.cut_plane_z, b.cut_plane_z) &&
               a.is_3d == b.is_3d && a.starfield == b.starfield && a.grid == b.grid &&
               a.cutaway == b.cutaway;
    }
};

}  // namespace quilm
