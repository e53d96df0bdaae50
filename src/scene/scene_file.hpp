// Saved scenes: the "QUILM_SCENE_V1" text in the `scenes` folder of the data
// folder. The format is line-oriented so a user can read and hand-edit it;
// drawn bodies ride along in their own blueprint text, preceded by a line
// count so the scene reader never has to understand what is inside. The
// writer is split from the disk so the text can be checked on its own, and
// the reader is all-or-nothing: a file with any malformed line is simply
// left out of the list, because a half-read scene would stage something
// the user never saved.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/scene.hpp"
#include "scene/spawn_limits.hpp"
#include "scene/storage.hpp"

namespace quilm {

// The text of a scene, or why it cannot be written (an id outside the
// material table or the shape codes has no code that would read back, nor
// has a number that is not finite).
struct SceneTextResult {
    std::string text;
    std::string error;
    bool ok() const { return error.empty(); }
};

// The cells all drawn bodies of one scene file may hold together, empty
// ones included. An occupied cell becomes one particle and no world holds
// more particles than this, so a scene past it could never be built whole;
// a file past it is malformed.
inline constexpr std::size_t MAX_SCENE_DRAWING_CELLS = MAX_WORLD_PARTICLES;

// The file a scene name saves to: every letter or digit of any script and
// '-' stay, every other character becomes '_'; a stem that holds nothing
// but '_' gives "custom_scene.qsc".
std::string scene_file_name(std::string_view name);

SceneTextResult write_scene_text(std::string_view name, const SceneSpec& scene);

// The (name, scene) a text holds, or nothing when any line is malformed.
std::optional<std::pair<std::string, SceneSpec>> read_scene_text(std::string_view text);

// Writes the scene under its name (made valid UTF-8), replacing a file
// that holds the same name; the usual file of a name (scene_file_name)
// that holds another scene, or does not read, stays, and the scene takes
// the next free numbered name instead ("<stem>_2.qsc", ...). The note of
// the result says when either happened.
StoreResult save_scene_to_disk(std::string_view name, const SceneSpec& scene);

// Every scene file that reads completely, sorted by name in ascending byte
// order; equal names keep the directory order.
std::vector<std::pair<std::string, SceneSpec>> list_saved_scenes();

}  // namespace quilm
