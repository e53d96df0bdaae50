// The baked view's gestures, render cache and requests; see baked_view.hpp.
#include "app/baked_view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <string>
#include <variant>

#include "app/view3d_input.hpp"
#include "common/numeric.hpp"

namespace quilm {
namespace {

// False when no gesture is under way: the optional is tested first, so an empty one is never
// dereferenced.
template <class G>
bool holds(const std::optional<CanvasInteraction>& g) {
    return g && std::holds_alternative<G>(*g);
}

bool any_released(const BakedViewEvents& ev) {
    return ev.primary_released || ev.secondary_released || ev.middle_released;
}

// Presses are taken before movement, so a gesture begun in this frame already applies this frame's
// pointer_delta. The movement part stands outside the hover test, which lets a drag go on after
// the pointer has left the view.
void frame_3d(QuillmereApp& app, const BakedViewRect& rect, const BakedViewEvents& ev) {
    Camera3D& cam = app.camera_3d;
    if (ev.hovered) {
        zoom_camera_3d(cam, ev.scroll_y, ev.pinch);
        // A middle or secondary press wins over a primary one in the same frame, and a new press
        // replaces whatever gesture was held.
        if (ev.middle_pressed || ev.secondary_pressed) {
            app.interaction = gesture::Pan3D{};
        } else if (ev.primary_pressed) {
            // Both arms are wrapped in CanvasInteraction because the conditional operator needs
            // one common type for the two gestures.
            app.interaction = ev.shift ? CanvasInteraction{gesture::Pan3D{}}
                                       : CanvasInteraction{gesture::Orbit3D{}};
        }
    }
    if (holds<gesture::Orbit3D>(app.interaction)) {
        orbit_camera_3d(cam, ev.pointer_delta);
    } else if (holds<gesture::Pan3D>(app.interaction)) {
        // The height handed on is at least 64 points, even when the view has collapsed to nothing.
        pan_camera_3d(cam, ev.pointer_delta, maxf(rect.max.y - rect.min.y, 64.0f));
    }
}

void frame_2d(QuillmereApp& app, const BakedViewRect& rect, const BakedViewEvents& ev) {
    Camera2D& cam = app.camera_2d;
    if (ev.hovered) {
        // The exponential makes scrolling multiplicative: 100 points up give exp(0.22), about
        // 1.25, and 100 points down undo it exactly, whatever the zoom was.
        const float f = std::exp(0.0022f * ev.scroll_y) * ev.pinch;
        if (std::fabs(f - 1.0f) > 1e-4f) {
            const float z = cam.zoom;
            const float z2 = clampf(z * f, BAKED_ZOOM_MIN_2D, BAKED_ZOOM_MAX_2D);
            // The world point under the pointer stays where it is.
            if (ev.pointer) {
                // The offset is measured from the view's centre, where the pan point is drawn.
                // Without a known pointer the pan stays put and the zoom is about the centre.
                const glm::vec2 d = *ev.pointer - (rect.min + rect.max) * 0.5f;
                // At zoom 10 a pointer 100 points right of the centre is over pan + 10 cm; at zoom
                // 20 it would be over pan + 5, so the pan grows by 100/10 - 100/20 = 5. Using the
                // clamped z2 keeps the picture from drifting once the zoom is at a limit. The y
                // line has the opposite sign because screen y runs down.
                cam.pan.x += d.x / z - d.x / z2;
                cam.pan.y -= d.y / z - d.y / z2;
            }
            cam.zoom = z2;
        }
        if (ev.primary_pressed || ev.secondary_pressed || ev.middle_pressed)
            app.interaction = gesture::Pan{};
    }
    if (holds<gesture::Pan>(app.interaction)) {
        // Dividing by the zoom turns points into cm: a drag of 20 points right at zoom 10 lowers
        // pan.x by 2, so the picture follows the pointer.
        cam.pan.x -= ev.pointer_delta.x / cam.zoom;
        cam.pan.y += ev.pointer_delta.y / cam.zoom;
    }
}

}  // namespace

void baked_pointer_frame(QuillmereApp& app, const BakedViewRect& rect, const BakedViewEvents& ev,
                         bool is_3d) {
    if (is_3d) {
        frame_3d(app, rect, ev);
    } else {
        frame_2d(app, rect, ev);
    }
    // The reset comes last, so the movement of the releasing frame still counts, and a press and
    // release within one frame leave no gesture behind.
    if (any_released(ev)) app.interaction.reset();
}

// Whatever can change the picture between two calls must have a field here; otherwise
// refresh_view_texture_baked would take the old texture for current.
RenderKeyBaked current_render_key_baked(const QuillmereApp& app, std::size_t frame,
                                        RenderSize3D size) {
    RenderKeyBaked k;
    k.generation = app.bake_generation;
    k.frame = frame;
    k.width = size.width;
    k.height = size.height;
    // Without an installed animation the key falls to the 2D form.
    k.is_3d = app.baked_animation && app.baked_animation->is_3d;
    if (k.is_3d) {
        const Camera3D& c = app.camera_3d;
        const float cam[6] = {c.target.x, c.target.y, c.target.z, c.yaw, c.pitch, c.distance};
        std::copy(std::begin(cam), std::end(cam), k.camera);
    } else {
        const Camera2D& c = app.camera_2d;
        // The unused slots are filled with zeros, so two keys of a 2D replay differ in their
        // camera only by pan and zoom.
        const float cam[6] = {c.pan.x, c.pan.y, c.zoom, 0.0f, 0.0f, 0.0f};
        std::copy(std::begin(cam), std::end(cam), k.camera);
    }
    // The 3D options are kept in the key of a 2D replay too: they cost a
    // render when changed, and keep the key one shape for both.
    k.cut_plane_z = app.cut_plane_z;
    k.starfield = app.show_starfield;
    k.grid = app.show_grid_3d;
    k.cutaway = app.cutaway_3d;
    return k;
}

bool refresh_view_texture_baked(QuillmereApp& app, std::size_t frame, RenderSize3D size) {
    const RenderKeyBaked key = current_render_key_baked(app, frame, size);
    if (app.viewport_texture && app.render_key_baked && *app.render_key_baked == key) return false;

    const BakedAnimation& a = *app.baked_animation;
    const std::span<const BakedParticle> particles(a.frames[frame].particles);
    const Instant started = app.services.now();
    if (a.is_3d) {
        Render3DOptions o;
        o.cut_z = app.cut_plane_z;
        // The channel, like the spacing a.dx, is the recording's own, not the application's
        // present setting.
        o.channel = a.channel;
        o.show_starfield = app.show_starfield;
        o.show_grid = app.show_grid_3d;
        o.cutaway = app.cutaway_3d;
        app.baked_canvas.render_3d(particles, app.camera_3d, size.width, size.height, a.dx, o);
    } else {
        app.baked_canvas.render_2d(particles, app.camera_2d, size.width, size.height, a.dx,
                                   app.show_starfield);
    }
    // The time covers the render but not the texture upload. A frame served from the cache returns
    // earlier and leaves the average alone; an average of 10 ms and a render of 20 ms give 8.5 + 3
    // = 11.5 ms.
    const float ms = std::chrono::duration<float, std::milli>(app.services.now() - started).count();
    app.render_ms_ema = 0.85f * app.render_ms_ema + 0.15f * std::max(ms, 0.0f);

    const BakedCanvas& canvas = app.baked_canvas;
    const RgbaImageView image{std::span<const Rgba8>(canvas.pixels),
                              static_cast<std::uint32_t>(canvas.width),
                              static_cast<std::uint32_t>(canvas.height)};
    if (!app.viewport_texture) {
        app.viewport_texture = app.services.textures.create(image);
    } else {
        app.services.textures.update(*app.viewport_texture, image);
    }
    // The key is stored only after the upload has returned, so if rendering or uploading throws,
    // the new key is not recorded as shown.
    app.render_key_baked = key;
    return true;
}

std::string baked_title_text(const BakedAnimation& a) {
    return std::string("PRE-RENDERED ") + (a.is_3d ? "3D" : "2D") + " · '" + a.name + "' (" +
           std::to_string(a.frames.size()) + "f @ " + std::to_string(a.fps) +
           " FPS) · ZERO PHYSICS";
}

// The width is estimated at 6.8 points per byte plus 20 for padding, and capped to leave 24 points
// of the view free: 60 bytes ask for 428 points, but a view 400 wide allows 376.
float baked_title_width(const std::string& text, float view_w) {
    return std::min(6.8f * static_cast<float>(text.size()) + 20.0f, view_w - 24.0f);
}

void run_baked_dock_requests(QuillmereApp& app, const BakedDockRequests& req) {
    if (req.export_mp4) app.export_baked_mp4_now();
    if (req.save_replay) app.save_baked_qmv_now();
    if (req.export_html) app.export_movable_html_now();
    if (req.export_png) app.export_png_now();
    if (req.fit_camera) app.fit_camera_to_baked();
    if (req.leave_playback) app.leave_playback();
}

}  // namespace quilm
