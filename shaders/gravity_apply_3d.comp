#version 460
// Self-gravity of every particle from the 3D grid: each work group loads
// the 8192 slots a tile of 256 at a time into shared memory as signed point
// masses at their cells' mass centres and every particle sums their
// softened pull (sim/gravity.cpp evaluates the same law on the host, and
// like the host leaves a particle whose position is not finite whatever
// the sum gives). Every invocation takes part in the loads and barriers,
// also those past the particles, so the control flow stays uniform; only
// grav_acc is written.
#include "layout_3d.glsl"
#include "numeric.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

shared vec4 nodes[WORKGROUP_SIZE];

void main() {
    uint i = gl_GlobalInvocationID.x;
    uint local = gl_LocalInvocationID.x;
    bool resident = i < pc.particle_count;
    vec3 pos = resident ? particles[i].r0.xyz : vec3(0.0);
    float side = maxf(pc.gravity_domain.w, 1.0);
    float cell = side / float(GRAVITY_CELLS);
    float eps2 = 0.22 * (cell * cell) + (2.4 * pc.dx) * (2.4 * pc.dx);
    float g = pc.gravity_params.x;
    vec3 acc = vec3(0.0);
    const uint cells = uint(GRAVITY_CELLS);
    for (uint t = 0u; t < GRAVITY_SLOTS / uint(WORKGROUP_SIZE); ++t) {
        uint slot = t * uint(WORKGROUP_SIZE) + local;
        int q = gravity_words[4u * slot];
        vec4 node = vec4(0.0);
        if (q > 0) {
            uint c = slot / 2u;
            float fq = float(q);
            float ix = float(c % cells);
            float iy = float((c / cells) % cells);
            float iz = float(c / (cells * cells));
            float mass = fq / GRAVITY_UNITS;
            node = vec4(
                pc.gravity_domain.x + (ix + float(gravity_words[4u * slot + 1u]) / fq) * cell,
                pc.gravity_domain.y + (iy + float(gravity_words[4u * slot + 2u]) / fq) * cell,
                pc.gravity_domain.z + (iz + float(gravity_words[4u * slot + 3u]) / fq) * cell,
                (slot & 1u) == 0u ? mass : -mass);
        }
        nodes[local] = node;
        barrier();
        for (uint k = 0u; k < uint(WORKGROUP_SIZE); ++k) {
            vec4 nd = nodes[k];
            if (nd.w == 0.0) continue;
            vec3 d = nd.xyz - pos;
            float t2 = d.x * d.x + d.y * d.y + d.z * d.z + eps2;
            float kf = (1.0 / sqrt(t2)) / t2 * (nd.w * g);
            acc += kf * d;
        }
        barrier();
    }
    if (!resident) return;
    particles[i].r7.xyz = material_row(particles[i].id.x, 7).x * acc;
}
