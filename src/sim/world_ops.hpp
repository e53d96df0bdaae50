// Operations the 2D and 3D worlds share in form: handing out body ids and
// order-keeping removal over a set of parallel arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {

// Hands out the id at `next` (1..65535, wrapping to 1, never 0) and advances
// `next`. Ids still carried by live particles are skipped, so after a wrap a
// new body can never merge with an old one that survived. Only when every
// id is taken does an id repeat.
std::uint16_t take_body_id(std::uint16_t& next, std::span<const std::uint16_t> live_ids);

// Map from old to new index for the keep flags, NO_INDEX for dropped
// particles; also gives the number of survivors.
std::vector<std::uint32_t> keep_map(std::span<const std::uint8_t> keep, std::size_t& kept);

// Moves the kept elements of v (the first keep.size() entries) to the front
// in order and truncates v to `kept`.
template <class T>
void compact_kept(std::vector<T>& v, std::span<const std::uint8_t> keep, std::size_t kept) {
    QUILM_INVARIANT(v.size() >= keep.size(), "array shorter than the keep flags");
    std::size_t j = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) continue;
        if (i != j) v[j] = v[i];
        ++j;
    }
    v.resize(kept);
}

// Recomputes a world's melted, reacted and fractured counts: molten matter
// counts whatever its status; products count as reacted, never fractured.
template <class World>
void recount_status_counts(World& w) {
    const StatusCounts c = pool::map_reduce(
        0, w.size(), StatusCounts{},
        [&](std::size_t i) {
            StatusCounts k;
            k.melted = w.temperature[i] >= material_props(w.material[i]).melt_temperature;
            if (w.status[i] == status_code(ParticleStatus::Reacted)) {
                k.reacted = 1;
            } else {
                k.fractured = w.damage[i] >= FRACTURE_DAMAGE;
            }
            return k;
        },
        [](StatusCounts a, StatusCounts b) { return a + b; },
        4096);
    w.melted_count = c.melted;
    w.reacted_count = c.reacted;
    w.fractured_count = c.fractured;
}

// Grows v to n entries filled with `fill`; a longer v is left alone.
template <class T>
void grow_to(std::vector<T>& v, std::size_t n, const T& fill) {
    if (v.size() < n) v.resize(n, fill);
}

}  // namespace quilm
