// Linked into the sanitizer builds of the test programs that open a Vulkan
// device. Mesa's CPU driver keeps a few one-time allocations (made once per
// process) reachable from its own data until the process ends, but the
// Vulkan loader unloads the driver when an instance is destroyed, and the
// leak check at exit then finds those blocks unreachable. Held open here,
// the driver stays mapped to the end and the check still scans its data,
// so what it reports is the program's own. Without the driver installed
// this does nothing.
#include <dlfcn.h>

namespace {

[[maybe_unused]] void* const kept_driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);

}  // namespace
