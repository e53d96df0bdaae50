// One pixel-blueprint editor: the design being drawn, its undo history, the
// designs saved in its folder, the view and the drawing and placement
// settings. The application keeps two of them (targets and warheads) that
// differ only in their starting values, so both are the same plain record
// made by two factory functions. History entries are whole copies of the
// design rather than differences: a design is at most 320 x 320 bytes, and
// whole copies make every operation's undo trivially exact.
//
// The record knows nothing of the GUI toolkit: the canvas and sidebar
// (editor_canvas.hpp, editor_sidebar.hpp) read the toolkit's input and call
// the plain operations here and in cad_tools.hpp, canvas_input.hpp and
// editor_transforms.hpp, which tests drive directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "app/app_types.hpp"
#include "app/services.hpp"
#include "scene/blueprint.hpp"
#include "sim/materials.hpp"

namespace quilm {

enum class CadTool : std::uint8_t {
    Brush = 0,
    Line = 1,
    Rect = 2,
    Ellipse = 3,
    Cone = 4,
    Fill = 5,
    Erase = 6,
};
inline constexpr std::size_t CAD_TOOL_COUNT = 7;

// A cell position as the pointer gives it: signed, and free to lie outside
// the grid (strokes may leave it; those cells are simply not written).
struct GridCell {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// Everything the canvas image depends on; the texture is rebuilt only when
// one of these changes.
struct CanvasTextureKey {
    std::uint64_t revision = 0;
    std::optional<std::pair<GridCell, GridCell>> preview;  // shape drag: start, current
    std::int32_t brush_radius = 0;
    std::int32_t wall_thickness = 0;
    bool filled = false;
    SymmetryMode symmetry = SymmetryMode::None;
    CadTool tool = CadTool::Brush;
    MaterialId material;
    friend bool operator==(const CanvasTextureKey&, const CanvasTextureKey&) = default;
};

// The last save message and when it was set.
struct EditorStatus {
    std::string text;
    Instant at;
};

inline constexpr std::size_t EDITOR_HISTORY_DEPTH = 64;
// The save message is shown this long after the save.
inline constexpr std::chrono::milliseconds EDITOR_STATUS_TIME{4500};
// The palette filter value that shows every category.
inline constexpr std::uint8_t ALL_CATEGORIES = 255;
// Zoom range of the wheel, points per cell.
inline constexpr float EDITOR_MIN_ZOOM = 2.5f, EDITOR_MAX_ZOOM = 38.0f;

struct BlueprintEditor {
    PixelBlueprint blueprint;
    // The scene object this design was opened from for re-editing.
    std::optional<std::size_t> editing_index;
    std::vector<PixelBlueprint> undo_stack, redo_stack;  // oldest first
    std::vector<PixelBlueprint> saved_blueprints;        // sorted by name
    // The design as it was when the running brush or erase stroke began.
    std::optional<PixelBlueprint> stroke_base;
    std::optional<EditorStatus> status;
    std::optional<TextureHandle> canvas_texture;
    std::optional<CanvasTextureKey> texture_cache_key;
    std::string_view folder;  // storage sub-folder of this editor's files
    // Grows with every change of the cells or size (never with the name).
    std::uint64_t revision = 1;
    // The size the Resize control asks for; the design's own size after
    // every load, undo and redo.
    std::size_t grid_w = 0, grid_h = 0;
    glm::vec2 pan{0.0f};  // view offset, cells
    float zoom = 5.8f;    // points per cell
    std::optional<GridCell> last_paint_cell;
    std::optional<GridCell> drag_start;
    std::int32_t brush_radius = 1;    // cells, 0 to 8
    std::int32_t wall_thickness = 2;  // cells, 1 to 8
    bool filled = true;
    CadTool tool = CadTool::Brush;
    MaterialId material{mat::RHA};  // never empty
    SymmetryMode symmetry = SymmetryMode::None;
    std::uint8_t category_filter = ALL_CATEGORIES;  // a MaterialCategory code or all
    float place_x_cm = 0.0f, place_y_cm = 0.0f;
    float place_angle_deg = 0.0f;
    float launch_speed_kms = 0.0f;
    bool is_projectile = false;
    bool panning = false;
    bool erasing = false;

    // Records the design as it was before a change. A copy equal to the
    // newest entry is dropped (and the redo history kept); otherwise the
    // oldest entry goes at the depth limit and the redo history is emptied.
    void push_undo(PixelBlueprint snapshot);
    // Both first cancel a running stroke or shape drag, even with nothing
    // to step to.
    void undo();
    void redo();
    // Replaces the design, recording the old one when it differs, and
    // remembers the scene object it came from (none forgets it).
    void load_blueprint(PixelBlueprint design, std::optional<std::size_t> scene_index);
    // Writes the design to its file in `folder` and sets the status text.
    // The file is the name's usual one (blueprint_file_name) unless that
    // holds another design or does not read; then the next free numbered
    // name, and the status says so, as it says when a name that is not
    // valid UTF-8 was saved repaired.
    void save_now(Instant now);
    // Re-reads the designs saved in `folder`.
    void refresh_saved_list();
    // The status text while it is still shown at `now`.
    std::optional<std::string_view> visible_status(Instant now) const;
};

// The two editors as the application starts them, without touching the
// data folder, and the same with their saved lists read.
BlueprintEditor target_editor_initial();
BlueprintEditor projectile_editor_initial();
BlueprintEditor make_target_editor();
BlueprintEditor make_projectile_editor();

// The file a design name saves to: letters and digits of any script and
// '-' stay, every other character becomes '_'; a name that leaves nothing
// but '_' saves as "custom_blueprint.qbp".
std::string blueprint_file_name(std::string_view name);

// What a click in the placement card asks the side panel to do with a copy
// of the design.
namespace editor_action {
struct NoAction {
    friend bool operator==(const NoAction&, const NoAction&) = default;
};
// Add a new scene object from the design, then show the simulation.
struct PlaceNew {
    PixelBlueprint design;
    friend bool operator==(const PlaceNew&, const PlaceNew&) = default;
};
// Add a new scene object and stay in the editor.
struct StampCopy {
    PixelBlueprint design;
    friend bool operator==(const StampCopy&, const StampCopy&) = default;
};
// Replace the design of scene object `index`, then show the simulation.
struct UpdateExisting {
    PixelBlueprint design;
    std::size_t index = 0;
    friend bool operator==(const UpdateExisting&, const UpdateExisting&) = default;
};
}  // namespace editor_action
using BlueprintEditorAction = std::variant<editor_action::NoAction, editor_action::PlaceNew,
                                           editor_action::StampCopy, editor_action::UpdateExisting>;

}  // namespace quilm
