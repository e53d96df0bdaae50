// The procedural sprite tables: crumb polygon shape invariants and the
// seamless tiling and value ranges of the plume noise.
#include "render/sprites.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/pool.hpp"

namespace quilm {
namespace {

TEST(CrumbTemplates, HexagonsThenPentagonsWithUnitNormalsAndBoundedRadius) {
    const CrumbTable& t = crumb_templates();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const CrumbTemplate& c = t[i];
        EXPECT_EQ(c.edge_count, i < 64 ? 6u : 5u) << i;
        EXPECT_GE(c.radius, 1.05f) << i;
        EXPECT_LE(c.radius, 1.65f) << i;
        for (std::uint32_t k = 0; k < c.edge_count; ++k) {
            EXPECT_NEAR(std::hypot(c.nx[k], c.ny[k]), 1.0f, 1e-5f) << i << " edge " << k;
            EXPECT_GT(c.offset[k], 0.7f) << "the origin lies inside, " << i;
            // Edges stay in angular order: each normal turns left of the last.
            const std::uint32_t l = (k + 1) % c.edge_count;
            EXPECT_GT(c.nx[k] * c.ny[l] - c.ny[k] * c.nx[l], 0.0f) << i << " edge " << k;
        }
        if (c.edge_count == 5) {
            EXPECT_EQ(c.nx[5], 0.0f);
            EXPECT_EQ(c.ny[5], 0.0f);
            EXPECT_EQ(c.offset[5], 1.0f);
        }
    }
    EXPECT_EQ(t[63].edge_count, 6u);
    EXPECT_EQ(t[64].edge_count, 5u);
}

TEST(CrumbTemplates, RadiusReachesTheFarthestCorner) {
    // Every corner of neighbouring edges lies within the radius unless the
    // radius was capped, and at least one corner attains it otherwise.
    for (const CrumbTemplate& c : crumb_templates()) {
        float farthest = 0;
        for (std::uint32_t k = 0; k < c.edge_count; ++k) {
            const std::uint32_t l = (k + 1) % c.edge_count;
            const float det = c.nx[k] * c.ny[l] - c.ny[k] * c.nx[l];
            if (std::fabs(det) <= 0.15f) continue;
            const float px = (c.offset[k] * c.ny[l] - c.offset[l] * c.ny[k]) / det;
            const float py = (c.nx[k] * c.offset[l] - c.nx[l] * c.offset[k]) / det;
            farthest = std::max(farthest, std::hypot(px, py));
        }
        EXPECT_FLOAT_EQ(c.radius, std::clamp(farthest, 1.05f, 1.65f));
    }
}

TEST(PlumeNoise, TilesSeamlesslyAndFillsTheByteRange) {
    const auto lut = plume_fbm_lut();
    const auto at = [&](int x, int y) {
        return lut[static_cast<std::size_t>((y & 255) * 256 + (x & 255))];
    };
    // A step across a wrap is no larger than the steps of smooth noise
    // inside the texture; a texture that did not tile would jump there by up
    // to the full byte range.
    int inner = 0, seam = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            int& along_x = x == 255 ? seam : inner;
            along_x = std::max(along_x, std::abs(at(x + 1, y).smooth - at(x, y).smooth));
            int& along_y = y == 255 ? seam : inner;
            along_y = std::max(along_y, std::abs(at(x, y + 1).smooth - at(x, y).smooth));
        }
    EXPECT_LT(inner, 56);
    EXPECT_LT(seam, 56);

    // At lattice points the coarse octave is the lattice value itself: texel
    // (0, 0) is the hash of cell (0, 0) with the coarse octave's offset.
    std::uint32_t h = 0x95A28A9Bu;
    h ^= h >> 16, h *= 0x7FEB352Du, h ^= h >> 15, h *= 0x846CA68Bu, h ^= h >> 16;
    EXPECT_EQ(at(0, 0).smooth,
              static_cast<std::uint8_t>(static_cast<float>(h & 255u) * 0.003921569f * 255.0f));

    int lo = 255, hi = 0, rlo = 255, rhi = 0;
    for (const PlumeTexel& t : lut) {
        lo = std::min<int>(lo, t.smooth), hi = std::max<int>(hi, t.smooth);
        rlo = std::min<int>(rlo, t.ridged), rhi = std::max<int>(rhi, t.ridged);
    }
    EXPECT_LT(lo, 40);
    EXPECT_GT(hi, 215);
    EXPECT_LT(rlo, rhi);
}

TEST(SpriteTables, ConcurrentCallersShareOneTable) {
    std::vector<const void*> seen(64);
    pool::parallel_for(
        0, seen.size(),
        [&](std::size_t i) {
            seen[i] = (i & 1) ? static_cast<const void*>(crumb_templates().data())
                              : static_cast<const void*>(plume_fbm_lut().data());
        },
        1);
    for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 2]);
}

// The puff fall-off table stands in for a power per pixel: it must stay
// far below one step of an 8-bit channel everywhere on [0, 1], ends
// included, for both exponents the canvases use.
TEST(PuffFalloff, FollowsThePower) {
    for (float e : {1.55f, 1.6f}) {
        const PuffFalloff f(e);
        float worst = 0;
        for (int k = 0; k <= 100000; ++k) {
            const float d2 = static_cast<float>(k) / 100000.0f;
            worst = std::max(worst, std::fabs(f(d2) - std::pow(1.0f - d2, e)));
        }
        EXPECT_LT(worst, 1e-5f) << e;
        EXPECT_EQ(f(0.0f), 1.0f);
        EXPECT_EQ(f(1.0f), 0.0f);
    }
}

}  // namespace
}  // namespace quilm
