// Opening the Vulkan loader and filling the function table (vk_functions.hpp).
#include "gpu/vk_functions.hpp"

#include <dlfcn.h>

namespace quilm {

// Brings up the Vulkan entry points in stages: the library and vkCreateInstance first, then the
// instance table, then the device table, each stage resolving its names through a pointer obtained
// earlier. The caller creates the instance and the device between the stages. A failed open is
// reported by a null library and a text in error, a failed table load by false and the name of the
// function. vk_result_name turns result codes into text for messages.
VulkanLoader open_vulkan_loader(const char* name, VulkanFunctions& fns) {
    VulkanLoader loader;
    // Clears the whole table first, so pointers from an earlier library cannot survive a failed
    // open.
    fns = VulkanFunctions{};
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the lookup for libraries loaded afterwards.
    loader.library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!loader.library) {
        // The user reads this beside the GPU switch: it says what is missing
        // in the program's words rather than quoting the dynamic linker,
        // whose text names the library file.
        dlerror();
        loader.error = "it is not installed or cannot be opened";
        return loader;
    }
    fns.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader.library, "vkGetInstanceProcAddr"));
    if (fns.vkGetInstanceProcAddr) {
        // vkCreateInstance is one of the few commands that can be queried with a null instance,
        // which is why it is fetched here and not with the instance table.
        fns.vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(
            fns.vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    }
    if (!fns.vkGetInstanceProcAddr || !fns.vkCreateInstance) {
        loader.error = "it has no vkGetInstanceProcAddr or vkCreateInstance";
        // Closing resets only the library handle, so the error text set above still reaches the
        // caller.
        close_vulkan_loader(loader);
    }
    return loader;
}

// Nulling the handle makes a second call harmless. Function pointers taken from the library must
// not be called after this.
void close_vulkan_loader(VulkanLoader& loader) {
    if (loader.library) dlclose(loader.library);
    loader.library = nullptr;
}

// Needs the vkGetInstanceProcAddr that open_vulkan_loader stored. It stops at the first name that
// does not resolve, so on false the entries before it are filled and missing holds that one name.
bool load_instance_functions(VkInstance instance, VulkanFunctions& fns, std::string& missing) {
// The list macro applies this to each function name: one token gives the table member, the PFN_
// type and the string looked up, so the three cannot disagree.
#define QUILM_VK_LOAD(name)                                                              \
    fns.name = reinterpret_cast<PFN_##name>(fns.vkGetInstanceProcAddr(instance, #name)); \
    if (!fns.name) {                                                                     \
        missing = #name;                                                                 \
        return false;                                                                    \
    }
    QUILM_VK_INSTANCE_FUNCTIONS(QUILM_VK_LOAD)
#undef QUILM_VK_LOAD
    return true;
}

// Must run after vkGetDeviceProcAddr has been filled, which open_vulkan_loader does not do.
// Pointers queried this way belong to this device and must not be used with another.
bool load_device_functions(VkDevice device, VulkanFunctions& fns, std::string& missing) {
#define QUILM_VK_LOAD(name)                                                          \
    fns.name = reinterpret_cast<PFN_##name>(fns.vkGetDeviceProcAddr(device, #name)); \
    if (!fns.name) {                                                                 \
        missing = #name;                                                             \
        return false;                                                                \
    }
    QUILM_VK_DEVICE_FUNCTIONS(QUILM_VK_LOAD)
#undef QUILM_VK_LOAD
    return true;
}

std::string vk_result_name(VkResult r) {
    switch (r) {
// Stringises the enumerator itself, so the returned text matches the case label. Two enumerators
// with the same value would be a duplicate case and fail to compile.
#define QUILM_VK_RESULT(code) \
    case code:                \
        return #code;
        QUILM_VK_RESULT(VK_SUCCESS)
        QUILM_VK_RESULT(VK_NOT_READY)
        QUILM_VK_RESULT(VK_TIMEOUT)
        QUILM_VK_RESULT(VK_EVENT_SET)
        QUILM_VK_RESULT(VK_EVENT_RESET)
        QUILM_VK_RESULT(VK_INCOMPLETE)
        QUILM_VK_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
        QUILM_VK_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        QUILM_VK_RESULT(VK_ERROR_INITIALIZATION_FAILED)
        QUILM_VK_RESULT(VK_ERROR_DEVICE_LOST)
        QUILM_VK_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
        QUILM_VK_RESULT(VK_ERROR_LAYER_NOT_PRESENT)
        QUILM_VK_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
        QUILM_VK_RESULT(VK_ERROR_FEATURE_NOT_PRESENT)
        QUILM_VK_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
        QUILM_VK_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
        QUILM_VK_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
        QUILM_VK_RESULT(VK_ERROR_FRAGMENTED_POOL)
        QUILM_VK_RESULT(VK_ERROR_UNKNOWN)
        QUILM_VK_RESULT(VK_ERROR_OUT_OF_POOL_MEMORY)
        QUILM_VK_RESULT(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        QUILM_VK_RESULT(VK_ERROR_FRAGMENTATION)
        QUILM_VK_RESULT(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
        QUILM_VK_RESULT(VK_PIPELINE_COMPILE_REQUIRED)
        QUILM_VK_RESULT(VK_ERROR_SURFACE_LOST_KHR)
        QUILM_VK_RESULT(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        QUILM_VK_RESULT(VK_SUBOPTIMAL_KHR)
        QUILM_VK_RESULT(VK_ERROR_OUT_OF_DATE_KHR)
        QUILM_VK_RESULT(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR)
        QUILM_VK_RESULT(VK_ERROR_VALIDATION_FAILED_EXT)
        QUILM_VK_RESULT(VK_ERROR_INVALID_SHADER_NV)
#undef QUILM_VK_RESULT
        default:
            break;
    }
    // Codes outside the list keep their number: a value of -5000 gives "VkResult(-5000)".
    return "VkResult(" + std::to_string(static_cast<int>(r)) + ")";
}

}  // namespace quilm
