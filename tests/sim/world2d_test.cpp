// The 2D world's layout, defaults, placement, body ids, counts and removal.
#include "sim/world2d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quilm {
namespace {

MaterialId M(std::uint8_t id) { return MaterialId{id}; }

TEST(World2D, FreshWorldDefaults) {
    ContinuumWorld w(0.35f);
    EXPECT_EQ(w.size(), 0u);
    // One list head per bucket, each starting at the no-index value. 131072 is 2 to the 17th and
    // grid_mask is one less, so the two have to change together.
    EXPECT_EQ(w.grid_heads.size(), 131072u);
    EXPECT_TRUE(std::all_of(w.grid_heads.begin(), w.grid_heads.end(),
                            [](std::uint32_t h) { return h == 0xFFFFFFFFu; }));
    EXPECT_EQ(w.grid_mask, 0x1FFFFu);
    EXPECT_EQ(w.last_dt, 0.04f);
    EXPECT_EQ(w.last_telemetry_time, -10.0f);
    EXPECT_EQ(w.next_body_id, 1);
    EXPECT_TRUE(w.gpu_dirty);
    EXPECT_FALSE(w.self_gravity_on);
    EXPECT_EQ(w.revision, 0u);
    EXPECT_GE(w.telemetry.capacity(), 400u);
    // 1.35 * 0.35 = 0.4725, and the support is twice that. Cells as wide as the support keep a
    // particle's neighbours within its own and the adjoining cells.
    EXPECT_FLOAT_EQ(w.smoothing_length, 0.4725f);
    EXPECT_FLOAT_EQ(w.support_radius, 0.945f);
    EXPECT_EQ(w.cell_size, w.support_radius);

    ContinuumWorld a(1.0f), b(1.0f);
    // Checked as a difference, since worlds made by other tests advance the same counter.
    EXPECT_EQ(b.world_id, a.world_id + 1);
}

TEST(World2D, PushParticleStoresTheDefaults) {
    ContinuumWorld w(0.5f);
    EXPECT_EQ(w.push_particle({1, 2}, {3, 4}, M(mat::WHA), 0), 0u);
    EXPECT_EQ(w.revision, 1u);
    EXPECT_EQ(w.push_particle({0, 0}, {0, 0}, M(mat::WHA), 0), 1u);
    EXPECT_EQ(w.revision, 2u);
    // Without a temperature ice starts at 150 where WHA gets 293; an explicit value overrides the
    // default.
    EXPECT_EQ(w.push_particle({0, 0}, {0, 0}, M(mat::ICE), 7), 2u);
    EXPECT_EQ(w.push_particle({0, 0}, {0, 0}, M(mat::ICE), 7, 200.0f), 3u);
    EXPECT_EQ(w.push_particle({0, 0}, {0, 0}, M(mat::CU), 7, 1e4f), 4u);

    EXPECT_EQ(w.temperature[0], 293.0f);
    EXPECT_EQ(w.temperature[2], 150.0f);
    EXPECT_EQ(w.temperature[3], 200.0f);
    EXPECT_EQ(w.temperature[4], 1e4f);
    // Mass of a hexagonal cell, whose row height is dx * sqrt(3) / 2: 0.5 * 0.4330 * 17.5 = 3.789.
    // The comparison is exact, so reordering the float products in push_particle may break it.
    EXPECT_EQ(w.mass[0], 0.5f * (0.8660254f * 0.5f) * 17.5f);
    EXPECT_EQ(w.rho[2], 0.92f);
    EXPECT_EQ(w.rho_ref[2], 0.92f);
    EXPECT_EQ(w.vel[0], glm::vec2(3, 4));
    EXPECT_EQ(w.status[4], 0);
    EXPECT_EQ(w.body_id[3], 7);
    // Known seeds and angles; they depend on index, body and material only.
    EXPECT_EQ(w.seed[0], 0u);
    EXPECT_EQ(w.angle[0], 0.0f);
    EXPECT_EQ(w.seed[1], 0x641ED1CAu);
    EXPECT_NEAR(w.angle[1], 5.1491f, 1e-4f);
    for (float a : w.angle) EXPECT_TRUE(a >= 0.0f && a <= 6.2831855f);

    // Every per-particle array grew; scratch and grid links did not.
    std::size_t lengths_ok = 0;
    // Counts the visited arrays of the right length, so a push that misses one lowers the total.
    // Adding an array to the visitor means raising 26 here and in the removal test.
    w.for_each_particle_array([&](const auto& a) { lengths_ok += a.size() == 5; });
    EXPECT_EQ(lengths_ok, 26u);
    EXPECT_TRUE(w.step_out.empty());
    EXPECT_TRUE(w.grid_next.empty());
}

TEST(World2D, GravitySourcesSwitchSelfGravityOn) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 1);
    EXPECT_FALSE(w.self_gravity_on);
    w.push_particle({0, 0}, {0, 0}, M(mat::ATTR), 1);
    EXPECT_TRUE(w.self_gravity_on);
    // The first gravity source fills in the default constant; below, a value set beforehand
    // survives the push.
    EXPECT_EQ(w.self_gravity_g, 7.5e-5f);

    ContinuumWorld v(1.0f);
    v.self_gravity_g = 2e-5f;
    v.push_particle({0, 0}, {0, 0}, M(mat::REPL), 1);
    EXPECT_TRUE(v.self_gravity_on);
    EXPECT_EQ(v.self_gravity_g, 2e-5f);
}

TEST(World2D, RecountStatus) {
    ContinuumWorld w(1.0f);
    for (int i = 0; i < 4; ++i) w.push_particle({0, 0}, {0, 0}, M(mat::C4), 1);
    // Particle 0 counts as melted and as reacted, but not as fractured despite damage 1, so the
    // fractured total of 1 comes from particle 1 alone. The second melted one is particle 3, as
    // reaching the melt point is enough.
    w.status[0] = status_code(ParticleStatus::Reacted);  // molten products
    w.temperature[0] = 5000;
    w.damage[0] = 1.0f;
    w.damage[1] = 0.7f;   // fractured
    w.damage[2] = 0.69f;  // not yet
    w.temperature[3] = 760;  // exactly at the melt point
    const auto rev = w.revision;
    w.recount_status();
    EXPECT_EQ(w.melted_count, 2u);
    EXPECT_EQ(w.reacted_count, 1u);
    EXPECT_EQ(w.fractured_count, 1u);
    // Recounting refreshes derived totals only, so it does not register as a change to the world.
    EXPECT_EQ(w.revision, rev);
}

TEST(World2D, VonMises) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 1);
    EXPECT_EQ(w.von_mises_gpa(0), 0.0f);
    // Pure shear s_xy = t gives sqrt(3) t; uniaxial deviator (2a, -a) gives 3a... in Mbar, x100.
    w.s_xy[0] = 0.01f;
    // The stress is 0.01732 Mbar; the factor 100 turns it into 1.732 GPa.
    EXPECT_NEAR(w.von_mises_gpa(0), 100.0f * std::sqrt(3.0f) * 0.01f, 1e-5f);
    w.s_xy[0] = 0;
    w.s_xx[0] = 0.02f;
    // The third normal stress follows from the zero trace: -(0.02 - 0.01) = -0.01. So a = 0.01 and
    // 3a = 0.03 Mbar, which is 3 GPa.
    w.s_yy[0] = -0.01f;
    // J2 = 0.5 (4 + 1 + 1) a^2 = 3 a^2, so sqrt(3 J2) = 3a.
    EXPECT_NEAR(w.von_mises_gpa(0), 3.0f, 1e-5f);
}

TEST(World2D, BodyIdsWrapAndNeverMergeLiveBodies) {
    ContinuumWorld w(1.0f);
    EXPECT_EQ(w.alloc_body_id(), 1);
    EXPECT_EQ(w.alloc_body_id(), 2);
    // Ids are 16 bits wide: after 65535 the counter returns to 1 and not to 0.
    w.next_body_id = 65535;
    EXPECT_EQ(w.alloc_body_id(), 65535);
    EXPECT_EQ(w.next_body_id, 1);

    // Bodies 1 and 2 still live: after the wrap they are skipped.
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 1);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 2);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 4);
    // The search starts at 1: 1 and 2 are taken, so 3 is given; then 4 is taken, so 5 follows and
    // the counter rests at 6.
    EXPECT_EQ(w.alloc_body_id(), 3);
    EXPECT_EQ(w.alloc_body_id(), 5);
    EXPECT_EQ(w.next_body_id, 6);

    // A live 65535 is skipped too, and the scan wraps past it without giving 0.
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 65535);
    w.next_body_id = 65535;
    // 3 was handed out above, but no particle carries it, so it is free again: an id is live only
    // while a particle has it.
    EXPECT_EQ(w.alloc_body_id(), 3);
}

TEST(World2D, FinishBodyStampsTheFirstId) {
    ContinuumWorld w(1.0f);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 9);
    // The new body is the tail of the arrays from start on. finish_body copies the id found at
    // start, 4, over 5 and 6 and leaves the earlier 9 alone.
    const std::size_t start = w.size();
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 4);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 5);
    w.push_particle({0, 0}, {0, 0}, M(mat::RHA), 6);
    w.gpu_dirty = false;
    const auto rev = w.revision;
    w.finish_body(start);
    EXPECT_EQ(w.body_id, (std::vector<std::uint16_t>{9, 4, 4, 4}));
    EXPECT_TRUE(w.gpu_dirty);
    EXPECT_EQ(w.revision, rev + 1);
    w.finish_body(w.size());  // an empty body still counts as a change
    EXPECT_EQ(w.revision, rev + 2);
    // start equal to the size is legal and means an empty body; one past it is not.
    EXPECT_DEATH(w.finish_body(w.size() + 1), "finish_body");
}

TEST(World2D, RemoveParticlesKeepsOrder) {
    ContinuumWorld w(1.0f);
    for (int i = 0; i < 10; ++i) w.push_particle({float(i), 0}, {0, 0}, M(mat::RHA), 1);
    // grid_next is still empty as well, since no grid was built; after a removal both must come
    // out at the survivor count.
    w.step_out.resize(4);  // scratch lagging behind
    w.gpu_dirty = false;
    const auto rev = w.revision;

    // With nothing to remove the map is the identity, and neither revision nor gpu_dirty moves.
    std::vector<std::uint8_t> keep(10, 1);
    auto map = w.remove_particles(keep);
    EXPECT_EQ(w.size(), 10u);
    EXPECT_EQ(w.revision, rev);
    EXPECT_FALSE(w.gpu_dirty);
    EXPECT_EQ(map[9], 9u);

    // Neither damage value has been counted yet. Particle 3 is about to go, so only a recount
    // after the removal gives 1.
    w.damage[0] = 0.9f;
    w.damage[3] = 0.9f;
    w.seed[4] = 1234;
    keep[3] = 0;
    // The map turns old indices into new ones: 2 stays 2, 3 becomes NO_INDEX, and 4 moves to 3,
    // taking its seed 1234 along.
    map = w.remove_particles(keep);
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(map[3], NO_INDEX);
    EXPECT_EQ(map[2], 2u);
    EXPECT_EQ(map[4], 3u);
    EXPECT_EQ(map[9], 8u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(w.pos[i].x, i < 3 ? float(i) : float(i + 1));
    EXPECT_EQ(w.seed[3], 1234u);
    EXPECT_EQ(w.step_out.size(), 9u);
    EXPECT_EQ(w.grid_next.size(), 9u);
    EXPECT_EQ(w.fractured_count, 1u);  // recounted after removal
    EXPECT_TRUE(w.gpu_dirty);
    EXPECT_EQ(w.revision, rev + 1);
    std::size_t lengths_ok = 0;
    w.for_each_particle_array([&](const auto& a) { lengths_ok += a.size() == 9; });
    EXPECT_EQ(lengths_ok, 26u);

    // Removing everything leaves a valid empty world.
    std::vector<std::uint8_t> none(9, 0);
    map = w.remove_particles(none);
    EXPECT_EQ(w.size(), 0u);
    EXPECT_EQ(w.fractured_count, 0u);
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](std::uint32_t m) { return m == NO_INDEX; }));
}

TEST(World2D, InvariantViolationsEndTheProgram) {
    ContinuumWorld w(1.0f);
    EXPECT_DEATH(w.von_mises_gpa(0), "particle index");
    EXPECT_DEATH(w.push_particle({0, 0}, {0, 0}, MaterialId{}, 1), "material id");
    // Three flags for zero particles: the flag count has to equal the world's size.
    std::vector<std::uint8_t> keep(3, 1);
    EXPECT_DEATH(w.remove_particles(keep), "keep flag");
}

}  // namespace
}  // namespace quilm
