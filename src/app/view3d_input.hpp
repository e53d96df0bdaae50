// The pointer over the 3D view, one frame at a time and without the GUI
// toolkit: the view gathers the frame's pointer state into ViewEvents3D and
// hands it to view3d_pointer_frame, and tests do the same by hand. This
// file owns the camera moves (zoom toward the orbit target, orbit, pan),
// the cursor on the working plane, what a press starts (the sling, the live
// tools, the blast click, an orbit or a pan) and the per-frame step of the
// gesture in progress, with the 3D sling's launch.
//
// The pointer grammar differs from the 2D view's: the primary button orbits
// unless a live tool is chosen, the secondary button always starts a sling,
// and the world is reached along the pointer's ray or on the working plane
// (the cut plane while the cutaway is open, else z = 0).
#pragma once

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/quillmere_app.hpp"
#include "render/camera3d.hpp"

namespace quilm {

// One frame of pointer input as the 3D view sees it. Presses count only
// while the view is hovered; releases count anywhere.
struct ViewEvents3D {
    bool hovered = false;
    // Screen points: where a press held on the view is, else the hover
    // position; none when the view is neither held nor hovered.
    std::optional<glm::vec2> pointer;
    bool primary_pressed = false, secondary_pressed = false, middle_pressed = false;
    bool primary_released = false, secondary_released = false, middle_released = false;
    bool primary_down = false;
    bool shift = false;
    glm::vec2 pointer_delta{0.0f};  // points moved this frame
    float scroll_y = 0.0f;          // points; up (positive) brings the camera closer
    float pinch = 1.0f;             // zoom-gesture factor of the frame; 1 without one
};

// The view's rectangle in screen points. Camera operations take points
// relative to its top-left corner and a size of at least 64 x 64.
struct ViewRect3D {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 size() const;  // at least 64 each way
    glm::vec2 local(glm::vec2 screen) const { return screen - min; }
};

inline constexpr float CAMERA_DISTANCE_MIN = 10.0f;   // cm
inline constexpr float CAMERA_DISTANCE_MAX = 680.0f;  // cm
inline constexpr float CAMERA_PITCH_LIMIT = 1.48f;    // rad, either way
inline constexpr float PINCH_FLOOR = 0.25f;

// Scroll and pinch zoom: the distance to the target scales, the target
// stays. A factor within 1e-4 of 1 does nothing.
void zoom_camera_3d(Camera3D& camera, float scroll_y, float pinch);
// Orbit by a pointer move (points): dragging right turns the eye left
// around the target, dragging down raises it, up to the pitch limit.
void orbit_camera_3d(Camera3D& camera, glm::vec2 delta);
// Pan by a pointer move (points) in a view `view_h` points high: the scene
// at the target's depth follows the pointer.
void pan_camera_3d(Camera3D& camera, glm::vec2 delta, float view_h);

// The height (cm) of the working plane: the cut plane while the cutaway is
// open, else z = 0.
float working_plane_z(const QuillmereApp& app);

// Where a brush stroke's particles come from: the world's next body id,
// after which the next one is taken (1 after 65535).
std::uint16_t take_stroke_body_id(ContinuumWorld3D& world);

// The projectile a 3D sling from `start` to `end` (cm, on the pick plane)
// launches; only x and y of the drag count.
ProjectileSpec sling_projectile_3d(const QuillmereApp& app, glm::vec2 start, glm::vec2 end);

// Releases a 3D sling at the pick-plane point `end`: while staging, the
// projectile joins the scene as one undo step; otherwise, after committing
// a scrubbed timeline, it enters the running world at the sling's height.
void launch_sling_3d(QuillmereApp& app, const gesture::Sling3D& sling, glm::vec3 end);

// The shock-blast click at `centre`: commits a scrubbed timeline, blasts
// the 3D world, and sets the run going (with bullet time, when it is on and
// anything was hit). Returns the particles hit.
std::uint64_t blast_click_3d(QuillmereApp& app, glm::vec3 centre);

// The pointer's point on the working plane and its ray, in one frame.
struct PointerPick3D {
    glm::vec3 plane{0.0f};
    Ray3D ray;
};
PointerPick3D pointer_pick_3d(const QuillmereApp& app, const ViewRect3D& rect, glm::vec2 pointer);

// What a press starts, by the first rule that applies: a secondary press
// slings, a primary press with a live tool starts its stroke (or blasts),
// a primary press with Interact orbits, or pans with Shift.
void dispatch_press_3d(QuillmereApp& app, const ViewEvents3D& ev, const PointerPick3D& at);

// Advances the gesture in progress by one frame at `at` and ends it on its
// release.
void step_gesture_3d(QuillmereApp& app, const ViewEvents3D& ev, const PointerPick3D& at);

// One frame of the pointer over the 3D view: zoom, cursor, middle-button
// pan, the camera drag, the press dispatch and the step of the current
// gesture. In a frame without a pointer position only the zoom, the
// middle button and the camera drag act, and a release ends the gesture of
// its button without launching or applying anything.
void view3d_pointer_frame(QuillmereApp& app, const ViewRect3D& rect, const ViewEvents3D& ev);

}  // namespace quilm
