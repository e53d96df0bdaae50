// Witness gauges: up to eight particles of the 2D world that the user pins,
// each with a time history of pressure, speed, von Mises stress and
// temperature. The histories follow the world's clock rather than the call
// count: samples are spaced in simulated time, and when the world goes back
// in time (a scrub, a rebuild) a history is cut back to match instead of
// folding over itself. Caps on gauges and samples keep the per-frame cost
// and the oscilloscope bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/pixel.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// What the oscilloscope shows.
enum class GaugeChannel : std::uint8_t {
    Pressure = 0,
    Speed = 1,
    VonMises = 2,
    Temperature = 3,
};

// Every channel in code order, with the name that labels it wherever a
// channel is picked or plotted, so the picker and the plot never disagree.
inline constexpr GaugeChannel GAUGE_CHANNELS[] = {
    GaugeChannel::Pressure,
    GaugeChannel::Speed,
    GaugeChannel::VonMises,
    GaugeChannel::Temperature,
};
constexpr std::string_view gauge_channel_label(GaugeChannel c) {
    switch (c) {
        case GaugeChannel::Pressure:
            return "P(t) GPa";
        case GaugeChannel::Speed:
            return "v(t) km/s";
        case GaugeChannel::VonMises:
            return "σ_eq GPa";
        case GaugeChannel::Temperature:
            return "T(t) K";
    }
    return "P(t) GPa";
}

inline constexpr std::size_t MAX_GAUGES = 8;
inline constexpr std::size_t MAX_GAUGE_SAMPLES = 600;
inline constexpr std::size_t GAUGE_SAMPLE_RESERVE = 512;
// Least simulated time between two recorded samples, us.
inline constexpr float GAUGE_SPACING_US = 0.08f;
// "Nothing recorded yet" for last_sample_time.
inline constexpr float GAUGE_NO_TIME = -10.0f;

// Gauge colours by (id - 1) mod 8.
inline constexpr Rgba8 GAUGE_PALETTE[MAX_GAUGES] = {
    {80, 230, 255, 255},  {255, 185, 65, 255}, {115, 245, 145, 255}, {255, 95, 185, 255},
    {185, 135, 255, 255}, {255, 240, 95, 255}, {255, 110, 95, 255},  {95, 175, 255, 255},
};

struct GaugeSample {
    float time_us = 0;
    float net_pressure_gpa = 0;
    float speed_kms = 0;
    float von_mises_gpa = 0;
    float temp_k = 0;
};

struct WitnessGauge {
    std::string label;                 // "G{id} ({material short name})"
    std::vector<GaugeSample> samples;  // oldest first
    std::uint64_t id = 0;
    std::size_t particle = 0;  // index into the 2D world
    Rgba8 color;
};

struct GaugeBank {
    std::vector<WitnessGauge> gauges;  // oldest first
    std::uint64_t next_id = 1;
    float last_sample_time = GAUGE_NO_TIME;  // us; negative: none yet
    GaugeChannel channel = GaugeChannel::Pressure;

    // The state of particle i now; i must be below the particle count.
    static GaugeSample sample_particle(const ContinuumWorld& world, std::size_t i);

    // One sample for every gauge whose particle exists, unless the world
    // time is within the spacing of the last sample (either way).
    void record_now(const ContinuumWorld& world);

    // Pins particle i (below the particle count): the oldest gauge gives way
    // when eight exist; the new one takes the next id, its palette colour
    // and a first sample at once. Returns the text the canvas shows.
    std::string pin(const ContinuumWorld& world, std::size_t i);

    // Clearing the scene or loading a preset: no gauges, ids from 1 again.
    void clear();

    // After particles were removed from the world: `old_to_new` maps every
    // old index to its new one (NO_INDEX when removed). A gauge follows its
    // particle to the new index; one whose particle is gone (or was already
    // past the old count) is dropped. The survivors keep their order.
    void follow_removal(std::span<const std::uint32_t> old_to_new);

    // After the staging world is rebuilt: gauges whose particle is gone are
    // dropped, the others lose their samples, and one sample is taken.
    void on_world_rebuilt(const ContinuumWorld& world);
};

}  // namespace quilm
