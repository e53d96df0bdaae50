// Byte layouts shared by the host and the compute programs: the particle
// records of both worlds, the force-pass records and contact links that
// pass between programs of one substep, the push-constant blocks, the hash
// and self-gravity buffers and the buffer tables of both engines. Offsets,
// widths and padding are part of the contract with the shaders
// (shaders/layout.glsl declares the same), so every layout is pinned by
// static_asserts; the structs are only ever copied as raw memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/contact_links.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

static_assert(std::endian::native == std::endian::little,
              "GPU records are raw little-endian memory");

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
static_assert(offsetof(GpuParticle, vel) == 8 && offsetof(GpuParticle, acc) == 16 &&
              offsetof(GpuParticle, xsph) == 24 && offsetof(GpuParticle, rho_ref) == 36 &&
              offsetof(GpuParticle, energy) == 40 && offsetof(GpuParticle, temperature) == 44);
static_assert(offsetof(GpuParticle, s_yy) == 52 && offsetof(GpuParticle, s_xy) == 56 &&
              offsetof(GpuParticle, pressure) == 60 &&
              offsetof(GpuParticle, plastic_strain) == 64 && offsetof(GpuParticle, damage) == 68 &&
              offsetof(GpuParticle, net_pressure) == 72);
static_assert(offsetof(GpuParticle, ignition_timer) == 80 &&
              offsetof(GpuParticle, reaction_age) == 84 &&
              offsetof(GpuParticle, contact_load) == 88 && offsetof(GpuParticle, body_id) == 116);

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
static_assert(offsetof(GpuParticle3D, grav_acc) == 112 &&
              offsetof(GpuParticle3D, contact_load) == 124);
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
static_assert(offsetof(GpuStepOut, drho_dt) == 16 && offsetof(GpuStepOut, neighbor_count) == 48);

// The contacts of one 2D particle whose interface-pressure work the pass
// after the kick books (sim/contact_links.hpp), as the force program leaves
// them: a row holding the count, then one row per link.
struct GpuContactLink {
    std::uint32_t j;  // the neighbour
    float rate;       // specific energy rate per unit normal velocity
    float e[2];       // unit normal from j towards the particle
};
struct GpuContactLinks {
    std::uint32_t count;  // at most the slots
    std::uint32_t pad[3];
    GpuContactLink link[ContactLinks2D::CAPACITY];
};
static_assert(sizeof(GpuContactLink) == 16 && offsetof(GpuContactLink, e) == 8);
static_assert(ContactLinks2D::CAPACITY == 10 && sizeof(GpuContactLinks) == 176 &&
              offsetof(GpuContactLinks, link) == 16);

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
static_assert(offsetof(GpuStepOut3D, xsph) == 16 && offsetof(GpuStepOut3D, grad_row0) == 32 &&
              offsetof(GpuStepOut3D, grad_row1) == 48 &&
              offsetof(GpuStepOut3D, neighbor_count) == 76);

// The links of one 3D particle: a row holding the count, one row per link
// (neighbour, rate, normal x and y), then the normals' z, four to a row.
struct GpuContactLink3D {
    std::uint32_t j;
    float rate;
    float e[2];  // x, y of the unit normal from j towards the particle
};
struct GpuContactLinks3D {
    std::uint32_t count;
    std::uint32_t pad[3];
    GpuContactLink3D link[ContactLinks3D::CAPACITY];
    float e_z[ContactLinks3D::CAPACITY];
};
static_assert(ContactLinks3D::CAPACITY == 16 && sizeof(GpuContactLinks3D) == 336 &&
              offsetof(GpuContactLinks3D, link) == 16 && offsetof(GpuContactLinks3D, e_z) == 272);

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
static_assert(offsetof(GpuStepParams, step_index) == 4 && offsetof(GpuStepParams, dt) == 8 &&
              offsetof(GpuStepParams, dx) == 12 &&
              offsetof(GpuStepParams, smoothing_length) == 16 &&
              offsetof(GpuStepParams, support_radius) == 20 &&
              offsetof(GpuStepParams, cell_size) == 24 &&
              offsetof(GpuStepParams, uniform_gravity) == 28);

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

// The spatial hash on the device: one head per bucket and one link per
// particle slot, signed (-1 ends a chain), and the cap on the entries one
// walk visits per chain.
inline constexpr std::size_t GPU_HASH_BUCKETS = GRID_BUCKETS;
inline constexpr std::uint32_t GPU_CHAIN_CAP_2D = 512;
inline constexpr std::uint32_t GPU_CHAIN_CAP_3D = 384;
static_assert(GPU_HASH_BUCKETS == 131072);

// The 2D self-gravity grid: 32 x 32 cells over a square domain, two slots
// per cell (attracting, repelling matter), four signed words per slot (the
// mass in fixed point, its sums of mass times the fractional position in x
// and y, a reserved zero).
inline constexpr std::size_t GPU_GRAVITY_CELLS_2D = 32;
inline constexpr std::size_t GPU_GRAVITY_SLOTS_2D = 2 * GPU_GRAVITY_CELLS_2D * GPU_GRAVITY_CELLS_2D;
inline constexpr std::size_t GPU_GRAVITY_WORDS_2D = 4 * GPU_GRAVITY_SLOTS_2D;
inline constexpr float GPU_GRAVITY_UNITS_2D = 2048.0f;      // per gram
inline constexpr float GPU_GRAVITY_MAX_UNITS = 2000000.0f;  // of one particle
static_assert(GPU_GRAVITY_WORDS_2D == 8192);

// The 3D grid: 16 x 16 x 16 cells over a cube, the same two slots per cell,
// the fourth word of a slot summing the fractional position in z; 256 mass
// units per gram.
inline constexpr std::size_t GPU_GRAVITY_CELLS_3D = 16;
inline constexpr std::size_t GPU_GRAVITY_SLOTS_3D =
    2 * GPU_GRAVITY_CELLS_3D * GPU_GRAVITY_CELLS_3D * GPU_GRAVITY_CELLS_3D;
inline constexpr std::size_t GPU_GRAVITY_WORDS_3D = 4 * GPU_GRAVITY_SLOTS_3D;
inline constexpr float GPU_GRAVITY_UNITS_3D = 256.0f;
static_assert(GPU_GRAVITY_WORDS_3D == 32768);

// Work-group size of every program.
inline constexpr std::uint32_t GPU_WORKGROUP_SIZE = 256;

// The buffers of the 2D engine, in creation order, with their sizes, uses,
// memory and descriptor binding (the staging buffer has none). The
// step-out buffer holds the force-pass record of every slot, then the
// contact links of every slot.
enum class MemoryKind : std::uint8_t { DeviceLocal = 0, HostStaging = 1, HostUpload = 2 };

enum GpuBufferUse : std::uint8_t {
    BUFFER_STORAGE = 1,
    BUFFER_TRANSFER_SRC = 2,
    BUFFER_TRANSFER_DST = 4,
};

struct GpuBufferSpec {
    const char* name;
    std::uint64_t size;
    std::uint8_t uses;  // GpuBufferUse bits
    MemoryKind kind;
    int binding;  // -1: not bound
};

inline constexpr std::uint64_t GPU_STEP_OUT_BYTES_2D = GPU_CAPACITY_2D * sizeof(GpuStepOut);
inline constexpr std::size_t GPU_BUFFER_COUNT = 7;
inline constexpr GpuBufferSpec GPU_BUFFERS_2D[GPU_BUFFER_COUNT] = {
    {"particle_buffer", GPU_CAPACITY_2D * sizeof(GpuParticle),
     BUFFER_STORAGE | BUFFER_TRANSFER_SRC | BUFFER_TRANSFER_DST, MemoryKind::DeviceLocal, 0},
    {"staging_buffer", GPU_CAPACITY_2D * sizeof(GpuParticle),
     BUFFER_TRANSFER_SRC | BUFFER_TRANSFER_DST, MemoryKind::HostStaging, -1},
    {"material_buffer", MATERIAL_COUNT * 128, BUFFER_STORAGE, MemoryKind::HostUpload, 1},
    {"step_out_buffer", GPU_STEP_OUT_BYTES_2D + GPU_CAPACITY_2D * sizeof(GpuContactLinks),
     BUFFER_STORAGE, MemoryKind::DeviceLocal, 2},
    {"heads_buffer", GPU_HASH_BUCKETS * 4, BUFFER_STORAGE, MemoryKind::DeviceLocal, 3},
    {"next_buffer", GPU_CAPACITY_2D * 4, BUFFER_STORAGE, MemoryKind::DeviceLocal, 4},
    {"gravity_buffer", GPU_GRAVITY_WORDS_2D * 4, BUFFER_STORAGE, MemoryKind::DeviceLocal, 5},
};
inline constexpr std::size_t GPU_PARTICLE_BUFFER = 0, GPU_STAGING_BUFFER = 1,
                             GPU_MATERIAL_BUFFER = 2, GPU_STEP_OUT_BUFFER = 3, GPU_HEADS_BUFFER = 4,
                             GPU_NEXT_BUFFER = 5, GPU_GRAVITY_BUFFER = 6;
// Storage-buffer bindings every program's layout declares.
inline constexpr std::uint32_t GPU_BINDINGS = 6;
static_assert(GPU_BUFFERS_2D[GPU_MATERIAL_BUFFER].size == 4352);
static_assert(GPU_BUFFERS_2D[GPU_STEP_OUT_BUFFER].size == 196608ull * (64 + 176));
static_assert(GPU_BUFFERS_2D[GPU_GRAVITY_BUFFER].size == 32768);

// The same buffers for the 3D engine, sized for its records.
inline constexpr std::uint64_t GPU_STEP_OUT_BYTES_3D = GPU_CAPACITY_3D * sizeof(GpuStepOut3D);
inline constexpr GpuBufferSpec GPU_BUFFERS_3D[GPU_BUFFER_COUNT] = {
    {"particle_buffer", GPU_CAPACITY_3D * sizeof(GpuParticle3D),
     BUFFER_STORAGE | BUFFER_TRANSFER_SRC | BUFFER_TRANSFER_DST, MemoryKind::DeviceLocal, 0},
    {"staging_buffer", GPU_CAPACITY_3D * sizeof(GpuParticle3D),
     BUFFER_TRANSFER_SRC | BUFFER_TRANSFER_DST, MemoryKind::HostStaging, -1},
    {"material_buffer", MATERIAL_COUNT * 128, BUFFER_STORAGE, MemoryKind::HostUpload, 1},
    {"step_out_buffer", GPU_STEP_OUT_BYTES_3D + GPU_CAPACITY_3D * sizeof(GpuContactLinks3D),
     BUFFER_STORAGE, MemoryKind::DeviceLocal, 2},
    {"heads_buffer", GPU_HASH_BUCKETS * 4, BUFFER_STORAGE, MemoryKind::DeviceLocal, 3},
    {"next_buffer", GPU_CAPACITY_3D * 4, BUFFER_STORAGE, MemoryKind::DeviceLocal, 4},
    {"gravity_buffer", GPU_GRAVITY_WORDS_3D * 4, BUFFER_STORAGE, MemoryKind::DeviceLocal, 5},
};
static_assert(GPU_BUFFERS_3D[GPU_PARTICLE_BUFFER].size == 131072ull * 144);
static_assert(GPU_BUFFERS_3D[GPU_STEP_OUT_BUFFER].size == 131072ull * (80 + 336));
static_assert(GPU_BUFFERS_3D[GPU_GRAVITY_BUFFER].size == 131072);

// Packs the first min(n, out.size()) particles into records; returns how
// many were packed.
std::size_t pack_gpu_particles(const ContinuumWorld& w, std::span<GpuParticle> out);
std::size_t pack_gpu_particles(const ContinuumWorld3D& w, std::span<GpuParticle3D> out);

}  // namespace quilm
