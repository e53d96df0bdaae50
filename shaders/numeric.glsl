// The solver's numeric guards with the host's exact semantics: min and max
// where a NaN operand gives way to the other, a clamp that keeps a NaN, and
// the saturating float-to-integer conversion. The built-in min, max and
// clamp leave a NaN operand undefined, so none of them touches a value that
// may be broken.

float maxf(float a, float b) {
    if (isnan(b)) return a;
    if (isnan(a)) return b;
    return a > b ? a : b;
}

float minf(float a, float b) {
    if (isnan(b)) return a;
    if (isnan(a)) return b;
    return a < b ? a : b;
}

float clampf(float x, float lo, float hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

bool finite1(float x) {
    return !isnan(x) && !isinf(x);
}

bool finite2(vec2 v) {
    return finite1(v.x) && finite1(v.y);
}

float finite_or_zero(float x) {
    return finite1(x) ? x : 0.0;
}

float unit_interval(float x) {
    return minf(maxf(x, 0.0), 1.0);
}

float length_sq2(vec2 v) {
    return v.x * v.x + v.y * v.y;
}

// v scaled down to `limit` when longer; a finite vector whose squared
// length overflows is first brought to unit scale.
vec2 limit_length(vec2 v, float limit) {
    float l2 = length_sq2(v);
    if (!(l2 > limit * limit)) return v;
    if (!finite1(l2)) {
        float big = maxf(maxf(0.0, abs(v.x)), abs(v.y));
        v = v / big;
        l2 = length_sq2(v);
    }
    return v * limit / sqrt(l2);
}

// floor(p) as a saturating signed integer; NaN gives 0.
int floor_to_i32(float p) {
    float f = floor(p);
    if (isnan(f)) return 0;
    if (f >= 2147483648.0) return 2147483647;
    if (f <= -2147483648.0) return -2147483647 - 1;
    return int(f);
}

int cell_of(float p, float cell_size) {
    return floor_to_i32(p / cell_size);
}

// The bucket of a 2D cell, in wrapping unsigned arithmetic; always within
// the table.
uint bucket_2d(int cx, int cy) {
    uint a = uint(cx) * 0x9E3779B1u;
    uint h = (uint(cy) * 0x85EBCA77u + ((a << 6) | (a >> 2)) + 0xC2B2AE3Du) ^ a;
    return h & HASH_MASK;
}

bool finite3(vec3 v) {
    return finite1(v.x) && finite1(v.y) && finite1(v.z);
}

float length_sq3(vec3 v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

vec3 limit_length(vec3 v, float limit) {
    float l2 = length_sq3(v);
    if (!(l2 > limit * limit)) return v;
    if (!finite1(l2)) {
        float big = maxf(maxf(maxf(0.0, abs(v.x)), abs(v.y)), abs(v.z));
        v = v / big;
        l2 = length_sq3(v);
    }
    return v * limit / sqrt(l2);
}

// The bucket of a 3D cell, in wrapping unsigned arithmetic; always within
// the table.
uint bucket_3d(int cx, int cy, int cz) {
    uint a = uint(cx) * 0x9E3779B1u;
    uint h1 = ((a << 6) + (a >> 2) + uint(cy) * 0x85EBCA77u + 0x27D4EB2Fu) ^ a;
    uint h2 = ((h1 << 5) + (h1 >> 3) + uint(cz) * 0xC2B2AE3Du + 0x165667B1u) ^ h1;
    return h2 & HASH_MASK;
}
