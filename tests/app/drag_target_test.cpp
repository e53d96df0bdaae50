// Targets built from a create-target drag: each shape's threshold, where
// the body is placed, which size the drag sets, the angle and the name, and
// what the user's template carries over.
#include <cmath>
#include <optional>
#include <string>

#include "app/quillmere_app.hpp"
#include "app_fixture.hpp"

namespace quilm {
namespace {

using test::AppCommands;
using namespace target_kind;

// Circles, rings and planets are centred on the start of the drag and take its length as their
// radius; the other shapes are centred on its midpoint. The rows sit on both sides of each shape's
// threshold.
TEST_F(AppCommands, TargetsBuiltFromADrag) {
    using S = CreateShape;
    struct Case {
        const char* what;
        S shape;
        glm::vec2 start, end;
        // When this is false the fields after it keep their defaults and are not read, because the
        // loop moves on once it has seen that nothing was built.
        bool built;
        glm::vec2 at{0.0f};
        TargetKind kind{};
        float angle = 0.0f;
        const char* name = "";
    };
    const MaterialId RHA{mat::RHA}, AL{mat::AL};
    // The expected layers are copied from the app's own template, so this row keeps holding if the
    // layers are edited there. Only the height is replaced, by the drag length: (6, 8) gives 10.
    const Composite chobham = std::get<Composite>(app->target_templates[4].kind);
    Composite chobham_10 = chobham;
    chobham_10.height = 10;
    // These are the template's shells, 5.5 and 7.5 thick, 13 in all. A drag of (10, 24) has length
    // 26, twice that, so the thicknesses double to 11 and 15 while temperatures and materials
    // stay.
    const PlanetShell core{5.5f, 950, MaterialId{mat::FENI}},
        mantle{7.5f, 420, MaterialId{mat::ROCK}};
    // The length of the drag (1, 1.2), about 1.562. It is just long enough for a line, while (1,
    // 1) with its 1.414 is refused.
    const float l156 = std::sqrt(1.0f + 1.44f);
    // A line's or layer stack's height runs along the drag, so its angle is the drag's direction
    // less 90 degrees. Straight down is -90 - 90 = -180, which becomes 0, the same body turned
    // half round. Widths and heights stay positive whichever way the drag goes, so a wedge dragged
    // left is told apart by its angle of 180. A ring of radius 3 has its wall cut from 3.2 to 2.4,
    // while one of radius 20 keeps 3.2.
    const Case cases[] = {
        {"rect too thin", S::Rect, {0, 0}, {10, 1}, false},
        {"rect", S::Rect, {2, 2}, {6, -4}, true, {4, -1}, Box{4, 6, RHA}, 0, "RHA Steel Plate"},
        {"line too short", S::Line, {0, 0}, {1, 1}, false},
        {"line of 1.56 at -39.8 degrees",
         S::Line,
         {0, 0},
         {1, 1.2f},
         true,
         {0.5f, 0.6f},
         Box{8, l156, RHA},
         std::atan2(1.2f, 1.0f) * 57.29578f - 90,
         "RHA Steel Plate"},
        {"line straight down: -180 folds to 0",
         S::Line,
         {3, 5},
         {3, 0},
         true,
         {3, 2.5f},
         Box{8, 5, RHA},
         0,
         "RHA Steel Plate"},
        {"line to the right stays at -90",
         S::Line,
         {0, 0},
         {5, 0},
         true,
         {2.5f, 0},
         Box{8, 5, RHA},
         -90,
         "RHA Steel Plate"},
        {"line to the left folds to 90",
         S::Line,
         {0, 0},
         {-5, 0},
         true,
         {-2.5f, 0},
         Box{8, 5, RHA},
         90,
         "RHA Steel Plate"},
        {"ellipse too flat", S::Ellipse, {0, 0}, {6, 1}, false},
        {"ellipse",
         S::Ellipse,
         {0, 0},
         {6, -4},
         true,
         {3, -2},
         Ellipse{3, 2, RHA},
         0,
         "RHA Steel Ellipse"},
        {"short circle: the template's first semi-axis",
         S::Circle,
         {7, 1},
         {7.3f, 1.4f},
         true,
         {7, 1},
         Ellipse{10, 10, RHA},
         0,
         "RHA Circle"},
        {"circle", S::Circle, {7, 1}, {10, 5}, true, {7, 1}, Ellipse{5, 5, RHA}, 0, "RHA Circle"},
        {"short ring: the template as it is",
         S::Ring,
         {1, 1},
         {2, 1},
         true,
         {1, 1},
         Ring{14, 3.2f, AL},
         0,
         "Al 7075 Ring"},
        {"small ring: the wall fits inside",
         S::Ring,
         {1, 1},
         {4, 1},
         true,
         {1, 1},
         Ring{3, 2.4f, AL},
         0,
         "Al 7075 Ring"},
        {"large ring: the template's wall",
         S::Ring,
         {1, 1},
         {1, 21},
         true,
         {1, 1},
         Ring{20, 3.2f, AL},
         0,
         "Al 7075 Ring"},
        {"wedge too thin", S::Wedge, {0, 0}, {1, 8}, false},
        {"wedge dragged right",
         S::Wedge,
         {0, 0},
         {4, 6},
         true,
         {2, 3},
         Wedge{4, 6, RHA},
         0,
         "RHA Steel Wedge"},
        {"wedge dragged left",
         S::Wedge,
         {0, 0},
         {-4, 6},
         true,
         {-2, 3},
         Wedge{4, 6, RHA},
         180,
         "RHA Steel Wedge"},
        {"layers too short", S::Layers, {0, 0}, {0, 1.4f}, false},
        {"layers along the drag",
         S::Layers,
         {0, 0},
         {6, 8},
         true,
         {3, 4},
         chobham_10,
         std::atan2(8.0f, 6.0f) * 57.29578f - 90,
         "Chobham Armor"},
        {"short planet: the template as it is",
         S::Planet,
         {0, 0},
         {1.5f, 0},
         true,
         {0, 0},
         Planet{{core, mantle}},
         0,
         "Proto-Planet"},
        {"planet of radius 26",
         S::Planet,
         {2, 3},
         {12, 27},
         true,
         {2, 3},
         Planet{{{11, 950, MaterialId{mat::FENI}}, {15, 420, MaterialId{mat::ROCK}}}},
         0,
         "Proto-Planet"},
    };
    for (const Case& c : cases) {
        const std::optional<TargetSpec> t = app->build_target_from_drag(c.shape, c.start, c.end);
        // A failure here ends the whole test, so the rows after it are not tried.
        ASSERT_EQ(t.has_value(), c.built) << c.what;
        if (!t) continue;
        EXPECT_NEAR(t->x, c.at.x, 1e-5f) << c.what;
        EXPECT_NEAR(t->y, c.at.y, 1e-5f) << c.what;
        EXPECT_NEAR(t->angle_deg, c.angle, 1e-3f) << c.what;
        EXPECT_EQ(t->name, c.name) << c.what;
        // The kinds must agree before the visit: it picks its type from the built target, and
        // std::get on an expected value of another kind would throw.
        ASSERT_EQ(t->kind.index(), c.kind.index()) << c.what;
        // An ASSERT inside the lambda returns from the lambda only, so the remaining rows still
        // run. For the same reason the lambda has to return void.
        std::visit(
            [&](const auto& got) {
                using K = std::decay_t<decltype(got)>;
                const K& want = std::get<K>(c.kind);
                // The choice is made at compile time because each kind has different fields. A
                // kind new to the table needs a branch of its own here, as the chain has no final
                // else and would compare nothing beyond the index.
                if constexpr (std::is_same_v<K, Planet>) {
                    ASSERT_EQ(got.shells.size(), want.shells.size()) << c.what;
                    for (std::size_t k = 0; k < got.shells.size(); ++k) {
                        // Thicknesses are scaled by the drag and so compared with a tolerance;
                        // material and temperature are carried over unchanged and must match
                        // exactly.
                        EXPECT_NEAR(got.shells[k].thickness, want.shells[k].thickness, 1e-4f)
                            << c.what;
                        EXPECT_EQ(got.shells[k].material, want.shells[k].material) << c.what;
                        EXPECT_EQ(got.shells[k].temperature_k, want.shells[k].temperature_k);
                    }
                } else if constexpr (std::is_same_v<K, Composite>) {
                    EXPECT_EQ(got.layers, want.layers) << c.what;
                    EXPECT_NEAR(got.height, want.height, 1e-5f) << c.what;
                } else if constexpr (std::is_same_v<K, Box> || std::is_same_v<K, Wedge>) {
                    EXPECT_NEAR(got.width, want.width, 1e-5f) << c.what;
                    EXPECT_NEAR(got.height, want.height, 1e-5f) << c.what;
                    EXPECT_EQ(got.material, want.material) << c.what;
                } else if constexpr (std::is_same_v<K, Ellipse>) {
                    EXPECT_NEAR(got.rx, want.rx, 1e-5f) << c.what;
                    EXPECT_NEAR(got.ry, want.ry, 1e-5f) << c.what;
                    EXPECT_EQ(got.material, want.material) << c.what;
                } else if constexpr (std::is_same_v<K, Ring>) {
                    EXPECT_NEAR(got.outer_radius, want.outer_radius, 1e-5f) << c.what;
                    EXPECT_NEAR(got.wall, want.wall, 1e-5f) << c.what;
                    EXPECT_EQ(got.material, want.material) << c.what;
                }
            },
            t->kind);
    }
    // The worked figure: a line of (1, 1.2) lies at about -39.8 degrees.
    EXPECT_NEAR(app->build_target_from_drag(S::Line, {0, 0}, {1, 1.2f})->angle_deg, -39.81f, 0.01f);
}

TEST_F(AppCommands, ADragTargetTakesWhatTheUserSetInTheTemplate) {
    // This is a reference into the app's list, so the edits below change the very template that
    // the next drag reads. The circle is built from this ellipse template too.
    TargetSpec& ellipse = app->target_templates[1];
    ellipse.vx = 0.12f;
    ellipse.vy = -0.03f;
    ellipse.temperature_k = 640;
    // The universal escape takes exactly four hex digits, so the B after it stays a letter. Only
    // the first word survives into the new name, followed by the shape: "Tungsten Circle".
    ellipse.name = "Tungsten\u00a0Ball Mk2";  // a no-break space splits words too
    std::get<Ellipse>(ellipse.kind).material = MaterialId{mat::WHA};
    std::optional<TargetSpec> t = app->build_target_from_drag(CreateShape::Circle, {0, 0}, {0, 3});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "Tungsten Circle");
    EXPECT_EQ(t->vx, 0.12f);
    EXPECT_EQ(t->vy, -0.03f);
    EXPECT_EQ(t->temperature_k, 640.0f);
    EXPECT_EQ(std::get<Ellipse>(t->kind).material, MaterialId{mat::WHA});

    // Blanks alone give no first word to keep, so the name falls back to "Solid".
    ellipse.name = " \t ";
    EXPECT_EQ(app->build_target_from_drag(CreateShape::Circle, {0, 0}, {0, 3})->name,
              "Solid Circle");

    // A template whose kind was changed keeps its own kind and sizes; only
    // the placement and the angle come from the drag.
    app->target_templates[0].kind = Ring{9, 1, MaterialId{mat::CU}};
    // Dragging (4, 6) would make a box 4 wide and 6 high. The ring stays at radius 9 and wall 1,
    // and only the midpoint (2, 3) is taken from the drag.
    t = app->build_target_from_drag(CreateShape::Rect, {0, 0}, {4, 6});
    ASSERT_TRUE(t);
    EXPECT_EQ(std::get<Ring>(t->kind), (Ring{9, 1, MaterialId{mat::CU}}));
    EXPECT_EQ(t->x, 2.0f);
    EXPECT_EQ(t->y, 3.0f);
    app->target_templates[1].kind = Box{2, 2, MaterialId{mat::RHA}};
    // The template's name is still the blank one set above, which shows below that neither the
    // first-word rule nor the "Solid" fallback is applied to a box.
    t = app->build_target_from_drag(CreateShape::Circle, {0, 0}, {0, 3});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, " \t ");  // not an ellipse: the name is the template's
    EXPECT_EQ(std::get<Box>(t->kind), (Box{2, 2, MaterialId{mat::RHA}}));

    // The drag never changes the templates or the scene.
    EXPECT_EQ(app->target_templates[2], default_target_templates()[2]);
    // Building only returns a target; adding it to the scene is left to the caller, so after all
    // these drags the list is still empty.
    EXPECT_TRUE(app->scene.targets.empty());
}

}  // namespace
}  // namespace quilm
