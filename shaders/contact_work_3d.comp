#version 460
// The pass after the kick (sim/contact_work.cpp): every particle books the
// work of the contact interface pressure and of the stretched bonds' pull
// over the links its force pass left, at the kicked velocities of both
// sides, into its own energy and temperature. It reads its neighbours'
// velocities and writes only its own energy and temperature.
#include "layout_3d.glsl"
#include "numeric.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    uint base = link_base(i);
    uint count = min(link_rows[base].x, LINK_SLOTS);
    if (count == 0u) return;
    vec3 vi = particles[i].r1.xyz;
    float power = 0.0;
    for (uint k = 0u; k < count; ++k) {
        uvec4 l = link_rows[base + 1u + k];  // neighbour, rate, normal x, y
        uint ez = link_rows[base + LINK_Z_ROW + k / 4u][k % 4u];
        uint j = l.x;
        if (j >= pc.particle_count) continue;
        vec3 d = vi - particles[j].r1.xyz;
        power += uintBitsToFloat(l.y) * (d.x * uintBitsToFloat(l.z) + d.y * uintBitsToFloat(l.w) +
                                         d.z * uintBitsToFloat(ez));
    }
    float de = -power * pc.dt;
    if (!finite1(de)) return;
    float cv_floor = maxf(material_row(particles[i].id.x, 2).w, 0.0000001);
    float e0 = particles[i].r3.w, t0 = particles[i].r6.x;
    float e1 = maxf(0.0, e0 + de);
    float floor_t = t0 >= 293.0 ? 293.0 : 50.0;
    float t1 = minf(maxf(floor_t, t0 + (e1 - e0) / cv_floor), 24000.0);
    particles[i].r3.w = e1;
    particles[i].r6.x = t1;
}
