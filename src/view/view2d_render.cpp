// The 2D view's render cache and texture; see view2d_render.hpp.
#include "view/view2d_render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include "record/captures.hpp"

namespace quilm {
namespace {

std::uint32_t image_side(float points, std::uint32_t max) {
    // A NaN or negative size counts as the smallest image.
    const float r = std::round(points);
    // The negated test is what catches NaN, since every comparison with NaN is false. 63.4 rounds
    // to 63 and gives 64.
    if (!(r >= static_cast<float>(VIEW_IMAGE_MIN))) return VIEW_IMAGE_MIN;
    // Checked before the cast, because converting a float too large for the integer type is
    // undefined; infinity ends here too.
    if (r >= static_cast<float>(max)) return max;
    return static_cast<std::uint32_t>(r);
}

}  // namespace

ViewImageSize view_image_size(glm::vec2 size) {
    return {image_side(size.x, VIEW_IMAGE_MAX_W), image_side(size.y, VIEW_IMAGE_MAX_H)};
}

bool motion_trails_on(const QuillmereApp& app) {
    return app.run_mode == RunMode::Live && app.show_motion_trails && !app.paused;
}

// Whatever can change the picture has to be in the key, or a change to it would leave the old
// image on screen. Trails are stored as the combined result, so pausing with trails on changes the
// key and causes one render without them.
RenderKey2D current_render_key_2d(const QuillmereApp& app, ViewImageSize size) {
    RenderKey2D k;
    k.world_id = app.world_2d.world_id;
    k.revision = app.world_2d.revision;
    k.particle_count = app.world_2d.size();
    k.width = size.width;
    k.height = size.height;
    k.pan = app.camera_2d.pan;
    k.zoom = app.camera_2d.zoom;
    k.channel = static_cast<std::uint8_t>(app.vis_channel);
    k.motion_trails = motion_trails_on(app);
    k.show_starfield = app.show_starfield;
    return k;
}

bool refresh_view_texture_2d(QuillmereApp& app, ViewImageSize size) {
    const RenderKey2D key = current_render_key_2d(app, size);
    if (app.viewport_texture && app.render_key_2d && *app.render_key_2d == key) return false;

    const Instant started = app.services.now();
    app.canvas_2d.render_with_opts(app.world_2d, app.camera_2d, size.width, size.height,
                                   app.vis_channel, key.motion_trails, app.show_starfield);
    const float ms = std::chrono::duration<float, std::milli>(app.services.now() - started).count();
    // A moving average: from 10 ms, a 20 ms render gives 8.5 + 3 = 11.5 ms. A negative span counts
    // as zero.
    app.render_ms_ema = 0.85f * app.render_ms_ema + 0.15f * std::max(ms, 0.0f);

    const PixelCanvas& canvas = app.canvas_2d;
    // A view into the canvas's own pixels, not a copy, so it must be used before the next render.
    const std::span<const Rgba8> pixels(canvas.pixels);
    if (std::optional<std::string> saved = capture_live_gif_frame(
            app.gif, app.run_mode, app.paused, app.world_2d.step_count,
            ImageRef{pixels, canvas.width, canvas.height}, app.current_preset)) {
        app.set_toast(std::move(*saved));
    }

    const RgbaImageView image{pixels, canvas.width, canvas.height};
    if (!app.viewport_texture) {
        app.viewport_texture = app.services.textures.create(image);
    } else {
        app.services.textures.update(*app.viewport_texture, image);
    }
    // Stored only after the upload, so the key describes the image the texture holds.
    app.render_key_2d = key;
    return true;
}

}  // namespace quilm
