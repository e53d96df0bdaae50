// Baked animations: frames of particles reduced to what drawing needs, a
// position and one 32-bit word of colour and style, 16 bytes a particle.
// The record is laid out byte for byte as the replay file stores it, so a
// frame can be written and read as one block. Colours are fixed when a frame
// is taken (in the channel of the animation), which is what lets playback,
// scrubbing and exports run with no solver at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/colormap.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Bits 24-27 of BakedParticle::packed.
inline constexpr std::uint32_t BAKED_REACTED = 1u << 24;  // detonation products, drawn as gas
inline constexpr std::uint32_t BAKED_GLOW = 1u << 25;
inline constexpr std::uint32_t BAKED_METAL = 1u << 26;
inline constexpr std::uint32_t BAKED_MOLTEN = 1u << 27;
inline constexpr int BAKED_SIZE_SHIFT = 28;
inline constexpr std::uint32_t BAKED_RGB_MASK = 0x00FFFFFFu;

// Materials that draw as metal, one bit per id (tested at id mod 64).
inline constexpr std::uint64_t METAL_MATERIAL_MASK = 0x0C003E0Full;

struct BakedParticle {
    float x = 0;  // cm
    float y = 0;
    float z = 0;  // 0 in 2D frames
    // Red bits 0-7, green 8-15, blue 16-23, the flags above in 24-27 and the
    // size class in 28-31 (sprite radius 0.75 + 0.2 * class, in dx).
    std::uint32_t packed = 0;

    constexpr std::uint32_t rgb() const { return packed & BAKED_RGB_MASK; }
    constexpr std::uint32_t flags() const { return (packed >> 24) & 0xFu; }
    constexpr std::uint32_t size_class() const { return packed >> BAKED_SIZE_SHIFT; }
    constexpr bool reacted() const { return (packed & BAKED_REACTED) != 0; }
    constexpr bool glow() const { return (packed & BAKED_GLOW) != 0; }
    constexpr bool metal() const { return (packed & BAKED_METAL) != 0; }
    constexpr bool molten() const { return (packed & BAKED_MOLTEN) != 0; }
};
static_assert(sizeof(BakedParticle) == 16);
static_assert(offsetof(BakedParticle, packed) == 12);

struct BakedFrame {
    std::vector<BakedParticle> particles;
    float time_us = 0;  // world time when the frame was taken
};

struct BakedAnimation {
    std::string name;  // title of the preset the run came from
    std::vector<BakedFrame> frames;
    float dx = 0;  // cm, particle spacing of the recorded world
    std::uint16_t fps = 30;
    bool is_3d = false;
    VisChannel channel = VisChannel::Material;

    // Append one frame of the world's finite particles, coloured in
    // `channel`; the frame is appended even when it holds no particle.
    void push_from_world_2d(const ContinuumWorld& world);
    void push_from_world_3d(const ContinuumWorld3D& world);

    // Particles over all frames, and their size in bytes as MB.
    std::size_t particle_total() const;
    float megabytes() const;
};

// The packed style word of one particle, for callers that pack alone.
std::uint32_t pack_particle_2d(const ContinuumWorld& world, std::size_t i, VisChannel channel);
std::uint32_t pack_particle_3d(const ContinuumWorld3D& world, std::size_t i, VisChannel channel);

}  // namespace quilm
