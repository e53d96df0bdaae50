// Witness gauges: the sampled quantities (the von Mises value of a plane
// strain state among them), the spacing of samples in simulated time, the
// 600-sample cap, the rewind when the world goes back in time, pinning past
// eight gauges with its ids, colours, label and message, gauges whose
// particle is gone, and the reset after a rebuild.
#include "record/gauges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/materials.hpp"

namespace quilm {
namespace {

ContinuumWorld small_world(int n) {
    ContinuumWorld w(0.35f);
    for (int i = 0; i < n; ++i)
        w.push_particle({0.35f * float(i), 0.0f}, {0, 0}, MaterialId{mat::RHA}, 1);
    return w;
}

std::vector<float> times_of(const WitnessGauge& g) {
    std::vector<float> t;
    for (const GaugeSample& s : g.samples) t.push_back(s.time_us);
    return t;
}

TEST(GaugeSample, ReadsTheParticleInDisplayUnits) {
    ContinuumWorld w = small_world(2);
    w.time = 2.5f;
    w.net_pressure[1] = 0.02f;
    w.vel[1] = {0.3f, -0.4f};
    w.s_xx[1] = 0.01f;
    w.temperature[1] = 812.0f;
    const GaugeSample s = GaugeBank::sample_particle(w, 1);
    EXPECT_EQ(s.time_us, 2.5f);
    EXPECT_FLOAT_EQ(s.net_pressure_gpa, 2.0f);
    EXPECT_FLOAT_EQ(s.speed_kms, 5.0f);
    // Plane strain: s_zz = -s_xx, so 3 J2 = 3 * 0.5 * (2 * 0.01^2).
    EXPECT_NEAR(s.von_mises_gpa, 1.7320508f, 1e-5f);
    EXPECT_EQ(s.temp_k, 812.0f);
}

TEST(GaugeSample, VonMisesOfShearAndOfABiaxialState) {
    ContinuumWorld w = small_world(1);
    w.s_xy[0] = 0.01f;  // pure shear: sqrt(3) * tau
    EXPECT_NEAR(GaugeBank::sample_particle(w, 0).von_mises_gpa, 1.7320508f, 1e-5f);
    w.s_xy[0] = 0.0f;
    w.s_xx[0] = 0.01f;
    w.s_yy[0] = 0.01f;  // s_zz = -0.02: 3 J2 = 1.5 * (1e-4 + 1e-4 + 4e-4)
    EXPECT_NEAR(GaugeBank::sample_particle(w, 0).von_mises_gpa, 100.0f * std::sqrt(9e-4f), 1e-4f);
}

TEST(GaugeBank, SamplesAreSpacedInSimulatedTime) {
    struct Case {
        float t1, t2;
        std::vector<float> times;  // the gauge's history after both calls
    };
    const Case cases[] = {
        {1.00f, 1.05f, {0.0f, 1.00f}},         // too close
        {1.00f, 1.08f, {0.0f, 1.00f, 1.08f}},  // exactly the spacing
        {1.08f, 1.00f, {0.0f, 1.00f}},         // the same gap backwards: rewound
        {1.05f, 1.00f, {0.0f, 1.05f}},         // too close backwards
        {1.00f, 1.00f, {0.0f, 1.00f}},
    };
    for (const Case& c : cases) {
        ContinuumWorld w = small_world(1);
        GaugeBank bank;
        bank.pin(w, 0);  // first sample at t = 0, outside the spacing rule
        w.time = c.t1;
        bank.record_now(w);
        w.time = c.t2;
        bank.record_now(w);
        EXPECT_EQ(times_of(bank.gauges[0]), c.times) << c.t1 << " " << c.t2;
        EXPECT_EQ(bank.last_sample_time, c.times.back()) << c.t1 << " " << c.t2;
    }
}

TEST(GaugeBank, HistoryHoldsTheNewest600) {
    ContinuumWorld w = small_world(1);
    GaugeBank bank;
    bank.pin(w, 0);  // recording 1, at t = 0
    for (int k = 1; k <= 600; ++k) {
        w.time = 0.1f * float(k);
        bank.record_now(w);
    }
    const WitnessGauge& g = bank.gauges[0];
    ASSERT_EQ(g.samples.size(), 600u);
    EXPECT_EQ(g.samples.front().time_us, 0.1f);
    EXPECT_EQ(g.samples.back().time_us, 0.1f * 600.0f);
    for (std::size_t k = 1; k < g.samples.size(); ++k)
        ASSERT_LT(g.samples[k - 1].time_us, g.samples[k].time_us);
}

TEST(GaugeBank, GoingBackInTimeCutsTheLaterSamples) {
    ContinuumWorld w = small_world(1);
    GaugeBank bank;
    bank.pin(w, 0);
    for (int k = 1; k <= 10; ++k) {
        w.time = 0.5f * float(k);  // up to 5 us
        bank.record_now(w);
    }
    w.time = 3.0f;
    w.temperature[0] = 999.0f;
    bank.record_now(w);
    const WitnessGauge& g = bank.gauges[0];
    EXPECT_EQ(times_of(g), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f}));
    EXPECT_EQ(g.samples.back().temp_k, 999.0f);
    EXPECT_EQ(bank.last_sample_time, 3.0f);
}

TEST(GaugeBank, NinthPinReplacesTheOldest) {
    ContinuumWorld w = small_world(12);
    w.pos[9] = {1.26f, -3.46f};
    GaugeBank bank;
    std::string text;
    for (std::size_t i = 1; i <= 9; ++i) text = bank.pin(w, i);
    ASSERT_EQ(bank.gauges.size(), 8u);
    EXPECT_EQ(bank.gauges.front().id, 2u);
    const WitnessGauge& g = bank.gauges.back();
    EXPECT_EQ(g.id, 9u);
    EXPECT_EQ(bank.next_id, 10u);
    EXPECT_EQ(g.particle, 9u);
    EXPECT_EQ(g.color, (Rgba8{80, 230, 255, 255}));
    EXPECT_EQ(bank.gauges[0].color, (Rgba8{255, 185, 65, 255}));  // id 2
    EXPECT_EQ(g.label, "G9 (RHA Steel)");
    EXPECT_EQ(text, "Pinned witness gauge G9 (RHA Steel) at (1.3, -3.5) cm");
    ASSERT_EQ(g.samples.size(), 1u);
    EXPECT_GE(g.samples.capacity(), 512u);
}

TEST(GaugeBank, GaugesOfMissingParticlesKeepTheirSamples) {
    ContinuumWorld big = small_world(6);
    GaugeBank bank;
    bank.pin(big, 1);
    bank.pin(big, 5);
    ContinuumWorld shrunk = small_world(3);  // particle 5 is gone
    shrunk.time = 1.0f;
    bank.record_now(shrunk);
    EXPECT_EQ(bank.gauges[0].samples.size(), 2u);
    EXPECT_EQ(bank.gauges[1].samples.size(), 1u);

    // A rebuild drops that gauge, empties the other and samples it once.
    shrunk.time = 0.0f;
    bank.on_world_rebuilt(shrunk);
    ASSERT_EQ(bank.gauges.size(), 1u);
    EXPECT_EQ(bank.gauges[0].id, 1u);
    EXPECT_EQ(times_of(bank.gauges[0]), std::vector<float>{0.0f});
    EXPECT_EQ(bank.last_sample_time, 0.0f);
    EXPECT_EQ(bank.next_id, 3u) << "ids are not reused after a rebuild";

    bank.clear();
    EXPECT_TRUE(bank.gauges.empty());
    EXPECT_EQ(bank.next_id, 1u);
    EXPECT_EQ(bank.last_sample_time, -10.0f);
}

}  // namespace
}  // namespace quilm
