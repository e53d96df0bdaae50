// The 3D world: where it differs from the 2D one (constants, seed form,
// mass of a cubic cell, required temperature, two extra stresses).
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quilm {
namespace {

TEST(World3D, FreshWorldAndIds) {
    ContinuumWorld3D w(1.0f);
    // In 3D h is 1.25 dx instead of 1.35 dx, while support and cell size stay at 2 h.
    EXPECT_EQ(w.smoothing_length, 1.25f);
    EXPECT_EQ(w.support_radius, 2.5f);
    EXPECT_EQ(w.cell_size, 2.5f);
    EXPECT_EQ(w.last_dt, 0.06f);
    EXPECT_EQ(w.next_body_id, 1);
    EXPECT_TRUE(w.gpu_dirty);
    EXPECT_EQ(w.grid_heads.size(), 131072u);
    // Separate counters: making 2D worlds does not advance the 3D ids.
    ContinuumWorld a(1.0f), b(1.0f);
    ContinuumWorld3D v(1.0f);
    EXPECT_EQ(v.world_id, w.world_id + 1);
}

TEST(World3D, PushParticle) {
    ContinuumWorld3D w(0.8f);
    EXPECT_EQ(w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::WHA}, 0, 293.0f), 0u);
    EXPECT_EQ(w.push_particle({1, 0, 0}, {0, 0, 1}, MaterialId{mat::WHA}, 0, 150.0f), 1u);
    // A cubic cell: 0.8 cubed is 0.512, times 17.5 gives 8.96.
    EXPECT_FLOAT_EQ(w.mass[0], 8.96f);
    EXPECT_EQ(w.temperature[1], 150.0f);
    EXPECT_EQ(w.seed[0], 0u);
    // The same value as the 2D seed for index 1, since with body 0 XOR and addition agree.
    EXPECT_EQ(w.seed[1], 0x641ED1CAu);
    EXPECT_EQ(w.revision, 2u);
    // The 3D seed joins the body term by XOR where 2D adds it.
    ContinuumWorld flat(0.8f);
    // Three pushes bring the flat world to index 2, the index the 3D particle gets next, so the
    // two seeds differ only in how the body term joins.
    for (int i = 0; i < 3; ++i) flat.push_particle({0, 0}, {0, 0}, MaterialId{mat::RHA}, 3);
    w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 3, 293.0f);
    EXPECT_EQ(w.seed[2], 0x970E747Bu);
    EXPECT_EQ(flat.seed[2], 0x33DD08B4u);
    std::size_t ok = 0;
    w.for_each_particle_array([&](const auto& a) { ok += a.size() == 3; });
    EXPECT_EQ(ok, 26u);

    ContinuumWorld3D g(1.0f);
    g.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::REPL}, 1, 293.0f);
    EXPECT_TRUE(g.self_gravity_on);
    EXPECT_EQ(g.self_gravity_g, 6e-6f);
}

TEST(World3D, VonMisesAndRemoval) {
    ContinuumWorld3D w(1.0f);
    for (int i = 0; i < 5; ++i) w.push_particle({float(i), 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    // The implied s_zz is 0, so J2 = 1e-4 and sqrt(3 J2) = 0.01732 Mbar, or 1.732 GPa. Adding s_yz
    // = 0.01 doubles J2 to 2e-4 and gives 2.4495.
    w.s_xx[0] = 0.01f;
    w.s_yy[0] = -0.01f;
    EXPECT_NEAR(w.von_mises_gpa(0), 1.7321f, 1e-4f);
    w.s_yz[0] = 0.01f;
    EXPECT_NEAR(w.von_mises_gpa(0), 2.4495f, 1e-4f);

    const auto rev = w.revision;
    std::vector<std::uint8_t> keep{1, 1, 1, 1, 1};
    w.remove_particles(keep);
    EXPECT_EQ(w.revision, rev);
    keep = {1, 0, 1, 0, 1};
    // Old particle 4 survives as number 2, so its damage must move with it and show up in the
    // recount.
    w.damage[4] = 1.0f;
    w.remove_particles(keep);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w.pos[1].x, 2.0f);
    EXPECT_EQ(w.pos[2].x, 4.0f);
    EXPECT_EQ(w.s_yz[0], 0.01f);
    EXPECT_EQ(w.step_out.size(), 3u);
    EXPECT_EQ(w.fractured_count, 1u);
    EXPECT_EQ(w.revision, rev + 1);
}

TEST(World3D, BodyIdWrapSkipsLiveBodies) {
    ContinuumWorld3D w(1.0f);
    w.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    w.next_body_id = 65535;
    EXPECT_EQ(w.alloc_body_id(), 65535);
    // The counter has wrapped to 1, which a particle still carries, so 2 is the first free id.
    EXPECT_EQ(w.alloc_body_id(), 2);
}

}  // namespace
}  // namespace quilm
