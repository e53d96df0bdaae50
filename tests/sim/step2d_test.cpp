// Predictor limits and the spin pass of the 2D step.
#include "sim/step_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Predictor, LimitsAndGuards) {
    ContinuumWorld w(0.35f);
    const MaterialId m{mat::RHA};
    w.push_particle({0, 0}, {20, 0}, m, 1);        // too fast
    w.push_particle({0, 0}, {15, 0}, m, 1);        // at the cap: displacement limit bites
    w.push_particle({0, 0}, {NaN, 1}, m, 1);       // broken velocity
    w.push_particle({NaN, 0}, {1, 0}, m, 1);       // broken position stays frozen
    w.push_particle({0, 0}, {0, 0}, m, 1);         // huge kick is limited
    w.push_particle({0, 0}, {0.1f, 0}, m, 1);      // NaN acceleration and xsph ignored
    w.acc[4] = {1e9f, 0};
    w.acc[5] = {NaN, 0};
    w.xsph[5] = {NaN, NaN};
    predict(w, 0.05f);
    EXPECT_FLOAT_EQ(w.vel[0].x, 15.0f);
    EXPECT_EQ(w.vel[0].y, 0.0f);
    EXPECT_FLOAT_EQ(w.pos[1].x, 0.65f * 0.35f);  // 0.2275 cm, not 0.75 cm
    EXPECT_EQ(w.vel[2], glm::vec2(0.0f));
    EXPECT_EQ(w.pos[2], glm::vec2(0.0f));
    EXPECT_TRUE(std::isnan(w.pos[3].x));
    EXPECT_FLOAT_EQ(w.vel[4].x, 0.45f * 0.35f / 0.05f);
    EXPECT_FLOAT_EQ(w.vel[5].x, 0.1f);
    EXPECT_FLOAT_EQ(w.pos[5].x, 0.1f * 0.05f);
}

TEST(SpinPass, RelaxesEmbeddedParticlesAndLeavesGasAlone) {
    ContinuumWorld w(0.35f);
    const MaterialId m{mat::RHA};
    for (int i = 0; i < 4; ++i) w.push_particle({0, 0}, {0, 0}, m, 1);
    w.step_out.assign(4, ContinuumStepOut{});
    for (auto& o : w.step_out) o.velocity_gradient = {0, -1.0f, 1.0f, 0};  // vorticity 2
    w.step_out[0].neighbor_count = 6;
    w.step_out[1].neighbor_count = 1;  // isolated: keeps its spin
    w.spin[1] = 0.7f;
    w.status[2] = status_code(ParticleStatus::Reacted);
    w.spin[2] = 0.3f;
    w.step_out[3].neighbor_count = 6;
    w.step_out[3].torque = 1e6f;  // spin is capped
    const float a1 = w.angle[1], a2 = w.angle[2];
    const float dt = 0.02f;
    spin_pass_2d(w, dt);
    const float relax = 7.5f * dt;
    EXPECT_FLOAT_EQ(w.spin[0], relax * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(w.spin[1], 0.7f);
    EXPECT_FLOAT_EQ(w.angle[1], a1 + 0.7f * dt);
    EXPECT_EQ(w.spin[2], 0.3f);
    EXPECT_EQ(w.angle[2], a2);
    EXPECT_EQ(w.spin[3], 3.5f);
    // Over many steps the embedded spin settles at half the vorticity.
    for (int k = 0; k < 200; ++k) spin_pass_2d(w, dt);
    EXPECT_NEAR(w.spin[0], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace quilm
