// Device records: packing a world, and taking a read-back into the world.
#include "gpu/gpu_records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/pool.hpp"

namespace quilm {
namespace {

ContinuumWorld small_world(std::size_t n) {
    ContinuumWorld w(0.35f);
    for (std::size_t i = 0; i < n; ++i)
        w.push_particle({float(i), 1.0f}, {0.5f, -0.5f},
                        MaterialId{static_cast<std::uint8_t>(i % 34)},
                        static_cast<std::uint16_t>(i % 3 + 1));
    return w;
}

TEST(GpuRecords, PackWidensIdentityAndStopsAtCapacity) {
    ContinuumWorld w = small_world(6);
    w.grav_acc[2] = {7, 8};
    std::vector<GpuParticle> recs(5);
    std::memset(recs.data(), 0xAB, recs.size() * sizeof(GpuParticle));
    EXPECT_EQ(pack_gpu_particles(w, recs), 5u);
    EXPECT_EQ(recs[2].pos[0], 2.0f);
    EXPECT_EQ(recs[2].grav_acc[1], 8.0f);
    EXPECT_EQ(recs[4].material, 4u);
    EXPECT_EQ(recs[4].body_id, 2u);
    EXPECT_EQ(recs[4].seed, w.seed[4]);
    EXPECT_EQ(recs[4].mass, w.mass[4]);
    for (const GpuParticle& g : recs) EXPECT_EQ(g.reserved, 0u);

    ContinuumWorld3D v(1.0f);
    v.push_particle({1, 2, 3}, {4, 5, 6}, MaterialId{mat::DU}, 9, 500.0f);
    std::vector<GpuParticle3D> r3(2);
    EXPECT_EQ(pack_gpu_particles(v, r3), 1u);
    EXPECT_EQ(r3[0].pos[2], 3.0f);
    EXPECT_EQ(r3[0].vel[1], 5.0f);
    EXPECT_EQ(r3[0].temperature, 500.0f);
    EXPECT_EQ(r3[0].material, 9u);
}

// Records as a device would return them: evolved fields changed, identity
// fields filled with garbage that the import must ignore.
std::vector<GpuParticle> evolved(const ContinuumWorld& w, std::size_t r) {
    std::vector<GpuParticle> recs(r);
    pack_gpu_particles(w, recs);
    for (std::size_t i = 0; i < r; ++i) {
        GpuParticle& g = recs[i];
        g.pos[0] += 0.25f;
        g.vel[1] = float(i);
        g.energy = 0.01f * float(i);
        g.s_xy = 0.001f;
        g.spin = 1.5f;
        g.angle = 0.5f;
        g.damage = (i % 4 == 0) ? 0.7f : 0.1f;
        g.status = (i % 5 == 0) ? 0x102u : 0u;  // low byte 2: reacted
        g.temperature = MATERIALS[w.material[i]].melt_temperature * ((i % 7 == 0) ? 1.0f : 0.5f);
        g.mass = -1.0f;
        g.rho_ref = -1.0f;
        g.grav_acc[0] = 99.0f;
        g.material = 1000;
        g.body_id = 0xFFFFFFFF;
        g.seed = 1;
    }
    return recs;
}

TEST(GpuImport, CopiesEvolvedFieldsOnlyAndCountsTheWholeWorld) {
    ContinuumWorld w = small_world(10);
    w.damage[9] = 0.9f;  // beyond the read-back, still fractured
    const ContinuumWorld before = w;
    const auto recs = evolved(w, 8);
    w.import_gpu_particles(recs);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(w.pos[i].x, before.pos[i].x + 0.25f);
        EXPECT_EQ(w.vel[i].y, float(i));
        EXPECT_EQ(w.spin[i], 1.5f);
        EXPECT_EQ(w.status[i], (i % 5 == 0) ? 2 : 0);
        EXPECT_EQ(w.mass[i], before.mass[i]);
        EXPECT_EQ(w.rho_ref[i], before.rho_ref[i]);
        EXPECT_EQ(w.grav_acc[i], before.grav_acc[i]);
        EXPECT_EQ(w.material[i], before.material[i]);
        EXPECT_EQ(w.body_id[i], before.body_id[i]);
        EXPECT_EQ(w.seed[i], before.seed[i]);
    }
    for (std::size_t i = 8; i < 10; ++i) EXPECT_EQ(w.pos[i], before.pos[i]);
    // Reacted: 0 and 5. Fractured (damage 0.7, not reacted): 4 of the
    // records, and particle 9 the device never saw. Melted: 0 and 7.
    EXPECT_EQ(w.reacted_count, 2u);
    EXPECT_EQ(w.fractured_count, 2u);
    EXPECT_EQ(w.melted_count, 2u);
    EXPECT_EQ(w.revision, before.revision);
    EXPECT_EQ(w.gpu_dirty, before.gpu_dirty);
}

TEST(GpuImport, LargeBatchEqualsTheSingleLoop) {
    ContinuumWorld big = small_world(5000);
    const auto recs = evolved(big, 5000);
    ContinuumWorld serial = big;
    pool::run_with_workers(1, [&] { serial.import_gpu_particles(recs); });
    pool::run_with_workers(8, [&] { big.import_gpu_particles(recs); });
    EXPECT_EQ(serial.pos, big.pos);
    EXPECT_EQ(serial.energy, big.energy);
    EXPECT_EQ(serial.status, big.status);
    EXPECT_EQ(serial.spin, big.spin);
    EXPECT_EQ(serial.fractured_count, big.fractured_count);
    EXPECT_EQ(serial.melted_count, big.melted_count);
}

TEST(GpuImport, ThreeDReadBackTakesGravityToo) {
    ContinuumWorld3D v(1.0f);
    v.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
    std::vector<GpuParticle3D> r(1);
    pack_gpu_particles(v, r);
    r[0].grav_acc[2] = 3.0f;
    r[0].s_yz = 0.02f;
    r[0].status = 2;
    r[0].mass = 0;
    v.import_gpu_particles(r);
    EXPECT_EQ(v.grav_acc[0].z, 3.0f);
    EXPECT_EQ(v.s_yz[0], 0.02f);
    EXPECT_EQ(v.reacted_count, 1u);
    EXPECT_GT(v.mass[0], 0.0f);
}

TEST(GpuImport, IntactExplosiveKeepsItsFrontSchedule) {
    // An intact explosive holds its front's schedule in ignition_timer, so
    // the device record carries it there both ways, in both worlds.
    ContinuumWorld w(0.35f);
    w.push_particle({0, 0}, {0, 0}, MaterialId{mat::COMPB}, 1);
    w.ignition_timer[0] = 2.5f;
    std::vector<GpuParticle> r(1);
    pack_gpu_particles(w, r);
    EXPECT_EQ(r[0].ignition_timer, 2.5f);
    r[0].ignition_timer = 2.25f;  // counted down on the device
    w.import_gpu_particles(r);
    EXPECT_EQ(w.ignition_timer[0], 2.25f);
    EXPECT_EQ(w.status[0], status_code(ParticleStatus::Intact));

    ContinuumWorld3D v(1.0f);
    v.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::C4}, 1, 293.0f);
    v.ignition_timer[0] = 7.5f;
    std::vector<GpuParticle3D> r3(1);
    pack_gpu_particles(v, r3);
    EXPECT_EQ(r3[0].ignition_timer, 7.5f);
    r3[0].ignition_timer = 7.25f;
    v.import_gpu_particles(r3);
    EXPECT_EQ(v.ignition_timer[0], 7.25f);
    EXPECT_EQ(v.status[0], status_code(ParticleStatus::Intact));
}

}  // namespace
}  // namespace quilm
