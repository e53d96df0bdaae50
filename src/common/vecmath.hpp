// Small vector helpers on glm types that the solver passes share: squared
// length, finiteness, and the length limit every speed, kick and drift cap
// goes through.
#pragma once

#include <cmath>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "common/numeric.hpp"

namespace quilm {

inline float length_sq(glm::vec2 v) {
    return v.x * v.x + v.y * v.y;
}
inline float length_sq(glm::vec3 v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
inline bool all_finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool all_finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// v scaled down to length `limit` when longer (compared squared). A finite
// vector whose squared length overflows is first brought to unit scale, so a
// huge kick still ends at the limit in its own direction instead of at zero.
template <class V>
V limit_length(V v, float limit) {
    float l2 = length_sq(v);
    if (!(l2 > limit * limit)) return v;
    if (!std::isfinite(l2)) {
        float big = 0.0f;
        for (int k = 0; k < V::length(); ++k) big = maxf(big, std::fabs(v[k]));
        v = v / big;
        l2 = length_sq(v);
    }
    return v * limit / std::sqrt(l2);
}

}  // namespace quilm
