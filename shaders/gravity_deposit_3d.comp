#version 460
// Deposits every particle's gravitating mass into the 16 x 16 x 16 grid over
// the batch's cube, as fixed point (256 units per gram, at most 2000000 of
// one particle), with its mass-weighted position inside the cell;
// attracting and repelling matter go to separate slots. Integer atomics
// make the sums independent of the order of the invocations. Every index is
// clamped as an integer after its conversion, so no float, broken or not,
// reaches the buffer unchecked.
#include "layout_3d.glsl"
#include "numeric.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

int cell_index(float u) {
    return clamp(floor_to_i32(u * float(GRAVITY_CELLS)), 0, GRAVITY_CELLS - 1);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    Particle p = particles[i];
    float mass = p.r0.w;
    vec3 pos = p.r0.xyz;
    // Broken or massless matter gravitates not at all.
    if (!finite1(mass) || !(mass > 0.0) || !finite3(pos)) return;
    float f = material_row(p.id.x, 7).x;
    float w = abs(mass * f);
    uint s = f < 0.0 ? 1u : 0u;
    float side = maxf(pc.gravity_domain.w, 1.0);
    vec3 u = vec3(clampf((pos.x - pc.gravity_domain.x) / side, 0.0, 0.999999),
                  clampf((pos.y - pc.gravity_domain.y) / side, 0.0, 0.999999),
                  clampf((pos.z - pc.gravity_domain.z) / side, 0.0, 0.999999));
    int ix = cell_index(u.x);
    int iy = cell_index(u.y);
    int iz = cell_index(u.z);
    float fx = clampf(u.x * float(GRAVITY_CELLS) - float(ix), 0.0, 1.0);
    float fy = clampf(u.y * float(GRAVITY_CELLS) - float(iy), 0.0, 1.0);
    float fz = clampf(u.z * float(GRAVITY_CELLS) - float(iz), 0.0, 1.0);
    float qf = clampf(round(w * GRAVITY_UNITS), 0.0, GRAVITY_MAX_UNITS);
    if (!(qf > 0.0)) return;
    int q = int(qf);
    // Fractions that are not numbers (a broken domain) add no offset.
    int qx = isnan(fx) ? 0 : int(clampf(round(qf * fx), 0.0, qf));
    int qy = isnan(fy) ? 0 : int(clampf(round(qf * fy), 0.0, qf));
    int qz = isnan(fz) ? 0 : int(clampf(round(qf * fz), 0.0, qf));
    uint slot = 2u * uint((iz * GRAVITY_CELLS + iy) * GRAVITY_CELLS + ix) + s;
    atomicAdd(gravity_words[4u * slot], q);
    atomicAdd(gravity_words[4u * slot + 1u], qx);
    atomicAdd(gravity_words[4u * slot + 2u], qy);
    atomicAdd(gravity_words[4u * slot + 3u], qz);
}
