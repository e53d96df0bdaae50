// Device read-back into the worlds (gpu_import.hpp). Large batches are
// split into four disjoint groups of arrays, each over fixed chunks, which
// gives exactly the result of the single loop.
#include "gpu/gpu_import.hpp"

#include <algorithm>

#include "common/pool.hpp"

namespace quilm {

namespace {

// Copies device particle records field by field into the worlds' separate per-particle arrays,
// then recounts the status totals. Particle i is written only from record i, so any split of the
// index range gives the same result and the chunks need no locks. The 2D import also splits its
// arrays into four groups that can run side by side, while the 3D import runs one loop over
// chunks. In both, the recount must come last, because it depends on the statuses just written.
constexpr std::size_t PARALLEL_FROM = 2048;
constexpr std::size_t CHUNK = 512;

// Runs group(b, e) over [0, m): on the calling thread for a small batch,
// else over chunks on the pool.
template <class G>
void over_chunks(std::size_t m, G&& group) {
    pool::for_chunks(m, CHUNK, [&](std::size_t, std::size_t b, std::size_t e) { group(b, e); });
}

}  // namespace

void import_gpu_particles(ContinuumWorld& w, std::span<const GpuParticle> records) {
    // The shorter side bounds the copy, so neither the records nor the arrays are overrun;
    // particles past m keep their host values.
    const std::size_t m = std::min(records.size(), w.size());
    const GpuParticle* r = records.data();
    // Each array belongs to exactly one of the four groups. A new field must go into a single
    // group, or two threads would write the same elements.
    auto group_a = [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            w.pos[i] = {r[i].pos[0], r[i].pos[1]};
            w.vel[i] = {r[i].vel[0], r[i].vel[1]};
            w.acc[i] = {r[i].acc[0], r[i].acc[1]};
            w.xsph[i] = {r[i].xsph[0], r[i].xsph[1]};
            w.rho[i] = r[i].rho;
            w.energy[i] = r[i].energy;
        }
    };
    auto group_b = [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            w.s_xx[i] = r[i].s_xx;
            w.s_yy[i] = r[i].s_yy;
            w.s_xy[i] = r[i].s_xy;
            w.pressure[i] = r[i].pressure;
            w.plastic_strain[i] = r[i].plastic_strain;
            w.net_pressure[i] = r[i].net_pressure;
        }
    };
    auto group_c = [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            w.temperature[i] = r[i].temperature;
            w.damage[i] = r[i].damage;
            // Only the low byte is the host's status: a device value of 0x102 is stored as 0x02.
            w.status[i] = static_cast<std::uint8_t>(r[i].status & 0xFFu);
        }
    };
    auto group_d = [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            w.ignition_timer[i] = r[i].ignition_timer;
            w.reaction_age[i] = r[i].reaction_age;
            w.contact_load[i] = r[i].contact_load;
            w.angle[i] = r[i].angle;
            w.spin[i] = r[i].spin;
        }
    };
    // Up to 2047 particles are copied on the calling thread; from 2048, which is four chunks, the
    // pool is used.
    if (m < PARALLEL_FROM) {
        group_a(0, m), group_b(0, m), group_c(0, m), group_d(0, m);
    } else {
        // The lambdas capture the groups and m by reference, so the joins must finish before this
        // function goes on. The recount below also needs group_c complete.
        pool::fork_join(
            [&] {
                pool::fork_join([&] { over_chunks(m, group_a); }, [&] { over_chunks(m, group_b); });
            },
            [&] {
                pool::fork_join([&] { over_chunks(m, group_c); }, [&] { over_chunks(m, group_d); });
            });
    }
    // The counts describe the whole world: particles beyond the device's
    // capacity still exist and still count.
    w.recount_status();
}

void import_gpu_particles(ContinuumWorld3D& w, std::span<const GpuParticle3D> records) {
    const std::size_t m = std::min(records.size(), w.size());
    const GpuParticle3D* r = records.data();
    // One loop writes every array, so here the work is divided by particle range alone.
    auto copy = [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const GpuParticle3D& g = r[i];
            w.pos[i] = {g.pos[0], g.pos[1], g.pos[2]};
            w.vel[i] = {g.vel[0], g.vel[1], g.vel[2]};
            w.acc[i] = {g.acc[0], g.acc[1], g.acc[2]};
            w.xsph[i] = {g.xsph[0], g.xsph[1], g.xsph[2]};
            // Overwrites the host's cached self-gravity, which the 2D import leaves alone.
            w.grav_acc[i] = {g.grav_acc[0], g.grav_acc[1], g.grav_acc[2]};
            w.rho[i] = g.rho;
            w.energy[i] = g.energy;
            w.s_xx[i] = g.s_xx;
            w.s_yy[i] = g.s_yy;
            w.s_xy[i] = g.s_xy;
            w.s_xz[i] = g.s_xz;
            w.s_yz[i] = g.s_yz;
            w.pressure[i] = g.pressure;
            w.plastic_strain[i] = g.plastic_strain;
            w.damage[i] = g.damage;
            w.temperature[i] = g.temperature;
            w.net_pressure[i] = g.net_pressure;
            w.ignition_timer[i] = g.ignition_timer;
            w.reaction_age[i] = g.reaction_age;
            w.contact_load[i] = g.contact_load;
            w.status[i] = static_cast<std::uint8_t>(g.status & 0xFFu);
        }
    };
    if (m < PARALLEL_FROM) {
        copy(0, m);
    } else {
        over_chunks(m, copy);
    }
    // Runs over the whole world, including particles past m whose status was not touched here.
    w.recount_status();
}

}  // namespace quilm
