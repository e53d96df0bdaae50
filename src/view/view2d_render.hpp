// The picture of the 2D view: the world rasterised into the application's
// canvas and shown through the one viewport texture. Rendering is most of
// a frame's cost, so it runs only when the render key (world identity and
// revision, image size, camera bits, channel and options) differs from
// the key of the image on screen; a paused world under a still camera is
// drawn from the texture as it is. Each fresh image also feeds the live
// GIF recording and replaces the texture's pixels in place.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>

#include "app/quillmere_app.hpp"

namespace quilm {

inline constexpr std::uint32_t VIEW_IMAGE_MIN = 64;
inline constexpr std::uint32_t VIEW_IMAGE_MAX_W = 4096;
inline constexpr std::uint32_t VIEW_IMAGE_MAX_H = 2560;

struct ViewImageSize {
    std::uint32_t width = VIEW_IMAGE_MIN, height = VIEW_IMAGE_MIN;  // px
    friend bool operator==(const ViewImageSize&, const ViewImageSize&) = default;
};

// The image size for a canvas of `size` points: rounded, at least 64 and
// at most 4096 x 2560 (a larger canvas shows the image stretched).
ViewImageSize view_image_size(glm::vec2 size);

// Trails smear motion, so they are drawn only while the run moves.
bool motion_trails_on(const QuillmereApp& app);

RenderKey2D current_render_key_2d(const QuillmereApp& app, ViewImageSize size);

// Renders and uploads when the key changed (or there is no texture yet);
// returns whether it rendered.
bool refresh_view_texture_2d(QuillmereApp& app, ViewImageSize size);

}  // namespace quilm
