// The 2D compute engine's set-up: it opens on the test machine with every
// buffer, pipeline and the material table in place; without a loader, a
// driver or a device it gives its message and the world steps on the CPU;
// and the device and memory choices, as tables of made-up machines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "gpu/gpu_material.hpp"
#include "gpu_device.hpp"

namespace quilm {
namespace {

TEST(GpuEngine, OpensOnTheTestMachine) {
    // open_test_engine only records a failure and may still return null, so the assertion on the
    // next line has to end the test before anything is read through e.
    const std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->device_name.empty());
    EXPECT_EQ(e->uploaded_count, 0u);
    EXPECT_FALSE(e->gravity_was_active);
    EXPECT_EQ(e->unified_memory, e->buffers[GPU_STAGING_BUFFER].preferred);
    // The loop uses EXPECT and streams the buffer's name, so one run lists each buffer that is
    // wrong instead of stopping at the first.
    for (std::size_t b = 0; b < GPU_BUFFER_COUNT; ++b) {
        const GpuBuffer& buf = e->buffers[b];
        const GpuBufferSpec& spec = GPU_BUFFERS_2D[b];
        EXPECT_NE(buf.buffer, VK_NULL_HANDLE) << spec.name;
        EXPECT_NE(buf.memory, VK_NULL_HANDLE) << spec.name;
        EXPECT_EQ(buf.size, spec.size) << spec.name;
        // Only the host kinds stay mapped, and device memory is never
        // "preferred".
        EXPECT_EQ(buf.mapped != nullptr, spec.kind != MemoryKind::DeviceLocal) << spec.name;
        if (spec.kind == MemoryKind::DeviceLocal) {
            EXPECT_FALSE(buf.preferred) << spec.name;
        }
    }
    for (VkPipeline p : e->pipelines) EXPECT_NE(p, VK_NULL_HANDLE);
    EXPECT_NE(e->descriptor_set, VK_NULL_HANDLE);
    EXPECT_NE(e->command_buffer, VK_NULL_HANDLE);
    EXPECT_NE(e->fence, VK_NULL_HANDLE);
    // The material buffer holds the table byte for byte.
    const auto table = GpuMaterial::table();
    // The comparison reads through the buffer's lasting mapping, so the material buffer has to be
    // of a host kind. sizeof covers the records only while the table is a fixed-size array; for a
    // vector it would measure just the handle.
    EXPECT_EQ(std::memcmp(e->buffers[GPU_MATERIAL_BUFFER].mapped, table.data(), sizeof table), 0);
    // A second engine opens beside the first, and both close cleanly.
    const std::unique_ptr<VulkanPhysicsEngine> other = test::open_test_engine();
    // Locals are destroyed in reverse order, so this engine closes while the first is still open.
    EXPECT_TRUE(other);
}

// The first driver description among Mesa's that serves hardware this
// machine does not have, if any is installed.
std::string driver_without_hardware() {
    // Only the description file is looked for. Finding it does not prove that the hardware is
    // absent, which is why the caller still allows for an opening that succeeds.
    for (const char* f : {"/usr/share/vulkan/icd.d/radeon_icd.x86_64.json",
                          "/usr/share/vulkan/icd.d/intel_icd.x86_64.json"}) {
        if (std::filesystem::exists(f)) return f;
    }
    // Empty means that neither file exists, and the caller then leaves its third case out.
    return {};
}

TEST(GpuEngine, WithoutALoaderADriverOrADeviceItSaysWhy) {
    // Each case breaks one stage of the opening: loading the library, creating the instance, or
    // listing the devices. A nullopt icd unsets the variable, so the first case fails through the
    // loader's name alone.
    struct Case {
        const char* what;
        const char* loader;
        std::optional<std::string> icd;  // VK_ICD_FILENAMES
        const char* message_start;
    };
    const std::string hardware_driver = driver_without_hardware();
    std::vector<Case> cases = {
        {"no loader", "libvulkan-not-installed.so.1", std::nullopt,
         "Failed to load Vulkan loader: it is not installed or cannot be opened"},
        {"no driver", VULKAN_LOADER_LIBRARY, "/nonexistent/icd.json",
         "vkCreateInstance failed: VK_ERROR_INCOMPATIBLE_DRIVER"},
    };
    // The expected text stops at "VK_ERROR_" because the test leaves open which error code the
    // driver reports.
    if (!hardware_driver.empty()) {
        cases.push_back({"a driver without its hardware", VULKAN_LOADER_LIBRARY, hardware_driver,
                         "enumerate_physical_devices failed: VK_ERROR_"});
    }
    for (const Case& c : cases) {
        // The variable has to be set before the engine opens, since the Vulkan loader reads it
        // while the instance is being made. The guard ends with each pass, also through the
        // continue below, so no case sees the setting of the one before.
        const test::ScopedEnv icd("VK_ICD_FILENAMES", c.icd);
        const GpuEngineOpening o = open_vulkan_engine(c.loader);
        // A nullopt never equals a string and the made-up path is not one of the two searched for,
        // so only the third case can be skipped here.
        if (o.ok() && c.icd == hardware_driver) continue;  // the machine has that hardware
        EXPECT_FALSE(o.ok()) << c.what;
        // rfind with position 0 can match only at the very start, so this tests for a prefix
        // without searching the rest of the message.
        EXPECT_EQ(o.error.rfind(c.message_start, 0), 0u) << c.what << ": " << o.error;
        EXPECT_EQ(o.error.find('\n'), std::string::npos) << "one line: " << o.error;
    }
}

// Both worlds hold 40 particles in rows of 7, since side is 1 + 6. The pitch of 0.4 replaces the
// default of 3, at which no two are neighbours, so forces between pairs can enter the comparison.
TEST(GpuStepping, WithoutAnEngineTheWorldStepsOnTheCpu) {
    // The fallback is the CPU step itself, bit for bit, and it marks the
    // world changed behind any engine's back.
    ContinuumWorld on_cpu = test::scattered_world(40, 0.4f);
    ContinuumWorld fallback = on_cpu;
    // Cleared beforehand, so the true value expected at the end must have been set by the
    // stepping.
    fallback.gpu_dirty = false;
    for (int k = 0; k < 5; ++k) on_cpu.step(0.01f);
    std::unique_ptr<VulkanPhysicsEngine> none;
    // False says that no device did the work, not that nothing happened: the world has still
    // advanced by all 5 steps.
    EXPECT_FALSE(step_world_2d(none, fallback, 5, 0.01f));
    EXPECT_EQ(fallback.pos, on_cpu.pos);
    EXPECT_EQ(fallback.vel, on_cpu.vel);
    EXPECT_EQ(fallback.energy, on_cpu.energy);
    EXPECT_EQ(fallback.step_count, 5u);
    // Exact equality holds for the clock too. Adding 0.05 at once may round differently from
    // adding 0.01 five times, as the loop above does.
    EXPECT_EQ(fallback.time, on_cpu.time);
    EXPECT_TRUE(fallback.gpu_dirty);
}

// The values fill the members in declaration order, so reordering the struct would change their
// meaning here. Two devices made by this function differ only in type, which alone can decide
// between them.
GpuDeviceCandidate capable(VkPhysicalDeviceType type) {
    return {type, VK_API_VERSION_1_3, true, 32, 96, 1024, 1024, 32768};
}

TEST(DeviceChoice, TheStrongestCapableDeviceWinsAndTheFirstOfEquals) {
    const GpuDeviceCandidate discrete = capable(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
    const GpuDeviceCandidate integrated = capable(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU);
    const GpuDeviceCandidate cpu = capable(VK_PHYSICAL_DEVICE_TYPE_CPU);
    const GpuDeviceCandidate virt = capable(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU);
    const GpuDeviceCandidate other = capable(VK_PHYSICAL_DEVICE_TYPE_OTHER);
    // Each variant is a copy of the discrete device with one property lowered. If choose_device
    // ignored that property, the variant's score of 1000 would beat the device listed after it,
    // and the row expecting 1 would get 0.
    auto lacking = [&](auto change) {
        GpuDeviceCandidate c = discrete;
        change(c);
        return c;
    };
    const GpuDeviceCandidate no_compute = lacking([](auto& c) { c.has_compute_queue = false; });
    const GpuDeviceCandidate vulkan_1_1 =
        lacking([](auto& c) { c.api_version = VK_API_VERSION_1_1; });
    const GpuDeviceCandidate four_buffers =
        lacking([](auto& c) { c.storage_buffers_per_stage = 4; });
    const GpuDeviceCandidate small_set = lacking([](auto& c) { c.storage_buffers_per_set = 5; });
    const GpuDeviceCandidate small_groups = lacking([](auto& c) { c.workgroup_invocations = 128; });
    const GpuDeviceCandidate narrow_groups = lacking([](auto& c) { c.workgroup_size_x = 128; });
    const GpuDeviceCandidate little_shared = lacking([](auto& c) { c.shared_memory = 2048; });
    struct Case {
        const char* what;
        std::vector<GpuDeviceCandidate> devices;
        int chosen;
    };
    // The expected number is an index into the row's own list, or -1 when no device qualifies. For
    // CPU, virtual, other the scores are 10, 250 and 50, so index 1 wins.
    const Case cases[] = {
        {"integrated then discrete", {integrated, discrete}, 1},
        {"discrete then integrated", {discrete, integrated}, 0},
        {"two discrete: the first", {discrete, discrete}, 0},
        {"CPU, virtual, other", {cpu, virt, other}, 1},
        {"CPU then other", {cpu, other}, 1},
        {"the CPU driver alone", {cpu}, 0},
        {"none at all", {}, -1},
        {"a stronger device without a compute queue", {no_compute, cpu}, 1},
        {"only devices without compute", {no_compute, no_compute}, -1},
        {"Vulkan 1.1", {vulkan_1_1, integrated}, 1},
        {"four storage buffers per stage", {four_buffers, cpu}, 1},
        {"five per set", {small_set, cpu}, 1},
        {"128 invocations", {small_groups, cpu}, 1},
        {"128 wide", {narrow_groups, cpu}, 1},
        {"2 KiB of shared memory", {little_shared}, -1},
    };
    for (const Case& c : cases) {
        // The row without devices passes a count of 0 and a pointer that may be null, so nothing
        // may be read before the count is checked.
        EXPECT_EQ(choose_device(c.devices.data(), c.devices.size()), c.chosen) << c.what;
    }
    EXPECT_EQ(device_type_score(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 1000);
    EXPECT_EQ(device_type_score(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 600);
    EXPECT_EQ(device_type_score(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), 250);
    EXPECT_EQ(device_type_score(VK_PHYSICAL_DEVICE_TYPE_CPU), 10);
    EXPECT_EQ(device_type_score(VK_PHYSICAL_DEVICE_TYPE_OTHER), 50);
}

TEST(MemoryChoice, PreferredTypesThenFallbacks) {
    constexpr VkMemoryPropertyFlags L = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags V = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    constexpr VkMemoryPropertyFlags C = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags H = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    // Only the property flags are filled in and the heaps stay zero, so the choice has to follow
    // from the flags. A list may not exceed the fixed length of memoryTypes.
    auto props = [](std::vector<VkMemoryPropertyFlags> types) {
        VkPhysicalDeviceMemoryProperties p{};
        p.memoryTypeCount = static_cast<std::uint32_t>(types.size());
        for (std::size_t t = 0; t < types.size(); ++t) p.memoryTypes[t].propertyFlags = types[t];
        return p;
    };
    // A discrete card: VRAM, write-combined host memory, cached host memory.
    const auto card = props({L, V | C, V | C | H, L | V | C});
    // A machine without host-cached memory.
    const auto uncached = props({L, V | C});
    // A host-only device.
    const auto host_only = props({V | C | H});
    struct Case {
        const char* what;
        VkPhysicalDeviceMemoryProperties props;
        // Bit t permits memory type t: 0xF allows types 0 to 3, 0x2 only type 1.
        std::uint32_t allowed;
        MemoryKind kind;
        int type;
        bool preferred;
    };
    // On the card, staging takes type 2 for its cached flag and upload takes type 3, which is also
    // device-local. With mask 0x2 only the uncached type 1 is left, so staging still gets memory
    // but preferred turns false.
    const Case cases[] = {
        {"device-local on a card", card, 0xF, MemoryKind::DeviceLocal, 0, false},
        {"staging on a card", card, 0xF, MemoryKind::HostStaging, 2, true},
        {"upload on a card", card, 0xF, MemoryKind::HostUpload, 3, true},
        {"staging without cached memory", uncached, 0x3, MemoryKind::HostStaging, 1, false},
        {"upload without device-local host memory", uncached, 0x3, MemoryKind::HostUpload, 1,
         false},
        {"device-local falls back to host memory", host_only, 0x1, MemoryKind::DeviceLocal, 0,
         false},
        {"the buffer allows only type 1", card, 0x2, MemoryKind::HostStaging, 1, false},
        {"no type allowed", card, 0x0, MemoryKind::DeviceLocal, -1, false},
        {"no host memory for staging", props({L}), 0x1, MemoryKind::HostStaging, -1, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so choose_memory_type must write the flag in
        // every case, also when it returns -1.
        bool preferred = !c.preferred;
        EXPECT_EQ(choose_memory_type(c.props, c.allowed, c.kind, preferred), c.type) << c.what;
        EXPECT_EQ(preferred, c.preferred) << c.what;
    }
}

}  // namespace
}  // namespace quilm
