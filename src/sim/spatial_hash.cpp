// Grid rebuilds of both worlds: each particle pushed at the front of its
// bucket in index order, so every list runs from the highest index to the
// lowest. Non-finite particles join no list. Both rebuilds find the buckets
// on the pool first, then link ranges of buckets at once, each in index
// order (link_in_index_order). The 2D force pass reads a flattened copy of
// its grid.
#include "sim/spatial_hash.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"

namespace quilm {

namespace {

// Bucket of each particle of a rebuild, reused so a step does not
// allocate once warm.
std::vector<std::uint32_t>& bucket_scratch() {
    thread_local std::vector<std::uint32_t> keys;
    return keys;
}

// Links particle i at the front of bucket key[i] for every i in index order
// (a key of NO_INDEX joins no list and leaves its link alone). Each
// bucket's list depends only on the keys in index order, so the buckets
// can be split into ranges that link at once, each task scanning every key
// and linking those of its own range; the split changes no list. Waking
// the workers costs more than linking a world of under about 100k
// particles on one thread, so those link in one scan; larger ones take one
// range per worker (more would only repeat the scan).
// The one scan clears the heads on the calling thread, so its own writes to
// them hit its cache, and also lists the buckets it starts in `occupied`
// when given one, saying whether it did. An empty world just clears them.
// Given `count` too (with `occupied`), the one scan also counts each list
// it starts: an add on a line it holds anyway, where measuring the lists
// later follows every link again.
bool link_in_index_order(const std::uint32_t* key, std::size_t n, std::uint32_t* heads,
                         std::size_t buckets, std::uint32_t* next,
                         std::vector<std::uint32_t>* occupied = nullptr,
                         std::uint32_t* count = nullptr) {
    constexpr std::size_t PARALLEL_LINK_MIN = 100000;
    const std::size_t ranges =
        n < PARALLEL_LINK_MIN ? 1
                              : static_cast<std::size_t>(std::clamp(pool::worker_count(), 1, 64));
    if (ranges == 1) {
        std::fill(heads, heads + buckets, NO_INDEX);
        if (occupied) occupied->clear();
        if (!occupied) count = nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t b = key[i];
            if (b >= buckets) continue;  // no list
            const std::uint32_t h = heads[b];
            if (occupied && h == NO_INDEX) {
                occupied->push_back(b);
                if (count) count[b] = 0;
            }
            if (count) ++count[b];
            next[i] = h;
            heads[b] = static_cast<std::uint32_t>(i);
        }
        return occupied != nullptr;
    }
    pool::for_chunks(buckets, (buckets + ranges - 1) / ranges,
                     [&](std::size_t, std::size_t b0, std::size_t b1) {
                         std::fill(heads + b0, heads + b1, NO_INDEX);
                         const std::uint32_t lo = static_cast<std::uint32_t>(b0);
                         const std::uint32_t width = static_cast<std::uint32_t>(b1 - b0);
                         for (std::size_t i = 0; i < n; ++i) {
                             const std::uint32_t b = key[i];
                             if (b - lo >= width) continue;  // another range's, or no list
                             next[i] = heads[b];
                             heads[b] = static_cast<std::uint32_t>(i);
                         }
                     });
    return false;
}

template <class World>
bool link_world_grid(World& w, const std::uint32_t* key, std::vector<std::uint32_t>* occupied,
                     std::uint32_t* count = nullptr) {
    const std::size_t n = w.size();
    w.grid_next.resize(n, NO_INDEX);
    return link_in_index_order(key, n, w.grid_heads.data(), w.grid_heads.size(), w.grid_next.data(),
                               occupied, count);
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

bool link_grid_2d(ContinuumWorld& w, const std::uint32_t* key,
                  std::vector<std::uint32_t>* occupied) {
    return link_world_grid(w, key, occupied);
}

bool link_grid_2d(ContinuumWorld& w, GridTally2D& t) {
    QUILM_INVARIANT(t.key.size() == w.size(), "grid keys not one per particle");
    t.count.resize(w.grid_heads.size());
    return link_world_grid(w, t.key.data(), &t.occupied, t.count.data());
}

void ContinuumWorld::rebuild_spatial_grid() {
    const std::size_t n = size();
    const float inv = 1.0f / cell_size;
    std::vector<std::uint32_t>& keys = bucket_scratch();
    keys.resize(n);
    std::uint32_t* const key = keys.data();
    const glm::vec2* const p = pos.data();
    // A broken particle joins no list, and its next link is left as it was.
    pool::parallel_for(
        0, n, [&](std::size_t i) { key[i] = grid_key_2d(p[i], inv); }, 2048);
    link_grid_2d(*this, key);
}

bool link_grid_3d(ContinuumWorld3D& w, const std::uint32_t* key,
                  std::vector<std::uint32_t>* occupied) {
    return link_world_grid(w, key, occupied);
}

void ContinuumWorld3D::rebuild_spatial_grid() {
    const std::size_t n = size();
    grid_next.resize(n, NO_INDEX);
    // The bucket of every particle (its three divisions and the hash) on the
    // pool, then the linking, which must keep index order within a bucket.
    std::vector<std::uint32_t>& keys = bucket_scratch();
    keys.resize(n);
    pool::parallel_for(
        0, n,
        [&](std::size_t i) {
            keys[i] = grid_key_3d(pos[i], cell_size);
            if (keys[i] == NO_INDEX) grid_next[i] = NO_INDEX;
        },
        2048);
    link_grid_3d(*this, keys.data());
}

namespace {

// Both flattenings: the one that measures the lists (tally null) and the
// one that takes the step linking's tally.
bool flatten_2d(const ContinuumWorld& w, FlatGrid2D& out,
                const std::vector<std::uint32_t>* occupied, const GridTally2D* tally) {
    // Buckets in fixed chunks (of the bucket range, or of the occupied
    // list): each chunk resets the runs it set last time and measures its
    // lists, the chunks are given their places in order, then each sets
    // and fills its own runs, so the layout depends only on the grid (and
    // no run is set while another chunk may still reset it). Measuring
    // follows every link a walk can reach, so it checks each against the
    // arrays before following it. With a tally the lengths are known, so
    // the chunks are measured on the calling thread, which is cheaper than
    // a launch, and the lists are read there too (below); every fill stays
    // inside the runs the lengths give and checks the links it follows.
    constexpr std::size_t CHUNK = FLAT_CHUNK;
    constexpr std::size_t CHUNKS = GRID_BUCKETS / CHUNK;
    static_assert(GRID_BUCKETS % CHUNK == 0);
    if (w.grid_heads.size() != GRID_BUCKETS) return false;
    if (occupied && occupied->size() > GRID_BUCKETS) return false;
    if (tally && tally->count.size() != GRID_BUCKETS) return false;
    const std::uint32_t* heads = w.grid_heads.data();
    const std::uint32_t* next = w.grid_next.data();
    const std::uint32_t bound =
        static_cast<std::uint32_t>(std::min(w.grid_next.size(), w.pos.size()));
    if (out.run.size() != GRID_BUCKETS || out.filled.size() != GRID_BUCKETS ||
        out.filled_count.size() != CHUNKS || out.length.size() != GRID_BUCKETS) {
        out.run.assign(GRID_BUCKETS, FlatGrid2D::Run{0, 0});
        out.filled.assign(GRID_BUCKETS, 0);
        out.filled_count.assign(CHUNKS, 0);
        out.length.assign(GRID_BUCKETS, 0);
    }
    FlatGrid2D::Run* const run = out.run.data();
    std::uint32_t* const filled = out.filled.data();
    std::uint32_t* const filled_count = out.filled_count.data();
    std::uint32_t* const length = out.length.data();
    const std::uint32_t* const listed = occupied ? occupied->data() : nullptr;
    const std::size_t listed_count = occupied ? occupied->size() : 0;
    const std::uint32_t* const counted = tally ? tally->count.data() : nullptr;
    std::size_t chunk_entries[CHUNKS];
    bool chunk_ok[CHUNKS];
    const auto measure_chunk = [&](std::size_t c, std::size_t b0, std::size_t b1) {
        std::uint32_t* const mine = filled + c * CHUNK;
        std::uint32_t* const lengths = length + c * CHUNK;
        for (std::uint32_t q = 0; q < filled_count[c]; ++q) run[mine[q]] = {0, 0};
        std::uint32_t count = 0;
        std::size_t entries = 0;
        bool ok = true;
        auto measure = [&](std::uint32_t b) {
            std::uint32_t n = 0;
            if (counted) {
                n = std::min(counted[b], static_cast<std::uint32_t>(WALK_CAP_2D));
            } else {
                for (std::uint32_t j = heads[b]; j != NO_INDEX && n < WALK_CAP_2D; j = next[j]) {
                    if (j >= bound) {
                        ok = false;
                        break;
                    }
                    ++n;
                }
            }
            n = (n + FLAT_GROUP - 1) / FLAT_GROUP * FLAT_GROUP;
            mine[count] = b;
            lengths[count++] = n;
            entries += n;
        };
        if (listed) {
            // At most CHUNK of the list a chunk, as the list holds at most
            // every bucket.
            for (std::size_t q = c * listed_count / CHUNKS, e = (c + 1) * listed_count / CHUNKS;
                 q < e; ++q)
                if (listed[q] < GRID_BUCKETS && heads[listed[q]] != NO_INDEX) measure(listed[q]);
        } else {
            for (std::size_t b = b0; b < b1; ++b)
                if (heads[b] != NO_INDEX) measure(static_cast<std::uint32_t>(b));
        }
        filled_count[c] = count;
        chunk_entries[c] = entries;
        chunk_ok[c] = ok;
    };
    if (tally) {
        for (std::size_t c = 0; c < CHUNKS; ++c) measure_chunk(c, c * CHUNK, (c + 1) * CHUNK);
    } else {
        pool::for_chunks(GRID_BUCKETS, CHUNK, measure_chunk);
    }
    std::size_t chunk_start[CHUNKS];
    std::size_t total = 0;
    for (std::size_t c = 0; c < CHUNKS; ++c) {
        if (!chunk_ok[c]) return false;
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
    std::uint32_t* const index = out.index.data();
    float* const xs = out.x.data();
    float* const ys = out.y.data();
    // Chunk c's runs set, each list's entries handed to entry(e, j) and its
    // padding to pad(e), every one inside its run and the arrays even for
    // lists that are not the ones the lengths were taken from; false on a
    // link past the arrays.
    const auto fill_chunk = [&](std::size_t c, auto&& entry, auto&& pad) {
        const std::uint32_t* const mine = filled + c * CHUNK;
        const std::uint32_t* const lengths = length + c * CHUNK;
        std::size_t e = chunk_start[c];
        for (std::uint32_t q = 0; q < filled_count[c]; ++q) {
            const std::uint32_t b = mine[q];
            run[b] = {static_cast<std::uint32_t>(e), lengths[q]};
            const std::size_t end = e + lengths[q];
            std::uint32_t j = heads[b];
            for (std::uint32_t n = 0; j != NO_INDEX && n < WALK_CAP_2D && e < end;
                 j = next[j], ++n, ++e) {
                if (j >= bound) return false;
                entry(e, j);
            }
            for (; e < end; ++e) pad(e);
        }
        return true;
    };
    if (tally) {
        // The lists are read on the thread that linked them, which leaves
        // their lines in its cache for the next step's linking (read on
        // other cores, each of them had to be fetched back from there), and
        // the entries' positions are found on the pool. Padding is marked
        // NO_INDEX until then.
        for (std::size_t c = 0; c < CHUNKS; ++c)
            if (!fill_chunk(
                    c, [&](std::size_t e, std::uint32_t j) { index[e] = j; },
                    [&](std::size_t e) { index[e] = NO_INDEX; }))
                return false;
        pool::for_chunks(total, 2048, [&](std::size_t, std::size_t e0, std::size_t e1) {
            for (std::size_t e = e0; e < e1; ++e) {
                const std::uint32_t j = index[e];
                if (j == NO_INDEX) {
                    index[e] = 0;
                    xs[e] = ys[e] = NOT_A_POSITION;
                } else {
                    xs[e] = pos[j].x;
                    ys[e] = pos[j].y;
                }
            }
        });
        return true;
    }
    pool::for_chunks(GRID_BUCKETS, CHUNK, [&](std::size_t c, std::size_t, std::size_t) {
        chunk_ok[c] = fill_chunk(
            c,
            [&](std::size_t e, std::uint32_t j) {
                index[e] = j;
                xs[e] = pos[j].x;
                ys[e] = pos[j].y;
            },
            [&](std::size_t e) {
                index[e] = 0;
                xs[e] = ys[e] = NOT_A_POSITION;
            });
    });
    for (std::size_t c = 0; c < CHUNKS; ++c)
        if (!chunk_ok[c]) return false;
    return true;
}

}  // namespace

bool flatten_grid_2d(const ContinuumWorld& w, FlatGrid2D& out,
                     const std::vector<std::uint32_t>* occupied) {
    return flatten_2d(w, out, occupied, nullptr);
}

bool flatten_grid_2d(const ContinuumWorld& w, FlatGrid2D& out, const GridTally2D& tally) {
    return flatten_2d(w, out, &tally.occupied, &tally);
}

}  // namespace quilm
