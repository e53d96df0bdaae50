// The Vulkan entry points the compute engines call, reached through the
// loader library opened at run time: the program links against no Vulkan
// library, so a machine without one still starts and runs on the CPU. Only
// the headers come from the Vulkan SDK; every function is looked up by name
// once and kept in a plain table, which tests may also patch to make a call
// fail.
#pragma once

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <string>

namespace quilm {

// Functions of the loader itself, of an instance and of a device.
#define QUILM_VK_GLOBAL_FUNCTIONS(X) X(vkCreateInstance)

#define QUILM_VK_INSTANCE_FUNCTIONS(X)          \
    X(vkDestroyInstance)                        \
    X(vkEnumeratePhysicalDevices)               \
    X(vkGetPhysicalDeviceProperties)            \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties)      \
    X(vkCreateDevice)                           \
    X(vkGetDeviceProcAddr)

#define QUILM_VK_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice)               \
    X(vkGetDeviceQueue)              \
    X(vkDeviceWaitIdle)              \
    X(vkCreateBuffer)                \
    X(vkDestroyBuffer)               \
    X(vkGetBufferMemoryRequirements) \
    X(vkAllocateMemory)              \
    X(vkFreeMemory)                  \
    X(vkBindBufferMemory)            \
    X(vkMapMemory)                   \
    X(vkUnmapMemory)                 \
    X(vkCreateDescriptorSetLayout)   \
    X(vkDestroyDescriptorSetLayout)  \
    X(vkCreateDescriptorPool)        \
    X(vkDestroyDescriptorPool)       \
    X(vkAllocateDescriptorSets)      \
    X(vkUpdateDescriptorSets)        \
    X(vkCreatePipelineLayout)        \
    X(vkDestroyPipelineLayout)       \
    X(vkCreateShaderModule)          \
    X(vkDestroyShaderModule)         \
    X(vkCreateComputePipelines)      \
    X(vkDestroyPipeline)             \
    X(vkCreateCommandPool)           \
    X(vkDestroyCommandPool)          \
    X(vkAllocateCommandBuffers)      \
    X(vkResetCommandBuffer)          \
    X(vkBeginCommandBuffer)          \
    X(vkEndCommandBuffer)            \
    X(vkCmdBindPipeline)             \
    X(vkCmdBindDescriptorSets)       \
    X(vkCmdPushConstants)            \
    X(vkCmdDispatch)                 \
    X(vkCmdPipelineBarrier)          \
    X(vkCmdCopyBuffer)               \
    X(vkCreateFence)                 \
    X(vkDestroyFence)                \
    X(vkResetFences)                 \
    X(vkWaitForFences)               \
    X(vkQueueSubmit)

struct VulkanFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define QUILM_VK_MEMBER(name) PFN_##name name = nullptr;
    QUILM_VK_GLOBAL_FUNCTIONS(QUILM_VK_MEMBER)
    QUILM_VK_INSTANCE_FUNCTIONS(QUILM_VK_MEMBER)
    QUILM_VK_DEVICE_FUNCTIONS(QUILM_VK_MEMBER)
#undef QUILM_VK_MEMBER
};

// A create-info or similar record of type T, zeroed, with its structure
// type set.
template <class T>
T vk_struct(VkStructureType type) {
    T v{};
    v.sType = type;
    return v;
}

// The loader library, opened for the lifetime of an engine.
struct VulkanLoader {
    void* library = nullptr;
    std::string error;  // why it did not open, for the user (empty when it did)
};

// Opens the loader library `name` (normally "libvulkan.so.1") and finds
// vkGetInstanceProcAddr and the global functions in it.
VulkanLoader open_vulkan_loader(const char* name, VulkanFunctions& fns);
void close_vulkan_loader(VulkanLoader& loader);

// The instance and device functions; false naming the first one missing.
bool load_instance_functions(VkInstance instance, VulkanFunctions& fns, std::string& missing);
bool load_device_functions(VkDevice device, VulkanFunctions& fns, std::string& missing);

// The symbolic name of a result code ("VK_ERROR_DEVICE_LOST"), or its
// number for a code this build does not know.
std::string vk_result_name(VkResult r);

}  // namespace quilm
