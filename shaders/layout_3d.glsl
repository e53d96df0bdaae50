// The bindings, records and push constants every compute program of the 3D
// engine shares with the host (gpu/gpu_records.hpp holds the same layouts,
// pinned there by static_asserts). The shared part of the set comes from
// bindings.glsl, so one pipeline layout serves every program, the hash
// clearing one of the 2D engine included.
#include "bindings.glsl"

#define PARTICLE_CAPACITY 131072u
#define CHAIN_CAP 384u
#define LINK_SLOTS 16u
#define LINK_ROWS 21u
#define LINK_Z_ROW 17u
#define STEP_OUT_ROWS 5u
#define GRAVITY_CELLS 16
#define GRAVITY_SLOTS 8192u
#define GRAVITY_UNITS 256.0
#define GRAVITY_MAX_UNITS 2000000.0

// Eight rows of four floats and one of four words per particle.
struct Particle {
    vec4 r0;   // pos.xyz, mass
    vec4 r1;   // vel.xyz, rho
    vec4 r2;   // acc.xyz, rho_ref
    vec4 r3;   // xsph.xyz, energy
    vec4 r4;   // s_xx, s_yy, s_xy, s_xz
    vec4 r5;   // s_yz, pressure, plastic_strain, damage
    vec4 r6;   // temperature, net_pressure, ignition_timer, reaction_age
    vec4 r7;   // grav_acc.xyz, contact_load
    uvec4 id;  // material, body id, status, seed
};

layout(std430, set = 0, binding = 0) buffer Particles {
    Particle particles[];
};
// The force-pass record of every slot (five rows each), then the contact
// links of every slot: one row holding the count, one row per link
// (neighbour, rate, normal x, normal y), then the links' normal z, four to
// a row. The links are read and written as words, through a second view of
// the same buffer, so an index never passes through a float register that
// might flush it as a denormal.
layout(std430, set = 0, binding = 2) buffer StepOut {
    vec4 step_rows[];
};
layout(std430, set = 0, binding = 2) buffer StepLinks {
    uvec4 link_rows[];
};

layout(push_constant) uniform StepParams {
    uint particle_count;
    uint step_index;
    float dt;
    float dx;
    float smoothing_length;
    float support_radius;
    float cell_size;
    float uniform_gravity;
    vec4 gravity_domain;  // origin x, y, z, side
    vec4 gravity_params;  // G, 0, 0, 0
} pc;

uint link_base(uint i) {
    return PARTICLE_CAPACITY * STEP_OUT_ROWS + i * LINK_ROWS;
}
