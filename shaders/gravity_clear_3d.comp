#version 460
// Empties the 3D self-gravity grid: 8192 slots of four words.
#include "layout_3d.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

void main() {
    uint k = gl_GlobalInvocationID.x;
    if (k >= GRAVITY_SLOTS) return;
    for (uint w = 0u; w < 4u; ++w) gravity_words[4u * k + w] = 0;
}
