// The 2D force pass: pair classification, ignition rules, the neighbour
// count, the checks that stop a pass over a stale grid or unequal lists,
// momentum balance and independence from the worker count.
#include "sim/forces2d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/hash.hpp"
#include "common/pool.hpp"
#include "lattice_fixture.hpp"
#include "sim/eos.hpp"
#include "sim/front_schedule.hpp"
#include "sim/pair_rules.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

constexpr float DX = 0.35f;
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

void run_pass(ContinuumWorld& w, float dt = 0.02f) {
    w.rebuild_spatial_grid();
    w.step_out.assign(w.size(), ContinuumStepOut{});
    run_force_pass_2d(w, force_constants_2d(w, dt));
}

// A jittered triangular-lattice block of one body.
std::size_t add_block(ContinuumWorld& w, glm::vec2 origin, int nx, int ny, std::uint8_t m,
                      glm::vec2 v) {
    return testing::add_block(w, origin, nx, ny, m, v, 0.1f);
}

TEST(Forces2D, LoneParticleFeelsOnlyGravity) {
    ContinuumWorld w(DX);
    w.push_particle({0, 0}, {1, 0}, MaterialId{mat::RHA}, 1);
    w.uniform_gravity = 0.001f;
    w.self_gravity_on = true;
    w.self_gravity_g = 1e-4f;
    w.grav_acc[0] = {0.002f, 0.003f};
    run_pass(w);
    const ContinuumStepOut& o = w.step_out[0];
    EXPECT_EQ(o.acc, glm::vec2(0.002f, 0.003f - 0.001f));
    EXPECT_EQ(o.neighbor_count, 0);
    EXPECT_EQ(o.drho_dt, 0.0f);
    EXPECT_EQ(o.de_dt, 0.0f);
    EXPECT_EQ(o.xsph, glm::vec2(0.0f));
    for (float g : o.velocity_gradient) EXPECT_EQ(g, 0.0f);
}

TEST(Forces2D, PairClassification) {
    // Two particles of one body 1 dx apart, sliding past each other (no
    // closing speed, so no contact compression): the shear gradient only
    // exists for a bond (bond factor above 0.03).
    auto gradient_of_pair = [](float damage, bool other_body, bool reacted) {
        ContinuumWorld w(DX);
        w.push_particle({0, 0}, {0, 0.01f}, MaterialId{mat::RHA}, 1);
        w.push_particle({DX, 0}, {0, -0.01f}, MaterialId{mat::RHA}, other_body ? 2 : 1);
        w.damage[0] = damage;
        if (reacted) w.status[1] = REACTED;
        w.pressure = {0.01f, 0.01f};
        run_pass(w);
        return w.step_out[0];
    };
    EXPECT_NE(gradient_of_pair(0.969f, false, false).velocity_gradient[2],
              0.0f);  // b = 0.031: bond
    EXPECT_EQ(gradient_of_pair(0.975f, false, false).velocity_gradient[2],
              0.0f);  // b = 0.025: contact
    EXPECT_EQ(gradient_of_pair(0.0f, true, false).velocity_gradient[2], 0.0f);  // other body
    EXPECT_EQ(gradient_of_pair(0.0f, false, true).velocity_gradient[2], 0.0f);  // gas pair
    // A reacted particle has only gas pairs: no gradient, no torque.
    ContinuumWorld g(DX);
    add_block(g, {0, 0}, 6, 6, mat::COMPB, {0, 0});
    for (std::size_t i = 0; i < g.size(); i += 2) g.status[i] = REACTED;
    for (std::size_t i = 0; i < g.size(); ++i)
        g.vel[i] = {0.01f * float(i % 3), -0.01f * float(i % 5)};
    run_eos_pass(g);
    run_pass(g);
    for (std::size_t i = 0; i < g.size(); i += 2) {
        for (float v : g.step_out[i].velocity_gradient) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(g.step_out[i].torque, 0.0f);
    }
}

TEST(Forces2D, DifferentBodiesExchangeNoStress) {
    // However large the deviatoric stresses, particles of two bodies only
    // touch through contact: their accelerations do not see the stress.
    auto acc = [](float stress) {
        ContinuumWorld w(DX);
        w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
        w.push_particle({0.9f * DX, 0.2f * DX}, {0, 0}, MaterialId{mat::RHA}, 2);
        w.s_xx = {stress, -stress};
        w.s_xy = {stress, stress};
        run_pass(w);
        return w.step_out[0].acc;
    };
    EXPECT_EQ(acc(0.0f), acc(0.01f));
    EXPECT_NE(acc(0.0f), glm::vec2(0.0f));  // the penalty still pushes them apart
}

TEST(Forces2D, IgnitionRules) {
    struct Case {
        const char* what;
        std::uint8_t mat_i;
        bool other_reacted;
        float age, dist, speed;
        bool other_body;
        float want;
    };
    const float comp_b_front = std::max(2.0f * DX / 0.798f, 0.015f);
    const Case cases[] = {
        {"young products 2 dx away", mat::COMPB, true, 3.9f, 2.0f, 0.0f, false, comp_b_front},
        {"products aged 4 us", mat::COMPB, true, 4.0f, 2.0f, 0.0f, false, 0.0f},
        {"products beyond 2.25 dx", mat::COMPB, true, 1.0f, 2.3f, 0.0f, false, 0.0f},
        {"inert material never ignites", mat::RHA, true, 1.0f, 1.0f, 0.0f, false, 0.0f},
        {"fuze struck at 0.015", mat::FUZE, false, 0, 0.9f, 0.015f, true, 0.0f},
        {"fuze struck at 0.016", mat::FUZE, false, 0, 0.9f, 0.016f, true, 0.015f},
        {"fuze touched by its own body", mat::FUZE, false, 0, 0.9f, 0.5f, false, 0.0f},
        {"fuze touched at 1 dx", mat::FUZE, false, 0, 1.0f, 0.5f, true, 0.0f},
    };
    for (const Case& c : cases) {
        ContinuumWorld w(DX);
        w.push_particle({0, 0}, {0, 0}, MaterialId{c.mat_i}, 1);
        w.push_particle({c.dist * DX, 0}, {-c.speed, 0}, MaterialId{mat::RHA},
                        c.other_body ? 2 : 1);
        if (c.other_reacted) {
            w.material[1] = mat::COMPB;
            w.status[1] = REACTED;
            w.reaction_age[1] = c.age;
        }
        run_pass(w);
        EXPECT_FLOAT_EQ(w.step_out[0].ignition_delay, c.want) << c.what;
    }
}

TEST(Forces2D, FrontScheduleThroughTheCharge) {
    // Particle i, intact with the schedule due_i in its timer, and one
    // neighbour j at rest. A lit or scheduled neighbour of i's charge (one
    // body, one material) hands the front on r / D later, as a negative
    // delay; products within reach light i, held to its schedule when they
    // are its charge's, by the travel time otherwise, whichever is sooner.
    struct Case {
        const char* what;
        std::uint8_t mat_i;
        float due_i;
        std::uint8_t mat_j, status_j;
        float timer_j, dist;
        bool other_body;
        float want;
    };
    constexpr std::uint8_t INTACT = 0, IGNITED = 1;
    const float d = MATERIALS[mat::COMPB].det_velocity;
    auto travel = [&](float n) { return n * DX / d; };
    const Case cases[] = {
        {"a lit neighbour of its charge hands the front on", mat::COMPB, 0, mat::COMPB, IGNITED,
         0.2f, 2.0f, false, -(0.2f + travel(2.0f))},
        {"so does a scheduled one", mat::COMPB, 0, mat::COMPB, INTACT, 0.5f, 2.0f, false,
         -(0.5f + travel(2.0f))},
        {"not beyond the reach", mat::COMPB, 0, mat::COMPB, IGNITED, 0.2f, 2.3f, false, 0},
        {"not when overdue", mat::COMPB, 0, mat::COMPB, INTACT, FRONT_OVERDUE, 2.0f, false, 0},
        {"nor from a charge of another body", mat::COMPB, 0, mat::COMPB, IGNITED, 0.2f, 2.0f, true,
         0},
        {"nor from another explosive of its body", mat::COMPB, 0, mat::FUZE, IGNITED, 0.2f, 2.0f,
         false, 0},
        {"the delay fuze takes no part", mat::DFUZE, 0, mat::DFUZE, IGNITED, 0.2f, 2.0f, false, 0},
        {"its charge's products hold it to its schedule", mat::COMPB, 1.0f, mat::COMPB, REACTED, 0,
         1.0f, false, 1.0f},
        {"however soon that is", mat::COMPB, 0.005f, mat::COMPB, REACTED, 0, 1.0f, false, 0.015f},
        {"overdue, they light it by the travel time", mat::COMPB, FRONT_OVERDUE, mat::COMPB,
         REACTED, 0, 2.0f, false, travel(2.0f)},
        {"another charge's products light it by the travel time when sooner", mat::COMPB, 1.0f,
         mat::COMPB, REACTED, 0, 1.0f, true, travel(1.0f)},
        {"and at its schedule when that is sooner", mat::COMPB, 0.1f, mat::COMPB, REACTED, 0, 2.0f,
         true, 0.1f},
    };
    for (const Case& c : cases) {
        ContinuumWorld w(DX);
        w.push_particle({0, 0}, {0, 0}, MaterialId{c.mat_i}, 1);
        w.push_particle({c.dist * DX, 0}, {0, 0}, MaterialId{c.mat_j}, c.other_body ? 2 : 1);
        w.ignition_timer = {c.due_i, c.timer_j};
        w.status[1] = c.status_j;
        w.reaction_age[1] = 1.0f;
        run_pass(w);
        EXPECT_FLOAT_EQ(w.step_out[0].ignition_delay, c.want) << c.what;
    }
}

TEST(Forces2D, ProductsPressTheirOwnChargeBare) {
    // Products at rest 1.5 dx from an unreacted particle (beyond the
    // gas-solid impulse reach) push it with the summed pressure, amplified
    // as for any solid when it is of another body or material (a liner),
    // but bare when it is the unreacted explosive of their own charge.
    auto push = [](std::uint8_t m, bool other_body) {
        ContinuumWorld w(DX);
        w.push_particle({0, 0}, {0, 0}, MaterialId{m}, 1);
        w.push_particle({1.5f * DX, 0}, {0, 0}, MaterialId{mat::COMPB}, other_body ? 2 : 1);
        w.status[1] = REACTED;
        w.pressure = {0.002f, 0.2f};
        run_pass(w);
        const float z_i = MATERIALS[m].c0 * w.rho[0], z_gas = 0.22f * w.rho[1];
        return std::pair{w.step_out[0].acc.x, gas_pressure_factor(z_i, z_i + z_gas)};
    };
    const auto [own, factor] = push(mat::COMPB, false);
    EXPECT_LT(own, 0.0f);
    EXPECT_NEAR(push(mat::COMPB, true).first, factor * own, 1e-5f * factor * std::fabs(own));
    const auto [liner, liner_factor] = push(mat::CU, false);
    EXPECT_FLOAT_EQ(push(mat::CU, true).first, liner);
    EXPECT_GT(liner_factor, 1.0f);
}

TEST(Forces2D, RestingContactUnderGravityIsNotHeated) {
    auto heating = [](float gravity) {
        ContinuumWorld w(DX);
        w.push_particle({0, DX}, {0, -0.01f}, MaterialId{mat::AL}, 1);
        w.push_particle({0, 0}, {0, 0}, MaterialId{mat::AL}, 2);
        w.pressure = {0.001f, 0.001f};
        w.uniform_gravity = gravity;
        run_pass(w);
        return w.step_out[0].de_dt;
    };
    EXPECT_NE(heating(0.0f), 0.0f);
    EXPECT_EQ(heating(1e-4f), 0.0f);
}

TEST(Forces2D, PairsThatDoNotInteractLeaveNoTrace) {
    // A neighbour of another body beyond the contact distance does nothing,
    // even when its velocity is broken (the predictor mends that only from
    // the second step on): the block's records are the same bit for bit.
    auto records = [](float speed) {
        ContinuumWorld w(DX);
        add_block(w, {0, 0}, 8, 8, mat::RHA, {0.001f, 0});
        // One within the largest contact distance (1.22 dx) of the block's
        // edge but beyond this pair's (1.04 dx), one beyond both.
        w.push_particle({8.65f * DX, 3.0f * 0.866f * DX}, {speed, 0}, MaterialId{mat::CU}, 7);
        w.push_particle({9.5f * DX, 5.0f * 0.866f * DX}, {speed, 0}, MaterialId{mat::CU}, 8);
        run_eos_pass(w);
        run_pass(w);
        w.step_out.resize(64);
        return w.step_out;
    };
    const std::vector<ContinuumStepOut> calm = records(0.0f), broken = records(std::nanf(""));
    ASSERT_EQ(calm.size(), broken.size());
    EXPECT_EQ(std::memcmp(calm.data(), broken.data(), calm.size() * sizeof(ContinuumStepOut)), 0);
}

TEST(Forces2D, NeighbourCountCountsThePairsThatInteract) {
    // Bonds and gas pairs count wherever they are within reach, contact
    // pairs only within their contact distance. Particle 0 of a small plate
    // has bonded neighbours, a product particle and two particles of another
    // body, one touching (0.9 dx) and one beyond the contact distance
    // (1.1 dx), all within the support radius.
    ContinuumWorld w(DX);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.push_particle({DX, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.push_particle({2 * DX, 0}, {0, 0}, MaterialId{mat::RHA}, 1);
    w.push_particle({-0.5f * DX, 0.8660254f * DX}, {0, 0}, MaterialId{mat::COMPB}, 1);
    w.status[3] = REACTED;
    w.push_particle({0, -0.9f * DX}, {0, 0}, MaterialId{mat::AL}, 2);
    w.push_particle({-1.1f * DX, 0}, {0, 0}, MaterialId{mat::AL}, 2);
    run_pass(w);
    EXPECT_EQ(w.step_out[0].neighbor_count, 4);  // two bonds, the gas pair, one contact
    // The far one: its gas pair and its bond to particle 4, not the plate.
    EXPECT_EQ(w.step_out[5].neighbor_count, 2);

    // The count cannot reach its 16-bit stop: a walk visits nine buckets of
    // at most 512 entries each, so 9 x 512 = 4608 pairs is its ceiling. A
    // particle at the centre of its cell with a pile of 520 bonded particles
    // in its own cell and in each of the eight around it, all within the
    // support radius, meets exactly that many: it stands last in its own
    // list (index 0), beyond the first 512 entries.
    ContinuumWorld pile(DX);
    const float cell = pile.cell_size;
    const glm::vec2 centre(0.5f * cell, 0.5f * cell);
    pile.push_particle(centre, {0, 0}, MaterialId{mat::RHA}, 1);
    std::set<std::uint32_t> buckets;
    for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox) {
            // Just across the cell's edge towards (ox, oy), or at its centre.
            const glm::vec2 corner = centre + (0.52f * cell) * glm::vec2(float(ox), float(oy));
            buckets.insert(bucket_2d(std::uint32_t(int(std::floor(corner.x / cell))),
                                     std::uint32_t(int(std::floor(corner.y / cell)))));
            for (int k = 0; k < 520; ++k) {
                const glm::vec2 off(0.002f * cell * (float(k % 23) + 0.5f),
                                    0.002f * cell * (float(k / 23) + 0.5f));
                const glm::vec2 p(corner.x + (ox < 0 ? -off.x : off.x),
                                  corner.y + (oy < 0 ? -off.y : off.y));
                pile.push_particle(p, {0, 0}, MaterialId{mat::RHA}, 1);
            }
        }
    ASSERT_EQ(buckets.size(), 9u);
    run_pass(pile);
    EXPECT_EQ(pile.step_out[0].neighbor_count, 9 * 512);
    for (const ContinuumStepOut& o : pile.step_out) {
        ASSERT_TRUE(std::isfinite(o.acc.x) && std::isfinite(o.acc.y) && std::isfinite(o.de_dt));
    }
}

TEST(Forces2D, StaleGridEndsTheProgram) {
    // Lists cut short behind the grid's back leave it linking to particles
    // that are gone; the pass must stop instead of reading past the arrays.
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 8, 8, mat::RHA, {0, 0});
    w.rebuild_spatial_grid();
    w.for_each_particle_array([](auto& a) { a.resize(32); });
    w.grid_next.resize(32);
    w.step_out.assign(w.size(), ContinuumStepOut{});
    EXPECT_DEATH(run_force_pass_2d(w, force_constants_2d(w, 0.02f)), "links past");
}

TEST(Forces2D, UnequalListsEndTheProgram) {
    // Every list the pass reads by particle index must hold one entry per
    // particle; a short one ends the program instead of being read past.
    using Floats = std::vector<float> ContinuumWorld::*;
    const std::pair<const char*, Floats> lists[] = {
        {"mass", &ContinuumWorld::mass},
        {"rho", &ContinuumWorld::rho},
        {"rho_ref", &ContinuumWorld::rho_ref},
        {"pressure", &ContinuumWorld::pressure},
        {"temperature", &ContinuumWorld::temperature},
        {"damage", &ContinuumWorld::damage},
        {"s_xy", &ContinuumWorld::s_xy},
        {"reaction_age", &ContinuumWorld::reaction_age},
    };
    for (const auto& [name, list] : lists) {
        ContinuumWorld w(DX);
        add_block(w, {0, 0}, 6, 6, mat::RHA, {0, 0});
        (w.*list).pop_back();
        w.rebuild_spatial_grid();
        w.step_out.assign(w.size(), ContinuumStepOut{});
        EXPECT_DEATH(run_force_pass_2d(w, force_constants_2d(w, 0.02f)), "unequal length") << name;
    }
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 6, 6, mat::RHA, {0, 0});
    w.body_id.pop_back();
    w.vel.pop_back();
    w.rebuild_spatial_grid();
    w.step_out.assign(w.size(), ContinuumStepOut{});
    EXPECT_DEATH(run_force_pass_2d(w, force_constants_2d(w, 0.02f)), "unequal length");
}

// A projectile driven into a plate, with products and heat around: the
// pair terms cancel in the mass-weighted sum.
ContinuumWorld impact_world() {
    ContinuumWorld w(DX);
    add_block(w, {0, 0}, 60, 30, mat::RHA, {0, 0});
    add_block(w, {6, 30 * DX * 0.866f + 0.3f * DX}, 10, 24, mat::WHA, {0, -0.15f});
    add_block(w, {15, 2}, 8, 8, mat::COMPB, {0, 0});
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t i = 0; i < w.size(); ++i) {
        w.vel[i] += 0.02f * glm::vec2(u(rng), u(rng));
        w.rho[i] *= 1.0f + 0.02f * u(rng);
        w.s_xx[i] = 0.002f * u(rng);
        w.s_yy[i] = 0.002f * u(rng);
        w.s_xy[i] = 0.002f * u(rng);
        w.temperature[i] = 300.0f + 400.0f * std::fabs(u(rng));
        w.damage[i] = std::max(0.0f, u(rng));
        if (w.material[i] == mat::COMPB && u(rng) > 0) {
            w.status[i] = REACTED;
            w.reaction_age[i] = 1.0f;
        }
    }
    run_eos_pass(w);
    return w;
}

TEST(Forces2D, PairForcesConserveMomentum) {
    ContinuumWorld w = impact_world();
    run_pass(w);
    double px = 0, py = 0, scale = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        px += double(w.mass[i]) * w.step_out[i].acc.x;
        py += double(w.mass[i]) * w.step_out[i].acc.y;
        scale += double(w.mass[i]) * std::hypot(w.step_out[i].acc.x, w.step_out[i].acc.y);
    }
    ASSERT_GT(scale, 0.0);
    // Each pair adds equal and opposite terms; what is left is single-
    // precision rounding of the per-side products.
    EXPECT_LT(std::hypot(px, py) / scale, 1e-5);
}

TEST(Forces2D, MirrorImageGivesMirrorForces) {
    ContinuumWorld w(DX);
    w.push_particle({-0.45f * DX, 0}, {0.05f, 0}, MaterialId{mat::CU}, 1);
    w.push_particle({0.45f * DX, 0}, {-0.05f, 0}, MaterialId{mat::CU}, 2);
    w.push_particle({0, 0.8f * DX}, {0, 0}, MaterialId{mat::CU}, 3);
    run_eos_pass(w);
    run_pass(w);
    // Neighbours are summed in walk order, so mirror images agree to
    // rounding, not bit for bit.
    const float a = std::fabs(w.step_out[0].acc.x);
    ASSERT_GT(a, 0.0f);
    EXPECT_NEAR(w.step_out[0].acc.x, -w.step_out[1].acc.x, 1e-6f * a);
    EXPECT_NEAR(w.step_out[0].acc.y, w.step_out[1].acc.y, 1e-6f * a);
    EXPECT_NEAR(w.step_out[2].acc.x, 0.0f, 1e-6f * a);
    EXPECT_NEAR(w.step_out[0].de_dt, w.step_out[1].de_dt, 1e-6f * std::fabs(w.step_out[0].de_dt));
}

// The records and contact links of a pass over w, on `isa`.
struct PassResult {
    std::vector<ContinuumStepOut> out;
    std::vector<ContactLinks2D> links;
};
PassResult pass_on(ContinuumWorld& w, const ForceConstants2D& k, ForceIsa2D isa) {
    w.step_out.assign(w.size(), ContinuumStepOut{});
    run_force_pass_2d(w, k, isa);
    return {w.step_out, w.contact_links};
}

bool same_links(const ContactLinks2D& a, const ContactLinks2D& b) {
    if (a.count != b.count) return false;
    for (std::uint32_t q = 0; q < a.count; ++q) {
        if (a.j[q] != b.j[q] || std::memcmp(&a.rate[q], &b.rate[q], sizeof a.rate[q]) != 0 ||
            std::memcmp(&a.e[q], &b.e[q], sizeof a.e[q]) != 0)
            return false;
    }
    return true;
}

// The wide passes take the pairs eight or sixteen to a vector (and the
// sixteen-lane one walks the grid sixteen candidates at a time) and must
// give the bits of the four-lane one: a fused multiply-add, a reordered sum,
// a part of a vector added where the four-lane group adds nothing, or a
// walk that keeps a candidate past the end of its run would show here. The
// cases load the kernels differently: a loaded impact with broken
// particles, the same squeezed so that most walks hand out more than one
// batch, and a thinned one whose batches end anywhere. Two load the queued
// contact law: matter crushed with every bond broken, and molten and
// settling matter under gravity, which touches from further off. Two more
// load the walks: matter piled into a few cells, so runs outgrow a vector
// and reach the bucket cap, and the impact moved to where two cells of one
// block share a bucket, which a walk must take once.
void expect_bits_of_sse2(ForceIsa2D isa) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        void (*shape)(ContinuumWorld&);
    };
    const Case cases[] = {
        {"loaded impact",
         [](ContinuumWorld& w) {
             w.vel[5] = glm::vec2(NaN, 0.0f);
             w.s_xx[40] = NaN;
             w.s_yy[300] = INF;
         }},
        {"squeezed",
         [](ContinuumWorld& w) {
             for (glm::vec2& p : w.pos) p *= 0.7f;
         }},
        {"thinned",
         [](ContinuumWorld& w) {
             // Moved far off, one particle in three leaves the rest with
             // neighbourhoods of every size.
             for (std::size_t i = 0; i < w.size(); i += 3) w.pos[i] += glm::vec2(500.0f, 0.0f);
         }},
        {"crushed and broken",
         [](ContinuumWorld& w) {
             // Every bond broken and the matter crushed to a fifth of its
             // spacing: each particle meets dozens of contact pairs in
             // batch after batch, more than a queue of them holds.
             for (glm::vec2& p : w.pos) p *= 0.2f;
             for (float& d : w.damage) d = 1.0f;
         }},
        {"piled up",
         [](ContinuumWorld& w) {
             for (glm::vec2& p : w.pos) p *= 0.08f;
         }},
        {"molten and settling under gravity",
         [](ContinuumWorld& w) {
             // Molten matter of one body touches from further off, and
             // settling matter of one body under gravity a little further;
             // self-gravity pulls on every other particle only.
             w.self_gravity_on = true;
             w.self_gravity_g = 1.0f;
             for (std::size_t i = 0; i < w.size(); i += 2) w.grav_acc[i] = {0.0f, -0.0005f};
             for (std::size_t i = 0; i < w.size(); ++i) {
                 if (i % 3 == 0) continue;
                 const float melt = MATERIALS[w.material[i]].melt_temperature;
                 w.temperature[i] = melt * (0.75f + 0.005f * static_cast<float>(i % 100));
             }
         }},
        {"shared bucket",
         [](ContinuumWorld& w) {
             // Around cell (135, 0), cells (136, -1) and (134, 0) share a
             // bucket; the impact covers both.
             for (glm::vec2& p : w.pos) p += glm::vec2(134.0f, -0.5f) * w.cell_size;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContinuumWorld w = impact_world();
        c.shape(w);
        w.rebuild_spatial_grid();
        const ForceConstants2D k = force_constants_2d(w, 0.02f);
        const PassResult plain = pass_on(w, k, ForceIsa2D::Sse2);
        const PassResult wide = pass_on(w, k, isa);
        ASSERT_EQ(plain.out.size(), wide.out.size());
        EXPECT_EQ(std::memcmp(plain.out.data(), wide.out.data(),
                              plain.out.size() * sizeof(ContinuumStepOut)),
                  0);
        std::size_t linked = 0, differ = 0, batches = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            linked += plain.links[i].count;
            differ += !same_links(plain.links[i], wide.links[i]);
            batches += plain.out[i].neighbor_count > 32;
        }
        EXPECT_GT(linked, 0u);  // the contact pairs were exercised
        EXPECT_EQ(differ, 0u);
        if (std::string(c.name) == "squeezed") {
            EXPECT_GT(batches, w.size() / 2);
        }
        FlatGrid2D flat;
        ASSERT_TRUE(flatten_grid_2d(w, flat));
        std::uint32_t longest = 0;
        for (const FlatGrid2D::Run& r : flat.run) longest = std::max(longest, r.length);
        if (std::string(c.name) == "piled up") {
            EXPECT_EQ(longest, WALK_CAP_2D);
        }
        if (std::string(c.name) == "shared bucket") {
            ASSERT_EQ(bucket_2d(136, static_cast<std::uint32_t>(-1)), bucket_2d(134, 0));
            auto holds = [&](std::uint32_t cx, std::uint32_t cy) {
                for (const glm::vec2& p : w.pos)
                    if (cell_of(p.x, w.cell_size) == cx && cell_of(p.y, w.cell_size) == cy)
                        return true;
                return false;
            };
            EXPECT_TRUE(holds(134, 0) && holds(136, static_cast<std::uint32_t>(-1)));
        }
    }
}

TEST(Forces2D, EightLanesGiveTheBitsOfFour) {
    if (!force_isa_2d_supported(ForceIsa2D::Avx2)) GTEST_SKIP() << "no AVX2 on this processor";
    expect_bits_of_sse2(ForceIsa2D::Avx2);
}

TEST(Forces2D, SixteenLanesGiveTheBitsOfFour) {
    if (!force_isa_2d_supported(ForceIsa2D::Avx512)) {
        GTEST_SKIP() << "no AVX-512 on this processor";
    }
    expect_bits_of_sse2(ForceIsa2D::Avx512);
}

TEST(Forces2D, TheWidestSupportedInstructionSetIsTheDefault) {
    const ForceIsa2D widest = force_isa_2d_supported(ForceIsa2D::Avx512) ? ForceIsa2D::Avx512
                              : force_isa_2d_supported(ForceIsa2D::Avx2) ? ForceIsa2D::Avx2
                                                                         : ForceIsa2D::Sse2;
    EXPECT_EQ(default_force_isa_2d(), widest);
}

TEST(Forces2D, ALinkNoWalkReachesIsNotRead) {
    // A broken particle is in no list, and the rebuild leaves its next link
    // as it was. Whatever that link holds, no walk follows it, so it neither
    // stops the pass nor changes a record.
    ContinuumWorld w = impact_world();
    w.pos[7] = glm::vec2(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    w.rebuild_spatial_grid();
    const ForceConstants2D k = force_constants_2d(w, 0.02f);
    const PassResult clean = pass_on(w, k, default_force_isa_2d());
    w.grid_next[7] = static_cast<std::uint32_t>(w.size() + 1000);
    const PassResult stale = pass_on(w, k, default_force_isa_2d());
    EXPECT_EQ(std::memcmp(clean.out.data(), stale.out.data(),
                          clean.out.size() * sizeof(ContinuumStepOut)),
              0);
}

TEST(Forces2D, IdenticalOnAnyWorkerCount) {
    ContinuumWorld w = impact_world();
    add_block(w, {30, 0}, 100, 110, mat::AL, {0.01f, 0});  // ~20k particles in all
    ASSERT_GT(w.size(), 13000u);
    w.rebuild_spatial_grid();
    const ForceConstants2D k = force_constants_2d(w, 0.02f);
    std::vector<ContinuumStepOut> one, many;
    pool::run_with_workers(1, [&] {
        w.step_out.assign(w.size(), ContinuumStepOut{});
        run_force_pass_2d(w, k);
        one = w.step_out;
    });
    pool::run_with_workers(8, [&] {
        w.step_out.assign(w.size(), ContinuumStepOut{});
        run_force_pass_2d(w, k);
        many = w.step_out;
    });
    ASSERT_EQ(one.size(), many.size());
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(ContinuumStepOut)), 0);
    bool finite = true;
    for (const ContinuumStepOut& o : one)
        finite &= std::isfinite(o.acc.x) && std::isfinite(o.de_dt);
    EXPECT_TRUE(finite);
}

}  // namespace
}  // namespace quilm
