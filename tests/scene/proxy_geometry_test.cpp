// Boundary queries and contact tests of staging proxies: the closest
// point and inside flag of each shape, their degenerate queries, and the
// layered contact test with its circle, sample and edge-crossing paths.
#include "scene/proxy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quilm {
namespace {

using namespace shape_geom;

BodyShapeGeom geom(auto s) {
    return BodyShapeGeom{s};
}

TEST(ClosestBoundary, ShapesAnswerTheirNearestPointAndInside) {
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    const std::vector<glm::vec2> tri = {{-1, -1}, {2, 0}, {-1, 1}};
    struct Case {
        std::string name;
        BodyShapeGeom shape;
        glm::vec2 query;  // offset from centre (10, 5)
        bool inside;
        glm::vec2 point;  // offset from centre
    };
    const Case cases[] = {
        {"circle outside", geom(Circle{2}), {3, 4}, false, {1.2f, 1.6f}},
        {"circle at centre", geom(Circle{2}), {0, 0}, true, {2, 0}},
        {"ring hole", geom(Ring{2, 4}), {0, 1}, false, {0, 2}},
        {"ring wall near inner", geom(Ring{2, 4}), {2.5f, 0}, true, {2, 0}},
        {"ring wall near outer", geom(Ring{2, 4}), {0, -3.5f}, true, {0, -4}},
        {"ring wall midway goes out", geom(Ring{2, 4}), {3, 0}, true, {4, 0}},
        {"ring at centre", geom(Ring{2, 4}), {0, 0}, false, {2, 0}},
        {"box centre wide", geom(OrientedBox{{1, 0}, {3, 1}}), {0, 0}, true, {0, 1}},
        {"box centre tall", geom(OrientedBox{{1, 0}, {1, 3}}), {0, 0}, true, {1, 0}},
        {"box centre square", geom(OrientedBox{{1, 0}, {2, 2}}), {0, 0}, true, {0, 2}},
        {"box outside corner", geom(OrientedBox{{1, 0}, {2, 1}}), {5, -4}, false, {2, -1}},
        {"box turned 90", geom(OrientedBox{{0, 1}, {3, 1}}), {5, 0}, false, {1, 0}},
        {"ellipse centre", geom(Ellipse{{1, 0}, {3, 1}}), {0, 0}, true, {3, 0}},
        {"ellipse on axis", geom(Ellipse{{1, 0}, {3, 1}}), {0, -2}, false, {0, -1}},
        {"ellipse mirrored", geom(Ellipse{{1, 0}, {2, 2}}), {-3, 0}, false, {-2, 0}},
        {"ellipse turned",
         geom(Ellipse{{c30, s30}, {3, 1}}),
         {4 * c30, 4 * s30},
         false,
         {3 * c30, 3 * s30}},
        {"polygon inside", geom(Polygon{tri}), {0, 0.1f}, true, {0.17f, 0.61f}},
        {"polygon outside", geom(Polygon{tri}), {3, 0}, false, {2, 0}},
        {"polygon degenerate", geom(Polygon{{{0, 0}, {1, 1}}}), {7, 7}, false, {7, 7}},
    };
    const glm::vec2 c(10, 5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ClosestBoundary r = k.shape.closest_boundary_world(c, c + k.query);
        EXPECT_EQ(r.inside, k.inside);
        EXPECT_NEAR(r.point.x, c.x + k.point.x, 2e-4f);
        EXPECT_NEAR(r.point.y, c.y + k.point.y, 2e-4f);
    }
}

TEST(ClosestBoundary, EllipseSolutionLiesOnTheCurveAndIsNearest) {
    const BodyShapeGeom e = geom(Ellipse{{1, 0}, {4, 1.5f}});
    // Outside queries, where the nearest point is unique in each quadrant.
    for (glm::vec2 q :
         {glm::vec2(5, 3), glm::vec2(-4.5f, 0.5f), glm::vec2(1, -4), glm::vec2(-6, -1)}) {
        const ClosestBoundary r = e.closest_boundary_world({0, 0}, q);
        EXPECT_NEAR((r.point.x / 4) * (r.point.x / 4) + (r.point.y / 1.5f) * (r.point.y / 1.5f), 1,
                    1e-4f);
        EXPECT_EQ(std::signbit(r.point.x), std::signbit(q.x));
        EXPECT_EQ(std::signbit(r.point.y), std::signbit(q.y));
        // No sampled point of the curve is noticeably nearer.
        const float d = std::hypot(r.point.x - q.x, r.point.y - q.y);
        for (int k = 0; k < 720; ++k) {
            const float t = 6.2831855f * static_cast<float>(k) / 720;
            EXPECT_GE(std::hypot(4 * std::cos(t) - q.x, 1.5f * std::sin(t) - q.y), d - 2e-2f);
        }
    }
}

TEST(ClosestBoundary, PolygonQueryOnAHorizontalSideDoesNotToggle) {
    // Square; the query lies on its bottom side, left of nothing else.
    const BodyShapeGeom sq = geom(Polygon{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}});
    const ClosestBoundary r = sq.closest_boundary_world({0, 0}, {1, 0});
    EXPECT_EQ(r.point, glm::vec2(1, 0));
    // Crossings counted only from the two vertical sides: right side toggles once.
    EXPECT_TRUE(r.inside);
}

PixelBlueprint ring_drawing() {
    PixelBlueprint bp = PixelBlueprint::new_empty("r", 16, 16);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            if (x == 4 || x == 11 || y == 4 || y == 11) bp.set(x, y, MaterialId{mat::RHA});
    return bp;
}

TEST(ClosestBoundary, BlueprintAnswersOccupiedCells) {
    const Blueprint s{ring_drawing(), {1, 0}, 0.35f, 7.5f, 7.5f};
    const BodyShapeGeom g = geom(s);
    // Centre of the drawing: an empty cell inside the grid.
    const ClosestBoundary hole = g.closest_boundary_world({0, 0}, {0, 0});
    EXPECT_FALSE(hole.inside);
    EXPECT_GT(std::hypot(hole.point.x, hole.point.y), 0.5f);
    // Over a wall cell (row 4, column 6: even row, no shift).
    const glm::vec2 wall((6 - 7.5f) * 0.35f, (7.5f - 4) * 0.8660254f * 0.35f);
    const ClosestBoundary on = g.closest_boundary_world({0, 0}, wall);
    EXPECT_TRUE(on.inside);
    EXPECT_NEAR(on.point.x, wall.x, 1e-5f);
    EXPECT_NEAR(on.point.y, wall.y, 1e-5f);
    // Far away: no cell within the window, the centre answers.
    const ClosestBoundary far = g.closest_boundary_world({1, 2}, {500, 500});
    EXPECT_FALSE(far.inside);
    EXPECT_EQ(far.point, glm::vec2(1, 2));
    // NaN queries and a grid short of cells stay defined.
    EXPECT_FALSE(g.closest_boundary_world({0, 0}, {NAN, NAN}).inside);
    Blueprint broken = s;
    broken.blueprint.cells.resize(5);
    EXPECT_FALSE(geom(broken).closest_boundary_world({0, 0}, wall).inside);
}

BodyProxy circle_body(float r) {
    BodyProxy p;
    p.shape.v = Circle{r};
    return p;
}

BodyProxy box_body(float hx, float hy, float deg) {
    TargetSpec t;
    t.kind = target_kind::Box{2 * hx, 2 * hy, MaterialId{mat::RHA}};
    t.angle_deg = deg;
    return BodyProxy::from_target(t, 0.35f);
}

TEST(CollideBodies, CirclePairs) {
    const BodyProxy a = circle_body(2), b = circle_body(1);
    EXPECT_EQ(collide_bodies(a, b, {4, 4}, {4, 4}), glm::vec2(4, 4));
    const std::optional<glm::vec2> touch = collide_bodies(a, b, {0, 0}, {3, 0});
    ASSERT_TRUE(touch);
    EXPECT_NEAR(touch->x, 2, 1e-6f);
    EXPECT_FALSE(collide_bodies(a, b, {0, 0}, {3.01f, 0}));
    // One circle against a box: the box's nearest point to the circle centre.
    const BodyProxy box = box_body(2, 1, 0);
    const std::optional<glm::vec2> hit = collide_bodies(box, circle_body(1), {0, 0}, {0, 1.9f});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->y, 1, 1e-6f);
    EXPECT_FALSE(collide_bodies(circle_body(1), box, {0, 2.1f}, {0, 0}));
    EXPECT_TRUE(collide_bodies(circle_body(0.1f), box, {0.5f, 0.2f}, {0, 0}));  // centre inside
}

TEST(CollideBodies, OutlinePassesReportTheirOwnPoints) {
    // b's corner pokes into a's side: a's samples miss b, b's hit a.
    const BodyProxy a = box_body(5, 1, 0);
    const BodyProxy b = box_body(0.5f, 0.5f, 45);
    const glm::vec2 cb(0, 1 + 0.7071068f - 0.05f);
    const std::optional<glm::vec2> ab = collide_bodies(a, b, {0, 0}, cb);
    ASSERT_TRUE(ab);
    // Pass of b against a answers b's own outline sample (its bottom corner).
    EXPECT_NEAR(ab->x, 0, 1e-4f);
    EXPECT_NEAR(ab->y, cb.y - 0.7071068f, 1e-4f);
    // Swapped, the corner is now the first body's sample, so the point
    // reported is on the other body's boundary: the long box's top side.
    const std::optional<glm::vec2> ba = collide_bodies(b, a, cb, {0, 0});
    ASSERT_TRUE(ba);
    EXPECT_NEAR(ba->y, 1, 1e-4f);
    EXPECT_FALSE(collide_bodies(a, b, {0, 0}, {0, 3}));
}

TEST(CollideBodies, CrossedThinBarsMeetByTheirEdges) {
    // Two long thin bars crossing like an X: no outline sample of either
    // lies inside or near the other, only the sides cross.
    TargetSpec t;
    t.kind = target_kind::Box{10, 0.02f, MaterialId{mat::RHA}};
    BodyProxy a = BodyProxy::from_target(t, 0.35f);
    t.angle_deg = 90;
    BodyProxy b = BodyProxy::from_target(t, 0.35f);
    // Sparse outlines: only the corners, so the middles never meet.
    a.outline = {a.edges[0].first, a.edges[1].first, a.edges[2].first, a.edges[3].first};
    b.outline = {b.edges[0].first, b.edges[1].first, b.edges[2].first, b.edges[3].first};
    const std::optional<glm::vec2> hit = collide_bodies(a, b, {0, 0}, {0.3f, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(std::fabs(hit->y), 0.01f, 1e-4f);  // on a long side of a
    a.edges.clear();
    EXPECT_FALSE(collide_bodies(a, b, {0, 0}, {0.3f, 0}));
}

TEST(CollideBodies, DrawnBodyContactAgreesWithItsBoundaryQuery) {
    // A single-sample probe against a drawn body, over a grid of places in
    // and around it: contact exactly when the boundary query says inside or
    // within the 0.35 cm band, whatever shortcut the contact test takes.
    PixelBlueprint bp = ring_drawing();
    bp.set(7, 7, MaterialId{mat::CU});
    // Staged bodies use the drawing's own pitch; the boundary takes any, so
    // a finer and a coarser one are laid directly.
    for (float cell : {0.21f, 0.35f, 0.46f}) {
        TargetSpec t;
        t.kind = target_kind::Blueprint{bp};
        t.angle_deg = 33;
        BodyProxy body = BodyProxy::from_target(t, 0.35f);
        const float th = 33.0f * 0.017453292f;
        BodyProxy::BlueprintParts parts =
            BodyProxy::build_blueprint_proxy(bp, cell, std::cos(th), std::sin(th), body.mass);
        body.outline = std::move(parts.outline);
        body.shape = std::move(parts.shape);
        BodyProxy probe;
        probe.shape.v = Polygon{};
        probe.outline = {{0, 0}};
        BodyProxy drawn = body;
        drawn.outline.clear();
        int contacts = 0;
        for (int i = -60; i <= 60; ++i)
            for (int j = -60; j <= 60; ++j) {
                const glm::vec2 q(0.05f * static_cast<float>(i) + 0.3f,
                                  0.05f * static_cast<float>(j) - 0.2f);
                const ClosestBoundary cb = body.shape.closest_boundary_world({0.3f, -0.2f}, q);
                const glm::vec2 d = cb.point - q;
                const bool expect = cb.inside || d.x * d.x + d.y * d.y <= 0.35f * 0.35f;
                const std::optional<glm::vec2> hit = collide_bodies(drawn, probe, {0.3f, -0.2f}, q);
                ASSERT_EQ(hit.has_value(), expect) << cell << " " << q.x << " " << q.y;
                contacts += expect;
            }
        EXPECT_GT(contacts, 100);
        EXPECT_LT(contacts, 121 * 121);
    }
}

}  // namespace
}  // namespace quilm
