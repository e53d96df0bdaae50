// The editor record's history, loading and files; see blueprint_editor.hpp.
#include "editor/blueprint_editor.hpp"

#include <chrono>

#include "common/text.hpp"
#include "scene/storage.hpp"

namespace quilm {

namespace {

constexpr std::string_view FALLBACK_FILE = "custom_blueprint.qbp";
constexpr std::string_view EXTENSION = ".qbp";

// Appends at the depth limit by first dropping the oldest entry.
void append_bounded(std::vector<PixelBlueprint>& stack, PixelBlueprint entry) {
    if (stack.size() >= EDITOR_HISTORY_DEPTH)
        stack.erase(stack.begin(), stack.begin() + (stack.size() - EDITOR_HISTORY_DEPTH + 1));
    stack.push_back(std::move(entry));
}

// One step through the history: the newest entry of `from` replaces the
// design, which goes to `to`.
void step_history(BlueprintEditor& ed, std::vector<PixelBlueprint>& from,
                  std::vector<PixelBlueprint>& to) {
    ed.drag_start.reset();
    ed.last_paint_cell.reset();
    ed.stroke_base.reset();
    if (from.empty()) return;
    PixelBlueprint entry = std::move(from.back());
    from.pop_back();
    append_bounded(to, ed.blueprint);
    ed.blueprint = std::move(entry);
    ed.grid_w = ed.blueprint.width;
    ed.grid_h = ed.blueprint.height;
    ++ed.revision;
}

// Common to both editors before their own values.
BlueprintEditor base_editor(std::string_view folder, PixelBlueprint design) {
    BlueprintEditor ed;
    ed.folder = folder;
    ed.grid_w = design.width;
    ed.grid_h = design.height;
    ed.blueprint = std::move(design);
    return ed;
}

}  // namespace

void BlueprintEditor::push_undo(PixelBlueprint snapshot) {
    if (!undo_stack.empty() && undo_stack.back() == snapshot) return;
    append_bounded(undo_stack, std::move(snapshot));
    redo_stack.clear();
}

void BlueprintEditor::undo() {
    step_history(*this, undo_stack, redo_stack);
}

void BlueprintEditor::redo() {
    step_history(*this, redo_stack, undo_stack);
}

void BlueprintEditor::load_blueprint(PixelBlueprint design,
                                     std::optional<std::size_t> scene_index) {
    // A design handed in by value may carry fewer cells than its size says
    // (one built in code rather than read from a file); every part of the
    // editor indexes the cells by the size, so the missing ones are made
    // empty here, once, instead of read past the end.
    const std::size_t want = design.width * design.height;
    if (design.cells.size() != want) design.cells.resize(want, blueprint_cell_empty);
    if (!(design == blueprint)) push_undo(blueprint);
    grid_w = design.width;
    grid_h = design.height;
    blueprint = std::move(design);
    ++revision;
    editing_index = scene_index;
    pan = glm::vec2(0.0f);
}

void BlueprintEditor::save_now(Instant now) {
    const NamedFileKind files{folder, "blueprint", EXTENSION, FALLBACK_FILE,
                              [](std::string_view text) -> std::optional<std::string> {
                                  std::optional<PixelBlueprint> bp =
                                      PixelBlueprint::deserialize_text(text);
                                  if (!bp) return std::nullopt;
                                  return std::move(bp->name);
                              }};
    const StoreResult r = save_named_item(files, blueprint.name, [&](std::string_view name) {
        if (name == blueprint.name) return ItemText{blueprint.serialize_text(), {}};
        // The design keeps the name it was given; only the file has the
        // repaired one.
        PixelBlueprint repaired = blueprint;
        repaired.name = name;
        return ItemText{repaired.serialize_text(), {}};
    });
    if (!r.ok()) {
        status = EditorStatus{"Save error: " + r.error, now};
        return;
    }
    refresh_saved_list();
    // The written name as the user sees it, even if it does not decode.
    std::string shown;
    const std::string file = r.path.filename().string();
    std::size_t pos = 0;
    while (pos < file.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(file, pos, cp);
        if (len == 0) {
            shown += "\xEF\xBF\xBD";
            ++pos;
            continue;
        }
        shown.append(file, pos, len);
        pos += len;
    }
    status = EditorStatus{with_note("Saved " + shown, r), now};
}

void BlueprintEditor::refresh_saved_list() {
    saved_blueprints = list_saved_blueprints(folder);
}

std::optional<std::string_view> BlueprintEditor::visible_status(Instant now) const {
    if (!status) return std::nullopt;
    // A clock that reads earlier than the stamp counts as no time passed.
    if (now > status->at && now - status->at >= EDITOR_STATUS_TIME) return std::nullopt;
    return std::string_view(status->text);
}

BlueprintEditor target_editor_initial() {
    BlueprintEditor ed =
        base_editor("targets", PixelBlueprint::new_empty("Custom Armor Target", 136, 128));
    ed.tool = CadTool::Rect;
    ed.material = MaterialId{mat::RHA};
    ed.symmetry = SymmetryMode::None;
    ed.zoom = 5.8f;
    ed.place_x_cm = 14.0f;
    ed.launch_speed_kms = 0.0f;
    ed.is_projectile = false;
    return ed;
}

BlueprintEditor projectile_editor_initial() {
    BlueprintEditor ed =
        base_editor("projectiles", PixelBlueprint::new_empty("Custom Warhead", 96, 48));
    ed.tool = CadTool::Brush;
    ed.material = MaterialId{mat::COMPB};
    ed.symmetry = SymmetryMode::TopBottom;
    ed.zoom = 9.5f;
    ed.place_x_cm = -16.0f;
    ed.launch_speed_kms = 0.85f;
    ed.is_projectile = true;
    return ed;
}

BlueprintEditor make_target_editor() {
    BlueprintEditor ed = target_editor_initial();
    ed.refresh_saved_list();
    return ed;
}

BlueprintEditor make_projectile_editor() {
    BlueprintEditor ed = projectile_editor_initial();
    ed.refresh_saved_list();
    return ed;
}

std::string blueprint_file_name(std::string_view name) {
    return file_name_from_user_name(name, EXTENSION, FALLBACK_FILE);
}

}  // namespace quilm
