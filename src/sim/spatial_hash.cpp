// Grid rebuilds of both worlds: one sequential pass in index order, pushing
// each particle at the front of its bucket, so every list runs from the
// highest index to the lowest. Non-finite particles join no list.
#include "sim/spatial_hash.hpp"

#include <algorithm>

#include "common/vecmath.hpp"

namespace quilm {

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
    std::fill(grid_heads.begin(), grid_heads.end(), NO_INDEX);
    const std::size_t n = size();
    grid_next.resize(n, NO_INDEX);
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p = pos[i];
        if (!all_finite(p)) {
            grid_next[i] = NO_INDEX;
            continue;
        }
        const std::uint32_t b =
            bucket_3d(cell_of(p.x, cell_size), cell_of(p.y, cell_size), cell_of(p.z, cell_size));
        grid_next[i] = grid_heads[b];
        grid_heads[b] = static_cast<std::uint32_t>(i);
    }
}

}  // namespace quilm
