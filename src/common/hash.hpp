// Integer mixes used for deterministic placement jitter, per-particle seeds
// and procedural patterns. All arithmetic is on fixed-width unsigned types so
// it wraps; the functions take u32/u64 parameters on purpose, because
// multiplying two promoted 8- or 16-bit values happens in signed int and can
// overflow, which is undefined.
#pragma once

#include <cstdint>

namespace quilm {

constexpr std::uint64_t SPLITMIX64_GAMMA = 0x9E3779B97F4A7C15ull;

// The SplitMix64 output mix of a state that has already been advanced.
constexpr std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// SplitMix64 finaliser of a key: one gamma step, then the mix.
constexpr std::uint64_t splitmix64(std::uint64_t key) { return splitmix64_mix(key + SPLITMIX64_GAMMA); }

// A SplitMix64 sequence: each draw advances the state by the gamma and mixes.
struct SplitMix64 {
    std::uint64_t state;
    constexpr std::uint64_t next() {
        state += SPLITMIX64_GAMMA;
        return splitmix64_mix(state);
    }
    // Top 24 bits as a float in [0, 1).
    constexpr float next_unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
};

// A signed 32-bit index widened into a 64-bit hash key by sign extension.
constexpr std::uint64_t key_index(std::int32_t i) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(i));
}

// Per-particle seed of particle i in body b with material m.
constexpr std::uint32_t particle_seed(std::uint32_t i, std::uint32_t b, std::uint32_t m) {
    std::uint32_t x = (i * 0x9E3779B9u + b * 0x85EBCA6Bu) ^ (m * 0xC2B2AE35u);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x;
}

}  // namespace quilm
