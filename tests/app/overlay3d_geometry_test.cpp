// Where the 3D view's overlays go and what they say: the launch arrows
// (lengths, headings, a speed from a scene file that is negative or not a
// number), the sling's preview label, the banner's place by tool, the
// probe's panel and the pinned marker that leaves with its particle.
#include "app/overlay3d_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/app_fixture.hpp"
#include "app/staging_labels.hpp"

namespace quilm {
namespace {

constexpr ViewRect3D RECT{{200.0f, 100.0f}, {1000.0f, 700.0f}};  // 800 x 600
// Looking down -z onto the staging plane from 80 cm.
const Camera3D FRONT{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 80.0f, 42.0f};

TEST(Overlay3D, LaunchArrowsRunFromTheBodyAlongItsHeading) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        float speed, angle;
        float length;
        glm::vec2 dir;
    };
    const Case cases[] = {
        {"at rest points along +x, 6 cm", 0.0f, 90.0f, 6.0f, {1, 0}},
        {"a negative speed draws as rest", -3.0f, 90.0f, 6.0f, {1, 0}},
        {"a speed not a number draws as rest", nan, 90.0f, 6.0f, {1, 0}},
        {"1 km/s straight up", 1.0f, 90.0f, 8.4f, {0, 1}},
        {"2 km/s down-left",
         2.0f,
         225.0f,
         6.0f + 2.4f * std::pow(2.0f, 0.65f),
         {-0.70710678f, -0.70710678f}},
        {"the length tops out at 42 cm", 500.0f, 0.0f, 42.0f, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectileSpec p;
        p.x = -7.0f;
        p.y = 2.0f;
        p.speed_kms = c.speed;
        p.angle_deg = c.angle;
        EXPECT_FLOAT_EQ(launch_arrow_length_3d(c.speed), c.length);
        const LaunchArrow3D a = launch_arrow_3d(p);
        EXPECT_EQ(a.base, glm::vec3(-7.0f, 2.0f, 0.0f));
        EXPECT_NEAR(a.tip.x, -7.0f + c.length * c.dir.x, 1e-4f);
        EXPECT_NEAR(a.tip.y, 2.0f + c.length * c.dir.y, 1e-4f);
        EXPECT_EQ(a.tip.z, 0.0f);
        const std::optional<LaunchArrowShape> s = launch_arrow_shape(FRONT, RECT, p);
        ASSERT_TRUE(s.has_value());
        EXPECT_TRUE(std::isfinite(s->tip.x) && std::isfinite(s->tip.y));
        EXPECT_EQ(s->label_at, s->tip + glm::vec2(8.0f, -6.0f));
    }
    ProjectileSpec p;
    p.speed_kms = 1.5f;
    EXPECT_EQ(launch_arrow_shape(FRONT, RECT, p)->label, "1.50 km/s");
    // A heading that is not a number leaves nothing to draw.
    p.angle_deg = nan;
    EXPECT_FALSE(launch_arrow_shape(FRONT, RECT, p).has_value());
    // Behind the eye: nothing.
    Camera3D away = FRONT;
    away.target = {0.0f, 0.0f, 200.0f};
    away.distance = 10.0f;
    away.yaw = 3.1415927f;  // looking along +z, away from the plane
    EXPECT_FALSE(launch_arrow_shape(away, RECT, ProjectileSpec{}).has_value());
}

TEST(Overlay3D, ProjectionIsRelativeToTheViewAndItsSizeFloor) {
    EXPECT_EQ(project_to_view(FRONT, RECT, {0, 0, 0}), glm::vec2(600.0f, 400.0f));
    // A view narrower than 64 points projects as 64 wide.
    const ViewRect3D thin{{10.0f, 10.0f}, {30.0f, 110.0f}};
    EXPECT_EQ(project_to_view(FRONT, thin, {0, 0, 0}), glm::vec2(42.0f, 60.0f));
    EXPECT_FALSE(project_to_view(FRONT, RECT, {std::nanf(""), 0, 0}).has_value());
    EXPECT_FALSE(project_to_view(FRONT, RECT, {0, 0, 79.6f}).has_value());
}

TEST(Overlay3D, BannerProbePanelAndPinnedMarker) {
    EXPECT_EQ(staging_banner_centre_3d(RECT, LiveTool::Interact), glm::vec2(600.0f, 182.0f));
    EXPECT_EQ(staging_banner_centre_3d(RECT, LiveTool::ShockBlast), glm::vec2(600.0f, 212.0f));
    const ProbePanel3D panel = probe_panel_3d(RECT);
    EXPECT_EQ(panel.min, glm::vec2(300.0f, 592.0f));
    EXPECT_EQ(panel.max, glm::vec2(835.0f, 654.0f));
    EXPECT_EQ(panel.text_at, glm::vec2(310.0f, 600.0f));
    // Beside a HUD in a wide view it stays; in a narrow one it sits above it.
    EXPECT_EQ(probe_panel_3d(RECT, glm::vec2(850.0f, 566.0f)).min, panel.min);
    const ProbePanel3D lifted = probe_panel_3d(RECT, glm::vec2(600.0f, 566.0f));
    EXPECT_EQ(lifted.max, glm::vec2(835.0f, 558.0f));
    EXPECT_EQ(lifted.min, glm::vec2(300.0f, 496.0f));
    EXPECT_EQ(lifted.text_at, glm::vec2(310.0f, 504.0f));
    // The marker shows only while its particle is on the view, edges
    // included.
    EXPECT_TRUE(pinned_marker_3d(FRONT, RECT, {0, 0, 0}).has_value());
    const float half_w = 80.0f * std::tan(0.366519f) * 800.0f / 600.0f;  // edge at depth 80
    EXPECT_TRUE(pinned_marker_3d(FRONT, RECT, {0.999f * half_w, 0, 0}).has_value());
    EXPECT_FALSE(pinned_marker_3d(FRONT, RECT, {1.01f * half_w, 0, 0}).has_value());
    EXPECT_FALSE(pinned_marker_3d(FRONT, RECT, {0, 0, 90}).has_value());
    EXPECT_FALSE(pinned_marker_3d(FRONT, RECT, {0, INFINITY, 0}).has_value());
}

class Overlay3DSling : public test::AppCommands {};

TEST_F(Overlay3DSling, ThePreviewSaysWhatTheReleaseFires) {
    app->camera_3d = FRONT;
    app->projectile_template.speed_kms = 2.5f;
    const gesture::Sling3D sling{{0.0f, 0.0f}, 0.0f};
    // The pointer over (10, 0) on the plane: 10 cm of drag.
    const glm::vec2 hover = *project_to_view(FRONT, RECT, {10.0f, 0.0f, 0.0f});
    const std::optional<SlingPreviewShape> s = sling_preview_shape(*app, RECT, sling, hover);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->start, glm::vec2(600.0f, 400.0f));
    EXPECT_NEAR(s->end.x, hover.x, 1e-3f);
    EXPECT_EQ(s->label_at, s->end + glm::vec2(10.0f, -10.0f));
    const ProjectileSpec& t = app->projectile_template;
    EXPECT_EQ(s->label, "3D Launch: 2.40 km/s\n" + std::string(projectile_shape_name(t.shape)) +
                            " [" + std::string(material_short_name(t.material)) + "]");
    // Too short a drag fires the template's own speed.
    const std::optional<SlingPreviewShape> click = sling_preview_shape(*app, RECT, sling, s->start);
    ASSERT_TRUE(click.has_value());
    EXPECT_EQ(click->label.rfind("3D Launch: 2.50 km/s\n", 0), 0u) << click->label;
}

}  // namespace
}  // namespace quilm
