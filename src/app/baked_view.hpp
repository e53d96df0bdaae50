// The baked playback view without the GUI toolkit: the camera gestures of
// one frame over a 2D or a 3D replay, the frame the playhead shows, the
// render size and cache key, the render through the baked canvas into the
// shared viewport texture, the title plate's text, and the dock's requests
// carried out in their fixed order. The view (view/baked_view.cpp) reads
// the pointer, draws the picture and its overlays, and calls these; tests
// call them by hand.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "app/bar_texts.hpp"
#include "app/quillmere_app.hpp"
#include "app/view3d_render.hpp"
#include "record/baked.hpp"

namespace quilm {

// One frame of pointer input over the baked view. Presses count only while
// the view is hovered; releases and movement count anywhere.
struct BakedViewEvents {
    bool hovered = false;
    std::optional<glm::vec2> pointer;  // screen points, when known
    bool primary_pressed = false, secondary_pressed = false, middle_pressed = false;
    bool primary_released = false, secondary_released = false, middle_released = false;
    bool shift = false;
    glm::vec2 pointer_delta{0.0f};  // points moved this frame, y down
    float scroll_y = 0.0f;          // points; up (positive) zooms in
    float pinch = 1.0f;             // zoom-gesture factor; 1 without one
};

// The view's rectangle in screen points.
struct BakedViewRect {
    glm::vec2 min{0.0f}, max{0.0f};
};

inline constexpr float BAKED_ZOOM_MIN_2D = 0.2f;    // px per cm
inline constexpr float BAKED_ZOOM_MAX_2D = 180.0f;  // px per cm

// Zoom, orbit and pan of a 3D replay (the camera is the 3D view's, with
// its limits), or zoom about the pointer and pan of a 2D one. A gesture
// begun here ends on the first release of any button.
void baked_pointer_frame(QuillmereApp& app, const BakedViewRect& rect, const BakedViewEvents& ev,
                         bool is_3d);

// The frame the playhead shows is bar_texts.hpp's baked_frame_index, the
// one the bars and the status line count.

// The image size for the view: rounded, at least 64 and at most 4096 x
// 2560 points, as the live views.
inline RenderSize3D baked_render_size(const BakedViewRect& rect) {
    return render_size_3d(rect.max - rect.min);
}

RenderKeyBaked current_render_key_baked(const QuillmereApp& app, std::size_t frame,
                                        RenderSize3D size);

// Renders frame `frame` of the installed animation and uploads it when its
// key differs from the one on screen or no texture exists yet; returns
// whether it rendered. Needs an installed animation with that frame.
bool refresh_view_texture_baked(QuillmereApp& app, std::size_t frame, RenderSize3D size);

// "PRE-RENDERED 3D|2D · '{name}' ({n}f @ {fps} FPS) · ZERO PHYSICS".
std::string baked_title_text(const BakedAnimation& animation);
// The title plate's width for that text in a view `view_w` points wide.
float baked_title_width(const std::string& text, float view_w);

// Whether the dock hangs over the view: not while the scenario library or
// the help window is open.
inline bool baked_dock_shown(const QuillmereApp& app) {
    return !app.library_open && !app.help_open;
}

// What the dock's buttons asked for, carried out after it is closed.
struct BakedDockRequests {
    bool export_mp4 = false, save_replay = false, export_html = false, export_png = false,
         fit_camera = false, leave_playback = false;
};
// In this order: MP4, replay file, HTML, PNG, fit, leave; leaving last, so
// everything before it still sees the playback it was asked from.
void run_baked_dock_requests(QuillmereApp& app, const BakedDockRequests& req);

}  // namespace quilm
