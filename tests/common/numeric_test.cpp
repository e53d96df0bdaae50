// NaN handling of the bound helpers and the saturating float-to-integer cast.
#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quilm {
namespace {

// NaN compares unequal even to itself, so results expected to be NaN are checked with std::isnan
// and not EXPECT_EQ.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// maxf and minf drop a NaN on either side and return the other operand; only two NaNs give NaN.
// Both argument orders are tried because a plain comparison would treat them differently.
TEST(Numeric, NanHandlingOfMaxMinAndClamp) {
    EXPECT_EQ(maxf(NaN, 2.0f), 2.0f);
    EXPECT_EQ(maxf(2.0f, NaN), 2.0f);
    EXPECT_EQ(minf(NaN, -3.0f), -3.0f);
    EXPECT_EQ(minf(-3.0f, NaN), -3.0f);
    EXPECT_TRUE(std::isnan(maxf(NaN, NaN)));
    EXPECT_EQ(maxf(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(minf(1.0f, 2.0f), 1.0f);
    // clampf: NaN stays NaN, infinities take the nearer bound.
    EXPECT_TRUE(std::isnan(clampf(NaN, 0.14f, 0.485f)));
    EXPECT_EQ(clampf(-Inf, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(clampf(Inf, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(clampf(0.3f, 0.14f, 0.485f), 0.3f);
    static_assert(clampf(3.0f, 1.0f, 2.0f) == 2.0f, "usable in constant expressions");
}

TEST(Numeric, SaturatingCastTable) {
    // Expected values are 64-bit because one signed type must hold both -2147483648 and
    // 4294967295.
    struct Case {
        float in;
        std::int64_t i32, u32, u8, i16;
    };
    // In range the cast truncates toward zero, so -2.7 gives -2; outside it takes the nearer
    // limit, so 256 gives 255 as u8 and -1 gives 0 in the unsigned columns. NaN gives 0.
    const Case cases[] = {
        {NaN, 0, 0, 0, 0},
        {0.0f, 0, 0, 0, 0},
        {-0.9f, 0, 0, 0, 0},
        {-1.0f, -1, 0, 0, -1},
        {2.7f, 2, 2, 2, 2},
        {-2.7f, -2, 0, 0, -2},
        {255.5f, 255, 255, 255, 255},
        {256.0f, 256, 256, 255, 256},
        {40000.0f, 40000, 40000, 255, 32767},
        {-40000.0f, -40000, 0, 0, -32768},
        {2147483520.0f, 2147483520, 2147483520, 255, 32767},  // largest float below 2^31
        {2147483648.0f, 2147483647, 2147483648, 255, 32767},
        {4294967296.0f, 2147483647, 4294967295, 255, 32767},
        {-2147483648.0f, -2147483648LL, 0, 0, -32768},
        {-1e30f, -2147483648LL, 0, 0, -32768},
        {1e30f, 2147483647, 4294967295, 255, 32767},
        {Inf, 2147483647, 4294967295, 255, 32767},
        {-Inf, -2147483648LL, 0, 0, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(saturating_cast<std::int32_t>(c.in), c.i32);
        EXPECT_EQ(saturating_cast<std::uint32_t>(c.in), c.u32);
        EXPECT_EQ(saturating_cast<std::uint8_t>(c.in), c.u8);
        EXPECT_EQ(saturating_cast<std::int16_t>(c.in), c.i16);
    }
    // The 64-bit targets stay out of the table because the largest uint64 does not fit its int64
    // columns.
    EXPECT_EQ(saturating_cast<std::int64_t>(1e30f), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_cast<std::int64_t>(-1e30f), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturating_cast<std::uint64_t>(1e30f), std::numeric_limits<std::uint64_t>::max());
    // Rounds down where the cast truncates: -0.0001 becomes -1, while the table has -0.9 becoming
    // 0.
    EXPECT_EQ(floor_to_i32(-0.0001f), -1);
    EXPECT_EQ(floor_to_i32(NaN), 0);
}

}  // namespace
}  // namespace quilm
