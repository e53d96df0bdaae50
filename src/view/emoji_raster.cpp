// FreeType decoding of colour bitmap glyphs and the box-filter downscale;
// see emoji_raster.hpp.
#include "view/emoji_raster.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace quilm::gui {
namespace {

// A failed start leaves `lib` null, which tells the caller about the failure and keeps the
// destructor from releasing anything.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

struct FtFace {
    FT_Face face = nullptr;
    ~FtFace() {
        if (face) FT_Done_Face(face);
    }
};

}  // namespace

// `out` is emptied first, so a failure leaves it empty, while success gives it one entry per
// character. Missing or unreadable glyphs do not make the call fail, and `error` is written only
// on failure.
bool load_pictographs(const std::string& path, std::span<const char32_t> chars,
                      std::vector<PictureRgba>& out, std::string& error) {
    out.clear();
    FtLibrary ft;
    if (!ft.lib) {
        error = "the font engine did not start";
        return false;
    }
    // Declared after the library so that it is destroyed before it: FT_Done_FreeType also discards
    // the library's faces, and releasing a face after that would touch freed memory.
    FtFace f;
    if (FT_New_Face(ft.lib, path.c_str(), 0, &f.face) != 0) {
        error = "cannot open " + path;
        return false;
    }
    // At least one fixed size is required because the search below starts from entry 0.
    if (!FT_HAS_COLOR(f.face) || f.face->num_fixed_sizes < 1) {
        error = path + " has no colour bitmaps";
        return false;
    }
    // The largest strike gives the most detail to average down from.
    int best = 0;
    for (int i = 1; i < f.face->num_fixed_sizes; ++i) {
        if (f.face->available_sizes[i].height > f.face->available_sizes[best].height) best = i;
    }
    if (FT_Select_Size(f.face, best) != 0) {
        error = "cannot select the bitmap size of " + path;
        return false;
    }
    // Sized up front so that positions match `chars`; a glyph skipped in the loop keeps its
    // default picture of width 0.
    out.resize(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const FT_UInt index = FT_Get_Char_Index(f.face, chars[k]);
        // Index 0 is the font's missing-glyph entry, so it is skipped instead of being decoded as
        // a picture.
        if (index == 0 || FT_Load_Glyph(f.face, index, FT_LOAD_COLOR) != 0) continue;
        const FT_Bitmap& bm = f.face->glyph->bitmap;
        // The copy below reads four bytes per pixel, which holds for the BGRA mode but not for
        // grey or monochrome bitmaps.
        if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) continue;
        PictureRgba& p = out[k];
        p.width = static_cast<int>(bm.width);
        p.height = static_cast<int>(bm.rows);
        p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 4);
        for (int y = 0; y < p.height; ++y) {
            // Source rows are `pitch` bytes apart, which can exceed 4 * width, while the
            // destination is packed without padding.
            const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
            std::uint8_t* dst = p.pixels.data() + static_cast<std::size_t>(y) * p.width * 4;
            for (int x = 0; x < p.width; ++x) {
                // FreeType delivers BGRA with premultiplied alpha, so swapping red and blue is
                // enough and alpha stays as it is.
                dst[4 * x + 0] = row[4 * x + 2];
                dst[4 * x + 1] = row[4 * x + 1];
                dst[4 * x + 2] = row[4 * x + 0];
                dst[4 * x + 3] = row[4 * x + 3];
            }
        }
    }
    return true;
}

// Each output pixel averages the source rectangle it covers, weighting source pixels by their
// overlap. From 128 to 20 columns the scale is 6.4, so output column 1 covers 6.4 to 12.8: 0.6 of
// column 6, all of 7 to 11 and 0.8 of 12.
PictureRgba downscale(const PictureRgba& src, int width, int height) {
    PictureRgba out;
    out.width = std::max(width, 1);
    out.height = std::max(height, 1);
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    // An empty source gives a fully transparent picture of the requested size, and the area below
    // never has to be divided by zero for it.
    if (src.width <= 0 || src.height <= 0) return out;
    const double sx = static_cast<double>(src.width) / out.width;
    const double sy = static_cast<double>(src.height) / out.height;
    for (int y = 0; y < out.height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < out.width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0};
            double area = 0;
            // Starts at the first row touched and ends after the last; the bound by the source
            // height stops a `y1` rounded slightly upwards from reading one row too many.
            for (int v = static_cast<int>(y0);
                 v < std::min(src.height, static_cast<int>(std::ceil(y1))); ++v) {
                const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
                for (int u = static_cast<int>(x0);
                     u < std::min(src.width, static_cast<int>(std::ceil(x1))); ++u) {
                    const double w = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
                    const std::uint8_t* p =
                        src.pixels.data() + (static_cast<std::size_t>(v) * src.width + u) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
                    area += w;
                }
            }
            std::uint8_t* d = out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // Dividing by the summed weights, not by sx * sy, keeps the average correct when
                // the loop bounds cut off a sliver. Rounding to nearest avoids the darkening that
                // truncation would cause.
                d[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c] / area), 0L, 255L));
            }
        }
    }
    return out;
}

}  // namespace quilm::gui
