// Device records: packing a world, and taking a read-back into the world.
#include "gpu/gpu_records.hpp"
#include "gpu/gpu_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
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
    import_gpu_particles(w, recs);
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

// Records in which every field the import takes differs from particle to
// particle and from field to field, statuses above 255 included, so a
// chunk or a list that is copied wrong, shifted or skipped shows. Damage
// and temperature straddle the fracture and melting thresholds.
std::vector<GpuParticle> scrambled(const ContinuumWorld& w, std::size_t r) {
    std::vector<GpuParticle> recs(r);
    pack_gpu_particles(w, recs);
    for (std::size_t i = 0; i < r; ++i) {
        GpuParticle& g = recs[i];
        const float x = float(i);
        g.pos[0] = 0.5f * x, g.pos[1] = -0.25f * x;
        g.vel[0] = 1e-3f * x, g.vel[1] = -2e-3f * x;
        g.acc[0] = 3e-4f * x, g.acc[1] = 5e-4f * x;
        g.xsph[0] = 7e-5f * x, g.xsph[1] = -9e-5f * x;
        g.rho = 1.0f + 1e-4f * x;
        g.energy = 2e-5f * x;
        g.s_xx = 1e-6f * x, g.s_yy = -2e-6f * x, g.s_xy = 3e-6f * x;
        g.pressure = -4e-6f * x;
        g.plastic_strain = 5e-6f * x;
        g.net_pressure = 6e-6f * x;
        g.ignition_timer = 7e-3f * x;
        g.reaction_age = 8e-3f * x;
        g.contact_load = 9e-3f * x;
        g.angle = 0.01f * x;
        g.spin = -0.02f * x;
        g.damage = 0.6f + 0.2f * float(i % 11) / 10.0f;  // 0.6 .. 0.8
        // Records past the world's particles (which the import skips) take
        // the last particle's melting point: the world has no entry there.
        const std::uint8_t m = w.material[std::min(i, w.size() - 1)];
        g.temperature = MATERIALS[m].melt_temperature * (0.9f + 0.2f * float(i % 13) / 12.0f);
        g.status = std::uint32_t(i % 7) * 0x101u;  // low byte 0 .. 6, high bits set
        g.mass = -1.0f;
        g.rho_ref = -1.0f;
        g.grav_acc[0] = g.grav_acc[1] = 99.0f;
        g.material = 1000;
        g.body_id = 0xFFFFFFFF;
        g.seed = 1;
    }
    return recs;
}

// The import as one plain loop: record i into particle i for the first
// min(records, particles), the status's low byte, then the three counts
// (reacted: status 2; fractured: damage of at least 0.7 and not reacted;
// melted: at or above the material's melting point) over the world.
void import_one_by_one(ContinuumWorld& w, const std::vector<GpuParticle>& recs) {
    const std::size_t m = std::min(recs.size(), w.size());
    for (std::size_t i = 0; i < m; ++i) {
        const GpuParticle& g = recs[i];
        w.pos[i] = {g.pos[0], g.pos[1]};
        w.vel[i] = {g.vel[0], g.vel[1]};
        w.acc[i] = {g.acc[0], g.acc[1]};
        w.xsph[i] = {g.xsph[0], g.xsph[1]};
        w.rho[i] = g.rho;
        w.energy[i] = g.energy;
        w.temperature[i] = g.temperature;
        w.s_xx[i] = g.s_xx;
        w.s_yy[i] = g.s_yy;
        w.s_xy[i] = g.s_xy;
        w.pressure[i] = g.pressure;
        w.plastic_strain[i] = g.plastic_strain;
        w.damage[i] = g.damage;
        w.net_pressure[i] = g.net_pressure;
        w.ignition_timer[i] = g.ignition_timer;
        w.reaction_age[i] = g.reaction_age;
        w.contact_load[i] = g.contact_load;
        w.angle[i] = g.angle;
        w.spin[i] = g.spin;
        w.status[i] = static_cast<std::uint8_t>(g.status & 0xFFu);
    }
    w.reacted_count = w.fractured_count = w.melted_count = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const bool reacted = w.status[i] == 2;
        w.reacted_count += reacted;
        w.fractured_count += !reacted && w.damage[i] >= 0.7f;
        w.melted_count += w.temperature[i] >= MATERIALS[w.material[i]].melt_temperature;
    }
}

// The bytes of every per-particle list of a world, in layout order.
std::vector<std::vector<std::byte>> lists_of(ContinuumWorld& w) {
    std::vector<std::vector<std::byte>> out;
    w.for_each_particle_array([&](auto& v) {
        const auto* b = reinterpret_cast<const std::byte*>(v.data());
        out.emplace_back(b, b + v.size() * sizeof(v[0]));
    });
    return out;
}

TEST(GpuImport, LargeBatchEqualsTheSingleLoop) {
    // From 2048 records on the import is split over lists and chunks on the
    // pool, on any number of workers; it must leave every list and every
    // count of the world as the plain loop does: at the threshold, with a
    // short last chunk, and with more records than particles.
    const std::pair<std::size_t, std::size_t> sizes[] = {{2048, 2048}, {5000, 5000}, {4100, 4600}};
    for (auto [n, r] : sizes) {
        const ContinuumWorld start = small_world(n);
        const auto recs = scrambled(start, r);
        ContinuumWorld want = start;
        import_one_by_one(want, recs);
        ASSERT_GT(want.reacted_count, 0u);
        ASSERT_GT(want.fractured_count, 0u);
        ASSERT_GT(want.melted_count, 0u);
        for (int workers : {1, 3, 8}) {
            ContinuumWorld got = start;
            pool::run_with_workers(workers, [&] { import_gpu_particles(got, recs); });
            const auto a = lists_of(got), b = lists_of(want);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_TRUE(a[k] == b[k]) << "list " << k << ", " << n << " particles, " << r
                                          << " records, " << workers << " workers";
            }
            EXPECT_EQ(got.reacted_count, want.reacted_count) << n;
            EXPECT_EQ(got.fractured_count, want.fractured_count) << n;
            EXPECT_EQ(got.melted_count, want.melted_count) << n;
            EXPECT_EQ(got.revision, start.revision) << n;
            EXPECT_EQ(got.gpu_dirty, start.gpu_dirty) << n;
            EXPECT_EQ(got.time, start.time) << n;
            EXPECT_EQ(got.step_count, start.step_count) << n;
        }
    }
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
    import_gpu_particles(v, r);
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
    import_gpu_particles(w, r);
    EXPECT_EQ(w.ignition_timer[0], 2.25f);
    EXPECT_EQ(w.status[0], status_code(ParticleStatus::Intact));

    ContinuumWorld3D v(1.0f);
    v.push_particle({0, 0, 0}, {0, 0, 0}, MaterialId{mat::C4}, 1, 293.0f);
    v.ignition_timer[0] = 7.5f;
    std::vector<GpuParticle3D> r3(1);
    pack_gpu_particles(v, r3);
    EXPECT_EQ(r3[0].ignition_timer, 7.5f);
    r3[0].ignition_timer = 7.25f;
    import_gpu_particles(v, r3);
    EXPECT_EQ(v.ignition_timer[0], 7.25f);
    EXPECT_EQ(v.status[0], status_code(ParticleStatus::Intact));
}

}  // namespace
}  // namespace quilm
