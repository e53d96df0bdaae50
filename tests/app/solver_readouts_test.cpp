// The solver card's texts and rules without a GUI: the device line and the
// unavailable line, the margin of the speed presets, the time-step readout
// and the constants that stand in for one that is not positive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "app/solver_readouts.hpp"
#include "scene/scene.hpp"

namespace quilm {
namespace {

TEST(SolverReadouts, TheDeviceLineAndTheUnavailableLine) {
    EXPECT_EQ(gpu_status_text("Radeon 780M", true, 3.14159f),
              "Radeon 780M (UMA Zero-Copy | 3.14 ms/frame)");
    EXPECT_EQ(gpu_status_text("RTX 4070", false, 0.006f), "RTX 4070 (VRAM | 0.01 ms/frame)");
    EXPECT_EQ(gpu_status_text("RTX 4070", false, 12.0f), "RTX 4070 (VRAM | 12.00 ms/frame)");
    struct Case {
        std::optional<std::string> reason;
        std::string line;
    };
    const Case cases[] = {
        {std::nullopt, "Vulkan unavailable (no device) — Worker-pool CPU fallback"},
        {std::string(), "Vulkan unavailable (no device) — Worker-pool CPU fallback"},
        {"No Vulkan physical GPUs found",
         "Vulkan unavailable (No Vulkan physical GPUs found) — Worker-pool CPU fallback"},
    };
    for (const Case& c : cases) EXPECT_EQ(gpu_unavailable_text(c.reason), c.line);
}

TEST(SolverReadouts, APresetIsSelectedWithinFifteenThousandths) {
    struct Case {
        float time_scale, preset;
        bool selected;
    };
    const Case cases[] = {
        {0.25f, 0.25f, true},  {0.26f, 0.25f, true},   {0.24f, 0.25f, true},
        {0.27f, 0.25f, false}, {0.235f, 0.25f, false}, {1.014f, 1.0f, true},
        {1.016f, 1.0f, false}, {4.0f, 4.0f, true},     {std::nanf(""), 1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(time_scale_preset_selected(c.time_scale, c.preset), c.selected)
            << c.time_scale << " against " << c.preset;
    }
}

TEST(SolverReadouts, TheTimeStepHasFourDecimals) {
    EXPECT_EQ(cfl_readout(0.0123456f), "CFL dt = 0.0123 µs | 4-step Courant batching | CFL OK");
    EXPECT_EQ(cfl_readout(0.04f), "CFL dt = 0.0400 µs | 4-step Courant batching | CFL OK");
}

TEST(SolverReadouts, AConstantThatIsNotPositiveGivesWayToTheContextsOwn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float g, fallback, in_force;
    };
    const Case cases[] = {
        {3e-5f, STAGED_GRAVITY_G, 3e-5f},   {0.0f, STAGED_GRAVITY_G, 7.5e-5f},
        {-1e-4f, LIVE_GRAVITY_G_2D, 7e-5f}, {nan, LIVE_GRAVITY_G_3D, 6e-6f},
        {-0.0f, LIVE_GRAVITY_G_3D, 6e-6f},
    };
    for (const Case& c : cases) EXPECT_EQ(gravity_g_in_force(c.g, c.fallback), c.in_force) << c.g;
    // The staged constant is the one the scene's worlds are built with.
    SceneSpec scene;
    scene.self_gravity = true;
    scene.grav_g = 0.0f;
    EXPECT_EQ(scene.effective_self_gravity().g, STAGED_GRAVITY_G);
}

}  // namespace
}  // namespace quilm
