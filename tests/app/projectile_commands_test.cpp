// The Projectiles tab's rules without a GUI: the form's clamps and angle
// wrap, the shape choice keeping a drawn design, the warhead presets and
// read-out, aiming, the flip (checked on the particles it spawns), the
// duplicate, and the add or fire button while staging, in playback and in
// a live 2D or 3D run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/projectile_commands.hpp"
#include "editor/editor_labels.hpp"
#include "record/baked.hpp"
#include "scene/builtin_designs.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

namespace pf = projectile_form;
using Shape = ProjectileShape;

// Gives the shapes common sizes, 10 and 2, that lie within the rod's limits, so a test can tell a
// clamped or overwritten size from an untouched one.
ProjectileSpec of_shape(Shape shape) {
    ProjectileSpec p = test::small_ball(0.0f);
    p.shape = shape;
    p.size_a = 10.0f;
    p.size_b = 2.0f;
    return p;
}

TargetSpec target_at(float x, float y) {
    TargetSpec t = test::small_plate(x);
    t.y = y;
    return t;
}

TEST(ProjectileForm, EachShapeShowsItsOwnRows) {
    struct Case {
        Shape shape;
        bool material, core, wall, length, radius, blueprint;
    };
    // The flags follow the order of the struct: material, core, wall, length, radius, blueprint. A
    // shape shows either a length or a radius, and a warhead shows neither, since its sizes come
    // from its design.
    const Case cases[] = {
        {Shape::Blueprint, false, false, false, false, false, true},
        {Shape::Asteroid, true, true, false, false, true, false},
        {Shape::Sphere, true, false, false, false, true, false},
        {Shape::Ring, true, false, true, false, true, false},
        {Shape::Ellipse, true, false, false, true, false, false},
        {Shape::Rod, true, false, false, true, false, false},
        {Shape::Slug, true, false, false, true, false, false},
        {Shape::Wedge, true, false, false, true, false, false},
        {Shape::Jet, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape.code()));
        const ShapeRows r = shape_rows(c.shape);
        EXPECT_EQ(r.material, c.material);
        EXPECT_EQ(r.core_material, c.core);
        EXPECT_EQ(r.wall_ratio, c.wall);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.radius, c.radius);
        EXPECT_EQ(r.blueprint, c.blueprint);
    }
    // Every shape has one button, in grid order.
    std::vector<int> codes;
    for (const ShapeChoice& c : SHAPE_CHOICES) codes.push_back(c.shape.value);
    // The list holds the nine codes 0 to 8 once each, so a shape left out, doubled or moved in the
    // grid fails here.
    EXPECT_EQ(codes, (std::vector<int>{0, 2, 3, 4, 6, 7, 5, 1, 8}));
}

TEST(ProjectileForm, ValuesOutsideTheShownControlsAreHeldOnceAndAnglesWrapped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Shape shape;
        float size_a, size_b, fraction, temp, speed, angle;
        float want_a, want_b, want_fraction, want_temp, want_speed, want_angle;
    };
    // In each row the second line holds the wanted values. A size is clamped only where the shape
    // shows a control for it: the ring's size_a of 99 stays while its size_b of 20 drops to 16.
    // Angles wrap into the half-open turn above -180 up to 180, so 200 becomes -160 and -540
    // becomes 180. A value that is not a number takes its lower limit, and such an angle becomes
    // 0.
    const Case cases[] = {
        {"a rod too long and thin", Shape::Rod, 60, 0.1f, 0.45f, 293, 1, 0,  //
         40, 0.5f, 0.45f, 293, 1, 0},
        {"a wide ring, its wall too thin, its angle past a half turn", Shape::Ring, 99, 20, 0.9f,
         293, 1, 200,  //
         99, 16, 0.85f, 293, 1, -160},
        {"an asteroid's core fraction", Shape::Asteroid, 1, 5, 0.1f, 293, 1, -540,  //
         1, 5, 0.2f, 293, 1, 180},
        {"a resting ball, too hot, too fast", Shape::Sphere, 1, 0.2f, 0.45f, 9000, 0, 30,  //
         1, 1, 0.45f, 2500, 0.05f, 30},
        {"a warhead's sizes are its design's", Shape::Blueprint, 99, 99, 0.45f, 293, 500, 30,  //
         99, 99, 0.45f, 293, 100, 30},
        {"numbers that are none", Shape::Jet, nan, 3, 0.45f, nan, nan, nan,  //
         3, 3, 0.45f, 100, 0.05f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectileSpec p = of_shape(c.shape);
        p.size_a = c.size_a;
        p.size_b = c.size_b;
        p.core_fraction = c.fraction;
        p.temperature_k = c.temp;
        p.speed_kms = c.speed;
        p.angle_deg = c.angle;
        // The return value tells whether anything was changed, and each case above has at least
        // one value out of range.
        EXPECT_TRUE(clamp_projectile_for_form(p));
        EXPECT_EQ(p.size_a, c.want_a);
        EXPECT_EQ(p.size_b, c.want_b);
        EXPECT_FLOAT_EQ(p.core_fraction, c.want_fraction);
        EXPECT_EQ(p.temperature_k, c.want_temp);
        EXPECT_EQ(p.speed_kms, c.want_speed);
        EXPECT_FLOAT_EQ(p.angle_deg, c.want_angle);
        // A second pass must find nothing to do: clamped values lie inside their own limits and a
        // wrapped angle wraps to itself. Otherwise an untouched form would go on reporting edits.
        EXPECT_FALSE(clamp_projectile_for_form(p));
    }
    // A projectile already in range is left alone.
    ProjectileSpec fine = of_shape(Shape::Rod);
    EXPECT_FALSE(clamp_projectile_for_form(fine));
    EXPECT_EQ(fine, of_shape(Shape::Rod));
}

TEST(ProjectileForm, ChoosingAShapeKeepsTheDrawnDesignAndTheFirstWarheadComesOnce) {
    const PixelBlueprint first = BuiltinProjectileBp::build(BuiltinProjectileBp::ALL[0]);
    ProjectileSpec p = of_shape(Shape::Sphere);
    p.speed_kms = 3.0f;
    // With no design yet, choosing Blueprint brings in the first built-in one together with its
    // name and launch speed, so the 3 km/s set above is replaced.
    ASSERT_TRUE(choose_projectile_shape(p, Shape::Blueprint));
    ASSERT_TRUE(p.blueprint);
    EXPECT_EQ(*p.blueprint, first);
    EXPECT_EQ(p.name, first.name);
    EXPECT_EQ(p.speed_kms, pf::FIRST_WARHEAD_SPEED_KMS);
    EXPECT_EQ(p.size_a, 10.0f);  // sizes are not touched
    EXPECT_EQ(p.size_b, 2.0f);

    // Away and back: design, name and speed as they were.
    ASSERT_TRUE(load_warhead_preset(p, 4));
    p.speed_kms = 2.5f;
    const ProjectileSpec drawn = p;
    EXPECT_TRUE(choose_projectile_shape(p, Shape::Rod));
    // The design stays stored in the projectile while its shape is a rod; that is what makes the
    // return possible.
    EXPECT_EQ(p.blueprint, drawn.blueprint);
    EXPECT_TRUE(choose_projectile_shape(p, Shape::Blueprint));
    EXPECT_EQ(p, drawn);
    // The shape already chosen: a change, and nothing else moves.
    EXPECT_TRUE(choose_projectile_shape(p, Shape::Blueprint));
    EXPECT_EQ(p, drawn);

    // The default design of a warhead that has none changes nothing else.
    ProjectileSpec bare = of_shape(Shape::Blueprint);
    // Unlike choosing the shape, this call fills in the design alone: name and speed stay as they
    // were. A rod without a design gets none.
    ProjectileSpec want = bare;
    want.blueprint = first;
    give_missing_design(bare);
    EXPECT_EQ(bare, want);
    ProjectileSpec rod = of_shape(Shape::Rod);
    give_missing_design(rod);
    EXPECT_FALSE(rod.blueprint);
}

TEST(ProjectileForm, PresetsSetDesignNameSpeedAndTheOccupiedBoxAtTheDrawnCellPitch) {
    for (std::size_t k = 0; k < BuiltinProjectileBp::COUNT; ++k) {
        SCOPED_TRACE(k);
        ProjectileSpec p = of_shape(Shape::Blueprint);
        p.x = 3.0f;
        p.angle_deg = 20.0f;
        ASSERT_TRUE(load_warhead_preset(p, k));
        const PixelBlueprint bp = BuiltinProjectileBp::build(BuiltinProjectileBp::ALL[k]);
        EXPECT_EQ(p.blueprint, bp);
        EXPECT_EQ(p.name, bp.name);
        EXPECT_EQ(p.speed_kms, PRESET_LAUNCH_SPEEDS_KMS[k]);
        // The box is read without a check, so this relies on each built-in design having at least
        // one painted cell.
        const CellBounds box = *bp.occupied_bounds();
        // The bounds are inclusive, hence the + 1: columns 2 to 11 make ten, not nine.
        const float cols = static_cast<float>(box.max_x - box.min_x + 1);
        const float rows = static_cast<float>(box.max_y - box.min_y + 1);
        // The length is the full width of the box, while the other size is half its height. Rows
        // lie closer than columns, 0.3031 = 0.35 * sqrt(3) / 2 cm, as in a hexagonal packing. A
        // box of 20 by 10 cells gives 7 cm and 1.52 cm; small designs are held up at 2 and 1.
        EXPECT_FLOAT_EQ(p.size_a, std::max(0.35f * cols, 2.0f));
        EXPECT_FLOAT_EQ(p.size_b, std::max(0.5f * 0.3031089f * rows, 1.0f));
        EXPECT_EQ(p.x, 3.0f);
        EXPECT_EQ(p.angle_deg, 20.0f);
    }
    ProjectileSpec p = of_shape(Shape::Blueprint);
    ASSERT_TRUE(load_warhead_preset(p, 3));
    // The loop compares speeds with the table itself, so one literal value is checked here to
    // catch a change in the table.
    EXPECT_EQ(p.speed_kms, 1.75f);
    const ProjectileSpec before = p;
    // The count is the first index past the end. It must be refused before anything is written, so
    // the projectile compares equal to its copy.
    EXPECT_FALSE(load_warhead_preset(p, BuiltinProjectileBp::COUNT));
    EXPECT_EQ(p, before);
    // Nothing drawn: the 4 x 2 fallback.
    EXPECT_EQ(warhead_sizes(PixelBlueprint::new_empty("E", 20, 20)), std::pair(4.0f, 2.0f));
}

TEST(ProjectileForm, TheReadOutCountsOnlyPaintedCells) {
    PixelBlueprint bp = PixelBlueprint::new_empty("R", 96, 36);
    // The last painted index is 2997, inside the 96 * 36 = 3456 cells. Once the list is cut to 30
    // cells, indices 0, 3, up to 27 remain, which is ten, while the label still takes its 96×36
    // from the stored width and height.
    for (std::size_t k = 0; k < 1000; ++k) bp.cells[k * 3] = MaterialId{mat::CU};
    EXPECT_EQ(warhead_label_text(bp), "Warhead Blueprint: 96×36 (1000 particles)");
    bp.cells.resize(30);  // short: the missing cells are empty
    EXPECT_EQ(warhead_label_text(bp), "Warhead Blueprint: 96×36 (10 particles)");
}

TEST(ProjectileForm, AimingTurnsTheLaunchTowardTheTargetsStart) {
    struct Case {
        float tx, ty;
        bool changed;
        float angle;
    };
    // The projectile stands at the origin, so the angle is the direction of the target's position.
    // At (0, 0) and at half a thousandth of a centimetre there is no usable direction: the call
    // returns false and the old 33 degrees stay.
    const Case cases[] = {
        {10, 10, true, 45},     {-10, 0, true, 180}, {0, -10, true, -90},     {10, 0, true, 0},
        {-10, -10, true, -135}, {0, 0, false, 33},   {0.0005f, 0, false, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tx << ", " << c.ty);
        ProjectileSpec p = of_shape(Shape::Rod);
        p.angle_deg = 33.0f;
        TargetSpec t = target_at(c.tx, c.ty);
        t.vx = 5.0f;  // a target's drift does not enter
        EXPECT_EQ(aim_at(p, t), c.changed);
        EXPECT_NEAR(p.angle_deg, c.angle, 1e-4f);
    }
    // Rows are numbered from 1 for the reader, so index 1 prints as 2.
    EXPECT_EQ(aim_row_text(1, target_at(0, 0)), "2. Plate");
}

TEST(ProjectileForm, ListRowsReadNameSpeedAndAngle) {
    ProjectileSpec p = of_shape(Shape::Rod);
    // The percent sign checks that the name is printed as plain text and not taken as a format
    // string.
    p.name = "Dart %s";
    p.speed_kms = 1.756f;
    p.angle_deg = -29.6f;
    EXPECT_EQ(projectile_list_text(2, p), "3. Dart %s  (1.76 km/s @ -30°)");
}

// One particle of a spawned body, relative to the body's centre.
struct Point {
    float x, y, vx, vy;
    std::uint8_t m;
};

std::vector<Point> spawned(const ProjectileSpec& p) {
    // At the pitch the designs are drawn at, painted cells and particles correspond, so comparing
    // particles compares the designs.
    ContinuumWorld w(BLUEPRINT_CELL_CM);
    // A fatal assertion cannot be used in a function that returns a value, so a failed spawn is
    // recorded and the function still returns what the world holds.
    EXPECT_TRUE(p.spawn_into(w).ok());
    std::vector<Point> out;
    // Positions are taken relative to the body's centre, so a mirror image is just a change of
    // sign in x. Velocities are kept as they are.
    for (std::size_t i = 0; i < w.size(); ++i)
        out.push_back({w.pos[i].x - p.x, w.pos[i].y - p.y, w.vel[i].x, w.vel[i].y, w.material[i]});
    return out;
}

// How many particles of `b` have no particle of `a`'s mirror image (x
// negated, velocity too) of the same material within `tol` cm.
std::size_t unmatched_in_mirror(const std::vector<Point>& a, const std::vector<Point>& b,
                                float tol) {
    // The search runs one way, and two particles of b may match the same one of a. Callers that
    // want a true mirror image must compare the counts as well.
    std::size_t missing = 0;
    for (const Point& q : b) {
        const bool found = std::any_of(a.begin(), a.end(), [&](const Point& o) {
            return o.m == q.m && std::fabs(-o.x - q.x) < tol && std::fabs(o.y - q.y) < tol &&
                   std::fabs(-o.vx - q.vx) < 1e-4f && std::fabs(o.vy - q.vy) < 1e-4f;
        });
        if (!found) ++missing;
    }
    return missing;
}

// An asymmetric warhead: a copper nose at the right of the upper row, a
// tungsten body, a fuze cell below the tail.
PixelBlueprint lopsided(std::size_t top, std::size_t rows, std::size_t height = 16) {
    // The body fills columns 2 to 11, the nose adds 12 and 13 on the top row, and the fuze takes
    // one more row below, so lopsided(3, 5) occupies rows 3 to 8. That extra row must fit the
    // grid: top + rows has to stay below the height.
    PixelBlueprint bp = PixelBlueprint::new_empty("Lopsided", 16, height);
    for (std::size_t y = top; y < top + rows; ++y)
        for (std::size_t x = 2; x < 12; ++x) bp.set(x, y, MaterialId{mat::WHA});
    bp.set(12, top, MaterialId{mat::CU});
    bp.set(13, top, MaterialId{mat::CU});
    bp.set(2, top + rows, MaterialId{mat::FUZE});
    return bp;
}

TEST(ProjectileFlip, TheAngleMirrorsAndADrawnWarheadIsItsMirrorImageNoseFirst) {
    struct Angle {
        float in, out;
    };
    // The new angle is 180 minus the old one, wrapped again: -30 gives 210, which is -150.
    // Straight up and straight down are their own mirror images.
    const Angle angles[] = {{30, 150}, {-30, -150}, {0, 180}, {180, 0}, {90, 90}, {-90, -90}};
    for (const Angle& a : angles) {
        ProjectileSpec p = of_shape(Shape::Rod);
        p.angle_deg = a.in;
        flip_projectile(p);
        EXPECT_FLOAT_EQ(p.angle_deg, a.out) << a.in;
    }
    // Designs with an odd and an even number of occupied rows, one against
    // the grid's bottom edge and one filling the grid's full height, at
    // several angles: at the drawn cell pitch each particle has its mirror
    // image, in place, material and velocity.
    struct Case {
        const char* what;
        PixelBlueprint bp;
    };
    const Case cases[] = {
        {"odd rows", lopsided(3, 5)},
        {"even rows from an even row", lopsided(4, 4)},
        {"even rows from an odd row", lopsided(5, 4)},
        {"even rows on the bottom edge", lopsided(11, 4)},
        {"even rows filling the grid", lopsided(0, 9, 10)},
        {"a built-in warhead", BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7vrTandem)},
    };
    for (const Case& c : cases) {
        // At 90 degrees the flip leaves the angle as it is, so there the mirrored design alone has
        // to produce the mirror image.
        for (const float angle : {0.0f, 30.0f, -120.0f, 90.0f}) {
            SCOPED_TRACE(::testing::Message() << c.what << " at " << angle);
            // The body is placed off the origin so that a flip that mirrored about the world's
            // axis, and not about the body's own centre, would not pass.
            ProjectileSpec p = ProjectileSpec::from_blueprint(c.bp, 4.0f, -2.0f, 1.5f, angle);
            const std::vector<Point> before = spawned(p);
            // Turning the body to 180 minus its angle already sends the nose to the other side, so
            // the design has to be mirrored across its long axis, top to bottom. At angle 0 a nose
            // cell at (5, 1) should land at (-5, 1), and a half turn puts it there from (5, -1).
            flip_projectile(p);
            const std::vector<Point> after = spawned(p);
            // The mirror check looks from one side only, so equal counts are needed to rule out
            // lost particles.
            ASSERT_EQ(after.size(), before.size());
            // Interior cells are jittered by 0.9% of the spacing.
            EXPECT_EQ(unmatched_in_mirror(before, after, 0.02f), 0u);
            // Flipped twice, the design is back where it was drawn.
            ProjectileSpec twice = p;
            flip_projectile(twice);
            // The test lets the flip change the grid's height, but the cell list has to keep in
            // step with it, since cells are found by row times width.
            EXPECT_EQ(twice.blueprint->cells.size(), c.bp.width * twice.blueprint->height);
            EXPECT_EQ(unmatched_in_mirror(after, spawned(twice), 0.02f), 0u);
            // Cell-by-cell equality makes sense only for grids of the same height. For the others
            // the particle comparison above is the proof that two flips cancel.
            if (twice.blueprint->height == c.bp.height) {
                EXPECT_EQ(*twice.blueprint, c.bp);
            }
        }
    }
    // Ends swapped cell by cell, as a plain left-right mirror of the cells
    // would, the body would be no mirror image: the nose would trail.
    ProjectileSpec p = ProjectileSpec::from_blueprint(lopsided(3, 5), 0, 0, 1.5f, 30.0f);
    // This is also the check of the matcher itself: a body with the right angle but the wrong
    // mirroring must leave particles unmatched, or the zero counts above would prove nothing.
    ProjectileSpec ends_swapped = p;
    ends_swapped.angle_deg = 150.0f;
    PixelBlueprint& bp = *ends_swapped.blueprint;
    for (std::size_t y = 0; y < bp.height; ++y)
        std::reverse(bp.cells.begin() + y * bp.width, bp.cells.begin() + (y + 1) * bp.width);
    EXPECT_GT(unmatched_in_mirror(spawned(p), spawned(ends_swapped), 0.02f), 10u);
}

TEST(ProjectileFlip, AKeptDesignIsMirroredAndAWarheadWithoutOneGetsTheFirstMirrored) {
    ProjectileSpec rod = of_shape(Shape::Rod);
    rod.blueprint = lopsided(3, 5);
    // The flip also mirrors a design that is stored but not in use, so a rod switched back to a
    // warhead later still fits its flipped angle.
    flip_projectile(rod);
    PixelBlueprint want = lopsided(3, 5);
    mirror_design_across_axis(want);
    EXPECT_EQ(rod.blueprint, want);
    // Makes sure the mirroring really alters this design; if it did nothing, the comparison above
    // would pass without showing anything.
    EXPECT_NE(want, lopsided(3, 5));

    ProjectileSpec bare = of_shape(Shape::Blueprint);
    // The order matters: the missing design is filled in first and then mirrored, so the result is
    // the mirrored first warhead and not the plain one.
    flip_projectile(bare);
    PixelBlueprint first = BuiltinProjectileBp::build(BuiltinProjectileBp::ALL[0]);
    mirror_design_across_axis(first);
    EXPECT_EQ(bare.blueprint, first);
    // Nothing drawn: nothing to mirror.
    PixelBlueprint empty = PixelBlueprint::new_empty("E", 8, 8);
    mirror_design_across_axis(empty);
    EXPECT_EQ(empty, PixelBlueprint::new_empty("E", 8, 8));
}

TEST(ProjectileActions, DuplicateLandsUpAndLeftAndYZeroCentres) {
    SceneSpec s = test::small_scene(0, 2);
    s.projectiles[1].x = 10.0f;
    s.projectiles[1].y = 0.0f;
    s.projectiles[1].blueprint = lopsided(3, 5);
    // The copy is appended and its index returned. It moves 5 cm to the left and 5 cm up, from
    // (10, 0) to (5, 5), and carries the design along, as the comparison of the whole projectile
    // shows.
    const std::optional<std::size_t> k = duplicate_projectile(s, 1);
    ASSERT_EQ(k, std::optional<std::size_t>(2));
    ProjectileSpec want = s.projectiles[1];
    want.x = 5.0f;
    want.y = 5.0f;
    EXPECT_EQ(s.projectiles[2], want);
    // With three projectiles, index 3 is one past the end: no index comes back and the list does
    // not grow.
    EXPECT_FALSE(duplicate_projectile(s, 3));
    EXPECT_EQ(s.projectiles.size(), 3u);
    center_projectile_y(s.projectiles[2]);
    EXPECT_EQ(s.projectiles[2].y, 0.0f);
    EXPECT_EQ(s.projectiles[2].x, 5.0f);
}

using ProjectilesTab = test::AppCommands;

TEST_F(ProjectilesTab, AddingInStagingAndPlaybackAppendsTheTemplateAsAnUndoStep) {
    stage(test::small_scene(1, 0));
    // Staging the scene may leave steps of its own on the stack; clearing it lets the counts below
    // stand for the added projectiles alone.
    app->undo_stack.clear();
    app->projectile_template = of_shape(Shape::Rod);
    add_projectile_from_template(*app);
    add_projectile_from_template(*app);
    ASSERT_EQ(app->scene.projectiles.size(), 2u);
    EXPECT_EQ(app->scene.projectiles[0], app->projectile_template);
    EXPECT_EQ(app->scene.projectiles[1], app->projectile_template);
    EXPECT_EQ(app->selection, Selection(selection::Projectile{1}));
    EXPECT_EQ(app->undo_stack.size(), 2u);
    // Body numbers start at 1, so three bodies leave 4 as the next. This shows that the world was
    // built again from the changed scene.
    EXPECT_EQ(app->world_2d.next_body_id, 4u);  // the plate and two rods

    // Playback is set up by hand with a single frame. Adding there must edit the scene and record
    // the undo step without leaving the mode.
    BakedAnimation anim;
    anim.frames.push_back({});
    app->baked_animation = std::move(anim);
    app->run_mode = RunMode::Playback;
    add_projectile_from_template(*app);
    EXPECT_EQ(app->run_mode, RunMode::Playback);
    EXPECT_EQ(app->scene.projectiles.size(), 3u);
    EXPECT_EQ(app->undo_stack.size(), 3u);
    // Undone once staged again.
    app->run_mode = RunMode::Staging;
    app->undo_active();
    EXPECT_EQ(app->scene.projectiles.size(), 2u);
}

TEST_F(ProjectilesTab, FiringLiveAddsTheBodyToTheWorldOnScreenAndLeavesTheScene) {
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        app->reset_to_staging();
        app->set_sim_dimension(three_d);
        stage(test::small_scene(1, 1));
        app->launch();
        ASSERT_EQ(app->run_mode, RunMode::Live);
        // The run is advanced a little first, so the shot joins a world that has already been
        // stepped.
        for (int k = 0; k < 4; ++k) app->advance_physics_steps(0.05f);
        app->projectile_template = of_shape(Shape::Sphere);
        // Everything that firing must not touch is copied beforehand: scene, selection, template,
        // undo depth and time. Both particle counts are kept so that growth in the wrong world
        // shows up.
        const SceneSpec staged = app->scene;
        const Selection selected = app->selection;
        const ProjectileSpec tmpl = app->projectile_template;
        const std::size_t undo = app->undo_stack.size();
        const std::size_t n2 = app->world_2d.size(), n3 = app->world_3d.size();
        const float time = app->active_world_time();
        add_projectile_from_template(*app);
        EXPECT_EQ(app->run_mode, RunMode::Live);
        EXPECT_EQ(app->scene, staged);
        EXPECT_EQ(app->selection, selected);
        EXPECT_EQ(app->projectile_template, tmpl);
        EXPECT_EQ(app->undo_stack.size(), undo);
        EXPECT_EQ(app->active_world_time(), time);
        if (three_d) {
            EXPECT_GT(app->world_3d.size(), n3);
            EXPECT_EQ(app->world_2d.size(), n2);
            // At the template's place and speed, on the scene plane.
            const glm::vec3 last = app->world_3d.pos.back();
            EXPECT_NEAR(last.x, tmpl.x, tmpl.size_b + 1.0f);
            EXPECT_NEAR(last.z, 0.0f, tmpl.size_b + 1.0f);
            // Velocities are stored in tenths of a km/s, so the template's speed is divided by 10.
            // Comparing x alone works because the ball heads along +x.
            EXPECT_NEAR(app->world_3d.vel.back().x, tmpl.speed_kms / 10.0f, 1e-5f);
        } else {
            EXPECT_GT(app->world_2d.size(), n2);
            EXPECT_NEAR(app->world_2d.vel.back().x, tmpl.speed_kms / 10.0f, 1e-5f);
        }
        // Back in staging the launch is gone.
        app->reset_to_staging();
        // The counts were taken just before the shot and are compared here with the restaged
        // world, so the test also relies on the few steps before it leaving the number of
        // particles unchanged.
        EXPECT_EQ(three_d ? app->world_3d.size() : app->world_2d.size(), three_d ? n3 : n2);
    }
}

TEST_F(ProjectilesTab, FiringFromAScrubbedMomentCommitsTheBranchFirst) {
    for (const bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        app->reset_to_staging();
        app->set_sim_dimension(three_d);
        stage(test::small_scene(1, 1));
        app->launch();
        // The run must be long enough to record more than two timeline entries; with a single one
        // there would be nothing for the branch to cut off.
        for (int k = 0; k < 60; ++k) app->advance_physics_steps(0.05f);
        if (three_d) {
            ASSERT_GT(app->timeline_3d.size(), 2u);
            // Marks entry 0 as the moment to branch from, as if the user had scrubbed back to the
            // start of the run.
            app->timeline_3d.pending_branch = 0;
        } else {
            ASSERT_GT(app->timeline_2d.size(), 2u);
            app->timeline_2d.pending_branch = 0;
        }
        // Firing has to settle the branch before it adds the body: the entries after 0 are
        // dropped, which leaves one, and the world goes back to time 0. Done the other way round,
        // going back would lose the new body.
        add_projectile_from_template(*app);
        if (three_d) {
            EXPECT_FALSE(app->timeline_3d.pending_branch);
            EXPECT_EQ(app->timeline_3d.size(), 1u);
        } else {
            EXPECT_FALSE(app->timeline_2d.pending_branch);
            EXPECT_EQ(app->timeline_2d.size(), 1u);
        }
        EXPECT_EQ(app->active_world_time(), 0.0f);
    }
}

TEST_F(ProjectilesTab, SelectedProjectileRequestsRunInOrder) {
    struct Case {
        const char* what;
        SelectedProjectileRequests req;
        std::size_t projectiles;
        Selection selection;
        std::size_t undo_steps;  // recorded by the requests themselves
    };
    // The request flags are, in order, edit pixels, duplicate and delete, then one that stays off
    // here. Duplicating selects the copy; deleting the last in the list moves the selection to the
    // one before it. With both set the count goes from 2 to 3 and back to 2, and the selection
    // ends on 1.
    const Case cases[] = {
        {"nothing", {}, 2, selection::Projectile{1}, 0},
        {"duplicate", {false, true, false, false}, 3, selection::Projectile{2}, 0},
        {"delete", {false, false, true, false}, 1, selection::Projectile{0}, 1},
        {"duplicate and delete", {false, true, true, false}, 2, selection::Projectile{1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage(test::small_scene(1, 2));
        app->selection = selection::Projectile{1};
        app->undo_stack.clear();
        apply_selected_projectile_requests(*app, 1, c.req);
        EXPECT_EQ(app->scene.projectiles.size(), c.projectiles);
        EXPECT_EQ(app->selection, c.selection);
        EXPECT_EQ(app->undo_stack.size(), c.undo_steps);
        // One target and the projectiles, numbered from 1, leave projectiles + 2 as the next
        // number. After a duplicate that is 5, which shows that the world follows the edited
        // scene.
        EXPECT_EQ(app->world_2d.next_body_id, c.projectiles + 2);
    }
    // Deleting the only projectile selects nothing.
    stage(test::small_scene(0, 1));
    app->selection = selection::Projectile{0};
    apply_selected_projectile_requests(*app, 0, {false, false, true, false});
    EXPECT_TRUE(app->scene.projectiles.empty());
    EXPECT_EQ(app->selection, Selection(selection::None{}));
}

TEST_F(ProjectilesTab, EditPixelsOpensTheDesignForWritingBackEvenOnceTheShapeChanged) {
    SceneSpec s = test::small_scene(0, 2);
    s.projectiles[1].shape = Shape::Rod;  // switched away, design kept
    s.projectiles[1].blueprint = lopsided(3, 5);
    // The four placement values all differ, so two of them swapped on the way into the editor
    // would be noticed.
    s.projectiles[1].x = -14.0f;
    s.projectiles[1].y = 3.0f;
    s.projectiles[1].angle_deg = 25.0f;
    s.projectiles[1].speed_kms = 1.25f;
    stage(s);
    app->active_tab = AppTab::Projectiles;
    // Set beforehand so that the check below sees the request clear it, and not merely a default.
    app->projectiles_tab_designer = true;
    apply_selected_projectile_requests(*app, 1, {true, false, false, false});
    EXPECT_FALSE(app->projectiles_tab_designer);
    const BlueprintEditor& ed = app->projectile_editor;
    EXPECT_EQ(ed.place_x_cm, -14.0f);
    EXPECT_EQ(ed.place_y_cm, 3.0f);
    EXPECT_EQ(ed.place_angle_deg, 25.0f);
    EXPECT_EQ(ed.launch_speed_kms, 1.25f);
    EXPECT_EQ(ed.blueprint, lopsided(3, 5));
    // The editor remembers which projectile the design came from, so that it can be written back
    // to that one. Opening it leaves the scene alone, including the rod shape, as the last check
    // shows.
    EXPECT_EQ(ed.editing_index, std::optional<std::size_t>(1));
    EXPECT_EQ(app->scene, s);
}

}  // namespace
}  // namespace quilm
