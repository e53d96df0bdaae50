#version 460
// The pass after the kick (sim/contact_work.cpp): every particle books the
// work of the contact interface pressure over the links its force pass
// left, at the kicked velocities of both sides, into its own energy and
// temperature. It reads its neighbours' velocities and writes only its own
// energy and temperature.
#include "layout.glsl"
#include "numeric.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    uint base = link_base(i);
    uint count = min(link_rows[base].x, LINK_SLOTS);
    if (count == 0u) return;
    vec2 vi = particles[i].r0.zw;
    float power = 0.0;
    for (uint k = 0u; k < count; ++k) {
        uvec4 l = link_rows[base + 1u + k];  // neighbour, rate, unit normal
        uint j = l.x;
        if (j >= pc.particle_count) continue;
        vec2 d = vi - particles[j].r0.zw;
        power += uintBitsToFloat(l.y) * (d.x * uintBitsToFloat(l.z) + d.y * uintBitsToFloat(l.w));
    }
    float de = -power * pc.dt;
    if (!finite1(de)) return;
    float cv_floor = maxf(material_row(particles[i].id.x, 2).w, 0.0000001);
    vec4 r2 = particles[i].r2;
    float e0 = r2.z, t0 = r2.w;
    float e1 = maxf(0.0, e0 + de);
    float floor_t = t0 >= 293.0 ? 293.0 : 50.0;
    float t1 = minf(maxf(floor_t, t0 + (e1 - e0) / cv_floor), 24000.0);
    particles[i].r2.zw = vec2(e1, t1);
}
