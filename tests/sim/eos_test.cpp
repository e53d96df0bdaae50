// The equation of state at its worked points, its bounds, and its
// behaviour on broken input.
#include "sim/eos.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace quilm {
namespace {

// Fed in as density, energy, temperature and damage to check that broken input still yields a
// finite pressure.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Status values passed as the last argument of eos_pressure. INTACT selects the solid branch,
// REACTED the detonation products.
constexpr std::uint8_t INTACT = 0, REACTED = 2;

// All rows but the last two hold e at 0 or spoil another input, so the thermal term drops out and
// the result comes from the reference curve, the tension floor or the ceiling.
TEST(Eos, MieGrueneisenWorkedPoints) {
    const float rho0 = MATERIALS[mat::RHA].rho0;
    struct Case {
        const char* what;
        std::uint32_t id;
        float rho, e, t, d, want, tol;
    };
    // A tolerance of 0 demands the exact value, which fits results that come from a clamp. At 0.8
    // rho0 the curve gives about -0.262, far below what the steel can hold, so the answer is the
    // floor of -0.034. Full damage or melting raises that floor to 0.
    const Case cases[] = {
        {"cold at rest", mat::RHA, rho0, 0, 293, 0, 0.0f, 0.0f},
        {"10% compressed", mat::RHA, 1.1f * rho0, 0, 293, 0, 0.20488f, 2e-5f},
        {"20% expanded: spall floor", mat::RHA, 0.8f * rho0, 0, 293, 0, -0.034f, 1e-7f},
        {"expanded, fully damaged", mat::RHA, 0.8f * rho0, 0, 293, 1, 0.0f, 0.0f},
        {"expanded, molten", mat::RHA, 0.8f * rho0, 0, 1810, 0, 0.0f, 0.0f},
        {"stiff matter hits the 8 Mbar ceiling", mat::WC, 5.0f * 15.63f, 0, 293, 0, 8.0f, 0.0f},
        {"NaN temperature holds no tension", mat::RHA, 0.8f * rho0, 0, NaN, 0, 0.0f, 0.0f},
        {"NaN damage holds no tension", mat::RHA, 0.8f * rho0, 0, 293, NaN, 0.0f, 0.0f},
        {"NaN damage, compressed", mat::RHA, 1.1f * rho0, 0, 293, NaN, 0.20488f, 2e-5f},
        {"NaN density gives no pressure", mat::RHA, NaN, 0, 293, 0, 0.0f, 0.0f},
        {"NaN energy gives no pressure", mat::RHA, rho0, NaN, 293, 0, 0.0f, 0.0f},
        {"infinite energy hits the ceiling", mat::RHA, rho0, INFINITY, 293, 0, 8.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const float p = eos_pressure(c.id, c.rho, MATERIALS[c.id].rho0, c.e, c.t, c.d, INTACT);
        EXPECT_NEAR(p, c.want, c.tol) << c.what;
    }
    // Compression beyond mu = 0.72 is treated as 0.72.
    EXPECT_EQ(eos_pressure(mat::WHA, 5.0f * 17.5f, 17.5f, 0, 293, 0, INTACT),
              eos_pressure(mat::WHA, 1.72f * 17.5f, 17.5f, 0, 293, 0, INTACT));
    // Expanded matter at 0.8 rho0 sits at the compression bound: p_H = K * -0.16.
    const float k = rho0 * 0.457f * 0.457f;
    EXPECT_NEAR(hugoniot_reference_pressure(k, 1.49f, -0.16f), -0.26231f, 1e-5f);
}

TEST(Eos, ThermalPressureFollowsCompressionAndEnergy) {
    const float rho0 = MATERIALS[mat::CU].rho0;
    // Hot matter pushes; at the reference density it adds e * rho * Gamma.
    const float hot = eos_pressure(mat::CU, rho0, rho0, 0.01f, 293, 0, INTACT);
    // The cold curve is 0 at the reference density, so a positive result can only be thermal
    // pressure.
    EXPECT_GT(hot, 0.0f);
    // Cold matter expanded 10% holds no thermal pressure, hot vaporising
    // matter (e past the energy scale, 0.05 for copper) still pushes.
    const float cold_expanded = eos_pressure(mat::CU, 0.9f * rho0, rho0, 0.01f, 293, 0, INTACT);
    const float vapour_expanded = eos_pressure(mat::CU, 0.9f * rho0, rho0, 0.06f, 293, 0, INTACT);
    EXPECT_LT(cold_expanded, 0.0f);
    // Only the order of the two is checked here, not the sign of the hot value.
    EXPECT_GT(vapour_expanded, cold_expanded);
    // Monotone in compression over the whole cubic branch, capped at 8 Mbar.
    float last = -1;
    // Past eta = 1.72 the compression is clamped and the curve goes flat, hence GE and not GT.
    for (float eta = 1.0f; eta <= 2.0f; eta += 0.01f) {
        const float p = eos_pressure(mat::CU, eta * rho0, rho0, 0, 293, 0, INTACT);
        EXPECT_GE(p, last);
        EXPECT_LE(p, 8.0f);
        last = p;
    }
}

TEST(Eos, DetonationProducts) {
    const float r = MATERIALS[mat::COMPB].rho0;
    EXPECT_NEAR(eos_pressure(mat::COMPB, r, r, 0, 293, 0, REACTED), 0.24411f, 2e-5f);
    // Only e differs from the row above, so the gain of 0.27686 - 0.24411 = 0.03275 is the energy
    // term alone.
    EXPECT_NEAR(eos_pressure(mat::COMPB, r, r, 0.056f, 293, 0, REACTED), 0.27686f, 2e-5f);
    EXPECT_NEAR(eos_pressure(mat::COMPB, 4 * r, r, 0, 293, 0, REACTED), 1.44963f, 2e-4f);
    // A default row carries only omega rho e.
    EXPECT_NEAR(eos_pressure(mat::RHA, 1, 1, 0.1f, 293, 0, REACTED), 0.03f, 1e-7f);
    for (float rho : {1e-9f, 0.01f, 1.0f, 100.0f, NaN})
        for (float e : {-1.0f, 0.0f, 10.0f, NaN}) {
            const float p = eos_pressure(mat::OCTOL, rho, r, e, 293, 0, REACTED);
            // Comparisons with NaN are false, so this also rejects a NaN result. The lower bound
            // of 0 means that products carry no tension.
            EXPECT_TRUE(p >= 0.0f && p <= 1.8f) << rho << ' ' << e << ' ' << p;
        }
}

// The solid branch straight from the material row, every constant derived
// on the spot: the per-material table must give these bits for every
// material and state, broken ones included.
float solid_pressure_from_row(std::uint32_t id, float rho, float rho_ref, float e, float t,
                              float d) {
    const MaterialProps& m = MATERIALS[id];
    // Keeps the division finite when rho_ref is 0, a case the table test feeds in.
    const float rho_r = maxf(rho_ref, 1e-4f);
    const float eta = rho / rho_r;
    const float mu = clampf(eta - 1.0f, -0.16f, 0.72f);
    // Keep the grouping as it is: another order of multiplication can round differently, and the
    // result is compared bit for bit.
    const float k = rho_r * (m.c0 * m.c0);
    const float p_h = hugoniot_reference_pressure(k, m.hugoniot_s, mu);
    // The two lower bounds keep e_s positive, so the divisions by it below are defined for every
    // row.
    const float e_s = maxf(12.0f * m.cv * maxf(m.melt_temperature - 300.0f, 200.0f), 0.05f);
    // Slides from gamma0 at e = 0 towards 0.45 for large e, and is halfway at e = e_s. Negative
    // energy counts as 0.
    const float gamma = 0.45f + (m.gamma0 - 0.45f) / (1.0f + maxf(e, 0.0f) / e_s);
    // Fades thermal pressure out as matter expands: 1 at eta = 1, 0.5 at 0.96, 0 from 0.92 down.
    const float w = rho >= rho_r ? 1.0f : clampf((eta - 0.92f) / 0.08f, 0.0f, 1.0f);
    // Brings it back for hot matter, from 0 at 0.45 e_s to 1 at e_s. With e_s = 0.05, e = 0.01
    // gives 0 and e = 0.06 gives 1.
    const float b = clampf((e - 0.45f * e_s) / (0.55f * e_s), 0.0f, 1.0f);
    // The density is capped at rho_r, so compression adds nothing to the thermal term. Either w =
    // 1 or b = 1 gives it full weight.
    const float p = p_h + e * minf(rho, rho_r) * gamma * (w + (1.0f - w) * b);
    const float t_star =
        clampf((t - 300.0f) / maxf(m.melt_temperature - 300.0f, 50.0f), 0.0f, 1.0f);
    float floor = -m.spall_strength * (1.0f - clampf(d, 0.0f, 1.0f)) * (1.0f - t_star);
    // A NaN temperature or damage must not reach the clamp as its lower bound, so such matter
    // holds no tension.
    if (!std::isfinite(floor)) floor = 0.0f;
    const float out = clampf(p, floor, 8.0f);
    // Infinities were already clamped; only NaN fails to equal itself, and it becomes 0.
    return out == out ? out : 0.0f;
}

TEST(Eos, TableGivesTheBitsOfTheRowFormula) {
    // The values sit on and around the switch points: 0.84 and 1.72 are the clamp ends of mu, 0.95
    // lies inside the fade and 0.9 below it.
    const float etas[] = {0.0f, 0.5f, 0.84f, 0.9f, 0.95f, 1.0f, 1.0003f, 1.1f, 1.4f, 1.72f, 3.0f};
    const float energies[] = {-0.01f, 0.0f, 0.0004f, 0.003f, 0.02f, 0.3f, 4.0f, NaN, INFINITY};
    const float temps[] = {50.0f, 293.0f, 900.0f, 2000.0f, 6000.0f, NaN};
    const float damages[] = {-0.5f, 0.0f, 0.4f, 1.0f, NaN};
    int checked = 0;
    for (std::uint32_t id = 0; id < MATERIAL_COUNT; ++id) {
        const float r0 = MATERIALS[id].rho0;
        for (float rho_ref : {r0, 0.97f * r0, 0.0f})
            for (float eta : etas)
                for (float e : energies)
                    for (float t : temps)
                        for (float d : damages) {
                            // With rho_ref = 0 the density is scaled from r0; otherwise it would
                            // be 0 for every eta.
                            const float rho = eta * (rho_ref > 0.0f ? rho_ref : r0);
                            const float want = solid_pressure_from_row(id, rho, rho_ref, e, t, d);
                            const float got = eos_pressure(id, rho, rho_ref, e, t, d, INTACT);
                            // Comparing bytes also tells -0 from +0, which == would not.
                            ASSERT_EQ(std::memcmp(&want, &got, sizeof(float)), 0)
                                << "material " << id << " rho " << rho << " rho_ref " << rho_ref
                                << " e " << e << " t " << t << " d " << d;
                            ++checked;
                        }
    }
    // Each material adds 3 * 11 * 9 * 6 * 5 = 8910 states, so this needs at least 12 materials.
    EXPECT_GT(checked, 100000);
    EXPECT_DEATH(eos_pressure(MATERIAL_COUNT, 1, 1, 0, 293, 0, INTACT), "out of range");
}

TEST(Eos, PassWritesEveryParticleOfBothWorlds) {
    ContinuumWorld w(0.5f);
    ContinuumWorld3D v(0.5f);
    for (int i = 0; i < 1000; ++i) {
        w.push_particle({float(i), 0}, {0, 0}, MaterialId{mat::RHA}, 1);
        v.push_particle({float(i), 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        // Each particle gets its own density, so a result written to the wrong index shows up.
        w.rho[i] = v.rho[i] = MATERIALS[mat::RHA].rho0 * (1.0f + 0.0001f * float(i));
    }
    run_eos_pass(w);
    run_eos_pass(v);
    // Steps of 111 run from 0 to 999 and so include both the first and the last particle.
    for (int i = 0; i < 1000; i += 111) {
        // Assumes that new particles start with no energy or damage, intact and at 293 K; the 2D
        // push is given no temperature.
        const float want = eos_pressure(mat::RHA, w.rho[i], w.rho_ref[i], 0, 293, 0, INTACT);
        EXPECT_EQ(w.pressure[i], want);
        EXPECT_EQ(v.pressure[i], want);
    }
}

// A list shorter than pressure would be read past its end; the pass ends
// the program instead, in either world.
template <class World>
void expect_short_lists_end_the_pass(World make()) {
    using Floats = std::vector<float> World::*;
    const std::pair<const char*, Floats> lists[] = {
        {"rho", &World::rho},       {"rho_ref", &World::rho_ref},
        {"energy", &World::energy}, {"temperature", &World::temperature},
        {"damage", &World::damage},
    };
    for (const auto& [name, list] : lists) {
        // A fresh world each time, so exactly one list is short and a missing check on it cannot
        // hide behind another.
        World w = make();
        (w.*list).pop_back();
        EXPECT_DEATH(run_eos_pass(w), "unequal length") << name;
    }
    World w = make();
    w.status.pop_back();
    EXPECT_DEATH(run_eos_pass(w), "unequal length");
    World m = make();
    m.material.pop_back();
    EXPECT_DEATH(run_eos_pass(m), "unequal length");
}

TEST(Eos, UnequalListsEndTheProgram) {
    // The world type has to be spelled out: it cannot be deduced from a lambda. The lambda must
    // also capture nothing, or it would not convert to the function pointer that make is.
    expect_short_lists_end_the_pass<ContinuumWorld>([] {
        ContinuumWorld w(0.5f);
        for (int i = 0; i < 300; ++i)
            w.push_particle({float(i), 0}, {0, 0}, MaterialId{mat::RHA}, 1);
        return w;
    });
    expect_short_lists_end_the_pass<ContinuumWorld3D>([] {
        ContinuumWorld3D v(0.5f);
        for (int i = 0; i < 300; ++i)
            v.push_particle({float(i), 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        return v;
    });
}

}  // namespace
}  // namespace quilm
