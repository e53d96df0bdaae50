// The bindings, records and push constants every compute program of the 2D
// engine shares with the host (gpu/gpu_records.hpp holds the same layouts,
// pinned there by static_asserts). Every program declares the whole set so
// one pipeline layout serves them all.
#include "bindings.glsl"

#define PARTICLE_CAPACITY 196608u
#define CHAIN_CAP 512u
#define LINK_SLOTS 10u
#define LINK_ROWS 11u
#define STEP_OUT_ROWS 4u
#define GRAVITY_CELLS 32
#define GRAVITY_SLOTS 2048u
#define GRAVITY_UNITS 2048.0
#define GRAVITY_MAX_UNITS 2000000.0

// Seven rows of four floats and one of four words per particle.
struct Particle {
    vec4 r0;   // pos.xy, vel.xy
    vec4 r1;   // acc.xy, xsph.xy
    vec4 r2;   // rho, rho_ref, energy, temperature
    vec4 r3;   // s_xx, s_yy, s_xy, pressure
    vec4 r4;   // plastic_strain, damage, net_pressure, mass
    vec4 r5;   // ignition_timer, reaction_age, contact_load, angle
    vec4 r6;   // grav_acc.xy, spin, zero
    uvec4 id;  // material, body id, status, seed
};

layout(std430, set = 0, binding = 0) buffer Particles {
    Particle particles[];
};
// The force-pass record of every slot (four rows each), then the contact
// links of every slot (one row holding the count, then one row per link:
// neighbour, rate, unit normal). The links are read and written as words,
// through a second view of the same buffer, so an index never passes
// through a float register that might flush it as a denormal.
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
    vec4 gravity_domain;  // origin x, origin y, side, G (0 while gravity is off)
} pc;

uint link_base(uint i) {
    return PARTICLE_CAPACITY * STEP_OUT_ROWS + i * LINK_ROWS;
}
