// Byte layouts shared by the host and the compute programs: the particle
// records of both worlds, the force-pass records that pass between two
// programs of one substep, and the push-constant blocks. Offsets, widths and
// padding are part of the contract with the shaders, so every layout is
// pinned by static_asserts; the structs are only ever copied as raw memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

static_assert(std::endian::native == std::endian::little, "GPU records are raw little-endian memory");

inline constexpr std::size_t GPU_CAPACITY_2D = 196608;
inline constexpr std::size_t GPU_CAPACITY_3D = 131072;

// One 2D particle on the device: seven rows of four floats, then four u32.
struct GpuParticle {
    float pos[2];
    float vel[2];
    float acc[2];
    float xsph[2];
    float rho;
    float rho_ref;
    float energy;
    float temperature;
    float s_xx;
    float s_yy;
    float s_xy;
    float pressure;
    float plastic_strain;
    float damage;
    float net_pressure;
    float mass;
    float ignition_timer;  // countdown when lit; an intact explosive's front schedule
    float reaction_age;
    float contact_load;
    float angle;
    float grav_acc[2];
    float spin;
    std::uint32_t reserved;  // always zero
    std::uint32_t material;
    std::uint32_t body_id;
    std::uint32_t status;
    std::uint32_t seed;
};
static_assert(sizeof(GpuParticle) == 128);
static_assert(offsetof(GpuParticle, rho) == 32 && offsetof(GpuParticle, s_xx) == 48);
static_assert(offsetof(GpuParticle, mass) == 76 && offsetof(GpuParticle, angle) == 92);
static_assert(offsetof(GpuParticle, grav_acc) == 96 && offsetof(GpuParticle, spin) == 104);
static_assert(offsetof(GpuParticle, reserved) == 108 && offsetof(GpuParticle, material) == 112);
static_assert(offsetof(GpuParticle, status) == 120 && offsetof(GpuParticle, seed) == 124);

// One 3D particle on the device: eight rows of four floats, then four u32.
struct GpuParticle3D {
    float pos[3];
    float mass;
    float vel[3];
    float rho;
    float acc[3];
    float rho_ref;
    float xsph[3];
    float energy;
    float s_xx;
    float s_yy;
    float s_xy;
    float s_xz;
    float s_yz;
    float pressure;
    float plastic_strain;
    float damage;
    float temperature;
    float net_pressure;
    float ignition_timer;  // as in GpuParticle
    float reaction_age;
    float grav_acc[3];
    float contact_load;
    std::uint32_t material;
    std::uint32_t body_id;
    std::uint32_t status;
    std::uint32_t seed;
};
static_assert(sizeof(GpuParticle3D) == 144);
static_assert(offsetof(GpuParticle3D, mass) == 12 && offsetof(GpuParticle3D, rho) == 28);
static_assert(offsetof(GpuParticle3D, rho_ref) == 44 && offsetof(GpuParticle3D, energy) == 60);
static_assert(offsetof(GpuParticle3D, s_xx) == 64 && offsetof(GpuParticle3D, temperature) == 96);
static_assert(offsetof(GpuParticle3D, grav_acc) == 112 && offsetof(GpuParticle3D, contact_load) == 124);
static_assert(offsetof(GpuParticle3D, material) == 128 && offsetof(GpuParticle3D, seed) == 140);

// Force-pass result of one 2D particle, read by the integration program.
struct GpuStepOut {
    float acc[2];
    float xsph[2];
    float drho_dt;
    float de_dt;
    float contact_load;
    float ignition_delay;  // signed as in ContinuumStepOut
    float velocity_gradient[4];
    float neighbor_count;
    float torque;
    float pad[2];
};
static_assert(sizeof(GpuStepOut) == 64 && offsetof(GpuStepOut, velocity_gradient) == 32);

struct GpuStepOut3D {
    float acc[3];
    float drho_dt;
    float xsph[3];
    float de_dt;
    float grad_row0[3];
    float contact_load;
    float grad_row1[3];
    float ignition_delay;
    float grad_row2[3];
    float neighbor_count;
};
static_assert(sizeof(GpuStepOut3D) == 80 && offsetof(GpuStepOut3D, grad_row2) == 64);

// Push constants of one 2D substep.
struct GpuStepParams {
    std::uint32_t particle_count;
    std::uint32_t step_index;
    float dt;
    float dx;
    float smoothing_length;
    float support_radius;
    float cell_size;
    float uniform_gravity;
    float gravity_domain[4];  // origin x, origin y, side, G
};
static_assert(sizeof(GpuStepParams) == 48 && offsetof(GpuStepParams, gravity_domain) == 32);

struct GpuStepParams3D {
    std::uint32_t particle_count;
    std::uint32_t step_index;
    float dt;
    float dx;
    float smoothing_length;
    float support_radius;
    float cell_size;
    float uniform_gravity;
    float gravity_domain[4];  // origin x, y, z, side
    float gravity_params[4];  // G, 0, 0, 0
};
static_assert(sizeof(GpuStepParams3D) == 64 && offsetof(GpuStepParams3D, gravity_params) == 48);

// Packs the first min(n, out.size()) particles into records; returns how
// many were packed.
std::size_t pack_gpu_particles(const ContinuumWorld& w, std::span<GpuParticle> out);
std::size_t pack_gpu_particles(const ContinuumWorld3D& w, std::span<GpuParticle3D> out);

}  // namespace quilm
