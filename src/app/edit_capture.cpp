// The side panel's undo capture; see edit_capture.hpp.
#include "app/edit_capture.hpp"

#include <utility>

namespace quilm {

std::optional<SceneSnapshot> begin_edit_capture(const QuillmereApp& app) {
    if (app.run_mode != RunMode::Staging) return std::nullopt;
    return app.snapshot();
}

void end_edit_capture(QuillmereApp& app, std::optional<SceneSnapshot> before_panel) {
    if (!before_panel) return;
    // A panel control that launched or entered playback left the staged
    // scene; what it changed is not an edit of it.
    if (app.run_mode != RunMode::Staging || before_panel->scene == app.scene) return;
    // The first changed frame of a gesture holds the state to go back to;
    // later frames of the same gesture keep it.
    if (!app.pending_edit_snapshot) app.pending_edit_snapshot = std::move(before_panel);
    app.redo_stack.clear();
}

void settle_pending_edit(QuillmereApp& app, EditGestureState state) {
    if (state.primary_held || state.widget_active || app.interaction) return;
    std::optional<SceneSnapshot> pending = std::exchange(app.pending_edit_snapshot, std::nullopt);
    // A value dragged away and back is no change.
    if (pending && pending->scene != app.scene) app.push_undo(std::move(*pending));
}

}  // namespace quilm
