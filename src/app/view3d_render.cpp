// The 3D view's render cache and texture; see view3d_render.hpp.
#include "app/view3d_render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "record/captures.hpp"

namespace quilm {
namespace {

// Turns the view's size in points into an image size, gathers what the picture depends on into a
// key, and renders only when that key differs from the last one or no texture exists. The state
// lives in the application: the canvas holds the pixels, and the stored key tells which picture
// the texture shows. A fresh picture goes from the canvas to the GIF capture and then to the
// texture.
std::uint32_t image_side(float points, std::uint32_t max) {
    // A NaN or negative size counts as the smallest image.
    const float r = std::round(points);
    // Written as a negated >= because a comparison with NaN is false: r < 64 would let NaN through
    // to the integer cast, which is undefined for it.
    if (!(r >= static_cast<float>(VIEW3D_IMAGE_MIN))) return VIEW3D_IMAGE_MIN;
    if (r >= static_cast<float>(max)) return max;
    return static_cast<std::uint32_t>(r);
}

}  // namespace

RenderSize3D render_size_3d(glm::vec2 size) {
    return {image_side(size.x, VIEW3D_IMAGE_MAX_W), image_side(size.y, VIEW3D_IMAGE_MAX_H)};
}

Render3DOptions render_options_3d(const QuillmereApp& app) {
    Render3DOptions o;
    o.cut_z = app.cut_plane_z;
    o.channel = app.vis_channel;
    o.show_starfield = app.show_starfield;
    o.show_grid = app.show_grid_3d;
    o.cutaway = app.cutaway_3d;
    return o;
}

// Each application field that render_options_3d reads must also be in this key; one left out could
// change without the picture following until something else in the key changed.
RenderKey3D current_render_key_3d(const QuillmereApp& app, RenderSize3D size) {
    RenderKey3D k;
    k.world_id = app.world_3d.world_id;
    k.revision = app.world_3d.revision;
    k.particle_count = app.world_3d.size();
    k.width = size.width;
    k.height = size.height;
    k.target = app.camera_3d.target;
    k.yaw = app.camera_3d.yaw;
    k.pitch = app.camera_3d.pitch;
    k.distance = app.camera_3d.distance;
    // Kept while the cutaway is closed too: opening it then needs no
    // other change to show.
    k.cut_z = app.cut_plane_z;
    k.channel = static_cast<std::uint8_t>(app.vis_channel);
    k.show_starfield = app.show_starfield;
    k.show_grid = app.show_grid_3d;
    k.cutaway = app.cutaway_3d;
    return k;
}

bool refresh_view_texture_3d(QuillmereApp& app, RenderSize3D size) {
    const RenderKey3D key = current_render_key_3d(app, size);
    if (app.viewport_texture && app.render_key_3d && *app.render_key_3d == key) return false;

    const Instant started = app.services.now();
    app.canvas_3d.render(app.world_3d, app.camera_3d, size.width, size.height,
                         render_options_3d(app));
    const float ms = std::chrono::duration<float, std::milli>(app.services.now() - started).count();
    // Only frames that rendered enter the average, so cached frames do not pull it down: at 10 ms,
    // a 20 ms render moves it to 11.5.
    app.render_ms_ema = 0.85f * app.render_ms_ema + 0.15f * std::max(ms, 0.0f);

    const PixelCanvas3D& canvas = app.canvas_3d;
    // A view of the canvas's own pixels, taken after the render so that it matches the new
    // picture; the capture and the upload both read it without a copy.
    const std::span<const Rgba8> pixels(canvas.pixels);
    if (std::optional<std::string> saved = capture_live_gif_frame(
            app.gif, app.run_mode, app.paused, app.world_3d.step_count,
            ImageRef{pixels, canvas.width, canvas.height}, app.current_preset)) {
        app.set_toast(std::move(*saved));
    }

    const RgbaImageView image{pixels, static_cast<std::uint32_t>(canvas.width),
                              static_cast<std::uint32_t>(canvas.height)};
    if (!app.viewport_texture) {
        app.viewport_texture = app.services.textures.create(image);
    } else {
        app.services.textures.update(*app.viewport_texture, image);
    }
    // Stored last, so if a step above throws, the old key stays and the next call does not take
    // the picture for current.
    app.render_key_3d = key;
    return true;
}

}  // namespace quilm
