// The 3D force pass: pair classification and threshold cases, kernel
// consistency on a linear velocity field, momentum balance, mirror symmetry,
// a pile-up beyond the bucket cap, independence from the worker count, and
// the eight-lane kernels against the four-lane ones.
#include "sim/forces3d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "sim/eos.hpp"
#include "sim/front_schedule.hpp"
#include "sim/slots3d.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float DX = 1.0f;
constexpr float PI = 3.1415927f;
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);
constexpr float ROOM = 293.0f;

void run_pass(ContinuumWorld3D& w, float dt = 0.05f) {
    w.rebuild_spatial_grid();
    w.step_out.assign(w.size(), StepOut3D{});
    run_force_pass_3d(w, force_constants_3d(w, dt));
}

// A cubic-lattice block of one new body, optionally jittered by a hash of
// the body and lattice indices.
std::size_t add_block(ContinuumWorld3D& w, glm::vec3 origin, int nx, int ny, int nz, std::uint8_t m,
                      glm::vec3 v, float jitter = 0.1f) {
    const std::uint16_t body = w.alloc_body_id();
    const std::size_t start = w.size();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const std::uint64_t h =
                    splitmix64((std::uint64_t{body} << 48) ^ (std::uint64_t(z) << 32) ^
                               (std::uint64_t(y) << 16) ^ std::uint64_t(x));
                const glm::vec3 j(float(h & 0xFFFF), float((h >> 16) & 0xFFFF),
                                  float((h >> 32) & 0xFFFF));
                const glm::vec3 p = origin + DX * glm::vec3(float(x), float(y), float(z)) +
                                    jitter * DX * (j / 65535.0f - 0.5f);
                w.push_particle(p, v, MaterialId{m}, body, ROOM);
            }
    return start;
}

// Kernel gradient magnitude factor of the 3D Wendland kernel at distance r.
float dwdr(float r) {
    const float R = 2.5f * DX, q = r / R;
    return -210.0f / (PI * R * R * R * R) * q * (1.0f - q) * (1.0f - q) * (1.0f - q);
}

TEST(Forces3D, LoneParticleFeelsOnlyGravity) {
    ContinuumWorld3D w(DX);
    w.push_particle({0, 0, 0}, {1, 0, 0}, MaterialId{mat::COMPB}, 1, ROOM);
    w.uniform_gravity = 0.001f;
    w.self_gravity_on = true;
    w.self_gravity_g = 1e-5f;
    w.grav_acc[0] = {0.002f, 0.003f, -0.004f};
    run_pass(w);
    const StepOut3D& o = w.step_out[0];
    EXPECT_EQ(o.acc, glm::vec3(0.002f, 0.003f - 0.001f, -0.004f));
    EXPECT_EQ(o.xsph, glm::vec3(0.0f));
    EXPECT_EQ(o.drho_dt, 0.0f);
    EXPECT_EQ(o.de_dt, 0.0f);
    EXPECT_EQ(o.contact_load, 0.0f);
    EXPECT_EQ(o.ignition_delay, 0.0f);
    EXPECT_EQ(o.neighbor_count, 0);
    for (float g : o.velocity_gradient) EXPECT_EQ(g, 0.0f);
    // Gravity that is switched off does not count, whatever grav_acc holds.
    w.self_gravity_g = 0.0f;
    run_pass(w);
    EXPECT_EQ(w.step_out[0].acc, glm::vec3(0.0f, -0.001f, 0.0f));
}

TEST(Forces3D, PairClassification) {
    // Two particles 1 dx apart sliding past each other (no closing speed, so
    // no contact compression): only a bond (bond factor above 0.03) carries
    // the shear into the velocity gradient.
    struct Case {
        const char* what;
        float damage;
        bool other_body, reacted;
        bool bond;
    };
    const Case cases[] = {
        {"bond factor 0.031", 0.969f, false, false, true},
        {"bond factor 0.029", 0.971f, false, false, false},
        {"other body", 0.0f, true, false, false},
        {"products", 0.0f, false, true, false},
    };
    for (const Case& c : cases) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, 0, 0}, {0, 0.01f, 0}, MaterialId{mat::RHA}, 1, ROOM);
        w.push_particle({DX, 0, 0}, {0, -0.01f, 0}, MaterialId{mat::RHA}, c.other_body ? 2 : 1,
                        ROOM);
        w.damage[0] = c.damage;
        if (c.reacted) w.status[1] = REACTED;
        w.pressure = {0.01f, 0.01f};
        run_pass(w);
        EXPECT_EQ(w.step_out[0].velocity_gradient[3] != 0.0f, c.bond) << c.what;  // dvy/dx
        EXPECT_EQ(w.step_out[0].neighbor_count, 1) << c.what;
    }
    // Products only ever have gas pairs: no gradient, whatever moves around.
    ContinuumWorld3D g(DX);
    add_block(g, {0, 0, 0}, 6, 6, 6, mat::COMPB, {0, 0, 0});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.02f, 0.02f);
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (i % 2 == 0) g.status[i] = REACTED;
        g.vel[i] = {u(rng), u(rng), u(rng)};
    }
    run_eos_pass(g);
    run_pass(g);
    for (std::size_t i = 0; i < g.size(); i += 2) {
        for (float v : g.step_out[i].velocity_gradient) ASSERT_EQ(v, 0.0f) << i;
        EXPECT_GT(g.step_out[i].neighbor_count, 0);
    }
}

TEST(Forces3D, DifferentBodiesExchangeNoStress) {
    auto acc = [](float stress) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
        w.push_particle({0.9f * DX, 0.2f * DX, 0.1f * DX}, {0, 0, 0}, MaterialId{mat::RHA}, 2,
                        ROOM);
        w.s_xx = {stress, -stress};
        w.s_xz = {stress, stress};
        w.s_yz = {-stress, stress};
        run_pass(w);
        return w.step_out[0].acc;
    };
    EXPECT_EQ(acc(0.0f), acc(0.01f));
    EXPECT_NE(acc(0.0f), glm::vec3(0.0f));  // the penalty still pushes them apart
}

TEST(Forces3D, TensionBringsArtificialStress) {
    // Two bonded particles exactly 1 dx apart, where the kernel equals W(dx):
    // under hydrostatic tension -p the pair stress is 2p less the artificial
    // stress 0.3 (t_i + t_j) = 0.6 p; under compression the tension is 0.
    auto acc_x = [](float p) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
        w.push_particle({DX, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
        w.pressure = {p, p};
        run_pass(w);
        return w.step_out[0].acc.x;
    };
    const float compressed = acc_x(0.001f), stretched = acc_x(-0.001f);
    ASSERT_LT(compressed, 0.0f);  // pushed away from its neighbour at +x
    EXPECT_NEAR(stretched / compressed, -0.7f, 1e-5f);
}

TEST(Forces3D, LinearVelocityFieldIsReadBack) {
    // On a regular lattice with v = A x, particles whose neighbourhood is
    // well sampled along every axis (inside, and on a face) read back A as
    // the corrected gradient, row by row; continuity gives -rho tr(A).
    const float a[9] = {0.010f, 0.002f, -0.003f, 0.004f, -0.006f, 0.001f, -0.002f, 0.005f, 0.008f};
    ContinuumWorld3D w(DX);
    const int n = 11;
    add_block(w, {0, 0, 0}, n, n, n, mat::RHA, {0, 0, 0}, 0.0f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const glm::vec3 p = w.pos[i];
        w.vel[i] = {a[0] * p.x + a[1] * p.y + a[2] * p.z, a[3] * p.x + a[4] * p.y + a[5] * p.z,
                    a[6] * p.x + a[7] * p.y + a[8] * p.z};
    }
    run_pass(w);
    auto index = [&](int x, int y, int z) { return std::size_t((z * n + y) * n + x); };
    for (std::size_t i : {index(5, 5, 5), index(5, 5, 0), index(10, 5, 5)}) {
        const StepOut3D& o = w.step_out[i];
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(o.velocity_gradient[k], a[k], 2e-4f * 0.01f) << i << " " << k;
    }
    const StepOut3D& inner = w.step_out[index(5, 5, 5)];
    EXPECT_NEAR(inner.drho_dt, -w.rho[0] * (a[0] + a[4] + a[8]), 0.03f * w.rho[0] * 0.012f);
    // A sheet one particle thick samples nothing along its normal, so the
    // per-axis scaling cannot be trusted; the trace boost (about 1.5 here)
    // scales the in-plane gradient uniformly instead.
    ContinuumWorld3D sheet(DX);
    add_block(sheet, {0, 0, 0}, n, n, 1, mat::RHA, {0, 0, 0}, 0.0f);
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        const glm::vec3 p = sheet.pos[i];
        sheet.vel[i] = {a[0] * p.x + a[1] * p.y, a[3] * p.x + a[4] * p.y, a[6] * p.x + a[7] * p.y};
    }
    run_pass(sheet);
    const StepOut3D& mid = sheet.step_out[std::size_t(5 * n + 5)];
    const float boost = mid.velocity_gradient[0] / a[0];
    EXPECT_GT(boost, 1.2f);
    EXPECT_LE(boost, 2.6f);
    for (int k : {1, 3, 4, 6, 7})
        EXPECT_NEAR(mid.velocity_gradient[k], boost * a[k], 1e-4f * 0.01f) << k;
    for (int k : {2, 5, 8}) EXPECT_EQ(mid.velocity_gradient[k], 0.0f) << k;
}

TEST(Forces3D, IgnitionRules) {
    struct Case {
        const char* what;
        std::uint8_t mat_i;
        bool other_reacted;
        float age, dist, speed;
        bool other_body;
        float want;
    };
    const float comp_b_front = std::max(2.0f * DX / MATERIALS[mat::COMPB].det_velocity, 0.015f);
    const Case cases[] = {
        {"young products 2 dx away", mat::COMPB, true, 3.9f, 2.0f, 0.0f, false, comp_b_front},
        {"products aged 4 us", mat::COMPB, true, 4.0f, 2.0f, 0.0f, false, 0.0f},
        {"products beyond 2.25 dx", mat::COMPB, true, 1.0f, 2.3f, 0.0f, false, 0.0f},
        {"inert material never ignites", mat::RHA, true, 1.0f, 1.0f, 0.0f, false, 0.0f},
        {"fuze struck at 0.015", mat::FUZE, false, 0, 1.0f, 0.015f, true, 0.0f},
        {"fuze struck at 0.016", mat::FUZE, false, 0, 1.0f, 0.016f, true, 0.015f},
        {"fuze struck at 1.01 dx", mat::FUZE, false, 0, 1.01f, 0.5f, true, 0.015f},
        {"fuze struck at 1.03 dx", mat::FUZE, false, 0, 1.03f, 0.5f, true, 0.0f},
        {"fuze touched by its own body", mat::FUZE, false, 0, 0.9f, 0.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{c.mat_i}, 1, ROOM);
        // The striker moves across the line of centres: speed, not
        // closing speed, sets a fuze off.
        w.push_particle({c.dist * DX, 0, 0}, {0, 0, c.speed}, MaterialId{mat::RHA},
                        c.other_body ? 2 : 1, ROOM);
        if (c.other_reacted) {
            w.material[1] = mat::COMPB;
            w.status[1] = REACTED;
            w.reaction_age[1] = c.age;
        }
        run_pass(w);
        EXPECT_FLOAT_EQ(w.step_out[0].ignition_delay, c.want) << c.what;
    }
    // The nearest front wins.
    ContinuumWorld3D w(DX);
    w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::TNT}, 1, ROOM);
    for (float d : {2.0f, 1.2f, 1.6f}) {
        w.push_particle({0, d * DX, 0}, {0, 0, 0}, MaterialId{mat::TNT}, 1, ROOM);
        w.status.back() = REACTED;
    }
    run_pass(w);
    EXPECT_FLOAT_EQ(w.step_out[0].ignition_delay, 1.2f * DX / MATERIALS[mat::TNT].det_velocity);
}

TEST(Forces3D, FrontScheduleThroughTheCharge) {
    // The 2D pass's schedule rules over the 3D walk: a lit or scheduled
    // neighbour of the particle's charge hands the front on r / D later as
    // a negative delay, and products hold the particle to its schedule.
    struct Case {
        const char* what;
        float due_i;
        std::uint8_t mat_j, status_j;
        float timer_j, dist;
        bool other_body;
        float want;
    };
    constexpr std::uint8_t INTACT = 0, IGNITED = 1;
    const float d = MATERIALS[mat::C4].det_velocity;
    auto travel = [&](float n) { return n * DX / d; };
    const Case cases[] = {
        {"a lit neighbour of its charge hands the front on", 0, mat::C4, IGNITED, 0.2f, 2.0f, false,
         -(0.2f + travel(2.0f))},
        {"so does a scheduled one", 0, mat::C4, INTACT, 0.5f, 1.0f, false, -(0.5f + travel(1.0f))},
        {"not from a charge of another body", 0, mat::C4, IGNITED, 0.2f, 2.0f, true, 0},
        {"nor from another explosive of its body", 0, mat::TNT, IGNITED, 0.2f, 2.0f, false, 0},
        {"its charge's products hold it to its schedule", 3.0f, mat::C4, REACTED, 0, 1.0f, false,
         3.0f},
        {"another charge's products light it by the travel time when sooner", 3.0f, mat::C4,
         REACTED, 0, 1.0f, true, travel(1.0f)},
    };
    for (const Case& c : cases) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::C4}, 1, ROOM);
        w.push_particle({0, 0, c.dist * DX}, {0, 0, 0}, MaterialId{c.mat_j}, c.other_body ? 2 : 1,
                        ROOM);
        w.ignition_timer = {c.due_i, c.timer_j};
        w.status[1] = c.status_j;
        w.reaction_age[1] = 1.0f;
        run_pass(w);
        EXPECT_FLOAT_EQ(w.step_out[0].ignition_delay, c.want) << c.what;
    }
}

TEST(Forces3D, GasPushesSolidsHarder) {
    // Products at rest 1.5 dx from a particle (beyond the gas-solid impulse
    // reach) push it with the summed positive pressure, amplified by
    // 2.45 clamp(2 Z_solid / (Z_solid + Z_gas), 1, 2) against a solid other
    // than a fuze or the unreacted explosive of their own charge (one body,
    // one material), and by 1 between two gas particles.
    struct Case {
        const char* what;
        std::uint8_t mat_i;
        bool reacted_i;
        bool same_body;
        bool amplified;
    };
    const Case cases[] = {
        {"steel", mat::RHA, false, false, true},
        {"ice", mat::ICE, false, false, true},
        {"fuze", mat::FUZE, false, false, false},
        {"products", mat::COMPB, true, false, false},
        {"explosive of another body", mat::COMPB, false, false, true},
        {"its own charge", mat::COMPB, false, true, false},
        {"another explosive of its body", mat::TNT, false, true, true},
        {"a liner of its body", mat::CU, false, true, true},
    };
    for (const Case& c : cases) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{c.mat_i}, 1, ROOM);
        w.push_particle({1.5f * DX, 0, 0}, {0, 0, 0}, MaterialId{mat::COMPB}, c.same_body ? 1 : 2,
                        ROOM);
        w.status[1] = REACTED;
        // Both gas particles have expanded below the density floor of
        // products, 0.35 of the reference density.
        if (c.reacted_i) {
            w.status[0] = REACTED;
            w.rho[0] = 0.3f * w.rho_ref[0];
        }
        w.rho[1] = 0.25f * w.rho_ref[1];
        w.pressure = {0.002f, 0.01f};
        run_pass(w);
        const float z_i = (c.reacted_i ? 0.22f : MATERIALS[c.mat_i].c0) * w.rho[0];
        const float z_gas = 0.22f * w.rho[1];
        const float factor =
            c.amplified ? 2.45f * std::clamp(2.0f * z_i / (z_i + z_gas), 1.0f, 2.0f) : 1.0f;
        const float rho_star_i = c.reacted_i ? std::max(w.rho[0], 0.35f * w.rho_ref[0]) : w.rho[0];
        const float vol_j = w.mass[1] / std::max(w.rho[1], 0.35f * w.rho_ref[1]);
        // e points from j to i (-x), so the push is towards -x.
        const float want = factor * (0.002f + 0.01f) * vol_j / rho_star_i * dwdr(1.5f * DX);
        EXPECT_NEAR(w.step_out[0].acc.x, want, 1e-5f * std::fabs(want)) << c.what;
        EXPECT_EQ(w.step_out[0].acc.y, 0.0f) << c.what;
    }
}

TEST(Forces3D, StretchedBondsOfDuctileMatterPullBack) {
    // Two bonded particles at rest, unstressed: only the cohesion band
    // acts, for pairs where both materials are ductile or one is and
    // neither is an explosive. The pull is zero up to 1.44 dx, so the face
    // diagonals of a resting cubic lattice (1.414 dx, a little more or less
    // once jittered) feel none, rises as a quarter sine to its peak at
    // 1.5 dx and falls as a quarter sine to zero at 1.58 dx. Its peak is
    // 1.1 k V / dx / m_i, with k = 0.38 min(spall) (+ min(yield) when both
    // are ductile) and V the mean reference volume.
    struct Pairing {
        std::uint8_t a, b;
        bool cohesive;
    };
    const Pairing pairings[] = {
        {mat::RHA, mat::RHA, true},    {mat::RHA, mat::B4C, true},    {mat::C4, mat::RHA, true},
        {mat::COMPB, mat::RHA, false}, {mat::B4C, mat::GLASS, false},
    };
    struct Distance {
        float r;      // in dx
        float shape;  // share of the peak pull
    };
    const Distance distances[] = {
        {1.2f, 0.0f},         {1.3f, 0.0f},          {1.4142f, 0.0f}, {1.43f, 0.0f},
        {1.45f, 0.25881905f}, {1.47f, 0.70710678f},  {1.5f, 1.0f},    {1.54f, 0.70710678f},
        {1.56f, 0.38268343f}, {1.575f, 0.09801714f}, {1.6f, 0.0f},
    };
    for (const Pairing& c : pairings) {
        for (const Distance& d : distances) {
            ContinuumWorld3D w(DX);
            w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{c.a}, 1, ROOM);
            w.push_particle({0, 0, d.r * DX}, {0, 0, 0}, MaterialId{c.b}, 1, ROOM);
            run_pass(w);
            const MaterialProps &ma = MATERIALS[c.a], &mb = MATERIALS[c.b];
            float want = 0.0f;
            if (c.cohesive) {
                float k = 0.38f * std::min(ma.spall_strength, mb.spall_strength);
                if (is_ductile(ma) && is_ductile(mb))
                    k += std::min(ma.yield_strength, mb.yield_strength);
                const float vbar = (w.mass[0] / ma.rho0 + w.mass[1] / mb.rho0) / 2.0f;
                want = d.shape * vbar * 1.1f * k / DX / w.mass[0];
            }
            const float peak = std::fabs(want) / std::max(d.shape, 1e-6f);
            EXPECT_NEAR(w.step_out[0].acc.z, want, 2e-4f * peak + 1e-12f)
                << ma.code << "-" << mb.code << " at " << d.r << " dx";
            EXPECT_EQ(w.step_out[0].acc.x, 0.0f);
            // At rest the pull does no work.
            EXPECT_EQ(w.step_out[0].de_dt, 0.0f);
        }
    }
}

TEST(Forces3D, RestingContactUnderGravityIsNotHeated) {
    auto heating = [](float gravity, float vy) {
        ContinuumWorld3D w(DX);
        w.push_particle({0, DX, 0}, {0, vy, 0}, MaterialId{mat::AL}, 1, ROOM);
        w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::AL}, 2, ROOM);
        w.pressure = {0.001f, 0.001f};
        w.uniform_gravity = gravity;
        run_pass(w);
        return w.step_out[0].de_dt;
    };
    EXPECT_NE(heating(0.0f, -0.01f), 0.0f);
    EXPECT_EQ(heating(1e-4f, -0.01f), 0.0f);
    EXPECT_NE(heating(1e-4f, -0.03f), 0.0f);  // an impact, not a rest
}

// A jittered block struck by a rod and flanked by a charge that is partly
// products, all hot, damaged and stressed at random: every pair class.
ContinuumWorld3D impact_world(int n = 16) {
    ContinuumWorld3D w(DX);
    add_block(w, {0, 0, 0}, 2 * n, n / 2, 2 * n, mat::RHA, {0, 0, 0});
    add_block(w, {float(n) - 2, float(n / 2) + 0.05f, float(n) - 2}, 4, n, 4, mat::WHA,
              {0, -0.15f, 0});
    add_block(w, {2, float(n / 2) + 0.05f, 2}, 5, 5, 5, mat::COMPB, {0, 0, 0});
    add_block(w, {float(2 * n) - 6, float(n / 2) + 0.05f, 2}, 4, 4, 4, mat::FUZE, {0, -0.05f, 0});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        w.vel[i] += 0.02f * glm::vec3(u(rng), u(rng), u(rng));
        w.rho[i] *= 1.0f + 0.02f * u(rng);
        w.s_xx[i] = 0.002f * u(rng);
        w.s_yy[i] = 0.002f * u(rng);
        w.s_xy[i] = 0.002f * u(rng);
        w.s_xz[i] = 0.002f * u(rng);
        w.s_yz[i] = 0.002f * u(rng);
        const float t = std::fabs(u(rng));
        w.temperature[i] = 300.0f + 2000.0f * t * t * t;
        w.damage[i] = std::max(0.0f, u(rng));
        if (w.material[i] == mat::COMPB && u(rng) > 0) {
            w.status[i] = REACTED;
            w.reaction_age[i] = 3.0f * std::fabs(u(rng));
        }
    }
    run_eos_pass(w);
    return w;
}

TEST(Forces3D, PairForcesConserveMomentum) {
    ContinuumWorld3D w = impact_world();
    run_pass(w);
    double p[3] = {}, scale = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const glm::vec3 a = w.step_out[i].acc;
        for (int c = 0; c < 3; ++c) p[c] += double(w.mass[i]) * a[c];
        scale += double(w.mass[i]) * std::sqrt(double(glm::dot(a, a)));
    }
    ASSERT_GT(scale, 0.0);
    // Each pair adds equal and opposite terms; what is left is single-
    // precision rounding of the per-side products.
    EXPECT_LT(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) / scale, 1e-5);
}

TEST(Forces3D, MirrorImageGivesMirrorRates) {
    // Two jittered bodies closing head on, mirror images of each other in
    // the plane x = 0, with a mirrored pair of charges: each particle's
    // rates are the mirror of its twin's.
    ContinuumWorld3D w(DX);
    const std::size_t left = add_block(w, {-6.45f, 0, 0}, 6, 6, 6, mat::CU, {0.05f, 0, 0.01f});
    add_block(w, {-3.0f, 6.1f, 1.0f}, 3, 3, 3, mat::COMPB, {0, 0, 0});
    const std::size_t half = w.size();
    for (std::size_t i = left; i < half; ++i) {
        const glm::vec3 p = w.pos[i], v = w.vel[i];
        w.push_particle({-p.x, p.y, p.z}, {-v.x, v.y, v.z}, MaterialId{w.material[i]},
                        std::uint16_t(w.body_id[i] + 2), ROOM);
    }
    for (std::size_t i = 0; i < half; i += 3) {
        w.temperature[i] = w.temperature[i + half] = 900.0f;
        w.s_xy[i] = 0.001f;
        w.s_xy[i + half] = -0.001f;  // shear changes sign in a mirror
        if (w.material[i] == mat::COMPB) w.status[i] = w.status[i + half] = REACTED;
    }
    run_eos_pass(w);
    run_pass(w);
    float scale = 0;
    for (const StepOut3D& o : w.step_out) scale = std::max(scale, std::fabs(o.acc.x));
    ASSERT_GT(scale, 0.0f);
    // Neighbours are summed in walk order, so twins agree to rounding.
    const float tol = 2e-5f * scale;
    for (std::size_t i = 0; i < half; ++i) {
        const StepOut3D &a = w.step_out[i], &b = w.step_out[i + half];
        ASSERT_NEAR(a.acc.x, -b.acc.x, tol) << i;
        ASSERT_NEAR(a.acc.y, b.acc.y, tol) << i;
        ASSERT_NEAR(a.acc.z, b.acc.z, tol) << i;
        ASSERT_NEAR(a.de_dt, b.de_dt, 2e-5f * std::fabs(a.de_dt) + 1e-9f) << i;
        ASSERT_NEAR(a.drho_dt, b.drho_dt, 2e-5f * std::fabs(a.drho_dt) + 1e-7f) << i;
        ASSERT_EQ(a.neighbor_count, b.neighbor_count) << i;
        ASSERT_EQ(a.ignition_delay, b.ignition_delay) << i;
    }
}

TEST(Forces3D, PileUpBeyondTheBucketCapStaysFinite) {
    // 420 bonded particles crammed into one cell: a walk sees only the first
    // 384 entries of the bucket, the highest indices, and the forces of the
    // wildly overlapping pile stay finite.
    ContinuumWorld3D w(DX);
    for (int i = 0; i < 420; ++i) {
        w.push_particle({0.2f + 0.003f * float(i % 7), 0.2f + 0.003f * float(i / 7 % 7),
                         0.2f + 0.003f * float(i / 49)},
                        {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
    }
    run_eos_pass(w);
    run_pass(w);
    EXPECT_EQ(w.step_out[0].neighbor_count, 384);    // beyond the cap: itself unseen
    EXPECT_EQ(w.step_out[419].neighbor_count, 383);  // within the cap: itself skipped
    for (const StepOut3D& o : w.step_out) {
        ASSERT_TRUE(std::isfinite(o.acc.x) && std::isfinite(o.acc.y) && std::isfinite(o.acc.z));
        ASSERT_TRUE(std::isfinite(o.de_dt) && std::isfinite(o.drho_dt));
    }
}

TEST(Forces3D, StaleGridEndsTheProgram) {
    // Lists cut short behind the grid's back leave it linking to particles
    // that are gone; the pass must stop instead of reading past the arrays.
    ContinuumWorld3D w(DX);
    add_block(w, {0, 0, 0}, 4, 4, 4, mat::RHA, {0, 0, 0});
    w.rebuild_spatial_grid();
    w.for_each_particle_array([](auto& a) { a.resize(32); });
    w.grid_next.resize(32);
    w.step_out.assign(w.size(), StepOut3D{});
    EXPECT_DEATH(run_force_pass_3d(w, force_constants_3d(w, 0.05f)), "links past");
    std::vector<std::uint32_t> counts;
    EXPECT_DEATH(count_slot_neighbours_3d(w, counts), "links past");
}

// Bit patterns of every field of a record (the struct has padding).
std::vector<std::uint32_t> bits(const std::vector<StepOut3D>& v) {
    std::vector<std::uint32_t> out;
    out.reserve(v.size() * 20);
    for (const StepOut3D& o : v) {
        for (int c = 0; c < 3; ++c) out.push_back(std::bit_cast<std::uint32_t>(o.acc[c]));
        for (int c = 0; c < 3; ++c) out.push_back(std::bit_cast<std::uint32_t>(o.xsph[c]));
        for (float f : {o.drho_dt, o.de_dt, o.contact_load, o.ignition_delay})
            out.push_back(std::bit_cast<std::uint32_t>(f));
        for (float f : o.velocity_gradient) out.push_back(std::bit_cast<std::uint32_t>(f));
        out.push_back(o.neighbor_count);
    }
    return out;
}

// Bit patterns of the pairs whose work is booked after the kick.
void append_link_bits(std::vector<std::uint32_t>& out, const std::vector<ContactLinks3D>& links) {
    for (const ContactLinks3D& l : links) {
        out.push_back(l.count);
        for (std::uint32_t q = 0; q < l.count; ++q) {
            out.push_back(l.j[q]);
            out.push_back(std::bit_cast<std::uint32_t>(l.rate[q]));
            for (int c = 0; c < 3; ++c) out.push_back(std::bit_cast<std::uint32_t>(l.e[q][c]));
        }
    }
}

// step_out and the links of every particle as the reference path computes
// them: the linked walk of for_each_neighbor_3d, one particle at a time.
std::vector<std::uint32_t> reference_pass(const ContinuumWorld3D& w, const ForceConstants3D& k) {
    ForceSides3D sides;
    compute_force_sides_3d(w, sides);
    std::vector<StepOut3D> out(w.size());
    std::vector<ContactLinks3D> links(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) out[i] = w.compute_step_out(i, k, sides, &links[i]);
    std::vector<std::uint32_t> b = bits(out);
    append_link_bits(b, links);
    return b;
}

std::vector<std::uint32_t> pass_records(ContinuumWorld3D& w, const ForceConstants3D& k) {
    w.step_out.assign(w.size(), StepOut3D{});
    run_force_pass_3d(w, k);
    std::vector<std::uint32_t> b = bits(w.step_out);
    append_link_bits(b, w.contact_links);
    return b;
}

// Every slot's candidates as one list of bit patterns: the count, then
// each candidate's slot and geometry, including the three copies past the
// last that a four-at-a-time reader takes.
std::vector<std::uint32_t> candidate_bits(const ContinuumWorld3D& w, std::uint32_t width) {
    const std::uint32_t was = candidate_test_width_3d();
    pin_candidate_test_width_3d(width);
    ForceSlots3D& slots = slot_scratch();
    EXPECT_EQ(build_slot_layout(w, slots, {}), SlotLayout::Laid);
    std::vector<std::uint32_t> out;
    WalkScratch& ws = walk_scratch();
    ws.groups.width = 0;
    const float r2max = w.support_radius * w.support_radius;
    for (std::size_t q = 0; q < slots.index.size(); ++q) {
        const glm::vec3 pi(slots.x[q], slots.y[q], slots.z[q]);
        const std::uint32_t c =
            find_candidates(slots, w.cell_size, r2max, pi, ws.groups, ws.candidates, &ws.geometry);
        out.push_back(c);
        for (std::uint32_t m = 0; m < (c > 0 ? c + 3 : 0); ++m) {
            out.push_back(ws.candidates[m]);
            for (const float* f : {ws.geometry.x, ws.geometry.y, ws.geometry.z, ws.geometry.r2})
                out.push_back(std::bit_cast<std::uint32_t>(f[m]));
        }
    }
    pin_candidate_test_width_3d(was);
    return out;
}

// The slot walk on each width of its candidate test, pinned: the widths a
// processor lacks are skipped, so a run on a machine without AVX-512 still
// compares the eight- and four-slot forms.
class SlotWalk3D : public ::testing::TestWithParam<std::uint32_t> {
  protected:
    void SetUp() override {
        pin_candidate_test_width_3d(GetParam());
        if (candidate_test_width_3d() != GetParam())
            GTEST_SKIP() << "no " << GetParam() << "-slot candidate test on this processor";
    }
    void TearDown() override { pin_candidate_test_width_3d(0); }
};

TEST_P(SlotWalk3D, MatchesTheLinkedWalkBitForBit) {
    // The pass walks a bucket-by-bucket copy of the grid; it must meet the
    // same neighbours in the same order as the linked lists, so every
    // record agrees to the bit: on a mixed impact, with a broken particle,
    // a pile-up past the bucket cap and buckets shared by two cells.
    ContinuumWorld3D w = impact_world();
    w.push_particle({5.0f, std::nanf(""), 5.0f}, {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
    for (int i = 0; i < 400; ++i) {
        w.push_particle({-20.2f + 0.003f * float(i % 7), 0.2f + 0.003f * float(i / 7 % 7),
                         0.2f + 0.003f * float(i / 49)},
                        {0, 0, 0}, MaterialId{mat::AL}, 1, ROOM);
    }
    // Around cell (3351, 0, 0), cells (3350, 0, 0) and (3352, -1, 1) share
    // bucket 45784; a block across them walks that bucket once.
    ASSERT_EQ(bucket_3d(3350, 0, 0), bucket_3d(3352, static_cast<std::uint32_t>(-1), 1));
    add_block(w, {8374.2f, -2.4f, 0.2f}, 10, 5, 5, mat::RHA, {0, 0, 0}, 0.0f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-400.0f, 400.0f);
    for (int i = 0; i < 3000; ++i) {  // a sparse cloud: many cells per bucket
        w.push_particle({u(rng), u(rng), u(rng)}, {0, 0, 0}, MaterialId{mat::WHA}, 3, ROOM);
    }
    run_eos_pass(w);
    w.rebuild_spatial_grid();
    const ForceConstants3D k = force_constants_3d(w, 0.05f);
    EXPECT_TRUE(pass_records(w, k) == reference_pass(w, k));
    if (GetParam() != 4) {
        EXPECT_TRUE(candidate_bits(w, GetParam()) == candidate_bits(w, 4));
    }
    // The bare slot walk the benchmarks time counts what the linked walk
    // finds, for the particles past the pile-up's cap and the broken one
    // (which finds nothing) too.
    const auto expect_counts_match = [&] {
        std::vector<std::uint32_t> counts;
        ASSERT_TRUE(count_slot_neighbours_3d(w, counts));
        std::size_t mismatched = 0, total = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t linked = 0;
            for_each_neighbor_3d(w, i, [&](std::uint32_t, glm::vec3, float) { ++linked; });
            mismatched += counts[i] != linked;
            total += counts[i];
        }
        EXPECT_EQ(mismatched, 0u);
        EXPECT_GT(total, w.size());
    };
    expect_counts_match();

    // Particles that moved since the rebuild are walked where they are now,
    // from the lists they were filed in.
    for (std::size_t i = 0; i < w.size(); i += 5) w.pos[i] += glm::vec3(0.7f, -0.4f, 0.3f);
    EXPECT_TRUE(pass_records(w, k) == reference_pass(w, k));
    expect_counts_match();
}

TEST_P(SlotWalk3D, PassesOverOnlyRunsWhollyOutOfReach) {
    // The walk skips a run whose slots all lie too far across y and z. On a
    // cloud snapped to quarter support radii many pairs sit exactly at the
    // support radius, along an axis or across a row's corner, and random
    // ones just inside or outside it; every particle must still count what
    // the linked walk counts, and hand over the candidates and geometry of
    // the four-slot form in its order.
    ContinuumWorld3D w(0.4f);  // support radius and cell 1
    ASSERT_FLOAT_EQ(w.support_radius, 1.0f);
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> step(-10, 10);
    std::uniform_real_distribution<float> jitter(-1e-6f, 1e-6f);
    for (int i = 0; i < 6000; ++i) {
        glm::vec3 p(0.25f * float(step(rng)), 0.25f * float(step(rng)), 0.25f * float(step(rng)));
        if (i % 3 == 0) p += glm::vec3(jitter(rng), jitter(rng), jitter(rng));
        w.push_particle(p, {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
    }
    w.rebuild_spatial_grid();
    std::vector<std::uint32_t> linked(w.size(), 0);
    for (std::size_t i = 0; i < w.size(); ++i)
        for_each_neighbor_3d(w, i, [&](std::uint32_t, glm::vec3, float) { ++linked[i]; });
    std::vector<std::uint32_t> counts;
    ASSERT_TRUE(count_slot_neighbours_3d(w, counts));
    EXPECT_TRUE(counts == linked);
    if (GetParam() != 4) {
        EXPECT_TRUE(candidate_bits(w, GetParam()) == candidate_bits(w, 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, SlotWalk3D, ::testing::Values(4u, 8u, 16u),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Forces3D, SlotLayoutOrdersRunsByTheCellOfTheirLastEntry) {
    // The walk joins runs that follow each other in memory, so the layout
    // must lay them out by the cell of each list's last entry, the last
    // axis outermost, then by bucket: whether the cells pack into one
    // word (a compact world, around the origin or across it, or one whose
    // particles moved so that two lists end in one cell) or not (one
    // particle flung far off).
    struct Case {
        const char* name;
        glm::vec3 origin;
        bool move;
        bool far;
    };
    const Case cases[] = {{"compact", {0.3f, 0.1f, 0.2f}, false, false},
                          {"across the origin", {-7.3f, -5.1f, -4.2f}, false, false},
                          {"moved since the rebuild", {0.3f, 0.1f, 0.2f}, true, false},
                          {"one far off", {-7.3f, -5.1f, -4.2f}, false, true}};
    for (const Case& c : cases) {
        ContinuumWorld3D w(DX);
        add_block(w, c.origin, 14, 11, 9, mat::RHA, {0, 0, 0});
        if (c.far) w.push_particle({3e9f, -2e9f, 1e9f}, {0, 0, 0}, MaterialId{mat::RHA}, 1, ROOM);
        w.rebuild_spatial_grid();
        if (c.move)
            for (std::size_t i = 0; i < w.size(); i += 2) w.pos[i].x += w.cell_size;
        ForceSlots3D& sl = slot_scratch();
        ASSERT_EQ(build_slot_layout(w, sl, {}), SlotLayout::Laid) << c.name;
        std::vector<std::array<std::int64_t, 5>> runs;  // start, z, y, x, bucket
        std::size_t slots = 0;
        for (std::uint32_t b = 0; b < GRID_BUCKETS; ++b) {
            const BucketRun3D& run = sl.bucket[b];
            if (run.len == 0) continue;
            const glm::vec3 p = w.pos[sl.index[run.start + run.len - 1]];
            const auto cell = [&](float v) {
                return static_cast<std::int64_t>(
                    static_cast<std::int32_t>(cell_of(v, w.cell_size)));
            };
            runs.push_back({run.start, cell(p.z), cell(p.y), cell(p.x), b});
            slots += run.len;
        }
        EXPECT_EQ(slots, w.size()) << c.name;
        std::sort(runs.begin(), runs.end());  // by start: layout order
        std::size_t out_of_order = 0, tied_cells = 0;
        for (std::size_t r = 1; r < runs.size(); ++r) {
            const auto a = std::vector<std::int64_t>(runs[r - 1].begin() + 1, runs[r - 1].end());
            const auto b = std::vector<std::int64_t>(runs[r].begin() + 1, runs[r].end());
            out_of_order += !(a < b);
            tied_cells += std::equal(a.begin(), a.end() - 1, b.begin());
        }
        EXPECT_EQ(out_of_order, 0u) << c.name;
        EXPECT_GT(runs.size(), 50u) << c.name;
        if (c.move) {
            EXPECT_GT(tied_cells, 0u) << c.name << ": no two lists end in one cell";
        }
    }
}

// A plate block with its pressures and a fresh grid, for the tests that
// then spoil the grid's lists.
ContinuumWorld3D gridded_block() {
    ContinuumWorld3D w(DX);
    add_block(w, {0, 0, 0}, 8, 8, 8, mat::RHA, {0, 0, 0});
    run_eos_pass(w);
    w.rebuild_spatial_grid();
    return w;
}

// The last particle of the list that starts at `head`.
std::uint32_t list_tail(const ContinuumWorld3D& w, std::uint32_t head) {
    while (w.grid_next[head] != NO_INDEX) head = w.grid_next[head];
    return head;
}

TEST(Forces3D, MergedListsFallBackToTheLinkedWalk) {
    // Two lists that run into one tail (never a rebuilt grid) still give
    // the records of the linked walk.
    ContinuumWorld3D w = gridded_block();
    const std::uint32_t a = w.grid_heads[bucket_3d(0, 0, 0)];
    const std::uint32_t b = w.grid_heads[bucket_3d(1, 0, 0)];
    ASSERT_NE(a, NO_INDEX);
    ASSERT_NE(b, NO_INDEX);
    w.grid_next[list_tail(w, b)] = a;  // b's list now ends in a's
    const ForceConstants3D k = force_constants_3d(w, 0.05f);
    EXPECT_TRUE(pass_records(w, k) == reference_pass(w, k));
    // The marks a build leaves behind must not make the next, sound grid
    // look merged too (it would quietly take the slow walk from then on).
    w.rebuild_spatial_grid();
    EXPECT_TRUE(pass_records(w, k) == reference_pass(w, k));
    EXPECT_EQ(build_slot_layout(w, slot_scratch(), {}), SlotLayout::Laid);
    EXPECT_EQ(build_slot_layout(w, slot_scratch(), {}), SlotLayout::Laid);
}

TEST(Forces3D, AListLoopingOnItselfFallsBackToTheLinkedWalk) {
    // A loop runs to the walk's cap and names its particles again and again,
    // with no second list to share a tail with. The other lists are dropped
    // so the entries still number fewer than the particles: only the slot
    // of each repeat gives the loop away, and missing it would count the
    // particle many times over in its neighbours' sums.
    ContinuumWorld3D w = gridded_block();
    const std::uint32_t a = w.grid_heads[bucket_3d(0, 0, 0)];
    ASSERT_NE(a, NO_INDEX);
    for (std::uint32_t& h : w.grid_heads) h = NO_INDEX;
    w.grid_heads[bucket_3d(0, 0, 0)] = a;
    w.grid_next[list_tail(w, a)] = a;
    ASSERT_LE(WALK_CAP_3D, w.size());
    EXPECT_EQ(build_slot_layout(w, slot_scratch(), {}), SlotLayout::Linked);
    const ForceConstants3D k = force_constants_3d(w, 0.05f);
    EXPECT_TRUE(pass_records(w, k) == reference_pass(w, k));
    w.rebuild_spatial_grid();
    EXPECT_EQ(build_slot_layout(w, slot_scratch(), {}), SlotLayout::Laid);
}

struct LaneWidth {
    PairLanes3D lanes;
    unsigned width;
    friend void PrintTo(const LaneWidth& l, std::ostream* os) { *os << l.width << " lanes"; }
};

class WiderPairKernels3D : public ::testing::TestWithParam<LaneWidth> {};

TEST_P(WiderPairKernels3D, GiveTheFourLaneBits) {
    // The AVX2 and AVX-512 kernels must be faster forms of the SSE2 ones,
    // not another rounding: on a mixed impact (bonds on and off their ramp,
    // broken and molten pairs, products, contacts, partial batches, a
    // particle whose only batch is a short one and one with no neighbour at
    // all) every record and link agrees to the bit, through the slot walk
    // and the linked walk. A width the processor lacks is skipped, not faked.
    const LaneWidth c = GetParam();
    if (widest_pair_lanes_3d() < c.width)
        GTEST_SKIP() << "no " << c.width << "-lane kernels on this processor";
    ContinuumWorld3D w = impact_world();
    add_block(w, {40, 0, 0}, 6, 6, 6, mat::AL, {0.3f, 0, 0}, 0.3f);  // strained, approaching
    add_block(w, {47.2f, 0, 0}, 6, 6, 6, mat::CU, {-0.3f, 0, 0}, 0.3f);
    for (std::size_t i = w.size() - 432; i < w.size(); ++i) {
        w.rho[i] *= 1.0f + 0.05f * float(i % 5);
        w.s_xx[i] = -0.004f * float(i % 3);
        w.s_yz[i] = 0.003f;
    }
    const std::size_t row = w.size();
    for (int q = 0; q < 4; ++q)
        w.push_particle({80.0f + DX * float(q), 0, 0}, {0.01f * float(q), 0, 0},
                        MaterialId{mat::AL}, 9, 293.0f);
    const std::size_t lone = w.size();
    w.push_particle({-60.0f, 0, 0}, {0, 0, 0}, MaterialId{mat::CU}, 10, 293.0f);
    run_eos_pass(w);
    w.rebuild_spatial_grid();
    const ForceConstants3D k = force_constants_3d(w, 0.05f);
    set_pair_lanes_3d(c.lanes);
    ASSERT_EQ(pair_lane_width_3d(), c.width);
    const std::vector<std::uint32_t> wide = pass_records(w, k);
    const std::vector<std::uint32_t> wide_reference = reference_pass(w, k);
    set_pair_lanes_3d(PairLanes3D::Four);
    ASSERT_EQ(pair_lane_width_3d(), 4u);
    const std::vector<std::uint32_t> four = pass_records(w, k);
    set_pair_lanes_3d(PairLanes3D::Widest);
    EXPECT_TRUE(wide == four);
    EXPECT_TRUE(wide_reference == four);
    EXPECT_EQ(w.step_out[lone].neighbor_count, 0u);
    for (std::size_t i = row; i < row + 4; ++i) {
        EXPECT_GT(w.step_out[i].neighbor_count, 0u);
        EXPECT_LE(w.step_out[i].neighbor_count, 8u);
    }
    std::size_t interacting = 0;
    for (const StepOut3D& o : w.step_out) interacting += o.neighbor_count > 0;
    EXPECT_GT(interacting, w.size() * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Forces3D, WiderPairKernels3D,
                         ::testing::Values(LaneWidth{PairLanes3D::Eight, 8},
                                           LaneWidth{PairLanes3D::Sixteen, 16}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "Lanes";
                         });

TEST(Forces3D, PairLaneChoiceFallsBackToWhatTheProcessorRuns) {
    // Held to a width the processor lacks, the passes take the widest it
    // runs below it rather than code it cannot execute.
    const unsigned widest = widest_pair_lanes_3d();
    ASSERT_TRUE(widest == 4 || widest == 8 || widest == 16);
    struct Case {
        PairLanes3D lanes;
        unsigned cap;
    };
    for (const Case c : {Case{PairLanes3D::Four, 4}, Case{PairLanes3D::Eight, 8},
                         Case{PairLanes3D::Sixteen, 16}, Case{PairLanes3D::Widest, 16}}) {
        set_pair_lanes_3d(c.lanes);
        EXPECT_EQ(pair_lane_width_3d(), std::min(c.cap, widest)) << c.cap;
    }
    set_pair_lanes_3d(PairLanes3D::Widest);
}

TEST(Forces3D, IdenticalOnAnyWorkerCount) {
    ContinuumWorld3D w = impact_world();
    add_block(w, {34, 0, 0}, 36, 36, 36, mat::AL, {-0.01f, 0, 0});  // ~50k particles in all
    ASSERT_GT(w.size(), 45000u);
    w.rebuild_spatial_grid();
    const ForceConstants3D k = force_constants_3d(w, 0.05f);
    std::vector<StepOut3D> one, many;
    pool::run_with_workers(1, [&] {
        w.step_out.assign(w.size(), StepOut3D{});
        run_force_pass_3d(w, k);
        one = w.step_out;
    });
    pool::run_with_workers(8, [&] {
        w.step_out.assign(w.size(), StepOut3D{});
        run_force_pass_3d(w, k);
        many = w.step_out;
    });
    EXPECT_TRUE(bits(one) == bits(many));
    bool finite = true;
    for (const StepOut3D& o : one)
        finite &= std::isfinite(o.acc.x) && std::isfinite(o.de_dt) && std::isfinite(o.drho_dt);
    EXPECT_TRUE(finite);
}

}  // namespace
}  // namespace quilm
