// The 2D integration pass driven by hand-filled force records: elastic
// loading and yield, objective stress rotation, damage, melting, the
// reaction machines, the kick and drift, the state bounds under broken
// input, and results that depend neither on the number of workers nor on
// the width of the pass.
#include "sim/integrate2d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "common/pool.hpp"
#include "lanes_fixture.hpp"
#include "lattice_fixture.hpp"
#include "sim/eos.hpp"
#include "sim/front_schedule.hpp"
#include "sim/integrate3d.hpp"
#include "sim/particle_response.hpp"
#include "sim/world2d.hpp"

#include <glm/geometric.hpp>

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Used with NaN to spoil inputs. A limit test such as x > limit catches an infinity but is false
// for NaN, so the pass has to meet both kinds of broken value here.
constexpr float INF = std::numeric_limits<float>::infinity();
// An explosive goes from IGNITED to REACTED, thermite from IGNITED to BURNT_OUT. The gas rules and
// the energy debt tested below go with REACTED, not with BURNT_OUT. Fill_random draws rng() % 4
// and relies on these being the values 0 to 3.
constexpr std::uint8_t INTACT = 0, IGNITED = 1, REACTED = 2, BURNT_OUT = 3;
// The motion limits are fractions of this spacing: 0.65 * 0.35 = 0.2275 cm for the drift of one
// step, 0.6 * DX / dt and 0.45 * DX / dt for the kicks. Expected values that depend on it are
// written in terms of DX, so they follow a change here.
constexpr float DX = 0.35f;

// A world of loose particles, each with its own record. Records start as a
// well-surrounded particle with no loading (8 neighbours: no relaxation, no
// radiation), so each test sets only what it is about.
struct Bench {
    ContinuumWorld w{DX};

    // Appends a particle and its record together, which is what makes rec(i) belong to particle i;
    // a particle pushed past this helper would shift the pairing. A negative t stands for "use
    // push_particle's own default temperature", so no test can ask for a negative temperature.
    // Particles sit 3 cm apart, more than eight spacings of 0.35 cm.
    std::size_t add(std::uint8_t m, float t = -1.0f) {
        const std::size_t i = w.size();
        if (t < 0.0f) {
            w.push_particle({static_cast<float>(i) * 3.0f, 0.0f}, {0, 0}, MaterialId{m}, 1);
        } else {
            w.push_particle({static_cast<float>(i) * 3.0f, 0.0f}, {0, 0}, MaterialId{m}, 1, t);
        }
        ContinuumStepOut r;
        r.neighbor_count = 8;
        w.step_out.push_back(r);
        return i;
    }
    // Refers into the vector that add() grows, so a reference taken before another add() may
    // dangle. Fetch it after the last particle is in.
    ContinuumStepOut& rec(std::size_t i) { return w.step_out[i]; }
    // Runs the integration pass alone, with no force or equation-of-state pass before it.
    // Pressures and records set by hand therefore keep acting on every further call until the test
    // changes them. The default step count of 1 selects the later-step path, a half kick and no
    // move; a test that wants the drift must pass 0.
    StatusCounts run(float dt, std::uint64_t step_count = 1) {
        return integrate_2d(w, dt, w.dx, step_count);
    }
    // Brings the GPa figure back to the world's own stress unit, in which yield_strength and the
    // s_xx, s_yy, s_xy arrays are given, so the tests can compare them directly.
    float von_mises(std::size_t i) const { return w.von_mises_gpa(i) / 100.0f; }
};

// Equal off-diagonal entries give shear without spin, opposite ones give spin without strain. The
// shear test uses (0, g, g, 0) and the spin test (0, w, -w, 0) to drive one effect without the
// other.
void set_gradient(ContinuumStepOut& r, float l00, float l01, float l10, float l11) {
    r.velocity_gradient = {l00, l01, l10, l11};
}

// ---- strength -----------------------------------------------------------

TEST(Integrate2D, ElasticShearThenYieldStaysOnTheYieldSurface) {
    Bench b;
    const std::size_t i = b.add(mat::RHA);
    // The equivalent strain rate is 0.05 * sqrt(4/3) = 0.0577 per us. The factor 1e6 below turns
    // that into about 57735 per second, whose logarithm, near 10.96, scales the rate term of the
    // yield stress. An elastic step adds 2 * g * 0.05 * 0.01 = 0.001 g to s_xy.
    const float gamma = 0.05f, dt = 0.01f;
    set_gradient(b.rec(i), 0, gamma, gamma, 0);  // pure shear, no spin
    const MaterialProps& m = MATERIALS[mat::RHA];
    const float g = shear_modulus(m);
    // Strain rate of pure shear: sqrt(2/3 * 2 gamma^2) per us.
    const float rate = 1.0f + JC_RATE_C[mat::RHA] * std::log(1e6f * gamma * std::sqrt(4.0f / 3.0f));

    bool yielded = false;
    float heat = 0.0f;
    for (int step = 0; step < 60; ++step) {
        // Taken before the step because the yield stress that the step returns to is built from
        // the plastic strain and temperature it started with. Reading them afterwards would
        // compare against a surface one step too hard.
        const float sxy0 = b.w.s_xy[i], ps0 = b.w.plastic_strain[i], e0 = b.w.energy[i];
        // Plastic heat softens the steel a little (Johnson-Cook, m = 1.03).
        const float theta = (b.w.temperature[i] - 293.0f) / (m.melt_temperature - 293.0f);
        // The first steps run at 293 K, where theta is 0 and no softening applies. The threshold
        // also keeps pow away from a slightly negative theta, which would give NaN.
        const float soft = theta > 1e-4f ? 1.0f - std::pow(theta, 1.03f) : 1.0f;
        b.run(dt);
        // Exactly zero, not nearly: the gradient has no diagonal part to load s_xx or s_yy, and no
        // spin to turn s_xy into them.
        EXPECT_EQ(b.w.s_xx[i], 0.0f);
        EXPECT_EQ(b.w.s_yy[i], 0.0f);
        const float ps = b.w.plastic_strain[i];
        // The step returns to the surface as hardened at its start.
        const float y = (1.0f + m.harden * (ps0 > 1e-6f ? std::pow(ps0, 0.48f) : 0.0f)) *
                        m.yield_strength * rate * soft;
        // Zero plastic strain marks the step as elastic. Its stress must then have grown by the
        // full 2 g gamma dt and still lie inside the surface. Once a step has yielded, the
        // assertion bars a return to this branch, since plastic strain may only accumulate.
        if (ps == 0.0f) {
            ASSERT_FALSE(yielded) << "plastic strain never shrinks";
            EXPECT_NEAR(b.w.s_xy[i] - sxy0, dt * 2.0f * g * gamma, 1e-8f) << step;
            EXPECT_LE(b.von_mises(i), y);
            EXPECT_EQ(b.w.energy[i], 0.0f) << "elastic loading stores no heat";
        } else {
            yielded = true;
            EXPECT_GT(ps, ps0);
            EXPECT_NEAR(b.von_mises(i), y, 2e-6f * y) << "on the yield surface at step " << step;
            EXPECT_GT(b.w.energy[i], e0) << "plastic work heats";
        }
        heat = b.w.energy[i];
    }
    EXPECT_TRUE(yielded);
    EXPECT_EQ(b.w.damage[i], 0.0f);
    // 90 % of the plastic work becomes heat; the flow stress rose from the
    // first yield stress to the current one while it was done.
    const float ps = b.w.plastic_strain[i];
    // Work per volume over rho0 is heat per mass. The true work lies between the plastic strain
    // times the lowest flow stress and the same strain times the highest, so the two checks
    // bracket the heat without integrating the hardening curve.
    EXPECT_GE(heat, 0.9f * m.yield_strength * rate * ps / m.rho0 * (1.0f - 1e-5f));
    EXPECT_LE(heat, 0.9f * b.von_mises(i) * ps / m.rho0 * (1.0f + 1e-5f));
    // The particle began at 293 K with no stored energy, so its whole temperature rise must equal
    // heat / cv. This ties the two state arrays together after sixty separate updates.
    EXPECT_NEAR(b.w.temperature[i] - 293.0f, heat / m.cv, 1e-3f);
}

TEST(Integrate2D, PureSpinRotatesStressWithoutChangingItsMagnitude) {
    Bench b;
    const std::size_t i = b.add(mat::WHA);
    // Stress components turn at twice the spin angle. After 300 steps of 0.001 us the angle is 2 *
    // 0.3 = 0.6 rad, so s_xx should be 0.004 * 0.825 = 0.0033 and s_xy -0.004 * 0.565 = -0.00226.
    const float a = 0.004f, omega = 1.0f, dt = 0.001f;
    b.w.s_xx[i] = a;
    b.w.s_yy[i] = -a;
    set_gradient(b.rec(i), 0, omega, -omega, 0);
    const float sigma0 = b.von_mises(i);
    const int steps = 300;
    for (int s = 0; s < steps; ++s) b.run(dt);
    const float t = steps * dt;
    // A plain Euler turn would stretch the magnitude by about (2 * omega * dt)^2 / 2 = 2e-6 a
    // step, some 6e-4 over the run, so the tolerance allows an error of that order but not a
    // systematic gain or loss. The stress must also stay traceless in the plane and cause no
    // plastic strain.
    EXPECT_NEAR(b.von_mises(i), sigma0, 1e-3f * sigma0);
    EXPECT_NEAR(b.w.s_xx[i], a * std::cos(2.0f * omega * t), 2e-3f * a);
    EXPECT_NEAR(b.w.s_xy[i], -a * std::sin(2.0f * omega * t), 2e-3f * a);
    EXPECT_NEAR(b.w.s_xx[i] + b.w.s_yy[i], 0.0f, 1e-9f);
    EXPECT_EQ(b.w.plastic_strain[i], 0.0f);
}

TEST(Integrate2D, MoltenAndReactedMatterCarryNoDeviatoricStress) {
    Bench b;
    const std::size_t hot = b.add(mat::CU, 1400.0f);  // above its 1358 K melt
    const std::size_t gas = b.add(mat::COMPB);
    b.w.status[gas] = REACTED;
    // Both particles start with stress and are given a gradient that would load a solid further.
    // The zeros expected below must therefore come from the pass clearing the stress, not from
    // arrays that were never touched.
    for (std::size_t i : {hot, gas}) {
        b.w.s_xx[i] = 0.001f;
        b.w.s_xy[i] = 0.002f;
        b.w.pressure[i] = 0.01f;
        set_gradient(b.rec(i), 0.5f, 0.2f, 0.1f, -0.3f);
    }
    b.run(0.01f);
    for (std::size_t i : {hot, gas}) {
        EXPECT_EQ(b.w.s_xx[i], 0.0f);
        EXPECT_EQ(b.w.s_yy[i], 0.0f);
        EXPECT_EQ(b.w.s_xy[i], 0.0f);
        EXPECT_EQ(b.w.net_pressure[i], 0.01f);
    }
    // The particle was created undamaged and only its status was set by hand, so the pass itself
    // has to mark reacted matter as fully broken.
    EXPECT_EQ(b.w.damage[gas], 1.0f);
}

// ---- damage -------------------------------------------------------------

TEST(Integrate2D, DamageGrowsOnlyUnderOverstressAndStaysWithinOne) {
    // NONE must leave damage at exactly zero after the first step and after the long run. GROWS
    // must show damage at once but need not end at 1. FAILS must reach exactly 1.
    enum Growth { NONE, GROWS, FAILS };
    struct Case {
        const char* what;
        std::uint8_t m;
        float t, pressure, plastic, s_xx;
        Growth growth;
    };
    const float sic = MATERIALS[mat::SIC].spall_strength;
    const float rha = MATERIALS[mat::RHA].spall_strength;
    // Negative pressure is tension. The factors 0.9 and 1.2 bracket the spall strength from both
    // sides. The rows on failure strain use plastic strain instead, and the pair at 0.3 differs
    // only in the sign of the pressure: slight tension fails it, slight compression does not.
    const Case cases[] = {
        {"brittle below spall strength", mat::SIC, 293, -0.9f * sic, 0, 0, NONE},
        {"brittle above spall strength", mat::SIC, 293, -1.2f * sic, 0, 0, FAILS},
        {"ductile below spall strength", mat::RHA, 293, -0.9f * rha, 0, 0, NONE},
        {"ductile above spall strength", mat::RHA, 293, -1.2f * rha, 0, 0, FAILS},
        {"deviator lifts the principal stress over it", mat::RHA, 293, -0.85f * rha, 0, 0.006f,
         GROWS},
        {"molten matter still spalls", mat::CU, 1400, -0.03f, 0, 0, FAILS},
        {"compression does not spall", mat::SIC, 293, 0.05f, 0, 0, NONE},
        {"brittle past its failure strain", mat::SIC, 293, 0, 0.2f, 0, FAILS},
        {"ductile within its compressive failure strain", mat::RHA, 293, 0.0f, 0.45f, 0, NONE},
        {"tension lowers the ductile failure strain", mat::RHA, 293, -0.01f, 0.3f, 0, FAILS},
        {"ductile compressed, within its failure strain", mat::RHA, 293, 0.01f, 0.3f, 0, NONE},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t);
        b.w.pressure[i] = c.pressure;
        b.w.plastic_strain[i] = c.plastic;
        b.w.s_xx[i] = c.s_xx;
        // The opposite sign keeps the in-plane deviator traceless. With no shear, the largest
        // principal stress is then s_xx less the pressure, which is how the row with 0.85 of the
        // strength still gets past it.
        b.w.s_yy[i] = -c.s_xx;
        b.run(0.02f);
        if (c.growth == NONE) {
            EXPECT_EQ(b.w.damage[i], 0.0f) << c.what;
        } else {
            EXPECT_GT(b.w.damage[i], 0.0f) << c.what;
        }
        // Another 20 us of the same load. At 1.2 times the strength the rates checked in the next
        // test give 3.6 * 0.2 = 0.72 per us for brittle matter and 0.66 for ductile, so failure
        // takes about 1.5 us, and the rest of the run shows that damage stays clamped at 1.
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

TEST(Integrate2D, SpallRateOfBrittleAndDuctileMatter) {
    // One worked step each: 3.6 (brittle) and 3.3 (ductile) per us per
    // unit overstress.
    Bench b;
    const std::size_t sic = b.add(mat::SIC);
    const std::size_t rha = b.add(mat::RHA);
    const float s_sic = MATERIALS[mat::SIC].spall_strength;
    const float s_rha = MATERIALS[mat::RHA].spall_strength;
    b.w.pressure[sic] = -1.5f * s_sic;
    b.w.pressure[rha] = -1.5f * s_rha;
    b.run(0.01f);
    // The overstress is (1.5 s - s) / s = 0.5, so the step adds 3.6 * 0.01 * 0.5 = 0.018 to the
    // brittle particle and 3.3 * 0.01 * 0.5 = 0.0165 to the ductile one. Equal ratios leave the
    // rate constants as the only difference.
    EXPECT_NEAR(b.w.damage[sic], 3.6f * 0.01f * 0.5f, 1e-6f);
    EXPECT_NEAR(b.w.damage[rha], 3.3f * 0.01f * 0.5f, 1e-6f);
}

// The equation of state holds a stretched particle at its spall floor; the
// tension it was asked for beyond that floor still drives spall, at the
// worked rate, damaged or not, while a particle the floor does not cut
// (or one merely resting on the floor) takes no damage.
TEST(Integrate2D, TensionWithheldByTheSpallFloorDrivesSpall) {
    struct Case {
        const char* what;
        std::uint8_t m;
        float eta;  // rho / rho_ref
        float damage;
        float t;
    };
    // The rows pair a stretch past the strength with one inside it, and repeat the steel case half
    // broken. That row shows that damage already done lowers the pressure the particle can hold
    // but not the tension it is charged with.
    const Case cases[] = {
        {"steel stretched 3 %", mat::RHA, 0.97f, 0.0f, 293},
        {"steel stretched 3 %, half broken", mat::RHA, 0.97f, 0.5f, 293},
        {"steel stretched 1 %: within its strength", mat::RHA, 0.99f, 0.0f, 293},
        {"silicon carbide stretched 1 %", mat::SIC, 0.99f, 0.0f, 293},
        {"silicon carbide stretched 0.4 %: within its strength", mat::SIC, 0.996f, 0.0f, 293},
        {"molten copper stretched 1 %", mat::CU, 0.99f, 0.0f, 1400},
        {"steel compressed 3 %", mat::RHA, 1.03f, 0.0f, 293},
    };
    const float dt = 0.01f;
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t);
        const float rho_ref = b.w.rho_ref[i];
        b.w.rho[i] = c.eta * rho_ref;
        b.w.damage[i] = c.damage;
        // What this step's equation-of-state pass leaves.
        b.w.pressure[i] = eos_pressure(c.m, b.w.rho[i], rho_ref, 0.0f, c.t, c.damage, INTACT);
        // The linear pressure the density asks for, before any floor: at eta = 0.97 a tension of 3
        // % of rho_ref * c0^2. In compression it is positive, which makes the asked tension below
        // negative, so no damage is expected.
        const float demand = rho_ref * MATERIALS[c.m].c0 * MATERIALS[c.m].c0 * (c.eta - 1.0f);
        const float p = b.w.pressure[i];
        ASSERT_GE(p, demand) << c.what;
        b.run(dt);
        const ResponseRow& r = RESPONSE_TABLE[c.m];
        // The strength shrinks as the particle warms. The lower limit of 0.0001 keeps it usable as
        // a divisor when softening takes nearly all of it, as the molten copper row may do.
        const float s = std::max(
            thermal_softening(softening_theta(c.t, r), r.jc_m) * r.spall_strength, 0.0001f);
        const float rate = r.ductile ? 3.3f : 3.6f;
        // The largest principal tension the particle is asked to carry.
        const float asked = -std::min(demand, p);
        // The deeper of the demand and the actual pressure counts. Damage grows by rate * dt times
        // the relative overstress and saturates at 1; at or below the strength it stays as it was.
        const float want =
            asked > s ? std::min(c.damage + rate * dt * (asked - s) / s, 1.0f) : c.damage;
        EXPECT_NEAR(b.w.damage[i], want, 2e-5f) << c.what;
        if (asked > s) {
            // Guards the case itself: if the floor had not cut the pressure, the damage could be
            // explained by the pressure alone and the row would prove nothing about withheld
            // tension.
            EXPECT_GT(p, demand) << c.what << ": the floor withheld tension";
            EXPECT_GT(b.w.damage[i], c.damage) << c.what;
        }
    }
    // Resting on the floor is not beyond it: the principal tension equals
    // the strength and does not pass it.
    Bench b;
    // The density is left at its reference value, so it asks for no tension and only the hand-set
    // pressure loads the particle.
    const std::size_t i = b.add(mat::RHA);
    b.w.pressure[i] = -MATERIALS[mat::RHA].spall_strength;
    b.run(dt);
    EXPECT_EQ(b.w.damage[i], 0.0f);
}

TEST(Integrate2D, HealingWindow) {
    struct Case {
        const char* what;
        float t, damage, c_new;
        std::uint16_t n;
        float dt, want;
    };
    // RHA heals strictly between max(0.55 * 1810, 450) = 995.5 K and 0.9 * 1810 = 1629 K.
    const Case cases[] = {
        {"warm, quiet, surrounded", 1200, 0.5f, 0, 8, 0.1f, 0.5f - 0.035f * 0.1f},
        {"too cold", 990, 0.5f, 0, 8, 0.1f, 0.5f},
        {"too hot", 1630, 0.5f, 0, 8, 0.1f, 0.5f},
        {"loaded", 1200, 0.5f, 0.02f, 8, 0.1f, 0.5f},
        {"too few neighbours", 1200, 0.5f, 0, 3, 0.1f, 0.5f},
        {"lightly damaged", 1200, 0.35f, 0, 8, 0.1f, 0.35f},
        {"never below 0.2", 1200, 0.5f, 0, 8, 10.0f, 0.2f},
    };
    // The first row meets every condition and heals at 0.035 per us, from 0.5 to 0.4965 in 0.1 us.
    // The next five rows each break one condition and must leave damage unchanged. In the last, 10
    // us would take off 0.35 and reach 0.15, so the limit of 0.2 has to stop it.
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::RHA, c.t);
        b.w.damage[i] = c.damage;
        b.rec(i).contact_load = c.c_new;
        b.rec(i).neighbor_count = c.n;
        b.run(c.dt);
        EXPECT_FLOAT_EQ(b.w.damage[i], c.want) << c.what;
    }
}

// ---- heat -----------------------------------------------------------------

TEST(Integrate2D, HeatingMeltsAndConservesEnergy) {
    Bench b;
    const std::size_t i = b.add(mat::CU, 1300.0f);
    b.w.s_xy[i] = 0.00005f;  // elastic even at the softened yield stress
    const float cv = MATERIALS[mat::CU].cv;
    // The rate is chosen so that the step adds exactly 100 * cv, lifting the particle from 1300 K
    // to 1400 K, past copper's melting point of 1358 K, in a single step.
    const float de_dt = 100.0f * cv / 0.1f;  // +100 K in a step of 0.1 us
    b.rec(i).de_dt = de_dt;
    StatusCounts c = b.run(0.1f);
    EXPECT_NEAR(b.w.energy[i], de_dt * 0.1f, 1e-9f);
    EXPECT_NEAR(b.w.temperature[i], 1400.0f, 1e-2f);
    // Melting is judged for this count by the temperature at the end of the step, while the
    // strength of the step used the temperature at its start. That is why the particle counts as
    // melted here and still carries shear, which the next step removes.
    EXPECT_EQ(c.melted, 1u);
    EXPECT_NE(b.w.s_xy[i], 0.0f) << "solid at the start of the step";
    b.rec(i).de_dt = 0.0f;
    c = b.run(0.1f);
    EXPECT_EQ(b.w.s_xy[i], 0.0f) << "a melt holds no shear";
    // Still 1 with no new heating: the count says how many particles are molten now, not how many
    // melted in this step.
    EXPECT_EQ(c.melted, 1u);
}

TEST(Integrate2D, TemperatureBounds) {
    struct Case {
        const char* what;
        std::uint8_t m;
        float t0, e0, de_dt, want_min, want_max;
    };
    // A row with equal want_min and want_max pins the temperature exactly through the two
    // inequalities. The ice row adds 2.05e-3 * 0.1 = 2.05e-4 of energy, worth about 10 K, and so
    // goes from 150 K to 160 K. The lower bound depends on the particle: 293 K for the warm row,
    // 50 K for the ice that began at 150 K.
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
        // The cooling rows ask for 100 units of energy from a particle that holds 0.01 or less, so
        // both the energy and the temperature must stop at their own bound.
        EXPECT_GE(b.w.energy[i], 0.0f) << c.what;
    }
}

TEST(Integrate2D, OnlyExposedHotParticlesRadiate) {
    // Exposure is 6 for 0 or 1 neighbours and falls by 0.5 per neighbour;
    // 7 or more neighbours shield the particle completely.
    const float t0 = 3000.0f, dt = 0.1f;
    // Returns the energy one step radiates. Starting from 1 leaves far more than a step can lose,
    // so the zero bound on energy never cuts the result. The check inside requires the temperature
    // to fall by exactly that loss over cv.
    auto loss = [&](std::uint16_t n, std::uint8_t status = INTACT) {
        Bench b;
        const std::size_t i = b.add(mat::WHA, t0);
        b.w.energy[i] = 1.0f;
        b.w.status[i] = status;
        b.rec(i).neighbor_count = n;
        b.run(dt);
        EXPECT_NEAR((t0 - b.w.temperature[i]) * MATERIALS[mat::WHA].cv, 1.0f - b.w.energy[i],
                    2e-7f);
        return 1.0f - b.w.energy[i];
    };
    const float full = loss(0);
    // The loss goes with the fourth power of temperature: (3000 / 1000)^4 = 81, so a bare particle
    // gives off 81 * 6 * 0.000016 * 0.1 = 7.8e-4 in the step. With six neighbours the exposure is
    // 1.5, a quarter of that.
    EXPECT_NEAR(full, 81.0f * 6.0f * 0.000016f * dt, 2e-7f);
    EXPECT_FLOAT_EQ(loss(1), full);
    EXPECT_NEAR(loss(6), full * 1.5f / 6.0f, 2e-7f);
    EXPECT_EQ(loss(7), 0.0f);
    EXPECT_EQ(loss(0, REACTED), 0.0f) << "gas does not radiate";
}

// ---- density ----------------------------------------------------------------

TEST(Integrate2D, DensityIncrementRelaxationAndBounds) {
    struct Case {
        const char* what;
        std::uint8_t status;
        float rho, drho_dt, damage;
        std::uint16_t n;
        float want;  // in units of rho_ref
    };
    const float dt = 0.1f;
    // A rate of 1e3 over 0.1 us asks for a change of 100, so those rows show the cap on one step's
    // increment. Relaxation closes part of the gap to the reference: 0.9 + 0.1 * 0.25 = 0.925 from
    // below, 1.2 - 0.2 * 0.22 = 1.156 from above. The absolute bounds act last: 1.7 * 1.14 = 1.938
    // is cut to 1.72.
    const Case cases[] = {
        {"compression increment capped at 14 %", INTACT, 1.0f, 1e3f, 0, 8, 1.14f},
        {"expansion increment capped at 10 %", INTACT, 1.0f, -1e3f, 0, 8, 0.9f},
        {"intact solid keeps its expansion", INTACT, 0.9f, 0, 0, 8, 0.9f},
        {"damaged solid closes its voids", INTACT, 0.9f, 0, 0.5f, 8, 0.9f + 0.1f * 0.25f},
        {"isolated over-dense solid relaxes", INTACT, 1.2f, 0, 0, 1, 1.2f - 0.2f * 0.22f},
        {"surrounded over-dense solid holds", INTACT, 1.2f, 0, 0.5f, 8, 1.2f},
        {"shattered, unloaded over-dense solid relaxes", INTACT, 1.2f, 0, 0.8f, 8,
         1.2f - 0.2f * 0.22f},
        {"solid lower bound", INTACT, 0.5f, 0, 0, 8, 0.85f},
        {"solid upper bound", INTACT, 1.7f, 1e3f, 0, 8, 1.72f},
        {"gas expansion increment", REACTED, 1.0f, -1e3f, 1, 8, 0.86f},
        {"gas upper bound", REACTED, 2.15f, 1e3f, 1, 8, 2.2f},
        {"gas lower bound", REACTED, 0.01f, 0, 1, 8, 0.05f},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::AL);
        const float ref = b.w.rho_ref[i];
        // Aluminium marked REACTED must follow the gas limits, so it is the status that selects
        // the rule and not the material. Gas may thin by 14 % in a step where a solid is held to
        // 10 %.
        b.w.status[i] = c.status;
        b.w.rho[i] = c.rho * ref;
        b.w.damage[i] = c.damage;
        b.rec(i).drho_dt = c.drho_dt;
        b.rec(i).neighbor_count = c.n;
        b.run(dt);
        EXPECT_NEAR(b.w.rho[i] / ref, c.want, 1e-5f) << c.what;
    }
}

TEST(Integrate2D, OnlyDetonationProductsOweEnergyAndIsolatedOnesKeepTheirDebt) {
    // A step that takes more energy than a particle holds: matter stops at
    // zero, products go below it (their cold pressure did that work), down
    // to the debt limit; an isolated cloud decays only what it holds.
    const float chem = MATERIALS[mat::COMPB].chem_energy;
    const float limit = -PRODUCTS_DEBT_LIMIT * chem;
    struct Case {
        const char* what;
        std::uint8_t status;
        std::uint16_t neighbours;
        float e0, de_dt, want;
    };
    // In the second row the rate first takes the 0.01 the particle holds, -0.1 * 0.1, and then 0.2
    // * chem more, ending at -0.2 * chem. The third row asks for -100 and is held at the limit. In
    // the last, an isolated cloud loses 0.08 per us of what it has: chem * 0.992 after 0.1 us.
    const Case cases[] = {
        {"intact explosive stops at zero", INTACT, 8, 0.01f, -1.0f, 0.0f},
        {"products go below zero", REACTED, 8, 0.01f, -0.2f * chem / 0.1f - 0.1f, -0.2f * chem},
        {"products stop at the debt limit", REACTED, 8, 0.0f, -1e3f, limit},
        {"an isolated debt does not decay", REACTED, 2, -0.1f * chem, 0.0f, -0.1f * chem},
        {"an isolated cloud decays what it holds", REACTED, 2, chem, 0.0f,
         chem * (1.0f - 0.08f * 0.1f)},
    };
    for (const Case& c : cases) {
        Bench b;
        // Cold, the intact charge does not ignite in the step.
        const std::size_t i = b.add(mat::COMPB, c.status == REACTED ? 3000.0f : 293.0f);
        b.w.status[i] = c.status;
        b.w.reaction_age[i] = 6.0f;
        b.w.energy[i] = c.e0;
        b.rec(i).de_dt = c.de_dt;
        b.rec(i).neighbor_count = c.neighbours;
        b.run(0.1f);
        EXPECT_NEAR(b.w.energy[i], c.want, 1e-6f) << c.what;
        // An energy below zero must not show up as a temperature below the floor for warm matter.
        EXPECT_GE(b.w.temperature[i], 293.0f) << c.what;
    }
}

TEST(Integrate2D, IsolatedGasExpandsAndCools) {
    Bench b;
    const std::size_t i = b.add(mat::COMPB);
    b.w.status[i] = REACTED;
    b.w.reaction_age[i] = 6.0f;
    b.w.energy[i] = 0.05f;
    b.rec(i).neighbor_count = 0;
    const float ref = b.w.rho_ref[i];
    float rho = b.w.rho[i], e = b.w.energy[i];
    // Runs for 100 us. Losing 0.08 of the energy per us leaves about e^-8, or 3e-4 of it, well
    // under the 1 % allowed at the end. Density and energy may only fall, step by step, so a
    // rebound at the end of the expansion would fail here.
    for (int s = 0; s < 2000; ++s) {
        b.run(0.05f);
        ASSERT_LE(b.w.rho[i], rho);
        ASSERT_LE(b.w.energy[i], e);
        rho = b.w.rho[i];
        e = b.w.energy[i];
    }
    // The expansion ends at 0.08 of the reference density, above the hard lower bound of 0.05 for
    // gas, so it is the expansion rule that stops it and not the clamp.
    EXPECT_NEAR(rho, 0.08f * ref, 1e-3f * ref) << "free expansion stops at 8 %";
    EXPECT_LT(e, 0.05f * 0.01f);
    EXPECT_NEAR(b.w.reaction_age[i], 6.0f + 2000 * 0.05f, 0.05f);
}

// ---- reactions --------------------------------------------------------------

TEST(Integrate2D, FrontIgnitesAndTheFuseBurnsDown) {
    Bench b;
    const std::size_t i = b.add(mat::COMPB);
    // Some shear to begin with, so that its disappearance on reaction can be seen.
    b.w.s_xy[i] = 0.0005f;
    b.rec(i).ignition_delay = 0.25f;
    const float dt = 0.1f;
    StatusCounts c = b.run(dt);
    EXPECT_EQ(b.w.status[i], IGNITED);
    // The step that lights the fuse also counts it down: 0.25 becomes 0.15 at once, then 0.05,
    // then below zero, so the charge reacts in the third step.
    EXPECT_FLOAT_EQ(b.w.ignition_timer[i], 0.15f);
    EXPECT_EQ(c.reacted, 0u);
    // With the delay back at zero nothing feeds the fuse any more; it has to burn down from the
    // timer stored in the world.
    b.rec(i).ignition_delay = 0.0f;  // the front has passed
    b.run(dt);
    EXPECT_EQ(b.w.status[i], IGNITED);
    c = b.run(dt);
    EXPECT_EQ(b.w.status[i], REACTED);
    EXPECT_EQ(c.reacted, 1u);
    EXPECT_EQ(c.fractured, 0u) << "products never count as fractured";
    EXPECT_EQ(b.w.reaction_age[i], 0.0f) << "age starts with the next step";
    EXPECT_EQ(b.w.damage[i], 1.0f);
    EXPECT_EQ(b.w.s_xy[i], 0.0f);
    const MaterialProps& m = MATERIALS[mat::COMPB];
    // The whole chemical energy is released in the step that reacts, unlike thermite, which
    // spreads it over its burning time.
    EXPECT_NEAR(b.w.energy[i], m.chem_energy, 1e-6f);
    EXPECT_GE(b.w.temperature[i], 2600.0f);
    EXPECT_LE(b.w.temperature[i], 5200.0f);
    b.run(dt);
    EXPECT_FLOAT_EQ(b.w.reaction_age[i], dt);
}

TEST(Integrate2D, IgnitionTriggers) {
    struct Case {
        const char* what;
        std::uint8_t m, status;
        float t, pressure, timer, delay, acc;
        std::uint64_t step;
        std::uint8_t want_status;
        float want_timer;  // checked when non-negative
    };
    const float dt = 0.01f;
    const float dfuze_delay = MATERIALS[mat::DFUZE].reaction_delay;
    const float compb_init = MATERIALS[mat::COMPB].init_pressure;
    // A shock exactly at the initiation pressure counts. A lit ordinary fuse takes the shorter of
    // its own time and the front's: 5 and 1 leave 0.99. The delay fuze takes the longer of its own
    // delay and the front's. At low pressure it also needs step 7 or later and an acceleration of
    // at least 0.0018, with rows just short of both. Expected timers are one dt lower because
    // lighting and counting share a step.
    const Case cases[] = {
        {"shock at the initiation pressure", mat::COMPB, INTACT, 293, compb_init, 0, 0, 0, 1,
         IGNITED, 0.04f - dt},
        {"shock below the initiation pressure", mat::COMPB, INTACT, 293, 0.9f * compb_init, 0, 0, 0,
         1, INTACT, -1},
        {"melting ignites", mat::TNT, INTACT, 830, 0, 0, 0, 0, 1, IGNITED, 0.05f - dt},
        {"inert matter never ignites", mat::RHA, INTACT, 293, 1.0f, 0, 0.1f, 0, 1, INTACT, -1},
        {"front shortens a lit fuse", mat::COMPB, IGNITED, 293, 0, 5.0f, 1.0f, 0, 1, IGNITED,
         1.0f - dt},
        {"a later front does not lengthen it", mat::COMPB, IGNITED, 293, 0, 0.5f, 1.0f, 0, 1,
         IGNITED, 0.5f - dt},
        {"delay fuze keeps its own delay", mat::DFUZE, INTACT, 293, 0, 0, 0.5f, 0, 1, IGNITED,
         dfuze_delay - dt},
        {"delay fuze takes a longer front delay", mat::DFUZE, INTACT, 293, 0, 0, 20.0f, 0, 1,
         IGNITED, 20.0f - dt},
        {"lit delay fuze is not shortened", mat::DFUZE, IGNITED, 293, 0, 5.0f, 1.0f, 0, 1, IGNITED,
         5.0f - dt},
        {"delay fuze unarmed before step 7", mat::DFUZE, INTACT, 293, 0.001f, 0, 0, 0.002f, 6,
         INTACT, -1},
        {"delay fuze armed from step 7", mat::DFUZE, INTACT, 293, 0.001f, 0, 0, 0.002f, 7, IGNITED,
         dfuze_delay - dt},
        {"delay fuze needs the arming acceleration", mat::DFUZE, INTACT, 293, 0.001f, 0, 0, 0.0017f,
         7, INTACT, -1},
        {"armed delay fuze at exactly the arming acceleration", mat::DFUZE, INTACT, 293, 0.00025f,
         0, 0, 0.0018f, 9, IGNITED, -1},
        {"an acceleration that is not a number does not arm", mat::DFUZE, INTACT, 293, 0.001f, 0, 0,
         std::numeric_limits<float>::infinity(), 9, INTACT, -1},
        {"delay fuze at its full initiation pressure", mat::DFUZE, INTACT, 293, 0.0025f, 0, 0, 0, 1,
         IGNITED, dfuze_delay - dt},
        {"burnt-out thermite stays so", mat::THERM, BURNT_OUT, 2000, 0, 0, 0, 0, 1, BURNT_OUT, -1},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t);
        b.w.status[i] = c.status;
        b.w.pressure[i] = c.pressure;
        b.w.ignition_timer[i] = c.timer;
        b.rec(i).ignition_delay = c.delay;
        b.rec(i).acc = {0.0f, c.acc};
        b.run(dt, c.step);
        EXPECT_EQ(b.w.status[i], c.want_status) << c.what;
        // Rows with a timer of -1 check the status alone.
        if (c.want_timer >= 0.0f) {
            EXPECT_FLOAT_EQ(b.w.ignition_timer[i], c.want_timer) << c.what;
        }
    }
}

TEST(Integrate2D, FrontScheduleOfAnIntactCharge) {
    // An intact explosive keeps the schedule of its charge's front in its
    // timer: it takes a relayed schedule (a negative delay) and counts it
    // down without lighting, moves it earlier only while the front is far,
    // is overdue for good once it runs out, and near the front neither the
    // front's shock nor its heat lights it ahead of its schedule.
    struct Case {
        const char* what;
        std::uint8_t m, status;
        float t, pressure, timer, delay;
        std::uint8_t want_status;
        float want_timer;
    };
    // The sign of ignition_delay carries the meaning: positive comes from products and lights the
    // charge, negative relays a schedule of that length, and zero is no news. Timer values follow
    // the same countdown, so a relay of -0.5 leaves 0.49 after the step.
    const float dt = 0.01f;
    const float settle = front_settle_time(DX, MATERIALS[mat::COMPB].det_velocity);
    // One schedule lies outside the settling time and one well inside it. The TNT row borrows the
    // value worked out for COMPB, so near must also fall within TNT's own settling time for that
    // row to hold.
    const float far = settle + 1.0f, near = 0.5f * settle;
    const float init = MATERIALS[mat::COMPB].init_pressure;
    const float lit = MATERIALS[mat::COMPB].reaction_delay - dt;
    // A schedule of 0.005 us would pass zero in a step of 0.01, so it becomes FRONT_OVERDUE, and
    // the charge stays unlit. From then on relays are ignored, but a shock lights it again. When a
    // shock does light a charge, the timer restarts from the material's reaction delay, whatever
    // was left of the schedule.
    const Case cases[] = {
        {"a relayed schedule is taken", mat::COMPB, INTACT, 293, 0, 0, -0.5f, INTACT, 0.5f - dt},
        {"a sooner relay moves a far schedule", mat::COMPB, INTACT, 293, 0, far, -0.5f * far,
         INTACT, 0.5f * far - dt},
        {"a later relay does not", mat::COMPB, INTACT, 293, 0, far, -2.0f * far, INTACT, far - dt},
        {"a near schedule has settled", mat::COMPB, INTACT, 293, 0, near, -0.1f, INTACT, near - dt},
        {"a schedule runs out without the front", mat::COMPB, INTACT, 293, 0, 0.5f * dt, 0, INTACT,
         FRONT_OVERDUE},
        {"and stays overdue", mat::COMPB, INTACT, 293, 0, FRONT_OVERDUE, -0.5f, INTACT,
         FRONT_OVERDUE},
        {"the front's shock does not light a settled charge", mat::COMPB, INTACT, 293, init, near,
         0, INTACT, near - dt},
        {"nor its heat", mat::TNT, INTACT, 830, 0, near, 0, INTACT, near - dt},
        {"a shock lights a charge whose front is far", mat::COMPB, INTACT, 293, init, far, 0,
         IGNITED, lit},
        {"or overdue", mat::COMPB, INTACT, 293, init, FRONT_OVERDUE, 0, IGNITED, lit},
        {"products light a scheduled charge", mat::COMPB, INTACT, 293, 0, near, near, IGNITED,
         near - dt},
        {"a relay leaves a lit fuse alone", mat::COMPB, IGNITED, 293, 0, 0.5f, -0.1f, IGNITED,
         0.5f - dt},
        {"the delay fuze keeps no schedule", mat::DFUZE, INTACT, 293, 0, 0, -0.5f, INTACT, 0},
        {"nor does inert matter", mat::RHA, INTACT, 293, 0, 0, -0.5f, INTACT, 0},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(c.m, c.t);
        b.w.status[i] = c.status;
        b.w.pressure[i] = c.pressure;
        b.w.ignition_timer[i] = c.timer;
        b.rec(i).ignition_delay = c.delay;
        b.run(dt);
        EXPECT_EQ(b.w.status[i], c.want_status) << c.what;
        EXPECT_FLOAT_EQ(b.w.ignition_timer[i], c.want_timer) << c.what;
    }
}

TEST(Integrate2D, DetonationTemperatureIsBoundedEvenForATinyCharge) {
    Bench b;
    const std::size_t fuze = b.add(mat::FUZE);
    const std::size_t octol = b.add(mat::OCTOL, 700.0f);
    // The delay is shorter than the step of 0.02 us, so both charges light and react within the
    // one run.
    for (std::size_t i : {fuze, octol}) b.rec(i).ignition_delay = 0.015f;
    b.run(0.02f);
    EXPECT_EQ(b.w.status[fuze], REACTED);
    EXPECT_EQ(b.w.status[octol], REACTED);
    // The two materials end at opposite limits: the first is raised to the floor of 2600 K, the
    // second, which also starts at 700 K, is held at the ceiling of 5200 K. Exact equality shows
    // the clamp was reached.
    EXPECT_EQ(b.w.temperature[fuze], 2600.0f);
    EXPECT_EQ(b.w.temperature[octol], 5200.0f);
}

TEST(Integrate2D, ThermiteReleasesItsChemicalEnergyOnceWhateverTheStep) {
    const float chem = MATERIALS[mat::THERM].chem_energy;
    // Burning takes 8 us. The first two step sizes do not divide it and the last overshoots it by
    // a whole microsecond, so the final step has to release only what remains.
    for (float dt : {0.07f, 0.3f, 1.0f, 3.0f}) {
        Bench b;
        const std::size_t i = b.add(mat::THERM, 1150.0f);
        int steps = 0;
        b.run(dt);
        EXPECT_NE(b.w.status[i], INTACT) << "1150 K ignites";
        // Starts at 1 because the step that ignited the thermite already burned for its dt. The
        // assertion inside ends the test if the burn never finishes.
        for (steps = 1; b.w.status[i] == IGNITED; ++steps) {
            ASSERT_LT(steps, 1000);
            b.run(dt);
        }
        EXPECT_EQ(b.w.status[i], BURNT_OUT) << dt;
        // For dt = 0.07 this is 115 steps, for 0.3 it is 27, for 1 it is 8 and for 3 it is 3.
        // Subtracting 1e-4 keeps a quotient that rounds to just above a whole number from asking
        // for one step too many.
        EXPECT_EQ(steps, static_cast<int>(std::ceil(8.0f / dt - 1e-4f))) << dt;
        // The tolerance grows with the number of steps because the energy is a running sum of that
        // many rounded shares.
        EXPECT_NEAR(b.w.energy[i], chem, 1e-6f * steps) << dt;
        for (int s = 0; s < 5; ++s) b.run(dt);
        EXPECT_EQ(b.w.status[i], BURNT_OUT);
        EXPECT_NEAR(b.w.energy[i], chem, 1e-6f * steps) << "no more heat after burn-out";
    }
    // Contact ignites cold thermite from a load of 0.045.
    Bench b;
    const std::size_t lit = b.add(mat::THERM);
    const std::size_t cold = b.add(mat::THERM);
    b.rec(lit).contact_load = 0.045f;
    b.rec(cold).contact_load = 0.044f;
    b.run(0.1f);
    EXPECT_EQ(b.w.status[lit], IGNITED);
    EXPECT_EQ(b.w.status[cold], INTACT);
}

// ---- kick and drift ----------------------------------------------------------

TEST(Integrate2D, KickDriftAndTheirLimits) {
    struct Case {
        const char* what;
        std::uint64_t step;
        float dt;
        glm::vec2 vel, acc, xsph, want_vel, want_move;
    };
    // At dt = 0.05 the kick limits come to 4.2 cm/us on the first step and 3.15 on later ones.
    const float lk_first = 0.6f * DX / 0.05f, lk_later = 0.45f * DX / 0.05f;
    // With smoothing, the first step moves by (0.01 + 0.5) * 0.01 = 0.0051. The drift limit cuts
    // 15 * 0.05 = 0.75 to 0.2275. The smoothing velocity (30, 40) is shortened to length 3, giving
    // (1.8, 2.4) * 0.01. Components of 1e30 and above overflow when squared, so the length must be
    // found without squaring them raw; their 3:4 ratio then gives (9, 12) at the speed cap of 15.
    const Case cases[] = {
        {"first step: full kick then drift",
         0,
         0.01f,
         {0, 0},
         {1, 0},
         {0, 0},
         {0.01f, 0},
         {1e-4f, 0}},
        {"first step drifts with the smoothing velocity",
         0,
         0.01f,
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0.01f, 0},
         {0.0051f, 0}},
        {"later step: half kick, no move",
         3,
         0.01f,
         {0, 1},
         {1, 0},
         {0.5f, 0},
         {0.005f, 1},
         {0, 0}},
        {"first kick limit",
         0,
         0.05f,
         {0, 0},
         {0, 1000},
         {0, 0},
         {0, lk_first},
         {0, 0.05f * lk_first}},
        {"later kick limit", 1, 0.05f, {0, 0}, {-1000, 0}, {0, 0}, {-lk_later, 0}, {0, 0}},
        {"speed cap", 1, 0.01f, {20, 0}, {0, 0}, {0, 0}, {15, 0}, {0, 0}},
        {"huge speed keeps its direction",
         1,
         0.01f,
         {3e30f, -4e30f},
         {0, 0},
         {0, 0},
         {9, -12},
         {0, 0}},
        {"huge acceleration still kicks",
         1,
         0.01f,
         {0, 0},
         {3e37f, 4e37f},
         {0, 0},
         {9, 12},
         {0, 0}},
        {"drift limit", 0, 0.05f, {15, 0}, {0, 0}, {0, 0}, {15, 0}, {0.65f * DX, 0}},
        {"smoothing velocity limit", 0, 0.01f, {0, 0}, {0, 0}, {30, 40}, {0, 0}, {0.018f, 0.024f}},
    };
    for (const Case& c : cases) {
        Bench b;
        const std::size_t i = b.add(mat::RHA);
        b.w.vel[i] = c.vel;
        b.rec(i).acc = c.acc;
        b.rec(i).xsph = c.xsph;
        const glm::vec2 p0 = b.w.pos[i];
        b.run(c.dt, c.step);
        EXPECT_NEAR(b.w.vel[i].x, c.want_vel.x, 1e-5f * std::max(1.0f, std::fabs(c.want_vel.x)))
            << c.what;
        EXPECT_NEAR(b.w.vel[i].y, c.want_vel.y, 1e-5f * std::max(1.0f, std::fabs(c.want_vel.y)))
            << c.what;
        EXPECT_NEAR(b.w.pos[i].x - p0.x, c.want_move.x, 1e-6f) << c.what;
        EXPECT_NEAR(b.w.pos[i].y - p0.y, c.want_move.y, 1e-6f) << c.what;
        EXPECT_LE(glm::length(b.w.vel[i]), 15.0f * (1.0f + 1e-6f)) << c.what;
        // The limits act on the motion only. The acceleration is stored as the record gave it,
        // here even at 4e37, so later readers see the full value.
        EXPECT_EQ(b.w.acc[i], c.acc) << c.what;
        EXPECT_EQ(b.w.xsph[i], c.xsph) << c.what << ": the record is kept, not its limit";
    }
}

// ---- guards -----------------------------------------------------------------

TEST(Integrate2D, NonFiniteInputsAreIgnoredOrZeroed) {
    // Each broken particle must end exactly like its twin with the broken
    // value replaced by zero (or, for a position, left where it was).
    struct Case {
        const char* what;
        // Breaks one value of the particle's state or record. The world, the record and the index
        // are all passed in so that a single table can spoil either.
        void (*spoil)(ContinuumWorld&, ContinuumStepOut&, std::size_t);
    };
    const Case cases[] = {
        {"NaN acceleration",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.acc.x = NaN; }},
        {"infinite acceleration",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.acc.y = -INF; }},
        {"NaN smoothing velocity",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.xsph.y = NaN; }},
        {"NaN velocity",
         [](ContinuumWorld& w, ContinuumStepOut&, std::size_t i) { w.vel[i].x = NaN; }},
        {"NaN density rate",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.drho_dt = NaN; }},
        {"infinite energy rate",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.de_dt = INF; }},
        {"NaN contact load",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.contact_load = NaN; }},
        {"NaN velocity gradient",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.velocity_gradient[1] = NaN; }},
        {"infinite ignition delay",
         [](ContinuumWorld&, ContinuumStepOut& r, std::size_t) { r.ignition_delay = INF; }},
    };
    // Step 0 drives the full kick and the drift, step 5 the half kick without a move, so each
    // broken input passes through both paths.
    for (std::uint64_t step : {0u, 5u}) {
        for (const Case& c : cases) {
            Bench b;
            const std::size_t clean = b.add(mat::OCTOL);
            const std::size_t broken = b.add(mat::OCTOL);
            // Bench places particles 3 cm apart; sharing one position lets the results be compared
            // directly.
            b.w.pos[broken] = b.w.pos[clean];
            for (std::size_t i : {clean, broken}) b.w.pressure[i] = 0.01f;
            c.spoil(b.w, b.rec(broken), broken);
            // The twin carries a zero wherever the broken one carries junk.
            ContinuumStepOut twin = b.rec(broken);
            auto zero = [](float& x) {
                if (!std::isfinite(x)) x = 0.0f;
            };
            // In the gradient only the broken entry counts as zero and the other three still act.
            // For acceleration, smoothing velocity and velocity one bad component zeroes the whole
            // vector.
            for (float& g : twin.velocity_gradient) zero(g);
            zero(twin.drho_dt), zero(twin.de_dt), zero(twin.contact_load),
                zero(twin.ignition_delay);
            if (!std::isfinite(twin.acc.x) || !std::isfinite(twin.acc.y)) twin.acc = {0, 0};
            if (!std::isfinite(twin.xsph.x) || !std::isfinite(twin.xsph.y)) twin.xsph = {0, 0};
            b.rec(clean) = twin;
            // Testing x is enough here, as the one row that spoils a velocity spoils x.
            if (!std::isfinite(b.w.vel[broken].x)) b.w.vel[clean] = {0, 0};
            b.run(0.02f, step);
            // NaN is not equal to itself, so these equalities also fail if any broken value
            // survives into the state.
            EXPECT_EQ(b.w.pos[broken], b.w.pos[clean]) << c.what;
            EXPECT_EQ(b.w.vel[broken], b.w.vel[clean]) << c.what;
            EXPECT_EQ(b.w.acc[broken], b.w.acc[clean]) << c.what;
            EXPECT_EQ(b.w.xsph[broken], b.w.xsph[clean]) << c.what;
            EXPECT_EQ(b.w.rho[broken], b.w.rho[clean]) << c.what;
            EXPECT_EQ(b.w.energy[broken], b.w.energy[clean]) << c.what;
            EXPECT_EQ(b.w.temperature[broken], b.w.temperature[clean]) << c.what;
            EXPECT_EQ(b.w.s_xy[broken], b.w.s_xy[clean]) << c.what;
            EXPECT_EQ(b.w.contact_load[broken], b.w.contact_load[clean]) << c.what;
            EXPECT_EQ(b.w.status[broken], b.w.status[clean]) << c.what;
            EXPECT_EQ(b.w.ignition_timer[broken], b.w.ignition_timer[clean]) << c.what;
        }
    }
    // A position that is not a number is frozen; the rest of the particle moves on.
    Bench b;
    const std::size_t i = b.add(mat::RHA);
    b.w.pos[i] = {NaN, 1.0f};
    b.rec(i).acc = {1, 1};
    b.run(0.01f, 0);
    // Both components stay put, although only x is broken and the particle now has a velocity
    // along y.
    EXPECT_TRUE(std::isnan(b.w.pos[i].x));
    EXPECT_EQ(b.w.pos[i].y, 1.0f);
    EXPECT_FLOAT_EQ(b.w.vel[i].x, 0.01f);
}

// Random, often absurd particle states and records, including non-finite
// ones: whatever comes in, the state leaves within its bounds and finite.
void fill_random(Bench& b, std::size_t n, std::uint32_t seed, bool extreme) {
    // The seed fixes the whole sequence, so two benches filled with the same arguments hold the
    // same world. The worker-count test depends on that.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // With extreme set, three draws in sixteen are replaced: a NaN, an infinity of either sign, or
    // a value up to 1e30. Everything else stays within the given scale.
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
        b.w.pos[i] = {wild(50), wild(50)};
        b.w.vel[i] = {wild(3), wild(3)};
        // Reaches from 0.7 to 1.3 of the reference density, so some solids start below their lower
        // bound of 0.85 and have to be brought back.
        b.w.rho[i] *= 1.0f + 0.3f * u(rng);
        b.w.s_xx[i] = 0.01f * u(rng);
        b.w.s_yy[i] = 0.01f * u(rng);
        b.w.s_xy[i] = 0.01f * u(rng);
        b.w.pressure[i] = 0.05f * u(rng);
        b.w.energy[i] = 0.01f * (u(rng) + 1.0f);
        b.w.damage[i] = 0.5f * (u(rng) + 1.0f);
        b.w.plastic_strain[i] = 0.5f * (u(rng) + 1.0f);
        b.w.status[i] = static_cast<std::uint8_t>(rng() % 4);
        b.w.ignition_timer[i] = 0.5f * (u(rng) + 1.0f);
        b.w.reaction_age[i] = 5.0f * (u(rng) + 1.0f);
        ContinuumStepOut& r = b.rec(i);
        r.velocity_gradient = {wild(2), wild(2), wild(2), wild(2)};
        r.acc = {wild(10), wild(10)};
        r.xsph = {wild(1), wild(1)};
        r.drho_dt = wild(5);
        r.de_dt = wild(0.01f);
        r.contact_load = std::fabs(wild(0.05f));
        // About one particle in eight meets a front. The absolute value keeps the delay from being
        // negative, which would mean a relayed schedule instead.
        r.ignition_delay = (rng() % 8 == 0) ? std::fabs(wild(1)) : 0.0f;
        r.neighbor_count = static_cast<std::uint16_t>(rng() % 12);
    }
}

TEST(Integrate2D, StateStaysBoundedAndFiniteUnderExtremeInput) {
    Bench b;
    fill_random(b, 3000, 7, true);
    std::vector<glm::vec2> before;
    for (std::uint64_t step = 0; step < 40; ++step) {
        // Copied before the step so that each move can be measured, and so that broken positions
        // can be checked for staying as they were.
        before = b.w.pos;
        const float dt = step % 3 == 0 ? 0.085f : 0.002f;
        const StatusCounts c = b.run(dt, step);
        const StatusCounts mine = c;
        // Rebuilds the three counts from the particle state. The counts the pass gathered on its
        // way must agree with them, or the totals would drift from the world they describe.
        b.w.recount_status();
        ASSERT_EQ(mine.melted, b.w.melted_count);
        ASSERT_EQ(mine.reacted, b.w.reacted_count);
        ASSERT_EQ(mine.fractured, b.w.fractured_count);
        for (std::size_t i = 0; i < b.w.size(); ++i) {
            const float ref = b.w.rho_ref[i];
            ASSERT_TRUE(std::isfinite(b.w.vel[i].x) && std::isfinite(b.w.vel[i].y)) << i;
            ASSERT_LE(glm::length(b.w.vel[i]), 15.0f * (1.0f + 1e-6f)) << i;
            ASSERT_TRUE(std::isfinite(b.w.acc[i].x) && std::isfinite(b.w.acc[i].y)) << i;
            ASSERT_TRUE(std::isfinite(b.w.xsph[i].x) && std::isfinite(b.w.xsph[i].y)) << i;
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
            // These outer bounds hold for every status, gas included; solids must also meet the
            // narrower pair below. The small factors allow for rounding when a bound is multiplied
            // by the reference density.
            ASSERT_GE(b.w.rho[i], 0.05f * ref * (1.0f - 1e-6f)) << i;
            ASSERT_LE(b.w.rho[i], 2.2f * ref * (1.0f + 1e-6f)) << i;
            if (b.w.status[i] != REACTED) {
                ASSERT_GE(b.w.rho[i], 0.85f * ref * (1.0f - 1e-6f)) << i;
                ASSERT_LE(b.w.rho[i], 1.72f * ref * (1.0f + 1e-6f)) << i;
            }
            for (float s :
                 {b.w.s_xx[i], b.w.s_yy[i], b.w.s_xy[i], b.w.net_pressure[i], b.w.plastic_strain[i],
                  b.w.contact_load[i], b.w.ignition_timer[i], b.w.reaction_age[i]})
                ASSERT_TRUE(std::isfinite(s)) << i;
            const glm::vec2 p0 = before[i], p1 = b.w.pos[i];
            if (!all_finite(p0)) {
                // Compared byte by byte because a frozen NaN would fail an ordinary equality with
                // itself.
                ASSERT_TRUE(std::memcmp(&p0, &p1, sizeof p0) == 0) << "frozen " << i;
            } else if (step == 0) {
                // Slack for the rounding of positions up to 50 cm.
                ASSERT_LE(glm::length(p1 - p0), 0.65f * DX + 1e-4f) << i;
            } else {
                ASSERT_EQ(p0, p1) << "later steps leave the move to the predictor";
            }
        }
    }
}

// ---- determinism --------------------------------------------------------------

TEST(Integrate2D, ResultsDoNotDependOnTheWorkerCount) {
    Bench one, many;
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
    // Both worlds visit their arrays in the same order, so entry k names the same array on each
    // side. The collected pointers stay valid only while nothing is added to either world.
    one.w.for_each_particle_array([&](auto& v) {
        a.push_back(v.data());
        bytes.push_back(v.size() * sizeof(v[0]));
    });
    many.w.for_each_particle_array([&](auto& v) { b.push_back(v.data()); });
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ(std::memcmp(a[k], b[k], bytes[k]), 0) << "array " << k;
    // Without this, a world in which nothing ever melts, breaks or reacts would pass the
    // comparison of counts with all zeros.
    EXPECT_GT(c1.reacted + c1.fractured + c1.melted, 0u) << "the world exercises the counts";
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
        // Runs of 24 of one material are longer than a block of sixteen, so some blocks hold a
        // single inert material while others straddle two. The next line then replaces about one
        // particle in eleven with reactive matter.
        std::uint8_t m = inert[(k / 24) % inert.size()];
        if (rng() % 11 == 0) m = other[rng() % other.size()];
        const float melt = MATERIALS[m].melt_temperature;
        const std::size_t i = b.add(m, 150.0f + 1.6f * melt * u(rng));
        if (rng() % 13 == 0) b.w.status[i] = REACTED;
        b.w.vel[i] = {30.0f * (u(rng) - 0.5f), 30.0f * (u(rng) - 0.5f)};
        b.w.rho[i] *= 0.8f + 0.5f * u(rng);
        for (auto* s : {&b.w.s_xx, &b.w.s_yy, &b.w.s_xy}) (*s)[i] = 0.02f * (u(rng) - 0.5f);
        b.w.pressure[i] = 0.06f * (u(rng) - 0.4f);
        b.w.energy[i] = 0.01f * u(rng);
        // A third start whole; the rest go up to 1.2, past the upper bound of 1, so the wide form
        // must clamp just as the scalar one does. Plastic strain likewise runs to three times the
        // failure strain.
        b.w.damage[i] = rng() % 3 == 0 ? 0.0f : 1.2f * u(rng);
        const float ef = MATERIALS[m].failure_strain;
        b.w.plastic_strain[i] = rng() % 3 == 0 ? 0.0f : 3.0f * ef * u(rng);
        b.w.contact_load[i] = 0.05f * u(rng);
        ContinuumStepOut& r = b.rec(i);
        const float strain = (k / 16) % 2 ? 0.3f : 0.0005f;
        for (float& g : r.velocity_gradient) g = strain * (u(rng) - 0.5f);
        r.acc = {2.0f * (u(rng) - 0.5f), 2.0f * (u(rng) - 0.5f)};
        // 1e20 is itself finite, but its square of 1e40 lies beyond the largest float of about
        // 3.4e38, so a length taken by plain squaring becomes infinite.
        if (rng() % 97 == 0) r.acc.y = 1e20f;  // its squared length overflows
        r.xsph = {5.0f * (u(rng) - 0.5f), 5.0f * (u(rng) - 0.5f)};
        r.drho_dt = 20.0f * (u(rng) - 0.5f);
        r.de_dt = 0.01f * u(rng);
        r.contact_load = 0.05f * u(rng);
        r.neighbor_count = static_cast<std::uint16_t>(rng() % 12);
        // Here both inputs are finite and the sum is what overflows, so a check of the inputs
        // alone would miss it.
        if (rng() % 31 == 0) {  // a gain past the largest float
            b.w.energy[i] = std::numeric_limits<float>::max();
            r.de_dt = 1e38f;
        }
        if (rng() % 29 == 0) {
            // The pointers are rebuilt for each particle because add() may move the arrays they
            // point into. One of the fifteen is picked, so records, motion and stored state all
            // get their share of broken values.
            float* broken[] = {&r.acc.x,
                               &r.xsph.y,
                               &r.drho_dt,
                               &r.de_dt,
                               &r.contact_load,
                               &r.velocity_gradient[1],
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

TEST(Integrate2D, WideFormsGiveTheScalarBits) {
    // The wide forms this processor can run; with none there is nothing to compare and the test is
    // skipped, not failed.
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    // Counts off a multiple of eight and sixteen, so a tail goes the scalar way too.
    const std::pair<const char*, std::function<void(Bench&)>> worlds[] = {
        {"inert matter in every state", [](Bench& b) { fill_mixed(b, 4003, 3); }},
        {"every material and status", [](Bench& b) { fill_random(b, 2011, 5, false); }},
        {"every material, wild input", [](Bench& b) { fill_random(b, 2011, 9, true); }},
    };
    // The wide form takes the placed parts a block at a time; on 3 and 8
    // workers those parts start and end off the blocks, which must still
    // take every particle once.
    for (const unsigned lanes : widths)
        for (const auto& [what, fill] : worlds) {
            for (const int workers : {1, 3, 8}) {
                SCOPED_TRACE(lanes);
                SCOPED_TRACE(what);
                SCOPED_TRACE(workers);
                // Filled anew from a fixed seed, so each mix of width, world and worker count
                // begins from the same state. The counts leave a tail: 4003 is 3 past a multiple
                // of both 8 and 16, while 2011 is 3 past a multiple of 8 and 11 past one of 16.
                Bench start;
                fill(start);
                testing::passes_alike(start, lanes, workers);
            }
        }
}

TEST(Integrate2D, StruckPlateStepsAlikeInEveryForm) {
    const std::vector<unsigned> widths = testing::wide_widths();
    if (widths.empty()) GTEST_SKIP() << "the processor lacks AVX2";
    for (const unsigned lanes : widths) {
        SCOPED_TRACE(lanes);
        // Built again for each width, since the steps below change the world and the next width
        // must not start from a plate already struck.
        testing::StruckPlate s = testing::struck_plate(0.4f);
        ContinuumWorld& w = s.w;
        const std::size_t plate = s.plate;
        testing::steps_alike(w, 25, lanes, 1);
        float plastic = 0.0f;
        // Takes the largest plastic strain among 180 particles from the plate's first index on. If
        // it stayed zero, the forms would have been compared on elastic steps alone and the yield
        // path left out.
        for (std::size_t i = plate; i < plate + 180; ++i)
            plastic = std::max(plastic, w.plastic_strain[i]);
        EXPECT_GT(plastic, 0.0f) << "the impact strained the plate past yield";
    }
}

}  // namespace
}  // namespace quilm
