#version 460
// Self-gravity of every particle from the grid: each work group loads the
// 2048 slots a tile of 256 at a time into shared memory as signed point
// masses at their cells' mass centres and every particle sums their
// softened pull (sim/gravity.cpp evaluates the same law on the host). Every
// invocation takes part in the loads and barriers, also those past the
// particles, so the control flow stays uniform; only grav_acc is written.
#include "layout.glsl"
#include "numeric.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

shared vec4 nodes[WORKGROUP_SIZE];

void main() {
    uint i = gl_GlobalInvocationID.x;
    uint local = gl_LocalInvocationID.x;
    bool resident = i < pc.particle_count;
    vec2 pos = resident ? particles[i].r0.xy : vec2(0.0);
    float side = maxf(pc.gravity_domain.z, 1.0);
    float cell = side / float(GRAVITY_CELLS);
    float eps2 = 0.2 * (cell * cell) + (2.4 * pc.dx) * (2.4 * pc.dx);
    float g = pc.gravity_domain.w;
    vec2 acc = vec2(0.0);
    for (uint t = 0u; t < GRAVITY_SLOTS / uint(WORKGROUP_SIZE); ++t) {
        uint slot = t * uint(WORKGROUP_SIZE) + local;
        int q = gravity_words[4u * slot];
        vec4 node = vec4(0.0);
        if (q > 0) {
            uint c = slot / 2u;
            float fq = float(q);
            float ix = float(c % uint(GRAVITY_CELLS));
            float iy = float(c / uint(GRAVITY_CELLS));
            float mass = fq / GRAVITY_UNITS;
            node = vec4(pc.gravity_domain.x + (ix + float(gravity_words[4u * slot + 1u]) / fq) * cell,
                        pc.gravity_domain.y + (iy + float(gravity_words[4u * slot + 2u]) / fq) * cell,
                        0.0, (slot & 1u) == 0u ? mass : -mass);
        }
        nodes[local] = node;
        barrier();
        for (uint k = 0u; k < uint(WORKGROUP_SIZE); ++k) {
            vec4 nd = nodes[k];
            if (nd.w == 0.0) continue;
            vec2 d = nd.xy - pos;
            float t2 = d.x * d.x + d.y * d.y + eps2;
            float kf = (1.0 / sqrt(t2)) / t2 * (nd.w * g);
            acc += kf * d;
        }
        barrier();
    }
    if (!resident) return;
    // A particle whose position is not finite feels nothing.
    vec2 ga = finite2(pos) ? material_row(particles[i].id.x, 7).x * acc : vec2(0.0);
    particles[i].r6.xy = ga;
}
