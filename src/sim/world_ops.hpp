// Operations the 2D and 3D worlds share in form: handing out body ids and
// order-keeping removal over a set of parallel arrays, the neighbour grid
// and the contact scratch.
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

// Grows v to n entries filled with `fill`; a longer v is left alone.
template <class T>
void grow_to(std::vector<T>& v, std::size_t n, const T& fill) {
    if (v.size() < n) v.resize(n, fill);
}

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

// Carries a bucket grid across an order-keeping removal, so the grid stays
// walkable without a rebuild: every list keeps its surviving particles in
// their order under their new indices, and the removed ones are spliced
// out. `next` holds at least keep.size() links and is shortened to `kept`;
// `map` is keep_map of the same flags.
void compact_grid_links(std::vector<std::uint32_t>& heads, std::vector<std::uint32_t>& next,
                        std::span<const std::uint8_t> keep, std::span<const std::uint32_t> map,
                        std::size_t kept);

// The contact scratch across the same removal: each survivor keeps its
// record at its new index, pairs name their partner's new index, and pairs
// with a removed partner are dropped.
template <class Links>
void compact_contact_links(std::vector<Links>& links, std::span<const std::uint8_t> keep,
                           std::span<const std::uint32_t> map, std::size_t kept) {
    grow_to(links, keep.size(), Links{});
    compact_kept(links, keep, kept);
    for (Links& l : links) {
        std::uint32_t c = 0;
        for (std::uint32_t k = 0; k < l.count; ++k) {
            const std::uint32_t j = l.j[k] < map.size() ? map[l.j[k]] : NO_INDEX;
            if (j == NO_INDEX) continue;
            l.j[c] = j;
            l.rate[c] = l.rate[k];
            l.e[c] = l.e[k];
            ++c;
        }
        l.count = c;
    }
}

// Deletes every particle of `w` whose keep flag is 0 in one order-keeping
// pass: all per-particle arrays, the gravity accelerations, the step and
// contact scratch and the grid links, so every list the world holds keeps
// one entry per particle and the grid still finds exactly the survivors.
// Returns the new index of each old particle (NO_INDEX if removed); with
// nothing removed the world is left untouched.
template <class World>
std::vector<std::uint32_t> compact_world(World& w, std::span<const std::uint8_t> keep) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(keep.size() == n, "one keep flag per particle");
    std::size_t kept = 0;
    std::vector<std::uint32_t> map = keep_map(keep, kept);
    if (kept == n) return map;
    using Vec = typename decltype(w.pos)::value_type;
    grow_to(w.grav_acc, n, Vec(0.0f));
    grow_to(w.step_out, n, typename decltype(w.step_out)::value_type{});
    grow_to(w.grid_next, n, NO_INDEX);
    w.for_each_particle_array([&](auto& a) { compact_kept(a, keep, kept); });
    compact_kept(w.step_out, keep, kept);
    compact_contact_links(w.contact_links, keep, map, kept);
    compact_grid_links(w.grid_heads, w.grid_next, keep, map, kept);
    w.recount_status();
    w.mark_host_changed();
    return map;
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
        [](StatusCounts a, StatusCounts b) { return a + b; }, 4096);
    w.melted_count = c.melted;
    w.reacted_count = c.reacted;
    w.fractured_count = c.fractured;
}

}  // namespace quilm
