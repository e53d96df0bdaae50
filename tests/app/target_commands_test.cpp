// The Targets tab's rules without a GUI: the form's clamps and the change
// they report, the drift as speed and direction, the list limits, the
// drawn-target label and preset swap, the quick actions (flip, duplicate),
// the create shapes and their templates, and the Add button while staging,
// in playback and in a live 2D or 3D run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "app/app_fixture.hpp"
#include "app/target_commands.hpp"
#include "record/baked.hpp"
#include "scene/builtin_designs.hpp"

namespace quilm {
namespace {

using namespace target_kind;
namespace tf = target_form;

// Starts from the small test plate and replaces its kind and angle alone, so name, temperature and
// drift are the plate's in both the before and after specs. That is what lets the tests below
// compare whole TargetSpec values with a single equality.
TargetSpec with_kind(TargetKind kind, float angle = 0.0f) {
    TargetSpec t = test::small_plate(0.0f);
    t.kind = std::move(kind);
    t.angle_deg = angle;
    return t;
}

// Layer k is 1 + k cm thick, so the thicknesses tell the layers apart: layers(3) holds 1, 2 and 3
// cm. The removal and flip tests rely on this to see the order. With n = 0 the stack is empty,
// which the list-limit test uses.
Composite layers(std::size_t n) {
    Composite c{{}, 40.0f};
    for (std::size_t k = 0; k < n; ++k)
        c.layers.push_back({1.0f + static_cast<float>(k), MaterialId{mat::RHA}});
    return c;
}

// These shells are 2 cm at 300 K, unlike the 4 cm at 280 K that add_shell appends, so a look at
// the back of the list tells a new shell from an old one.
Planet shells(std::size_t n) {
    Planet p;
    for (std::size_t k = 0; k < n; ++k) p.shells.push_back({2.0f, 300.0f, MaterialId{mat::ROCK}});
    return p;
}

TEST(TargetForm, ValuesOutsideTheFormsRangesAreClampedOnceAndReportedAsAChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        TargetSpec before, after;
    };
    // Takes the four values that the box rows vary. The drift stays at the plate's, so the rows
    // about drift set vx and vy on the result afterwards.
    const auto box = [](float w, float h, float a, float temp) {
        TargetSpec t = with_kind(Box{w, h, MaterialId{mat::RHA}}, a);
        t.temperature_k = temp;
        return t;
    };
    // The same lambda builds the before and the after, so the 9000 K and 400° set here are
    // expected to come through the clamp unchanged, although a box would have its angle cut to 90.
    const auto planet = [](float thick, float temp) {
        TargetSpec t = with_kind(Planet{{PlanetShell{thick, temp, MaterialId{mat::FENI}}}});
        // A planet has no temperature or angle of its own in the form.
        t.temperature_k = 9000.0f;
        t.angle_deg = 400.0f;
        return t;
    };
    const auto composite = [](float h, float l, float a) {
        return with_kind(Composite{{ArmorLayer{l, MaterialId{mat::B4C}}}, h}, a);
    };
    // A velocity of 1 stands for 10 km/s. The drift (30, -40) has length 50, so 500 km/s; held to
    // 100 km/s it becomes (6, -8), both parts scaled by 0.2. The direction is kept, which clamping
    // each component separately would not do.
    TargetSpec fast = box(8, 48, 0, 293);
    fast.vx = 30.0f;  // 300 km/s
    fast.vy = -40.0f;
    TargetSpec fast_held = fast;
    fast_held.vx = 6.0f;
    fast_held.vy = -8.0f;
    // A NaN in one component costs the whole drift: the expected spec is the plain plate, which is
    // at rest. The box around it is already within range, so the reported change comes from the
    // drift alone.
    TargetSpec lost = box(8, 48, 0, 293);
    lost.vx = nan;
    TargetSpec lost_held = box(8, 48, 0, 293);
    // The expected values spell out the ranges: a box is 1 to 50 cm wide and at least 2 cm high,
    // and a NaN size takes the low end. Angles are cut, not wrapped: a wedge at 200° goes to 180°,
    // not to -160°. A ring's 300° is left as it is, since only its radius and wall are held.
    const Case cases[] = {
        {"a 120 cm plate", box(120, 48, 0, 293), box(50, 48, 0, 293)},
        {"a tiny plate, turned too far, too cold", box(0.2f, 1, 120, 20), box(1, 2, 90, 100)},
        {"a size that is not a number", box(nan, 48, 0, 293), box(1, 48, 0, 293)},
        {"a composite too short with a thin layer", composite(4, 0.1f, -95),
         composite(8, 0.8f, -90)},
        {"a preset shell too thick and too hot", planet(40, 5000), planet(28, 3000)},
        {"a drift of 500 km/s", fast, fast_held},
        {"a drift that is not a number", lost, lost_held},
        {"a wedge pointing backwards", with_kind(Wedge{60, 80, MaterialId{mat::RHA}}, 200),
         with_kind(Wedge{50, 70, MaterialId{mat::RHA}}, 180)},
        {"a ring too wide", with_kind(Ring{45, 0.5f, MaterialId{mat::AL}}, 300),
         with_kind(Ring{40, 1, MaterialId{mat::AL}}, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetSpec t = c.before;
        // The return value reports whether anything changed, and each row has at least one value
        // out of range, so it must be true here.
        EXPECT_TRUE(clamp_target_for_form(t));
        // Scaling a drift down can round, so the velocity is compared with a tolerance. The
        // expected components are then written into t, and the exact comparison that follows
        // covers the remaining fields.
        EXPECT_NEAR(t.vx, c.after.vx, 1e-4f);
        EXPECT_NEAR(t.vy, c.after.vy, 1e-4f);
        t.vx = c.after.vx;
        t.vy = c.after.vy;
        EXPECT_EQ(t, c.after);
        // Held once, shown again without a change.
        TargetSpec again = c.before;
        // This first clamp does the work and its answer was checked above. The second must find
        // nothing to do: if rounding left the speed a hair over the limit, the form would report a
        // change again on each showing. The speed is therefore compared with the limit without any
        // tolerance.
        clamp_target_for_form(again);
        EXPECT_FALSE(clamp_target_for_form(again));
        EXPECT_LE(drift_of(again).speed_kms, tf::DRIFT_SPEED_KMS.hi);
    }
    // The templates and a leftward drift are shown as they are.
    for (TargetSpec t : default_target_templates()) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(clamp_target_for_form(t));
        // This is 3 km/s at 180°. Turning it into speed and direction and back could leave a tiny
        // vy, since the sine of a rounded pi is not exactly zero, and the form must not report
        // that as an edit.
        t.vx = -0.3f;
        t.vy = 0.0f;
        EXPECT_FALSE(clamp_target_for_form(t));
    }
}

// The drift is shown in km/s and degrees but stored as a velocity in units of 10 km/s. For example
// 2 km/s at -45° is 0.2 times the cosine and sine, so (0.1414, -0.1414).
TEST(TargetForm, TheDriftReadsAsSpeedAndDirectionAndWritesBackAsAVelocity) {
    TargetSpec t = test::small_plate(0.0f);
    EXPECT_EQ(drift_of(t).speed_kms, 0.0f);
    EXPECT_EQ(drift_of(t).direction_deg, 0.0f);
    struct Case {
        float speed, dir, vx, vy;
    };
    const Case cases[] = {
        {5.0f, 90.0f, 0.0f, 0.5f},    {3.0f, 0.0f, 0.3f, 0.0f},
        {10.0f, 180.0f, -1.0f, 0.0f}, {2.0f, -45.0f, 0.1414214f, -0.1414214f},
        {-4.0f, 30.0f, 0.0f, 0.0f},  // a negative speed is rest
    };
    // The same target is reused from row to row, so the last one starts out moving at 2 km/s. Its
    // negative speed must therefore really clear both components, not just leave them alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.speed << " km/s at " << c.dir);
        set_drift(t, c.speed, c.dir);
        EXPECT_NEAR(t.vx, c.vx, 1e-6f);
        EXPECT_NEAR(t.vy, c.vy, 1e-6f);
        // A target at rest has no direction to read back, so the round trip is checked for
        // positive speeds only. Both sides of the direction check carry 1e-3 of offset: a reading
        // of -180 for 180 differs by -360, which wraps to the same small value as a difference of
        // 0.
        if (c.speed > 0) {
            EXPECT_NEAR(drift_of(t).speed_kms, c.speed, 1e-5f);
            // The same direction: -180 and 180 are one.
            EXPECT_NEAR(wrapped_deg(drift_of(t).direction_deg - c.dir + 1e-3f), 1e-3f, 1e-4f);
        }
    }
    // Stopped, the direction reads 0 again, wherever it pointed.
    set_drift(t, 5.0f, 120.0f);
    set_drift(t, 0.0f, 120.0f);
    EXPECT_EQ(t.vx, 0.0f);
    EXPECT_EQ(t.vy, 0.0f);
    EXPECT_EQ(drift_of(t).direction_deg, 0.0f);
}

// Removal needs at least two entries, while adding works even from an empty list. The two limits
// differ: with 4 entries a layer can still be added but a shell cannot, and with 5 or more neither
// can. The 7 stands for a list that is already past its limit.
TEST(TargetForm, LayerAndShellListsKeepTheirLastEntryAndStopAtTheirLimits) {
    struct Case {
        std::size_t n;
        bool removable, layer_addable, shell_addable;
    };
    const Case cases[] = {{0, false, true, true}, {1, false, true, true},  {2, true, true, true},
                          {4, true, true, false}, {5, true, false, false}, {7, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(can_remove_entry(c.n), c.removable);
        EXPECT_EQ(can_add_layer(c.n), c.layer_addable);
        EXPECT_EQ(can_add_shell(c.n), c.shell_addable);
        Composite comp = layers(c.n);
        // The function applies the same rule as can_remove_entry by itself, so a caller that skips
        // the question cannot empty the list. A refused removal must also leave the size as it
        // was.
        EXPECT_EQ(remove_layer(comp, 0), c.removable);
        EXPECT_EQ(comp.layers.size(), c.removable ? c.n - 1 : c.n);
        comp = layers(c.n);
        EXPECT_EQ(add_layer(comp), c.layer_addable);
        // A new layer is 2.5 cm of RHA and goes to the end. No layer built by the helper has that
        // thickness, so the comparison cannot pass on an old entry.
        if (c.layer_addable) {
            EXPECT_EQ(comp.layers.back(), (ArmorLayer{2.5f, MaterialId{mat::RHA}}));
        }
        Planet p = shells(c.n);
        EXPECT_EQ(add_shell(p), c.shell_addable);
        // A new shell goes outermost: 4 cm of basalt at 280 K.
        if (c.shell_addable) {
            EXPECT_EQ(p.shells.back(), (PlanetShell{4.0f, 280.0f, MaterialId{mat::ROCK}}));
        }
        // From two entries on, the count alone would allow a removal, so here it is the index that
        // has to be refused. For 0 and 1 entries both rules refuse.
        p = shells(c.n);
        EXPECT_EQ(remove_shell(p, c.n), false);  // past the end
    }
    // A removal moves the later layers up.
    Composite comp = layers(5);
    // The stack is 1, 2, 3, 4, 5 cm. Taking out index 1 drops the 2 cm layer, so index 1 then
    // reads 3 cm, and with four layers left the list can grow again.
    ASSERT_TRUE(remove_layer(comp, 1));
    ASSERT_EQ(comp.layers.size(), 4u);
    EXPECT_EQ(comp.layers[1].thickness, 3.0f);
    EXPECT_TRUE(can_add_layer(comp.layers.size()));
}

TEST(TargetForm, TheDrawnTargetsLabelCountsPaintedCellsAndAPresetSwapKeepsThePlace) {
    PixelBlueprint bp = PixelBlueprint::new_empty("Box", 10, 10);
    // Fills three rows of ten and seven cells of the fourth, 37 in all. The label gives the size
    // of the grid but counts the painted cells, so it must not say 100.
    for (int k = 0; k < 37; ++k) bp.set(k % 10, k / 10, MaterialId{mat::RHA});
    EXPECT_EQ(blueprint_label_text(bp), "Pixel Blueprint: 10×10 grid (37 particles)");
    // A short list counts what it holds.
    bp.cells.resize(25);
    EXPECT_EQ(painted_cell_count(bp), 25u);

    // Each place field gets a value of its own that differs from the plate's, so a swap that reset
    // one of them would show in the whole-spec comparison below.
    TargetSpec t = with_kind(Blueprint{bp}, 33.0f);
    t.x = 12.0f;
    t.y = -3.0f;
    t.vx = 0.2f;
    t.temperature_k = 700.0f;
    for (std::size_t k = 0; k < BuiltinTargetBp::COUNT; ++k) {
        TargetSpec swapped = t;
        ASSERT_TRUE(replace_with_cutaway_preset(swapped, k));
        const PixelBlueprint want = BuiltinTargetBp::build(BuiltinTargetBp::ALL[k]);
        EXPECT_EQ(std::get<Blueprint>(swapped.kind).blueprint, want);
        EXPECT_EQ(swapped.name, want.name);
        // The kind and the name are the two things a swap may change. With the old ones put back,
        // the spec has to equal the original in all other fields.
        swapped.kind = t.kind;
        swapped.name = t.name;
        EXPECT_EQ(swapped, t);  // place, angle, temperature and drift kept
    }
    // COUNT is one past the last preset and is refused even for a drawn target. A plate is refused
    // even for a valid index, and it must come back untouched.
    EXPECT_FALSE(replace_with_cutaway_preset(t, BuiltinTargetBp::COUNT));
    TargetSpec plate = test::small_plate(0.0f);
    EXPECT_FALSE(replace_with_cutaway_preset(plate, 0));
    EXPECT_EQ(plate, test::small_plate(0.0f));
}

TEST(TargetActions, FlipTurnsTheAngleBackwardsAndMirrorsEveryKindWithinItsRange) {
    struct Angle {
        float in, out;
    };
    // A mirror in x turns an angle a into 180 - a, brought back into the range from -180 to 180.
    // So -30 gives 210 and reads -150, -90 gives 270 and reads -90, and 540 gives -360 and reads
    // 0.
    const Angle angles[] = {{30, 150}, {-90, -90},  {180, 0},  {0, 180},
                            {90, 90},  {-30, -150}, {-180, 0}, {540, 0}};
    for (const Angle& a : angles) EXPECT_FLOAT_EQ(flipped_angle_deg(a.in), a.out) << a.in;

    // The same body as the mirror image, at an angle the form shows.
    struct Case {
        const char* what;
        TargetSpec before, after;
    };
    // The layers are 1, 2 and 3 cm thick, so the reversed stack differs from the original and the
    // rows can tell whether the order was turned.
    Composite stack = layers(3);
    Composite reversed = stack;
    std::reverse(reversed.layers.begin(), reversed.layers.end());
    const MaterialId r{mat::RHA};
    // Boxes and composites may only show angles within ±90. A plate at 30° would go to 150°, but
    // it looks the same after a half turn, so -30° serves. A composite does not: from -20° it goes
    // to 200°, then by a half turn to 20°, and that turn must be paid for by reversing the layers.
    // At 90° the result is 90° already and the layers stay.
    const Case cases[] = {
        {"a wedge at 30", with_kind(Wedge{16, 36, r}, 30), with_kind(Wedge{16, 36, r}, 150)},
        {"a wedge at 180", with_kind(Wedge{16, 36, r}, 180), with_kind(Wedge{16, 36, r}, 0)},
        {"a plate at 30", with_kind(Box{8, 48, r}, 30), with_kind(Box{8, 48, r}, -30)},
        {"a plate at -90", with_kind(Box{8, 48, r}, -90), with_kind(Box{8, 48, r}, -90)},
        {"an oval at 0", with_kind(Ellipse{4, 9, r}, 0), with_kind(Ellipse{4, 9, r}, 0)},
        {"a composite at -20", with_kind(stack, -20), with_kind(reversed, 20)},
        {"a composite at 90", with_kind(stack, 90), with_kind(stack, 90)},
        {"a ring", with_kind(Ring{14, 3, r}, 30), with_kind(Ring{14, 3, r}, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetSpec t = c.before;
        // The mirror reverses the drift in x and keeps it in y. The expected specs carry no drift,
        // so it is zeroed again after its own check and before the whole specs are compared.
        t.vx = 0.3f;
        t.vy = 0.1f;
        flip_target(t);
        EXPECT_EQ(t.vx, -0.3f);
        EXPECT_EQ(t.vy, 0.1f);
        t.vx = t.vy = 0.0f;
        EXPECT_EQ(t, c.after);
        // The flipped angle must already be one the form accepts, or merely showing the target
        // would change it again.
        EXPECT_FALSE(clamp_target_for_form(t));
    }
    // A drawn design is mirrored cell by cell, its angle negated: at 0° the
    // strike face goes to the right and nothing turns upside down.
    PixelBlueprint bp = PixelBlueprint::new_empty("L", 8, 8);
    // The two cells have different materials and sit in different rows, so a wrong axis or a half
    // turn would be noticed. In a grid 8 wide, x becomes 7 - x: column 0 goes to 7 and column 1 to
    // 6, while the rows stay the same.
    bp.set(0, 0, MaterialId{mat::WHA});
    bp.set(1, 7, MaterialId{mat::CU});
    bp.cells.resize(60);  // short: the last cells read as empty
    TargetSpec drawn = with_kind(Blueprint{bp}, 40.0f);
    flip_target(drawn);
    const PixelBlueprint& m = std::get<Blueprint>(drawn.kind).blueprint;
    EXPECT_EQ(m.cell(7, 0), MaterialId{mat::WHA});
    EXPECT_EQ(m.cell(6, 7), MaterialId{mat::CU});
    EXPECT_EQ(painted_cell_count(m), 2u);
    EXPECT_FLOAT_EQ(drawn.angle_deg, -40.0f);
    // Flipping twice gives back the angle and the cell positions.
    flip_target(drawn);
    EXPECT_FLOAT_EQ(drawn.angle_deg, 40.0f);
    EXPECT_EQ(std::get<Blueprint>(drawn.kind).blueprint.cell(0, 0), MaterialId{mat::WHA});
}

TEST(TargetActions, DuplicateLandsBesideTheOriginalAndTheListRowReadsItsPlace) {
    SceneSpec s = test::small_scene(2, 0);
    s.targets[1].x = 12.0f;
    s.targets[1].y = 4.0f;
    s.targets[1].vx = 0.2f;
    s.targets[1].angle_deg = 15.0f;
    // The returned index is that of the copy, which goes to the end of the list. It lands 6 cm to
    // the right and 6 cm down, from (12, 4) to (18, -2), and keeps the drift and angle.
    const std::optional<std::size_t> k = duplicate_target(s, 1);
    ASSERT_EQ(k, std::optional<std::size_t>(2));
    TargetSpec want = s.targets[1];
    want.x = 18.0f;
    want.y = -2.0f;
    EXPECT_EQ(s.targets[2], want);
    // The scene now holds three targets, so index 3 is one past the end: nothing is returned and
    // nothing is added.
    EXPECT_FALSE(duplicate_target(s, 3));
    EXPECT_EQ(s.targets.size(), 3u);
    // The row number counts from 1, so index 2 reads as 3. The name is plain text in the row,
    // which is why the ## and %s below must come through unchanged.
    EXPECT_EQ(target_list_text(2, s.targets[2]), "3. Plate  @ (18.0, -2.0)");
    s.targets[0].name = "A ## B %s";
    s.targets[0].x = -0.05f;
    EXPECT_EQ(target_list_text(0, s.targets[0]), "1. A ## B %s  @ (-0.1, 0.0)");
}

using TargetsTab = test::AppCommands;

TEST_F(TargetsTab, CreateShapesDrawFromTheirTemplatesAndCircleMakesTheOvalRound) {
    struct Case {
        CreateShape shape;
        std::size_t slot;
        const char* salt;
    };
    // Line and Rect share slot 0, Ellipse and Circle share slot 1, so an edit made under one shape
    // is seen under the other. The slot is the index into target_templates.
    const Case cases[] = {
        {CreateShape::Line, 0, "tmpl_box"},        {CreateShape::Rect, 0, "tmpl_box"},
        {CreateShape::Ellipse, 1, "tmpl_ellipse"}, {CreateShape::Circle, 1, "tmpl_ellipse"},
        {CreateShape::Ring, 2, "tmpl_ring"},       {CreateShape::Wedge, 3, "tmpl_wedge"},
        {CreateShape::Layers, 4, "tmpl_comp"},     {CreateShape::Planet, 5, "tmpl_planet"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(template_slot(c.shape), c.slot);
        EXPECT_EQ(template_salt(c.shape), c.salt);
    }
    EXPECT_EQ(app->create_shape, CreateShape::Rect);

    // Circle adds a disk while the template stays an oval until Circle is
    // chosen in the grid.
    app->create_shape = CreateShape::Circle;
    // The shape was set directly, because choose_create_shape would already have rounded the
    // template. target_to_add must do the rounding on its own copy, with ry taking the value of
    // rx, while the template keeps its 16.
    const TargetSpec disk = target_to_add(*app);
    EXPECT_EQ(std::get<Ellipse>(disk.kind).rx, 10.0f);
    EXPECT_EQ(std::get<Ellipse>(disk.kind).ry, 10.0f);
    EXPECT_EQ(std::get<Ellipse>(app->target_templates[1].kind).ry, 16.0f);
    choose_create_shape(*app, CreateShape::Ellipse);
    EXPECT_EQ(std::get<Ellipse>(app->target_templates[1].kind).ry, 16.0f);
    // Choosing Circle writes the rounding into the shared template, so from here on its ry is 10
    // and the oval's 16 is gone.
    choose_create_shape(*app, CreateShape::Circle);
    EXPECT_EQ(app->create_shape, CreateShape::Circle);
    EXPECT_EQ(std::get<Ellipse>(app->target_templates[1].kind).ry, 10.0f);

    // Line and Rect share the plate.
    std::get<Box>(app->target_templates[0].kind).width = 3.0f;
    // The width was edited while Circle was chosen. Rect still picks it up, because the value
    // lives in the shared box template and not in the shape.
    choose_create_shape(*app, CreateShape::Rect);
    EXPECT_EQ(std::get<Box>(target_to_add(*app).kind).width, 3.0f);
}

TEST_F(TargetsTab, AddingWhileStagingOrInPlaybackAppendsSelectsAndIsOneUndoStep) {
    struct Case {
        const char* what;
        RunMode mode;
    };
    for (const Case& c : {Case{"staging", RunMode::Staging}, Case{"playback", RunMode::Playback}}) {
        SCOPED_TRACE(c.what);
        stage(test::small_scene(1, 0));
        // Staging the scene may leave undo steps behind; they are dropped so that the count of one
        // below is the add's own step.
        app->undo_stack.clear();
        const SceneSpec before = app->scene;
        if (c.mode == RunMode::Playback) {
            BakedAnimation anim;
            anim.frames.push_back({});
            app->baked_animation = std::move(anim);
        }
        app->run_mode = c.mode;
        choose_create_shape(*app, CreateShape::Planet);
        ASSERT_TRUE(can_add_target_now(*app));
        add_target_from_template(*app);
        // Adding does not leave playback or staging. The new target is an exact copy of the planet
        // template, becomes the selection, and the undo step holds the scene as it was before.
        EXPECT_EQ(app->run_mode, c.mode);
        ASSERT_EQ(app->scene.targets.size(), 2u);
        EXPECT_EQ(app->scene.targets[1], app->target_templates[5]);
        EXPECT_EQ(app->selection, Selection(selection::Target{1}));
        ASSERT_EQ(app->undo_stack.size(), 1u);
        EXPECT_EQ(app->undo_stack[0].scene, before);
        // The staging world holds the planet.
        EXPECT_GT(app->world_2d.size(), 500u);
        app->run_mode = RunMode::Staging;
        app->undo_active();
        EXPECT_EQ(app->scene, before);
    }
}

TEST_F(TargetsTab, AddingDuringALive2DRunSpawnsIntoTheRunningWorldOnly) {
    stage(test::small_scene(1, 1));
    app->launch();
    for (int k = 0; k < 4; ++k) app->advance_physics_steps(0.05f);
    // What a live add must leave alone is noted first: the staged scene, the selection, the undo
    // stack and the clock. Only the running world may grow.
    const SceneSpec staged = app->scene;
    const Selection selected = app->selection;
    const std::size_t undo = app->undo_stack.size();
    const std::size_t before = app->world_2d.size();
    const float time = app->world_2d.time;
    choose_create_shape(*app, CreateShape::Circle);
    ASSERT_TRUE(can_add_target_now(*app));
    add_target_from_template(*app);
    EXPECT_EQ(app->run_mode, RunMode::Live);
    EXPECT_EQ(app->scene, staged);
    EXPECT_EQ(app->selection, selected);
    EXPECT_EQ(app->undo_stack.size(), undo);
    EXPECT_GT(app->world_2d.size(), before + 500);
    EXPECT_EQ(app->world_2d.time, time);  // the run goes on from where it was
    // Back in staging the addition is gone.
    app->reset_to_staging();
    EXPECT_EQ(app->world_2d.size(), before);
}

TEST_F(TargetsTab, AddingDuringALive2DRunFromAScrubbedMomentCommitsTheBranchFirst) {
    stage(test::small_scene(1, 1));
    app->launch();
    for (int k = 0; k < 60; ++k) app->advance_physics_steps(0.05f);
    ASSERT_GT(app->timeline_2d.size(), 2u);
    // Marks snapshot 0 as the moment the user has scrubbed to. The add must commit that first,
    // dropping the later snapshots and taking the world back to time 0; otherwise the target would
    // enter a moment the user is not looking at.
    app->timeline_2d.pending_branch = 0;
    const std::size_t start_size = app->timeline_2d.size();
    add_target_from_template(*app);
    EXPECT_FALSE(app->timeline_2d.pending_branch);
    EXPECT_LT(app->timeline_2d.size(), start_size);
    EXPECT_EQ(app->world_2d.time, 0.0f);
}

TEST_F(TargetsTab, AddingIsOffDuringALive3DRunAndChangesNothing) {
    stage(test::small_scene(1, 1));
    app->set_sim_dimension(true);
    app->launch();
    ASSERT_EQ(app->run_mode, RunMode::Live);
    EXPECT_FALSE(can_add_target_now(*app));
    const SceneSpec staged = app->scene;
    const std::size_t world_2d = app->world_2d.size(), world_3d = app->world_3d.size();
    // Called although can_add_target_now said no: the function has to refuse by itself, leaving
    // the scene and both worlds alone.
    add_target_from_template(*app);
    EXPECT_EQ(app->scene, staged);
    EXPECT_EQ(app->world_2d.size(), world_2d);
    EXPECT_EQ(app->world_3d.size(), world_3d);
    // Staged again in 3D, the target goes into the scene and the 3D world.
    app->reset_to_staging();
    ASSERT_TRUE(can_add_target_now(*app));
    add_target_from_template(*app);
    EXPECT_EQ(app->scene.targets.size(), 2u);
    EXPECT_GT(app->world_3d.size(), world_3d);
}

TEST_F(TargetsTab, SelectedTargetRequestsRunInOrder) {
    struct Case {
        const char* what;
        SelectedTargetRequests req;
        std::size_t targets;
        Selection selection;
        std::size_t undo_steps;  // recorded by the requests themselves
    };
    // The flags are, in order, edit pixels, duplicate and delete; the fourth is not set in this
    // test. Duplicating selects the copy at index 2, and a delete in the same frame then takes
    // that copy, so two targets remain and the selection falls back to 1. A delete records its own
    // undo step, a duplicate does not.
    const Case cases[] = {
        {"nothing", {}, 2, selection::Target{1}, 0},
        {"duplicate", {false, true, false, false}, 3, selection::Target{2}, 0},
        {"delete", {false, false, true, false}, 1, selection::Target{0}, 1},
        // The delete removes what is then selected: the copy.
        {"duplicate and delete", {false, true, true, false}, 2, selection::Target{1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage(test::small_scene(2, 0));
        app->selection = selection::Target{1};
        app->undo_stack.clear();
        apply_selected_target_requests(*app, 1, c.req);
        EXPECT_EQ(app->scene.targets.size(), c.targets);
        EXPECT_EQ(app->selection, c.selection);
        EXPECT_EQ(app->undo_stack.size(), c.undo_steps);
        // The staging world follows: a plate of 3 x 4 cm per target.
        EXPECT_EQ(app->world_2d.next_body_id, c.targets + 1);
    }
    // Deleting the last target selects nothing.
    stage(test::small_scene(1, 0));
    app->selection = selection::Target{0};
    apply_selected_target_requests(*app, 0, {false, false, true, false});
    EXPECT_TRUE(app->scene.targets.empty());
    EXPECT_EQ(app->selection, Selection(selection::None{}));
}

TEST_F(TargetsTab, EditPixelsOpensTheDesignInTheEditorAtTheTargetsPlace) {
    SceneSpec s = test::small_scene(2, 0);
    s.targets[1].kind = Blueprint{BuiltinTargetBp::build(BuiltinTargetBp::VisionBlock)};
    s.targets[1].x = 14.0f;
    s.targets[1].y = -5.0f;
    s.targets[1].angle_deg = 25.0f;
    stage(s);
    app->active_tab = AppTab::Targets;
    // Set beforehand so that the false expected below has to come from the request.
    app->targets_tab_designer = true;
    app->selection = selection::Target{1};
    apply_selected_target_requests(*app, 1, {true, false, false, false});
    EXPECT_FALSE(app->targets_tab_designer);
    EXPECT_EQ(app->active_tab, AppTab::Targets);
    const BlueprintEditor& ed = app->target_editor;
    // The editor receives the target's place, angle and design together with the index it came
    // from. Opening it is not an edit, so the scene must still equal the staged one.
    EXPECT_EQ(ed.place_x_cm, 14.0f);
    EXPECT_EQ(ed.place_y_cm, -5.0f);
    EXPECT_EQ(ed.place_angle_deg, 25.0f);
    EXPECT_EQ(ed.blueprint, std::get<Blueprint>(s.targets[1].kind).blueprint);
    EXPECT_EQ(ed.editing_index, std::optional<std::size_t>(1));
    EXPECT_EQ(app->scene, s);
}

}  // namespace
}  // namespace quilm
