// Remnant clusters: how the condensed matter of the 2D world has broken up
// after an impact. Fragments are friends-of-friends clusters (particles
// within a link length of each other, chained), and the matter outside the
// largest fragment is classed, particle by particle, as falling back to it
// under self-gravity or escaping. It runs on demand, reads the world only
// and allocates its working arrays per call; the ordering of fragments is
// fixed (by mass, ties by first particle) so a result never depends on
// anything but the world.
#pragma once

#include <cstddef>

#include "sim/world2d.hpp"

namespace quilm::analysis {

// The all-zero record means there was nothing to analyse.
struct RemnantStats {
    std::size_t cluster_count = 0;  // fragments of positive mass; a lone particle is one
    float largest_fraction = 0;     // of the analysed mass
    float second_fraction = 0;      // 0 with a single fragment
    float bound_fraction = 0;       // 1 - escaped_fraction
    float escaped_fraction = 0;     // matter outside the largest fragment that escapes it
    float peak_ejecta_kms = 0;      // fastest particle outside it, relative to its motion

    friend bool operator==(const RemnantStats&, const RemnantStats&) = default;
};

// Buckets of the analysis's own spatial hash, whatever the particle count.
inline constexpr std::size_t REMNANT_BUCKETS = 65536;

// Link length of the clusters: 1.65 particle spacings, at least this (cm).
inline constexpr float REMNANT_MIN_LINK_CM = 0.1f;

// Detonation products and particles with a non-finite position are left
// out, also of the analysed mass.
RemnantStats analyze_remnant_clusters(const ContinuumWorld& world);

}  // namespace quilm::analysis
