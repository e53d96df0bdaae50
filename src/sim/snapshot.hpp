// Value snapshots of the 2D and 3D worlds: a copy of every per-particle list
// and of the clocks and counters, taken by capture_snapshot and written back
// by restore_snapshot (both methods of the worlds, defined in snapshot.cpp).
// A snapshot owns its storage and shares nothing with its world. It carries
// none of the world's settings or identity (world id, revision, spacing,
// gravity settings, last_telemetry_time, GPU-dirty flag), no grav_acc, no
// force-pass scratch, no grid and no telemetry samples (only their count), so
// it is meaningful only for the world it came from or one built alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace quilm {

struct ContinuumWorld;
struct ContinuumWorld3D;

struct WorldSnapshot {
    std::vector<glm::vec2> pos;
    std::vector<glm::vec2> vel;
    std::vector<glm::vec2> acc;
    std::vector<glm::vec2> xsph;
    std::vector<float> mass;
    std::vector<float> rho_ref;
    std::vector<float> rho;
    std::vector<float> s_xx;
    std::vector<float> s_yy;
    std::vector<float> s_xy;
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
    std::vector<float> ignition_timer;
    std::vector<float> reaction_age;
    std::vector<float> angle;
    std::vector<float> spin;
    std::vector<std::uint32_t> seed;
    std::uint64_t step_count = 0;
    std::uint64_t fractured_count = 0;
    std::uint64_t melted_count = 0;
    std::uint64_t reacted_count = 0;
    // Samples in the world's history at capture. Kept for the record; a
    // truncating restore cuts the history by `time`, not by this count,
    // because the 480-sample cap shifts the history under it.
    std::uint64_t telemetry_len = 0;
    float time = 0;     // us
    float last_dt = 0;  // us
    std::uint16_t next_body_id = 1;

    std::size_t size() const { return pos.size(); }

    // f(list) for each of the 25 per-particle lists, in field order.
    template <class F>
    void for_each_list(F&& f) const {
        f(pos), f(vel), f(acc), f(xsph), f(mass), f(rho_ref), f(rho), f(s_xx), f(s_yy), f(s_xy),
            f(pressure), f(net_pressure), f(energy), f(temperature), f(plastic_strain), f(damage),
            f(contact_load), f(material), f(body_id), f(status), f(ignition_timer), f(reaction_age),
            f(angle), f(spin), f(seed);
    }
};

// The 3D twin: 3D vectors, two more stress components, no angle and no spin.
struct WorldSnapshot3D {
    std::vector<glm::vec3> pos;
    std::vector<glm::vec3> vel;
    std::vector<glm::vec3> acc;
    std::vector<glm::vec3> xsph;
    std::vector<float> mass;
    std::vector<float> rho_ref;
    std::vector<float> rho;
    std::vector<float> s_xx;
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
    std::vector<float> ignition_timer;
    std::vector<float> reaction_age;
    std::vector<std::uint32_t> seed;
    std::uint64_t step_count = 0;
    std::uint64_t fractured_count = 0;
    std::uint64_t melted_count = 0;
    std::uint64_t reacted_count = 0;
    std::uint64_t telemetry_len = 0;  // as in WorldSnapshot
    float time = 0;
    float last_dt = 0;
    std::uint16_t next_body_id = 1;

    std::size_t size() const { return pos.size(); }

    template <class F>
    void for_each_list(F&& f) const {
        f(pos), f(vel), f(acc), f(xsph), f(mass), f(rho_ref), f(rho), f(s_xx), f(s_yy), f(s_xy),
            f(s_xz), f(s_yz), f(pressure), f(net_pressure), f(energy), f(temperature),
            f(plastic_strain), f(damage), f(contact_load), f(material), f(body_id), f(status),
            f(ignition_timer), f(reaction_age), f(seed);
    }
};

// capture_snapshot into an existing snapshot: the same lists and scalars,
// in the snapshot's own storage, which grows only where it is too small.
void refill_snapshot(const ContinuumWorld& w, WorldSnapshot& s);
void refill_snapshot(const ContinuumWorld3D& w, WorldSnapshot3D& s);

// Room for n particles in every list of a snapshot (n zeroed entries), its
// pages mapped by the calling thread, so a later refill writes only memory
// the process holds. It reads no world, so a helper thread can make a
// snapshot ready while the world steps.
void reserve_snapshot(WorldSnapshot& s, std::size_t n);
void reserve_snapshot(WorldSnapshot3D& s, std::size_t n);

}  // namespace quilm
