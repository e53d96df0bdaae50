// Self-gravity: the lumped field against the point-mass law, attractor and
// repulsor weights, domain clamps, broken particles and determinism, on
// either vector width.
#include "sim/gravity.hpp"
#include "common/pool.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const MaterialId RHA{mat::RHA};

TEST(Gravity2D, SingleParticleFeelsNoSelfPull) {
    ContinuumWorld w(0.5f);
    w.self_gravity_g = 1e-3f;
    w.push_particle({0, 0}, {0, 0}, RHA, 1);
    w.update_self_gravity();
    EXPECT_EQ(w.grav_acc[0], glm::vec2(0.0f));
}

TEST(Gravity2D, TwoParticlesAttractAlongTheirLine) {
    ContinuumWorld w(0.5f);
    w.self_gravity_g = 1e-3f;
    w.push_particle({-5, 0}, {0, 0}, RHA, 1);
    w.push_particle({5, 0}, {0, 0}, RHA, 2);
    w.update_self_gravity();
    // R = 5, so 3.4 R = 17 < 28: a 56 cm square of 1.75 cm cells.
    const float cell = 1.75f, eps2 = 0.2f * cell * cell + 1.2f * 1.2f;
    const float want = w.self_gravity_g * w.mass[0] * 10.0f / std::pow(100.0f + eps2, 1.5f);
    EXPECT_NEAR(w.grav_acc[0].x, want, want * 1e-5f);
    EXPECT_NEAR(w.grav_acc[1].x, -want, want * 1e-5f);
    EXPECT_EQ(w.grav_acc[0].y, 0.0f);
    EXPECT_EQ(w.grav_acc[0].x, -w.grav_acc[1].x);  // mirror symmetry, exactly
}

TEST(Gravity2D, AttractorsAndRepulsors) {
    auto field_on = [](std::uint8_t probe_mat, std::uint8_t source_mat) {
        ContinuumWorld w(0.5f);
        w.self_gravity_g = 1e-3f;
        w.push_particle({0, 0}, {0, 0}, MaterialId{source_mat}, 1);
        w.push_particle({8, 0}, {0, 0}, MaterialId{probe_mat}, 2);
        w.update_self_gravity();
        return w.grav_acc;
    };
    const auto plain = field_on(mat::RHA, mat::RHA);
    // An ATTR probe answers 3.5 times the field at its position.
    const auto attr_probe = field_on(mat::ATTR, mat::RHA);
    // A REPL source pushes ordinary matter away; a REPL probe flees ordinary matter.
    const auto repl_source = field_on(mat::RHA, mat::REPL);
    const auto repl_probe = field_on(mat::REPL, mat::RHA);
    EXPECT_LT(plain[1].x, 0.0f);
    EXPECT_GT(repl_source[1].x, 0.0f);
    EXPECT_GT(repl_probe[1].x, 0.0f);
    EXPECT_LT(repl_probe[0].x, 0.0f);  // ... and repels the planet as well
    // The ATTR probe's mass counts 3.5 times its real mass in its node (its
    // mass is also larger, rho0 12 against 7.85), and it responds 3.5 times.
    EXPECT_GT(attr_probe[0].x, 3.5f * plain[0].x);
    EXPECT_NEAR(attr_probe[1].x, 3.5f * plain[1].x, std::fabs(plain[1].x) * 1e-3f);
}

TEST(Gravity2D, BrokenParticleStaysLocal) {
    // One NaN position must not poison the nodes: the rest feel exactly the
    // field of the world without it, and the broken one gets zero.
    auto build = [](bool broken) {
        ContinuumWorld w(0.5f);
        w.self_gravity_g = 1e-3f;
        for (int i = 0; i < 50; ++i)
            w.push_particle({float(i % 10), float(i / 10)}, {0, 0}, RHA, 1);
        if (broken) w.push_particle({NaN, 0}, {0, 0}, RHA, 1);
        w.update_self_gravity();
        return w;
    };
    const ContinuumWorld a = build(false), b = build(true);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(a.grav_acc[i], b.grav_acc[i]) << i;
    EXPECT_EQ(b.grav_acc[50], glm::vec2(0.0f));
}

TEST(Gravity2D, ZeroGAndZeroMass) {
    ContinuumWorld w(0.5f);
    w.push_particle({0, 0}, {0, 0}, RHA, 1);
    w.push_particle({3, 0}, {0, 0}, RHA, 1);
    w.grav_acc[0] = {1, 1};
    w.update_self_gravity();  // G = 0
    EXPECT_EQ(w.grav_acc[0], glm::vec2(0.0f));
    w.mass[0] = w.mass[1] = 0;
    w.grav_acc[0] = {1, 1};
    w.self_gravity_g = 1;
    w.update_self_gravity();  // no mass: left untouched
    EXPECT_EQ(w.grav_acc[0], glm::vec2(1.0f));
}

TEST(Gravity3D, DomainRecord) {
    ContinuumWorld3D w(1.0f);
    w.self_gravity_g = 2e-6f;
    GravityDomain d = w.gravity_domain_params();
    EXPECT_EQ(d.origin_x, -50.0f);
    EXPECT_EQ(d.origin_z, -50.0f);
    EXPECT_EQ(d.size, 100.0f);
    EXPECT_EQ(d.g, 2e-6f);
    w.push_particle({10, 20, 30}, {0, 0, 0}, RHA, 1, 293.0f);
    d = w.gravity_domain_params();
    EXPECT_EQ(d.origin_x, 10.0f - 28.0f);
    EXPECT_EQ(d.origin_y, 20.0f - 28.0f);
    EXPECT_EQ(d.size, 56.0f);
    // A body spread far beyond 1200 cm is clamped to a 1200 cm cube.
    w.push_particle({5000, 20, 30}, {0, 0, 0}, RHA, 1, 293.0f);
    EXPECT_EQ(w.gravity_domain_params().size, 1200.0f);
}

TEST(Gravity3D, BrokenParticleIsLeftOutAndFieldIsSymmetric) {
    auto build = [](bool broken) {
        ContinuumWorld3D w(1.0f);
        w.self_gravity_g = 1e-3f;
        for (int i = 0; i < 27; ++i)
            w.push_particle({float(i % 3) * 4 - 4, float(i / 3 % 3) * 4 - 4, float(i / 9) * 4 - 4},
                            {0, 0, 0}, RHA, 1, 293.0f);
        if (broken) w.push_particle({0, NaN, 0}, {0, 0, 0}, RHA, 1, 293.0f);
        w.update_self_gravity();
        return w;
    };
    const ContinuumWorld3D a = build(false), b = build(true);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(a.grav_acc[i], b.grav_acc[i]) << i;
    EXPECT_FALSE(std::isfinite(b.grav_acc[27].y));
    // Centre particle of a symmetric cube feels nothing; corners pull inward.
    EXPECT_NEAR(glm::length(a.grav_acc[13]), 0.0f, 1e-9f);
    EXPECT_GT(a.grav_acc[0].x, 0.0f);
    EXPECT_GT(a.grav_acc[0].y, 0.0f);
    EXPECT_GT(a.grav_acc[0].z, 0.0f);
    EXPECT_FLOAT_EQ(a.grav_acc[0].x, -a.grav_acc[26].x);
}

// The pull outside a uniform ball (3D) or disc (2D) against GM/r^2. Two
// approximations separate them: softening, which scales the pull by about
// (1 + eps^2/r^2)^-1.5 (about 0.97 at r = 25 cm here), and the lumping of mass
// into cells, whose error falls off like (cell / r)^2 (a few per cent). A
// disc under the 1/r^2 law also pulls (3/8)(a/r)^2 harder than a point mass.
// Probes are massless so they do not move the domain or the nodes.
template <class World, class Vec>
void expect_newtonian_far_field(World& w, float radius, std::initializer_list<Vec> probes,
                                float tol) {
    w.self_gravity_g = 1e-3f;
    const std::size_t body = w.size();
    float m = 0;
    for (float mi : w.mass) m += mi;
    for (Vec p : probes) {
        if constexpr (Vec::length() == 2) {
            w.push_particle(p, Vec(0.0f), RHA, 9);
        } else {
            w.push_particle(p, Vec(0.0f), RHA, 9, 293.0f);
        }
        w.mass.back() = 0.0f;
    }
    w.update_self_gravity();
    for (std::size_t i = body; i < w.size(); ++i) {
        const Vec p = w.pos[i];
        const float r = glm::length(p);
        const float newton = w.self_gravity_g * m / (r * r);
        const float got = glm::length(w.grav_acc[i]);
        EXPECT_NEAR(got / newton, 1.0f, tol) << "probe at r = " << r << ", ball radius " << radius;
        EXPECT_GT(glm::dot(w.grav_acc[i], -p), 0.99f * got * r);  // points at the centre
    }
}

TEST(Gravity3D, UniformBallPullsLikeAPointMass) {
    ContinuumWorld3D w(1.0f);
    const float a = 5.0f;
    for (int z = -5; z <= 5; ++z)
        for (int y = -5; y <= 5; ++y)
            for (int x = -5; x <= 5; ++x)
                if (x * x + y * y + z * z <= a * a)
                    w.push_particle({x, y, z}, {0, 0, 0}, RHA, 1, 293.0f);
    expect_newtonian_far_field<ContinuumWorld3D, glm::vec3>(
        w, a, {{25, 0, 0}, {0, -25, 0}, {0, 0, 25}, {14.4f, 14.4f, 14.4f}, {-20, 10, -10}}, 0.04f);
}

TEST(Gravity2D, UniformDiscPullsLikeAPointMass) {
    ContinuumWorld w(0.5f);
    const float a = 5.0f;
    for (int y = -10; y <= 10; ++y)
        for (int x = -10; x <= 10; ++x)
            if (x * x + y * y <= 100) w.push_particle({0.5f * x, 0.5f * y}, {0, 0}, RHA, 1);
    expect_newtonian_far_field<ContinuumWorld, glm::vec2>(
        w, a, {{25, 0}, {0, -25}, {-17.7f, 17.7f}}, 0.04f);
}

// `count` particles strewn over a disc, every material in turn.
ContinuumWorld strewn_world_2d(int count) {
    ContinuumWorld w(0.3f);
    w.self_gravity_g = 7.5e-5f;
    for (int i = 0; i < count; ++i)
        w.push_particle({std::cos(float(i)) * float(i % 97), std::sin(float(i)) * float(i % 89)},
                        {0, 0}, MaterialId{static_cast<std::uint8_t>(i % 34)}, 1);
    return w;
}

TEST(Gravity, IdenticalOnAnyWorkerCount) {
    const ContinuumWorld w = strewn_world_2d(5000);
    ContinuumWorld one = w, many = w;
    pool::run_with_workers(1, [&] { one.update_self_gravity(); });
    pool::run_with_workers(8, [&] { many.update_self_gravity(); });
    EXPECT_EQ(one.grav_acc, many.grav_acc);
}

// Every wider evaluation this processor runs against the SSE2 blocks of
// eight, bit for bit: a count that leaves partial blocks at the end of the
// last chunk, every material (repulsors among them) and broken particles,
// in 2D and 3D.
template <class World>
void expect_same_bits_on_every_width(World& w) {
    // Unpinned however the checks below end, so no later test inherits a width.
    struct Unpin {
        ~Unpin() { pin_gravity_lanes(0); }
    } unpin;
    World narrow = w;
    pin_gravity_lanes(4);
    ASSERT_EQ(gravity_lanes(), 4u);
    narrow.update_self_gravity();
    std::size_t nonzero = 0;
    for (const auto& a : narrow.grav_acc) nonzero += a.x != 0.0f;
    EXPECT_GT(nonzero, narrow.size() / 2);
    for (unsigned lanes : {8u, 16u}) {
        pin_gravity_lanes(lanes);
        if (gravity_lanes() != lanes) continue;  // not run by this processor
        World wide = w;
        wide.update_self_gravity();
        ASSERT_EQ(narrow.grav_acc.size(), wide.grav_acc.size());
        EXPECT_EQ(std::memcmp(narrow.grav_acc.data(), wide.grav_acc.data(),
                              narrow.grav_acc.size() * sizeof(narrow.grav_acc[0])),
                  0)
            << lanes << " lanes";
    }
}

TEST(Gravity2D, WideFormsGiveTheBitsOfTheNarrowOne) {
    ContinuumWorld w = strewn_world_2d(1037);
    w.pos[5] = {NaN, 1.0f};
    w.pos[1030] = {2.0f, std::numeric_limits<float>::infinity()};
    expect_same_bits_on_every_width(w);
}

TEST(Gravity3D, WideFormsGiveTheBitsOfTheNarrowOne) {
    ContinuumWorld3D w(0.3f);
    w.self_gravity_g = 7.5e-5f;
    for (int i = 0; i < 1037; ++i)
        w.push_particle(
            glm::vec3(std::cos(float(i)) * float(i % 97), std::sin(float(i)) * float(i % 89),
                      std::cos(0.7f * float(i)) * float(i % 31)),
            glm::vec3(0.0f), MaterialId{static_cast<std::uint8_t>(i % 34)}, 1, 293.0f);
    w.pos[9] = {NaN, 1.0f, 0.0f};
    expect_same_bits_on_every_width(w);
}

}  // namespace
}  // namespace quilm
