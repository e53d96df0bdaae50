// The program's own compute-engine factory: it opens nothing until asked,
// then opens the engines on the test machine's device and keeps them for
// the application that asked, or gives the engine's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/engine_steps.hpp"
#include "app/quillmere_app.hpp"
#include "app/services.hpp"
#include "gpu/vulkan_engine.hpp"
#include "scene/temp_home.hpp"

namespace quilm {
namespace {

// Sets an environment variable for one scope.
struct ScopedEnv {
    const char* name;
    std::optional<std::string> saved;
    ScopedEnv(const char* n, const char* value) : name(n) {
        if (const char* old = std::getenv(n)) saved = old;
        value ? setenv(n, value, 1) : unsetenv(n);
    }
    ~ScopedEnv() { saved ? setenv(name, saved->c_str(), 1) : unsetenv(name); }
};

TEST(EngineFactory, OpensBothEnginesForWhoeverAsks) {
    const ScopedEnv cpu_driver(VULKAN_CPU_DRIVER_ENV, "1");
    GpuEngineFactory f = vulkan_compute_engines();
    ASSERT_TRUE(f.opened);
    EXPECT_FALSE(f.opened->engine_2d) << "nothing opens before it is asked for";
    const NoEngine answer = f.open_2d();
    EXPECT_EQ(answer.reason, "");
    ASSERT_TRUE(f.opened->engine_2d) << "the test machine has a Vulkan compute device";
    EXPECT_FALSE(f.opened->engine_2d->device_name.empty());
    EXPECT_FALSE(f.opened->engine_3d);
    EXPECT_EQ(f.open_3d().reason, "");
    ASSERT_TRUE(f.opened->engine_3d);
    EXPECT_EQ(f.opened->engine_3d->device_name, f.opened->engine_2d->device_name);
    // A copy of the services shares the engine it holds.
    const GpuEngineFactory copy = f;
    EXPECT_EQ(copy.opened->engine_2d.get(), f.opened->engine_2d.get());
}

TEST(EngineFactory, ACpuDriverIsLeftToTheThreadPoolUnlessAskedFor) {
    // The test machines' only device is Mesa's CPU driver: the program
    // declines it, saying how to take it after all, unless the environment
    // asks for it. A machine with a real device opens that one either way.
    const ScopedEnv cpu_driver(VULKAN_CPU_DRIVER_ENV, nullptr);
    GpuEngineFactory f = vulkan_compute_engines();
    const NoEngine answer = f.open_2d();
    if (f.opened->engine_2d) {
        EXPECT_EQ(answer.reason, "");
    } else {
        EXPECT_EQ(answer.reason,
                  "Only a CPU Vulkan driver is present, slower than the worker pool; "
                  "QUILM_VULKAN_CPU=1 turns it on");
    }
}

class EngineFactoryApp : public testing::TempHome {};

TEST_F(EngineFactoryApp, TheApplicationTakesTheEngineItOpened) {
    const ScopedEnv cpu_driver(VULKAN_CPU_DRIVER_ENV, "1");
    AppServices s = default_services();
    QuillmereApp app(std::move(s));
    ASSERT_TRUE(app.gpu_2d) << "the test machine has a Vulkan compute device";
    EXPECT_TRUE(app.use_gpu);
    EXPECT_FALSE(app.gpu_error);
    EXPECT_FALSE(app.services.engines.opened->engine_2d) << "the application holds it now";
    ASSERT_TRUE(app.gpu_3d) << "opened beside the 2D engine";
    EXPECT_FALSE(app.services.engines.opened->engine_3d);
    // The frame update steps each dimension on its engine, and on the CPU
    // once the user turns the device off.
    const EngineSteps on = engine_steps_of(app);
    EXPECT_TRUE(on.has(app.world_2d));
    EXPECT_TRUE(on.has(app.world_3d));
    app.use_gpu = false;
    const EngineSteps off = engine_steps_of(app);
    EXPECT_FALSE(off.has(app.world_2d));
    EXPECT_FALSE(off.has(app.world_3d));
}

TEST_F(EngineFactoryApp, AFailed3DEngineIsNotReported) {
    // The 2D engine opens, the 3D one does not: the application keeps the
    // 2D engine, steps 3D on the CPU and reports nothing.
    const ScopedEnv cpu_driver(VULKAN_CPU_DRIVER_ENV, "1");
    AppServices s = default_services();
    int asked_3d = 0;
    s.engines.open_3d = [&] {
        ++asked_3d;
        return NoEngine{"vkCreateDevice failed: VK_ERROR_OUT_OF_DEVICE_MEMORY"};
    };
    QuillmereApp app(std::move(s));
    EXPECT_EQ(asked_3d, 1);
    ASSERT_TRUE(app.gpu_2d);
    EXPECT_FALSE(app.gpu_3d);
    EXPECT_TRUE(app.use_gpu);
    EXPECT_FALSE(app.gpu_error);
    EXPECT_FALSE(app.toast);
}

TEST(EngineFactory, WithoutADriverItGivesTheEnginesMessage) {
    const char* old = std::getenv("VK_ICD_FILENAMES");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    GpuEngineFactory f = vulkan_compute_engines();
    const NoEngine answer = f.open_2d();
    if (saved) {
        setenv("VK_ICD_FILENAMES", saved->c_str(), 1);
    } else {
        unsetenv("VK_ICD_FILENAMES");
    }
    EXPECT_EQ(answer.reason.rfind("vkCreateInstance failed: ", 0), 0u) << answer.reason;
    EXPECT_FALSE(f.opened->engine_2d);
}

}  // namespace
}  // namespace quilm
