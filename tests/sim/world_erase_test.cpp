// Removal from both worlds as the eraser uses it: after one order-keeping
// pass every list the world holds has one entry per survivor, the
// survivors keep their state and order, and the neighbour grid, carried
// across instead of rebuilt, is exactly the grid a rebuild would give.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// A block of particles on a cubic or square grid at 0.9 spacings, with
// every per-particle array made distinct (the seed numbers each particle).
void fill(ContinuumWorld& w, int n) {
    for (int i = 0; i < n; ++i)
        w.push_particle({0.9f * w.dx * float(i % 17), 0.9f * w.dx * float(i / 17)}, {0, 0},
                        MaterialId{mat::RHA}, 1);
}
void fill(ContinuumWorld3D& w, int n) {
    for (int i = 0; i < n; ++i)
        w.push_particle({0.9f * w.dx * float(i % 7), 0.9f * w.dx * float(i / 7 % 7),
                         0.9f * w.dx * float(i / 49)},
                        {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
}

// Every particle reached from the grid's heads, once per visit.
std::multiset<std::uint32_t> walk(const std::vector<std::uint32_t>& heads,
                                  const std::vector<std::uint32_t>& next) {
    std::multiset<std::uint32_t> seen;
    for (std::uint32_t h : heads) {
        for (std::uint32_t j = h; j != NO_INDEX && seen.size() <= next.size(); j = next[j])
            seen.insert(j);
    }
    return seen;
}

template <class World>
class WorldErase : public testing::Test {};
using Worlds = testing::Types<ContinuumWorld, ContinuumWorld3D>;
TYPED_TEST_SUITE(WorldErase, Worlds);

TYPED_TEST(WorldErase, CompactsEveryListAndKeepsTheGridWalkable) {
    TypeParam w(0.5f);
    const int n = 400;
    fill(w, n);
    for (int i = 0; i < n; ++i) w.seed[i] = 1000u + std::uint32_t(i);
    w.rebuild_spatial_grid();
    // The contact scratch of a force pass: each particle linked to its two
    // successors.
    w.contact_links.resize(n);
    for (int i = 0; i < n; ++i) {
        auto& l = w.contact_links[i];
        l.count = 0;
        for (int k = 1; k <= 2; ++k) l.add(std::uint32_t((i + k) % n), float(k), {});
    }
    w.step_out.resize(n);
    w.grav_acc.resize(n);

    // Every third particle goes, and a run of 40 in the middle.
    std::vector<std::uint8_t> keep(n, 1);
    for (int i = 0; i < n; ++i) keep[i] = (i % 3 != 0) && !(i >= 150 && i < 190);
    std::vector<std::uint32_t> survivors;
    for (int i = 0; i < n; ++i)
        if (keep[i]) survivors.push_back(std::uint32_t(i));
    const std::size_t kept = survivors.size();
    const auto revision = w.revision;

    const std::vector<std::uint32_t> map = w.remove_particles(keep);

    ASSERT_EQ(w.size(), kept);
    std::size_t equal = 0, lists = 0;
    w.for_each_particle_array([&](const auto& a) { ++lists, equal += a.size() == kept; });
    EXPECT_EQ(equal, lists);
    EXPECT_EQ(w.step_out.size(), kept);
    EXPECT_EQ(w.contact_links.size(), kept);
    EXPECT_EQ(w.grid_next.size(), kept);
    EXPECT_EQ(w.revision, revision + 1);
    for (std::size_t k = 0; k < kept; ++k) {
        ASSERT_EQ(w.seed[k], 1000u + survivors[k]) << k;  // order kept
        ASSERT_EQ(map[survivors[k]], k);
    }

    // The grid reaches each survivor exactly once and is the grid a rebuild
    // of the survivors gives, list for list.
    const std::multiset<std::uint32_t> seen = walk(w.grid_heads, w.grid_next);
    EXPECT_EQ(seen.size(), kept);
    EXPECT_EQ(std::set<std::uint32_t>(seen.begin(), seen.end()).size(), kept);
    const std::vector<std::uint32_t> heads = w.grid_heads, next = w.grid_next;
    w.rebuild_spatial_grid();
    EXPECT_EQ(heads, w.grid_heads);
    EXPECT_EQ(next, w.grid_next);

    // Contact pairs name the same partner under its new index; pairs with a
    // removed partner are gone.
    for (std::size_t k = 0; k < kept; ++k) {
        const auto& l = w.contact_links[k];
        std::uint32_t want = 0;
        for (int s = 1; s <= 2; ++s) want += keep[(survivors[k] + s) % n];
        ASSERT_EQ(l.count, want) << k;
        for (std::uint32_t c = 0; c < l.count; ++c)
            ASSERT_EQ(w.seed[l.j[c]] - 1000u, (survivors[k] + std::uint32_t(l.rate[c])) % n);
    }
}

TYPED_TEST(WorldErase, StaleAndLoopingLinksEndTheirList) {
    // Particles placed after the last rebuild, and a link a rebuild left as
    // it was, must not make the relinking read past the lists or hang.
    TypeParam w(0.5f);
    fill(w, 30);
    w.rebuild_spatial_grid();
    fill(w, 10);         // not in the grid
    w.grid_next[3] = 3;  // a loop on a particle that is erased
    std::vector<std::uint8_t> keep(w.size(), 1);
    keep[3] = keep[35] = 0;
    w.remove_particles(keep);
    ASSERT_EQ(w.grid_next.size(), 38u);
    for (std::uint32_t h : w.grid_heads) ASSERT_TRUE(h == NO_INDEX || h < 38u);
    for (std::uint32_t j : w.grid_next) ASSERT_TRUE(j == NO_INDEX || j < 38u);
    EXPECT_LE(walk(w.grid_heads, w.grid_next).size(), 38u);
}

}  // namespace
}  // namespace quilm
