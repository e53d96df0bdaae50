// Colour pictographs read from a colour emoji font and scaled for the GUI
// font atlas. Colour emoji fonts carry one large bitmap strike (about 128
// pixels) rather than outlines, so each picture is decoded once at that size
// and then area-averaged down to every text size: a box filter over whole
// source pixels keeps small pictures crisp instead of the blur that scaling
// at draw time would give. Pixels stay premultiplied until they are written
// into the atlas, so the edges of a picture never pick up dark fringes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quilm::gui {

// An RGBA picture with premultiplied alpha, row 0 at the top.
struct PictureRgba {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

// The pictures of `chars` from the colour font at `path`, in the same order;
// a character the font lacks gives an empty picture. Fails, with the reason
// in `error`, when the file cannot be opened as a colour bitmap font.
bool load_pictographs(const std::string& path, std::span<const char32_t> chars,
                      std::vector<PictureRgba>& out, std::string& error);

// `src` area-averaged to `width` x `height` (each at least 1).
PictureRgba downscale(const PictureRgba& src, int width, int height);

}  // namespace quilm::gui
