// The failure path of the toolkit's checks; see imgui_checks.hpp.
#include "view/imgui_checks.hpp"

#include <cstdio>
#include <cstdlib>

namespace quilm {

void imgui_check_failed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "GUI toolkit check failed: %s (%s:%d)\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quilm
