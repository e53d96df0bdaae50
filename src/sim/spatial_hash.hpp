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
#include <vector>

#include <glm/geometric.hpp>

#include "common/numeric.hpp"
#include "common/vecmath.hpp"
#include "sim/lanes4.hpp"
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

// Bucket of a 2D position under the rebuild's rule (cells 1/inv wide, by
// the reciprocal); NO_INDEX for a broken position, which joins no list.
inline std::uint32_t grid_key_2d(glm::vec2 p, float inv) {
    return all_finite(p) ? bucket_2d(static_cast<std::uint32_t>(floor_to_i32(p.x * inv)),
                                     static_cast<std::uint32_t>(floor_to_i32(p.y * inv)))
                         : NO_INDEX;
}

// The second half of the 2D rebuild: links every particle into its bucket
// key[i] (grid_key_2d of its position), in index order. Lets a pass that
// already runs over the particles find the keys itself and spare the
// rebuild its own launch. Given `occupied`, it also lists there
// every bucket whose list it started (in no particular order) and returns
// true, or returns false with the list unset where it links on several
// threads; a pass that reads only those buckets' lists need not scan the
// many empty ones.
bool link_grid_2d(ContinuumWorld& w, const std::uint32_t* key,
                  std::vector<std::uint32_t>* occupied = nullptr);

// What the linking of a step tells the flattening that follows it, so the
// flattening need not measure the lists: the buckets it started (in the
// order it started them) and the length of each of their lists. The keys it
// linked by (the caller's, one per particle) are kept here too, so a warm
// step does not allocate. Valid while the lists are that linking's.
struct GridTally2D {
    std::vector<std::uint32_t> key;       // per particle
    std::vector<std::uint32_t> occupied;  // buckets started
    std::vector<std::uint32_t> count;     // per bucket (listed ones only)
};

// link_grid_2d by tally.key, tallying as it links. False, with the tally
// unusable, where it links on several threads.
bool link_grid_2d(ContinuumWorld& w, GridTally2D& tally);

// Bucket of a 3D position under the rebuild's rule; NO_INDEX for a broken
// position, which joins no list.
inline std::uint32_t grid_key_3d(glm::vec3 p, float cell_size) {
    return all_finite(p) ? bucket_3d(cell_of(p.x, cell_size), cell_of(p.y, cell_size),
                                     cell_of(p.z, cell_size))
                         : NO_INDEX;
}

// The second half of the 3D rebuild, as link_grid_2d is of the 2D one. A
// particle in no list (key NO_INDEX) must have its next link set to
// NO_INDEX by the caller, as the rebuild does.
bool link_grid_3d(ContinuumWorld3D& w, const std::uint32_t* key,
                  std::vector<std::uint32_t>* occupied = nullptr);

// Every head and next link of a grid names a particle below n or ends its
// list. A grid left stale by a removal still links past the arrays, and the
// walks follow links unchecked, so a pass checks all of them once, on the
// pool, before it walks.
bool grid_links_in_range(const std::vector<std::uint32_t>& heads,
                         const std::vector<std::uint32_t>& next, std::size_t n);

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

// The buckets of the block of cells around a cell, the last axis outermost;
// a bucket can repeat when two cells of the block share it.
inline void block_buckets_2d(std::uint32_t cx, std::uint32_t cy, std::uint32_t (&out)[9]) {
    std::size_t k = 0;
    for (std::uint32_t oy = -1u; oy != 2u; ++oy)
        for (std::uint32_t ox = -1u; ox != 2u; ++ox) out[k++] = bucket_2d(cx + ox, cy + oy);
}
inline void block_buckets_3d(std::uint32_t cx, std::uint32_t cy, std::uint32_t cz,
                             std::uint32_t (&out)[27]) {
    std::size_t k = 0;
    for (std::uint32_t oz = -1u; oz != 2u; ++oz)
        for (std::uint32_t oy = -1u; oy != 2u; ++oy)
            for (std::uint32_t ox = -1u; ox != 2u; ++ox)
                out[k++] = bucket_3d(cx + ox, cy + oy, cz + oz);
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
    block_buckets_2d(cx, cy, buckets);
    walk_buckets(buckets, WALK_CAP_2D, w.grid_heads.data(), w.grid_next.data(), w.pos.data(), i,
                 w.support_radius * w.support_radius, visit);
}

template <class F>
void for_each_neighbor_3d(const ContinuumWorld3D& w, std::size_t i, F&& visit) {
    const glm::vec3 pi = w.pos[i];
    const std::uint32_t cx = cell_of(pi.x, w.cell_size), cy = cell_of(pi.y, w.cell_size),
                        cz = cell_of(pi.z, w.cell_size);
    std::uint32_t buckets[27];
    block_buckets_3d(cx, cy, cz, buckets);
    walk_buckets(buckets, WALK_CAP_3D, w.grid_heads.data(), w.grid_next.data(), w.pos.data(), i,
                 w.support_radius * w.support_radius, visit);
}

// The bucket lists of a 2D grid laid out flat for a pass that walks every
// particle's neighbourhood: the entries of each list that a walk can reach
// (the first WALK_CAP_2D), in list order, one list after the other, with
// the position of each entry copied beside its index. Each list is padded
// to a whole number of groups of FLAT_GROUP entries with entries at a
// position that is not a number, which no distance test keeps. A walk then
// reads contiguous memory instead of chasing links, tests a group of
// distances at once, and never waits on the previous link. Valid as long as
// the grid and the positions it was built from.
inline constexpr std::size_t FLAT_GROUP = 4;

inline constexpr std::size_t FLAT_CHUNK = 2048;

struct FlatGrid2D {
    struct Run {
        std::uint32_t start;   // first entry
        std::uint32_t length;  // entries with the padding
    };
    std::vector<Run> run;              // per bucket; {0, 0} for an empty one
    std::vector<std::uint32_t> index;  // per entry: the particle
    std::vector<float> x, y;           // per entry: its position
    // An entry past every list, like the padding (particle 0, at a position
    // that is not a number), for a walker to fill spare slots with.
    std::uint32_t sentinel = 0;
    // The buckets whose runs are set, by chunk: chunk c lists its own in
    // filled[c * FLAT_CHUNK ...], filled_count[c] of them, with the length
    // of each run at the same place in `length`. The next flattening resets
    // only these, so neither it nor the fill touch the runs of the many
    // empty buckets.
    std::vector<std::uint32_t> filled;
    std::vector<std::uint32_t> filled_count;
    std::vector<std::uint32_t> length;
};

// Flattens the grid of `w` into `out` (reusing its storage), on the pool.
// Every link a walk can reach (the heads, and the next links up to the cap)
// is checked against the particle arrays before it is followed; false, with
// `out` unusable, when one names no particle, as a grid left stale by a
// removal does. Links that no walk reaches are not read. Given the
// buckets the grid's linking started (link_grid_2d), it reads only their
// lists; every other bucket must then be empty.
bool flatten_grid_2d(const ContinuumWorld& w, FlatGrid2D& out,
                     const std::vector<std::uint32_t>* occupied = nullptr);

// The same layout from the tally of the linking that built the grid
// (link_grid_2d above): the lengths are the counted ones, so the lists are
// measured on the calling thread without following them, and only the fill
// takes a launch. False for a tally that does not fit the world.
bool flatten_grid_2d(const ContinuumWorld& w, FlatGrid2D& out, const GridTally2D& tally);

// The non-empty runs of the distinct buckets of a cell's block, in walk
// order, kept for the next particle: neighbours in index order often share
// a cell, and then share its block. Valid for one flattened grid only: a
// walker keeps one per pass (or per chunk of a pass).
struct FlatBlock2D {
    std::uint32_t cx = 0, cy = 0;
    bool valid = false;
    std::uint32_t count = 0;
    FlatGrid2D::Run runs[9];
};

inline const FlatBlock2D& block_runs_2d(const FlatGrid2D& g, std::uint32_t cx, std::uint32_t cy,
                                        FlatBlock2D& blk) {
    if (blk.valid && blk.cx == cx && blk.cy == cy) return blk;
    std::uint32_t buckets[9];
    block_buckets_2d(cx, cy, buckets);
    blk.count = 0;
    for (std::size_t b = 0; b < 9; ++b) {
        if (bucket_seen(buckets, b, buckets[b])) continue;
        const FlatGrid2D::Run run = g.run[buckets[b]];
        if (run.length != 0) blk.runs[blk.count++] = run;
    }
    blk.cx = cx;
    blk.cy = cy;
    blk.valid = true;
    return blk;
}

// The walk of for_each_neighbor_2d over a flattened grid of `w`, handing the
// neighbours out in batches for a pass that computes its pair terms batch
// by batch: it writes the entry (in `g`) of every neighbour into the next
// slot of `entries`, and calls flush(Batch) whenever `Batch` slots are full
// and flush(count) once more for a partial last batch; flush owns the first
// `Batch` slots until it returns. The distances of a group of FLAT_GROUP
// entries are tested at once, and the kept ones are placed by a table look-
// up instead of a branch on each outcome, which the neighbourhood of a
// particle in a solid makes unpredictable. i itself needs no test of its
// own: its r2 is 0, or NaN for a position that is not finite, and the
// filter drops both. `entries` needs Batch + FLAT_GROUP - 1 slots. Same
// candidates, order, caps and filters as for_each_neighbor_2d.
// Always inlined, so the force pass's entry points compile it for their
// own instruction sets. `blk` carries the block of the last particle walked
// over `g` (a fresh one for a first walk).
template <std::size_t Batch, class F>
[[gnu::always_inline]] inline void walk_neighbor_batches_2d(const ContinuumWorld& w,
                                                            const FlatGrid2D& g, std::size_t i,
                                                            std::uint32_t* entries, F&& flush,
                                                            FlatBlock2D& blk) {
    const glm::vec2 pi = w.pos[i];
    const std::uint32_t cx = cell_of(pi.x, w.cell_size), cy = cell_of(pi.y, w.cell_size);
    const FlatBlock2D& block = block_runs_2d(g, cx, cy, blk);
    const float r2max = w.support_radius * w.support_radius;
    const float* const gx = g.x.data();
    const float* const gy = g.y.data();
    std::size_t c = 0;
    for (std::uint32_t b = 0; b < block.count; ++b) {
        const FlatGrid2D::Run run = block.runs[b];
        const std::size_t first = run.start, last = first + run.length;
        for (std::size_t e = first; e < last; e += FLAT_GROUP) {
            using namespace lanes4;
            static_assert(FLAT_GROUP == 4);
            const V4 dx = splat(pi.x) - loadu(gx + e), dy = splat(pi.y) - loadu(gy + e);
            const V4 r2 = dx * dx + dy * dy;
            // The kept entries of the group go to the next slots in order;
            // the slots after them get copies that the next group overwrites.
            const unsigned kept =
                static_cast<unsigned>(lane_bits((r2 < splat(r2max)) & (r2 >= splat(1e-10f))));
            const unsigned order = LANES_IN_ORDER[kept];
            const std::uint32_t e0 = static_cast<std::uint32_t>(e);
            entries[c] = e0 + (order & 3u);
            entries[c + 1] = e0 + (order >> 2 & 3u);
            entries[c + 2] = e0 + (order >> 4 & 3u);
            entries[c + 3] = e0 + (order >> 6);
            c += LANES_SET[kept];
            if (c >= Batch) {
                flush(Batch);
                // The kept candidates past the batch open the next one.
                for (std::size_t m = 0; m < FLAT_GROUP - 1; ++m) entries[m] = entries[Batch + m];
                c -= Batch;
            }
        }
    }
    if (c > 0) flush(c);
}

template <std::size_t Batch, class F>
void walk_neighbor_batches_2d(const ContinuumWorld& w, const FlatGrid2D& g, std::size_t i,
                              std::uint32_t* entries, F&& flush) {
    FlatBlock2D blk;
    walk_neighbor_batches_2d<Batch>(w, g, i, entries, flush, blk);
}

}  // namespace quilm
