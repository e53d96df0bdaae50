// The telemetry history every world keeps: its bounds and cadence, and the
// two list operations the worlds share (appending under the cap, and
// cutting the samples a restore leaves in the future). The measurement
// itself is ContinuumWorld::record_telemetry and its 3D twin (telemetry.cpp).
#pragma once

#include <cstddef>
#include <vector>

#include "sim/particles.hpp"

namespace quilm {

// A history never holds more than this many samples. A world reserves room
// for all of them when it is created (at least the 400 its callers count
// on), so a step never grows the list.
inline constexpr std::size_t TELEMETRY_CAPACITY = 480;
inline constexpr std::size_t TELEMETRY_RESERVE = TELEMETRY_CAPACITY;

// The stepping cadence, us: after advancing `time`, whoever advanced it
// samples when time - last_telemetry_time >= TELEMETRY_INTERVAL_US.
inline constexpr float TELEMETRY_INTERVAL_US = 0.45f;

// last_telemetry_time of a world that has taken no sample on the cadence;
// far enough back that the first step always samples.
inline constexpr float NO_TELEMETRY_TIME = -10.0f;

// Appends `s`, first removing the oldest samples so that the list holds at
// most TELEMETRY_CAPACITY afterwards (one removal, a shift of 479 samples,
// for any list the worlds build).
void append_telemetry_sample(std::vector<TelemetrySample>& history, const TelemetrySample& s);

// The telemetry cut of a truncating restore to a moment at `time`: removes
// every sample whose time_us is later than `time`, keeping the others in
// order. When any was removed, last_telemetry_time becomes the time_us of the
// last kept sample, or NO_TELEMETRY_TIME when none is left; otherwise both are
// left alone. Returns the number of samples removed.
//
// The cut goes by time because the sample count at capture stops marking the
// snapshot's moment once the cap has dropped old samples.
std::size_t drop_telemetry_after(std::vector<TelemetrySample>& history, float& last_telemetry_time,
                                 float time);

// The cadence of the step drivers and batch steps, for a world whose clock
// was just advanced: samples when due and moves last_telemetry_time to time.
// Returns whether a sample was taken.
template <class World>
bool record_telemetry_on_cadence(World& w) {
    if (!(w.time - w.last_telemetry_time >= TELEMETRY_INTERVAL_US)) return false;
    w.record_telemetry();
    w.last_telemetry_time = w.time;
    return true;
}

}  // namespace quilm
