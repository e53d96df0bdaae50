// Internal invariant checks. A violated invariant (an index out of range, a
// lookup with no material, arrays of different lengths) means the program's
// own state is broken, so it ends the program loudly instead of reading
// garbage. The check stays on in release builds; keep it out of inner loops.
#pragma once

namespace quilm {

[[noreturn]] void invariant_failed(const char* what, const char* file, int line);

}  // namespace quilm

#define QUILM_INVARIANT(cond, what)                                           \
    do {                                                                      \
        if (!(cond)) [[unlikely]]                                             \
            ::quilm::invariant_failed((what), __FILE__, __LINE__);            \
    } while (0)
