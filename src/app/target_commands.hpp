// What the Targets tab's designer does to targets, apart from drawing: the
// ranges its form holds a target to, the drift shown as speed and
// direction, the layer and shell lists, the quick actions of the selected
// target (flip, duplicate, Y=0, Vel=0), the create shapes and their
// templates, and adding a template's target to the scene or to a running
// 2D world. The panel only decides when; these decide what, so every rule
// can be checked without a GUI frame.
//
// The form shows what it stores: a value found outside its control's
// range (a plate drawn wider than the slider reaches, a preset shell
// thicker than the form allows) is clamped when the form is shown, and
// that clamp is a change like any other, recorded for undo and followed by
// a rebuild of the staging world.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/form_range.hpp"
#include "app/form_rules.hpp"
#include "app/quillmere_app.hpp"

namespace quilm {

// The ranges of the form's sliders and ranged drag values.
namespace target_form {
inline constexpr FormRange BOX_WIDTH{1, 50}, BOX_HEIGHT{2, 80};
inline constexpr FormRange ELLIPSE_RADIUS{1, 40};
inline constexpr FormRange RING_OUTER{2, 40}, RING_WALL{1, 20};
inline constexpr FormRange WEDGE_LENGTH{2, 50}, WEDGE_HEIGHT{2, 70};
inline constexpr FormRange COMPOSITE_HEIGHT{8, 80};
inline constexpr FormRange LAYER_THICKNESS{0.8f, 20};
inline constexpr FormRange SHELL_THICKNESS{1, 28}, SHELL_TEMPERATURE{100, 3000};
// Box, ellipse and composite turn within a half turn either way of
// upright; wedges and drawn bodies all the way round.
inline constexpr FormRange HALF_TURN{-90, 90}, FULL_TURN{-180, 180};
inline constexpr FormRange TEMPERATURE{100, 2500};
inline constexpr FormRange DRIFT_SPEED_KMS{0, 100}, DRIFT_DIRECTION{-180, 180};

inline constexpr std::size_t MAX_LAYERS = 5, MAX_SHELLS = 4;
// What the add buttons append.
inline constexpr ArmorLayer NEW_LAYER{2.5f, MaterialId{mat::RHA}};
inline constexpr PlanetShell NEW_SHELL{4.0f, 280.0f, MaterialId{mat::ROCK}};
}  // namespace target_form

// The angle range the form offers for the target's kind; none for rings
// and planets, whose angle means nothing.
std::optional<FormRange> angle_range(const TargetKind& kind);
// Whether the form shows a temperature of the target's own (composites and
// planets have none: a planet's shells carry theirs).
bool has_own_temperature(const TargetKind& kind);

// Holds every value the form shows for the target to its control's range,
// the drift speed included; true when anything changed. Once clamped, a
// target stays as it is on the next call.
bool clamp_target_for_form(TargetSpec& t);

// The drift as the form shows it: the speed in km/s and the direction in
// degrees, 0 for a target at rest.
struct DriftView {
    float speed_kms = 0;
    float direction_deg = 0;
};
DriftView drift_of(const TargetSpec& t);
// Sets the drift from speed (km/s, a negative speed is rest) and direction.
void set_drift(TargetSpec& t, float speed_kms, float direction_deg);

// The list edits of the form, refused (false, nothing changed) where the
// form offers no button: a list keeps its last entry, and no list grows
// past its limit.
bool can_remove_entry(std::size_t count);
bool can_add_layer(std::size_t count);
bool can_add_shell(std::size_t count);
bool remove_layer(target_kind::Composite& c, std::size_t i);
bool add_layer(target_kind::Composite& c);
bool remove_shell(target_kind::Planet& p, std::size_t i);
bool add_shell(target_kind::Planet& p);

// "Pixel Blueprint: {w}×{h} grid ({n} particles)".
std::string blueprint_label_text(const PixelBlueprint& bp);
// Replaces a drawn target's design by built-in target design k and names
// the target after it; position, angle, temperature and drift stay. False,
// with nothing changed, for a target of another kind or a k past the list.
bool replace_with_cutaway_preset(TargetSpec& t, std::size_t k);

// The target mirrored left to right about the vertical through its centre,
// drift included. Each kind keeps an angle its form can show, so the next
// frame's clamp never turns the mirror into another body: a plate, an oval
// or a composite that would come out beyond a half turn is turned half a
// turn back (a composite's layers then run in the other order), and a
// drawn design is mirrored cell by cell with its angle negated.
void flip_target(TargetSpec& t);
void center_target_y(TargetSpec& t);
void stop_target_drift(TargetSpec& t);

// Where a duplicate lands from its original.
inline constexpr float DUPLICATE_DX_CM = 6.0f, DUPLICATE_DY_CM = -6.0f;
// Appends a copy of target i beside it and returns the copy's index; an
// index past the list adds nothing and returns none.
std::optional<std::size_t> duplicate_target(SceneSpec& scene, std::size_t i);

// The list row of target i (0-based): "{i+1}. {name}  @ ({x:.1}, {y:.1})".
std::string target_list_text(std::size_t i, const TargetSpec& t);

// The template slot a create shape draws from: Line and Rect share the
// plate, Ellipse and Circle the oval.
std::size_t template_slot(CreateShape shape);
// The id salt of that template's form.
std::string_view template_salt(CreateShape shape);
// Chooses the create shape; choosing Circle makes the oval template round
// (its Y radius becomes its X radius), so the template shows a disk.
void choose_create_shape(QuillmereApp& app, CreateShape shape);
// The target the Add button creates: the current shape's template, made
// round for Circle.
TargetSpec target_to_add(const QuillmereApp& app);

// Whether the Add button can act now: not in a live 3D run, where a new
// target could go only into the 2D world, which is not shown.
bool can_add_target_now(const QuillmereApp& app);
// The Add button. In a live 2D run the target spawns into the running
// world (the scrubbed timeline committed first) and the scene stays as it
// is; a spawn that fails says why in the toast. Otherwise the target is
// appended to the scene and selected as one undo step of its own, and the
// staging world is rebuilt. Does nothing when can_add_target_now is false.
void add_target_from_template(QuillmereApp& app);

// What the selected target's card asked for in one frame, carried out
// after it in this order: the jump into the pixel editor, the duplicate,
// then the delete, which rebuilds the world itself; otherwise a change
// rebuilds it.
struct SelectedTargetRequests {
    bool edit_pixels = false;
    bool duplicate = false;
    bool remove = false;
    bool changed = false;
};
void apply_selected_target_requests(QuillmereApp& app, std::size_t i,
                                    const SelectedTargetRequests& req);

}  // namespace quilm
