// The staging gizmos' shapes without a GUI: the outline of every target
// kind and projectile shape (how many points or circles, how far they
// reach, which way they turn), the strokes a list turns away, the dashes
// of a predicted path, the impact mark at the view's edges, and the arrows
// of bodies at rest, moving, or holding values that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <glm/common.hpp>

#include "app/app_fixture.hpp"
#include "view/gizmo_geometry.hpp"
#include "view/view2d_input.hpp"

namespace quilm {
namespace {

// Runs the gizmo drawing functions against one fixed view and compares what they record with sizes
// worked out by hand. The functions append paths, circles, segments, dots and labels in screen
// pixels to a GizmoList. For outlines, summarise takes those pixels back to centimetres about the
// body's centre and expect_outline compares the result with a table row. The remaining tests read
// list items or returned points directly, so there the order of items matters too. NaN and INF
// feed the rows that must leave the list empty or fall back to a default arrow.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
// Handed to every outline call; summarise compares each recorded item with it, so an outline that
// changes width or colour fails.
constexpr GizmoStroke STROKE{1.5f, {10, 20, 30, 255}};

// 10 px per cm, the world origin at (500, 500) of a 1000 x 1000 view.
ViewMapping2D mapping() {
    // World y points up and screen y down: world (1, 2) lands at pixel (510, 480).
    return view_mapping_2d({0, 0}, {1000, 1000}, Camera2D{{0, 0}, 10.0f});
}
ViewFrame2D frame() {
    return {mapping(), {0, 0}, {1000, 1000}};
}
// Inverse of the mapping the outlines are drawn with. Both directions must use the same camera, or
// every expected size in the tables shifts.
glm::vec2 world(glm::vec2 screen) {
    return mapping().to_world(screen);
}

// What an outline drew, in world cm relative to the body's centre.
struct Outline {
    std::vector<std::size_t> path_points;  // per path
    std::vector<float> circle_radii;       // cm
    glm::vec2 reach{0.0f};                 // largest |x|, |y| over the paths' points
    std::vector<glm::vec2> first_path;
};

// Reduces a list to numbers that fit in a table row. It also checks closure, stroke and circle
// centres on the way, with EXPECT rather than ASSERT, so one wrong item does not hide the others.
Outline summarise(const GizmoList& list, glm::vec2 centre) {
    Outline o;
    for (const GizmoItem& item : list.items) {
        if (const auto* p = std::get_if<gizmo::Path>(&item)) {
            EXPECT_TRUE(p->closed);
            EXPECT_EQ(p->stroke, STROKE);
            o.path_points.push_back(p->points.size());
            for (const glm::vec2 s : p->points) {
                const glm::vec2 d = world(s) - centre;
                // Kept per axis, so x and y may come from different points. A 16 x 36 wedge
                // reaches (8, 18), half its size each way.
                o.reach = glm::max(o.reach, glm::abs(d));
                if (o.path_points.size() == 1) o.first_path.push_back(d);
            }
        } else if (const auto* c = std::get_if<gizmo::Circle>(&item)) {
            EXPECT_EQ(c->stroke, STROKE);
            const glm::vec2 d = world(c->centre) - centre;
            // Circles do not count towards reach, which is why ring and sphere rows expect {0, 0}.
            // Their position is therefore checked here or not at all.
            EXPECT_NEAR(d.x, 0.0f, 1e-4f);
            EXPECT_NEAR(d.y, 0.0f, 1e-4f);
            // Pixels to centimetres; the 10 is the zoom in mapping() and has to change with it.
            o.circle_radii.push_back(c->radius / 10.0f);
        } else {
            ADD_FAILURE() << "an outline is paths and circles only";
        }
    }
    return o;
}

// The size check has to be an ASSERT because the loop below indexes both lists. It leaves only
// this helper, so the caller's remaining table rows still run.
void expect_outline(const Outline& got, std::vector<std::size_t> paths, std::vector<float> radii,
                    glm::vec2 reach) {
    EXPECT_EQ(got.path_points, paths);
    ASSERT_EQ(got.circle_radii.size(), radii.size());
    for (std::size_t k = 0; k < radii.size(); ++k)
        EXPECT_NEAR(got.circle_radii[k], radii[k], 1e-4f);
    EXPECT_NEAR(got.reach.x, reach.x, 1e-3f);
    EXPECT_NEAR(got.reach.y, reach.y, 1e-3f);
}

// A design of `cols` x `rows` occupied cells inside a larger empty grid.
PixelBlueprint design(std::size_t cols, std::size_t rows) {
    // The occupied block starts at cell (4, 5) of a 16 x 16 grid. An outline measured over the
    // whole grid, or from its corner, would miss the expected reach.
    PixelBlueprint bp = PixelBlueprint::new_empty("Design", 16, 16);
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < cols; ++x)
            bp.set(static_cast<std::int32_t>(x + 4), static_cast<std::int32_t>(y + 5),
                   MaterialId{mat::RHA});
    return bp;
}

TEST(GizmoOutline, EveryTargetKind) {
    using namespace target_kind;
    // Spacing of cells along x and of rows along y. The row value is the cell value times half the
    // square root of 3, so rows lie closer together than columns.
    const float cell = 0.35f, row = 0.30310887f;
    // The grid claims 64 cells but the list holds 10. Index 9 is 1 * 8 + 1, so one cell is
    // occupied and the outline is one cell by one row; measuring must stop at the end of the list.
    PixelBlueprint short_list = PixelBlueprint::new_empty("Short", 8, 8);
    short_list.cells.resize(10);
    short_list.cells[9] = MaterialId{mat::RHA};  // cell (1, 1); the rest of the grid is missing
    PixelBlueprint short_empty = PixelBlueprint::new_empty("Short", 8, 8);
    short_empty.cells.resize(3);
    struct Case {
        const char* what;
        TargetKind kind;
        float angle;
        std::vector<std::size_t> paths;
        std::vector<float> radii;
        glm::vec2 reach;
    };
    // Reach is half the full width and height, except for the ellipse, whose two sizes are already
    // half-axes. Composite layers add up: 4 + 4.8 + 2.2 = 11, so 5.5 each side. Planet shells add
    // up to one circle, 5.5 + 7.5 = 13. A ring's second circle is radius minus wall, 14 - 3.2 =
    // 10.8, and is left out when the hole is tiny or negative: 0.21 is drawn, 0.15 is not. A
    // design without occupied cells gets a 4 x 4 cm box.
    const Case cases[] = {
        {"box", Box{8, 48, {}}, 0, {4}, {}, {4, 24}},
        {"box turned a quarter", Box{8, 48, {}}, 90, {4}, {}, {24, 4}},
        {"ellipse", Ellipse{10, 16, {}}, 0, {36}, {}, {10, 16}},
        {"ring", Ring{14, 3.2f, {}}, 0, {}, {14, 10.8f}, {0, 0}},
        {"ring turned: still circles", Ring{14, 3.2f, {}}, 33, {}, {14, 10.8f}, {0, 0}},
        {"ring with a hole of 0.21 cm", Ring{5, 4.79f, {}}, 0, {}, {5, 0.21f}, {0, 0}},
        {"ring with a hole of 0.15 cm: one circle", Ring{5, 4.85f, {}}, 0, {}, {5}, {0, 0}},
        {"ring with a wall past its radius", Ring{5, 7, {}}, 0, {}, {5}, {0, 0}},
        {"wedge", Wedge{16, 36, {}}, 0, {3}, {}, {8, 18}},
        {"composite", Composite{{{4, {}}, {4.8f, {}}, {2.2f, {}}}, 50}, 0, {4}, {}, {5.5f, 25}},
        {"composite without layers", Composite{{}, 50}, 0, {4}, {}, {0, 25}},
        {"planet", Planet{{{5.5f, 950, {}}, {7.5f, 420, {}}}}, 0, {}, {13}, {0, 0}},
        {"planet without shells", Planet{}, 0, {}, {}, {0, 0}},
        {"drawn design", Blueprint{design(3, 2)}, 0, {4}, {}, {1.5f * cell, row}},
        {"empty design", Blueprint{PixelBlueprint::new_empty("E", 8, 8)}, 0, {4}, {}, {2, 2}},
        {"design with a short cell list", Blueprint{short_list}, 0, {4}, {}, {cell / 2, row / 2}},
        {"empty design with a short cell list", Blueprint{short_empty}, 0, {4}, {}, {2, 2}},
    };
    // Away from the origin, so an outline that ignores the centre it is given cannot pass.
    const glm::vec2 centre{3, -2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetSpec t;
        t.kind = c.kind;
        t.x = 100;  // not read: the outline goes where it is told
        t.angle_deg = c.angle;
        GizmoList list;
        draw_target_outline(list, mapping(), t, centre, STROKE);
        expect_outline(summarise(list, centre), c.paths, c.radii, c.reach);
    }
}

TEST(GizmoOutline, EveryProjectileShape) {
    using S = ProjectileShape;
    const float cell = 0.35f, row = 0.30310887f;
    struct Case {
        const char* what;
        S::Value shape;
        float a, b, core;
        bool with_design;
        std::vector<std::size_t> paths;
        std::vector<float> radii;
        glm::vec2 reach;
    };
    // size_a is a full length along x and size_b a half-height, so a rod of 12 and 0.5 reaches (6,
    // 0.5); round shapes use size_b as their radius. A ring's inner circle is size_b * (1 - core),
    // with core held to 0.15..0.85: 2 * 0.55 = 1.1, and a core of 0.95 gives 2 * 0.15 = 0.3. The
    // floor of 0.2 cm can exceed the outer radius, as the small ring shows.
    const Case cases[] = {
        {"design", S::Blueprint, 6, 1, 0.45f, true, {4}, {}, {2 * cell, 1.5f * row}},
        {"blueprint without a design", S::Blueprint, 6, 1, 0.45f, false, {4}, {}, {3, 1}},
        {"asteroid", S::Asteroid, 6, 1.2f, 0.45f, false, {}, {1.2f}, {0, 0}},
        {"sphere", S::Sphere, 6, 1.2f, 0.45f, false, {}, {1.2f}, {0, 0}},
        {"ellipse", S::Ellipse, 6, 1, 0.45f, false, {36}, {}, {3, 1}},
        {"ring", S::Ring, 6, 2, 0.45f, false, {}, {2, 1.1f}, {0, 0}},
        {"ring with its core held to 0.85", S::Ring, 6, 2, 0.95f, false, {}, {2, 0.3f}, {0, 0}},
        {"ring with its core held to 0.15", S::Ring, 6, 2, 0.0f, false, {}, {2, 1.7f}, {0, 0}},
        {"small ring: the hole is 0.2 cm at least",
         S::Ring,
         6,
         0.1f,
         0.45f,
         false,
         {},
         {0.1f, 0.2f},
         {0, 0}},
        {"rod", S::Rod, 12, 0.5f, 0.45f, false, {4}, {}, {6, 0.5f}},
        {"slug", S::Slug, 4, 1.5f, 0.45f, false, {4}, {}, {2, 1.5f}},
        {"jet", S::Jet, 20, 0.3f, 0.45f, false, {4}, {}, {10, 0.3f}},
        {"wedge", S::Wedge, 6, 1, 0.45f, false, {3}, {}, {3, 1}},
    };
    const glm::vec2 centre{-4, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectileSpec p;
        p.shape = c.shape;
        p.size_a = c.a;
        p.size_b = c.b;
        p.core_fraction = c.core;
        // The row without a design keeps the spec's blueprint unset and must fall back to a box of
        // the two sizes.
        if (c.with_design) p.blueprint = design(4, 3);
        GizmoList list;
        draw_projectile_outline(list, mapping(), p, centre, STROKE);
        expect_outline(summarise(list, centre), c.paths, c.radii, c.reach);
    }
}

// Local x turns towards world +y (screen up) for a positive angle; the
// corners, samples and apex come in their fixed order.
TEST(GizmoOutline, ShapesTurnCounterClockwiseFromTheirFirstPoint) {
    struct Case {
        const char* what;
        std::vector<glm::vec2> got, want;
    };
    const glm::vec2 o{0, 0};
    // Copies whatever range a point function returns into a vector, so shapes with different
    // numbers of points share one table.
    auto v = [](auto a) { return std::vector<glm::vec2>(a.begin(), a.end()); };
    // 36 samples are 10 degrees apart, so index 9 is a quarter turn after the first. Turned by 90,
    // the long half-axis (3, 0) goes to (0, 3) and the short one (0, 1) to (-1, 0).
    const std::vector<glm::vec2> ellipse = v(ellipse_points(o, 3, 1, 90));
    // A quarter turn takes (x, y) to (-y, x): the box corner (-2, -1) becomes (1, -2). The wedge's
    // apex is its second point and lies along local +x.
    const Case cases[] = {
        {"box", v(rot_box_corners(o, 4, 2, 0)), {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}},
        {"box at 90", v(rot_box_corners(o, 4, 2, 90)), {{1, -2}, {1, 2}, {-1, 2}, {-1, -2}}},
        {"box moved", v(rot_box_corners({5, 5}, 2, 2, 0)), {{4, 4}, {6, 4}, {6, 6}, {4, 6}}},
        {"wedge", v(wedge_points(o, 6, 2, 0)), {{-3, -1}, {3, 0}, {-3, 1}}},
        {"wedge at 180", v(wedge_points(o, 6, 2, 180)), {{3, 1}, {-3, 0}, {3, -1}}},
        {"ellipse at 90, first and tenth samples", {ellipse[0], ellipse[9]}, {{0, 3}, {-1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.got.size(), c.want.size());
        for (std::size_t k = 0; k < c.got.size(); ++k) {
            EXPECT_NEAR(c.got[k].x, c.want[k].x, 1e-5f) << k;
            EXPECT_NEAR(c.got[k].y, c.want[k].y, 1e-5f) << k;
        }
    }
    // On the screen y points down: the turned box's first corner lies below
    // and to the right of the centre.
    GizmoList list;
    draw_rot_box_outline(list, mapping(), o, 4, 2, 90, STROKE);
    ASSERT_EQ(list.items.size(), 1u);
    const glm::vec2 first = std::get<gizmo::Path>(list.items[0]).points[0];
    // World (1, -2) at 10 px per cm is 10 px right of 500 and, with y flipped, 20 px below it.
    EXPECT_NEAR(first.x, 510.0f, 1e-3f);
    EXPECT_NEAR(first.y, 520.0f, 1e-3f);
}

TEST(GizmoList, StrokesThatDrawNothingAndValuesThatAreNotNumbersStayOut) {
    // Each case offers a segment and a path through `at`, then a circle, a
    // dot and a label at `at` of size `radius`.
    struct Case {
        const char* what;
        GizmoStroke stroke;
        glm::vec2 at;
        float radius;
        std::size_t kept;
    };
    // Five items are offered. A bad stroke or position drops all five, while a bad radius drops
    // only the circle, dot and label and leaves the segment and path. The faint row shows that any
    // width and alpha above zero counts as visible.
    const Case cases[] = {
        {"a visible stroke", STROKE, {5, 5}, 3, 5},
        {"width zero", {0.0f, {1, 2, 3, 255}}, {5, 5}, 3, 0},
        {"negative width", {-1.0f, {1, 2, 3, 255}}, {5, 5}, 3, 0},
        {"width not a number", {NaN, {1, 2, 3, 255}}, {5, 5}, 3, 0},
        {"fully transparent", {2.0f, {1, 2, 3, 0}}, {5, 5}, 3, 0},
        {"barely visible", {0.01f, {1, 2, 3, 1}}, {5, 5}, 3, 5},
        {"a point that is not a number", STROKE, {NaN, 5}, 3, 0},
        {"an infinite point", STROKE, {5, -INF}, 3, 0},
        {"a radius of zero", STROKE, {5, 5}, 0, 2},
        {"a negative radius", STROKE, {5, 5}, -2, 2},
        {"a radius that is not a number", STROKE, {5, 5}, NaN, 2},
        {"an infinite radius", STROKE, {5, 5}, INF, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GizmoList list;
        list.segment({0, 0}, c.at, c.stroke);
        // Only the middle point can be bad, yet the whole path must go rather than be drawn with a
        // gap.
        list.path({{0, 0}, c.at, {1, 1}}, true, c.stroke);
        list.circle(c.at, c.radius, c.stroke);
        // Dots and labels take a colour and no stroke. In the rows with a bad width the colour
        // itself is opaque, so an invisible stroke is passed on as alpha zero to keep all five
        // items comparable.
        list.dot(c.at, c.radius, c.stroke.visible() ? c.stroke.color : Rgba8{0, 0, 0, 0});
        list.label(c.at, c.radius, c.stroke.visible() ? c.stroke.color : Rgba8{0, 0, 0, 0}, "x");
        EXPECT_EQ(list.items.size(), c.kept);
    }
    GizmoList list;
    list.path({{0, 0}}, false, STROKE);  // one point is no line
    list.label({0, 0}, 11.0f, {1, 1, 1, 255}, "");
    EXPECT_TRUE(list.items.empty());
}

TEST(GizmoOutline, ABodyHoldingValuesThatAreNotNumbersLeavesNoMark) {
    struct Case {
        const char* what;
        // Damages both bodies in the same way, so each row covers the target and the projectile
        // outline together.
        std::function<void(TargetSpec&, ProjectileSpec&)> spoil;
    };
    const Case cases[] = {
        {"sizes not numbers",
         [](TargetSpec& t, ProjectileSpec& p) {
             t.kind = target_kind::Box{NaN, 4, {}};
             p.size_b = NaN;
         }},
        {"an angle not a number",
         [](TargetSpec& t, ProjectileSpec& p) {
             t.angle_deg = NaN;
             p.angle_deg = NaN;
         }},
        {"sizes too large to map",
         [](TargetSpec& t, ProjectileSpec& p) {
             // 3e38 is still a finite float. Multiplied by 10 px per cm it overflows to infinity,
             // so the values have to be checked after mapping and not only on the spec.
             t.kind = target_kind::Ellipse{3e38f, 1, {}};
             p.size_a = 3e38f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetSpec t = test::small_plate(0);
        ProjectileSpec p = test::small_ball(0);
        // A rod's corners depend on both sizes and on the angle, so every spoiled value reaches a
        // drawn point. A sphere's circle ignores size_a and would still be drawn in the last row.
        p.shape = ProjectileShape::Rod;
        c.spoil(t, p);
        GizmoList list;
        draw_target_outline(list, mapping(), t, {t.x, t.y}, STROKE);
        draw_projectile_outline(list, mapping(), p, {p.x, p.y}, STROKE);
        EXPECT_TRUE(list.items.empty());
    }
    // A centre that is not a number: nothing either.
    GizmoList list;
    // One bad coordinate is enough: x for the target, y for the projectile.
    draw_target_outline(list, mapping(), test::small_plate(0), {NaN, 0}, STROKE);
    draw_projectile_outline(list, mapping(), test::small_ball(0), {0, NaN}, STROKE);
    EXPECT_TRUE(list.items.empty());
}

// A dash joins points 2d and 2d + 1, and the segment after it is the gap. The count is the number
// of points halved and rounded down: 5 points give 0-1 and 2-3, with the last point left over.
TEST(GizmoTrail, EveryOtherSegmentIsADash) {
    struct Case {
        std::size_t points, dashes;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {521, 260}};
    for (const Case& c : cases) {
        std::vector<glm::vec2> trail(c.points);
        // Each point's x is its own index, so a dash's ends name the points it joins. Whole
        // numbers this small are exact in a float, hence EXPECT_EQ below.
        for (std::size_t k = 0; k < c.points; ++k) trail[k] = {static_cast<float>(k), 0};
        const auto dashes = trail_dashes(trail);
        ASSERT_EQ(dashes.size(), c.dashes) << c.points;
        for (std::size_t d = 0; d < dashes.size(); ++d) {
            EXPECT_EQ(dashes[d][0].x, static_cast<float>(2 * d));
            EXPECT_EQ(dashes[d][1].x, static_cast<float>(2 * d + 1));
        }
    }
}

TEST(GizmoImpact, TheMarkShowsOnlyInsideTheViewEdgesIncluded) {
    struct Case {
        glm::vec2 at;
        bool shown;
    };
    // The first group covers the middle and three corners of the view, which count as inside. A
    // hundredth of a pixel beyond an edge hides the mark, as do positions that are not finite.
    const Case cases[] = {
        {{500, 500}, true},     {{0, 0}, true},           {{1000, 1000}, true}, {{0, 1000}, true},
        {{-0.01f, 500}, false}, {{500, 1000.01f}, false}, {{NaN, 500}, false},  {{INF, INF}, false},
    };
    for (const Case& c : cases) {
        GizmoList list;
        draw_impact_mark(list, c.at, frame());
        // All or nothing: a ring followed by the two strokes of a cross. The reads by index below
        // rely on that order and on this ASSERT.
        ASSERT_EQ(list.items.size(), c.shown ? 3u : 0u) << c.at.x << ", " << c.at.y;
        if (!c.shown) continue;
        const auto& ring = std::get<gizmo::Circle>(list.items[0]);
        EXPECT_EQ(ring.radius, 6.5f);
        EXPECT_EQ(ring.stroke, (GizmoStroke{1.6f, {255, 95, 75, 225}}));
        const auto& a = std::get<gizmo::Segment>(list.items[1]);
        const auto& b = std::get<gizmo::Segment>(list.items[2]);
        EXPECT_EQ(a.stroke, (GizmoStroke{1.5f, {255, 95, 75, 225}}));
        EXPECT_EQ(b.stroke, a.stroke);
        // The cross is not cut at the view's edge: at (0, 0) this stroke starts at (-4.5, -4.5).
        // Its ends lie about 6.36 px from the centre, just inside the ring's 6.5.
        EXPECT_EQ(a.a, c.at + glm::vec2(-4.5f, -4.5f));
        EXPECT_EQ(a.b, c.at + glm::vec2(4.5f, 4.5f));
        EXPECT_EQ(b.a, c.at + glm::vec2(-4.5f, 4.5f));
        EXPECT_EQ(b.b, c.at + glm::vec2(4.5f, -4.5f));
    }
}

TEST(GizmoArrow, AProjectilesArrowAndAimingLine) {
    const float deg = 0.017453292519943295f;
    struct Case {
        const char* what;
        float speed, angle;
        glm::vec2 tip;  // from the centre, cm
    };
    // Arrow length in cm is 4.5 + 2.2 * speed^0.65, about 8.99 at speed 3. At rest the arrow is 5
    // cm, not the 4.5 the formula would give.
    const float l3 = 4.5f + 2.2f * std::pow(3.0f, 0.65f);
    // Speed 1000 would give roughly 200 cm, so that row proves the cap. The rows without a usable
    // speed carry headings of 90, 200 and 45 to show that their arrow ignores the heading while
    // the aiming line does not.
    const Case cases[] = {
        {"at rest: 5 cm along +x, whatever its heading", 0, 90, {5, 0}},
        {"moving: along its heading", 3, 30, {l3 * std::cos(30 * deg), l3 * std::sin(30 * deg)}},
        {"backwards speed counts as none", -4, 200, {5, 0}},
        {"a speed that is not a number counts as none", NaN, 45, {5, 0}},
        {"the longest arrow is 50 cm", 1000, 180, {-50, 0}},
    };
    const glm::vec2 centre{2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectileSpec p = test::small_ball(centre.x, c.speed);
        p.y = centre.y;
        p.angle_deg = c.angle;
        const ProjectileArrow a = projectile_arrow(p);
        EXPECT_EQ(a.centre, centre);
        EXPECT_NEAR(a.tip.x - centre.x, c.tip.x, 1e-4f);
        EXPECT_NEAR(a.tip.y - centre.y, c.tip.y, 1e-4f);
        // The aiming line always follows the heading.
        EXPECT_NEAR(a.aim_end.x - centre.x, 130 * std::cos(c.angle * deg), 1e-3f);
        EXPECT_NEAR(a.aim_end.y - centre.y, 130 * std::sin(c.angle * deg), 1e-3f);
        // The tip drawn is the tip the pointer catches.
        SceneSpec s;
        s.projectiles.push_back(p);
        // The lookup gets only the scene, not the arrow, so it must work out the same tip itself,
        // including the resting and capped lengths.
        EXPECT_EQ(hit_arrow_tip(s, a.tip, 12.5f), (ArrowTipHit{1, 0}));
    }
}

TEST(GizmoArrow, ATargetsArrowOnlyWhileItDrifts) {
    struct Case {
        const char* what;
        float vx, vy;
        std::optional<glm::vec2> tip;  // from the centre, cm
    };
    // The same length rule as for projectiles, with 1^0.65 = 1, so 6.7 cm. Target velocities are
    // stored in units of 10 km/s, which makes 0.1 in the table 1 km/s.
    const float l1 = 4.5f + 2.2f;  // 1 km/s
    const Case cases[] = {
        {"at rest", 0, 0, std::nullopt},
        {"slower than the threshold", 1e-6f, 0, std::nullopt},
        {"1 km/s along +x", 0.1f, 0, glm::vec2{l1, 0}},
        {"1 km/s down", 0, -0.1f, glm::vec2{0, -l1}},
        {"a drift that is not a number", NaN, 0.1f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Placed at x = 6 so that a tip given relative to the body, and not in world coordinates,
        // would fail.
        TargetSpec t = test::small_plate(6);
        t.vx = c.vx;
        t.vy = c.vy;
        const std::optional<glm::vec2> tip = target_arrow_tip(t);
        // Once this holds, both tips are present or both are absent, so checking one before the
        // dereferences is enough.
        ASSERT_EQ(tip.has_value(), c.tip.has_value());
        if (!tip) continue;
        EXPECT_NEAR(tip->x - 6.0f, c.tip->x, 1e-4f);
        EXPECT_NEAR(tip->y, c.tip->y, 1e-4f);
    }
}

}  // namespace
}  // namespace quilm
