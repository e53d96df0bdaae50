// The pointer over the 2D view, one frame at a time and without the GUI
// toolkit: draw_viewport gathers the frame's pointer state into
// ViewEvents2D and hands it to view2d_pointer_frame, and tests do the same
// by hand. This file owns navigation (wheel zoom about the pointer,
// middle-button pan), the cursor's world point and the press dispatch that
// decides what a press starts; the per-frame step of the gesture it starts
// is view2d_gestures.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"
#include "view/view2d_mapping.hpp"

namespace quilm {

// One frame of pointer input as the 2D view sees it. Presses count only
// while the canvas is hovered; releases count anywhere.
struct ViewEvents2D {
    bool hovered = false;
    // The press position while a press that began on the canvas is held,
    // else wherever the pointer is over the window; none when unknown.
    std::optional<glm::vec2> pointer;
    bool primary_pressed = false, secondary_pressed = false, middle_pressed = false;
    bool primary_released = false, secondary_released = false, middle_released = false;
    bool primary_down = false;
    bool alt = false, shift = false;
    glm::vec2 pointer_delta{0.0f};  // points moved this frame
    float scroll_y = 0.0f;          // points scrolled this frame; up (positive) zooms in
    float zoom_gesture = 1.0f;      // pinch factor of the frame; 1 without one
};

// Zoom limits, pixels per cm.
inline constexpr float VIEW_ZOOM_MIN = 0.2f;
inline constexpr float VIEW_ZOOM_MAX = 180.0f;

// Length (cm) of a staged body's velocity arrow for a speed in km/s. The
// arrow tip drag inverts it (arrow_tip_speed_kms).
float arrow_length_cm(float speed_kms);
// The speed (km/s) whose arrow reaches `length_cm`: 0.05 km/s at 4.5 cm or
// less, 100 km/s from about 48.4 cm on.
float arrow_tip_speed_kms(float length_cm);

// Wheel and pinch zoom: keeps the world point under `anchor` in place, or
// only zooms without one. A factor within 1e-4 of 1 does nothing.
void zoom_view_2d(Camera2D& camera, const ViewMapping2D& mapping, float scroll_y,
                  float zoom_gesture, std::optional<glm::vec2> anchor);

// The tip of a staged body's velocity arrow under the cursor.
struct ArrowTipHit {
    std::uint8_t kind = 0;  // 0 target, 1 projectile
    std::size_t index = 0;
    friend bool operator==(const ArrowTipHit&, const ArrowTipHit&) = default;
};
// Projectiles first, then targets that drift, each in list order; the
// tolerance is 14 pixels or 2.2 cm, whichever is more.
std::optional<ArrowTipHit> hit_arrow_tip(const SceneSpec& scene, glm::vec2 cursor, float zoom);

// Alt + click: removes the gauge of a pinned particle near the cursor, or
// pins the nearest particle within reach; either way the toast says which.
void toggle_witness_gauge(QuillmereApp& app, glm::vec2 cursor);

// What a press at `cursor` starts (or does at once), by the first rule
// that applies: secondary sling, Alt gauge, caliper, live tools, then the
// Interact tool's picks by run mode and tab.
void dispatch_press_2d(QuillmereApp& app, const ViewEvents2D& ev, glm::vec2 cursor);

// One frame of the pointer over the canvas: zoom, cursor, middle-button
// pan, the press dispatch and the step of the current gesture. `mapping`
// comes in with the camera of the frame's start and leaves with the
// camera the picture is drawn with.
void view2d_pointer_frame(QuillmereApp& app, ViewMapping2D& mapping, const ViewEvents2D& ev);

}  // namespace quilm
