// The picture of the 3D view: the world rendered into the application's 3D
// canvas and shown through the one viewport texture it shares with the 2D
// and the baked view. Rendering is most of a frame's cost, so it runs only
// when the render key (world identity and revision, image size, the
// camera's target, angles and distance, the cut plane, channel and options)
// differs from the key of the picture on screen, or no texture exists yet;
// a paused world under a still camera costs one textured rectangle a frame.
// The lens angle is not in the key: nothing in the program changes it while
// a view is shown. Each fresh image also feeds the live GIF recording and
// replaces the texture's pixels in place.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

inline constexpr std::uint32_t VIEW3D_IMAGE_MIN = 64;
inline constexpr std::uint32_t VIEW3D_IMAGE_MAX_W = 4096;
inline constexpr std::uint32_t VIEW3D_IMAGE_MAX_H = 2560;

struct RenderSize3D {
    std::uint32_t width = VIEW3D_IMAGE_MIN, height = VIEW3D_IMAGE_MIN;  // px
    friend bool operator==(const RenderSize3D&, const RenderSize3D&) = default;
};

// The image size for a view of `size` points: rounded, at least 64 and at
// most 4096 x 2560 (a larger view shows the image stretched). One pixel a
// point, whatever the display's density.
RenderSize3D render_size_3d(glm::vec2 size);

RenderKey3D current_render_key_3d(const QuillmereApp& app, RenderSize3D size);

// The options the 3D picture is rendered with.
Render3DOptions render_options_3d(const QuillmereApp& app);

// Renders, captures a GIF frame when one is due and uploads, when the key
// changed or there is no texture yet; returns whether it rendered.
bool refresh_view_texture_3d(QuillmereApp& app, RenderSize3D size);

}  // namespace quilm
