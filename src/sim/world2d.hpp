// The 2D plane-strain particle world. Per-particle state is a set of
// parallel arrays (structure of arrays) so every solver pass streams only
// the fields it needs and the GPU packer can gather them in one sweep. The
// scalars beside them are the state the step, the grid, telemetry and the
// compute engine share. In 2D a particle stands for a prism of unit depth:
// mass is in g per cm of depth.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "common/affinity.hpp"
#include "sim/contact_links.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/snapshot.hpp"

namespace quilm {

struct ForceConstants2D;
struct ForcePassInputs2D;

// Process-wide source of 2D world ids; the first world gets 1.
extern std::atomic<std::uint64_t> NEXT_WORLD_ID;

// Area factor of a triangular lattice of spacing dx (sqrt(3)/2).
inline constexpr float TRI_LATTICE_AREA = 0.8660254f;

struct ContinuumWorld {
    // Per-particle arrays, always of equal length n.
    std::vector<glm::vec2> pos;       // cm
    std::vector<glm::vec2> vel;       // cm/us
    std::vector<glm::vec2> acc;       // cm/us^2, of the last force pass
    std::vector<glm::vec2> grav_acc;  // cm/us^2, cached self-gravity
    std::vector<glm::vec2> xsph;      // cm/us, velocity smoothing (moves only)
    std::vector<float> mass;          // g per cm of depth
    std::vector<float> rho_ref;       // g/cm^3
    std::vector<float> rho;           // g/cm^3
    std::vector<float> s_xx;          // Mbar, deviatoric stress
    std::vector<float> s_yy;
    std::vector<float> s_xy;
    std::vector<float> pressure;         // Mbar, equation of state
    std::vector<float> net_pressure;     // Mbar, what users are shown
    std::vector<float> energy;           // Mbar cm^3/g
    std::vector<float> temperature;      // K
    std::vector<float> plastic_strain;   // equivalent plastic strain
    std::vector<float> damage;           // 0..1
    std::vector<float> contact_load;     // smoothed contact intensity
    std::vector<std::uint8_t> material;  // MaterialId, never NONE in a world
    std::vector<std::uint16_t> body_id;
    std::vector<std::uint8_t> status;  // ParticleStatus
    // us: the countdown of a lit particle; an intact explosive keeps its
    // front's schedule here (front_schedule.hpp)
    std::vector<float> ignition_timer;
    std::vector<float> reaction_age;  // us
    std::vector<float> angle;         // rad
    std::vector<float> spin;          // rad/us
    std::vector<std::uint32_t> seed;

    // Scratch and grid; their lengths may lag n between a change and the
    // next step or rebuild.
    std::vector<ContinuumStepOut> step_out;
    std::vector<ContactLinks2D> contact_links;  // of the last force pass
    std::vector<std::uint32_t> grid_heads;
    std::vector<std::uint32_t> grid_next;
    std::vector<TelemetrySample> telemetry;
    // Where the workers ran the per-particle loops of the last step.
    mutable pool::Affinity affinity;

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
    float uniform_gravity = 0;  // along -y
    float cell_size = 0;
    float time = 0;  // us
    float last_dt = 0.04f;
    float last_telemetry_time = -10.0f;
    std::uint16_t next_body_id = 1;
    bool self_gravity_on = false;
    bool gpu_dirty = true;

    // An empty world of particle spacing dx (cm), with a fresh world id.
    explicit ContinuumWorld(float dx);

    std::size_t size() const { return pos.size(); }

    // Advances the world by dt (us): predictor, grid, equation of state,
    // self-gravity on its cadence, pair forces, integration, spin, then the
    // clock, counters and telemetry. Does nothing to an empty world.
    void step(float dt);

    // Appends one particle and returns its index. The material must be 0..33;
    // without a temperature it starts at room temperature (ice at 150 K).
    std::size_t push_particle(glm::vec2 p, glm::vec2 v, MaterialId m, std::uint16_t body,
                              std::optional<float> temperature = std::nullopt);

    // Rebuilds the neighbour grid from the current positions.
    void rebuild_spatial_grid();
    // Recomputes grav_acc of every particle from the lumped mass grid.
    void update_self_gravity();
    // The force-pass record of particle i from the current arrays and grid.
    // `in` holds prepare_force_pass_2d of this world. With `links`, the
    // work of the contact interface pressure is left there for the pass
    // after the kick (contact_work.hpp); without, it is booked in the record.
    ContinuumStepOut compute_step_out(std::size_t i, const ForceConstants2D& k,
                                      const ForcePassInputs2D& in,
                                      ContactLinks2D* links = nullptr) const;
    // Snapshots and telemetry (snapshot.cpp, telemetry.cpp).
    // A copy of the particle lists, clocks and counters; the world is unchanged.
    WorldSnapshot capture_snapshot() const;
    // Resets the particle lists, clocks and counters from `snap`, which stays
    // usable. With truncate_telemetry, samples later than the snapshot's time
    // are dropped (drop_telemetry_after). Sets gpu_dirty, increments revision.
    void restore_snapshot(const WorldSnapshot& snap, bool truncate_telemetry);
    // Measures the world now and appends one sample under the 480 cap; never
    // reads or writes last_telemetry_time.
    void record_telemetry();
    void recount_status();
    float von_mises_gpa(std::size_t i) const;

    // Live tools (live_effects.cpp). A blast kicks, heats, damages and
    // ignites matter within 1.45 radii of `center`; returns the particles hit.
    std::uint64_t trigger_shock_blast(glm::vec2 center, float radius, float strength);
    // Pulls (or with `repel` pushes) every particle towards `center` and
    // swirls it around, softened near the centre; velocities only.
    void apply_gravity_well(glm::vec2 center, float strength, float swirl, bool repel, float dt);

    // Next body id: 1..65535, then around again, skipping ids that particles
    // in the world still carry so two bodies never merge into one continuum.
    std::uint16_t alloc_body_id();

    // Closes the body spawned from `start` to the end: all its particles take
    // the body id of the first.
    void finish_body(std::size_t start);

    // Deletes every particle whose keep flag is 0, keeping the survivors in
    // order; returns the new index of each old one (NO_INDEX if removed).
    std::vector<std::uint32_t> remove_particles(std::span<const std::uint8_t> keep);

    // Records a host-side change of the arrays.
    void mark_host_changed() {
        gpu_dirty = true;
        ++revision;
    }

    // f(array) for each of the per-particle arrays, in layout order.
    template <class F>
    void for_each_particle_array(F&& f) {
        f(pos), f(vel), f(acc), f(grav_acc), f(xsph), f(mass), f(rho_ref), f(rho), f(s_xx), f(s_yy),
            f(s_xy), f(pressure), f(net_pressure), f(energy), f(temperature), f(plastic_strain),
            f(damage), f(contact_load), f(material), f(body_id), f(status), f(ignition_timer),
            f(reaction_age), f(angle), f(spin), f(seed);
    }

    // Time-step control (timestep.cpp).
    // Fastest signal of particle i, cm/us: flow, elastic wave and gravity.
    float signal_speed(std::size_t i) const;
    // Proposed length of the next step, us; reads the world only.
    float compute_cfl_dt() const;
};

// Room temperature of a freshly placed particle of material m, K.
constexpr float default_temperature(std::uint8_t m) {
    return m == mat::ICE ? 150.0f : 293.0f;
}

}  // namespace quilm
