// The pair laws of both force passes held to numbers: the contact penalty,
// the impact resistance and its one-step cap, Coulomb friction and its cap,
// heat conduction across a contact, the products' pressure factor on a
// solid, and the bond-factor edge between a bond and a contact. Each case
// is a pair of particles set up so that one law alone acts, and the
// expected rates are worked out here from the material constants, so a
// change of any factor of a law shows. The same cases run in the plane and
// in space: the laws are one physics, only the contact area (0.94 dx per
// unit depth against 0.94 dx^2), the contact distance and the kernel
// differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "sim/forces2d.hpp"
#include "sim/forces3d.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

constexpr float PI = 3.1415927f;
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

// The plane: particles are prisms of unit depth, so contact forces are
// per unit depth over a length of 0.94 dx.
struct Plane {
    using World = ContinuumWorld;
    static constexpr float DX = 0.35f;
    static constexpr float CONTACT = 1.04f;  // contact distance, in dx
    static constexpr float SUPPORT = 2.7f;   // kernel support, in dx
    static constexpr int GRAD_YX = 2;        // dvy/dx in the row-major gradient
    static float area() { return 0.94f * DX; }
    // dW/dr of the 2D Wendland kernel.
    static float dw_dr(float r) {
        const float R = SUPPORT * DX, q = r / R, a = 1.0f - q;
        return -140.0f / (PI * R * R * R) * q * a * a * a;
    }
    static void add(World& w, float x, glm::vec2 v, std::uint8_t m, std::uint16_t body, float t) {
        w.push_particle({x, 0.0f}, v, MaterialId{m}, body, t);
    }
    static void run(World& w, float dt) {
        w.rebuild_spatial_grid();
        w.step_out.assign(w.size(), ContinuumStepOut{});
        run_force_pass_2d(w, force_constants_2d(w, dt));
    }
};

// Space: contact forces act over 0.94 dx^2.
struct Space {
    using World = ContinuumWorld3D;
    static constexpr float DX = 1.0f;
    static constexpr float CONTACT = 1.05f;
    static constexpr float SUPPORT = 2.5f;
    static constexpr int GRAD_YX = 3;
    static float area() { return 0.94f * DX * DX; }
    static float dw_dr(float r) {
        const float R = SUPPORT * DX, q = r / R, a = 1.0f - q;
        return -210.0f / (PI * R * R * R * R) * q * a * a * a;
    }
    static void add(World& w, float x, glm::vec2 v, std::uint8_t m, std::uint16_t body, float t) {
        w.push_particle({x, 0.0f, 0.0f}, {v.x, v.y, 0.0f}, MaterialId{m}, body, t);
    }
    static void run(World& w, float dt) {
        w.rebuild_spatial_grid();
        w.step_out.assign(w.size(), StepOut3D{});
        run_force_pass_3d(w, force_constants_3d(w, dt));
    }
};

struct DimName {
    template <class D>
    static std::string GetName(int) {
        return std::is_same_v<D, Plane> ? "Plane" : "Space";
    }
};

template <class D>
class PairLaws : public ::testing::Test {};
using Dims = ::testing::Types<Plane, Space>;
TYPED_TEST_SUITE(PairLaws, Dims, DimName);

// One particle of a pair: material, temperature and velocity (x along the
// line of centres, y across it).
struct Side {
    std::uint8_t m;
    float t;
    glm::vec2 v{0.0f};
};

// Particle 0 at the origin and particle 1 at r_dx spacings along +x, of two
// bodies, with no pressure: only the law under test acts. The unit vector
// of particle 0's pairs, from 1 towards 0, is -x.
template <class D>
typename D::World pair_world(float r_dx, Side a, Side b) {
    typename D::World w(D::DX);
    D::add(w, 0.0f, a.v, a.m, 1, a.t);
    D::add(w, r_dx * D::DX, b.v, b.m, 2, b.t);
    std::fill(w.pressure.begin(), w.pressure.end(), 0.0f);
    return w;
}

// What the laws read of a pair, from the material table: densities at rest,
// impedances c0 rho, bulk stiffnesses rho c0^2, and the lattice cell masses
// the world gave the two particles.
struct PairConstants {
    float rho_i, rho_j, z_i, z_j, k_i, k_j, m_i, m_j;
    float z_hat() const { return z_i * z_j / (z_i + z_j); }
    float s_j() const { return z_j / (z_i + z_j); }
    float s_i() const { return z_i / (z_i + z_j); }
    float m_red() const { return m_i * m_j / (m_i + m_j); }
    float k_hat() const { return 2.0f * k_i * k_j / (k_i + k_j); }
};

template <class W>
PairConstants constants_of(const W& w) {
    const MaterialProps &a = MATERIALS[w.material[0]], &b = MATERIALS[w.material[1]];
    EXPECT_EQ(w.rho[0], a.rho0);
    EXPECT_EQ(w.rho[1], b.rho0);
    return {a.rho0,
            b.rho0,
            a.c0 * a.rho0,
            b.c0 * b.rho0,
            a.rho0 * a.c0 * a.c0,
            b.rho0 * b.c0 * b.c0,
            w.mass[0],
            w.mass[1]};
}

// Homologous temperature below melting.
float theta_of(std::uint8_t m, float t) {
    const MaterialProps& p = MATERIALS[m];
    return std::clamp((t - 300.0f) / std::max(p.melt_temperature - 300.0f, 50.0f), 0.0f, 1.0f);
}

void expect_close(float got, float want, const char* what, const char* field) {
    EXPECT_NEAR(got, want, 2e-5f * std::fabs(want) + 1e-12f) << what << ": " << field;
}

TYPED_TEST(PairLaws, PenaltyPushesOverlapsApart) {
    using D = TypeParam;
    // Two bodies at rest, closer than 0.94 dx, no pressure: no interface
    // pressure and no impact, so the penalty alone acts. With the overlap
    // delta = (0.94 dx - r) / 0.94 dx, the harmonic mean stiffness
    // K = 2 K_i K_j / (K_i + K_j) and the solid fraction s_min of the
    // softer side, the force is F = K (0.28 + 0.5 s_min) delta^2 A: for
    // cold steel on steel (K = 7.85 * 0.457^2 = 1.6394 Mbar, s_min = 1) at
    // 0.8 dx that is 1.6394 * 0.78 * 0.02218 A = 0.02837 A. It pushes
    // particle 0 along -x with F / m_0 and particle 1 the other way.
    struct Case {
        const char* what;
        Side a, b;
        float r_dx;
    };
    const float half_melted_rha = 300.0f + 0.5f * (1810.0f - 300.0f);  // theta 0.5
    const Case cases[] = {
        {"cold steel on steel", {mat::RHA, 293}, {mat::RHA, 293}, 0.80f},
        {"steel on copper", {mat::RHA, 293}, {mat::CU, 293}, 0.85f},
        {"steel on half-molten steel", {mat::RHA, 293}, {mat::RHA, half_melted_rha}, 0.80f},
        {"aluminium on steel, deep", {mat::AL, 293}, {mat::RHA, 293}, 0.60f},
    };
    for (const Case& c : cases) {
        auto w = pair_world<D>(c.r_dx, c.a, c.b);
        const PairConstants p = constants_of(w);
        const float r = w.pos[1].x - w.pos[0].x;
        const float reach = 0.94f * D::DX;
        const float delta = (reach - r) / reach;
        const float s_min = std::min(1.0f - theta_of(c.a.m, c.a.t), 1.0f - theta_of(c.b.m, c.b.t));
        const float f = p.k_hat() * (0.28f + 0.5f * s_min) * delta * delta * D::area();
        const float dt = 0.02f;
        // The one-step cap m_red 0.45 c_bar / dt stays far above.
        const float c_bar = (MATERIALS[c.a.m].c0 + MATERIALS[c.b.m].c0) * 0.5f;
        ASSERT_LT(f, 0.1f * p.m_red() * 0.45f * c_bar / dt) << c.what;
        D::run(w, dt);
        expect_close(w.step_out[0].acc.x, -f / p.m_i, c.what, "acc 0");
        expect_close(w.step_out[1].acc.x, f / p.m_j, c.what, "acc 1");
        EXPECT_EQ(w.step_out[0].acc.y, 0.0f) << c.what;
        EXPECT_EQ(w.step_out[0].neighbor_count, 1) << c.what;
    }
}

TYPED_TEST(PairLaws, ImpactResistanceAndItsOneStepCap) {
    using D = TypeParam;
    // Two bodies closing head on at u, 0.96 dx apart (beyond the penalty's
    // reach, within the contact distance), no pressure. The impact force is
    // F = min((u Z + Q) A w_c, 0.45 m_red u / dt), with Z = Z_i Z_j / (Z_i +
    // Z_j), the shock term Q = 0.5 (rho_i rho_j / (rho_i + rho_j)) s_bar u^2
    // and the contact weight w_c = clamp((d_c - r) / 0.09 dx, 0, 1). For
    // steel on steel at u = 0.05: Z = 1.7937, Q = 0.5 * 3.925 * 1.49 *
    // 0.0025 = 0.00731, so (u Z + Q) = 0.0970 per unit area; the cap is
    // 0.45 m_red u / dt. A long step makes the cap bind. The force pushes
    // the pair apart, and half its power u F heats the pair, shared by
    // impedance: de_0 = 0.5 F u s_1 / m_0. The contact load is u / c_bar
    // w_c, and the density rate 0.95 rho_0 s_1 w_c u / dx.
    struct Case {
        const char* what;
        Side a, b;
        float u, dt;
        bool capped;
    };
    const Case cases[] = {
        {"steel on steel", {mat::RHA, 293}, {mat::RHA, 293}, 0.05f, 0.02f, false},
        {"steel on copper, faster", {mat::RHA, 293}, {mat::CU, 293}, 0.12f, 0.01f, false},
        {"steel on steel, long step", {mat::RHA, 293}, {mat::RHA, 293}, 0.05f, 2.0f, true},
        {"aluminium on copper, long step", {mat::AL, 293}, {mat::CU, 293}, 0.08f, 3.0f, true},
    };
    for (const Case& c : cases) {
        Side a = c.a, b = c.b;
        a.v = {0.5f * c.u, 0.0f};
        b.v = {-0.5f * c.u, 0.0f};
        auto w = pair_world<D>(0.96f, a, b);
        const PairConstants p = constants_of(w);
        const float r = w.pos[1].x - w.pos[0].x;
        const float u = w.vel[0].x - w.vel[1].x;
        const float wc = std::clamp((D::CONTACT * D::DX - r) / (0.09f * D::DX), 0.0f, 1.0f);
        const float s_bar = (MATERIALS[c.a.m].hugoniot_s + MATERIALS[c.b.m].hugoniot_s) * 0.5f;
        const float q = 0.5f * (p.rho_i * p.rho_j / (p.rho_i + p.rho_j)) * s_bar * u * u;
        const float free_force = (u * p.z_hat() + q) * D::area() * wc;
        const float cap = 0.45f * p.m_red() * u / c.dt;
        if (c.capped) {
            ASSERT_LT(cap, 0.6f * free_force) << c.what;
        } else {
            ASSERT_GT(cap, 2.0f * free_force) << c.what;
        }
        const float f = std::min(free_force, cap);
        D::run(w, c.dt);
        const float c_bar = (MATERIALS[c.a.m].c0 + MATERIALS[c.b.m].c0) * 0.5f;
        expect_close(w.step_out[0].acc.x, -f / p.m_i, c.what, "acc 0");
        expect_close(w.step_out[1].acc.x, f / p.m_j, c.what, "acc 1");
        expect_close(w.step_out[0].de_dt, 0.5f * f * u * p.s_j() / p.m_i, c.what, "de_dt 0");
        expect_close(w.step_out[1].de_dt, 0.5f * f * u * p.s_i() / p.m_j, c.what, "de_dt 1");
        expect_close(w.step_out[0].contact_load, u / c_bar * wc, c.what, "contact load");
        expect_close(w.step_out[0].drho_dt, 0.95f * p.rho_i * p.s_j() * wc * u / D::DX, c.what,
                     "drho_dt");
    }
}

TYPED_TEST(PairLaws, FrictionAndItsOneStepCap) {
    using D = TypeParam;
    // Two bodies pressed together by the penalty at 0.8 dx (normal
    // acceleration a_n = F / m_0, F as in the penalty case) sliding past
    // each other at v_t across the line of centres. Friction is
    // f = min(mu_bar s_min a_n, (2 m_1 / (m_0 + m_1)) 0.3 v_t / dt), with
    // mu_bar the mean of the two friction coefficients: for steel on steel
    // 0.32 a_n, and a slow slide over a long step meets the cap instead. It
    // opposes the slip (particle 0 moves along +y relative to 1), heats
    // particle 0 by 0.25 f v_t, and in the plane spins both particles the
    // same way, clockwise, at f / dx.
    struct Case {
        const char* what;
        Side a, b;
        float vt, dt;
        bool capped;
    };
    const Case cases[] = {
        {"steel on steel, sliding", {mat::RHA, 293}, {mat::RHA, 293}, 0.05f, 0.02f, false},
        {"steel on copper, sliding", {mat::RHA, 293}, {mat::CU, 293}, 0.05f, 0.02f, false},
        {"steel on steel, creeping", {mat::RHA, 293}, {mat::RHA, 293}, 1e-4f, 0.05f, true},
        {"aluminium on steel, creeping", {mat::AL, 293}, {mat::RHA, 293}, 1e-4f, 0.05f, true},
    };
    for (const Case& c : cases) {
        Side a = c.a, b = c.b;
        a.v = {0.0f, 0.5f * c.vt};
        b.v = {0.0f, -0.5f * c.vt};
        auto w = pair_world<D>(0.80f, a, b);
        const PairConstants p = constants_of(w);
        const float r = w.pos[1].x - w.pos[0].x;
        const float vt = w.vel[0].y - w.vel[1].y;
        const float reach = 0.94f * D::DX;
        const float delta = (reach - r) / reach;
        const float normal = p.k_hat() * 0.78f * delta * delta * D::area();  // cold: s_min 1
        const float mu_bar = (MATERIALS[c.a.m].friction + MATERIALS[c.b.m].friction) * 0.5f;
        const float coulomb_0 = mu_bar * normal / p.m_i, coulomb_1 = mu_bar * normal / p.m_j;
        const float ms = p.m_i + p.m_j;
        const float cap_0 = (2.0f * p.m_j / ms) * 0.3f * vt / c.dt;
        const float cap_1 = (2.0f * p.m_i / ms) * 0.3f * vt / c.dt;
        if (c.capped) {
            ASSERT_LT(cap_0, 0.8f * coulomb_0) << c.what;
            ASSERT_LT(cap_1, 0.8f * coulomb_1) << c.what;
        } else {
            ASSERT_GT(cap_0, 2.0f * coulomb_0) << c.what;
            ASSERT_GT(cap_1, 2.0f * coulomb_1) << c.what;
        }
        const float f0 = std::min(coulomb_0, cap_0), f1 = std::min(coulomb_1, cap_1);
        D::run(w, c.dt);
        expect_close(w.step_out[0].acc.x, -normal / p.m_i, c.what, "normal acc 0");
        expect_close(w.step_out[0].acc.y, -f0, c.what, "friction acc 0");
        expect_close(w.step_out[1].acc.y, f1, c.what, "friction acc 1");
        expect_close(w.step_out[0].de_dt, 0.25f * f0 * vt, c.what, "de_dt 0");
        expect_close(w.step_out[1].de_dt, 0.25f * f1 * vt, c.what, "de_dt 1");
        if constexpr (std::is_same_v<D, Plane>) {
            expect_close(w.step_out[0].torque, -f0 / D::DX, c.what, "torque 0");
            expect_close(w.step_out[1].torque, -f1 / D::DX, c.what, "torque 1");
        }
    }
}

TYPED_TEST(PairLaws, HeatConductionAcrossAContact) {
    using D = TypeParam;
    // Two bodies at rest, 0.96 dx apart, no pressure: no force does work,
    // so the energy rates are conduction alone. A hot pair (hotter side
    // above 450 K, above 1600 K under gravity) across a step of more than
    // 80 K exchanges de_0 = (m_1 / (m_0 + m_1)) (T_1 - T_0) w_c 2.2e-7;
    // for equal masses and 200 K that is 2.2e-5 w_c per us. What one side
    // gains the other loses: m_0 de_0 + m_1 de_1 = 0.
    struct Case {
        const char* what;
        Side a, b;
        float gravity;
        bool conducts;
    };
    const Case cases[] = {
        {"hot steel pair", {mat::RHA, 500}, {mat::RHA, 700}, 0.0f, true},
        {"steel on hotter aluminium", {mat::RHA, 600}, {mat::AL, 850}, 0.0f, true},
        {"hotter side at 440 K", {mat::RHA, 300}, {mat::RHA, 440}, 0.0f, false},
        {"a step of 75 K", {mat::RHA, 500}, {mat::RHA, 575}, 0.0f, false},
        {"a step of 100 K", {mat::RHA, 600}, {mat::RHA, 500}, 0.0f, true},
        {"under gravity below 1600 K", {mat::RHA, 1000}, {mat::RHA, 1500}, 1e-4f, false},
        {"under gravity above 1600 K", {mat::RHA, 1500}, {mat::RHA, 1700}, 1e-4f, true},
    };
    for (const Case& c : cases) {
        auto w = pair_world<D>(0.96f, c.a, c.b);
        w.uniform_gravity = c.gravity;
        const PairConstants p = constants_of(w);
        const float r = w.pos[1].x - w.pos[0].x;
        const float wc = std::clamp((D::CONTACT * D::DX - r) / (0.09f * D::DX), 0.0f, 1.0f);
        const float ms = p.m_i + p.m_j;
        const float want_0 = c.conducts ? (p.m_j / ms) * (c.b.t - c.a.t) * wc * 2.2e-7f : 0.0f;
        const float want_1 = c.conducts ? (p.m_i / ms) * (c.a.t - c.b.t) * wc * 2.2e-7f : 0.0f;
        D::run(w, 0.02f);
        expect_close(w.step_out[0].de_dt, want_0, c.what, "de_dt 0");
        expect_close(w.step_out[1].de_dt, want_1, c.what, "de_dt 1");
        const float balance = p.m_i * w.step_out[0].de_dt + p.m_j * w.step_out[1].de_dt;
        EXPECT_NEAR(balance, 0.0f, 1e-6f * p.m_i * std::fabs(want_0) + 1e-20f) << c.what;
    }
}

TYPED_TEST(PairLaws, ProductsPushASolidHarderByItsImpedance) {
    using D = TypeParam;
    // A solid particle (0) at rest 1 dx from a particle of detonation
    // products (1), with pressures p_0 and p_1. Only the gas-pair pressure
    // term acts: acc_0 = -f_p (p_0 + p_1) V_1 / rho*_0 grad W, with
    // V_1 = m_1 / max(rho_1, 0.35 rho_ref_1) and grad W = dW/dr e, e = -x.
    // Products carry a sound speed of 0.22 cm/us, so their impedance is
    // 0.22 rho_1. Against a solid of impedance Z_s the factor is
    // f_p = 2.45 clamp(2 Z_s / (Z_s + Z_g), 1, 2): steel (Z_s = 3.587)
    // against products of density 1 (Z_g = 0.22) gets 2.45 * 1.8845 =
    // 4.617; against dense products (Z_g = 4.4 > Z_s) the clamp holds it at
    // 2.45; against near-vacuum it tends to 4.9. Two products, or a fuze
    // in the pair, push with the plain sum (f_p = 1).
    struct Case {
        const char* what;
        std::uint8_t solid;
        bool solid_reacted;
        float gas_rho;
        float factor;
    };
    const float z_rha = 0.457f * 7.85f;
    const Case cases[] = {
        {"steel, products at rho 1", mat::RHA, false, 1.0f,
         2.45f * 2.0f * z_rha / (z_rha + 0.22f * 1.0f)},
        {"steel, dense products", mat::RHA, false, 20.0f, 2.45f},
        {"steel, thin products", mat::RHA, false, 1e-3f,
         2.45f * 2.0f * z_rha / (z_rha + 0.22f * 1e-3f)},
        {"two products", mat::COMPB, true, 1.0f, 1.0f},
        {"fuze and products", mat::FUZE, false, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        auto w = pair_world<D>(1.0f, {c.solid, 293}, {mat::COMPB, 293});
        w.status[1] = REACTED;
        w.reaction_age[1] = 10.0f;  // too old to ignite anything
        if (c.solid_reacted) {
            w.status[0] = REACTED;
            w.reaction_age[0] = 10.0f;
        }
        w.rho[1] = c.gas_rho;
        w.pressure = {0.02f, 0.1f};
        const float r = w.pos[1].x - w.pos[0].x;
        const float rho_star =
            c.solid_reacted ? std::max(w.rho[0], 0.35f * w.rho_ref[0]) : w.rho[0];
        const float gas_star = std::max(w.rho[1], 0.35f * w.rho_ref[1]);
        const float v_1 = w.mass[1] / gas_star;
        const float want = c.factor * (0.02f + 0.1f) * v_1 / rho_star * D::dw_dr(r);
        D::run(w, 0.02f);
        expect_close(w.step_out[0].acc.x, want, c.what, "acc 0");
        EXPECT_LT(w.step_out[0].acc.x, 0.0f) << c.what;  // pushed away from the products
    }
}

// Damages of two cold particles (strength factors 1 - damage) whose bond
// factor sf_0 sf_1 rounds to exactly 0.03f in single precision. Not every
// damage has a partner that hits it, so a few are tried.
std::pair<float, float> damages_for_bond_edge() {
    for (float d0 = 0.8f; d0 < 0.81f; d0 = std::nextafter(d0, 1.0f)) {
        const float sf0 = 1.0f - d0;
        const float guess = 1.0f - 0.03f / sf0;
        float d1 = guess;
        for (int k = 0; k < 4; ++k) d1 = std::nextafter(d1, 0.0f);
        for (int k = 0; k < 8; ++k, d1 = std::nextafter(d1, 1.0f)) {
            if (sf0 * (1.0f - d1) == 0.03f) return {d0, d1};
        }
    }
    return {std::nanf(""), std::nanf("")};
}

TYPED_TEST(PairLaws, ABondFactorOfExactly003IsAContact) {
    using D = TypeParam;
    // Two particles of one body 1 dx apart sliding past each other (no
    // closing speed, so no contact compression): only a bond, whose factor
    // must exceed 0.03, feeds the shear gradient dvy/dx.
    const auto [d0, d1] = damages_for_bond_edge();
    ASSERT_TRUE(std::isfinite(d0) && std::isfinite(d1));
    auto shear_of = [&](float damage_1) {
        auto w =
            pair_world<D>(1.0f, {mat::RHA, 293, {0.0f, 0.01f}}, {mat::RHA, 293, {0.0f, -0.01f}});
        w.body_id[1] = w.body_id[0];
        w.damage = {d0, damage_1};
        w.pressure = {0.01f, 0.01f};
        D::run(w, 0.02f);
        return std::pair{w.step_out[0].velocity_gradient[D::GRAD_YX],
                         w.step_out[1].velocity_gradient[D::GRAD_YX]};
    };
    EXPECT_EQ(shear_of(d1), std::pair(0.0f, 0.0f));                      // b = 0.03: a contact
    const auto [above_0, above_1] = shear_of(std::nextafter(d1, 0.0f));  // b just above
    EXPECT_NE(above_0, 0.0f);
    EXPECT_NE(above_1, 0.0f);
}

}  // namespace
}  // namespace quilm
