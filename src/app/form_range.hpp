// The closed range a form's slider or drag value holds a number to, shared
// by the scene-object forms. A value set elsewhere (a drag on the canvas, a
// preset, a loaded scene) may lie outside it; the forms hold it in at once
// so that what they show is what is stored.
#pragma once

namespace quilm {

struct FormRange {
    float lo = 0, hi = 0;
};

// `v` held to `r`; a value that is not a number goes to the low end.
constexpr float clamp_to(float v, FormRange r) {
    if (!(v >= r.lo)) return r.lo;
    return v > r.hi ? r.hi : v;
}

// Holds `v` to `r` in place; true when that changed it (a NaN included).
constexpr bool hold_to(float& v, FormRange r) {
    const float held = clamp_to(v, r);
    const bool changed = !(held == v);
    v = held;
    return changed;
}

}  // namespace quilm
