// Known values of the integer mixes, so a change to a constant or an
// accidental signed promotion shows up at once.
#include "common/hash.hpp"

#include <gtest/gtest.h>

namespace quilm {
namespace {

TEST(Hash, SplitMix64MatchesTheReferenceSequence) {
    // The reference generator seeded with 0 starts 0xE220A8397B1DCDAF,
    // 0x6E789E6AA1B965F4, 0x06C45D188009454F.
    SplitMix64 g{0};
    EXPECT_EQ(g.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(g.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(g.next(), 0x06C45D188009454Full);
    // The finaliser of a key is the first draw of a generator seeded with it.
    EXPECT_EQ(splitmix64(0), 0xE220A8397B1DCDAFull);
    SplitMix64 h{12345};
    EXPECT_EQ(splitmix64(12345), h.next());
    SplitMix64 u{0xD1B54A32D192ED03ull};
    const float f = u.next_unit();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
}

TEST(Hash, SignedIndicesAreSignExtendedIntoKeys) {
    EXPECT_EQ(key_index(-1), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(key_index(5), 5u);
}

TEST(Hash, ParticleSeedKnownValues) {
    EXPECT_EQ(particle_seed(0, 0, 0), 0u);
    EXPECT_EQ(particle_seed(1, 0, 0), 0x641ED1CAu);
    // Large operands must wrap, not overflow: 16-bit body ids multiply in u32.
    EXPECT_NE(particle_seed(0, 0xFFFF, 33), particle_seed(0, 0xFFFE, 33));
}

}  // namespace
}  // namespace quilm
