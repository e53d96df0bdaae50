#version 460
// First stage of a 2D substep (sim/step_kernels.hpp, sim/spatial_hash.cpp,
// sim/eos.cpp): the half kick with the last acceleration and the drift
// (from the second step of the world on), the insertion of the particle
// into its bucket, and the equation of state. Chains are built by atomic
// exchange, so their order follows the scheduling, not the index.
#include "layout.glsl"
#include "numeric.glsl"
#include "eos.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

const float MAX_SPEED = 15.0;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    Particle p = particles[i];
    vec2 pos = p.r0.xy;
    vec2 vel = p.r0.zw;
    if (pc.step_index > 0u) {
        float dt = pc.dt;
        float half_dt = 0.5 * dt;
        float dv_max = 0.45 * pc.dx / maxf(dt, 0.0001);
        float disp_max = 0.65 * pc.dx;
        vec2 v = vel;
        if (!finite2(v)) v = vec2(0.0);
        vec2 a = p.r1.xy;
        vec2 dv = finite2(a) ? limit_length(a * half_dt, dv_max) : vec2(0.0);
        v = limit_length(v + dv, MAX_SPEED);
        vel = v;
        vec2 x = p.r1.zw;
        x = finite2(x) ? limit_length(x, 3.0) : vec2(0.0);
        if (finite2(pos)) pos = pos + limit_length(dt * (v + x), disp_max);
    }
    p.r0 = vec4(pos, vel);

    // A particle whose position is not finite stays out of every chain.
    if (finite2(pos)) {
        uint b = bucket_2d(cell_of(pos.x, pc.cell_size), cell_of(pos.y, pc.cell_size));
        next_link[i] = atomicExchange(heads[b], int(i));
    } else {
        next_link[i] = -1;
    }

    p.r3.w = eos_pressure(p.id.x, p.r2.x, p.r2.y, p.r2.z, p.r2.w, p.r4.y, p.id.z);
    particles[i] = p;
}
