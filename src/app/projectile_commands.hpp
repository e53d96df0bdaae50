// What the Projectiles tab's designer does to projectiles, apart from
// drawing: the ranges its form holds a projectile to, the shape choice with
// the design a drawn warhead keeps, the warhead presets, aiming at a
// target, the quick actions of the selected projectile (flip, duplicate,
// Y=0, the orbit launches), and firing the template into a running world
// or adding it to the scene. The panel only decides when; these decide
// what, so every rule can be checked without a GUI frame.
//
// As in the target form, the form shows what it stores: a value found
// outside its control's range is held in when the form is shown, and that
// is a change like any other. An angle is wrapped rather than clamped, so
// holding it never turns the launch.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/form_range.hpp"
#include "app/form_rules.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

namespace projectile_form {
inline constexpr FormRange TEMPERATURE{100, 2500};
inline constexpr FormRange SPEED_KMS{0.05f, 100};
inline constexpr FormRange ANGLE{-180, 180};
inline constexpr FormRange CORE_FRACTION{0.2f, 0.8f};
inline constexpr FormRange WALL_RATIO{0.15f, 0.85f};
inline constexpr FormRange LENGTH{3, 40};
inline constexpr FormRange HALF_WIDTH{0.5f, 12};
inline constexpr FormRange RADIUS{1, 16};
// The launch speed a projectile first switched to a drawn warhead gets.
inline constexpr float FIRST_WARHEAD_SPEED_KMS = 0.32f;
}  // namespace projectile_form

// One button of the form's shape grid, in grid order (three a row).
struct ShapeChoice {
    ProjectileShape shape;
    std::string_view label;
    const char* hover;
};
inline constexpr std::array<ShapeChoice, ProjectileShape::COUNT> SHAPE_CHOICES = {{
    {ProjectileShape::Blueprint, "🎨 Blueprint", "Pixel Blueprint Warhead"},
    {ProjectileShape::Sphere, "⚪ Circle", "Circle / Sphere"},
    {ProjectileShape::Ellipse, "▫ Ellipse", "Ellipse / Oval"},
    {ProjectileShape::Ring, "⭕ Ring", "Hollow Ring / Shell"},
    {ProjectileShape::Slug, "■ Rect", "Rectangle / Cylinder Slug"},
    {ProjectileShape::Wedge, "▶ Wedge", "Triangle / Wedge"},
    {ProjectileShape::Rod, "➡ Rod", "APFSDS Long Rod"},
    {ProjectileShape::Asteroid, "☄ Asteroid", "Core-Mantle Asteroid"},
    {ProjectileShape::Jet, "⚡ Jet", "Hypervelocity Jet"},
}};

// Which rows the form shows for a shape.
struct ShapeRows {
    bool material = false;       // "Material:" and its constants
    bool core_material = false;  // "Core Material:" and "Core Fraction"
    bool wall_ratio = false;     // "Wall Ratio"
    bool length = false;         // "Length (cm)" and "Half-Width (cm)"
    bool radius = false;         // "Radius (cm)"
    bool blueprint = false;      // the design's read-out and the presets
};
ShapeRows shape_rows(ProjectileShape shape);

// Holds every value the form shows for the projectile's shape to its
// control's range (the angle wrapped); true when anything changed.
bool clamp_projectile_for_form(ProjectileSpec& p);

// A shape button. Choosing a drawn warhead without a design gives built-in
// warhead 0, its name and its launch speed; choosing any shape keeps the
// design, so switching back finds it as it was. Always a change.
bool choose_projectile_shape(ProjectileSpec& p, ProjectileShape shape);
// A drawn warhead that reached the form without a design gets built-in
// warhead 0, and nothing else changes: not counted as an edit.
void give_missing_design(ProjectileSpec& p);

// The length and half height a design's occupied box gives a warhead, at
// the drawing's own cell pitch: 4 x 2 cm for a design with nothing drawn.
std::pair<float, float> warhead_sizes(const PixelBlueprint& design);
// "Warhead Blueprint: {w}×{h} ({n} particles)".
std::string warhead_label_text(const PixelBlueprint& bp);
// Preset k of the warhead list: its design, name, launch speed and sizes.
// False, with nothing changed, for a k past the list.
bool load_warhead_preset(ProjectileSpec& p, std::size_t k);

// Turns the launch toward the target's start position; false, with nothing
// changed, when the two start at the same point.
bool aim_at(ProjectileSpec& p, const TargetSpec& target);
// The aim list's row of target i (0-based): "{i+1}. {name}".
std::string aim_row_text(std::size_t i, const TargetSpec& t);

// The list row of projectile i (0-based):
// "{i+1}. {name}  ({speed:.2} km/s @ {angle:.0}°)".
std::string projectile_list_text(std::size_t i, const ProjectileSpec& p);

// The design turned upside down on its own lattice: rows reversed about
// the occupied box's middle, each cell keeping the parity of its row (the
// odd rows' half-column shift), so the drawn body is the exact reflection
// across its axis. The box moves by a row where its row count is even;
// when the grid has no room for that it grows by a row, and a design that
// fills the tallest grid with an even row count keeps its rows' places and
// comes out shifted by half a column.
void mirror_design_across_axis(PixelBlueprint& bp);
// The projectile mirrored left to right about the vertical through its
// centre: it flies along 180° less its angle and a drawn warhead is the
// mirror image of itself, nose first and the right way up. A design kept
// by another shape is mirrored too, so switching back finds it mirrored.
void flip_projectile(ProjectileSpec& p);
void center_projectile_y(ProjectileSpec& p);

// Where a duplicate lands from its original.
inline constexpr float DUPLICATE_PROJECTILE_DX_CM = -5.0f, DUPLICATE_PROJECTILE_DY_CM = 5.0f;
// Appends a copy of projectile i beside it and returns the copy's index;
// an index past the list adds nothing and returns none.
std::optional<std::size_t> duplicate_projectile(SceneSpec& scene, std::size_t i);

// Launches projectile p into the running world the user sees: the 3D world
// in a 3D run, else the 2D one, the scrubbed timeline committed first. The
// scene stays as it is; a refused body says why in the toast. Nothing in
// staging or playback.
void launch_projectile_live(QuillmereApp& app, const ProjectileSpec& p);
// The designer's button: in a live run, the template is launched;
// otherwise a copy of it is appended to the scene and selected as one undo
// step of its own, and the staging world is rebuilt.
void add_projectile_from_template(QuillmereApp& app);

// What the selected projectile's card asked for in one frame, carried out
// after it in this order: the jump into the warhead editor, the duplicate,
// then the delete, which rebuilds the world itself; otherwise a change
// rebuilds it.
struct SelectedProjectileRequests {
    bool edit_pixels = false;
    bool duplicate = false;
    bool remove = false;
    bool changed = false;
};
void apply_selected_projectile_requests(QuillmereApp& app, std::size_t i,
                                        const SelectedProjectileRequests& req);

}  // namespace quilm
