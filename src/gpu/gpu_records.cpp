// Packing of world particles into device records, field by field, with the
// narrow integer arrays widened and the padding zeroed.
#include "gpu/gpu_records.hpp"

#include <algorithm>
#include <cstring>

#include "common/pool.hpp"

namespace quilm {

// Copies the worlds' separate per-field arrays into one interleaved record per particle, one
// overload for each dimension. Both clamp the count to the smaller of world and span, fill the
// records in parallel and return the count, so a caller can detect a world that did not fit. World
// slot i lands in record i, which keeps particle indices the same on both sides.
std::size_t pack_gpu_particles(const ContinuumWorld& w, std::span<GpuParticle> out) {
    // With 10 particles and room for 8 this gives 8, and the last two are left out; an empty world
    // or span packs nothing and returns 0.
    const std::size_t m = std::min(w.size(), out.size());
    // Iterations need no locking: each reads the world and writes only its own out[i].
    pool::parallel_for(0, m, [&](std::size_t i) {
        GpuParticle& g = out[i];
        g.pos[0] = w.pos[i].x, g.pos[1] = w.pos[i].y;
        g.vel[0] = w.vel[i].x, g.vel[1] = w.vel[i].y;
        g.acc[0] = w.acc[i].x, g.acc[1] = w.acc[i].y;
        g.xsph[0] = w.xsph[i].x, g.xsph[1] = w.xsph[i].y;
        g.rho = w.rho[i];
        g.rho_ref = w.rho_ref[i];
        g.energy = w.energy[i];
        g.temperature = w.temperature[i];
        g.s_xx = w.s_xx[i];
        g.s_yy = w.s_yy[i];
        g.s_xy = w.s_xy[i];
        g.pressure = w.pressure[i];
        g.plastic_strain = w.plastic_strain[i];
        g.damage = w.damage[i];
        g.net_pressure = w.net_pressure[i];
        g.mass = w.mass[i];
        g.ignition_timer = w.ignition_timer[i];
        g.reaction_age = w.reaction_age[i];
        g.contact_load = w.contact_load[i];
        g.angle = w.angle[i];
        g.grav_acc[0] = w.grav_acc[i].x, g.grav_acc[1] = w.grav_acc[i].y;
        g.spin = w.spin[i];
        // Written explicitly because the span may hold older bytes. The word sits at offset 108,
        // after spin, so that the four integers start on a 16-byte row at 112.
        g.reserved = 0;
        g.material = w.material[i];
        g.body_id = w.body_id[i];
        g.status = w.status[i];
        g.seed = w.seed[i];
    }, 512);
    return m;
}

// Assigns fields by name, so the record's interleaved order (mass after pos, rho after vel) need
// not be followed here. Unlike the 2D record this one has no reserved word to clear, and it
// carries no angle or spin.
std::size_t pack_gpu_particles(const ContinuumWorld3D& w, std::span<GpuParticle3D> out) {
    const std::size_t m = std::min(w.size(), out.size());
    pool::parallel_for(0, m, [&](std::size_t i) {
        GpuParticle3D& g = out[i];
        for (int a = 0; a < 3; ++a) {
            g.pos[a] = w.pos[i][a];
            g.vel[a] = w.vel[i][a];
            g.acc[a] = w.acc[i][a];
            g.xsph[a] = w.xsph[i][a];
            g.grav_acc[a] = w.grav_acc[i][a];
        }
        g.mass = w.mass[i];
        g.rho = w.rho[i];
        g.rho_ref = w.rho_ref[i];
        g.energy = w.energy[i];
        g.s_xx = w.s_xx[i];
        g.s_yy = w.s_yy[i];
        g.s_xy = w.s_xy[i];
        g.s_xz = w.s_xz[i];
        g.s_yz = w.s_yz[i];
        g.pressure = w.pressure[i];
        g.plastic_strain = w.plastic_strain[i];
        g.damage = w.damage[i];
        g.temperature = w.temperature[i];
        g.net_pressure = w.net_pressure[i];
        g.ignition_timer = w.ignition_timer[i];
        g.reaction_age = w.reaction_age[i];
        g.contact_load = w.contact_load[i];
        g.material = w.material[i];
        g.body_id = w.body_id[i];
        g.status = w.status[i];
        g.seed = w.seed[i];
    }, 512);
    return m;
}

}  // namespace quilm
