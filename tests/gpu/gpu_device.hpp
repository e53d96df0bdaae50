// What the device tests share: the engine of the test machine (Mesa's CPU
// Vulkan driver where there is no GPU), an environment variable set for
// one scope, and small worlds whose particles never meet.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "gpu/gpu_step_batch.hpp"
#include "gpu/vulkan_engine.hpp"
#include "sim/world2d.hpp"

namespace quilm::test {

// The engine of this machine; the test fails when none opens, since every
// machine the tests run on has at least the CPU driver.
inline std::unique_ptr<VulkanPhysicsEngine> open_test_engine() {
    GpuEngineOpening o = open_vulkan_engine();
    EXPECT_TRUE(o.ok()) << "no compute engine on the test machine: " << o.error;
    return std::move(o.engine);
}

// Sets (or with nullopt unsets) an environment variable until the end of
// the scope, then puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// n particles of a few materials on a square lattice of pitch `pitch` (cm),
// far enough apart at the default pitch that no two are neighbours, each
// drifting with its own velocity.
inline ContinuumWorld scattered_world(std::size_t n, float pitch = 3.0f) {
    ContinuumWorld w(0.35f);
    const std::size_t side = 1 + static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
    const std::uint8_t mats[] = {mat::RHA, mat::CU, mat::AL, mat::TI};
    for (std::size_t i = 0; i < n; ++i) {
        const float x = pitch * static_cast<float>(i % side);
        const float y = pitch * static_cast<float>(i / side);
        const glm::vec2 v(0.01f * static_cast<float>(i % 7) - 0.03f,
                          0.01f * static_cast<float>(i % 5) - 0.02f);
        w.push_particle({x, y}, v, MaterialId{mats[i % 4]}, static_cast<std::uint16_t>(1 + i % 3));
    }
    return w;
}

}  // namespace quilm::test
