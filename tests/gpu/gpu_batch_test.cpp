// The 2D batch step's rules on the test machine's device: when it uploads,
// on which substeps self-gravity is recomputed, how clock, counters and
// telemetry advance, the saturating step index, the world larger than the
// device, and a device that fails inside a batch.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "gpu_device.hpp"
#include "sim/world_ops.hpp"

namespace quilm {
namespace {

TEST(GpuBatch, NothingToDoChangesNothing) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld empty(0.35f);
    ContinuumWorld w = test::scattered_world(50);
    for (ContinuumWorld* world : {&empty, &w}) {
        const ContinuumWorld before = *world;
        const std::size_t substeps = world == &empty ? 12 : 0;
        EXPECT_TRUE(step_batch(*e, *world, substeps, 0.02f).ok());
        EXPECT_FALSE(e->last_batch.uploaded);
        EXPECT_EQ(world->time, before.time);
        EXPECT_EQ(world->step_count, before.step_count);
        EXPECT_EQ(world->revision, before.revision);
        EXPECT_EQ(world->gpu_dirty, before.gpu_dirty);
        EXPECT_EQ(world->telemetry.size(), before.telemetry.size());
        EXPECT_EQ(world->pos, before.pos);
    }
    EXPECT_EQ(e->uploaded_count, 0u);
}

TEST(GpuBatch, UploadsOnlyWhatTheHostChanged) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld w = test::scattered_world(300);
    ContinuumWorld cpu = w;
    auto batch = [&](std::size_t substeps) {
        EXPECT_TRUE(step_batch(*e, w, substeps, 0.02f).ok());
        for (std::size_t k = 0; k < substeps; ++k) cpu.step(0.02f);
        return e->last_batch.uploaded;
    };
    EXPECT_TRUE(batch(3));  // a fresh world
    EXPECT_FALSE(w.gpu_dirty);
    EXPECT_EQ(e->uploaded_count, 300u);
    EXPECT_FALSE(batch(3));  // the device continues from its own copy
    w.mark_host_changed();
    cpu.mark_host_changed();
    EXPECT_TRUE(batch(2));
    w.push_particle({-30, -30}, {0.1f, 0}, MaterialId{mat::CU}, 9);
    cpu.push_particle({-30, -30}, {0.1f, 0}, MaterialId{mat::CU}, 9);
    w.gpu_dirty = false;  // a new count alone forces the upload
    EXPECT_TRUE(batch(2));
    EXPECT_EQ(e->uploaded_count, 301u);
    // Lone drifting particles: the device ends where the CPU step does,
    // so each batch carried on from the state the last one left.
    ASSERT_EQ(w.size(), cpu.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_NEAR(w.pos[i].x, cpu.pos[i].x, 1e-5f) << i;
        EXPECT_NEAR(w.pos[i].y, cpu.pos[i].y, 1e-5f) << i;
    }
    EXPECT_EQ(w.step_count, cpu.step_count);
}

// A few bodies apart from each other under a strong self-gravity.
ContinuumWorld gravitating_world() {
    ContinuumWorld w = test::scattered_world(64, 4.0f);
    w.self_gravity_on = true;
    w.self_gravity_g = 0.05f;
    return w;
}

TEST(GpuBatch, SelfGravityOnEveryEighthSubstepOfABatch) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    struct Case {
        std::size_t substeps;
        std::uint64_t mask;
    };
    const Case cases[] = {{1, 0x1}, {8, 0x1}, {9, 0x101}, {12, 0x101}, {17, 0x10101}};
    ContinuumWorld w = gravitating_world();
    for (const Case& c : cases) {
        ASSERT_TRUE(step_batch(*e, w, c.substeps, 0.01f).ok());
        EXPECT_EQ(e->last_batch.gravity_mask, c.mask) << c.substeps << " substeps";
        EXPECT_EQ(e->last_batch.gravity_substeps, static_cast<std::size_t>(std::popcount(c.mask)));
        EXPECT_TRUE(e->gravity_was_active);
    }
    w.self_gravity_g = 0.0f;  // inactive without a constant, too
    ASSERT_TRUE(step_batch(*e, w, 9, 0.01f).ok());
    EXPECT_EQ(e->last_batch.gravity_mask, 0u);
    EXPECT_FALSE(e->gravity_was_active);
}

TEST(GpuBatch, GravityTurnedOffGoesUpAgainWithoutItsField) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld w = gravitating_world();
    ASSERT_TRUE(step_batch(*e, w, 4, 0.01f).ok());
    // The device's field pulls, and the host keeps the field it uploaded.
    const GpuParticle* rec = e->staging_records();
    float device_field = 0.0f;
    for (std::size_t i = 0; i < w.size(); ++i)
        device_field = std::max(device_field, std::abs(rec[i].grav_acc[0]));
    EXPECT_GT(device_field, 0.0f);
    ASSERT_TRUE(step_batch(*e, w, 4, 0.01f).ok());
    EXPECT_FALSE(e->last_batch.uploaded);

    w.self_gravity_on = false;  // no host edit of the arrays otherwise
    ContinuumWorld cpu = w;
    ASSERT_TRUE(step_batch(*e, w, 4, 0.01f).ok());
    EXPECT_TRUE(e->last_batch.uploaded);
    for (int k = 0; k < 4; ++k) cpu.step(0.01f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w.grav_acc[i], glm::vec2(0.0f)) << i;
        EXPECT_EQ(rec[i].grav_acc[0], 0.0f) << i;
        EXPECT_EQ(rec[i].grav_acc[1], 0.0f) << i;
        // Lone particles only finish the last kick of the pull, as on the
        // CPU, then drift on.
        EXPECT_NEAR(w.vel[i].x, cpu.vel[i].x, 1e-7f) << i;
        EXPECT_NEAR(w.vel[i].y, cpu.vel[i].y, 1e-7f) << i;
    }
}

TEST(GpuBatch, ClockCountersAndTelemetryAdvanceOncePerBatch) {
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld w = test::scattered_world(100);
    w.temperature[3] = 5000.0f;  // molten
    w.damage[5] = 0.8f;          // fractured
    w.mark_host_changed();
    struct Case {
        std::size_t substeps;
        float dt;
        bool sample;
    };
    // The first batch always samples; then only once 0.45 us have passed.
    const Case cases[] = {{4, 0.05f, true}, {4, 0.05f, false}, {6, 0.05f, true}, {1, 0.01f, false}};
    for (const Case& c : cases) {
        const ContinuumWorld before = w;
        ASSERT_TRUE(step_batch(*e, w, c.substeps, c.dt).ok());
        EXPECT_EQ(w.time, before.time + static_cast<float>(c.substeps) * c.dt);
        EXPECT_EQ(w.step_count, before.step_count + c.substeps);
        EXPECT_EQ(w.revision, before.revision + 1);
        EXPECT_EQ(w.last_dt, c.dt);
        EXPECT_FALSE(w.gpu_dirty);
        EXPECT_EQ(w.telemetry.size(), before.telemetry.size() + (c.sample ? 1 : 0));
        if (c.sample) {
            EXPECT_EQ(w.last_telemetry_time, w.time);
        }
        ContinuumWorld recounted = w;
        recount_status_counts(recounted);
        EXPECT_EQ(w.melted_count, recounted.melted_count);
        EXPECT_EQ(w.fractured_count, recounted.fractured_count);
        EXPECT_EQ(w.reacted_count, recounted.reacted_count);
    }
    EXPECT_GE(w.melted_count, 1u);
    EXPECT_GE(w.fractured_count, 1u);
}

TEST(GpuBatch, StepIndexSaturatesInsteadOfWrapping) {
    // Past 2^32 - 1 steps the device still sees a late step: the predictor
    // runs and the kick is the second half. Wrapped to 0 it would take the
    // first step's whole kick and drift, a visibly different path under a
    // constant pull.
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld w = test::scattered_world(20);
    w.uniform_gravity = 2.0f;
    for (glm::vec2& a : w.acc) a = {0.0f, -2.0f};
    w.step_count = std::uint64_t{1} << 32;
    ContinuumWorld cpu = w;
    ASSERT_TRUE(step_batch(*e, w, 1, 0.05f).ok());
    cpu.step(0.05f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_NEAR(w.pos[i].y, cpu.pos[i].y, 1e-5f) << i;
        EXPECT_NEAR(w.vel[i].y, cpu.vel[i].y, 1e-5f) << i;
    }
}

TEST(GpuBatch, AWorldLargerThanTheDeviceStepsOnTheCpu) {
    // One particle more than the device holds: the whole batch runs on the
    // host, so no particle stays frozen while the clock runs.
    std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
    ASSERT_TRUE(e);
    ContinuumWorld w(0.35f);
    const std::size_t n = VulkanPhysicsEngine::CAPACITY + 1;
    for (std::size_t i = 0; i < n; ++i) {
        w.push_particle({3.0f * static_cast<float>(i % 512), 3.0f * static_cast<float>(i / 512)},
                        {0.02f, 0.01f}, MaterialId{mat::AL}, 1);
    }
    w.gpu_dirty = false;
    ContinuumWorld cpu = w;
    ASSERT_TRUE(step_batch(*e, w, 2, 0.02f).ok());
    EXPECT_TRUE(e->last_batch.on_cpu);
    for (int k = 0; k < 2; ++k) cpu.step(0.02f);
    EXPECT_EQ(w.pos, cpu.pos);
    EXPECT_EQ(w.time, cpu.time);
    EXPECT_EQ(w.step_count, 2u);
    EXPECT_GT(w.pos[n - 1].x, 3.0f * static_cast<float>((n - 1) % 512));
    EXPECT_TRUE(w.gpu_dirty);
}

// Makes one of the six calls of a batch fail as a lost device would.
void break_call(VulkanFunctions& vk, const std::string& call) {
    constexpr VkResult LOST = VK_ERROR_DEVICE_LOST;
    if (call == "reset_command_buffer") {
        vk.vkResetCommandBuffer = [](VkCommandBuffer, VkCommandBufferResetFlags) { return LOST; };
    } else if (call == "begin_command_buffer") {
        vk.vkBeginCommandBuffer = [](VkCommandBuffer, const VkCommandBufferBeginInfo*) {
            return LOST;
        };
    } else if (call == "end_command_buffer") {
        vk.vkEndCommandBuffer = [](VkCommandBuffer) { return LOST; };
    } else if (call == "reset_fences") {
        vk.vkResetFences = [](VkDevice, std::uint32_t, const VkFence*) { return LOST; };
    } else if (call == "vkQueueSubmit") {
        vk.vkQueueSubmit = [](VkQueue, std::uint32_t, const VkSubmitInfo*, VkFence) {
            return LOST;
        };
    } else if (call == "vkWaitForFences") {
        vk.vkWaitForFences = [](VkDevice, std::uint32_t, const VkFence*, VkBool32, std::uint64_t) {
            return LOST;
        };
    }
}

TEST(GpuBatch, ADeviceFaultLeavesTheWorldAsItWasAndTheCpuTakesOver) {
    const char* calls[] = {"reset_command_buffer", "begin_command_buffer", "end_command_buffer",
                           "reset_fences",         "vkQueueSubmit",        "vkWaitForFences"};
    for (const char* call : calls) {
        std::unique_ptr<VulkanPhysicsEngine> e = test::open_test_engine();
        ASSERT_TRUE(e);
        ContinuumWorld w = test::scattered_world(64, 0.5f);
        // A first batch that runs, so the device holds the world.
        ASSERT_TRUE(step_batch(*e, w, 2, 0.01f).ok());
        const ContinuumWorld before = w;
        break_call(e->vk, call);
        const GpuBatchResult r = step_batch(*e, w, 3, 0.01f);
        // Work already submitted finishes before anything else is recorded.
        e->vk.vkDeviceWaitIdle(e->device);
        EXPECT_EQ(r.device_fault, std::string(call) + ": VK_ERROR_DEVICE_LOST");
        EXPECT_EQ(w.pos, before.pos) << call;
        EXPECT_EQ(w.vel, before.vel) << call;
        EXPECT_EQ(w.energy, before.energy) << call;
        EXPECT_EQ(w.time, before.time) << call;
        EXPECT_EQ(w.step_count, before.step_count) << call;
        EXPECT_EQ(w.revision, before.revision) << call;
        EXPECT_TRUE(w.gpu_dirty) << call;

        // The stepping driver drops the engine and runs the batch on the
        // CPU from that state, exactly as the CPU step would.
        ContinuumWorld cpu = w;
        for (int k = 0; k < 3; ++k) cpu.step(0.01f);
        const std::optional<std::string> fault = step_world_2d(e, w, 3, 0.01f);
        ASSERT_TRUE(fault) << call;
        EXPECT_EQ(*fault, std::string(call) + ": VK_ERROR_DEVICE_LOST");
        EXPECT_FALSE(e) << "the engine is dropped";
        EXPECT_EQ(w.pos, cpu.pos) << call;
        EXPECT_EQ(w.energy, cpu.energy) << call;
        EXPECT_EQ(w.step_count, before.step_count + 3) << call;
    }
}

}  // namespace
}  // namespace quilm
