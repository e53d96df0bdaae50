// The compute engines: one Vulkan compute device chosen at start-up with
// its buffers, descriptor set, pipelines, command buffer and fence, ready to
// run batches of 2D substeps (gpu_step_batch.hpp) or, in a second engine of
// its own, of 3D substeps (gpu_step_batch_3d.hpp). Both are opened by the
// same code from a recipe of names, buffer sizes and programs, so they hold
// the same objects under the same names. Opening either gives a ready engine
// or a one-line message for the user, after which the caller stays on the
// CPU. An engine owns every Vulkan object and the loader and releases them
// in reverse order when dropped; it is used from the thread that opened it
// only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/gpu_records.hpp"
#include "gpu/vk_functions.hpp"

namespace quilm {

// One buffer with its own memory; `mapped` is set for the host-visible
// kinds for the buffer's whole life. `preferred` tells whether the memory
// type is the preferred one of the kind (never for device-local memory).
struct GpuBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    std::uint64_t size = 0;
    bool preferred = false;
};

// The compute programs of either engine, in pipeline order.
enum ComputePass : std::uint8_t {
    PASS_GRID_CLEAR,
    PASS_PREDICT,
    PASS_FORCE,
    PASS_INTEGRATE,
    PASS_CONTACT_WORK,
    PASS_GRAVITY_CLEAR,
    PASS_GRAVITY_DEPOSIT,
    PASS_GRAVITY_APPLY,
    PASS_COUNT
};

// What the last batch recorded, for the callers that report it and the
// tests that check the upload and gravity rules.
struct GpuBatchLog {
    bool uploaded = false;
    std::size_t resident = 0;  // particle records the batch stepped
    std::size_t substeps = 0;
    std::uint64_t gravity_mask = 0;  // bit i: gravity passes on substep i (i < 64)
    std::size_t gravity_substeps = 0;
    bool on_cpu = false;  // stepped on the host (too many particles for the device)
    float gravity_domain[4] = {0, 0, 0, 0};
};

struct VulkanPhysicsEngine {
    static constexpr std::size_t CAPACITY = GPU_CAPACITY_2D;

    std::string device_name;
    bool unified_memory = false;  // the staging memory is also host-cached
    std::size_t uploaded_count = 0;
    bool gravity_was_active = false;
    GpuBatchLog last_batch;

    VulkanLoader loader;
    VulkanFunctions vk;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceMemoryProperties memory_properties{};
    std::array<GpuBuffer, GPU_BUFFER_COUNT> buffers{};
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    VkDescriptorSet descriptor_set = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::array<VkPipeline, PASS_COUNT> pipelines{};
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    VulkanPhysicsEngine() = default;
    VulkanPhysicsEngine(const VulkanPhysicsEngine&) = delete;
    VulkanPhysicsEngine& operator=(const VulkanPhysicsEngine&) = delete;
    // Waits for the device, then releases everything it holds.
    ~VulkanPhysicsEngine();

    // The staging buffer as particle records (the read-back of the last
    // batch, or the records of the last upload before it ran).
    GpuParticle* staging_records() const {
        return static_cast<GpuParticle*>(buffers[GPU_STAGING_BUFFER].mapped);
    }
};

// The 3D engine: the same objects as the 2D one, sized for 3D records.
struct VulkanPhysicsEngine3D {
    static constexpr std::size_t CAPACITY = GPU_CAPACITY_3D;

    std::string device_name;
    bool unified_memory = false;
    std::size_t uploaded_count = 0;
    bool gravity_was_active = false;
    GpuBatchLog last_batch;

    VulkanLoader loader;
    VulkanFunctions vk;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceMemoryProperties memory_properties{};
    std::array<GpuBuffer, GPU_BUFFER_COUNT> buffers{};
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    VkDescriptorSet descriptor_set = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::array<VkPipeline, PASS_COUNT> pipelines{};
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    VulkanPhysicsEngine3D() = default;
    VulkanPhysicsEngine3D(const VulkanPhysicsEngine3D&) = delete;
    VulkanPhysicsEngine3D& operator=(const VulkanPhysicsEngine3D&) = delete;
    ~VulkanPhysicsEngine3D();

    GpuParticle3D* staging_records() const {
        return static_cast<GpuParticle3D*>(buffers[GPU_STAGING_BUFFER].mapped);
    }
};

struct GpuEngineOpening {
    std::unique_ptr<VulkanPhysicsEngine> engine;
    std::string error;  // a complete message for the user when there is no engine

    bool ok() const { return engine != nullptr; }
};

struct GpuEngine3DOpening {
    std::unique_ptr<VulkanPhysicsEngine3D> engine;
    std::string error;

    bool ok() const { return engine != nullptr; }
};

// The loader library the program opens.
inline constexpr const char* VULKAN_LOADER_LIBRARY = "libvulkan.so.1";

// Opens the 2D engine on the best compute device of the machine: a discrete
// GPU before an integrated one, before a virtual one, before the CPU; among
// equals the first enumerated. A device must offer Vulkan 1.2, a compute
// queue, six storage buffers per stage, work groups of 256 invocations and
// 4 KiB of shared memory, or it is passed over. `loader` names the library
// to open (tests point it elsewhere). Without `accept_cpu_driver` a choice
// that falls on a CPU driver is declined with its reason.
GpuEngineOpening open_vulkan_engine(const char* loader = VULKAN_LOADER_LIBRARY,
                                    bool accept_cpu_driver = true);

// The engine the program itself opens, for the window and the bench: a CPU
// driver only when the environment variable below is "1", since on the
// machine's own cores the thread pool steps several times faster.
inline constexpr const char* VULKAN_CPU_DRIVER_ENV = "QUILM_VULKAN_CPU";
GpuEngineOpening open_program_vulkan_engine();

// The 3D engine, on the device the 2D engine would choose, by the same
// rules and with the same messages but those of its memory kinds.
GpuEngine3DOpening open_vulkan_engine_3d(const char* loader = VULKAN_LOADER_LIBRARY,
                                         bool accept_cpu_driver = true);
GpuEngine3DOpening open_program_vulkan_engine_3d();

// What device choice needs to know of one device.
struct GpuDeviceCandidate {
    VkPhysicalDeviceType type;
    std::uint32_t api_version;
    bool has_compute_queue;
    std::uint32_t storage_buffers_per_stage;
    std::uint32_t storage_buffers_per_set;
    std::uint32_t workgroup_invocations;
    std::uint32_t workgroup_size_x;
    std::uint32_t shared_memory;
};

// The score of a device type: discrete 1000, integrated 600, virtual 250,
// CPU 10, other 50.
int device_type_score(VkPhysicalDeviceType type);
// Whether the engine's programs can run on the device at all.
bool device_meets_needs(const GpuDeviceCandidate& c);
// Index of the device to take, or -1: the first of the highest score among
// those that meet the needs.
int choose_device(const GpuDeviceCandidate* devices, std::size_t count);

// The memory type for a buffer of the given kind among those the buffer
// allows (`type_bits`): the first of the preferred properties, else the
// first of the fallback ones; -1 when none fits. Sets `preferred` when the
// preferred properties matched (never for device-local memory). Without
// `upload_prefers_device_local` (the 3D engine) the upload kind takes the
// first host-visible, coherent type and is never preferred.
int choose_memory_type(const VkPhysicalDeviceMemoryProperties& props, std::uint32_t type_bits,
                       MemoryKind kind, bool& preferred, bool upload_prefers_device_local = true);

}  // namespace quilm
