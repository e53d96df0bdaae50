// Baked frames for the canvas tests: single hand-placed particles, and
// whole frames packed from real worlds (the hand-built 2D impact scene and
// a 3D preset a few microseconds after launch).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/hash.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

#include "record/baked.hpp"
#include "render/pixel.hpp"
#include "render/scene_world.hpp"
#include "scene/build_world3d.hpp"
#include "scene/scenarios.hpp"

namespace quilm::testing {

// The defaults give a light grey particle of size class 1 at the origin with no flags, so a test
// spells out just the fields it is about.
struct Sprite {
    float x = 0, y = 0, z = 0;
    Rgb8u rgb{200, 200, 200};
    std::uint32_t flags = 0;  // BAKED_* bits
    std::uint32_t size_class = 1;
};

inline BakedParticle baked_particle(const Sprite& s) {
    BakedParticle p;
    p.x = s.x;
    p.y = s.y;
    p.z = s.z;
    // Colour fills bits 0-23, flags 24-27 and the size class 28-31. Colour {200, 30, 30} with
    // class 15 and no flags packs to 0xF01E1EC8. Nothing is masked, so a class above 15 loses its
    // high bits and a stray flag bit would alter the colour or the class.
    p.packed = std::uint32_t{s.rgb.r} | (std::uint32_t{s.rgb.g} << 8) |
               (std::uint32_t{s.rgb.b} << 16) | s.flags | (s.size_class << BAKED_SIZE_SHIFT);
    return p;
}

// Keeps the order given, which tests rely on when they index staged particles or need a puff to
// keep its noise.
inline std::vector<BakedParticle> frame_of(std::initializer_list<Sprite> sprites) {
    std::vector<BakedParticle> out;
    for (const Sprite& s : sprites) out.push_back(baked_particle(s));
    return out;
}

inline BakedFrame impact_frame_2d(VisChannel channel = VisChannel::Material) {
    BakedAnimation a;
    // Set before the push, because colours are packed for the channel at that moment.
    a.channel = channel;
    a.push_from_world_2d(impact_scene());
    return a.frames.back();
}

// A 3D plate struck by a rod: a hot crater, spall behind the plate and a
// cloud of detonation products, young (glowing) and old, beside it.
inline BakedAnimation struck_plate_3d() {
    const float dx = 0.5f;
    ContinuumWorld3D w(dx);
    // Repeatable noise in [0, 1): the top 24 bits of the hash divided by 2^24. Multiplying k by 4
    // leaves room for `which` from 0 to 3 without two draws sharing a key.
    const auto unit = [](int k, int which) {
        return static_cast<float>(splitmix64(static_cast<std::uint64_t>(k) * 4 +
                                             static_cast<std::uint64_t>(which)) >>
                                  40) /
               16777216.0f;
    };
    for (float x = -12; x <= 12; x += dx)
        for (float y = -12; y <= 12; y += dx)
            for (float z = -1.5f; z <= 1.5f; z += dx) {
                // Heat and damage fade outward from the hole: at r = 2.5 the plate is at 293 +
                // 1000 = 1293, and at r = 2 the damage is 0.5.
                const float r = std::sqrt(x * x + y * y);
                if (r < 1.2f) continue;
                const std::size_t i = w.push_particle({x, y, z}, {0, 0, 0}, MaterialId{mat::RHA}, 1,
                                                      293.0f + (r < 5 ? 2000.0f * (1 - r / 5) : 0));
                if (r < 4) w.damage[i] = 1 - r / 4;
            }
    // Steps fall at -0.9, -0.4, 0.1 and 0.6. The disc test drops -0.9 on either axis, since 0.81 +
    // 0.01 is already too much, which leaves nine columns.
    for (float x = -0.9f; x <= 0.9f; x += dx)
        for (float y = -0.9f; y <= 0.9f; y += dx)
            for (float z = 2; z <= 16; z += dx)
                if (x * x + y * y <= 0.81f)
                    w.push_particle({x, y, z}, {0, 0, -0.15f}, MaterialId{mat::WHA}, 2,
                                    z < 4 ? 1600.0f : 293.0f);
    for (int k = 0; k < 600; ++k) {
        // A radius linear in the noise crowds the spall towards the axis; the square root used for
        // the gas below spreads it evenly over its disc.
        const float a = 6.2831855f * unit(k, 0), r = 5 * unit(k, 1);
        w.push_particle({r * std::cos(a), r * std::sin(a), -2.5f - 6 * unit(k, 2)}, {0, 0, -0.2f},
                        MaterialId{mat::RHA}, 3, 500.0f);
    }
    for (int k = 0; k < 900; ++k) {
        // Offsetting k by 5000 keeps these draws apart from the spall's.
        const float a = 6.2831855f * unit(5000 + k, 0), r = 6 * std::sqrt(unit(5000 + k, 1));
        const std::size_t i =
            w.push_particle({9 + r * std::cos(a), 8 + r * std::sin(a), 3 + 4 * unit(5000 + k, 2)},
                            {0, 0, 0}, MaterialId{mat::COMPB}, 4, k < 450 ? 3000.0f : 900.0f);
        w.status[i] = status_code(ParticleStatus::Reacted);
        w.reaction_age[i] = k < 450 ? 2.0f + r : 16.0f + r;
        w.rho[i] = w.rho_ref[i] * (k < 450 ? 0.3f : 0.12f);
    }
    BakedAnimation a;
    a.is_3d = true;
    a.dx = dx;
    a.push_from_world_3d(w);
    return a;
}

// The HEAT round of preset 1 in 3D, `steps` solver steps after launch.
inline BakedAnimation heat_animation_3d(int steps) {
    World3DBuildResult built =
        build_world_3d_from_scene(preset_to_scene(ScenarioPreset::HeatVsRhaArmor), 1.0f);
    ContinuumWorld3D& w = built.world;
    // The time step is worked out again from the current state, so equal step counts need not mean
    // equal times.
    for (int k = 0; k < steps; ++k) w.step(w.compute_cfl_dt());
    BakedAnimation a;
    a.is_3d = true;
    a.dx = w.dx;
    a.push_from_world_3d(w);
    return a;
}

}  // namespace quilm::testing
