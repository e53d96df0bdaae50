// The 3D integration pass driven by hand-filled force records: elastic
// loading and yield of the full deviator, objective rotation about any
// axis, agreement with the 2D pass where the two must agree, damage from
// the von Mises estimates, melting, the reaction machines, the kick and
// drift, the state bounds under broken input, and results that depend
// neither on the number of workers nor on the width of the pass.
#include "sim/integrate3d.hpp"
#include "sim/particle_response.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "common/pool.hpp"
#include "lanes_fixture.hpp"
#include "sim/eos.hpp"
#include "sim/front_schedule.hpp"
#include "sim/integrate2d.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// A NaN compares unequal even to itself, so checks on values that may hold one go through isfinite
// or a byte comparison, while a failed == on a field also reveals a NaN that slipped through.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Statuses are stored as plain bytes in the world. An energetic particle goes from INTACT through
// IGNITED to REACTED, and thermite ends in BURNT_OUT instead. fill_random draws a status with
// rng() % 4, which relies on these four being 0 to 3.
constexpr std::uint8_t INTACT = 0, IGNITED = 1, REACTED = 2, BURNT_OUT = 3;
// With a spacing of one, limits that the pass states as fractions of the spacing read as plain
// lengths: the drift limit 0.65 * DX is a move of 0.65.
constexpr float DX = 1.0f;

// A world of loose particles, each with its own record. Records start as a
// particle deep inside a body with no loading (32 neighbours: no
// relaxation, no radiation), so each test sets only what it is about.
struct Bench {
    ContinuumWorld3D w{DX};

    // Appends a particle together with its record, so that step_out stays parallel to the particle
    // arrays. The returned index stays valid, but a reference obtained from rec must not be held
    // across another add, because the push_back may move the records. Particles sit five spacings
    // apart along x, so two of them share a position only when a test sets that.
    std::size_t add(std::uint8_t m, float t = 293.0f) {
        const std::size_t i = w.size();
        w.push_particle({static_cast<float>(i) * 5.0f, 0.0f, 0.0f}, {0, 0, 0}, MaterialId{m}, 1, t);
        StepOut3D r;
        r.neighbor_count = 32;
        w.step_out.push_back(r);
        return i;
    }
    StepOut3D& rec(std::size_t i) { return w.step_out[i]; }
    // The default step count of 1 stands for a later step, which gives half a kick and leaves
    // positions alone. A test that wants the full first kick and the drift has to pass 0.
    StatusCounts run(float dt, std::uint64_t step_count = 1) {
        return integrate_3d(w, dt, w.dx, step_count);
    }
    // Stresses and pressures here are in Mbar, and 1 Mbar is 100 GPa, so the division makes the
    // result directly comparable with yield_strength and with the stress components.
    float von_mises(std::size_t i) const { return w.von_mises_gpa(i) / 100.0f; }
};

using Mat3 = std::array<std::array<double, 3>, 3>;

// The world stores five components only. The sixth follows from the zero trace: s_xx = 0.003 and
// s_yy = -0.001 give s_zz = -0.002. Double precision keeps the expected values free of further
// float rounding.
Mat3 deviator(const ContinuumWorld3D& w, std::size_t i) {
    const double xx = w.s_xx[i], yy = w.s_yy[i];
    return {{{xx, w.s_xy[i], w.s_xz[i]},
             {w.s_xy[i], yy, w.s_yz[i]},
             {w.s_xz[i], w.s_yz[i], -(xx + yy)}}};
}

// Row a is the velocity component and column b the direction of the derivative, so dv_z/dy is
// l[2][1] and lands at index 3 * 2 + 1 = 7. Swapping the two would reverse the sign of every spin.
void set_gradient(StepOut3D& r, const Mat3& l) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r.velocity_gradient[3 * a + b] = static_cast<float>(l[a][b]);
}

// ---- strength -----------------------------------------------------------

TEST(Integrate3D, ElasticLoadingThenYieldStaysOnTheYieldSurface) {
    // Predicts each step from the state before it: an elastic step must add exactly Hooke's
    // increment, and a plastic one must end on the yield stress computed from the earlier plastic
    // strain and temperature.
    Bench b;
    const std::size_t i = b.add(mat::RHA);
    // A symmetric gradient (no spin) that strains every one of the five
    // components; its trace is removed by the deviatoric split.
    const Mat3 l{{{0.03, 0.02, -0.015}, {0.02, -0.01, 0.01}, {-0.015, 0.01, 0.0}}};
    set_gradient(b.rec(i), l);
    // The mean normal rate: (0.03 - 0.01 + 0) / 3 = 0.00667, which leaves a deviatoric diagonal of
    // 0.02333, -0.01667 and -0.00667.
    const double tr = (l[0][0] + l[1][1] + l[2][2]) / 3.0;
    const Mat3 dev{{{l[0][0] - tr, l[0][1], l[0][2]},
                    {l[1][0], l[1][1] - tr, l[1][2]},
                    {l[2][0], l[2][1], l[2][2] - tr}}};
    // The sum runs over all nine entries, so each shear counts twice, as the full contraction
    // requires. For this gradient it comes to 0.002317.
    double dd = 0.0;
    for (const auto& row : dev)
        for (double x : row) dd += x * x;
    const MaterialProps& m = MATERIALS[mat::RHA];
    const double g = shear_modulus(m);
    // The equivalent strain rate is sqrt(2/3 * 0.002317) = 0.0393 per us. The factor 1e6 turns it
    // into 39300 per second, whose logarithm, about 10.58, scales the rate hardening. The gradient
    // never changes, so one value serves all steps.
    const double rate = 1.0 + JC_RATE_C[mat::RHA] * std::log(1e6 * std::sqrt(2.0 / 3.0 * dd));
    const float dt = 0.01f;

    bool yielded = false;
    // Eighty steps of 0.01 us add up to an equivalent strain of about 0.031, enough to pass from
    // the elastic range into flow. The flag yielded proves at the end that the plastic branch was
    // really reached.
    for (int step = 0; step < 80; ++step) {
        const Mat3 s0 = deviator(b.w, i);
        // Taken before the run, because the yield stress of a step depends on the plastic strain
        // and temperature at its start. Values read afterwards would describe the yield surface of
        // the next step.
        const float ps0 = b.w.plastic_strain[i], e0 = b.w.energy[i];
        const double theta = (b.w.temperature[i] - 293.0) / (m.melt_temperature - 293.0);
        // Thermal softening falls from 1 at 293 K to 0 at the melting point. Below a scaled
        // temperature of 1e-4 no softening is expected, which also keeps a slightly negative theta
        // out of pow.
        const double soft = theta > 1e-4 ? 1.0 - std::pow(theta, 1.03) : 1.0;
        b.run(dt);
        const Mat3 s = deviator(b.w, i);
        const float ps = b.w.plastic_strain[i];
        // Hardening starts only above a plastic strain of 1e-6, so the first step that yields is
        // measured against the unhardened yield stress.
        const double y = (1.0 + m.harden * (ps0 > 1e-6f ? std::pow(ps0, 0.48) : 0.0)) *
                         m.yield_strength * rate * soft;
        // The exact comparison is meant: an elastic step must leave plastic strain at zero, not
        // merely small. Once it is positive this branch is closed for good, since plastic strain
        // may not shrink.
        if (ps == 0.0f) {
            ASSERT_FALSE(yielded) << "plastic strain never shrinks";
            for (int a = 0; a < 3; ++a)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(s[a][c] - s0[a][c], dt * 2.0 * g * dev[a][c], 2e-8)
                        << step << " component " << a << c;
            EXPECT_LE(b.von_mises(i), y * (1.0 + 1e-6));
            EXPECT_EQ(b.w.energy[i], 0.0f) << "elastic loading stores no heat";
        } else {
            yielded = true;
            EXPECT_GT(ps, ps0);
            // The trial stress overshoots and must be scaled back to the yield stress y. A von
            // Mises stress below y would mean too much plastic flow, one above it too little.
            EXPECT_NEAR(b.von_mises(i), y, 1e-5 * y) << "on the yield surface at step " << step;
            EXPECT_GT(b.w.energy[i], e0) << "plastic work heats";
        }
        // The loading never turns, so the deviator stays parallel to it.
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(s[a][c] * dev[0][0], s[0][0] * dev[a][c],
                            1e-5 * std::fabs(s[0][0] * dev[0][0]))
                    << step << " component " << a << c;
    }
    EXPECT_TRUE(yielded);
    EXPECT_EQ(b.w.damage[i], 0.0f);
    // The heat capacity is constant and the energy started at zero at 293 K, so the temperature
    // rise must equal energy over cv. This ties the plastic heat to the temperature.
    EXPECT_NEAR(b.w.temperature[i] - 293.0f, b.w.energy[i] / m.cv, 1e-3f);
}

TEST(Integrate3D, RigidRotationAboutAnyAxisTurnsTheStressObjectively) {
    // Under v = omega x r the Jaumann rate carries the deviator along with
    // the matter: s(t) = R s0 R^T, R the rotation by |omega| t about omega.
    for (const glm::dvec3 omega :
         {glm::dvec3(0.3, -0.5, 0.8), glm::dvec3(1.0, 0.0, 0.0), glm::dvec3(0.0, -1.0, 0.0)}) {
        // Each axis gets a fresh particle with the same stress. The first axis mixes all six
        // components, while the other two isolate turns about x and y, which the 2D pass cannot
        // produce.
        Bench b;
        const std::size_t i = b.add(mat::WHA);
        b.w.s_xx[i] = 0.003f;
        b.w.s_yy[i] = -0.001f;
        b.w.s_xy[i] = 0.002f;
        b.w.s_xz[i] = -0.0015f;
        b.w.s_yz[i] = 0.001f;
        // Captured before the first step, since the expected result rotates this starting tensor
        // once by the whole angle instead of following the steps.
        const Mat3 s0 = deviator(b.w, i);
        // The matrix is antisymmetric, so its symmetric part, the strain rate, is zero. Whatever
        // changes in the stress then comes from the rotation terms alone.
        const Mat3 spin{{{0, -omega.z, omega.y}, {omega.z, 0, -omega.x}, {-omega.y, omega.x, 0}}};
        set_gradient(b.rec(i), spin);
        const float sigma0 = b.von_mises(i);
        const float dt = 0.0005f;
        // A thousand steps of 0.0005 us make 0.5 us. With |omega| near 0.99 the first case turns
        // by about 0.495 rad, far enough for a wrong sign to show, while each single turn stays
        // small enough for the error of stepwise integration to fit the tolerance.
        const int steps = 1000;
        for (int s = 0; s < steps; ++s) b.run(dt);

        const double angle = glm::length(omega) * steps * dt;
        const glm::dvec3 k = glm::normalize(omega);
        const Mat3 kx{{{0, -k.z, k.y}, {k.z, 0, -k.x}, {-k.y, k.x, 0}}};
        // Rodrigues' formula, R = I + sin(angle) K + (1 - cos(angle)) K^2, with K the
        // cross-product matrix of the unit axis. It gives the exact rotation against which the
        // accumulated small steps are measured.
        Mat3 r{};
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                double k2 = 0.0;
                for (int e = 0; e < 3; ++e) k2 += kx[a][e] * kx[e][c];
                r[a][c] = (a == c ? 1.0 : 0.0) + std::sin(angle) * kx[a][c] +
                          (1.0 - std::cos(angle)) * k2;
            }
        const Mat3 s = deviator(b.w, i);
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                // Multiplies out R s0 R^T. The second factor is indexed r[c][f], not r[f][c],
                // because it is the transpose; exchanging them would compare against a different
                // tensor.
                double want = 0.0;
                for (int e = 0; e < 3; ++e)
                    for (int f = 0; f < 3; ++f) want += r[a][e] * s0[e][f] * r[c][f];
                EXPECT_NEAR(s[a][c], want, 2e-3 * sigma0) << "component " << a << c;
            }
        // The von Mises stress does not depend on orientation, so a rotation may not change it.
        // Drift here would mean that the spin terms pump or drain stress, which could later cause
        // false yielding.
        EXPECT_NEAR(b.von_mises(i), sigma0, 1e-3f * sigma0);
        EXPECT_EQ(b.w.plastic_strain[i], 0.0f);
    }
}

TEST(Integrate3D, InPlaneMotionMatchesThe2DPass) {
    // With no out-of-plane gradient a 3D particle is a plane-strain one: the
    // stress, plasticity, heat and motion must come out bit for bit as in
    // the 2D pass. Compression keeps the damage laws (which measure tension
    // differently) out of it.
    ContinuumWorld flat(DX);
    ContinuumWorld3D deep(DX);
    // The position in this list is the particle index in both worlds. It also sets the strength of
    // the gradient below, so the last material is strained hardest.
    for (std::uint8_t m : {mat::RHA, mat::CU, mat::SIC, mat::TI}) {
        flat.push_particle({0, 0}, {0.1f, -0.2f}, MaterialId{m}, 1, 293.0f);
        deep.push_particle({0, 0, 0}, {0.1f, -0.2f, 0}, MaterialId{m}, 1, 293.0f);
    }
    // Both passes read one record per particle, so the arrays of records have to be brought to the
    // length of the worlds before they are filled.
    flat.step_out.resize(flat.size());
    deep.step_out.resize(deep.size());
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // The gradient grows with the index, from 0.05 for the first particle to 0.2 for the
        // fourth, so the four cover different amounts of loading.
        const float g = 0.05f * static_cast<float>(i + 1);
        ContinuumStepOut& r2 = flat.step_out[i];
        StepOut3D& r3 = deep.step_out[i];
        // The 2D entries xx, xy, yx, yy belong at indices 0, 1, 3 and 4 of the 3D record. For the
        // last particle these are 0.2, 0.14, -0.04 and -0.08, and every entry that involves z
        // stays zero.
        r2.velocity_gradient = {g, 0.7f * g, -0.2f * g, -0.4f * g};
        r3.velocity_gradient = {g, 0.7f * g, 0, -0.2f * g, -0.4f * g, 0, 0, 0, 0};
        r2.acc = {2.0f, -1.0f};
        r3.acc = {2.0f, -1.0f, 0.0f};
        r2.xsph = {0.01f, 0.02f};
        r3.xsph = {0.01f, 0.02f, 0.0f};
        r2.drho_dt = r3.drho_dt = 0.5f;
        r2.de_dt = r3.de_dt = 1e-5f;
        r2.contact_load = r3.contact_load = 0.01f;
        // The counts differ because a neighbourhood in a plane holds fewer particles than one in
        // space. If one side counted as sparse or exposed, its density and heat would follow other
        // rules and the bits would part.
        r2.neighbor_count = 8;
        r3.neighbor_count = 32;
        flat.pressure[i] = deep.pressure[i] = 0.08f;
    }
    // Starting from zero covers both forms of motion: step 0 with the full kick and the drift, the
    // remaining 39 with the half kick only.
    for (std::uint64_t step = 0; step < 40; ++step) {
        const StatusCounts c2 = integrate_2d(flat, 0.01f, DX, step);
        const StatusCounts c3 = integrate_3d(deep, 0.01f, DX, step);
        ASSERT_EQ(c2, c3);
        for (std::size_t i = 0; i < flat.size(); ++i) {
            // Plain equality, without a tolerance. A change in the order of floating-point
            // operations in just one of the passes can break these checks even when both remain
            // correct to rounding.
            ASSERT_EQ(flat.s_xx[i], deep.s_xx[i]) << step << " " << i;
            ASSERT_EQ(flat.s_yy[i], deep.s_yy[i]) << step << " " << i;
            ASSERT_EQ(flat.s_xy[i], deep.s_xy[i]) << step << " " << i;
            ASSERT_EQ(deep.s_xz[i], 0.0f);
            ASSERT_EQ(deep.s_yz[i], 0.0f);
            ASSERT_EQ(flat.plastic_strain[i], deep.plastic_strain[i]) << step << " " << i;
            ASSERT_EQ(flat.energy[i], deep.energy[i]) << step << " " << i;
            ASSERT_EQ(flat.temperature[i], deep.temperature[i]) << step << " " << i;
            ASSERT_EQ(flat.rho[i], deep.rho[i]) << step << " " << i;
            ASSERT_EQ(flat.damage[i], deep.damage[i]) << step << " " << i;
            ASSERT_EQ(flat.contact_load[i], deep.contact_load[i]) << step << " " << i;
            ASSERT_EQ(flat.vel[i].x, deep.vel[i].x) << step << " " << i;
            ASSERT_EQ(flat.vel[i].y, deep.vel[i].y) << step << " " << i;
            ASSERT_EQ(flat.pos[i].x, deep.pos[i].x) << step << " " << i;
            ASSERT_EQ(flat.pos[i].y, deep.pos[i].y) << step << " " << i;
            ASSERT_EQ(deep.vel[i].z, 0.0f);
            ASSERT_EQ(deep.net_pressure[i], deep.pressure[i]) << "the 3D deviator has no mean";
        }
    }
    // Particle 3 carries the largest gradient. Without plastic flow there, the equality above
    // would say nothing about yielding and plastic heat.
    EXPECT_GT(deep.plastic_strain[3], 0.0f) << "the comparison reaches plastic flow";
}

TEST(Integrate3D, MoltenAndReactedMatterCarryNoDeviatoricStress) {
    Bench b;
    const std::size_t hot = b.add(mat::CU, 1400.0f);  // above its 1358 K melt
    const std::size_t gas = b.add(mat::COMPB);
    // The status is set by hand while damage stays zero, so the damage of 1 checked at the end has
    // to come from the pass.
    b.w.status[gas] = REACTED;
    // Stress and gradient both start non-zero. The zeros expected afterwards therefore show that
    // old stress is dropped and that no new stress is built from the strain of this step.
    for (std::size_t i : {hot, gas}) {
        b.w.s_xx[i] = 0.001f;
        b.w.s_xy[i] = 0.002f;
        b.w.s_xz[i] = -0.001f;
        b.w.s_yz[i] = 0.0005f;
        b.w.pressure[i] = 0.01f;
        set_gradient(b.rec(i), {{{0.5, 0.2, 0.1}, {0.1, -0.3, 0.2}, {-0.1, 0.3, 0.4}}});
    }
    b.run(0.01f);
    for (std::size_t i : {hot, gas}) {
        for (float s : {b.w.s_xx[i], b.w.s_yy[i], b.w.s_xy[i], b.w.s_xz[i], b.w.s_yz[i]})
            EXPECT_EQ(s, 0.0f);
        // Losing its strength must not cost the matter its pressure: the hydrostatic part passes
        // through unchanged.
        EXPECT_EQ(b.w.net_pressure[i], 0.01f);
    }
    EXPECT_EQ(b.w.damage[gas], 1.0f);
}

// ---- damage -------------------------------------------------------------

TEST(Integrate3D, DamageGrowsOnlyUnderOverstressAndStaysWithinOne) {
    // NONE demands that damage stays exactly zero, GROWS only that it starts and remains within 0
    // to 1, and FAILS that it reaches 1 within the long run.
    enum Growth { NONE, GROWS, FAILS };
    struct Case {
        const char* what;
        std::uint8_t m;
        float t, pressure, plastic, s_xx, s_yy, s_xz;
        Growth growth;
    };
    const float sic = MATERIALS[mat::SIC].spall_strength;
    const float rha = MATERIALS[mat::RHA].spall_strength;
    // Negative pressure is tension. In the von Mises row, s_xz = 0.0057735 gives sqrt(3) *
    // 0.0057735 = 0.01, of which two thirds, 0.00667, is added to a tension of 0.85 times the
    // strength. In the row without tension, s_xx = s_yy = 0.015 implies s_zz = -0.03 and a von
    // Mises stress of 0.045, yet zero pressure must rule out spall.
    const Case cases[] = {
        {"brittle below spall strength", mat::SIC, 293, -0.9f * sic, 0, 0, 0, 0, NONE},
        {"brittle above spall strength", mat::SIC, 293, -1.2f * sic, 0, 0, 0, 0, FAILS},
        {"ductile below spall strength", mat::RHA, 293, -0.9f * rha, 0, 0, 0, 0, NONE},
        {"ductile above spall strength", mat::RHA, 293, -1.2f * rha, 0, 0, 0, 0, FAILS},
        {"von Mises stress lifts the principal stress over it", mat::RHA, 293, -0.85f * rha, 0, 0,
         0, 0.0057735f, GROWS},
        {"a deviator without tension does not spall", mat::SIC, 293, 0, 0, 0.015f, 0.015f, 0, NONE},
        {"molten matter still spalls", mat::CU, 1400, -0.03f, 0, 0, 0, 0, FAILS},
        {"compression does not spall", mat::SIC, 293, 0.05f, 0, 0, 0, 0, NONE},
        {"brittle past its failure strain", mat::SIC, 293, 0, 0.2f, 0, 0, 0, FAILS},
        {"ductile within its compressive failure strain", mat::RHA, 293, 0, 0.45f, 0, 0, 0, NONE},
        {"tension lowers the ductile failure strain", mat::RHA, 293, -0.01f, 0.3f, 0, 0, 0, FAILS},
        {"ductile compressed, within its failure strain", mat::RHA, 293, 0.01f, 0.3f, 0, 0, 0,
         NONE},
        {"pressure, not the deviator, selects the compressive branch", mat::RHA, 293, 0.002f, 0.4f,
         0.005f, 0.005f, 0, NONE},
    };
    // A new bench for each row keeps damage and plastic strain of one case from leaking into the
    // next.
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t);
        b.w.pressure[i] = c.pressure;
        b.w.plastic_strain[i] = c.plastic;
        b.w.s_xx[i] = c.s_xx;
        b.w.s_yy[i] = c.s_yy;
        b.w.s_xz[i] = c.s_xz;
        // One short step shows whether damage starts at all, before saturation can hide how it
        // began.
        b.run(0.02f);
        if (c.growth == NONE) {
            EXPECT_EQ(b.w.damage[i], 0.0f) << c.what;
        } else {
            EXPECT_GT(b.w.damage[i], 0.0f) << c.what;
        }
        // Another 400 steps of 0.05 us, 20 us in all. The test never changes the pressure in
        // between, so the overstress lasts and damage has to run into its upper bound without
        // passing it.
        for (int s = 0; s < 400; ++s) b.run(0.05f);
        EXPECT_LE(b.w.damage[i], 1.0f) << c.what;
        EXPECT_GE(b.w.damage[i], 0.0f) << c.what;
        if (c.growth == NONE) {
            EXPECT_EQ(b.w.damage[i], 0.0f) << c.what;
        } else if (c.growth == FAILS) {
            EXPECT_EQ(b.w.damage[i], 1.0f) << c.what << ": sustained overstress fails";
        }
    }
}

TEST(Integrate3D, SpallRateOfBrittleAndDuctileMatter) {
    // Hydrostatic tension: 3.6 (brittle) and 3.3 (ductile) per us per unit
    // overstress, as in 2D, where the same state gives the same estimate.
    Bench b;
    const std::size_t sic = b.add(mat::SIC);
    const std::size_t rha = b.add(mat::RHA);
    const std::size_t sheared = b.add(mat::SIC);
    const float s_sic = MATERIALS[mat::SIC].spall_strength;
    const float s_rha = MATERIALS[mat::RHA].spall_strength;
    // One and a half times the strength is an overstress of 0.5. In 0.01 us the brittle particle
    // should gain 3.6 * 0.01 * 0.5 = 0.018 and the ductile one 3.3 * 0.01 * 0.5 = 0.0165.
    b.w.pressure[sic] = -1.5f * s_sic;
    b.w.pressure[rha] = -1.5f * s_rha;
    // Shear adds two thirds of its von Mises stress to the principal stress.
    b.w.pressure[sheared] = -s_sic;
    // Pure shear has a von Mises stress of sqrt(3) times the component, here 0.75 of the strength.
    // Two thirds of it is 0.5, which on top of a tension of exactly the strength gives 1.5 again,
    // hence the same damage as the first particle.
    b.w.s_yz[sheared] = 0.75f * s_sic / std::sqrt(3.0f);
    b.run(0.01f);
    EXPECT_NEAR(b.w.damage[sic], 3.6f * 0.01f * 0.5f, 1e-6f);
    EXPECT_NEAR(b.w.damage[rha], 3.3f * 0.01f * 0.5f, 1e-6f);
    EXPECT_NEAR(b.w.damage[sheared], 3.6f * 0.01f * 0.5f, 1e-6f);
}

// As in 2D: the tension the spall floor withheld from a stretched particle
// drives spall at the worked rate, and shear adds two thirds of its von
// Mises stress on top; a particle the floor does not cut takes no damage.
TEST(Integrate3D, TensionWithheldByTheSpallFloorDrivesSpall) {
    // Rows differ in how far the matter is stretched, how broken it already is and how much it is
    // sheared, so that the floor cuts the tension in some of them and leaves it alone in others.
    struct Case {
        const char* what;
        std::uint8_t m;
        float eta;  // rho / rho_ref
        float damage;
        float s_yz;
    };
    const Case cases[] = {
        {"steel stretched 3 %", mat::RHA, 0.97f, 0.0f, 0},
        {"steel stretched 3 %, half broken", mat::RHA, 0.97f, 0.5f, 0},
        {"steel stretched 1 %: within its strength", mat::RHA, 0.99f, 0.0f, 0},
        {"steel stretched 2 %: within its strength", mat::RHA, 0.98f, 0.0f, 0},
        {"steel stretched 2 % and sheared past its strength", mat::RHA, 0.98f, 0.0f, 0.005f},
        {"silicon carbide stretched 1 %", mat::SIC, 0.99f, 0.0f, 0},
        {"steel compressed 3 %", mat::RHA, 1.03f, 0.0f, 0},
    };
    const float dt = 0.01f;
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m);
        const float rho_ref = b.w.rho_ref[i];
        b.w.rho[i] = c.eta * rho_ref;
        b.w.damage[i] = c.damage;
        b.w.s_yz[i] = c.s_yz;
        // The pressure comes from the equation of state with zero energy at 293 K, so it already
        // carries whatever limit applies for this density and damage. Setting a number by hand
        // would miss the difference between the tension asked for and the tension granted.
        b.w.pressure[i] = eos_pressure(c.m, b.w.rho[i], rho_ref, 0.0f, 293.0f, c.damage, INTACT);
        // The linear elastic pressure rho_ref * c0^2 * (eta - 1), without a floor. It is negative
        // for stretched matter: at eta = 0.97 it is -0.03 times the bulk stiffness.
        const float demand = rho_ref * MATERIALS[c.m].c0 * MATERIALS[c.m].c0 * (c.eta - 1.0f);
        const float p = b.w.pressure[i];
        b.run(dt);
        const ResponseRow& r = RESPONSE_TABLE[c.m];
        const float s = r.spall_strength;
        const float rate = r.ductile ? 3.3f : 3.6f;
        // The stress is elastic here, so the von Mises stress is the one set.
        const float vm = std::sqrt(3.0f) * c.s_yz;
        // The smaller of the two pressures is the stronger tension, so the demand counts when the
        // floor has cut the actual pressure. For compressed steel both are positive, asked turns
        // negative and no damage is expected.
        const float asked = 0.6666667f * vm - std::min(demand, p);
        // Damage grows in proportion to the relative excess. A ductile particle asked for 1.2
        // times its strength gains 3.3 * 0.01 * 0.2 = 0.0066. At or below the strength the
        // starting damage must survive unchanged, so nothing heals here either.
        const float want =
            asked > s ? std::min(c.damage + rate * dt * (asked - s) / s, 1.0f) : c.damage;
        EXPECT_NEAR(b.w.damage[i], want, 2e-5f) << c.what;
    }
}

TEST(Integrate3D, HealingWindow) {
    struct Case {
        const char* what;
        float t, damage, c_new;
        std::uint16_t n;
        float dt, want;
    };
    // RHA heals strictly between max(0.55 * 1810, 450) = 995.5 K and 0.9 * 1810 = 1629 K.
    const Case cases[] = {
        {"warm, quiet, surrounded", 1200, 0.5f, 0, 32, 0.1f, 0.5f - 0.035f * 0.1f},
        {"just enough neighbours", 1200, 0.5f, 0, 16, 0.1f, 0.5f - 0.035f * 0.1f},
        {"too few neighbours", 1200, 0.5f, 0, 15, 0.1f, 0.5f},
        {"too cold", 990, 0.5f, 0, 32, 0.1f, 0.5f},
        {"too hot", 1630, 0.5f, 0, 32, 0.1f, 0.5f},
        {"loaded", 1200, 0.5f, 0.02f, 32, 0.1f, 0.5f},
        {"lightly damaged", 1200, 0.35f, 0, 32, 0.1f, 0.35f},
        {"never below 0.2", 1200, 0.5f, 0, 32, 10.0f, 0.2f},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::RHA, c.t);
        b.w.damage[i] = c.damage;
        // The load goes into the record and not into the world, because healing must be blocked by
        // the contact of the current step.
        b.rec(i).contact_load = c.c_new;
        b.rec(i).neighbor_count = c.n;
        b.run(c.dt);
        EXPECT_FLOAT_EQ(b.w.damage[i], c.want) << c.what;
    }
}

// ---- heat -----------------------------------------------------------------

TEST(Integrate3D, HeatingMeltsAndConservesEnergy) {
    Bench b;
    const std::size_t i = b.add(mat::CU, 1300.0f);
    b.w.s_xz[i] = 0.00003f;  // elastic even at the softened yield stress
    const float cv = MATERIALS[mat::CU].cv;
    // The rate is energy per us, so over 0.1 us it delivers 100 * cv, which raises 1300 K to 1400
    // K, past the melting point of 1358 K.
    const float de_dt = 100.0f * cv / 0.1f;  // +100 K in a step of 0.1 us
    b.rec(i).de_dt = de_dt;
    StatusCounts c = b.run(0.1f);
    EXPECT_NEAR(b.w.energy[i], de_dt * 0.1f, 1e-9f);
    EXPECT_NEAR(b.w.temperature[i], 1400.0f, 1e-2f);
    // The count follows the temperature at the end of the step, whereas the stress update used the
    // one at its start. That is why this first step already reports a melted particle that still
    // holds its shear stress.
    EXPECT_EQ(c.melted, 1u);
    EXPECT_NE(b.w.s_xz[i], 0.0f) << "solid at the start of the step";
    // With the heating switched off, the second run begins molten, and the stress has to vanish
    // for that reason alone.
    b.rec(i).de_dt = 0.0f;
    c = b.run(0.1f);
    EXPECT_EQ(b.w.s_xz[i], 0.0f) << "a melt holds no shear";
    EXPECT_EQ(c.melted, 1u);
}

TEST(Integrate3D, TemperatureBounds) {
    struct Case {
        const char* what;
        std::uint8_t m;
        float t0, e0, de_dt, want_min, want_max;
    };
    // A rate of 1e3 over 0.1 us brings 100 units of energy, far more than any of these particles
    // can take up or give away, so the bounds must act. The last row brings only 2.05e-4, which
    // should warm the ice by 10 K. Ice has a lower bound of its own, since raising it to 293 K
    // would melt a cold start.
    const Case cases[] = {
        {"capped at 24000 K", mat::WHA, 293, 0, 1e3f, 24000, 24000},
        {"warm matter never below 293 K", mat::RHA, 400, 1e-3f, -1e3f, 293, 293},
        {"cold ice cools down to 50 K", mat::ICE, 150, 1e-2f, -1e3f, 50, 50},
        {"ice warms normally", mat::ICE, 150, 0, 2.05e-3f, 159.9f, 160.1f},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t0);
        b.w.energy[i] = c.e0;
        b.rec(i).de_dt = c.de_dt;
        b.run(0.1f);
        EXPECT_GE(b.w.temperature[i], c.want_min) << c.what;
        EXPECT_LE(b.w.temperature[i], c.want_max) << c.what;
        // The rows that cool ask for far more heat than e0 holds. The store has to stop at zero
        // instead of going into debt.
        EXPECT_GE(b.w.energy[i], 0.0f) << c.what;
    }
}

TEST(Integrate3D, OnlyExposedHotParticlesRadiate) {
    const float t0 = 3000.0f, dt = 0.1f;
    // Builds a new particle on each call and returns the energy it lost in one step. The energy
    // starts at 1 so that a loss can be subtracted without meeting the bound at zero.
    auto loss = [&](std::uint16_t n, std::uint8_t status = INTACT) {
        Bench b;
        const std::size_t i = b.add(mat::WHA, t0);
        b.w.energy[i] = 1.0f;
        b.w.status[i] = status;
        b.rec(i).neighbor_count = n;
        b.run(dt);
        // The drop in temperature times cv must match the energy lost, otherwise radiation would
        // cool one of the two stores without the other. Floats near 1 are about 1e-7 apart, which
        // sets the tolerance.
        EXPECT_NEAR((t0 - b.w.temperature[i]) * MATERIALS[mat::WHA].cv, 1.0f - b.w.energy[i],
                    2e-7f);
        return 1.0f - b.w.energy[i];
    };
    // 81 * 0.000016 * 0.1 = 1.296e-4, the loss for an exposure of one.
    const float per_exposure = 81.0f * 0.000016f * dt;  // (3000 K / 1000)^4
    // The factors fit an exposure of 0.22 * (28 - n) capped at 6: no neighbours would give 6.16
    // and are held at 6, one gives 5.94, fourteen give 3.08, and at 28 the surface is closed. The
    // cases at 0, 1, 27 and 28 pin down both ends.
    EXPECT_NEAR(loss(0), 6.0f * per_exposure, 2e-7f);
    EXPECT_NEAR(loss(1), 5.94f * per_exposure, 2e-7f);
    EXPECT_NEAR(loss(14), 3.08f * per_exposure, 2e-7f);
    EXPECT_NEAR(loss(27), 0.22f * per_exposure, 2e-7f);
    EXPECT_EQ(loss(28), 0.0f);
    EXPECT_EQ(loss(0, REACTED), 0.0f) << "gas does not radiate";
}

// ---- density ----------------------------------------------------------------

TEST(Integrate3D, DensityIncrementRelaxationAndBounds) {
    struct Case {
        const char* what;
        std::uint8_t status;
        float rho, drho_dt, damage;
        std::uint16_t n;
        float age, want;  // want in units of rho_ref
    };
    const float dt = 0.1f;
    // A rate of 1e3 over 0.1 us asks for a change far above any cap. Voids close by a quarter of
    // the gap, 0.9 to 0.925, and over-dense matter gives back 22 % of its excess, 1.2 to 1.156.
    // Old isolated gas moves 1.8 % of the way towards 0.08, so 1.0 becomes 0.98344. Neighbour
    // counts come in pairs on either side of a threshold, such as 5 and 6 or 13 and 14.
    const Case cases[] = {
        {"compression increment capped at 14 %", INTACT, 1.0f, 1e3f, 0, 32, 0, 1.14f},
        {"expansion increment capped at 10 %", INTACT, 1.0f, -1e3f, 0, 32, 0, 0.9f},
        {"intact solid keeps its expansion", INTACT, 0.9f, 0, 0, 32, 0, 0.9f},
        {"sparse solid closes its voids", INTACT, 0.9f, 0, 0, 5, 0, 0.9f + 0.1f * 0.25f},
        {"six neighbours are not sparse", INTACT, 0.9f, 0, 0, 6, 0, 0.9f},
        {"damaged solid closes its voids", INTACT, 0.9f, 0, 0.5f, 32, 0, 0.9f + 0.1f * 0.25f},
        {"isolated over-dense solid relaxes", INTACT, 1.2f, 0, 0, 5, 0, 1.2f - 0.2f * 0.22f},
        {"thinly surrounded over-dense damaged solid relaxes", INTACT, 1.2f, 0, 0.5f, 13, 0,
         1.2f - 0.2f * 0.22f},
        {"surrounded over-dense damaged solid holds", INTACT, 1.2f, 0, 0.5f, 14, 0, 1.2f},
        {"shattered, unloaded over-dense solid relaxes", INTACT, 1.2f, 0, 0.8f, 32, 0,
         1.2f - 0.2f * 0.22f},
        {"solid lower bound", INTACT, 0.5f, 0, 0, 32, 0, 0.85f},
        {"solid upper bound", INTACT, 1.7f, 1e3f, 0, 32, 0, 1.72f},
        {"gas expansion increment", REACTED, 1.0f, -1e3f, 1, 32, 0, 0.86f},
        {"isolated old gas expands freely", REACTED, 1.0f, 0, 1, 14, 5, 1.0f - 0.018f * 0.92f},
        {"surrounded gas does not", REACTED, 1.0f, 0, 1, 15, 5, 1.0f},
        {"young gas does not", REACTED, 1.0f, 0, 1, 14, 4.5f, 1.0f},
        {"gas upper bound", REACTED, 2.15f, 1e3f, 1, 32, 0, 2.2f},
        {"gas lower bound", REACTED, 0.01f, 0, 1, 32, 0, 0.05f},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::AL);
        const float ref = b.w.rho_ref[i];
        b.w.status[i] = c.status;
        // Densities are given in units of the reference density, so the rows hold for whatever
        // reference value the material has, and the result is divided by it again below.
        b.w.rho[i] = c.rho * ref;
        b.w.damage[i] = c.damage;
        b.w.reaction_age[i] = c.age;
        b.rec(i).drho_dt = c.drho_dt;
        b.rec(i).neighbor_count = c.n;
        b.run(dt);
        EXPECT_NEAR(b.w.rho[i] / ref, c.want, 1e-5f) << c.what;
    }
}

TEST(Integrate3D, IsolatedGasExpandsAndCools) {
    Bench b;
    const std::size_t cooling = b.add(mat::COMPB);
    const std::size_t shielded = b.add(mat::COMPB);  // expands, but keeps its heat
    for (std::size_t i : {cooling, shielded}) {
        // Made into old gas by hand: an age of 6 us is past the age at which free expansion
        // begins, so both particles expand from the first step.
        b.w.status[i] = REACTED;
        b.w.reaction_age[i] = 6.0f;
        b.w.energy[i] = 0.05f;
    }
    // One neighbour separates the two: 13 still let the gas cool, 14 already shield its heat,
    // while both counts are low enough for it to expand.
    b.rec(cooling).neighbor_count = 13;
    b.rec(shielded).neighbor_count = 14;
    const float ref = b.w.rho_ref[cooling];
    float rho = b.w.rho[cooling], e = b.w.energy[cooling];
    // 2000 steps of 0.05 us are 100 us, long enough for the exponential approach to settle.
    // Density and energy are compared with the previous step each time, so even a brief rise
    // fails, not just a wrong end value.
    for (int s = 0; s < 2000; ++s) {
        b.run(0.05f);
        ASSERT_LE(b.w.rho[cooling], rho);
        ASSERT_LE(b.w.energy[cooling], e);
        rho = b.w.rho[cooling];
        e = b.w.energy[cooling];
    }
    EXPECT_NEAR(rho, 0.08f * ref, 1e-3f * ref) << "free expansion stops at 8 %";
    EXPECT_LT(e, 0.05f * 0.01f);
    EXPECT_NEAR(b.w.rho[shielded], 0.08f * ref, 1e-3f * ref);
    EXPECT_EQ(b.w.energy[shielded], 0.05f);
    // The tolerance of one step absorbs the rounding of 2000 float additions, but still catches an
    // age that was not advanced in every step.
    EXPECT_NEAR(b.w.reaction_age[cooling], 6.0f + 2000 * 0.05f, 0.05f);
}

// ---- reactions --------------------------------------------------------------

TEST(Integrate3D, FrontIgnitesAndTheFuseBurnsDown) {
    Bench b;
    const std::size_t i = b.add(mat::COMPB);
    b.w.s_xy[i] = 0.0002f;
    b.w.s_xz[i] = -0.0002f;
    b.w.s_yz[i] = 0.0003f;
    // A fuse of 0.25 us at steps of 0.1 us goes 0.15, 0.05 and then below zero, so the charge must
    // react in the third step and not earlier. The fuse burns already in the step that lights it.
    b.rec(i).ignition_delay = 0.25f;
    const float dt = 0.1f;
    StatusCounts c = b.run(dt);
    EXPECT_EQ(b.w.status[i], IGNITED);
    EXPECT_FLOAT_EQ(b.w.ignition_timer[i], 0.15f);
    EXPECT_EQ(c.reacted, 0u);
    b.rec(i).ignition_delay = 0.0f;  // the front has passed
    b.run(dt);
    EXPECT_EQ(b.w.status[i], IGNITED);
    c = b.run(dt);
    EXPECT_EQ(b.w.status[i], REACTED);
    EXPECT_EQ(c.reacted, 1u);
    EXPECT_EQ(c.fractured, 0u) << "products never count as fractured";
    EXPECT_EQ(b.w.reaction_age[i], 0.0f) << "age starts with the next step";
    EXPECT_EQ(b.w.damage[i], 1.0f);
    for (float s : {b.w.s_xx[i], b.w.s_yy[i], b.w.s_xy[i], b.w.s_xz[i], b.w.s_yz[i]})
        EXPECT_EQ(s, 0.0f);
    const MaterialProps& m = MATERIALS[mat::COMPB];
    // The energy was zero before, so the release alone must account for all of it. A second
    // release, or one cut short, would show here.
    EXPECT_NEAR(b.w.energy[i], m.chem_energy, 1e-6f);
    EXPECT_GE(b.w.temperature[i], 2600.0f);
    EXPECT_LE(b.w.temperature[i], 5200.0f);
    // The fourth run is the first that starts with finished products, so the age becomes exactly
    // one dt.
    b.run(dt);
    EXPECT_FLOAT_EQ(b.w.reaction_age[i], dt);
}

TEST(Integrate3D, IgnitionTriggers) {
    struct Case {
        const char* what;
        std::uint8_t m, status;
        float t, pressure, s_yz, timer, delay, acc;
        std::uint64_t step;
        std::uint8_t want_status;
        float want_timer;  // checked when non-negative
    };
    // Expected timers subtract one dt because a fuse lit in a step also burns in it: the delay of
    // 0.04 leaves 0.03.
    const float dt = 0.01f;
    const float dfuze_delay = MATERIALS[mat::DFUZE].reaction_delay;
    const float compb_init = MATERIALS[mat::COMPB].init_pressure;
    // Shear of von Mises stress sigma counts sigma / (2 sqrt 3) towards the
    // ignition stress; 0.004 lifts 0.029 Mbar over Comp-B's 0.03, 0.002 does not.
    const float yz_strong = 0.004f / std::sqrt(3.0f), yz_weak = 0.002f / std::sqrt(3.0f);
    // An ordinary charge takes the shorter of its fuse and the front's delay. The delay fuze takes
    // the longer when it is lit and ignores the front afterwards. It also ignites below its full
    // pressure once armed, which needs both a step count of at least 7 and an acceleration of at
    // least 0.0018; the rows fail one of the two conditions at a time.
    const Case cases[] = {
        {"shock at the initiation pressure", mat::COMPB, INTACT, 293, compb_init, 0, 0, 0, 0, 1,
         IGNITED, 0.04f - dt},
        {"shock below the initiation pressure", mat::COMPB, INTACT, 293, 0.9f * compb_init, 0, 0, 0,
         0, 1, INTACT, -1},
        {"shear completes the initiation stress", mat::COMPB, INTACT, 293, 0.029f, yz_strong, 0, 0,
         0, 1, IGNITED, 0.04f - dt},
        {"weaker shear does not", mat::COMPB, INTACT, 293, 0.029f, yz_weak, 0, 0, 0, 1, INTACT, -1},
        {"melting ignites", mat::TNT, INTACT, 830, 0, 0, 0, 0, 0, 1, IGNITED, 0.05f - dt},
        {"inert matter never ignites", mat::RHA, INTACT, 293, 1.0f, 0, 0, 0.1f, 0, 1, INTACT, -1},
        {"front shortens a lit fuse", mat::COMPB, IGNITED, 293, 0, 0, 5.0f, 1.0f, 0, 1, IGNITED,
         1.0f - dt},
        {"a later front does not lengthen it", mat::COMPB, IGNITED, 293, 0, 0, 0.5f, 1.0f, 0, 1,
         IGNITED, 0.5f - dt},
        {"delay fuze keeps its own delay", mat::DFUZE, INTACT, 293, 0, 0, 0, 0.5f, 0, 1, IGNITED,
         dfuze_delay - dt},
        {"delay fuze takes a longer front delay", mat::DFUZE, INTACT, 293, 0, 0, 0, 20.0f, 0, 1,
         IGNITED, 20.0f - dt},
        {"lit delay fuze is not shortened", mat::DFUZE, IGNITED, 293, 0, 0, 5.0f, 1.0f, 0, 1,
         IGNITED, 5.0f - dt},
        {"delay fuze unarmed before step 7", mat::DFUZE, INTACT, 293, 0.001f, 0, 0, 0, 0.002f, 6,
         INTACT, -1},
        {"delay fuze armed from step 7", mat::DFUZE, INTACT, 293, 0.001f, 0, 0, 0, 0.002f, 7,
         IGNITED, dfuze_delay - dt},
        {"delay fuze needs the arming acceleration", mat::DFUZE, INTACT, 293, 0.001f, 0, 0, 0,
         0.0017f, 7, INTACT, -1},
        {"armed delay fuze at exactly the arming acceleration", mat::DFUZE, INTACT, 293, 0.00025f,
         0, 0, 0, 0.0018f, 9, IGNITED, -1},
        {"an acceleration that is not a number does not arm", mat::DFUZE, INTACT, 293, 0.001f, 0, 0,
         0, INF, 9, INTACT, -1},
        {"delay fuze at its full initiation pressure", mat::DFUZE, INTACT, 293, 0.0025f, 0, 0, 0, 0,
         1, IGNITED, dfuze_delay - dt},
        {"burnt-out thermite stays so", mat::THERM, BURNT_OUT, 2000, 0, 0, 0, 0, 0, 1, BURNT_OUT,
         -1},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t);
        b.w.status[i] = c.status;
        b.w.pressure[i] = c.pressure;
        b.w.s_yz[i] = c.s_yz;
        b.w.ignition_timer[i] = c.timer;
        b.rec(i).ignition_delay = c.delay;
        // The acceleration points along z only, so arming has to use the length of the full
        // vector. A test of the in-plane part alone would never arm.
        b.rec(i).acc = {0.0f, 0.0f, c.acc};
        b.run(dt, c.step);
        EXPECT_EQ(b.w.status[i], c.want_status) << c.what;
        // Rows with -1 do not fix the timer: the particle either stayed unlit or the row is about
        // its status only.
        if (c.want_timer >= 0.0f) {
            EXPECT_FLOAT_EQ(b.w.ignition_timer[i], c.want_timer) << c.what;
        }
    }
}

TEST(Integrate3D, FrontScheduleOfAnIntactCharge) {
    // The 2D pass's schedule rules, with the settling depth measured in the
    // 3D world's spacing.
    struct Case {
        const char* what;
        float pressure, timer, delay;
        std::uint8_t want_status;
        float want_timer;
    };
    const float dt = 0.02f;
    // Far and near lie 1 us to either side of the settling time, well away from the boundary, so
    // rounding cannot push a case across it.
    const float settle = front_settle_time(DX, MATERIALS[mat::C4].det_velocity);
    const float far = settle + 1.0f, near = settle - 1.0f;
    const float init = MATERIALS[mat::C4].init_pressure;
    // For an intact charge the timer holds a scheduled arrival, not a burning fuse, and it counts
    // down all the same. A negative delay in the record passes on such a schedule: -0.5 becomes a
    // timer of 0.5, less this step. When the schedule runs out and no front came, the charge stays
    // intact with the marker FRONT_OVERDUE.
    const Case cases[] = {
        {"a relayed schedule is taken", 0, 0, -0.5f, INTACT, 0.5f - dt},
        {"a sooner relay moves a far schedule", 0, far, -1.0f, INTACT, 1.0f - dt},
        {"a near schedule has settled", 0, near, -1.0f, INTACT, near - dt},
        {"the front's shock does not light a settled charge", init, near, 0, INTACT, near - dt},
        {"a shock lights a charge whose front is far", init, far, 0, IGNITED,
         MATERIALS[mat::C4].reaction_delay - dt},
        {"a schedule runs out without the front", 0, 0.5f * dt, 0, INTACT, FRONT_OVERDUE},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::C4);
        b.w.pressure[i] = c.pressure;
        b.w.ignition_timer[i] = c.timer;
        b.rec(i).ignition_delay = c.delay;
        b.run(dt);
        EXPECT_EQ(b.w.status[i], c.want_status) << c.what;
        EXPECT_FLOAT_EQ(b.w.ignition_timer[i], c.want_timer) << c.what;
    }
}

TEST(Integrate3D, DetonationTemperatureIsBoundedEvenForATinyCharge) {
    Bench b;
    const std::size_t fuze = b.add(mat::FUZE);
    const std::size_t octol = b.add(mat::OCTOL, 700.0f);
    // The delay is shorter than the step of 0.02 us, so both charges ignite and react within the
    // single run.
    for (std::size_t i : {fuze, octol}) b.rec(i).ignition_delay = 0.015f;
    b.run(0.02f);
    EXPECT_EQ(b.w.status[fuze], REACTED);
    EXPECT_EQ(b.w.status[octol], REACTED);
    // Exact equality shows that the bounds took effect: one charge is lifted to the lower limit,
    // the other, which starts at 700 K, is held at the upper one.
    EXPECT_EQ(b.w.temperature[fuze], 2600.0f);
    EXPECT_EQ(b.w.temperature[octol], 5200.0f);
}

TEST(Integrate3D, ThermiteReleasesItsChemicalEnergyOnceWhateverTheStep) {
    const float chem = MATERIALS[mat::THERM].chem_energy;
    // The burn lasts 8 us. Steps of 0.07, 0.3, 1 and 3 us should need 115, 27, 8 and 3 runs. The
    // last one mostly overshoots, since 3 * 3 = 9 us, so its share of heat has to be cut to what
    // is left.
    for (float dt : {0.07f, 0.3f, 1.0f, 3.0f}) {
        Bench b;
        const std::size_t i = b.add(mat::THERM, 1150.0f);
        int steps = 0;
        b.run(dt);
        EXPECT_NE(b.w.status[i], INTACT) << "1150 K ignites";
        // Starts at 1 because the run above already burned one step, so on exit the counter equals
        // the number of runs made. The limit of 1000 keeps a burn that never ends from hanging the
        // test.
        for (steps = 1; b.w.status[i] == IGNITED; ++steps) {
            ASSERT_LT(steps, 1000);
            b.run(dt);
        }
        EXPECT_EQ(b.w.status[i], BURNT_OUT) << dt;
        // Subtracting 1e-4 keeps a quotient that rounding puts a hair above a whole number from
        // counting as one more step.
        EXPECT_EQ(steps, static_cast<int>(std::ceil(8.0f / dt - 1e-4f))) << dt;
        EXPECT_NEAR(b.w.energy[i], chem, 1e-6f * steps) << dt;
        for (int s = 0; s < 5; ++s) b.run(dt);
        EXPECT_EQ(b.w.status[i], BURNT_OUT);
        EXPECT_NEAR(b.w.energy[i], chem, 1e-6f * steps) << "no more heat after burn-out";
    }
    // Contact ignites cold thermite from a load of 0.045.
    Bench b;
    // The two particles lie just on either side of the threshold, and both are at room
    // temperature, so contact is the only possible trigger.
    const std::size_t lit = b.add(mat::THERM);
    const std::size_t cold = b.add(mat::THERM);
    b.rec(lit).contact_load = 0.045f;
    b.rec(cold).contact_load = 0.044f;
    b.run(0.1f);
    EXPECT_EQ(b.w.status[lit], IGNITED);
    EXPECT_EQ(b.w.status[cold], INTACT);
}

// ---- kick and drift ----------------------------------------------------------

TEST(Integrate3D, KickDriftAndTheirLimits) {
    struct Case {
        const char* what;
        std::uint64_t step;
        float dt;
        glm::vec3 vel, acc, xsph, want_vel, want_move;
    };
    // With a step of 0.05 us the limits are 0.6 / 0.05 = 12 for the first kick and 0.45 / 0.05 = 9
    // for later ones. They bound the change in speed, so the shorter the step, the larger the
    // change allowed.
    const float lk_first = 0.6f * DX / 0.05f, lk_later = 0.45f * DX / 0.05f;
    // Limits must shorten a vector without turning it. The first kick limit asks for 1000 * 0.05 =
    // 50 along (0, 0.6, 0.8) and gets 12, that is 7.2 and 9.6. The speed cap cuts (12, 0, 16), of
    // length 20, to 15. For the huge values a squared length would overflow a float, yet (2, -1,
    // 2) * 1e30 must still come out as (10, -5, 10). The smoothing velocity (0, 30, 40) moves the
    // particle as if its length were 3.
    const Case cases[] = {
        {"first step: full kick then drift",
         0,
         0.01f,
         {0, 0, 0},
         {0, 0, 1},
         {0, 0, 0},
         {0, 0, 0.01f},
         {0, 0, 1e-4f}},
        {"first step drifts with the smoothing velocity",
         0,
         0.01f,
         {0, 0, 0},
         {1, 0, 0},
         {0, 0, 0.5f},
         {0.01f, 0, 0},
         {1e-4f, 0, 0.005f}},
        {"later step: half kick, no move",
         3,
         0.01f,
         {0, 1, 0},
         {0, 0, 1},
         {0.5f, 0, 0},
         {0, 1, 0.005f},
         {0, 0, 0}},
        {"first kick limit",
         0,
         0.05f,
         {0, 0, 0},
         {0, 600, 800},
         {0, 0, 0},
         {0, 0.6f * lk_first, 0.8f * lk_first},
         {0, 0.05f * 0.6f * lk_first, 0.05f * 0.8f * lk_first}},
        {"later kick limit",
         1,
         0.05f,
         {0, 0, 0},
         {0, 0, -1000},
         {0, 0, 0},
         {0, 0, -lk_later},
         {0, 0, 0}},
        {"speed cap", 1, 0.01f, {12, 0, 16}, {0, 0, 0}, {0, 0, 0}, {9, 0, 12}, {0, 0, 0}},
        {"huge speed keeps its direction",
         1,
         0.01f,
         {2e30f, -1e30f, 2e30f},
         {0, 0, 0},
         {0, 0, 0},
         {10, -5, 10},
         {0, 0, 0}},
        {"huge acceleration still kicks",
         1,
         0.01f,
         {0, 0, 0},
         {0, 3e37f, 4e37f},
         {0, 0, 0},
         {0, 9, 12},
         {0, 0, 0}},
        {"drift limit", 0, 0.05f, {0, 0, 15}, {0, 0, 0}, {0, 0, 0}, {0, 0, 15}, {0, 0, 0.65f * DX}},
        {"smoothing velocity limit",
         0,
         0.01f,
         {0, 0, 0},
         {0, 0, 0},
         {0, 30, 40},
         {0, 0, 0},
         {0, 0.018f, 0.024f}},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::RHA);
        b.w.vel[i] = c.vel;
        b.rec(i).acc = c.acc;
        b.rec(i).xsph = c.xsph;
        // The run moves particles in place, so the start is copied first and the move is measured
        // against it.
        const glm::vec3 p0 = b.w.pos[i];
        b.run(c.dt, c.step);
        for (int k = 0; k < 3; ++k) {
            // The tolerance is absolute for small values and relative above 1, since the rows
            // range from 0.005 to 15.
            EXPECT_NEAR(b.w.vel[i][k], c.want_vel[k],
                        1e-5f * std::max(1.0f, std::fabs(c.want_vel[k])))
                << c.what << " axis " << k;
            EXPECT_NEAR(b.w.pos[i][k] - p0[k], c.want_move[k], 1e-6f) << c.what << " axis " << k;
        }
        EXPECT_LE(glm::length(b.w.vel[i]), 15.0f * (1.0f + 1e-6f)) << c.what;
        EXPECT_EQ(b.w.acc[i], c.acc) << c.what;
        EXPECT_EQ(b.w.xsph[i], c.xsph) << c.what << ": the record is kept, not its limit";
    }
}

// ---- guards -----------------------------------------------------------------

// A material id past the table would index past the response rows; both
// passes end the program before touching a particle, wherever the id sits.
TEST(Integrate3D, MaterialPastTheTableEndsEitherPass) {
    // First, inner and last of 40 particles, so a check that skips an end or the remainder after
    // whole groups of eight or sixteen would be caught.
    for (std::size_t at : {std::size_t{0}, std::size_t{21}, std::size_t{39}}) {
        Bench b;
        ContinuumWorld w(0.35f);
        for (int i = 0; i < 40; ++i) {
            b.add(mat::RHA);
            w.push_particle({float(i), 0}, {0, 0}, MaterialId{mat::RHA}, 1);
        }
        w.step_out.resize(w.size());
        // MATERIAL_COUNT is the smallest id that lies outside the table, which also catches a
        // comparison that is off by one.
        b.w.material[at] = w.material[at] = MATERIAL_COUNT;
        // A death test runs its statement in a child process, so the test survives the first exit
        // and can go on to the second pass with its worlds unchanged.
        EXPECT_DEATH(b.run(0.02f), "outside the table") << at;
        EXPECT_DEATH(integrate_2d(w, 0.02f, w.dx, 1), "outside the table") << at;
    }
}

TEST(Integrate3D, NonFiniteInputsAreIgnoredOrZeroed) {
    // Each broken particle must end exactly like its twin with the broken
    // value replaced by zero (or, for a position, left where it was).
    struct Case {
        const char* what;
        // Plain function pointers are enough because none of the lambdas captures anything. Each
        // gets the world, the record and the index, since the junk may belong to the state as well
        // as to the record.
        void (*spoil)(ContinuumWorld3D&, StepOut3D&, std::size_t);
    };
    const Case cases[] = {
        {"NaN acceleration", [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.acc.z = NaN; }},
        {"infinite acceleration",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.acc.y = -INF; }},
        {"NaN smoothing velocity",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.xsph.z = NaN; }},
        {"NaN velocity", [](ContinuumWorld3D& w, StepOut3D&, std::size_t i) { w.vel[i].z = NaN; }},
        {"NaN density rate", [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.drho_dt = NaN; }},
        {"infinite energy rate",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.de_dt = INF; }},
        {"NaN contact load",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.contact_load = NaN; }},
        {"NaN out-of-plane velocity gradient",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.velocity_gradient[7] = NaN; }},
        {"infinite velocity gradient",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.velocity_gradient[2] = INF; }},
        {"infinite ignition delay",
         [](ContinuumWorld3D&, StepOut3D& r, std::size_t) { r.ignition_delay = INF; }},
    };
    // Step 0 sends the junk through the full kick and the drift, step 5 through the half kick
    // without a move.
    for (std::uint64_t step : {0u, 5u}) {
        for (const Case& c : cases) {
            Bench b;
            const std::size_t clean = b.add(mat::OCTOL);
            const std::size_t broken = b.add(mat::OCTOL);
            // The bench spaces its particles apart, so without this copy the positions of the two
            // could never compare equal.
            b.w.pos[broken] = b.w.pos[clean];
            for (std::size_t i : {clean, broken}) {
                b.w.pressure[i] = 0.01f;
                b.w.s_xz[i] = 0.0001f;
                set_gradient(b.rec(i),
                             {{{0.1, 0.05, 0.02}, {-0.05, 0.0, 0.03}, {0.01, 0.02, -0.1}}});
            }
            // The junk has to be in place before the twin is copied, because the twin is derived
            // from the broken record by clearing what is not finite.
            c.spoil(b.w, b.rec(broken), broken);
            // The twin carries a zero wherever the broken one carries junk.
            StepOut3D twin = b.rec(broken);
            auto zero = [](float& x) {
                if (!std::isfinite(x)) x = 0.0f;
            };
            for (float& g : twin.velocity_gradient) zero(g);
            zero(twin.drho_dt), zero(twin.de_dt), zero(twin.contact_load),
                zero(twin.ignition_delay);
            // Vectors are cleared as a whole: a single bad component costs all three. Zeroing just
            // that component would leave the twin with an acceleration that the pass must not
            // apply.
            if (!all_finite(twin.acc)) twin.acc = {0, 0, 0};
            if (!all_finite(twin.xsph)) twin.xsph = {0, 0, 0};
            b.rec(clean) = twin;
            if (!all_finite(b.w.vel[broken])) b.w.vel[clean] = {0, 0, 0};
            b.run(0.02f, step);
            // Exact equality also exposes leftover junk, as a NaN in either particle makes the
            // comparison fail.
            EXPECT_EQ(b.w.pos[broken], b.w.pos[clean]) << c.what;
            EXPECT_EQ(b.w.vel[broken], b.w.vel[clean]) << c.what;
            EXPECT_EQ(b.w.acc[broken], b.w.acc[clean]) << c.what;
            EXPECT_EQ(b.w.xsph[broken], b.w.xsph[clean]) << c.what;
            EXPECT_EQ(b.w.rho[broken], b.w.rho[clean]) << c.what;
            EXPECT_EQ(b.w.energy[broken], b.w.energy[clean]) << c.what;
            EXPECT_EQ(b.w.temperature[broken], b.w.temperature[clean]) << c.what;
            EXPECT_EQ(b.w.s_xz[broken], b.w.s_xz[clean]) << c.what;
            EXPECT_EQ(b.w.s_yz[broken], b.w.s_yz[clean]) << c.what;
            EXPECT_EQ(b.w.contact_load[broken], b.w.contact_load[clean]) << c.what;
            EXPECT_EQ(b.w.status[broken], b.w.status[clean]) << c.what;
            EXPECT_EQ(b.w.ignition_timer[broken], b.w.ignition_timer[clean]) << c.what;
        }
    }
    // A position that is not a number is frozen; the rest of the particle moves on.
    Bench b;
    const std::size_t i = b.add(mat::RHA);
    b.w.pos[i] = {1.0f, INF, 2.0f};
    b.rec(i).acc = {1, 1, 1};
    b.run(0.01f, 0);
    // The finite coordinates must not move either, since a position is frozen as one unit. The
    // velocity still gets the full first kick, 1 * 0.01.
    EXPECT_EQ(b.w.pos[i].x, 1.0f);
    EXPECT_EQ(b.w.pos[i].y, INF);
    EXPECT_EQ(b.w.pos[i].z, 2.0f);
    EXPECT_FLOAT_EQ(b.w.vel[i].z, 0.01f);
}

// Random, often absurd particle states and records, including non-finite
// ones: whatever comes in, the state leaves within its bounds and finite.
void fill_random(Bench& b, std::size_t n, std::uint32_t seed, bool extreme) {
    // The same seed reproduces the same bench, which the comparison between worker counts depends
    // on when it fills two of them.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // In extreme mode 3 of 16 values turn into a NaN, an infinity or a number of the order of
    // 1e30. Otherwise the result lies within plus or minus scale. The choice is drawn in both
    // modes.
    auto wild = [&](float scale) {
        const int k = static_cast<int>(rng() % 16);
        if (extreme && k == 0) return NaN;
        if (extreme && k == 1) return (rng() & 1) ? INF : -INF;
        if (extreme && k == 2) return u(rng) * 1e30f;
        return u(rng) * scale;
    };
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t m = static_cast<std::uint8_t>(rng() % MATERIAL_COUNT);
        const std::size_t i = b.add(m, 150.0f + 4000.0f * (u(rng) + 1.0f));
        // Braces evaluate their elements from left to right, so the order of the random draws is
        // fixed. As function arguments the order would be unspecified and the same seed could give
        // other worlds.
        b.w.pos[i] = {wild(50), wild(50), wild(50)};
        b.w.vel[i] = {wild(3), wild(3), wild(3)};
        b.w.rho[i] *= 1.0f + 0.3f * u(rng);
        // From here on the stored state is random but finite. Only positions, velocities and the
        // values of the record can be wild.
        b.w.s_xx[i] = 0.01f * u(rng);
        b.w.s_yy[i] = 0.01f * u(rng);
        b.w.s_xy[i] = 0.01f * u(rng);
        b.w.s_xz[i] = 0.01f * u(rng);
        b.w.s_yz[i] = 0.01f * u(rng);
        b.w.pressure[i] = 0.05f * u(rng);
        b.w.energy[i] = 0.01f * (u(rng) + 1.0f);
        b.w.damage[i] = 0.5f * (u(rng) + 1.0f);
        b.w.plastic_strain[i] = 0.5f * (u(rng) + 1.0f);
        // Drawn without regard to the material, so combinations occur that a real run would not
        // produce, such as inert matter marked as reacted.
        b.w.status[i] = static_cast<std::uint8_t>(rng() % 4);
        b.w.ignition_timer[i] = 0.5f * (u(rng) + 1.0f);
        b.w.reaction_age[i] = 5.0f * (u(rng) + 1.0f);
        StepOut3D& r = b.rec(i);
        for (float& g : r.velocity_gradient) g = wild(2);
        r.acc = {wild(10), wild(10), wild(10)};
        r.xsph = {wild(1), wild(1), wild(1)};
        r.drho_dt = wild(5);
        r.de_dt = wild(0.01f);
        // The load is made non-negative, but fabs leaves a NaN or an infinity as it is, so junk
        // still gets through.
        r.contact_load = std::fabs(wild(0.05f));
        r.ignition_delay = (rng() % 8 == 0) ? std::fabs(wild(1)) : 0.0f;
        r.neighbor_count = static_cast<std::uint16_t>(rng() % 40);
    }
}

TEST(Integrate3D, StateStaysBoundedAndFiniteUnderExtremeInput) {
    Bench b;
    fill_random(b, 3000, 7, true);
    std::vector<glm::vec3> before;
    for (std::uint64_t step = 0; step < 40; ++step) {
        // Copied in every step, as each check compares one run with the positions just before it.
        before = b.w.pos;
        // Long and short steps alternate, one of 0.085 us in every three, so the limits that
        // depend on dt are met at both sizes, and step 0 takes the long one.
        const float dt = step % 3 == 0 ? 0.085f : 0.002f;
        const StatusCounts c = b.run(dt, step);
        // Counts the statuses afresh from the arrays. The totals returned by the pass are gathered
        // while it runs and have to agree with this independent count.
        b.w.recount_status();
        ASSERT_EQ(c.melted, b.w.melted_count);
        ASSERT_EQ(c.reacted, b.w.reacted_count);
        ASSERT_EQ(c.fractured, b.w.fractured_count);
        for (std::size_t i = 0; i < b.w.size(); ++i) {
            const float ref = b.w.rho_ref[i];
            ASSERT_TRUE(all_finite(b.w.vel[i])) << i;
            ASSERT_LE(glm::length(b.w.vel[i]), 15.0f * (1.0f + 1e-6f)) << i;
            ASSERT_TRUE(all_finite(b.w.acc[i])) << i;
            ASSERT_TRUE(all_finite(b.w.xsph[i])) << i;
            ASSERT_GE(b.w.damage[i], 0.0f) << i;
            ASSERT_LE(b.w.damage[i], 1.0f) << i;
            ASSERT_GE(b.w.temperature[i], 50.0f) << i;
            ASSERT_LE(b.w.temperature[i], 24000.0f) << i;
            // Only detonation products may owe energy, and only so much.
            const float floor_e =
                b.w.status[i] == REACTED
                    ? -PRODUCTS_DEBT_LIMIT * MATERIALS[b.w.material[i]].chem_energy
                    : 0.0f;
            ASSERT_TRUE(std::isfinite(b.w.energy[i]) && b.w.energy[i] >= floor_e) << i;
            // The wide range is that of gas and holds for all matter. Anything that has not
            // reacted is then held to the narrower range of a solid.
            ASSERT_GE(b.w.rho[i], 0.05f * ref * (1.0f - 1e-6f)) << i;
            ASSERT_LE(b.w.rho[i], 2.2f * ref * (1.0f + 1e-6f)) << i;
            if (b.w.status[i] != REACTED) {
                ASSERT_GE(b.w.rho[i], 0.85f * ref * (1.0f - 1e-6f)) << i;
                ASSERT_LE(b.w.rho[i], 1.72f * ref * (1.0f + 1e-6f)) << i;
            } else {
                ASSERT_EQ(b.w.damage[i], 1.0f) << i;
            }
            for (float s : {b.w.s_xx[i], b.w.s_yy[i], b.w.s_xy[i], b.w.s_xz[i], b.w.s_yz[i],
                            b.w.net_pressure[i], b.w.plastic_strain[i], b.w.contact_load[i],
                            b.w.ignition_timer[i], b.w.reaction_age[i]})
                ASSERT_TRUE(std::isfinite(s)) << i;
            ASSERT_EQ(b.w.net_pressure[i], b.w.pressure[i]) << i;
            const glm::vec3 p0 = before[i], p1 = b.w.pos[i];
            if (!all_finite(p0)) {
                // Compared byte by byte because a NaN would fail == even if it was never touched.
                ASSERT_TRUE(std::memcmp(&p0, &p1, sizeof p0) == 0) << "frozen " << i;
            } else if (step == 0) {
                // Slack for the rounding of positions up to 50 cm.
                ASSERT_LE(glm::length(p1 - p0), 0.65f * DX + 1e-4f) << i;
            } else {
                // From step 1 on the pass only kicks, so a finite position must stay exactly as it
                // was.
                ASSERT_EQ(p0, p1) << "later steps leave the move to the predictor";
            }
        }
    }
}

// ---- determinism --------------------------------------------------------------

TEST(Integrate3D, ResultsDoNotDependOnTheWorkerCount) {
    Bench one, many;
    // The same seed and no wild values, so both benches start with identical bits and any later
    // difference comes from how the work was shared out.
    fill_random(one, 20000, 11, false);
    fill_random(many, 20000, 11, false);
    StatusCounts c1, c8;
    pool::run_with_workers(1, [&] {
        for (std::uint64_t s = 0; s < 4; ++s) c1 = one.run(0.02f, s);
    });
    pool::run_with_workers(8, [&] {
        for (std::uint64_t s = 0; s < 4; ++s) c8 = many.run(0.02f, s);
    });
    EXPECT_EQ(c1, c8);
    std::vector<const void*> a, b;
    std::vector<std::size_t> bytes;
    // Collects the address and size of each particle array. Both worlds are visited in the same
    // order, so entry k means the same array in each. The pointers stay valid because nothing is
    // appended between here and the comparison.
    one.w.for_each_particle_array([&](auto& v) {
        a.push_back(v.data());
        bytes.push_back(v.size() * sizeof(v[0]));
    });
    many.w.for_each_particle_array([&](auto& v) { b.push_back(v.data()); });
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ(std::memcmp(a[k], b[k], bytes[k]), 0) << "array " << k;
    // Guards against an empty proof: equal counts of zero would say nothing about how the workers'
    // partial counts are added up.
    EXPECT_GT(c1.reacted, 0u);
    EXPECT_GT(c1.fractured, 0u);
    EXPECT_GT(c1.melted, 0u);
}

// ---- the sixteen-lane form ------------------------------------------------------

using testing::materials_where;
using testing::PinnedLanes;
using testing::same_bits;
using testing::sixteen_lanes_run;

// Matter of every inert material in runs, as bodies lie in a scene, in
// every state the integration knows: cold to molten and radiating, intact
// to broken, elastic and flowing (runs of sixteen alternate), in tension
// and compression, fast, exposed or buried. Among every few particles one
// reacts, has reacted, overflows, or reads a NaN or an infinity somewhere.
void fill_mixed(Bench& b, std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const std::vector<std::uint8_t> inert = materials_where(true), other = materials_where(false);
    for (std::size_t k = 0; k < n; ++k) {
        // Runs of 24 are not a multiple of 16, so some groups of sixteen mix materials: particles
        // 16 to 31 hold the end of the first run and the start of the second.
        std::uint8_t m = inert[(k / 24) % inert.size()];
        if (rng() % 11 == 0) m = other[rng() % other.size()];
        const float melt = MATERIALS[m].melt_temperature;
        // Reaches from 150 K to 1.6 times the melting temperature above that, so solid and molten
        // particles occur side by side.
        const std::size_t i = b.add(m, 150.0f + 1.6f * melt * u(rng));
        if (rng() % 13 == 0) b.w.status[i] = REACTED;
        // The components reach 15, 15 and 2, a speed of up to about 21, so part of the particles
        // exceed the cap of 15 and part do not.
        b.w.vel[i] = {30.0f * (u(rng) - 0.5f), 30.0f * (u(rng) - 0.5f), 4.0f * (u(rng) - 0.5f)};
        b.w.rho[i] *= 0.8f + 0.5f * u(rng);
        for (auto* s : {&b.w.s_xx, &b.w.s_yy, &b.w.s_xy, &b.w.s_xz, &b.w.s_yz})
            (*s)[i] = 0.02f * (u(rng) - 0.5f);
        b.w.pressure[i] = 0.06f * (u(rng) - 0.4f);
        b.w.energy[i] = 0.01f * u(rng);
        // A third of the particles are whole, and the rest reach up to 1.2, past the upper bound
        // of 1, so the clamp is exercised too.
        b.w.damage[i] = rng() % 3 == 0 ? 0.0f : 1.2f * u(rng);
        const float ef = MATERIALS[m].failure_strain;
        // Up to three times the failure strain, which puts particles on both sides of the failure
        // laws.
        b.w.plastic_strain[i] = rng() % 3 == 0 ? 0.0f : 3.0f * ef * u(rng);
        b.w.contact_load[i] = 0.05f * u(rng);
        StepOut3D& r = b.rec(i);
        // Groups of sixteen take turns between gradients of at most 0.00025 and of at most 0.15,
        // so whole groups stay elastic while others tend to flow.
        const float strain = (k / 16) % 2 ? 0.3f : 0.0005f;
        for (float& g : r.velocity_gradient) g = strain * (u(rng) - 0.5f);
        r.acc = {2.0f * (u(rng) - 0.5f), 2.0f * (u(rng) - 0.5f), 2.0f * (u(rng) - 0.5f)};
        if (rng() % 97 == 0) r.acc.y = 1e20f;  // its squared length overflows
        r.xsph = {5.0f * (u(rng) - 0.5f), 5.0f * (u(rng) - 0.5f), 0.0f};
        r.drho_dt = 20.0f * (u(rng) - 0.5f);
        r.de_dt = 0.01f * u(rng);
        r.contact_load = 0.05f * u(rng);
        r.neighbor_count = static_cast<std::uint16_t>(rng() % 40);
        if (rng() % 31 == 0) {  // a gain past the largest float
            b.w.energy[i] = std::numeric_limits<float>::max();
            r.de_dt = 1e38f;
        }
        if (rng() % 29 == 0) {
            // One particle in 29 gets a single broken value. Unlike in fill_random, it may also
            // fall on stored state such as temperature, damage, density or stress. The pointers
            // lead into the world's arrays and hold only until the next add.
            float* broken[] = {&r.acc.x,
                               &r.xsph.z,
                               &r.drho_dt,
                               &r.de_dt,
                               &r.contact_load,
                               &r.velocity_gradient[4],
                               &b.w.vel[i].y,
                               &b.w.pos[i].x,
                               &b.w.temperature[i],
                               &b.w.damage[i],
                               &b.w.s_xy[i],
                               &b.w.energy[i],
                               &b.w.rho[i],
                               &b.w.plastic_strain[i],
                               &b.w.pressure[i]};
            *broken[rng() % std::size(broken)] = (rng() & 1) ? NaN : -INF;
        }
    }
}

TEST(Integrate3D, WideFormsGiveTheScalarBits) {
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    // Counts off a multiple of eight and sixteen, so a tail goes the scalar way too.
    const std::pair<const char*, std::function<void(Bench&)>> worlds[] = {
        {"inert matter in every state", [](Bench& b) { fill_mixed(b, 4003, 3); }},
        {"every material and status", [](Bench& b) { fill_random(b, 2011, 5, false); }},
        {"every material, wild input", [](Bench& b) { fill_random(b, 2011, 9, true); }},
    };
    for (const unsigned lanes : widths)
        for (const auto& [what, fill] : worlds) {
            SCOPED_TRACE(lanes);
            SCOPED_TRACE(what);
            // Filled anew for each width from a fixed seed, so every width is tested on the same
            // starting world.
            Bench start;
            fill(start);
            testing::passes_alike(start, lanes, 1);
        }
}

TEST(Integrate3D, StruckPlateStepsAlikeInEveryForm) {
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    for (const unsigned lanes : widths) {
        SCOPED_TRACE(lanes);
        // A steel plate struck by a tungsten sphere, with a lit charge and a
        // broken particle among them.
        const float s = 0.1f;
        // Built directly instead of through a Bench, because this world needs touching neighbours
        // at a real spacing of 0.1 rather than loose particles.
        ContinuumWorld3D w(s);
        // 12 * 3 * 12 = 432 particles, pushed first so that the plate owns indices 0 to 431. The
        // strain check at the end relies on that order.
        for (int z = 0; z < 12; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 12; ++x)
                    w.push_particle({s * float(x), s * float(y), s * float(z)}, {0, 0, 0},
                                    MaterialId{mat::RHA}, 1, 293.0f);
        // Keeps the lattice points within two spacings of the centre, 33 in all. The lowest one
        // sits at y = 3s, one spacing above the top layer of the plate at 2s, and the ball moves
        // down at 0.4, so contact comes early.
        for (int z = -2; z <= 2; ++z)
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x)
                    if (x * x + y * y + z * z <= 4)
                        w.push_particle(
                            {s * (5.5f + float(x)), s * (5.0f + float(y)), s * (5.5f + float(z))},
                            {0, -0.4f, 0}, MaterialId{mat::WHA}, 2, 293.0f);
        for (int z = 0; z < 3; ++z)
            for (int x = 0; x < 3; ++x)
                w.push_particle({s * (1.0f + float(x)), 3.0f * s, s * (1.0f + float(z))}, {0, 0, 0},
                                MaterialId{mat::TNT}, 3, 293.0f);
        // The charge was pushed last with 3 * 3 = 9 particles, so size minus nine is its first. It
        // gets the energy that a reaction would have released, while its eight neighbours start
        // intact.
        w.status[w.size() - 9] = REACTED;
        w.energy[w.size() - 9] = MATERIALS[mat::TNT].chem_energy;
        // Index 7 belongs to the plate, so a particle without a valid place sits among those that
        // are struck.
        w.pos[7] = {NaN, 0.1f, 0.1f};
        testing::steps_alike(w, 25, lanes, 1);
        float plastic = 0.0f;
        // Read after the steps have carried w forward. std::max keeps its first argument when the
        // second is a NaN, so a broken particle cannot spoil the maximum.
        for (std::size_t i = 0; i < 432; ++i) plastic = std::max(plastic, w.plastic_strain[i]);
        EXPECT_GT(plastic, 0.0f) << "the impact strained the plate past yield";
    }
}

}  // namespace
}  // namespace quilm
