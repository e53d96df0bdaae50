// What the programs of both engines declare alike: the work-group size,
// the status and material codes they test, the material table, the hash
// and the self-gravity buffers (gpu/gpu_records.hpp holds the same
// layouts). The particle records, the force-pass records and the push
// constants belong to each dimension's layout.

#define WORKGROUP_SIZE 256
#define HASH_MASK 131071u

#define STATUS_INTACT 0u
#define STATUS_IGNITED 1u
#define STATUS_REACTED 2u
#define STATUS_BURNT_OUT 3u

#define MAT_FUZE 22u
#define MAT_DFUZE 23u
#define MAT_THERM 31u
#define MAT_LAST 33u

// Eight rows per material (gpu/gpu_material.hpp).
struct Material {
    vec4 r[8];
};

layout(std430, set = 0, binding = 1) readonly buffer Materials {
    Material materials[];
};
layout(std430, set = 0, binding = 3) buffer Heads {
    int heads[];
};
layout(std430, set = 0, binding = 4) buffer Next {
    int next_link[];
};
layout(std430, set = 0, binding = 5) buffer Gravity {
    int gravity_words[];
};

// A corrupt id reads the last material instead of running off the table.
uint material_index(uint id) {
    return min(id, MAT_LAST);
}

vec4 material_row(uint id, int row) {
    return materials[material_index(id)].r[row];
}
