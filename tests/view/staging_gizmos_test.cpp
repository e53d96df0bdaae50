// The staging gizmos and the gesture previews: stroke by stroke from the
// lists (dashes, ghosts and marks of the predicted paths, outlines and
// arrows by selection, the speed label, the sling's and the create drag's
// previews), then painted in a headless frame (which run modes show what,
// labels in their fonts, nothing that is not finite), then in whole frames
// of the program (the prediction cached across frames, the instruments
// over the gizmos, a sling's preview that matches what its release fires).
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/staging_labels.hpp"
#include "shell/shell.hpp"
#include "view/staging_gizmos.hpp"
#include "view/view2d_gestures.hpp"

namespace quilm {
namespace {

// Used to spoil body fields and a gesture's start in the test of what reaches the painter.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The window's size in points. The view that StagingGizmos lays into it is smaller, so there are
// places on screen but outside the view.
constexpr float W = 1280, H = 720;

// The strokes and colours of the staged scene and the previews.
constexpr GizmoStroke PROJECTILE_DASH{1.3f, {255, 200, 95, 145}};
// Width and colour together serve as an item's identity: stroked() picks items by exact equality,
// so a restyled gizmo has to be changed here as well.
constexpr GizmoStroke TARGET_DASH{1.3f, {110, 220, 255, 130}};
constexpr GizmoStroke GHOST{1.1f, {255, 135, 95, 115}};
constexpr GizmoStroke GHOST_TO_CONTACT{1.0f, {255, 115, 90, 120}};
constexpr GizmoStroke IMPACT_RING{1.6f, {255, 95, 75, 225}};
constexpr GizmoStroke TARGET_SELECTED{2.0f, {95, 225, 255, 255}};
constexpr GizmoStroke TARGET_OTHER{1.1f, {110, 175, 220, 120}};
constexpr GizmoStroke TARGET_ARROW{2.0f, {100, 220, 255, 255}};
constexpr GizmoStroke PROJECTILE_SELECTED{2.0f, {255, 205, 85, 255}};
constexpr GizmoStroke PROJECTILE_OTHER{1.2f, {245, 175, 80, 155}};
constexpr GizmoStroke AIM_LINE{1.0f, {255, 195, 80, 75}};
constexpr GizmoStroke PROJECTILE_ARROW{2.4f, {255, 180, 65, 255}};
constexpr Rgba8 TIP_DOT{255, 205, 85, 255};
constexpr GizmoStroke SLING_BODY{1.6f, {100, 220, 255, 255}};
constexpr GizmoStroke RUBBER_BAND{2.2f, {255, 195, 70, 255}};
// Equal to TARGET_SELECTED. The two do not mix, because previews are listed apart from the staged
// scene.
constexpr GizmoStroke CREATE_BODY{2.0f, {95, 225, 255, 255}};

// Packs a colour the way the toolkit stores it in its vertices, so the two can be compared as
// integers.
ImU32 im(Rgba8 c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

template <class G>
std::vector<G> all(const GizmoList& list) {
    // Copies in list order, which the tests rely on when they compare items by index.
    std::vector<G> out;
    for (const GizmoItem& i : list.items)
        if (const G* g = std::get_if<G>(&i)) out.push_back(*g);
    return out;
}
template <class G>
std::vector<G> stroked(const GizmoList& list, GizmoStroke s) {
    // Gathers one kind of item first and then drops those of another stroke. An empty result means
    // that nothing of that kind was drawn in that stroke.
    std::vector<G> out = all<G>(list);
    std::erase_if(out, [&](const G& g) { return !(g.stroke == s); });
    return out;
}
// Where in the list the first item of a stroke stands.
std::optional<std::size_t> first_index(const GizmoList& list, GizmoStroke s) {
    for (std::size_t k = 0; k < list.items.size(); ++k) {
        // The items are of different types, and the ones without a stroke answer false here
        // instead of failing to compile.
        const bool match = std::visit(
            [&](const auto& g) {
                if constexpr (requires { g.stroke; }) {
                    return g.stroke == s;
                } else {
                    return false;
                }
            },
            list.items[k]);
        if (match) return k;
    }
    // No item has the stroke. The callers check for this before they compare positions, since an
    // empty optional would order before a filled one.
    return std::nullopt;
}

// The tolerance is in screen points. Callers pass a larger one where sines and cosines or a
// far-off end add rounding.
void expect_near(glm::vec2 got, glm::vec2 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// Most tests here ask for the gizmo lists and compare strokes and positions without drawing. Those
// that need pixels call paint(), which renders the layer alone, outside the program's own frame.
class StagingGizmos : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(W, H);
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
        // At 10 points per cm, the 1000 by 600 view below spans -50 to 50 cm across and -30 to 30
        // cm up. The contact cases at 60 and 30 cm depend on these ends.
        app->camera_2d = {{0.0f, 0.0f}, 10.0f};
        view.min = {100.0f, 50.0f};
        view.max = {1100.0f, 650.0f};
        remap();
    }
    // The mapping is a stored copy of what the camera gave at the time, so it has to be made again
    // after the camera or the application is replaced.
    void remap() { view.mapping = view_mapping_2d(view.min, view.max, app->camera_2d); }
    glm::vec2 px(glm::vec2 world) const { return view.mapping.to_screen(world); }
    // Takes the paths from the caller, so a test can hand in exact points without running a
    // prediction.
    GizmoList staged(std::span<const StagingTrajectory> trajectories) const {
        GizmoList list;
        staged_scene_gizmos(list, app->scene, app->selection, trajectories, view);
        return list;
    }
    // Runs the real prediction, at the particle spacing of the application's resolution, for tests
    // that need true contacts and stops.
    GizmoList predicted() {
        app->rebuild_staging_world();
        return staged(app->scene.predict_staging_trajectories_with_dx(spacing_2d(app->resolution)));
    }
    // The preview with the pointer hovering the view at `cursor` (cm).
    GizmoList preview(std::optional<glm::vec2> cursor, bool hovered = true) const {
        // The hovered flag and the hover position are set separately, so a test can give either
        // one without the other.
        OverlayFrame2D frame;
        frame.view = view;
        frame.hovered = hovered;
        if (cursor) frame.hover = px(*cursor);
        GizmoList list;
        interaction_preview_gizmos(list, *app, frame);
        return list;
    }
    // One headless frame that paints the layer alone.
    void paint(std::optional<glm::vec2> cursor = std::nullopt) {
        remap();
        OverlayFrame2D frame;
        frame.view = view;
        frame.hovered = cursor.has_value();
        if (cursor) frame.hover = px(*cursor);
        // The layer has to be drawn between these two calls. The helpers that read vertices and
        // text then see this frame alone.
        gui->new_frame();
        draw_staging_gizmos(*app, *ImGui::GetForegroundDrawList(), frame);
        gui->end_frame();
    }
    static std::vector<ImDrawVert> vertices() {
        std::vector<ImDrawVert> out;
        const ImDrawData* dd = ImGui::GetDrawData();
        // The null test stands in the loop condition, so without draw data the result is empty
        // rather than a crash.
        for (int l = 0; dd && l < dd->CmdListsCount; ++l)
            out.insert(out.end(), dd->CmdLists[l]->VtxBuffer.begin(),
                       dd->CmdLists[l]->VtxBuffer.end());
        return out;
    }
    // Compares colours alone, as the vertices carry no stroke width. It therefore suits colours
    // that belong to one gizmo, not ones shared by two.
    static bool painted(Rgba8 c) {
        const auto v = vertices();
        return std::any_of(v.begin(), v.end(), [&](const ImDrawVert& x) { return x.col == im(c); });
    }

    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    ViewFrame2D view;
};

TEST_F(StagingGizmos, APathShowsEveryOtherSegmentInItsKindsColour) {
    struct Case {
        std::size_t points, dashes;
    };
    // A dash takes two points, so the count is half the points rounded down: 7 points give
    // segments 0-1, 2-3 and 4-5, and the seventh point is left over.
    const Case cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 3}};
    app->scene = test::small_scene(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        std::vector<StagingTrajectory> tr(2);
        for (std::size_t k = 0; k < c.points; ++k) {
            // The target's path runs up at x = 6 and the projectile's runs right at y = 1, so a
            // mix-up of the two would show in the positions.
            tr[0].trail.push_back({6.0f, static_cast<float>(k)});
            tr[1].trail.push_back({static_cast<float>(k), 1.0f});
        }
        // This flag alone picks the dash colour here; the other path keeps the default and is
        // drawn as a target's.
        tr[1].is_projectile = true;
        const GizmoList list = staged(tr);
        const auto target = stroked<gizmo::Segment>(list, TARGET_DASH);
        const auto projectile = stroked<gizmo::Segment>(list, PROJECTILE_DASH);
        ASSERT_EQ(target.size(), c.dashes);
        ASSERT_EQ(projectile.size(), c.dashes);
        // Dash d runs from point 2d to point 2d + 1, so the gaps fall on the odd segments.
        for (std::size_t d = 0; d < c.dashes; ++d) {
            expect_near(projectile[d].a, px({2.0f * d, 1.0f}));
            expect_near(projectile[d].b, px({2.0f * d + 1.0f, 1.0f}));
        }
        // A path alone marks no contact.
        EXPECT_TRUE(stroked<gizmo::Circle>(list, IMPACT_RING).empty());
    }
}

TEST_F(StagingGizmos, BodiesStagedOverlappingShowGhostsOnThemselvesAndMarksButNoPath) {
    app->scene.targets = {test::small_plate(0.0f), test::small_plate(2.0f)};
    // The speed matters, because a target at rest would show no path for a simpler reason.
    app->scene.targets[1].vx = 0.3f;  // moving, yet stopped before it starts
    const GizmoList list = predicted();
    EXPECT_TRUE(stroked<gizmo::Segment>(list, TARGET_DASH).empty());
    const auto ghosts = stroked<gizmo::Path>(list, GHOST);
    ASSERT_EQ(ghosts.size(), 2u);
    // Each ghost is its body's own outline.
    const auto outlines = stroked<gizmo::Path>(list, TARGET_OTHER);
    ASSERT_EQ(outlines.size(), 2u);
    // Ghosts and outlines are matched by index, and so are their corners, so both have to come in
    // the order of the targets. Equal corners mean that the prediction moved neither plate.
    for (std::size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(ghosts[k].points.size(), 4u);
        for (std::size_t c = 0; c < 4; ++c) expect_near(ghosts[k].points[c], outlines[k].points[c]);
    }
    EXPECT_FALSE(stroked<gizmo::Circle>(list, IMPACT_RING).empty());
}

TEST_F(StagingGizmos, AGhostDrawsWhereverItsContactIsAndTheMarkOnlyInTheView) {
    struct Case {
        const char* what;
        glm::vec2 contact;
        bool mark, joined;
    };
    const glm::vec2 stop{10.0f, 5.0f};
    // The last two cases bracket the distance at which the joining line appears: none at 0.1 cm,
    // one at 0.3 cm. The case at 60 cm lies beyond the right edge at 50, so it loses its mark but
    // keeps its line.
    const Case cases[] = {
        {"contact in the view, apart from the ghost", {12.0f, 5.0f}, true, true},
        {"contact beyond the right edge", {60.0f, 5.0f}, false, true},
        {"contact on the top edge", {12.0f, 30.0f}, true, true},
        {"contact 0.1 cm from the ghost centre", {10.1f, 5.0f}, true, false},
        {"contact 0.3 cm from the ghost centre", {10.3f, 5.0f}, true, true},
    };
    app->scene.projectiles = {test::small_ball(-30.0f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StagingTrajectory> tr(1);
        tr[0].trail = {{-30.0f, 0.0f}, stop};
        tr[0].contact = c.contact;
        tr[0].stop = stop;
        tr[0].is_projectile = true;
        // The path, contact and stop are written by hand, so the distances are exact and no
        // prediction can shift them.
        const GizmoList list = staged(tr);
        const auto ghost = stroked<gizmo::Circle>(list, GHOST);
        ASSERT_EQ(ghost.size(), 1u);
        expect_near(ghost[0].centre, px(stop));
        // The ball's 1.2 cm at 10 points per cm.
        EXPECT_NEAR(ghost[0].radius, 1.2f * 10.0f, 1e-4f);
        EXPECT_EQ(stroked<gizmo::Circle>(list, IMPACT_RING).size(), c.mark ? 1u : 0u);
        const auto join = stroked<gizmo::Segment>(list, GHOST_TO_CONTACT);
        ASSERT_EQ(join.size(), c.joined ? 1u : 0u);
        if (c.joined) {
            expect_near(join[0].a, px(stop));
            expect_near(join[0].b, px(c.contact));
        }
    }
    // A contact with no ghost (the body flew on) is a mark alone.
    std::vector<StagingTrajectory> tr(1);
    tr[0].trail = {{-30.0f, 0.0f}};
    tr[0].contact = glm::vec2{0.0f, 0.0f};
    // The stop is left unset, and that is what suppresses the ghost. The mark needs the contact
    // alone.
    const GizmoList list = staged(tr);
    EXPECT_TRUE(stroked<gizmo::Circle>(list, GHOST).empty());
    EXPECT_EQ(stroked<gizmo::Circle>(list, IMPACT_RING).size(), 1u);
}

TEST_F(StagingGizmos, AProjectileAtRestPointsAlongXWhileItsAimFollowsItsHeading) {
    // Zero speed with a heading of 90° sets the two directions apart: the arrow ignores the
    // heading and the aim line follows it.
    ProjectileSpec p = test::small_ball(-5.0f, 0.0f);
    p.y = 2.0f;
    p.angle_deg = 90.0f;
    app->scene.projectiles = {p};
    const GizmoList list = staged({});
    const auto arrow = stroked<gizmo::Segment>(list, PROJECTILE_ARROW);
    ASSERT_EQ(arrow.size(), 1u);
    expect_near(arrow[0].a, px({-5.0f, 2.0f}));
    expect_near(arrow[0].b, px({0.0f, 2.0f}));  // 5 cm along +x
    // The line starts at the arrow's tip but ends on the heading measured from the body, hence x =
    // -5 and y = 2 + 130 = 132. It is therefore slanted when the body is at rest.
    const auto aim = stroked<gizmo::Segment>(list, AIM_LINE);
    ASSERT_EQ(aim.size(), 1u);
    expect_near(aim[0].a, px({0.0f, 2.0f}));
    expect_near(aim[0].b, px({-5.0f, 132.0f}), 1e-2f);  // 130 cm up its heading
}

TEST_F(StagingGizmos, TheSelectionEnlargesTheTipAndMakesTheOutlineOpaque) {
    struct Case {
        const char* what;
        Selection selection;
        GizmoStroke target, projectile;
        float dot;
    };
    // The last row selects projectile 1 in a scene that has just projectile 0. It must look like
    // no selection and must not read past the list.
    const Case cases[] = {
        {"nothing selected", selection::None{}, TARGET_OTHER, PROJECTILE_OTHER, 5.0f},
        {"the projectile", selection::Projectile{0}, TARGET_OTHER, PROJECTILE_SELECTED, 6.5f},
        {"the target", selection::Target{0}, TARGET_SELECTED, PROJECTILE_OTHER, 5.0f},
        {"a projectile index past the list", selection::Projectile{1}, TARGET_OTHER,
         PROJECTILE_OTHER, 5.0f},
    };
    app->scene = test::small_scene(1, 1);
    // A rod has a cornered outline, which lands in the list as a path like the plate's, so both
    // bodies can be counted in the same way.
    app->scene.projectiles[0].shape = ProjectileShape::Rod;
    app->scene.projectiles[0].size_a = 6.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->selection = c.selection;
        const GizmoList list = staged({});
        // One path in the expected stroke also rules out the other stroke, as the scene has a
        // single plate.
        EXPECT_EQ(stroked<gizmo::Path>(list, c.target).size(), 1u);
        EXPECT_EQ(stroked<gizmo::Path>(list, c.projectile).size(), 1u);
        const auto dots = all<gizmo::Dot>(list);
        ASSERT_EQ(dots.size(), 1u);  // the target is at rest
        EXPECT_EQ(dots[0].radius, c.dot);
        EXPECT_EQ(dots[0].color, TIP_DOT);
    }
}

TEST_F(StagingGizmos, ADriftingTargetShowsItsArrowAndATargetAtRestNone) {
    // The second plate has no speed, so it must add neither arrow nor dot. A resting projectile
    // does keep its arrow, which makes this a rule for targets.
    app->scene.targets = {test::small_plate(6.0f), test::small_plate(-6.0f)};
    app->scene.targets[0].vy = 0.1f;  // 1 km/s up: the tip 6.7 cm above
    const GizmoList list = staged({});
    const auto arrows = stroked<gizmo::Segment>(list, TARGET_ARROW);
    ASSERT_EQ(arrows.size(), 1u);
    expect_near(arrows[0].a, px({6.0f, 0.0f}));
    expect_near(arrows[0].b, px({6.0f, 6.7f}));
    const auto dots = all<gizmo::Dot>(list);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].radius, 5.0f);
    EXPECT_EQ(dots[0].color, TARGET_ARROW.color);
    // The dot sits on the arrow's tip, so the two have to be worked out from the same end point.
    expect_near(dots[0].centre, arrows[0].b);
}

TEST_F(StagingGizmos, TheScenesLayersComeInOrderPathsTargetsProjectiles) {
    app->scene = test::small_scene(1, 1);
    // Gives the target an arrow; without it there would be no TARGET_ARROW item to place in the
    // order.
    app->scene.targets[0].vx = -0.05f;
    const GizmoList list = predicted();
    const auto path = first_index(list, PROJECTILE_DASH);
    const auto target = first_index(list, TARGET_OTHER);
    const auto arrow = first_index(list, TARGET_ARROW);
    const auto projectile = first_index(list, PROJECTILE_OTHER);
    // Checked together before the comparisons, which read the optionals' contents.
    ASSERT_TRUE(path && target && arrow && projectile);
    // The position in the list is the painting order, so a later item covers an earlier one:
    // bodies lie over the paths and projectiles over the targets.
    EXPECT_LT(*path, *target);
    EXPECT_LT(*target, *arrow);
    EXPECT_LT(*arrow, *projectile);
    // The speed label is the projectile's last item, beside its tip.
    const auto labels = all<gizmo::Label>(list);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "1.00 km/s @ 0°");
    EXPECT_EQ(labels[0].size, 11.0f);
    EXPECT_EQ(labels[0].color, (Rgba8{255, 220, 130, 255}));
    const ProjectileArrow a = projectile_arrow(app->scene.projectiles[0]);
    // Screen y grows downwards, so -6 lifts the label's bottom 6 points above the tip.
    expect_near(labels[0].left_bottom, px(a.tip) + glm::vec2(8.0f, -6.0f));
    EXPECT_TRUE(std::holds_alternative<gizmo::Label>(list.items.back()));
}

TEST_F(StagingGizmos, ASlingPreviewsTheProjectileItsReleaseWouldLaunch) {
    struct Case {
        const char* what;
        glm::vec2 drag;  // cursor minus start, cm
        float gain;
        const char* speed;  // in the label
        float angle;        // of the outline's long side
    };
    // The two shortest drags keep the template's 3.00 km/s and 30°. After that the drag decides:
    // 10 cm gives 2.40 at a gain of 1 and 4.80 at 2, the angle follows the direction of the pull,
    // and the longest pull is held at 100.
    const Case cases[] = {
        {"no drag: the template as it is", {0.0f, 0.0f}, 1.0f, "3.00", 30.0f},
        {"0.6 cm: still the template", {0.0f, -0.6f}, 1.0f, "3.00", 30.0f},
        {"10 cm to the right", {10.0f, 0.0f}, 1.0f, "2.40", 0.0f},
        {"10 cm up, twice the gain", {0.0f, 10.0f}, 2.0f, "4.80", 90.0f},
        {"far away: capped at 100 km/s", {-400.0f, 0.0f}, 3.0f, "100.00", 180.0f},
    };
    ProjectileSpec rod;
    rod.shape = ProjectileShape::Rod;
    rod.material = MaterialId{mat::WHA};
    rod.size_a = 12.0f;
    rod.size_b = 0.5f;
    rod.speed_kms = 3.0f;
    rod.angle_deg = 30.0f;
    app->projectile_template = rod;
    // Away from the origin, so a preview that took the cursor's position for the drag itself would
    // come out wrong.
    const glm::vec2 start{-10.0f, 4.0f};
    app->interaction = gesture::Sling{start, true};
    const float deg = 0.017453292519943295f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The gain changes while the same gesture stays open, so the preview has to read it afresh
        // and not from the start of the drag.
        app->sling_gain = c.gain;
        const glm::vec2 cursor = start + c.drag;
        const GizmoList list = preview(cursor);
        const auto body = stroked<gizmo::Path>(list, SLING_BODY);
        ASSERT_EQ(body.size(), 1u);
        // The rod's first corner (-6, -0.5) turned by the launch angle.
        const float ca = std::cos(c.angle * deg), sa = std::sin(c.angle * deg);
        expect_near(body[0].points[0],
                    px(start + glm::vec2(-6 * ca + 0.5f * sa, -6 * sa - 0.5f * ca)), 2e-2f);
        const auto band = stroked<gizmo::Segment>(list, RUBBER_BAND);
        ASSERT_EQ(band.size(), 1u);
        // The band joins the start and the cursor even when the body keeps the template's own
        // angle, so it shows the pull and not the launch.
        expect_near(band[0].a, px(start));
        expect_near(band[0].b, px(cursor));
        const auto labels = all<gizmo::Label>(list);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text,
                  std::string("Launch: ") + c.speed + " km/s\nAPFSDS Long Rod [Tungsten]");
        EXPECT_EQ(labels[0].size, 12.0f);
        EXPECT_EQ(labels[0].color, (Rgba8{255, 225, 120, 255}));
        expect_near(labels[0].left_bottom, px(cursor) + glm::vec2(10.0f, -10.0f));
    }
    // Only while the pointer is over the view.
    EXPECT_TRUE(preview(start + glm::vec2(5, 5), false).items.empty());
    // The counterpart of the check before it: here the view counts as hovered but there is no
    // position to preview at.
    EXPECT_TRUE(preview(std::nullopt).items.empty());
}

TEST_F(StagingGizmos, ACreateDragPreviewsItsTargetOrNothingWhenTooSmall) {
    struct Case {
        const char* what;
        CreateShape shape;
        glm::vec2 end;
        const char* label;  // none: no preview at all
        std::size_t paths, circles;
    };
    // The ends are offsets from the start. The rectangle is pulled down by 3 cm and still reads
    // 3.0, so sizes are taken without sign. The ring needs two circles, outer and inner, and the
    // planet one.
    const Case cases[] = {
        {"a rectangle", CreateShape::Rect, {4.0f, -3.0f}, "■ Rect: 4.0 × 3.0 cm", 1, 0},
        {"a rectangle too thin", CreateShape::Rect, {4.0f, 1.0f}, nullptr, 0, 0},
        {"a line too short", CreateShape::Line, {1.0f, 1.0f}, nullptr, 0, 0},
        {"a wedge too flat", CreateShape::Wedge, {0.5f, 9.0f}, nullptr, 0, 0},
        {"layers too short", CreateShape::Layers, {0.0f, 1.4f}, nullptr, 0, 0},
        {"a ring", CreateShape::Ring, {0.0f, 6.0f}, "Ring R=6.0 cm (wall 3.2 cm)", 0, 2},
        {"a planet", CreateShape::Planet, {0.0f, 26.0f}, "Planet R=26.0 cm", 0, 1},
    };
    const glm::vec2 start{2.0f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->interaction = gesture::CreateTarget{start, c.shape};
        const GizmoList list = preview(start + c.end);
        if (!c.label) {
            // Nothing at all may remain, not even a label, when the drag is too small to make a
            // target.
            EXPECT_TRUE(list.items.empty());
            continue;
        }
        EXPECT_EQ(stroked<gizmo::Path>(list, CREATE_BODY).size(), c.paths);
        EXPECT_EQ(stroked<gizmo::Circle>(list, CREATE_BODY).size(), c.circles);
        const auto labels = all<gizmo::Label>(list);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text, c.label);
        EXPECT_EQ(labels[0].size, 12.0f);
        EXPECT_EQ(labels[0].color, (Rgba8{150, 230, 255, 255}));
        expect_near(labels[0].left_bottom, px(start + c.end) + glm::vec2(10.0f, -10.0f));
    }
    // The rectangle sits between the drag's ends.
    app->interaction = gesture::CreateTarget{start, CreateShape::Rect};
    const auto rect = stroked<gizmo::Path>(preview(start + glm::vec2(4.0f, -3.0f)), CREATE_BODY);
    ASSERT_EQ(rect.size(), 1u);
    // The drag goes from (2, 1) to (6, -2). Point 0 is the lower left corner, (2, -2), and point 2
    // the upper right, (6, 1), so the corners are sorted and do not follow the direction of the
    // drag.
    expect_near(rect[0].points[0], px(start + glm::vec2(0.0f, -3.0f)));
    expect_near(rect[0].points[2], px(start + glm::vec2(4.0f, 0.0f)));
}

TEST_F(StagingGizmos, TheStagedSceneShowsOnlyWhileStagingThePreviewsInAnyMode) {
    struct Case {
        const char* what;
        RunMode mode;
        bool sling, hovered;
        bool scene_shown, sling_shown;
    };
    // The third case separates the two layers: with the pointer away the sling's preview goes,
    // while the staged scene stays.
    const Case cases[] = {
        {"staging", RunMode::Staging, false, true, true, false},
        {"staging with a sling", RunMode::Staging, true, true, true, true},
        {"staging with a sling, pointer away", RunMode::Staging, true, false, true, false},
        {"live", RunMode::Live, false, true, false, false},
        {"live with a sling", RunMode::Live, true, true, false, true},
        {"playback with a sling", RunMode::Playback, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh application for each case, so the prediction count starts at zero and no gesture
        // is carried over from the case before.
        app = std::make_unique<QuillmereApp>(test::test_services(clock));
        app->camera_2d = {{0.0f, 0.0f}, 10.0f};
        app->scene = test::small_scene(1, 1);
        app->run_mode = c.mode;
        if (c.sling) app->interaction = gesture::Sling{{-20.0f, 10.0f}, false};
        paint(c.hovered ? std::optional<glm::vec2>{{-10.0f, 10.0f}} : std::nullopt);
        // These three colours belong to one gizmo each among the constants above, so a vertex in
        // one of them is proof that its layer was painted.
        EXPECT_EQ(painted(TARGET_OTHER.color), c.scene_shown);
        EXPECT_EQ(painted(PROJECTILE_ARROW.color), c.scene_shown);
        EXPECT_EQ(painted(RUBBER_BAND.color), c.sling_shown);
        EXPECT_EQ(test::HeadlessGui::find_text("1.00 km/s @ 0°").has_value(), c.scene_shown);
        // The prediction runs for the staged scene only.
        EXPECT_EQ(app->staging_preview.runs, c.mode == RunMode::Staging ? 1u : 0u);
    }
}

TEST_F(StagingGizmos, LabelsArePaintedInMonospaceWithTheirBottomLeftAtTheAnchor) {
    app->scene = test::small_scene(0, 1);
    app->interaction = gesture::Sling{{-20.0f, 10.0f}, true};
    const glm::vec2 cursor{-10.0f, 10.0f};
    // Also renews the mapping, so the anchors worked out below with px() belong to the frame just
    // drawn.
    paint(cursor);
    const auto speed = test::HeadlessGui::find_text("1.00 km/s @ 0°");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->font, gui::font(gui::FontStyle::Mono, 11.0f));
    EXPECT_EQ(speed->color, IM_COL32(255, 220, 130, 255));
    const glm::vec2 anchor = px(projectile_arrow(app->scene.projectiles[0]).tip) + glm::vec2(8, -6);
    // The first glyph may start slightly to the right of the anchor, hence 2 points of slack.
    EXPECT_NEAR(speed->rect.Min.x, anchor.x, 2.0f);
    // A glyph's box may reach a pixel below its line's.
    EXPECT_LE(speed->rect.Max.y, anchor.y + 1.5f);
    // With the check above, this holds the bottom between 6 points above the anchor and 1.5 below
    // it, which a label hung by its top would miss.
    EXPECT_GT(speed->rect.Max.y, anchor.y - 6.0f);
    // The launch label's second line ends at the anchor.
    const ProjectileSpec launched = sling_projectile(*app, {-20.0f, 10.0f}, cursor);
    const std::string text = sling_label(launched);
    // Looks up the part after the line break, as this is the line that ends at the anchor. The
    // first line sits above it and is checked by its text at the end.
    const auto second = test::HeadlessGui::find_text(text.substr(text.find('\n') + 1));
    ASSERT_TRUE(second) << text;
    EXPECT_EQ(second->font, gui::font(gui::FontStyle::Mono, 12.0f));
    EXPECT_EQ(second->color, IM_COL32(255, 225, 120, 255));
    const glm::vec2 at = px(cursor) + glm::vec2(10, -10);
    EXPECT_NEAR(second->rect.Min.x, at.x, 2.0f);
    EXPECT_LE(second->rect.Max.y, at.y + 1.5f);
    EXPECT_GT(second->rect.Max.y, at.y - 6.0f);
    EXPECT_TRUE(test::HeadlessGui::find_text("Launch: 2.40 km/s"));
}

TEST_F(StagingGizmos, NothingThatIsNotFiniteReachesThePainter) {
    SceneSpec s = test::small_scene(3, 4);
    // One bad field per body, so a position, a speed, a size and an angle each have to be caught
    // on their own. An early skip for one body cannot hide another.
    s.targets[0].x = NaN;
    s.targets[1].vx = NaN;
    s.targets[2].kind = target_kind::Ring{NaN, 1.0f, MaterialId{mat::RHA}};
    s.projectiles[0].y = NaN;
    s.projectiles[1].speed_kms = NaN;
    s.projectiles[2].angle_deg = NaN;
    s.projectiles[3].size_b = std::numeric_limits<float>::infinity();
    app->scene = s;
    // The gesture's start is spoiled too, so the preview goes through the same test as the staged
    // scene.
    app->interaction = gesture::CreateTarget{{NaN, 0.0f}, CreateShape::Rect};
    paint(glm::vec2{5.0f, 5.0f});
    // Counts the vertices, both to name the first bad one and to show below that the loop did not
    // pass on an empty frame.
    std::size_t n = 0;
    for (const ImDrawVert& v : vertices()) {
        ++n;
        ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y)) << n;
    }
    // What is still whole is drawn: the NaN-speed ball still gets its arrow.
    EXPECT_GT(n, 100u);
    // The label writes the bad speed as text, which is harmless to the painter because its anchor
    // is still finite.
    EXPECT_TRUE(test::HeadlessGui::find_text("nan km/s @ 0°"));
}

// Whole frames of the program.
class StagingGizmoFrames : public testing::TempHome {
  protected:
    // create_app builds the application here, and no frame is run yet, so a test can still change
    // the scene before the first prediction.
    void SetUp() override {
        TempHome::SetUp();
        gui = std::make_unique<test::HeadlessGui>(W, H);
        app = create_app(test::test_services(clock));
        app->scene = test::small_scene(1, 1);
        app->rebuild_staging_world();
    }
    // Computed from the camera at each call, for the central area left by the default panels. It
    // fits as long as a test leaves the panels' sizes alone.
    ViewMapping2D mapping() const {
        const PanelRect c = test::default_central_rect(W, H);
        return view_mapping_2d(c.min, c.max, app->camera_2d);
    }
    // Clears the events but keeps the pointer, so a button pressed in one frame stays down until a
    // release is sent.
    void frame() {
        gui->frame(*app, clock, in);
        in.pointer_events.clear();
    }
    test::ManualClock clock;
    std::unique_ptr<test::HeadlessGui> gui;
    std::unique_ptr<QuillmereApp> app;
    FrameInput in;
};

TEST_F(StagingGizmoFrames, TheSceneIsPredictedOnceUntilItOrTheResolutionChanges) {
    // A hundred frames over an unchanged scene must cost one prediction, since the cached result
    // is used again.
    for (int k = 0; k < 100; ++k) frame();
    EXPECT_EQ(app->staging_preview.runs, 1u);
    app->resolution = ResolutionLevel::Extreme;
    frame();
    // The second frame after the change adds no run, so the new resolution has become part of what
    // the cache is compared with.
    frame();
    EXPECT_EQ(app->staging_preview.runs, 2u);
    EXPECT_EQ(app->staging_preview.dx, spacing_2d(ResolutionLevel::Extreme));
    // A body dragged across three frames is predicted on each of them.
    const ViewMapping2D m = mapping();
    // A point on the plate, half a cm above its middle height.
    const glm::vec2 grab = m.to_screen({6.0f, 0.5f});
    // The pointer rests there for a frame before the press, so the press lands on something
    // already under it.
    in.pointer = grab;
    frame();
    in.pointer_events = {{PointerButton::Primary, true, grab}};
    frame();
    // Three new positions bring the count from 2 to 5. The press, the release and the frame after
    // them move nothing and so add no run.
    for (const float dy : {10.0f, 20.0f, 30.0f}) {
        in.pointer = grab + glm::vec2(0.0f, dy);
        frame();
    }
    in.pointer_events = {{PointerButton::Primary, false, *in.pointer}};
    frame();
    frame();
    // Down on the screen is down in the world, so y falls. This shows that the plate was really
    // held; otherwise the count would prove little.
    EXPECT_LT(app->scene.targets[0].y, -2.0f);
    EXPECT_EQ(app->staging_preview.runs, 5u);
    // The cached paths must equal a fresh prediction of the final scene, so the cache did not stop
    // one position short.
    EXPECT_EQ(app->staging_preview.trajectories,
              app->scene.predict_staging_trajectories_with_dx(spacing_2d(app->resolution)));
}

TEST_F(StagingGizmoFrames, TheInstrumentsArePaintedOverTheGizmos) {
    frame();
    frame();
    const ImDrawData* dd = ImGui::GetDrawData();
    ASSERT_TRUE(dd);
    bool both = false;
    // The order of vertices says what is painted over what within one draw list, so the two
    // colours are compared list by list.
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList& list = *dd->CmdLists[l];
        // -1 stands for not seen yet; the loop keeps the first vertex of each colour.
        int outline = -1, scale_bar = -1;
        for (int i = 0; i < list.VtxBuffer.Size; ++i) {
            const ImU32 c = list.VtxBuffer[i].col;
            if (outline < 0 && c == im(TARGET_OTHER.color)) outline = i;
            if (scale_bar < 0 && c == IM_COL32(185, 210, 235, 255)) scale_bar = i;
        }
        if (outline < 0 || scale_bar < 0) continue;
        both = true;
        EXPECT_LT(outline, scale_bar);
    }
    // Without this the test would pass if no list held both colours and the comparison was not
    // made.
    EXPECT_TRUE(both);
}

TEST_F(StagingGizmoFrames, ASlingsPreviewIsWhatItsReleaseFires) {
    // Leaves the fired projectile as the single one, so index 0 is the new body and its speed
    // label cannot be mistaken for another's.
    app->scene.projectiles.clear();
    app->rebuild_staging_world();
    const ViewMapping2D m = mapping();
    // A pull of 12 cm right and 5 cm up, 13 cm long, enough to replace the template's own launch.
    const glm::vec2 a = m.to_screen({-20.0f, 12.0f}), b = m.to_screen({-8.0f, 17.0f});
    in.pointer = a;
    frame();  // the toolkit learns where its windows are
    in.pointer_events = {{PointerButton::Secondary, true, a}};
    frame();
    in.pointer = b;
    frame();
    // What the frame before the release wrote, glyph by glyph.
    std::u16string before;
    // Has to be collected before the release frame runs, because the glyphs are read from the
    // latest drawing.
    for (const test::DrawnGlyph& g : test::HeadlessGui::drawn_glyphs()) before.push_back(g.c);
    in.pointer_events = {{PointerButton::Secondary, false, b}};
    frame();
    ASSERT_EQ(app->scene.projectiles.size(), 1u);
    // A reference into the scene's list, read again after one more frame. It holds because nothing
    // in that frame adds or removes a projectile.
    const ProjectileSpec& fired = app->scene.projectiles[0];
    EXPECT_GT(fired.speed_kms, 1.0f);
    // The preview's label named the very speed, shape and material fired.
    std::u16string want;
    // Blanks and line breaks are dropped because they leave no glyph to collect. The rest must
    // then stand in one unbroken run in the glyphs of the earlier frame.
    for (const char16_t c : gui::gui_chars(sling_label(fired)))
        if (c != u' ' && c != u'\n') want.push_back(c);
    EXPECT_NE(before.find(want), std::u16string::npos);
    // The gesture is over: no preview in the next frame, the new body's own
    // speed label instead.
    frame();
    // The label's opening word is enough, as the gesture that wrote it has ended.
    EXPECT_FALSE(test::HeadlessGui::find_text("Launch:"));
    EXPECT_TRUE(test::HeadlessGui::find_text(projectile_speed_label(fired)));
}

}  // namespace
}  // namespace quilm
