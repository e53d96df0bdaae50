// Neighbour search of both worlds: cells of edge `cell_size` (the kernel
// support, so every neighbour lies in the 3x3 or 3x3x3 block around a
// particle's cell), hashed into 131072 buckets of singly linked particle
// lists. Cells are never stored, only buckets, so distinct cells may share a
// bucket and every walk filters by distance. Per-bucket caps bound the cost
// of a walk when matter piles up in one cell.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <glm/geometric.hpp>

#include "common/numeric.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

inline constexpr unsigned WALK_CAP_2D = 512;
inline constexpr unsigned WALK_CAP_3D = 384;

// Cell coordinates enter the hashes as the bit patterns of signed 32-bit
// values; all arithmetic wraps.
constexpr std::uint32_t bucket_2d(std::uint32_t cx, std::uint32_t cy) {
    const std::uint32_t a = cx * 0x9E3779B1u;
    const std::uint32_t h = (cy * 0x85EBCA77u + ((a << 6) | (a >> 2)) + 0xC2B2AE3Du) ^ a;
    return h & static_cast<std::uint32_t>(GRID_MASK);
}

constexpr std::uint32_t bucket_3d(std::uint32_t ix, std::uint32_t iy, std::uint32_t iz) {
    const std::uint32_t a = ix * 0x9E3779B1u;
    const std::uint32_t h1 = ((a << 6) + (a >> 2) + iy * 0x85EBCA77u + 0x27D4EB2Fu) ^ a;
    const std::uint32_t h2 = ((h1 << 5) + (h1 >> 3) + iz * 0xC2B2AE3Du + 0x165667B1u) ^ h1;
    return h2 & static_cast<std::uint32_t>(GRID_MASK);
}

// Cell coordinate of a position component by division (the force passes'
// rule). The 2D rebuild multiplies by a reciprocal instead; the two can
// differ within an ulp of a cell boundary, which the 3x3 walk absorbs.
inline std::uint32_t cell_of(float p, float cell_size) {
    return static_cast<std::uint32_t>(floor_to_i32(p / cell_size));
}

// Bucket b is among the first k entries of a neighbourhood's bucket list.
// Two cells of one neighbourhood can hash to the same bucket; walking it
// twice would count its particles twice from one side only and break the
// pair symmetry that momentum conservation rests on.
template <std::size_t N>
constexpr bool bucket_seen(const std::uint32_t (&buckets)[N], std::size_t k, std::uint32_t b) {
    for (std::size_t m = 0; m < k; ++m)
        if (buckets[m] == b) return true;
    return false;
}

// Walks each distinct bucket of a neighbourhood up to the cap, filtering by
// index and distance.
template <class Vec, std::size_t N, class F>
void walk_buckets(const std::uint32_t (&buckets)[N], unsigned cap, const std::uint32_t* heads,
                  const std::uint32_t* next, const Vec* pos, std::size_t i, float r2max, F& visit) {
    const Vec pi = pos[i];
    for (std::size_t k = 0; k < N; ++k) {
        if (bucket_seen(buckets, k, buckets[k])) continue;
        std::uint32_t j = heads[buckets[k]];
        for (unsigned seen = 0; j != NO_INDEX && seen < cap; ++seen, j = next[j]) {
            if (j == i) continue;
            const Vec d = pi - pos[j];
            float r2 = d.x * d.x + d.y * d.y;
            if constexpr (Vec::length() == 3) r2 += d.z * d.z;
            if (!(r2 < r2max) || r2 < 1e-10f) continue;
            visit(j, d, r2);
        }
    }
}

// visit(j, x_ij, r2) for every candidate neighbour j of particle i within
// the support radius (x_ij = pos_i - pos_j, 1e-10 <= r2 < R^2), each bucket
// of the neighbourhood walked once, up to the bucket cap. Cells are visited
// with the last axis outermost.
template <class F>
void for_each_neighbor_2d(const ContinuumWorld& w, std::size_t i, F&& visit) {
    const glm::vec2 pi = w.pos[i];
    const std::uint32_t cx = cell_of(pi.x, w.cell_size), cy = cell_of(pi.y, w.cell_size);
    std::uint32_t buckets[9];
    std::size_t k = 0;
    for (std::uint32_t oy = -1u; oy != 2u; ++oy)
        for (std::uint32_t ox = -1u; ox != 2u; ++ox) buckets[k++] = bucket_2d(cx + ox, cy + oy);
    walk_buckets(buckets, WALK_CAP_2D, w.grid_heads.data(), w.grid_next.data(), w.pos.data(), i,
                 w.support_radius * w.support_radius, visit);
}

template <class F>
void for_each_neighbor_3d(const ContinuumWorld3D& w, std::size_t i, F&& visit) {
    const glm::vec3 pi = w.pos[i];
    const std::uint32_t cx = cell_of(pi.x, w.cell_size), cy = cell_of(pi.y, w.cell_size),
                        cz = cell_of(pi.z, w.cell_size);
    std::uint32_t buckets[27];
    std::size_t k = 0;
    for (std::uint32_t oz = -1u; oz != 2u; ++oz)
        for (std::uint32_t oy = -1u; oy != 2u; ++oy)
            for (std::uint32_t ox = -1u; ox != 2u; ++ox)
                buckets[k++] = bucket_3d(cx + ox, cy + oy, cz + oz);
    walk_buckets(buckets, WALK_CAP_3D, w.grid_heads.data(), w.grid_next.data(), w.pos.data(), i,
                 w.support_radius * w.support_radius, visit);
}

// A resumable walk of one particle's neighbourhood with the same order,
// caps and filters as for_each_neighbor_*: fill() hands out the next
// candidates in batches, so a pass can run its square roots and divisions
// over a whole batch before the pair terms.
template <class World, class Vec, std::size_t N, unsigned CAP>
struct NeighborCursor {
    const std::uint32_t* heads;
    const std::uint32_t* next;
    const Vec* pos;
    std::size_t i;
    Vec pi;
    float r2max;
    std::uint32_t buckets[N];
    std::size_t k = 0;
    std::uint32_t j = NO_INDEX;
    unsigned seen = 0;
    bool in_bucket = false;

    // Writes up to `max` candidates; 0 once the walk is done.
    std::size_t fill(std::uint32_t* js, Vec* xs, float* r2s, std::size_t max) {
        std::size_t c = 0;
        while (k < N) {
            if (!in_bucket) {
                if (bucket_seen(buckets, k, buckets[k])) {
                    ++k;
                    continue;
                }
                j = heads[buckets[k]];
                seen = 0;
                in_bucket = true;
            }
            while (j != NO_INDEX && seen < CAP) {
                const std::uint32_t cand = j;
                j = next[j];
                ++seen;
                if (cand == i) continue;
                const Vec d = pi - pos[cand];
                float r2 = d.x * d.x + d.y * d.y;
                if constexpr (Vec::length() == 3) r2 += d.z * d.z;
                if (!(r2 < r2max) || r2 < 1e-10f) continue;
                js[c] = cand;
                xs[c] = d;
                r2s[c] = r2;
                if (++c == max) return c;
            }
            in_bucket = false;
            ++k;
        }
        return c;
    }
};

using NeighborCursor2D = NeighborCursor<ContinuumWorld, glm::vec2, 9, WALK_CAP_2D>;
using NeighborCursor3D = NeighborCursor<ContinuumWorld3D, glm::vec3, 27, WALK_CAP_3D>;

inline NeighborCursor2D neighbor_cursor_2d(const ContinuumWorld& w, std::size_t i) {
    NeighborCursor2D c{w.grid_heads.data(),
                       w.grid_next.data(),
                       w.pos.data(),
                       i,
                       w.pos[i],
                       w.support_radius * w.support_radius,
                       {}};
    const std::uint32_t cx = cell_of(c.pi.x, w.cell_size), cy = cell_of(c.pi.y, w.cell_size);
    std::size_t k = 0;
    for (std::uint32_t oy = -1u; oy != 2u; ++oy)
        for (std::uint32_t ox = -1u; ox != 2u; ++ox) c.buckets[k++] = bucket_2d(cx + ox, cy + oy);
    return c;
}

inline NeighborCursor3D neighbor_cursor_3d(const ContinuumWorld3D& w, std::size_t i) {
    NeighborCursor3D c{w.grid_heads.data(),
                       w.grid_next.data(),
                       w.pos.data(),
                       i,
                       w.pos[i],
                       w.support_radius * w.support_radius,
                       {}};
    const std::uint32_t cx = cell_of(c.pi.x, w.cell_size), cy = cell_of(c.pi.y, w.cell_size),
                        cz = cell_of(c.pi.z, w.cell_size);
    std::size_t k = 0;
    for (std::uint32_t oz = -1u; oz != 2u; ++oz)
        for (std::uint32_t oy = -1u; oy != 2u; ++oy)
            for (std::uint32_t ox = -1u; ox != 2u; ++ox)
                c.buckets[k++] = bucket_3d(cx + ox, cy + oy, cz + oz);
    return c;
}

}  // namespace quilm
