// The staging gizmos' texts, word for word: a projectile's speed label, the
// sling's launch label for every shape, the create-drag label for every
// target kind (and through the drags that make them), and the names that
// stand in for a code outside its table.
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.hpp"
#include "app/staging_labels.hpp"

namespace quilm {
namespace {

TEST(StagingLabels, ASpeedLabelRoundsSpeedToHundredthsAndHeadingToDegrees) {
    struct Case {
        float speed, angle;
        const char* want;
    };
    const Case cases[] = {
        {1.5f, -45.4f, "1.50 km/s @ -45°"},
        {0.0f, 180.0f, "0.00 km/s @ 180°"},
        {99.996f, 359.6f, "100.00 km/s @ 360°"},
        // A negative speed is shown as it is typed; the arrow treats it as
        // none.
        {-2.0f, 0.0f, "-2.00 km/s @ 0°"},
    };
    for (const Case& c : cases) {
        ProjectileSpec p = test::small_ball(0.0f, c.speed);
        p.angle_deg = c.angle;
        EXPECT_EQ(projectile_speed_label(p), c.want);
    }
}

TEST(StagingLabels, TheSlingLabelNamesEveryShapeAndTheMaterial) {
    const char* const names[] = {
        "Pixel Blueprint Warhead",   "Core-Mantle Asteroid",
        "Circle / Sphere",           "Ellipse / Oval",
        "Hollow Ring / Shell",       "APFSDS Long Rod",
        "Rectangle / Cylinder Slug", "Triangle / Wedge",
        "Hypervelocity Jet",
    };
    for (std::uint8_t code = 0; code < ProjectileShape::COUNT; ++code) {
        ProjectileSpec p = test::small_ball(0.0f, 12.5f);
        p.shape = static_cast<ProjectileShape::Value>(code);
        EXPECT_EQ(sling_label(p),
                  std::string("Launch: 12.50 km/s\n") + names[code] + " [Tungsten]");
    }
    ProjectileSpec odd = test::small_ball(0.0f, 0.004f);
    odd.shape = static_cast<ProjectileShape::Value>(9);
    odd.material = MaterialId{};  // no row
    EXPECT_EQ(sling_label(odd), "Launch: 0.00 km/s\n? [?]");
    odd.material = MaterialId{mat::RHA};
    EXPECT_EQ(sling_label(odd), "Launch: 0.00 km/s\n? [RHA Steel]");
}

TEST(StagingLabels, TheCreateLabelFollowsTheTargetsKind) {
    using namespace target_kind;
    struct Case {
        TargetKind kind;
        CreateShape shape;
        const char* want;
    };
    PixelBlueprint bunker = PixelBlueprint::new_empty("Bunker Wall", 8, 8);
    const Case cases[] = {
        {Box{3.0f, 12.04f, {}}, CreateShape::Line, "📏 Line: 3.0 × 12.0 cm"},
        {Box{4.0f, 2.96f, {}}, CreateShape::Rect, "■ Rect: 4.0 × 3.0 cm"},
        {Ellipse{2.5f, 1.0f, {}}, CreateShape::Ellipse, "▫ Ellipse: 5.0 × 2.0 cm"},
        {Ellipse{2.0f, 2.0f, {}}, CreateShape::Circle, "⚪ Circle: 4.0 × 4.0 cm"},
        {Ring{5.0f, 1.5f, {}}, CreateShape::Ring, "Ring R=5.0 cm (wall 1.5 cm)"},
        {Wedge{3.0f, 6.0f, {}}, CreateShape::Wedge, "Wedge: 3.0 × 6.0 cm"},
        {Composite{{{1.5f, {}}, {3.0f, {}}}, 10.0f}, CreateShape::Layers,
         "Composite: 4.5 × 10.0 cm"},
        {Planet{{{12.0f, 293.0f, {}}, {8.0f, 293.0f, {}}}}, CreateShape::Planet,
         "Planet R=20.0 cm"},
        {Blueprint{bunker}, CreateShape::Rect, "Blueprint: Bunker Wall"},
        // A template switched to another kind keeps its own kind's words.
        {Ring{2.0f, 0.5f, {}}, CreateShape::Rect, "Ring R=2.0 cm (wall 0.5 cm)"},
        {Box{1.0f, 1.0f, {}}, static_cast<CreateShape>(8), "?: 1.0 × 1.0 cm"},
    };
    for (const Case& c : cases) {
        TargetSpec t;
        t.kind = c.kind;
        EXPECT_EQ(create_target_label(t, c.shape), c.want);
    }
}

class StagingLabelDrags : public test::AppCommands {};

// Real drags from the default templates: each label speaks of the target
// the release would add.
TEST_F(StagingLabelDrags, ADragsLabelSaysWhatItsReleaseAdds) {
    struct Case {
        CreateShape shape;
        glm::vec2 end;  // the drag starts at the origin
        const char* want;
    };
    const Case cases[] = {
        {CreateShape::Line, {0.0f, 10.0f}, "📏 Line: 8.0 × 10.0 cm"},
        {CreateShape::Rect, {4.0f, -3.0f}, "■ Rect: 4.0 × 3.0 cm"},
        {CreateShape::Ellipse, {-6.0f, 2.0f}, "▫ Ellipse: 6.0 × 2.0 cm"},
        {CreateShape::Circle, {3.0f, 4.0f}, "⚪ Circle: 10.0 × 10.0 cm"},
        {CreateShape::Ring, {0.0f, 6.0f}, "Ring R=6.0 cm (wall 3.2 cm)"},
        {CreateShape::Wedge, {5.0f, 7.0f}, "Wedge: 5.0 × 7.0 cm"},
        {CreateShape::Layers, {0.0f, 20.0f}, "Composite: 11.0 × 20.0 cm"},
        {CreateShape::Planet, {26.0f, 0.0f}, "Planet R=26.0 cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        const std::optional<TargetSpec> t = app->build_target_from_drag(c.shape, {0, 0}, c.end);
        ASSERT_TRUE(t);
        EXPECT_EQ(create_target_label(*t, c.shape), c.want);
    }
}

}  // namespace
}  // namespace quilm
