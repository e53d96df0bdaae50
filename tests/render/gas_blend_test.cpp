// The gas puff row: the vector form writes exactly the plain form's bytes
// (rows of every length and offset, hot and cooled puffs, pixels hidden by
// nearer solids, rows that graze the disc).
#include "render/gas_blend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/hash.hpp"

namespace quilm {
namespace {

TEST(GasBlend, VectorRowsEqualPlainRows) {
    std::vector<PlumeTexel> noise(PLUME_SIZE);
    const PuffFalloff falloff(1.6f);
    SplitMix64 rng{42};
    for (PlumeTexel& t : noise) t = {0, static_cast<std::uint8_t>(rng.next() & 0xFF)};
    constexpr std::int64_t W = 160;
    const float inf = std::numeric_limits<float>::infinity();
    int blended = 0;
    for (int trial = 0; trial < 400; ++trial) {
        GasRow g;
        g.sx = 80.0f * rng.next_unit() + 40.0f;
        const float rr = 0.5f + 60.0f * rng.next_unit();
        g.rr = rr;
        g.ny2 = rng.next_unit() * 1.02f;  // a few rows past the disc's edge
        g.zt = 10.0f;
        g.b0 = static_cast<float>(rng.next() & 0xFF);
        g.noise_row = noise.data();
        g.falloff = &falloff;
        g.cr = 255.0f * rng.next_unit();
        g.cg = 255.0f * rng.next_unit();
        g.cb = 255.0f * rng.next_unit();
        g.hot = trial % 2 == 0;
        g.gain = g.hot ? 0.28f + 0.45f * rng.next_unit() : 0.38f;
        g.weight_cap = g.hot ? 0.85f : 0.55f;
        std::vector<float> depth(W);
        std::vector<Rgba8> a(W);
        for (std::int64_t x = 0; x < W; ++x) {
            const std::uint64_t r = rng.next();
            depth[x] = (r & 7) == 0 ? 5.0f : ((r & 7) == 1 ? 10.0f : inf);  // hidden, tie, open
            a[x] = {static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r >> 16),
                    static_cast<std::uint8_t>(r >> 24), 255};
        }
        std::vector<Rgba8> b = a;
        const std::vector<Rgba8> before = a;
        const std::int64_t x0 = static_cast<std::int64_t>(rng.next() % W);
        const std::int64_t x1 =
            x0 + static_cast<std::int64_t>(rng.next() % (W - x0)) - (trial % 7 == 0);
        blend_gas_row(g, x0, x1, depth.data(), a.data());
        blend_gas_row_plain(g, x0, x1, depth.data(), b.data());
        ASSERT_TRUE(a == b) << "trial " << trial;
        for (std::int64_t x = 0; x < W; ++x) {
            if (x < x0 || x > x1 || depth[x] < g.zt) {
                EXPECT_EQ(a[x], before[x]) << trial << " " << x;
            }
            blended += !(a[x] == before[x]);
        }
    }
    EXPECT_GT(blended, 2000);  // the trials did blend, not only skip
}

}  // namespace
}  // namespace quilm
