#version 460
// First stage of a 3D substep (sim/step_kernels.hpp, sim/spatial_hash.cpp,
// sim/eos.cpp): the half kick with the last acceleration and the drift
// (from the second step of the world on), the insertion of the particle
// into its bucket, and the equation of state. Chains are built by atomic
// exchange, so their order follows the scheduling, not the index.
#include "layout_3d.glsl"
#include "numeric.glsl"
#include "eos.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

const float MAX_SPEED = 15.0;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    Particle p = particles[i];
    vec3 pos = p.r0.xyz;
    vec3 vel = p.r1.xyz;
    if (pc.step_index > 0u) {
        float dt = pc.dt;
        float half_dt = 0.5 * dt;
        float dv_max = 0.45 * pc.dx / maxf(dt, 0.0001);
        float disp_max = 0.65 * pc.dx;
        vec3 v = vel;
        if (!finite3(v)) v = vec3(0.0);
        vec3 a = p.r2.xyz;
        vec3 dv = finite3(a) ? limit_length(a * half_dt, dv_max) : vec3(0.0);
        v = limit_length(v + dv, MAX_SPEED);
        vel = v;
        vec3 x = p.r3.xyz;
        x = finite3(x) ? limit_length(x, 3.0) : vec3(0.0);
        if (finite3(pos)) pos = pos + limit_length(dt * (v + x), disp_max);
    }
    p.r0.xyz = pos;
    p.r1.xyz = vel;

    // A particle whose position is not finite stays out of every chain.
    if (finite3(pos)) {
        uint b = bucket_3d(cell_of(pos.x, pc.cell_size), cell_of(pos.y, pc.cell_size),
                           cell_of(pos.z, pc.cell_size));
        next_link[i] = atomicExchange(heads[b], int(i));
    } else {
        next_link[i] = -1;
    }

    // rho, rho_ref, energy, temperature, damage, status
    p.r5.y = eos_pressure(p.id.x, p.r1.w, p.r2.w, p.r3.w, p.r6.x, p.r5.w, p.id.z);
    particles[i] = p;
}
