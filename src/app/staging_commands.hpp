// What the staging card of the Simulation tab does, apart from drawing: the
// jump from a staged body into the designer that made it, the one-click
// orbital launches, and saving and loading whole scenes. The card only
// decides when; these decide what, so they can be driven without a frame.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/quillmere_app.hpp"

namespace quilm {

// The limits the staging rows hold a projectile's launch to: what the rows
// show is what is stored, and a loaded scene is held to them at once.
inline constexpr float STAGING_SPEED_MIN_KMS = 0.0f, STAGING_SPEED_MAX_KMS = 100.0f;
inline constexpr float STAGING_ANGLE_MIN_DEG = -180.0f, STAGING_ANGLE_MAX_DEG = 180.0f;

// The launches a projectile row offers under self-gravity, in row order.
struct OrbitButton {
    std::string_view label;
    bool clockwise = false;
    float factor = 1.0f;
};
inline constexpr std::array<OrbitButton, 3> ORBIT_BUTTONS = {{
    {"🌐 Orbit +", false, 1.0f},
    {"Orbit −", true, 1.0f},
    // Under orbital speed: the path swings in close past the body.
    {"Flyby", false, 0.84f},
}};

// Whether the projectile rows offer the orbit buttons: only when gravity
// between the bodies is in effect and there is a body to go round.
bool orbit_buttons_shown(const SceneSpec& scene);

// Sets projectile k's speed and angle to the launch `button` proposes;
// false, with nothing changed, when none can be proposed.
bool apply_orbit_launch(SceneSpec& scene, std::size_t k, const OrbitButton& button);

// Selects target or projectile k and opens the Targets or Projectiles tab
// on its design: a drawn body goes into the pixel editor, placed where the
// body stands (and, for a projectile, with its launch speed), to be
// written back over it; any other body opens the range-shape designer.
// An index past the list does nothing.
void open_target_design(QuillmereApp& app, std::size_t k);
void open_projectile_design(QuillmereApp& app, std::size_t k);

// Holds every projectile's launch to the staging limits; true when that
// changed anything.
bool clamp_launches(SceneSpec& scene);

// Writes the scene under `scene_name` and refreshes the saved list,
// reporting the written path or why it failed (then the list stays).
void save_scene_from_staging(QuillmereApp& app);

// Replaces the scene by saved scene i, as one undo step: nothing selected,
// the witness gauges gone and numbered from 1 again, the world rebuilt. An
// index past the list does nothing.
void load_saved_scene(QuillmereApp& app, std::size_t i);

}  // namespace quilm
