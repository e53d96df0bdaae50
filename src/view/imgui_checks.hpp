// The toolkit's own checks, kept on in every build of our GUI code. Dear
// ImGui's library is built with its assertions on; our code inlines more of
// its checks (vector bounds, ID stack, begin and end pairs), which a release
// build would otherwise compile out, so a misuse that the library would have
// stopped at once ran on and corrupted memory instead. Included through the
// toolkit's user-config hook before every inclusion of its header.
#pragma once

namespace quilm {
// Says which check failed and where, then ends the program: a misused GUI
// context cannot be trusted to draw another frame.
[[noreturn]] void imgui_check_failed(const char* expression, const char* file, int line);
}  // namespace quilm

#define IM_ASSERT(_EXPR) \
    ((_EXPR) ? static_cast<void>(0) : ::quilm::imgui_check_failed(#_EXPR, __FILE__, __LINE__))
