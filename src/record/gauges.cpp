// Sampling, pinning and rewinding of the witness gauges. Every removal is
// ordered so a history stays sorted by time for the readers that plot it.
#include "record/gauges.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/invariant.hpp"
#include "sim/materials.hpp"

namespace quilm {

// Keeps a short time history for each pinned particle. A gauge enters through pin with one sample,
// and record_now then appends to all gauges whose particle exists, paced by a single
// last_sample_time that they share. Gauges refer to particles by index, so follow_removal or
// on_world_rebuilt has to run after the world's particles change and before the next recording, or
// a gauge would read another particle.
GaugeSample GaugeBank::sample_particle(const ContinuumWorld& world, std::size_t i) {
    QUILM_INVARIANT(i < world.size(), "gauge particle out of range");
    const glm::vec2 v = world.vel[i];
    GaugeSample s;
    s.time_us = world.time;
    s.net_pressure_gpa = 100.0f * world.net_pressure[i];
    // A velocity of (0.03, 0.04) has length 0.05 and is stored as 0.5 km/s.
    s.speed_kms = 10.0f * std::sqrt(v.x * v.x + v.y * v.y);
    s.von_mises_gpa = world.von_mises_gpa(i);
    s.temp_k = world.temperature[i];
    return s;
}

void GaugeBank::record_now(const ContinuumWorld& world) {
    if (gauges.empty()) return;
    const float t = world.time;
    // The absolute difference lets a jump back in time through: after a sample at 1.00, a call at
    // 1.05 is skipped but one at 0.50 records. A negative last time skips the test.
    if (last_sample_time >= 0.0f && std::fabs(t - last_sample_time) < GAUGE_SPACING_US) return;
    last_sample_time = t;
    for (WitnessGauge& g : gauges) {
        if (g.particle >= world.size()) continue;
        // The world went back in time: its later samples belong to a future
        // that is no longer the run's.
        if (!g.samples.empty() && t < g.samples.back().time_us) {
            // With samples at 1.0, 1.1 and 1.2 and t = 1.15, only the last goes. The negated test
            // also drops a sample whose time is NaN.
            std::erase_if(g.samples, [t](const GaugeSample& s) { return !(s.time_us <= t); });
        }
        // Makes room before the append, so a history never passes MAX_GAUGE_SAMPLES.
        if (g.samples.size() > MAX_GAUGE_SAMPLES - 1) g.samples.erase(g.samples.begin());
        g.samples.push_back(sample_particle(world, g.particle));
    }
}

std::string GaugeBank::pin(const ContinuumWorld& world, std::size_t i) {
    QUILM_INVARIANT(i < world.size(), "gauge particle out of range");
    if (gauges.size() >= MAX_GAUGES) gauges.erase(gauges.begin());
    WitnessGauge g;
    g.id = next_id++;
    g.particle = i;
    // Ids start at 1, so id 1 takes colour 0 and id 9 takes it again.
    g.color = GAUGE_PALETTE[(g.id - 1) % MAX_GAUGES];
    char buf[160];
    // The short name is printed by its length, so it needs no terminating zero.
    std::snprintf(buf, sizeof buf, "G%llu (%.*s)", static_cast<unsigned long long>(g.id),
                  static_cast<int>(material_props(world.material[i]).short_name.size()),
                  material_props(world.material[i]).short_name.data());
    g.label = buf;
    g.samples.reserve(GAUGE_SAMPLE_RESERVE);
    g.samples.push_back(sample_particle(world, i));
    // Has to come before the move below, which takes the label away from g.
    std::snprintf(buf, sizeof buf, "Pinned witness gauge %s at (%.1f, %.1f) cm", g.label.c_str(),
                  static_cast<double>(world.pos[i].x), static_cast<double>(world.pos[i].y));
    gauges.push_back(std::move(g));
    return buf;
}

void GaugeBank::clear() {
    gauges.clear();
    next_id = 1;
    last_sample_time = GAUGE_NO_TIME;
}

void GaugeBank::follow_removal(std::span<const std::uint32_t> old_to_new) {
    std::size_t kept = 0;
    for (std::size_t g = 0; g < gauges.size(); ++g) {
        const std::size_t p = gauges[g].particle;
        if (p >= old_to_new.size() || old_to_new[p] == NO_INDEX) continue;
        if (kept != g) gauges[kept] = std::move(gauges[g]);
        // Compacts in place: with old_to_new {0, NO_INDEX, 1}, gauges on particles 2, 1, 0 become
        // two gauges on 1, 0. kept never passes g, so no unread gauge is overwritten.
        gauges[kept++].particle = old_to_new[p];
    }
    gauges.erase(gauges.begin() + static_cast<std::ptrdiff_t>(kept), gauges.end());
}

void GaugeBank::on_world_rebuilt(const ContinuumWorld& world) {
    std::erase_if(gauges, [&](const WitnessGauge& g) { return g.particle >= world.size(); });
    for (WitnessGauge& g : gauges) g.samples.clear();
    // Without this reset, a rebuilt world whose time is close to the last sample would fail the
    // spacing test and leave the emptied histories without their first sample.
    last_sample_time = GAUGE_NO_TIME;
    record_now(world);
}

}  // namespace quilm
