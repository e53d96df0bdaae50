// The pool facade: every index visited once, chunk boundaries fixed, and
// reductions that come out bit-identical on any number of workers, and the
// placed loops that cover their range once however the placement cuts it.
#include "common/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace quilm {
namespace {

TEST(Pool, ParallelForVisitsEveryIndexOnce) {
    for (std::size_t n : {0u, 1u, 255u, 100000u}) {
        std::vector<std::atomic<int>> hits(n);
        pool::parallel_for(0, n, [&](std::size_t i) { hits[i].fetch_add(1); });
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
    }
}

TEST(Pool, ChunksCoverTheRangeWithFixedBounds) {
    const std::size_t n = 1003, chunk = 100;
    std::vector<std::pair<std::size_t, std::size_t>> seen(11);
    pool::for_chunks(n, chunk, [&](std::size_t c, std::size_t b, std::size_t e) {
        seen[c] = {b, e};
    });
    for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(seen[c], std::make_pair(c * 100, c * 100 + 100));
    EXPECT_EQ(seen[10], std::make_pair(std::size_t{1000}, std::size_t{1003}));
}

TEST(Pool, RunWithWorkersSetsTheWorkerCount) {
    pool::run_with_workers(1, [] { EXPECT_EQ(pool::worker_count(), 1); });
    pool::run_with_workers(3, [] { EXPECT_EQ(pool::worker_count(), 3); });
    EXPECT_GE(pool::worker_count(), 1);
}

TEST(Pool, FloatReductionIsIdenticalAcrossWorkerCounts) {
    // Values whose sum depends on association order in single precision.
    std::vector<float> v(200003);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 1.0f / static_cast<float>(i + 1) * ((i % 7) ? 1.0f : -3e3f);
    auto sum = [&] {
        return pool::map_reduce(
            0, v.size(), 0.0f, [&](std::size_t i) { return v[i]; },
            [](float a, float b) { return a + b; });
    };
    float one = 0, two = 0, many = 0;
    pool::run_with_workers(1, [&] { one = sum(); });
    pool::run_with_workers(2, [&] { two = sum(); });
    pool::run_with_workers(8, [&] { many = sum(); });
    EXPECT_EQ(one, two);
    EXPECT_EQ(one, many);
    EXPECT_EQ(pool::map_reduce(
                  5, 5, 7, [](std::size_t) { return 1; }, [](int a, int b) { return a + b; }),
              7);
}

TEST(Pool, AffineLoopsCoverTheRangeOnceAsItsLengthChanges) {
    // One placement reused over ranges that grow, shrink and vanish, as a
    // world's particle count does between steps, on two worker counts.
    pool::Affinity a;
    for (int workers : {8, 3}) {
        pool::run_with_workers(workers, [&] {
            for (std::size_t n : {100000u, 100000u, 31u, 0u, 1u, 5003u, 100000u}) {
                std::vector<std::atomic<int>> hits(n);
                pool::for_ranges(n, a, [&](std::size_t b, std::size_t e) {
                    ASSERT_LT(b, e);
                    ASSERT_LE(e, n);
                    for (std::size_t i = b; i < e; ++i) hits[i].fetch_add(1);
                });
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << n << " " << i;
                const std::uint64_t sum = pool::map_reduce_exact(
                    n, a, std::uint64_t{0}, [](std::size_t i) { return std::uint64_t{i}; },
                    [](std::uint64_t x, std::uint64_t y) { return x + y; });
                EXPECT_EQ(sum, n * (n - (n > 0)) / 2) << n;
            }
        });
    }
}

TEST(Pool, ForkJoinRunsBothSides) {
    int a = 0, b = 0;
    pool::fork_join([&] { a = 1; }, [&] { b = 2; });
    EXPECT_EQ(a + b, 3);
}

}  // namespace
}  // namespace quilm
