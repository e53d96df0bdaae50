#version 460
// Empties every hash bucket at the start of a substep.
#include "layout.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

void main() {
    uint k = gl_GlobalInvocationID.x;
    if (k <= HASH_MASK) heads[k] = -1;
}
