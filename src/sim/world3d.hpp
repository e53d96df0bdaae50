// The 3D particle world: the same structure of parallel arrays and shared
// scalars as the 2D world, with three-component vectors, five independent
// deviatoric stresses and no particle orientation. A 3D particle stands for
// a cube of edge dx, so mass is in g.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "common/affinity.hpp"
#include "sim/contact_links.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/snapshot.hpp"

namespace quilm {

struct ForceConstants3D;
struct ForceSides3D;

// Process-wide source of 3D world ids, separate from the 2D one.
extern std::atomic<std::uint64_t> NEXT_WORLD3D_ID;

// The 3D self-gravity cube: origin, edge length and the gravitational
// constant. The compute engine's gravity passes use the same record, so host
// and device lump mass into the same cells.
struct GravityDomain {
    float origin_x;
    float origin_y;
    float origin_z;
    float size;
    float g;
};
static_assert(sizeof(GravityDomain) == 20);

struct ContinuumWorld3D {
    std::vector<glm::vec3> pos;       // cm
    std::vector<glm::vec3> vel;       // cm/us
    std::vector<glm::vec3> acc;       // cm/us^2
    std::vector<glm::vec3> grav_acc;  // cm/us^2, cached self-gravity
    std::vector<glm::vec3> xsph;      // cm/us
    std::vector<float> mass;          // g
    std::vector<float> rho_ref;
    std::vector<float> rho;
    std::vector<float> s_xx;  // Mbar; s_zz = -(s_xx + s_yy)
    std::vector<float> s_yy;
    std::vector<float> s_xy;
    std::vector<float> s_xz;
    std::vector<float> s_yz;
    std::vector<float> pressure;
    std::vector<float> net_pressure;
    std::vector<float> energy;
    std::vector<float> temperature;
    std::vector<float> plastic_strain;
    std::vector<float> damage;
    std::vector<float> contact_load;
    std::vector<std::uint8_t> material;
    std::vector<std::uint16_t> body_id;
    std::vector<std::uint8_t> status;
    std::vector<float> ignition_timer;  // us, as in the 2D world
    std::vector<float> reaction_age;
    std::vector<std::uint32_t> seed;

    std::vector<StepOut3D> step_out;
    std::vector<ContactLinks3D> contact_links;  // of the last force pass
    std::vector<std::uint32_t> grid_heads;
    std::vector<std::uint32_t> grid_next;
    std::vector<TelemetrySample> telemetry;
    // Where the workers ran the contact booking and the force pass's walk
    // in slot order last step. The other per-particle loops read what the
    // walk wrote in slot order, so giving them back their index ranges
    // keeps nothing in cache and only loses the finer leaves they balance
    // an impact zone with.
    mutable pool::Affinity affinity;
    mutable pool::Affinity slot_affinity;

    std::uint64_t grid_mask = GRID_MASK;
    std::uint64_t world_id = 0;
    std::uint64_t revision = 0;
    std::uint64_t step_count = 0;
    std::uint64_t fractured_count = 0;
    std::uint64_t melted_count = 0;
    std::uint64_t reacted_count = 0;
    float dx = 0;
    float smoothing_length = 0;
    float support_radius = 0;
    float self_gravity_g = 0;
    float uniform_gravity = 0;
    float cell_size = 0;
    float time = 0;
    float last_dt = 0.06f;
    float last_telemetry_time = -10.0f;
    std::uint16_t next_body_id = 1;
    bool self_gravity_on = false;
    bool gpu_dirty = true;

    explicit ContinuumWorld3D(float dx);

    std::size_t size() const { return pos.size(); }

    // Advances the world by dt (us), in the phase order of the 2D step;
    // nothing happens to an empty world.
    void step(float dt);

    // Appends one particle; in 3D the temperature is always given.
    std::size_t push_particle(glm::vec3 p, glm::vec3 v, MaterialId m, std::uint16_t body,
                              float temperature);

    // Rebuilds the neighbour grid from the current positions.
    void rebuild_spatial_grid();
    // Recomputes grav_acc of every particle from the lumped mass grid.
    void update_self_gravity();
    // Gravity cube centred on the mass of the finite particles (a default
    // 100 cm cube about the origin when there is none).
    GravityDomain gravity_domain_params() const;
    // Snapshots and telemetry (snapshot.cpp, telemetry.cpp).
    // A copy of the particle lists, clocks and counters; the world is unchanged.
    WorldSnapshot3D capture_snapshot() const;
    // Resets the particle lists, clocks and counters from `snap`, which stays
    // usable. With truncate_telemetry, samples later than the snapshot's time
    // are dropped (drop_telemetry_after). Sets gpu_dirty, increments revision.
    void restore_snapshot(const WorldSnapshot3D& snap, bool truncate_telemetry);
    // Measures the world now and appends one sample under the 480 cap; never
    // reads or writes last_telemetry_time.
    void record_telemetry();
    void recount_status();
    float von_mises_gpa(std::size_t i) const;
    // Live shock blast (live_effects.cpp): kicks, heats, damages and ignites
    // matter within max(radius, 1.5) cm of `center`, in index order; returns
    // the particles hit, and marks the world changed when there were any.
    std::uint64_t trigger_shock_blast(glm::vec3 center, float radius, float strength);
    // Live gravity vortex (live_effects.cpp): radial pull or push and a swirl
    // about `axis` (unit or zero), velocities only.
    void apply_gravity_well(glm::vec3 center, glm::vec3 axis, float strength, float swirl,
                            bool repel, float dt);
    std::uint16_t alloc_body_id();

    // Deletes every particle whose keep flag is 0, keeping the survivors in
    // order; returns the new index of each old one (NO_INDEX if removed).
    std::vector<std::uint32_t> remove_particles(std::span<const std::uint8_t> keep);

    void mark_host_changed() {
        gpu_dirty = true;
        ++revision;
    }

    template <class F>
    void for_each_particle_array(F&& f) {
        f(pos), f(vel), f(acc), f(grav_acc), f(xsph), f(mass), f(rho_ref), f(rho), f(s_xx), f(s_yy),
            f(s_xy), f(s_xz), f(s_yz), f(pressure), f(net_pressure), f(energy), f(temperature),
            f(plastic_strain), f(damage), f(contact_load), f(material), f(body_id), f(status),
            f(ignition_timer), f(reaction_age), f(seed);
    }

    // Time-step control (timestep.cpp).
    // Proposed length of the next step, us; reads the world only.
    float compute_cfl_dt() const;
    // Force-pass record of particle i; `sides` holds compute_force_sides_3d of this world.
    // With `links`, the work of the contact interface pressure is left there
    // for the pass after the kick (contact_work.hpp); without, it is booked
    // in the record.
    StepOut3D compute_step_out(std::size_t i, const ForceConstants3D& k, const ForceSides3D& sides,
                               ContactLinks3D* links = nullptr) const;
};

}  // namespace quilm
