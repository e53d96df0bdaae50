// The widest vector form this processor runs, asked of the processor once
// per form: 16 lanes with AVX-512, 8 with AVX2, else the caller's own
// narrowest form. Every wide kernel picks its width this way, so a machine
// runs one width everywhere.
#pragma once

#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"

namespace quilm {

inline unsigned widest_lanes(unsigned narrowest) {
#if defined(QUILM_HAVE_LANES16)
    if (lanes16::available()) return 16;
#endif
#if defined(QUILM_HAVE_LANES8)
    if (lanes8::available()) return 8;
#endif
    return narrowest;
}

}  // namespace quilm
