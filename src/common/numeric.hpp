// Numeric helpers with defined behaviour on every input. A plain cast of an out-of-range float to an
// integer is undefined behaviour in C++, so particle data only ever reaches
// integers through saturating_cast.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quilm {

// Larger of two floats; a NaN operand gives way to the other (fmaxf semantics).
constexpr float maxf(float a, float b) {
    if (b != b) return a;
    if (a != a) return b;
    return a > b ? a : b;
}

// Smaller of two floats; a NaN operand gives way to the other (fminf semantics).
constexpr float minf(float a, float b) {
    if (b != b) return a;
    if (a != a) return b;
    return a < b ? a : b;
}

// x held within [lo, hi] (lo <= hi). A NaN x stays NaN, so a broken value
// is never silently turned into a plausible bound; callers that must end
// finite guard the result. Bounds written "at least a, at most b" on values
// that may be NaN use maxf/minf instead, where the NaN gives way.
constexpr float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Float to integer, truncating toward zero, saturating at the type's range;
// NaN gives 0. Infinities saturate.
template <class Int>
constexpr Int saturating_cast(float f) {
    static_assert(std::is_integral_v<Int> && sizeof(Int) <= 8);
    using L = std::numeric_limits<Int>;
    if (f != f) return 0;
    // Powers of two are exact in float, so these bounds compare exactly: every
    // float strictly between them truncates to a representable value.
    constexpr float hi = static_cast<float>(L::max() / 2 + 1) * 2.0f;  // 2^bits(max)
    if (f >= hi) return L::max();
    if constexpr (std::is_signed_v<Int>) {
        constexpr float lo = -hi;  // exactly L::min()
        if (f <= lo) return L::min();
    } else {
        if (f <= -1.0f) return 0;
    }
    return static_cast<Int>(f);
}

// floor(p) as a saturating signed 32-bit integer (NaN gives 0).
inline std::int32_t floor_to_i32(float p) { return saturating_cast<std::int32_t>(std::floor(p)); }


}  // namespace quilm
