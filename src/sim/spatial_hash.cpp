// Grid rebuilds of both worlds: one sequential pass in index order, pushing
// each particle at the front of its bucket, so every list runs from the
// highest index to the lowest. Non-finite particles join no list. The 3D
// rebuild finds the buckets on the pool first and keeps only the linking
// sequential.
#include "sim/spatial_hash.hpp"

#include <algorithm>
#include <vector>

#include "common/pool.hpp"
#include "common/vecmath.hpp"

namespace quilm {

namespace {

// Bucket of each particle of a 3D rebuild, reused so a step does not
// allocate once warm.
std::vector<std::uint32_t>& bucket_scratch() {
    thread_local std::vector<std::uint32_t> keys;
    return keys;
}

}  // namespace

void ContinuumWorld::rebuild_spatial_grid() {
    std::fill(grid_heads.begin(), grid_heads.end(), NO_INDEX);
    const std::size_t n = size();
    grid_next.resize(n, NO_INDEX);
    if (n == 0) return;
    const float inv = 1.0f / cell_size;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 p = pos[i];
        if (!all_finite(p)) continue;  // its next link is left as it was
        const std::uint32_t b = bucket_2d(static_cast<std::uint32_t>(floor_to_i32(p.x * inv)),
                                          static_cast<std::uint32_t>(floor_to_i32(p.y * inv)));
        grid_next[i] = grid_heads[b];
        grid_heads[b] = static_cast<std::uint32_t>(i);
    }
}

void ContinuumWorld3D::rebuild_spatial_grid() {
    const std::size_t n = size();
    grid_next.resize(n, NO_INDEX);
    std::uint32_t* const heads = grid_heads.data();
    pool::parallel_for(
        0, grid_heads.size(), [&](std::size_t b) { heads[b] = NO_INDEX; }, 8192);
    if (n == 0) return;
    // The bucket of every particle (its three divisions and the hash) on the
    // pool; only the linking, which must run in index order, is sequential.
    std::vector<std::uint32_t>& keys = bucket_scratch();
    keys.resize(n);
    pool::parallel_for(
        0, n,
        [&](std::size_t i) {
            const glm::vec3 p = pos[i];
            keys[i] = all_finite(p) ? bucket_3d(cell_of(p.x, cell_size), cell_of(p.y, cell_size),
                                                cell_of(p.z, cell_size))
                                    : NO_INDEX;
        },
        2048);
    std::uint32_t* const next = grid_next.data();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t b = keys[i];
        if (b == NO_INDEX) {
            next[i] = NO_INDEX;
            continue;
        }
        next[i] = heads[b];
        heads[b] = static_cast<std::uint32_t>(i);
    }
}

}  // namespace quilm
