// Grid rebuilds of both worlds: each particle pushed at the front of its
// bucket in index order, so every list runs from the highest index to the
// lowest. Non-finite particles join no list. The 3D rebuild finds the
// buckets on the pool first, then links ranges of buckets at once, each in
// index order. The 2D force pass reads a flattened copy of its grid.
#include "sim/spatial_hash.hpp"

#include <algorithm>
#include <limits>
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

bool grid_links_in_range(const std::vector<std::uint32_t>& heads,
                         const std::vector<std::uint32_t>& next, std::size_t n) {
    const std::uint32_t* h = heads.data();
    const std::uint32_t* x = next.data();
    const std::size_t nh = heads.size();
    return pool::map_reduce(
        std::size_t{0}, nh + next.size(), true,
        [&](std::size_t q) {
            const std::uint32_t j = q < nh ? h[q] : x[q - nh];
            return j == NO_INDEX || j < n;
        },
        [](bool a, bool b) { return a && b; }, 8192);
}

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
    if (n == 0) {
        std::fill(grid_heads.begin(), grid_heads.end(), NO_INDEX);
        return;
    }
    // The bucket of every particle (its three divisions and the hash) on the
    // pool, then the linking, which must keep index order within a bucket.
    std::vector<std::uint32_t>& keys = bucket_scratch();
    keys.resize(n);
    pool::parallel_for(
        0, n,
        [&](std::size_t i) {
            const glm::vec3 p = pos[i];
            keys[i] = all_finite(p) ? bucket_3d(cell_of(p.x, cell_size), cell_of(p.y, cell_size),
                                                cell_of(p.z, cell_size))
                                    : NO_INDEX;
            if (keys[i] == NO_INDEX) grid_next[i] = NO_INDEX;
        },
        2048);
    std::uint32_t* const next = grid_next.data();
    // Each bucket's list depends only on the keys in index order, so the
    // buckets can be split into ranges that link at once, each task
    // scanning every key and linking those of its own range. The split
    // changes no list. Waking the workers costs more than linking a world
    // of under about 100k particles on one thread, so those link in one
    // scan; larger ones take one range per worker.
    constexpr std::size_t PARALLEL_LINK_MIN = 100000;
    const std::size_t ranges =
        n < PARALLEL_LINK_MIN ? 1 : static_cast<std::size_t>(std::max(pool::worker_count(), 1));
    const std::size_t buckets = grid_heads.size();
    const std::size_t span = (buckets + ranges - 1) / ranges;
    pool::for_chunks(buckets, span, [&](std::size_t, std::size_t b0, std::size_t b1) {
        const std::uint32_t* const key = keys.data();
        const std::uint32_t lo = static_cast<std::uint32_t>(b0);
        const std::uint32_t width = static_cast<std::uint32_t>(b1 - b0);
        std::fill(heads + b0, heads + b1, NO_INDEX);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t b = key[i];
            if (b - lo >= width) continue;  // another range's, or in no list
            next[i] = heads[b];
            heads[b] = static_cast<std::uint32_t>(i);
        }
    });
}

void flatten_grid_2d(const ContinuumWorld& w, FlatGrid2D& out) {
    // Buckets in fixed chunks: each chunk measures its lists, the chunks are
    // given their places in order, then each fills its own range, so the
    // layout depends only on the grid.
    constexpr std::size_t CHUNK = 2048;
    constexpr std::size_t CHUNKS = GRID_BUCKETS / CHUNK;
    static_assert(GRID_BUCKETS % CHUNK == 0);
    const std::uint32_t* heads = w.grid_heads.data();
    const std::uint32_t* next = w.grid_next.data();
    out.run.resize(GRID_BUCKETS);
    FlatGrid2D::Run* const run = out.run.data();
    std::size_t chunk_entries[CHUNKS];
    pool::for_chunks(GRID_BUCKETS, CHUNK, [&](std::size_t c, std::size_t b0, std::size_t b1) {
        std::size_t entries = 0;
        for (std::size_t b = b0; b < b1; ++b) {
            std::uint32_t n = 0;
            for (std::uint32_t j = heads[b]; j != NO_INDEX && n < WALK_CAP_2D; j = next[j]) ++n;
            n = (n + FLAT_GROUP - 1) / FLAT_GROUP * FLAT_GROUP;
            run[b].length = n;
            entries += n;
        }
        chunk_entries[c] = entries;
    });
    std::size_t chunk_start[CHUNKS];
    std::size_t total = 0;
    for (std::size_t c = 0; c < CHUNKS; ++c) {
        chunk_start[c] = total;
        total += chunk_entries[c];
    }
    constexpr float NOT_A_POSITION = std::numeric_limits<float>::quiet_NaN();
    out.index.resize(total + 1);
    out.x.resize(total + 1);
    out.y.resize(total + 1);
    out.sentinel = static_cast<std::uint32_t>(total);
    out.index[total] = 0;
    out.x[total] = out.y[total] = NOT_A_POSITION;
    const glm::vec2* pos = w.pos.data();
    pool::for_chunks(GRID_BUCKETS, CHUNK, [&](std::size_t c, std::size_t b0, std::size_t b1) {
        std::size_t e = chunk_start[c];
        for (std::size_t b = b0; b < b1; ++b) {
            run[b].start = static_cast<std::uint32_t>(e);
            const std::size_t end = e + run[b].length;
            std::uint32_t j = heads[b];
            for (std::uint32_t n = 0; j != NO_INDEX && n < WALK_CAP_2D; j = next[j], ++n, ++e) {
                out.index[e] = j;
                out.x[e] = pos[j].x;
                out.y[e] = pos[j].y;
            }
            for (; e < end; ++e) {
                out.index[e] = 0;
                out.x[e] = out.y[e] = NOT_A_POSITION;
            }
        }
    });
}

}  // namespace quilm
