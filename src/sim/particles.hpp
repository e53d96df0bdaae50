// Small types shared by the 2D and 3D particle worlds: the status codes, the
// telemetry row, the force-pass scratch record of the 2D world, and the
// fixed shape of the spatial hash both worlds keep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace quilm {

enum class ParticleStatus : std::uint8_t {
    Intact = 0,    // ordinary matter, and explosives not yet ignited
    Ignited = 1,   // an explosive counting down, or thermite burning
    Reacted = 2,   // detonation products
    BurntOut = 3,  // thermite that has finished burning
};

constexpr std::uint8_t status_code(ParticleStatus s) { return static_cast<std::uint8_t>(s); }

// A particle index that points nowhere: end of a bucket list, or a particle
// that a removal dropped.
inline constexpr std::uint32_t NO_INDEX = 0xFFFFFFFFu;

// The spatial hash of both worlds: 131072 buckets of singly linked lists.
inline constexpr std::size_t GRID_BUCKETS = 131072;
inline constexpr std::uint64_t GRID_MASK = 0x1FFFF;

// Damage at which a particle counts as fractured.
inline constexpr float FRACTURE_DAMAGE = 0.7f;

// Melted, reacted and fractured particles of a world.
struct StatusCounts {
    std::uint64_t melted = 0;
    std::uint64_t reacted = 0;
    std::uint64_t fractured = 0;

    friend constexpr StatusCounts operator+(StatusCounts a, StatusCounts b) {
        return {a.melted + b.melted, a.reacted + b.reacted, a.fractured + b.fractured};
    }
    friend constexpr bool operator==(StatusCounts, StatusCounts) = default;
};

// One telemetry row; a world keeps a bounded history of them.
struct TelemetrySample {
    float momentum_x = 0;
    float momentum_y = 0;
    float time_us = 0;
    float kinetic_energy = 0;
    float internal_energy = 0;
    float elastic_energy = 0;
    float peak_pressure_gpa = 0;
    float max_speed_kms = 0;
    float spall_fraction = 0;
};

// Per-particle result of the 2D force pass, read by the integration.
struct ContinuumStepOut {
    std::array<float, 4> velocity_gradient{};  // row-major dvx/dx, dvx/dy, dvy/dx, dvy/dy
    glm::vec2 acc{0.0f};
    glm::vec2 xsph{0.0f};
    float drho_dt = 0;
    float de_dt = 0;
    float contact_load = 0;
    // > 0: products or a fuze light the particle after that many us; < 0:
    // it stays intact, its charge scheduling the front -delay us ahead
    // (front_schedule.hpp); 0: neither.
    float ignition_delay = 0;
    float torque = 0;
    std::uint16_t neighbor_count = 0;
};

// Per-particle result of the 3D force pass, read by the 3D integration.
struct StepOut3D {
    glm::vec3 acc{0.0f};
    glm::vec3 xsph{0.0f};
    float drho_dt = 0;
    float de_dt = 0;
    float contact_load = 0;
    float ignition_delay = 0;                  // as in ContinuumStepOut
    std::array<float, 9> velocity_gradient{};  // row-major dv_a/dx_b
    std::uint16_t neighbor_count = 0;
};

}  // namespace quilm
