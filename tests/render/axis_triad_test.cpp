// The orientation triad's screen directions and painting order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/axis_triad.hpp"

namespace quilm {
namespace {

constexpr float PI = 3.14159265358979f;

std::string order(const AxisTriad& t) {
    return {t.axes[0].label, t.axes[1].label, t.axes[2].label};
}

const TriadAxis& axis(const AxisTriad& t, char label) {
    for (const TriadAxis& a : t.axes)
        if (a.label == label) return a;
    return t.axes[0];
}

TEST(AxisTriad, FacingTheStagingPlane) {
    const AxisTriad t = axis_triad_layout({{3, 4, 5}, 0, 0, 80, 50}, 100, 700);
    EXPECT_EQ(t.centre, glm::vec2(156, 632));
    // Z points at the viewer: it collapses to the centre and is painted last.
    EXPECT_EQ(order(t), "XYZ");
    EXPECT_NEAR(axis(t, 'X').tip.x, 156 + 21, 1e-4f);
    EXPECT_NEAR(axis(t, 'X').tip.y, 632, 1e-4f);
    EXPECT_NEAR(axis(t, 'Y').tip.y, 632 - 21, 1e-4f);
    EXPECT_NEAR(axis(t, 'Y').text.y, 632 - 26, 1e-4f);
    EXPECT_NEAR(axis(t, 'Z').tip.x, 156, 1e-4f);
    EXPECT_NEAR(axis(t, 'Z').tip.y, 632, 1e-4f);
    EXPECT_EQ(axis(t, 'X').color, (Rgb8u{248, 113, 113}));
}

TEST(AxisTriad, PolesStillDraw) {
    for (float pitch : {PI / 2, -PI / 2}) {
        const AxisTriad t = axis_triad_layout({{0, 0, 0}, 0, pitch, 50, 50}, 0, 400);
        // Right stays along x (the float pi/2 lies just past the pole, so
        // its sign may flip), so X still runs along the screen's x.
        EXPECT_NEAR(std::fabs(axis(t, 'X').dir.x), 1.0f, 1e-4f);
        for (const TriadAxis& a : t.axes) EXPECT_TRUE(std::isfinite(a.tip.x) && std::isfinite(a.tip.y));
    }
}

TEST(AxisTriad, OrderFollowsTheView) {
    struct Case {
        float yaw, pitch;
        const char* order;
    };
    const Case cases[] = {
        {2.8f, 0, "ZYX"},   // mostly from behind: Z points away
        {1.4f, 0, "YZX"},   // from +x: X points at the viewer
        {0, 1.5f, "XZY"},   // looking down: Y points at the viewer
        {0, -1.5f, "YXZ"},  // looking up: Y points away
    };
    for (const Case& c : cases) {
        const AxisTriad t = axis_triad_layout({{0, 0, 0}, c.yaw, c.pitch, 50, 50}, 0, 400);
        EXPECT_EQ(order(t), c.order) << c.yaw << " " << c.pitch;
        EXPECT_TRUE(t.axes[0].depth_key >= t.axes[1].depth_key &&
                    t.axes[1].depth_key >= t.axes[2].depth_key);
        for (const TriadAxis& a : t.axes) {
            EXPECT_TRUE(std::isfinite(a.tip.x) && std::isfinite(a.tip.y));
            EXPECT_LE(a.dir.x * a.dir.x + a.dir.y * a.dir.y, 1.0f + 1e-5f);
        }
    }
}

}  // namespace
}  // namespace quilm
