// How far a body may grow, and what a spawner says when it cannot be placed.
// A scene is user input: one mistyped size (a plate of 1e9 cm, a planet
// shell of 1e5 cm) would otherwise ask for more particles than memory holds,
// or for a lattice walk that never ends. Two bounds stop that: the lattice a
// body visits is measured before its first particle, and the world as a
// whole stops at a fixed particle count. A refused body leaves no trace in
// the world, so a live world stays usable after a refused launch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilm {

// No world built from a scene holds more particles than this (about half a
// gigabyte of particle arrays).
inline constexpr std::size_t MAX_WORLD_PARTICLES = 4'000'000;

// Lattice points a single body may visit while it is sampled. Round shapes
// visit up to about five points per particle they keep and thin rings far
// more, so this sits well above the particle bound; what it stops is work,
// not memory.
inline constexpr std::uint64_t MAX_BODY_LATTICE_POINTS = 64'000'000;

// Sizes are held within [0, MAX_SIZE_CM] before any lattice is laid, so every
// product and quotient of them stays finite.
inline constexpr float MAX_SIZE_CM = 1.0e6f;

enum class SpawnRefusal : std::uint8_t {
    None = 0,
    BadSpacing,       // the world's particle spacing is not a positive number
    LatticeTooLarge,  // the body's lattice exceeds MAX_BODY_LATTICE_POINTS
    ParticleCeiling,  // the world would pass its particle limit
};

struct SpawnResult {
    SpawnRefusal refusal = SpawnRefusal::None;
    std::string error;  // one line for the user; empty when the body was placed

    bool ok() const { return refusal == SpawnRefusal::None; }
};

// The line a refusal shows, naming `subject` ("Target \"Plate\"").
std::string spawn_refusal_text(SpawnRefusal refusal, const std::string& subject, float dx,
                               std::size_t particle_limit);

}  // namespace quilm
