// Opening and closing the compute engines (vulkan_engine.hpp). Both are
// created by one template from a recipe (names, buffer table, push-constant
// size, programs, the upload memory rule and the memory messages), so the
// device choice, loader, descriptors, pipelines and error texts are written
// once. Creation runs in a fixed order and stops at the first failure with
// its message; whatever was created by then is released by the engine's
// destructor, which tears down in the reverse order and skips what does not
// exist.
#include "gpu/vulkan_engine.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/gpu_material.hpp"
#include "gpu/shader_modules.hpp"

namespace quilm {

namespace {

// What sets one engine apart from the other.
struct EngineRecipe {
    const char* application_name;
    const char* engine_name;
    // Entry b describes the engine's buffers[b], so the table order has to agree with
    // GPU_STAGING_BUFFER and GPU_MATERIAL_BUFFER, which index the same array.
    const GpuBufferSpec* buffers;  // GPU_BUFFER_COUNT of them
    std::uint32_t push_constant_bytes;
    // Entry k becomes the engine's pipelines[k], so the order has to follow ComputePass.
    const SpirvModule* const* modules;  // PASS_COUNT of them
    bool upload_prefers_device_local;
    // alloc_buffer casts the kind to an index, so the three texts stand in the numeric order of
    // the enum.
    const char* no_memory[3];  // by MemoryKind
};
// Shared memory of the gravity program: one tile of nodes.
constexpr std::uint32_t SHARED_MEMORY_NEEDED = GPU_WORKGROUP_SIZE * 16;

std::string failed(const char* what, VkResult r) {
    return std::string(what) + " failed: " + vk_result_name(r);
}

// The device's name as text: the C string of its properties, with bytes
// that are not UTF-8 replaced by U+FFFD.
std::string device_name_of(const VkPhysicalDeviceProperties& p) {
    // The bounded scan stops at the array's size, so a name that fills the array without a
    // terminator is not read past its end.
    const std::size_t n = strnlen(p.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE);
    const auto* s = reinterpret_cast<const unsigned char*>(p.deviceName);
    std::string out;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The high bits of the lead byte give the sequence length: 0x41 gives 1, 0xC3 >> 5 is 6
        // and gives 2, 0xE2 >> 4 is 14 and gives 3, 0xF0 >> 3 is 30 and gives 4. A stray
        // continuation byte such as 0x80 matches none of these and gives 0.
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        // A sequence cut off by the end of the name is refused here, which also keeps the
        // continuation check below inside the first n bytes.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok) {
            out.append(p.deviceName + i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the one byte is skipped, so the next is examined afresh: E2 41 becomes U+FFFD
            // followed by "A" and the letter is not lost.
            ++i;
        }
    }
    return out;
}

// Translates the buffer table's own use bits into Vulkan's flags; bits other than these three are
// ignored.
VkBufferUsageFlags usage_of(std::uint8_t uses) {
    VkBufferUsageFlags u = 0;
    if (uses & BUFFER_STORAGE) u |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (uses & BUFFER_TRANSFER_SRC) u |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (uses & BUFFER_TRANSFER_DST) u |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    return u;
}

// One buffer with its own memory of the kind; mapped for the host kinds.
template <class Engine>
std::string alloc_buffer(Engine& e, const EngineRecipe& recipe, std::uint64_t size,
                         VkBufferUsageFlags usage, MemoryKind kind, GpuBuffer& out) {
    const VulkanFunctions& vk = e.vk;
    auto bi = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = size;
    bi.usage = usage;
    // The engine creates a single queue from a single family, so no buffer is ever shared between
    // families.
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (VkResult r = vk.vkCreateBuffer(e.device, &bi, nullptr, &buffer); r != VK_SUCCESS)
        return failed("vkCreateBuffer", r);
    VkMemoryRequirements req{};
    vk.vkGetBufferMemoryRequirements(e.device, buffer, &req);
    bool preferred = false;
    // The choice is limited to the types this buffer allows, so it can only be made after the
    // buffer exists and its requirements were read.
    const int type = choose_memory_type(e.memory_properties, req.memoryTypeBits, kind, preferred,
                                        recipe.upload_prefers_device_local);
    if (type < 0) {
        // Until the handles are stored in `out`, the destructor cannot see them, so each failure
        // up to that point has to release by hand what this call created.
        vk.vkDestroyBuffer(e.device, buffer, nullptr);
        return recipe.no_memory[static_cast<std::size_t>(kind)];
    }
    auto ai = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The driver may need more than the bytes asked for, because of alignment or padding, so its
    // own figure is allocated and not `size`.
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<std::uint32_t>(type);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (VkResult r = vk.vkAllocateMemory(e.device, &ai, nullptr, &memory); r != VK_SUCCESS) {
        vk.vkDestroyBuffer(e.device, buffer, nullptr);
        return failed("vkAllocateMemory", r);
    }
    if (VkResult r = vk.vkBindBufferMemory(e.device, buffer, memory, 0); r != VK_SUCCESS) {
        vk.vkFreeMemory(e.device, memory, nullptr);
        vk.vkDestroyBuffer(e.device, buffer, nullptr);
        return failed("vkBindBufferMemory", r);
    }
    // From here on the engine owns both handles. They are stored before mapping so that a failed
    // vkMapMemory needs no clean-up here: release_engine frees them.
    out.buffer = buffer;
    out.memory = memory;
    out.size = size;
    out.preferred = preferred;
    // The test is on the kind asked for, not on the type found, so a device-local buffer that fell
    // back to host-visible memory still stays unmapped.
    if (kind != MemoryKind::DeviceLocal) {
        if (VkResult r = vk.vkMapMemory(e.device, memory, 0, size, 0, &out.mapped);
            r != VK_SUCCESS) {
            // release_engine unmaps whatever has a non-null `mapped`, so the pointer must be null
            // after a failed mapping.
            out.mapped = nullptr;
            return failed("vkMapMemory", r);
        }
    }
    return {};
}

// Builds one pipeline from an embedded program. The engine's pipeline_layout must already exist,
// and `out` is left null on failure so that release_engine skips it.
template <class Engine>
std::string build_compute_pipeline(Engine& e, const SpirvModule& module, VkPipeline& out) {
    const VulkanFunctions& vk = e.vk;
    // Vulkan takes the code as 32-bit words, so the bytes are copied into a vector, which gives
    // them the alignment pCode needs. The word count rounds up, so 10 bytes would take (10 + 3) /
    // 4 = 3 words with the tail zeroed, and the copy never runs past the vector.
    std::vector<std::uint32_t> words((module.size + 3) / 4, 0u);
    std::memcpy(words.data(), module.bytes, module.size);
    auto mi = vk_struct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // codeSize counts bytes, not words.
    mi.codeSize = module.size;
    mi.pCode = words.data();
    VkShaderModule shader = VK_NULL_HANDLE;
    if (VkResult r = vk.vkCreateShaderModule(e.device, &mi, nullptr, &shader); r != VK_SUCCESS)
        return failed("create_shader_module", r);
    auto pi =
        vk_struct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    pi.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pi.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pi.stage.module = shader;
    pi.stage.pName = "main";
    pi.layout = e.pipeline_layout;
    const VkResult r = vk.vkCreateComputePipelines(e.device, VK_NULL_HANDLE, 1, &pi, nullptr, &out);
    // A finished pipeline no longer needs its shader module, so the module is destroyed before the
    // result is looked at and both outcomes release it.
    vk.vkDestroyShaderModule(e.device, shader, nullptr);
    if (r != VK_SUCCESS) {
        out = VK_NULL_HANDLE;
        return failed("create_compute_pipelines", r);
    }
    return {};
}

// The entries stand in ComputePass order. Swapping two would still compile, but batches would then
// run the wrong program under a pass's name.
const SpirvModule* const PASS_MODULES_2D[PASS_COUNT] = {
    &spirv::grid_clear,         &spirv::predict_2d,       &spirv::force_2d,
    &spirv::integrate_2d,       &spirv::contact_work_2d,  &spirv::gravity_clear_2d,
    &spirv::gravity_deposit_2d, &spirv::gravity_apply_2d,
};
// The hash-clearing program is the same for both.
const SpirvModule* const PASS_MODULES_3D[PASS_COUNT] = {
    &spirv::grid_clear,         &spirv::predict_3d,       &spirv::force_3d,
    &spirv::integrate_3d,       &spirv::contact_work_3d,  &spirv::gravity_clear_3d,
    &spirv::gravity_deposit_3d, &spirv::gravity_apply_3d,
};

// The 2D engine asks for upload memory that is device-local as well as host-visible, and settles
// for plain host memory when there is none.
const EngineRecipe RECIPE_2D{
    "Quillmere",
    "quilm-continuum-vulkan",
    GPU_BUFFERS_2D,
    sizeof(GpuStepParams),
    PASS_MODULES_2D,
    true,
    {"No DEVICE_LOCAL memory", "No HOST_VISIBLE | HOST_COHERENT staging memory",
     "No HOST_VISIBLE upload memory"},
};
// With the upload preference off, the 3D engine takes the first host-visible, coherent type for
// uploads, even where a device-local one exists.
const EngineRecipe RECIPE_3D{
    "Quillmere3D",
    "quilm-continuum-3d-vulkan",
    GPU_BUFFERS_3D,
    sizeof(GpuStepParams3D),
    PASS_MODULES_3D,
    false,
    {"No DEVICE_LOCAL Vulkan memory type", "No HOST_VISIBLE staging Vulkan memory type",
     "No HOST_VISIBLE upload Vulkan memory type"},
};

// Gathers what choose_device compares, and hands back the full properties for the device name and
// the queue family for device creation. Without a compute family, `family` keeps the caller's
// value; that does no harm, because device_meets_needs then rejects the device.
GpuDeviceCandidate candidate_of(const VulkanFunctions& vk, VkPhysicalDevice d,
                                VkPhysicalDeviceProperties& props, std::uint32_t& family) {
    vk.vkGetPhysicalDeviceProperties(d, &props);
    std::uint32_t count = 0;
    vk.vkGetPhysicalDeviceQueueFamilyProperties(d, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vk.vkGetPhysicalDeviceQueueFamilyProperties(d, &count, families.data());
    bool compute = false;
    // The loop ends at the first family with compute, which may also be one that does graphics.
    for (std::uint32_t f = 0; f < count && !compute; ++f) {
        if (families[f].queueFlags & VK_QUEUE_COMPUTE_BIT) {
            compute = true;
            family = f;
        }
    }
    const VkPhysicalDeviceLimits& l = props.limits;
    // The values are matched to the fields of GpuDeviceCandidate by position. Most are plain
    // 32-bit numbers, so a swapped pair would compile without complaint. Only the x size of the
    // work group is taken, as that is the only one device_meets_needs tests.
    return {props.deviceType,
            props.apiVersion,
            compute,
            l.maxPerStageDescriptorStorageBuffers,
            l.maxDescriptorSetStorageBuffers,
            l.maxComputeWorkGroupInvocations,
            l.maxComputeWorkGroupSize[0],
            l.maxComputeSharedMemorySize};
}

// Why a CPU driver was passed over, and how to take it after all.
std::string cpu_driver_declined_message() {
    return std::string("Only a CPU Vulkan driver is present, slower than the worker pool; ") +
           VULKAN_CPU_DRIVER_ENV + "=1 turns it on";
}

// Returns an empty string on success, else the message for the user. Each object goes into the
// engine as soon as it exists, so an early return needs no clean-up here; a handle whose creation
// failed is set back to null, since release_engine goes by the handles to decide what to destroy.
template <class Engine>
std::string create_engine(Engine& e, const EngineRecipe& recipe, const char* loader_name,
                          bool accept_cpu_driver) {
    VulkanFunctions& vk = e.vk;
    e.loader = open_vulkan_loader(loader_name, vk);
    if (!e.loader.library) return "Failed to load Vulkan loader: " + e.loader.error;

    auto app = vk_struct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = recipe.application_name;
    app.applicationVersion = 0;
    app.pEngineName = recipe.engine_name;
    app.engineVersion = 0;
    // The same version that device_meets_needs asks of each device.
    app.apiVersion = VK_API_VERSION_1_2;
    auto ici = vk_struct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ici.pApplicationInfo = &app;
    if (VkResult r = vk.vkCreateInstance(&ici, nullptr, &e.instance); r != VK_SUCCESS) {
        e.instance = VK_NULL_HANDLE;
        return failed("vkCreateInstance", r);
    }
    std::string missing;
    // The instance-level functions can only be looked up once there is an instance, and everything
    // from the enumeration below to vkCreateDevice goes through them.
    if (!load_instance_functions(e.instance, vk, missing))
        return "Failed to load Vulkan loader: no " + missing;

    std::uint32_t count = 0;
    // The first call only asks for the number of devices, the second fills the list. VK_INCOMPLETE
    // means that the list was cut short, and the devices that were returned are still usable.
    if (VkResult r = vk.vkEnumeratePhysicalDevices(e.instance, &count, nullptr);
        r != VK_SUCCESS && r != VK_INCOMPLETE)
        return failed("enumerate_physical_devices", r);
    std::vector<VkPhysicalDevice> devices(count);
    if (count > 0) {
        if (VkResult r = vk.vkEnumeratePhysicalDevices(e.instance, &count, devices.data());
            r != VK_SUCCESS && r != VK_INCOMPLETE)
            return failed("enumerate_physical_devices", r);
        // The second call may report fewer devices than the first; trimming the list keeps null
        // handles out of the queries below.
        devices.resize(count);
    }
    if (devices.empty()) return "No Vulkan physical GPUs found";

    // The three lists run parallel to `devices`, so the one index that choose_device returns picks
    // the handle, the queue family and the name.
    std::vector<GpuDeviceCandidate> candidates(devices.size());
    std::vector<VkPhysicalDeviceProperties> props(devices.size());
    std::vector<std::uint32_t> families(devices.size(), 0);
    for (std::size_t k = 0; k < devices.size(); ++k)
        candidates[k] = candidate_of(vk, devices[k], props[k], families[k]);
    const int chosen = choose_device(candidates.data(), candidates.size());
    if (chosen < 0) return "No Vulkan compute queue family found";
    e.physical_device = devices[static_cast<std::size_t>(chosen)];
    e.queue_family = families[static_cast<std::size_t>(chosen)];
    e.device_name = device_name_of(props[static_cast<std::size_t>(chosen)]);
    // A CPU driver (llvmpipe) runs the same programs on the host's cores,
    // several times slower than the solver's own thread pool, so the program
    // leaves it to tests unless asked. The message says how to ask; the
    // driver's own name is left out, as it names the compiler it is built on.
    if (!accept_cpu_driver &&
        candidates[static_cast<std::size_t>(chosen)].type == VK_PHYSICAL_DEVICE_TYPE_CPU)
        return cpu_driver_declined_message();

    // Queue creation takes a pointer to the priority, so it has to live until vkCreateDevice
    // returns. With a single queue its value has nothing to compete against.
    const float priority = 1.0f;
    auto qi = vk_struct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = e.queue_family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    auto di = vk_struct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    if (VkResult r = vk.vkCreateDevice(e.physical_device, &di, nullptr, &e.device);
        r != VK_SUCCESS) {
        e.device = VK_NULL_HANDLE;
        return failed("vkCreateDevice", r);
    }
    if (!load_device_functions(e.device, vk, missing))
        return "Failed to load Vulkan loader: no " + missing;
    vk.vkGetDeviceQueue(e.device, e.queue_family, 0, &e.queue);
    // alloc_buffer chooses memory types from this record, so it must be filled before the first
    // buffer is made.
    vk.vkGetPhysicalDeviceMemoryProperties(e.physical_device, &e.memory_properties);

    for (std::size_t b = 0; b < GPU_BUFFER_COUNT; ++b) {
        const GpuBufferSpec& spec = recipe.buffers[b];
        std::string err =
            alloc_buffer(e, recipe, spec.size, usage_of(spec.uses), spec.kind, e.buffers[b]);
        if (!err.empty()) return err;
    }
    // True only when the staging buffer got the host-visible, coherent and cached type that
    // choose_memory_type tries first.
    e.unified_memory = e.buffers[GPU_STAGING_BUFFER].preferred;

    // The material records are written once, here.
    const auto table = GpuMaterial::table();
    // This needs the material buffer to be of a host kind, as only those are mapped. No flush
    // follows, because choose_memory_type accepts only coherent memory for the host kinds.
    std::memcpy(e.buffers[GPU_MATERIAL_BUFFER].mapped, table.data(), sizeof table);

    VkDescriptorSetLayoutBinding bindings[GPU_BINDINGS]{};
    // Binding numbers run from 0 without gaps, and both engines share this layout; only the
    // buffers behind the bindings differ.
    for (std::uint32_t k = 0; k < GPU_BINDINGS; ++k) {
        bindings[k].binding = k;
        bindings[k].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[k].descriptorCount = 1;
        bindings[k].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    auto li = vk_struct<VkDescriptorSetLayoutCreateInfo>(
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    li.bindingCount = GPU_BINDINGS;
    li.pBindings = bindings;
    if (VkResult r = vk.vkCreateDescriptorSetLayout(e.device, &li, nullptr, &e.set_layout);
        r != VK_SUCCESS) {
        e.set_layout = VK_NULL_HANDLE;
        return failed("create_descriptor_set_layout", r);
    }
    // The pool holds exactly the one set the engine uses.
    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, GPU_BINDINGS};
    auto pci = vk_struct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pci.maxSets = 1;
    pci.poolSizeCount = 1;
    pci.pPoolSizes = &pool_size;
    if (VkResult r = vk.vkCreateDescriptorPool(e.device, &pci, nullptr, &e.descriptor_pool);
        r != VK_SUCCESS) {
        e.descriptor_pool = VK_NULL_HANDLE;
        return failed("create_descriptor_pool", r);
    }
    auto dai =
        vk_struct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    dai.descriptorPool = e.descriptor_pool;
    dai.descriptorSetCount = 1;
    dai.pSetLayouts = &e.set_layout;
    // The set is never freed on its own: it goes when its pool is destroyed.
    if (VkResult r = vk.vkAllocateDescriptorSets(e.device, &dai, &e.descriptor_set);
        r != VK_SUCCESS)
        return failed("allocate_descriptor_sets", r);
    // The write records point into `infos`, so it has to stay in place until
    // vkUpdateDescriptorSets has run.
    VkDescriptorBufferInfo infos[GPU_BINDINGS]{};
    VkWriteDescriptorSet writes[GPU_BINDINGS]{};
    for (std::size_t b = 0; b < GPU_BUFFER_COUNT; ++b) {
        const int binding = recipe.buffers[b].binding;
        // A negative binding marks a buffer that is not bound to the programs.
        if (binding < 0) continue;
        const auto k = static_cast<std::uint32_t>(binding);
        // The records are placed by binding number, not by position in the table, so the two
        // orders may differ. Since all GPU_BINDINGS writes are submitted, the table has to name
        // each binding from 0 to GPU_BINDINGS - 1 once; a gap would submit a zeroed record.
        infos[k] = {e.buffers[b].buffer, 0, VK_WHOLE_SIZE};
        writes[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[k].dstSet = e.descriptor_set;
        writes[k].dstBinding = k;
        writes[k].descriptorCount = 1;
        writes[k].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[k].pBufferInfo = &infos[k];
    }
    vk.vkUpdateDescriptorSets(e.device, GPU_BINDINGS, writes, 0, nullptr);

    // One range from offset 0 covers the whole parameter struct, so the struct's size and the
    // block the programs declare have to change together.
    VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, recipe.push_constant_bytes};
    auto pli = vk_struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &e.set_layout;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &range;
    if (VkResult r = vk.vkCreatePipelineLayout(e.device, &pli, nullptr, &e.pipeline_layout);
        r != VK_SUCCESS) {
        e.pipeline_layout = VK_NULL_HANDLE;
        return failed("create_pipeline_layout", r);
    }
    // The pipelines are built against the layout made just above, so this loop cannot move ahead
    // of it.
    for (std::size_t k = 0; k < PASS_COUNT; ++k) {
        std::string err = build_compute_pipeline(e, *recipe.modules[k], e.pipelines[k]);
        if (!err.empty()) return err;
    }

    auto cpi = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Lets the single command buffer be reset and recorded again by itself; without this flag only
    // the whole pool could be reset.
    cpi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cpi.queueFamilyIndex = e.queue_family;
    if (VkResult r = vk.vkCreateCommandPool(e.device, &cpi, nullptr, &e.command_pool);
        r != VK_SUCCESS) {
        e.command_pool = VK_NULL_HANDLE;
        return failed("create_command_pool", r);
    }
    auto cai =
        vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    cai.commandPool = e.command_pool;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    if (VkResult r = vk.vkAllocateCommandBuffers(e.device, &cai, &e.command_buffer);
        r != VK_SUCCESS) {
        e.command_buffer = VK_NULL_HANDLE;
        return failed("allocate_command_buffers", r);
    }
    // The flags stay zero, so the fence starts unsignalled, and a wait before the first submit
    // would not be satisfied.
    auto fi = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    if (VkResult r = vk.vkCreateFence(e.device, &fi, nullptr, &e.fence); r != VK_SUCCESS) {
        e.fence = VK_NULL_HANDLE;
        return failed("create_fence", r);
    }
    e.uploaded_count = 0;
    e.gravity_was_active = false;
    return {};
}

// Waits for the device, then releases everything the engine holds.
template <class Engine>
void release_engine(Engine& e) {
    const VulkanFunctions& v = e.vk;
    // Objects exist only once every function was found; the device and the
    // instance are released whenever their destroyers were.
    if (e.device != VK_NULL_HANDLE && v.vkDestroyDevice) {
        // A lost device still lets every object be destroyed.
        if (v.vkDeviceWaitIdle) v.vkDeviceWaitIdle(e.device);
        // The wait above comes first because none of these objects may be destroyed while the
        // device still uses it.
        if (e.fence) v.vkDestroyFence(e.device, e.fence, nullptr);
        // Destroying the pool also frees the command buffer allocated from it, which is why that
        // has no release of its own.
        if (e.command_pool) v.vkDestroyCommandPool(e.device, e.command_pool, nullptr);
        for (VkPipeline p : e.pipelines)
            if (p) v.vkDestroyPipeline(e.device, p, nullptr);
        if (e.pipeline_layout) v.vkDestroyPipelineLayout(e.device, e.pipeline_layout, nullptr);
        // The descriptor set goes with its pool.
        if (e.descriptor_pool) v.vkDestroyDescriptorPool(e.device, e.descriptor_pool, nullptr);
        if (e.set_layout) v.vkDestroyDescriptorSetLayout(e.device, e.set_layout, nullptr);
        // A buffer may be half made, with handles but no mapping, so each part is tested by
        // itself. The buffer goes before the memory bound to it, and the entry is then cleared so
        // that no stale handle remains.
        for (GpuBuffer& b : e.buffers) {
            if (b.mapped) v.vkUnmapMemory(e.device, b.memory);
            if (b.buffer) v.vkDestroyBuffer(e.device, b.buffer, nullptr);
            if (b.memory) v.vkFreeMemory(e.device, b.memory, nullptr);
            b = GpuBuffer{};
        }
        v.vkDestroyDevice(e.device, nullptr);
    }
    // The instance outlives its device, so it is destroyed after it. This runs even when creation
    // stopped before there was a device.
    if (e.instance != VK_NULL_HANDLE && v.vkDestroyInstance)
        v.vkDestroyInstance(e.instance, nullptr);
    // The function table points into this library, so it is closed last; nothing in `vk` may be
    // called afterwards.
    close_vulkan_loader(e.loader);
}

// Only the exact text "1" counts: an unset variable, an empty one, "0" and "true" all leave the
// CPU driver declined.
bool cpu_driver_wanted() {
    const char* want = std::getenv(VULKAN_CPU_DRIVER_ENV);
    return want != nullptr && std::string_view(want) == "1";
}

}  // namespace

GpuEngineOpening open_program_vulkan_engine() {
    return open_vulkan_engine(VULKAN_LOADER_LIBRARY, cpu_driver_wanted());
}

GpuEngine3DOpening open_program_vulkan_engine_3d() {
    return open_vulkan_engine_3d(VULKAN_LOADER_LIBRARY, cpu_driver_wanted());
}

// Only the order of the scores matters to choose_device. A type not listed here scores 50, so it
// still wins over a CPU driver at 10.
int device_type_score(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return 600;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return 1000;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return 250;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return 10;
        default:
            return 50;
    }
}

// Vulkan packs the major version above the minor and the patch, so comparing the packed numbers
// orders versions correctly, and a 1.3 device passes. The remaining tests hold the limits against
// the constants that the layout and the programs are built with, so raising one of those constants
// also narrows the choice of devices.
bool device_meets_needs(const GpuDeviceCandidate& c) {
    return c.has_compute_queue && c.api_version >= VK_API_VERSION_1_2 &&
           c.storage_buffers_per_stage >= GPU_BINDINGS &&
           c.storage_buffers_per_set >= GPU_BINDINGS &&
           c.workgroup_invocations >= GPU_WORKGROUP_SIZE &&
           c.workgroup_size_x >= GPU_WORKGROUP_SIZE && c.shared_memory >= SHARED_MEMORY_NEEDED;
}

int choose_device(const GpuDeviceCandidate* devices, std::size_t count) {
    int best = -1, best_score = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (!device_meets_needs(devices[k])) continue;
        const int score = device_type_score(devices[k].type);
        // The strict comparison keeps the earlier of two equals: scores 600, 1000, 1000 give index
        // 1. The test for best < 0 takes the first usable device whatever its score.
        if (best < 0 || score > best_score) {
            best = static_cast<int>(k);
            best_score = score;
        }
    }
    return best;
}

// Searches the types twice, first for `want` and then for `fallback`. A fallback match counts as
// success, and the caller learns of it only through `preferred`.
int choose_memory_type(const VkPhysicalDeviceMemoryProperties& props, std::uint32_t type_bits,
                       MemoryKind kind, bool& preferred, bool upload_prefers_device_local) {
    constexpr VkMemoryPropertyFlags LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    constexpr VkMemoryPropertyFlags COHERENT = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    VkMemoryPropertyFlags want = LOCAL, fallback = VISIBLE;
    switch (kind) {
        case MemoryKind::DeviceLocal:
            want = LOCAL;
            // Device-local is a wish and not a demand: a buffer whose allowed types are all host
            // memory still gets a place.
            fallback = VISIBLE;
            break;
        case MemoryKind::HostStaging:
            // Staging memory is read back by the host, and reads from uncached memory are slow, so
            // a cached type is tried first.
            want = VISIBLE | COHERENT | CACHED;
            fallback = VISIBLE | COHERENT;
            break;
        case MemoryKind::HostUpload:
            // With the preference on, the host writes straight into memory local to the device.
            // With it off, both passes look for the same flags, so the second can find nothing
            // new.
            want = upload_prefers_device_local ? LOCAL | VISIBLE | COHERENT : VISIBLE | COHERENT;
            fallback = VISIBLE | COHERENT;
            break;
    }
    // Keeps `preferred` false where the first pass expresses no real preference: for device-local
    // buffers, and for uploads with the preference off.
    const bool has_preference = kind != MemoryKind::DeviceLocal &&
                                (kind != MemoryKind::HostUpload || upload_prefers_device_local);
    preferred = false;
    // The whole list is searched for the wanted flags before the fallback gets a turn. For staging
    // with type 0 visible and coherent, and type 1 cached as well, type_bits of 3 gives type 1
    // with `preferred` true, while type_bits of 1 gives type 0 in the second pass with `preferred`
    // false.
    for (int pass = 0; pass < 2; ++pass) {
        const VkMemoryPropertyFlags need = pass == 0 ? want : fallback;
        // The second bound keeps the index inside the array and the shift below within 32 bits,
        // even if the reported count were too large.
        for (std::uint32_t t = 0; t < props.memoryTypeCount && t < VK_MAX_MEMORY_TYPES; ++t) {
            if (!(type_bits & (1u << t))) continue;
            // All the needed flags must be present; further ones do not rule a type out.
            if ((props.memoryTypes[t].propertyFlags & need) != need) continue;
            preferred = pass == 0 && has_preference;
            return static_cast<int>(t);
        }
    }
    return -1;
}

GpuEngineOpening open_vulkan_engine(const char* loader, bool accept_cpu_driver) {
    GpuEngineOpening out;
    auto engine = std::make_unique<VulkanPhysicsEngine>();
    out.error = create_engine(*engine, RECIPE_2D, loader, accept_cpu_driver);
    // The engine is handed over only when there is no message, so the caller gets either one or
    // the other. Otherwise it is destroyed on return, and its destructor releases whatever part
    // was created.
    if (out.error.empty()) out.engine = std::move(engine);
    return out;
}

// Shares nothing with an open 2D engine: it opens its own loader handle, instance and device.
GpuEngine3DOpening open_vulkan_engine_3d(const char* loader, bool accept_cpu_driver) {
    GpuEngine3DOpening out;
    auto engine = std::make_unique<VulkanPhysicsEngine3D>();
    out.error = create_engine(*engine, RECIPE_3D, loader, accept_cpu_driver);
    if (out.error.empty()) out.engine = std::move(engine);
    return out;
}

VulkanPhysicsEngine::~VulkanPhysicsEngine() {
    release_engine(*this);
}

VulkanPhysicsEngine3D::~VulkanPhysicsEngine3D() {
    release_engine(*this);
}

}  // namespace quilm
