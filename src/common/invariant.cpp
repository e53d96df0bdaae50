// Where invariant violations end the program: one message on standard error,
// then abort so a debugger or core dump sees the failing frame.
#include "common/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace quilm {

void invariant_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "quilm: internal invariant violated: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quilm
