// The neighbour grid: bucket values, list order, cell rules at boundaries
// and extremes, skipped broken particles and the per-bucket walk cap; and
// the flattened grid, whose batched walk must meet the same neighbours in
// the same order.
#include "sim/spatial_hash.hpp"

#include "common/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "common/pool.hpp"

namespace quilm {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const MaterialId RHA{mat::RHA};

TEST(SpatialHash, KnownBuckets) {
    EXPECT_EQ(bucket_2d(0, 0), 0x0AE3Du);
    EXPECT_EQ(bucket_2d(1, 0), 0x1D518u);
    EXPECT_EQ(bucket_3d(0, 0, 0), 0x081D9u);
    static_assert(bucket_2d(0xFFFFFFFFu, 0x7FFFFFFFu) < GRID_BUCKETS);
}

TEST(SpatialHash, CellRuleAtBoundariesAndExtremes) {
    EXPECT_EQ(static_cast<std::int32_t>(cell_of(-0.0001f, 1.0f)), -1);
    EXPECT_EQ(static_cast<std::int32_t>(cell_of(0.0f, 1.0f)), 0);
    EXPECT_EQ(static_cast<std::int32_t>(cell_of(1e30f, 1.0f)), 2147483647);
    EXPECT_EQ(static_cast<std::int32_t>(cell_of(-1e30f, 1.0f)), -2147483647 - 1);
    EXPECT_EQ(cell_of(NaN, 1.0f), 0u);
}

TEST(SpatialHash, Rebuild2DListsRunHighToLowAndSkipBrokenParticles) {
    ContinuumWorld w(1.0f / 2.7f);  // cell size 1
    ASSERT_FLOAT_EQ(w.cell_size, 1.0f);
    w.rebuild_spatial_grid();
    EXPECT_TRUE(w.grid_next.empty());
    EXPECT_TRUE(std::all_of(w.grid_heads.begin(), w.grid_heads.end(),
                            [](auto h) { return h == NO_INDEX; }));

    for (int i = 0; i < 3; ++i) w.push_particle({0.1f + 0.2f * float(i), 0.5f}, {0, 0}, RHA, 1);
    w.push_particle({NaN, 0.5f}, {0, 0}, RHA, 1);
    w.push_particle({-0.0001f, 0.5f}, {0, 0}, RHA, 1);
    w.grid_next.assign(4, 77);  // stale link of the broken particle must survive
    w.rebuild_spatial_grid();
    ASSERT_EQ(w.grid_next.size(), 5u);
    const std::uint32_t b = bucket_2d(0, 0);
    EXPECT_EQ(w.grid_heads[b], 2u);
    EXPECT_EQ(w.grid_next[2], 1u);
    EXPECT_EQ(w.grid_next[1], 0u);
    EXPECT_EQ(w.grid_next[0], NO_INDEX);
    EXPECT_EQ(w.grid_next[3], 77u);  // in no list, link left as it was
    EXPECT_EQ(w.grid_heads[bucket_2d(static_cast<std::uint32_t>(-1), 0)], 4u);
}

TEST(SpatialHash, Rebuild2DLinksInIndexOrderOnAnyWorkerCount) {
    // The rebuild links on the pool; every worker count must give the lists
    // of one pass in index order, pushing each particle at its list's front.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    ContinuumWorld w(0.35f);
    for (int i = 0; i < 20000; ++i) w.push_particle({u(rng), u(rng)}, {0, 0}, RHA, 1);
    for (int i = 0; i < 600; ++i) w.push_particle({3.0f, 3.0f}, {0, 0}, RHA, 1);  // one pile
    w.push_particle({NaN, 1.0f}, {0, 0}, RHA, 1);
    w.push_particle({1e30f, -1e30f}, {0, 0}, RHA, 1);
    const std::size_t n = w.size();
    std::vector<std::uint32_t> heads(GRID_BUCKETS, NO_INDEX), next(n, 99);
    const float inv = 1.0f / w.cell_size;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 p = w.pos[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const std::uint32_t b = bucket_2d(static_cast<std::uint32_t>(floor_to_i32(p.x * inv)),
                                          static_cast<std::uint32_t>(floor_to_i32(p.y * inv)));
        next[i] = heads[b];
        heads[b] = static_cast<std::uint32_t>(i);
    }
    for (int workers : {1, 2, 3, 8}) {
        w.grid_next.assign(n, 99);  // the broken particle's link must survive
        std::fill(w.grid_heads.begin(), w.grid_heads.end(), 12345u);
        pool::run_with_workers(workers, [&] { w.rebuild_spatial_grid(); });
        EXPECT_TRUE(w.grid_heads == heads) << workers << " workers";
        EXPECT_TRUE(w.grid_next == next) << workers << " workers";
    }
}

TEST(SpatialHash, Rebuild3DMarksBrokenParticles) {
    ContinuumWorld3D w(0.4f);  // cell size 1
    w.push_particle({0.5f, 0.5f, 0.5f}, {0, 0, 0}, RHA, 1, 293.0f);
    w.push_particle({0.5f, NaN, 0.5f}, {0, 0, 0}, RHA, 1, 293.0f);
    w.grid_next.assign(2, 77);
    w.rebuild_spatial_grid();
    EXPECT_EQ(w.grid_heads[bucket_3d(0, 0, 0)], 0u);
    EXPECT_EQ(w.grid_next[1], NO_INDEX);
}

TEST(SpatialHash, Rebuild3DLinksEveryListInIndexOrderOnAnyWorkerCount) {
    // The rebuild links ranges of buckets at once; every list must still be
    // the one pushing the particles in index order gives, whatever the
    // split: a dense block (long lists), a sparse cloud (buckets shared by
    // distant cells) and broken particles, over 100k in all so that large
    // worlds' split into one range per worker is taken too.
    ContinuumWorld3D w(0.4f);
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                w.push_particle({0.4f * float(x), 0.4f * float(y), 0.4f * float(z)}, {0, 0, 0}, RHA,
                                1, 293.0f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
    for (int i = 0; i < 110000; ++i)
        w.push_particle({u(rng), u(rng), u(rng)}, {0, 0, 0}, RHA, 2, 293.0f);
    for (std::size_t i = 3; i < w.size(); i += 997) w.pos[i].x = NaN;
    std::vector<std::uint32_t> heads(GRID_BUCKETS, NO_INDEX), next(w.size(), NO_INDEX);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const glm::vec3 p = w.pos[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const std::uint32_t b = bucket_3d(cell_of(p.x, w.cell_size), cell_of(p.y, w.cell_size),
                                          cell_of(p.z, w.cell_size));
        next[i] = heads[b];
        heads[b] = static_cast<std::uint32_t>(i);
    }
    for (int workers : {1, 3, 8}) {
        w.grid_next.assign(w.size(), 77);
        pool::run_with_workers(workers, [&] { w.rebuild_spatial_grid(); });
        EXPECT_TRUE(w.grid_heads == heads) << workers << " workers";
        EXPECT_TRUE(w.grid_next == next) << workers << " workers";
    }
    ASSERT_GT(w.size(), 100000u);
}

// Brute force over all pairs against the grid walk on a random cloud.
template <class World, class Walk>
void expect_walk_matches_brute_force(World& w, Walk walk) {
    w.rebuild_spatial_grid();
    const float r2max = w.support_radius * w.support_radius;
    for (std::size_t i = 0; i < w.size(); i += 7) {
        std::multiset<std::uint32_t> got;
        walk(w, i, [&](std::uint32_t j, auto, float) { got.insert(j); });
        std::set<std::uint32_t> unique(got.begin(), got.end());
        std::set<std::uint32_t> want;
        for (std::size_t j = 0; j < w.size(); ++j) {
            auto d = w.pos[i] - w.pos[j];
            const float r2 = glm::dot(d, d);
            if (j != i && r2 < r2max && r2 >= 1e-10f) want.insert(static_cast<std::uint32_t>(j));
        }
        EXPECT_EQ(unique, want) << "particle " << i;
        EXPECT_EQ(got.size(), unique.size()) << "particle " << i << " saw a neighbour twice";
    }
}

TEST(SpatialHash, WalksFindExactlyTheNeighboursInReach) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-6.0f, 6.0f);
    ContinuumWorld w2(0.3f);
    ContinuumWorld3D w3(0.3f);
    for (int i = 0; i < 2000; ++i) {
        w2.push_particle({u(rng), u(rng)}, {0, 0}, RHA, 1);
        w3.push_particle({u(rng), u(rng), u(rng) * 0.3f}, {0, 0, 0}, RHA, 1, 293.0f);
    }
    expect_walk_matches_brute_force(
        w2, [](auto& w, std::size_t i, auto f) { for_each_neighbor_2d(w, i, f); });
    expect_walk_matches_brute_force(
        w3, [](auto& w, std::size_t i, auto f) { for_each_neighbor_3d(w, i, f); });
}

TEST(SpatialHash, WalkSeesAtMost512EntriesOfABucket) {
    ContinuumWorld w(1.0f);
    // 600 particles in one cell: the walk of one sees only the list's first
    // 512 entries, which are the highest indices.
    for (int i = 0; i < 600; ++i) w.push_particle({0.1f + 0.001f * float(i), 0.1f}, {0, 0}, RHA, 1);
    w.rebuild_spatial_grid();
    std::set<std::uint32_t> seen;
    for_each_neighbor_2d(w, 0, [&](std::uint32_t j, glm::vec2, float) { seen.insert(j); });
    EXPECT_EQ(seen.size(), 512u);
    EXPECT_EQ(*seen.begin(), 600u - 512u);
    EXPECT_EQ(*seen.rbegin(), 599u);
}

TEST(SpatialHash, ABucketSharedByTwoCellsIsWalkedOnce) {
    // Around cell (135, 0), cells (136, -1) and (134, 0) hash to one bucket.
    ASSERT_EQ(bucket_2d(136, static_cast<std::uint32_t>(-1)), bucket_2d(134, 0));
    ContinuumWorld w(1.0f / 2.7f);  // cell size and support radius 1
    w.push_particle({135.5f, 0.5f}, {0, 0}, RHA, 1);
    w.push_particle({134.6f, 0.5f}, {0, 0}, RHA, 1);
    w.rebuild_spatial_grid();
    int from_0 = 0, from_1 = 0;
    for_each_neighbor_2d(w, 0, [&](std::uint32_t j, glm::vec2, float) { from_0 += j == 1; });
    for_each_neighbor_2d(w, 1, [&](std::uint32_t j, glm::vec2, float) { from_1 += j == 0; });
    EXPECT_EQ(from_0, 1);
    EXPECT_EQ(from_1, 1);
}

TEST(SpatialHash, ExtremeCoordinatesWrapWithoutFault) {
    ContinuumWorld w(1.0f);
    w.push_particle({1e30f, -1e30f}, {0, 0}, RHA, 1);
    w.push_particle({NaN, NaN}, {0, 0}, RHA, 1);
    w.rebuild_spatial_grid();
    int visits = 0;
    for (std::size_t i = 0; i < 2; ++i)
        for_each_neighbor_2d(w, i, [&](auto, auto, float) { ++visits; });
    EXPECT_EQ(visits, 0);
}

// Every neighbour of the linked walk, in its order, with x_ij and r2.
struct Met {
    std::uint32_t j;
    float x, y, r2;
    bool operator==(const Met&) const = default;
};

std::vector<Met> linked_walk(const ContinuumWorld& w, std::size_t i) {
    std::vector<Met> out;
    for_each_neighbor_2d(w, i, [&](std::uint32_t j, glm::vec2 d, float r2) {
        out.push_back({j, d.x, d.y, r2});
    });
    return out;
}

// The same from the flattened grid, in batches of `Batch`.
// With `blk`, the walk starts from the block that walk left there.
template <std::size_t Batch>
std::vector<Met> flat_walk(const ContinuumWorld& w, const FlatGrid2D& g, std::size_t i,
                           FlatBlock2D* blk = nullptr) {
    std::vector<Met> out;
    std::uint32_t entries[Batch + FLAT_GROUP - 1];
    std::size_t full = 0, partial = 0;
    FlatBlock2D fresh;
    walk_neighbor_batches_2d<Batch>(
        w, g, i, entries,
        [&](std::size_t count) {
            EXPECT_GT(count, 0u);
            EXPECT_LE(count, Batch);
            EXPECT_EQ(partial, 0u) << "a partial batch is the last one";
            (count == Batch ? full : partial) += 1;
            for (std::size_t m = 0; m < count; ++m) {
                const std::uint32_t e = entries[m];
                const float x = w.pos[i].x - g.x[e], y = w.pos[i].y - g.y[e];
                out.push_back({g.index[e], x, y, x * x + y * y});
            }
        },
        blk ? *blk : fresh);
    return out;
}

// Scattered particles, a pile of more than 512 in one cell, coincident
// pairs, a broken particle, and a shared bucket (cells (136, -1) and
// (134, 0)).
void add_flat_fixture(ContinuumWorld& w) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int i = 0; i < 3000; ++i) w.push_particle({u(rng), u(rng)}, {0, 0}, RHA, 1);
    for (int i = 0; i < 700; ++i)
        w.push_particle({2.0f + 0.0001f * float(i % 97), 2.0f}, {0, 0}, RHA, 1);
    w.push_particle({1.0f, 1.0f}, {0, 0}, RHA, 1);
    w.push_particle({1.0f, 1.0f}, {0, 0}, RHA, 1);
    w.push_particle({NaN, 0.5f}, {0, 0}, RHA, 1);
    const float cell = w.cell_size;
    w.push_particle({135.5f * cell, 0.5f * cell}, {0, 0}, RHA, 1);
    w.push_particle({134.6f * cell, 0.5f * cell}, {0, 0}, RHA, 1);
}

TEST(SpatialHash, FlatWalkMeetsTheLinkedWalksNeighboursInOrder) {
    ContinuumWorld w(0.3f);
    add_flat_fixture(w);
    w.rebuild_spatial_grid();
    FlatGrid2D g;
    flatten_grid_2d(w, g);
    // The force pass carries each particle's block to the next one; the
    // walks must not depend on it, also where a cell's block is reused.
    FlatBlock2D carried;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::vector<Met> want = linked_walk(w, i);
        EXPECT_EQ(flat_walk<16>(w, g, i), want) << "particle " << i;
        EXPECT_EQ(flat_walk<5>(w, g, i), want) << "particle " << i;
        EXPECT_EQ(flat_walk<16>(w, g, i, &carried), want) << "particle " << i;
    }
}

TEST(SpatialHash, AGridFlattenedFromItsLinkingsTallyIsTheMeasuredOne) {
    // The step's linking counts its lists, and the flattening then takes
    // those lengths instead of measuring them: the layout must be the one
    // measuring gives, the pile past the walk's cap, the broken particle and
    // the shared bucket included, on any worker count and on a second
    // linking (whose counts start afresh).
    ContinuumWorld w(0.3f);
    add_flat_fixture(w);
    GridTally2D tally;
    tally.key.resize(w.size());
    const float inv = 1.0f / w.cell_size;
    for (std::size_t i = 0; i < w.size(); ++i) tally.key[i] = grid_key_2d(w.pos[i], inv);
    for (const int workers : {1, 3, 8}) {
        ASSERT_TRUE(link_grid_2d(w, tally));
        std::size_t longest = 0;
        for (const std::uint32_t b : tally.occupied) {
            std::uint32_t length = 0;
            for (std::uint32_t j = w.grid_heads[b]; j != NO_INDEX; j = w.grid_next[j]) ++length;
            EXPECT_EQ(tally.count[b], length) << "bucket " << b;
            longest = std::max<std::size_t>(longest, length);
        }
        EXPECT_GT(longest, WALK_CAP_2D);
        FlatGrid2D measured, tallied;
        ASSERT_TRUE(flatten_grid_2d(w, measured, &tally.occupied));
        pool::run_with_workers(workers, [&] { ASSERT_TRUE(flatten_grid_2d(w, tallied, tally)); });
        std::size_t runs_differ = 0;
        for (std::size_t b = 0; b < GRID_BUCKETS; ++b)
            runs_differ += measured.run[b].start != tallied.run[b].start ||
                           measured.run[b].length != tallied.run[b].length;
        EXPECT_EQ(runs_differ, 0u) << workers << " workers";
        EXPECT_EQ(measured.index, tallied.index) << workers << " workers";
        EXPECT_EQ(measured.sentinel, tallied.sentinel);
        ASSERT_EQ(measured.x.size(), tallied.x.size());
        EXPECT_EQ(std::memcmp(measured.x.data(), tallied.x.data(), 4 * measured.x.size()), 0);
        EXPECT_EQ(std::memcmp(measured.y.data(), tallied.y.data(), 4 * measured.y.size()), 0);
    }
    // Lists that are not the tallied ones stay inside the runs the counts
    // give (the sanitizer build sees any write past them), and a link past
    // the arrays is refused, not followed.
    std::vector<std::uint32_t> all_in_one(w.size(), tally.key.front());
    link_grid_2d(w, all_in_one.data());
    FlatGrid2D stale;
    EXPECT_TRUE(flatten_grid_2d(w, stale, tally));
    ASSERT_TRUE(link_grid_2d(w, tally));
    w.grid_next[w.grid_heads[tally.key.front()]] = static_cast<std::uint32_t>(w.size() + 5);
    EXPECT_FALSE(flatten_grid_2d(w, stale, tally));
    // A tally not sized to the grid is refused.
    tally.count.pop_back();
    FlatGrid2D g;
    EXPECT_FALSE(flatten_grid_2d(w, g, tally));
}

TEST(SpatialHash, AFlatGridReusedForAnotherGridKeepsNoOldRun) {
    // The force pass reuses one flat grid for every world it meets; the runs
    // of the buckets only the earlier grid filled must be empty again, and
    // the rest laid out as a fresh flattening lays them.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-30.0f, 30.0f);
    ContinuumWorld a(0.3f), b(0.3f);
    for (int i = 0; i < 4000; ++i) a.push_particle({u(rng), u(rng)}, {0, 0}, RHA, 1);
    for (int i = 0; i < 900; ++i)
        b.push_particle({0.5f * u(rng), 40.0f + 0.5f * u(rng)}, {0, 0}, RHA, 1);
    a.rebuild_spatial_grid();
    b.rebuild_spatial_grid();
    FlatGrid2D reused, fresh;
    ASSERT_TRUE(flatten_grid_2d(a, reused));
    ASSERT_TRUE(flatten_grid_2d(b, reused));
    ASSERT_TRUE(flatten_grid_2d(b, fresh));
    std::size_t set = 0, wrong = 0;
    for (std::size_t k = 0; k < GRID_BUCKETS; ++k) {
        const bool filled = b.grid_heads[k] != NO_INDEX;
        set += filled;
        wrong += reused.run[k].length != fresh.run[k].length ||
                 (filled && reused.run[k].start != fresh.run[k].start) ||
                 (!filled && reused.run[k].length != 0);
    }
    EXPECT_GT(set, 100u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(reused.index, fresh.index);
    EXPECT_EQ(reused.sentinel, fresh.sentinel);
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(flat_walk<16>(b, reused, i), linked_walk(b, i)) << "particle " << i;
    }
}

TEST(SpatialHash, FlatGridPadsEachListToWholeGroups) {
    ContinuumWorld w(1.0f);
    for (int i = 0; i < 5; ++i) w.push_particle({0.1f + 0.1f * float(i), 0.1f}, {0, 0}, RHA, 1);
    w.push_particle({10.0f, 0.1f}, {0, 0}, RHA, 1);
    w.rebuild_spatial_grid();
    FlatGrid2D g;
    flatten_grid_2d(w, g);
    ASSERT_EQ(g.index.size(), 2 * FLAT_GROUP + FLAT_GROUP + 1);
    EXPECT_EQ(g.sentinel, g.index.size() - 1);
    EXPECT_TRUE(std::isnan(g.x[g.sentinel]) && std::isnan(g.y[g.sentinel]));
    const std::uint32_t b = bucket_2d(0, 0);
    ASSERT_EQ(g.run[b].length, 2 * FLAT_GROUP);
    for (std::uint32_t n = 0; n < 5; ++n) {
        EXPECT_EQ(g.index[g.run[b].start + n], 4 - n);  // list order, highest index first
        EXPECT_EQ(g.x[g.run[b].start + n], w.pos[4 - n].x);
    }
    for (std::uint32_t n = 5; n < 2 * FLAT_GROUP; ++n)
        EXPECT_TRUE(std::isnan(g.x[g.run[b].start + n]));
    EXPECT_EQ(g.run[bucket_2d(1, 1)].length, 0u);
}

}  // namespace
}  // namespace quilm
