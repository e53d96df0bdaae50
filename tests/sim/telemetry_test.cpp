// Telemetry of both worlds: the measured values on small hand-built worlds,
// the 480-sample cap, the cadence helper of the step drivers, and that
// record_telemetry leaves last_telemetry_time alone.
#include "sim/telemetry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/materials.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

TEST(Telemetry2D, OneMovingParticle) {
    // 2 g at (0.3, -0.4) cm/us.
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {0.3f, -0.4f}, MaterialId{mat::RHA}, 1);
    w.mass[0] = 2.0f;
    w.time = 1.5f;
    w.record_telemetry();
    ASSERT_EQ(w.telemetry.size(), 1u);
    const TelemetrySample& s = w.telemetry[0];
    EXPECT_FLOAT_EQ(s.momentum_x, 0.6f);
    EXPECT_FLOAT_EQ(s.momentum_y, -0.8f);
    EXPECT_FLOAT_EQ(s.kinetic_energy, 0.25f);
    EXPECT_FLOAT_EQ(s.max_speed_kms, 5.0f);
    EXPECT_EQ(s.time_us, 1.5f);
    EXPECT_EQ(s.internal_energy, 0.0f);
    EXPECT_EQ(s.elastic_energy, 0.0f);
    EXPECT_EQ(s.peak_pressure_gpa, 0.0f);
    EXPECT_EQ(s.spall_fraction, 0.0f);
}

// Stored shear strain energy of one particle, in double, from the defining
// formula and hand-computed shear moduli.
double elastic_2d(double m, double sxx, double syy, double sxy, double g, double rho) {
    const double j2 = sxy * sxy + 0.5 * (sxx * sxx + syy * syy + (sxx + syy) * (sxx + syy));
    return m * j2 / (2.0 * std::max(g, 0.01) * std::max(rho, 0.1));
}

TEST(Telemetry2D, HandBuiltWorld) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {1.0f, 0.0f}, MaterialId{mat::RHA}, 1);
    w.push_particle({1, 0}, {-0.5f, 0.2f}, MaterialId{mat::CU}, 1);
    w.push_particle({2, 0}, {0.0f, -1.2f}, MaterialId{mat::RUB}, 2);  // G below 0.01
    w.push_particle({3, 0}, {0.1f, 0.1f}, MaterialId{mat::WHA}, 3);
    w.mass = {1.0f, 2.0f, 0.5f, 4.0f};
    w.energy = {0.01f, 0.02f, 0.0f, 0.005f};
    w.rho = {7.85f, 8.96f, 0.05f, 17.5f};  // the rubber's density clamps to 0.1
    w.pressure = {0.1f, 0.25f, -0.3f, 0.0f};
    w.s_xx = {0.002f, 0.0f, 0.0001f, -0.004f};
    w.s_yy = {-0.001f, 0.0f, 0.0f, 0.001f};
    w.s_xy = {0.0005f, 0.003f, 0.0f, 0.0f};
    // Damage and temperature do not enter; the counter gives the spall.
    w.damage = {1.0f, 0.0f, 0.8f, 0.0f};
    w.temperature = {5000.0f, 293.0f, 293.0f, 293.0f};
    w.fractured_count = 1;
    w.time = 2.25f;
    w.record_telemetry();
    const TelemetrySample& s = w.telemetry.back();

    EXPECT_NEAR(s.momentum_x, 0.4f, 1e-6f);  // 1 - 1 + 0 + 0.4
    EXPECT_NEAR(s.momentum_y, 0.2f, 1e-6f);  // 0 + 0.4 - 0.6 + 0.4
    EXPECT_FLOAT_EQ(s.kinetic_energy,
                    0.5f * (1.0f * 1.0f + 2.0f * 0.29f + 0.5f * 1.44f + 4.0f * 0.02f));
    EXPECT_FLOAT_EQ(s.internal_energy, 0.01f + 0.04f + 0.0f + 0.02f);
    // Shear moduli from the table rows by hand: RHA 0.816158, CU 0.458778,
    // WHA 1.396548 Mbar; rubber's 0.0063 clamps to 0.01.
    const double want_elastic = elastic_2d(1.0, 0.002, -0.001, 0.0005, 0.816158, 7.85) +
                                elastic_2d(2.0, 0.0, 0.0, 0.003, 0.458778, 8.96) +
                                elastic_2d(0.5, 0.0001, 0.0, 0.0, 0.0063, 0.05) +
                                elastic_2d(4.0, -0.004, 0.001, 0.0, 1.396548, 17.5);
    EXPECT_NEAR(s.elastic_energy, want_elastic, want_elastic * 2e-5);
    EXPECT_FLOAT_EQ(s.peak_pressure_gpa, 25.0f);  // 0.25 Mbar
    EXPECT_FLOAT_EQ(s.max_speed_kms, 12.0f);      // 1.2 cm/us
    EXPECT_EQ(s.spall_fraction, 0.25f);
    EXPECT_EQ(s.time_us, 2.25f);

    // Damage and temperature really do not enter.
    w.damage = {0.0f, 0.0f, 0.0f, 0.0f};
    w.temperature = {10.0f, 10.0f, 10.0f, 10.0f};
    w.record_telemetry();
    const TelemetrySample& t = w.telemetry.back();
    EXPECT_EQ(t.elastic_energy, s.elastic_energy);
    EXPECT_EQ(t.internal_energy, s.internal_energy);
    EXPECT_EQ(t.spall_fraction, s.spall_fraction);
}

TEST(Telemetry2D, ShearModulusMatchesTheMaterialLibrary) {
    // One particle in each material under the same pure shear: the energy
    // is m s^2 / (2 max(G, 0.01) rho) with G = shear_modulus of the library.
    for (std::uint8_t id = 0; id < MATERIAL_COUNT; ++id) {
        ContinuumWorld w(1.0f);
        w.push_particle({0, 0}, {0, 0}, MaterialId{id}, 1);
        w.mass[0] = 1.0f;
        w.rho[0] = 1.0f;
        w.s_xy[0] = 0.01f;
        w.record_telemetry();
        const float g = std::max(shear_modulus(MATERIALS[id]), 0.01f);
        EXPECT_FLOAT_EQ(w.telemetry[0].elastic_energy, 0.0001f / (2.0f * g)) << int(id);
    }
}

TEST(Telemetry2D, TensionEverywhereReportsZeroPeak) {
    ContinuumWorld w(1.0f);
    for (int i = 0; i < 3; ++i) w.push_particle({float(i), 0}, {0, 0}, MaterialId{mat::AL}, 1);
    w.pressure = {-0.1f, -0.02f, -1.0f};
    w.record_telemetry();
    EXPECT_EQ(w.telemetry[0].peak_pressure_gpa, 0.0f);
}

TEST(Telemetry2D, EmptyWorldStillSamples) {
    ContinuumWorld w(1.0f);
    w.time = 4.0f;
    w.fractured_count = 3;  // a stale counter must not divide by zero
    w.record_telemetry();
    ASSERT_EQ(w.telemetry.size(), 1u);
    const TelemetrySample& s = w.telemetry[0];
    EXPECT_EQ(s.time_us, 4.0f);
    EXPECT_EQ(s.momentum_x, 0.0f);
    EXPECT_EQ(s.momentum_y, 0.0f);
    EXPECT_EQ(s.kinetic_energy, 0.0f);
    EXPECT_EQ(s.internal_energy, 0.0f);
    EXPECT_EQ(s.elastic_energy, 0.0f);
    EXPECT_EQ(s.peak_pressure_gpa, 0.0f);
    EXPECT_EQ(s.max_speed_kms, 0.0f);
    EXPECT_EQ(s.spall_fraction, 0.0f);
}

TEST(Telemetry2D, RecordingLeavesTheCadenceClockAndCountersAlone) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {1, 0}, MaterialId{mat::RHA}, 1);
    w.time = 3.0f;
    w.gpu_dirty = false;
    const auto rev = w.revision;
    w.record_telemetry();
    EXPECT_EQ(w.last_telemetry_time, NO_TELEMETRY_TIME);
    EXPECT_EQ(w.last_telemetry_time, -10.0f);
    EXPECT_EQ(w.revision, rev);
    EXPECT_FALSE(w.gpu_dirty);
    w.last_telemetry_time = 2.9f;
    w.record_telemetry();
    EXPECT_EQ(w.last_telemetry_time, 2.9f);
    EXPECT_EQ(w.telemetry.size(), 2u);
}

template <class World>
void check_cap() {
    World w(1.0f);
    EXPECT_GE(w.telemetry.capacity(), TELEMETRY_RESERVE);
    // Stepping never grows the list: its storage is the one reserved at
    // creation, however many samples come.
    const TelemetrySample* storage = w.telemetry.data();
    for (int k = 0; k < 480; ++k) {
        w.time = float(k);
        w.record_telemetry();
    }
    ASSERT_EQ(w.telemetry.size(), 480u);
    EXPECT_EQ(w.telemetry.front().time_us, 0.0f);
    // The 481st sample removes the first; the others move up one place.
    w.time = 480.0f;
    w.record_telemetry();
    ASSERT_EQ(w.telemetry.size(), 480u);
    EXPECT_EQ(w.telemetry.front().time_us, 1.0f);
    EXPECT_EQ(w.telemetry.back().time_us, 480.0f);
    for (std::size_t i = 0; i < 480; ++i) EXPECT_EQ(w.telemetry[i].time_us, float(i + 1)) << i;
    for (int k = 0; k < 100; ++k) {
        w.time = 481.0f + float(k);
        w.record_telemetry();
    }
    EXPECT_EQ(w.telemetry.size(), 480u);
    EXPECT_EQ(w.telemetry.front().time_us, 101.0f);
    EXPECT_EQ(w.telemetry.data(), storage);
}

TEST(Telemetry2D, HistoryIsCappedAt480) {
    check_cap<ContinuumWorld>();
}
TEST(Telemetry3D, HistoryIsCappedAt480) {
    check_cap<ContinuumWorld3D>();
}

TEST(Telemetry, AppendTrimsAnOverfullListToTheCap) {
    // A list filled past the cap by hand is brought back to 480.
    std::vector<TelemetrySample> h(500);
    for (std::size_t i = 0; i < h.size(); ++i) h[i].time_us = float(i);
    TelemetrySample s;
    s.time_us = 500.0f;
    append_telemetry_sample(h, s);
    ASSERT_EQ(h.size(), 480u);
    EXPECT_EQ(h.front().time_us, 21.0f);
    EXPECT_EQ(h.back().time_us, 500.0f);
}

TEST(Telemetry2D, CadenceOfTheStepDrivers) {
    // dt = 0.1 from a fresh world: samples at 0.1, then at 0.6 (the fifth
    // step after), and so on; dt = 0.5 samples on every step.
    ContinuumWorld w(1.0f);
    std::vector<int> sampled_steps;
    for (int k = 1; k <= 12; ++k) {
        w.time += 0.1f;
        if (record_telemetry_on_cadence(w)) sampled_steps.push_back(k);
    }
    EXPECT_EQ(sampled_steps, (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(w.last_telemetry_time, w.telemetry.back().time_us);

    ContinuumWorld v(1.0f);
    for (int k = 0; k < 5; ++k) {
        v.time += 0.5f;
        EXPECT_TRUE(record_telemetry_on_cadence(v)) << k;
    }
    EXPECT_EQ(v.telemetry.size(), 5u);
}

TEST(Telemetry3D, MotionAlongZHasNoMomentumColumns) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({0, 0, 0}, {0, 0, 0.5f}, MaterialId{mat::RHA}, 1, 293.0f);
    w.push_particle({1, 0, 0}, {0, 0, -0.5f}, MaterialId{mat::RHA}, 1, 293.0f);
    w.mass = {2.0f, 1.0f};
    w.record_telemetry();
    const TelemetrySample& s = w.telemetry[0];
    EXPECT_EQ(s.momentum_x, 0.0f);
    EXPECT_EQ(s.momentum_y, 0.0f);
    EXPECT_FLOAT_EQ(s.kinetic_energy, 0.5f * 3.0f * 0.25f);
    EXPECT_FLOAT_EQ(s.max_speed_kms, 5.0f);
}

TEST(Telemetry3D, HandBuiltWorld) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({0, 0, 0}, {0.3f, -0.4f, 1.2f}, MaterialId{mat::RHA}, 1, 293.0f);
    w.push_particle({1, 0, 0}, {0.1f, 0.0f, 0.0f}, MaterialId{mat::H2O}, 2, 293.0f);
    w.mass = {2.0f, 1.0f};
    w.energy = {0.5f, 0.25f};
    w.rho = {7.85f, 1.0f};
    w.pressure = {0.4f, 1.5f};
    w.s_xx = {0.002f, 0.0f};
    w.s_yy = {0.001f, 0.0f};
    w.s_xy = {0.0f, 0.0f};
    w.s_xz = {0.003f, 0.0f};
    w.s_yz = {0.0f, 0.0001f};
    w.fractured_count = 1;
    w.time = 7.0f;
    w.record_telemetry();
    const TelemetrySample& s = w.telemetry[0];
    EXPECT_FLOAT_EQ(s.momentum_x, 0.7f);
    EXPECT_FLOAT_EQ(s.momentum_y, -0.8f);
    EXPECT_FLOAT_EQ(s.kinetic_energy, 0.5f * 2.0f * 1.69f + 0.5f * 0.01f);
    EXPECT_FLOAT_EQ(s.internal_energy, 1.25f);
    // 3D J2 adds s_xz^2 and s_yz^2; water's G 0.0083 clamps to 0.01.
    const double j2a = 0.003 * 0.003 + 0.5 * (0.002 * 0.002 + 0.001 * 0.001 + 0.003 * 0.003);
    const double j2b = 0.0001 * 0.0001;
    const double want = 2.0 * j2a / (2.0 * 0.816158 * 7.85) + 1.0 * j2b / (2.0 * 0.01 * 1.0);
    EXPECT_NEAR(s.elastic_energy, want, want * 2e-5);
    EXPECT_FLOAT_EQ(s.peak_pressure_gpa, 150.0f);
    EXPECT_FLOAT_EQ(s.max_speed_kms, 13.0f);
    EXPECT_EQ(s.spall_fraction, 0.5f);
    EXPECT_EQ(s.time_us, 7.0f);
}

TEST(Telemetry2D, BrokenWorldsEndTheProgram) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.material[1] = 34;
    EXPECT_DEATH(w.record_telemetry(), "material id");
    w.material[1] = 0;
    w.pressure.pop_back();
    EXPECT_DEATH(w.record_telemetry(), "unequal length");
}

TEST(Telemetry3D, BrokenWorldsEndTheProgram) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    w.s_yz.clear();
    EXPECT_DEATH(w.record_telemetry(), "unequal length");
}

}  // namespace
}  // namespace quilm
