// The backdrop of a 2D frame: sizing the pixel buffer, the motion-trail fade,
// the world grid and the parallax starfield. Grid and stars are reduced to
// short lists once per frame so each band only paints them.
#include "render/canvas2d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"
#include "common/pool.hpp"

namespace quilm {
namespace {

constexpr std::size_t FADE_CHUNK = 16384;

// A family of grid lines lands more than one line per pixel only at zooms no
// view reaches; past this many indices it would only stall the frame.
constexpr std::int64_t MAX_GRID_INDICES = 1 << 16;

std::uint32_t mix32(std::uint32_t m) {
    m ^= m >> 16;
    m *= 0x7FEB352Du;
    m ^= m >> 15;
    m *= 0x846CA68Bu;
    m ^= m >> 16;
    return m;
}

struct Axis {
    float lo, hi;     // visible world range
    float pan, zoom;  // camera along this axis
    float half;       // half the canvas extent, px
    std::uint32_t extent;
    bool flip;  // rows grow downwards while world y grows upwards
};

std::optional<std::uint32_t> line_pixel(const Axis& a, float world) {
    const float off = (world - a.pan) * a.zoom;
    const float p = std::round(a.flip ? a.half - off : off + a.half);
    if (!(p >= 0.0f) || !(p <= static_cast<float>(a.extent - 1))) return std::nullopt;
    return saturating_cast<std::uint32_t>(p);
}

// Lines at world i * step for i from floor(lo / step) to ceil(hi / step),
// skipping multiples of `skip` (0: none).
template <class Out>
void add_family(const Axis& a, float step, std::int64_t skip, Rgba8 color, Rgba8 axis_color,
                Out& out) {
    const float first = std::floor(a.lo / step), last = std::ceil(a.hi / step);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > MAX_GRID_INDICES) return;
    const auto i0 = static_cast<std::int64_t>(first), i1 = static_cast<std::int64_t>(last);
    for (std::int64_t i = i0; i <= i1; ++i) {
        if (skip != 0 && i % skip == 0) continue;
        if (auto p = line_pixel(a, static_cast<float>(i) * step))
            out.emplace_back(*p, i == 0 ? axis_color : color);
    }
}

}  // namespace

bool resize_canvas(PixelCanvas& c, std::uint32_t width, std::uint32_t height) {
    const std::size_t n = std::size_t{width} * height;
    if (width == c.width && height == c.height && c.pixels.size() == n) return true;
    c.width = width;
    c.height = height;
    c.pixels.resize(n, BACKGROUND);
    return false;
}

void fade_pixels(std::vector<Rgba8>& pixels) {
    // Each channel moves 71/256 of the way to the background, rounded down.
    pool::for_chunks(pixels.size(), FADE_CHUNK, [&](std::size_t, std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            Rgba8& p = pixels[i];
            p.r = static_cast<std::uint8_t>((185u * p.r + 781u) >> 8);
            p.g = static_cast<std::uint8_t>((185u * p.g + 994u) >> 8);
            p.b = static_cast<std::uint8_t>((185u * p.b + 1420u) >> 8);
            p.a = 255;
        }
    });
}

void build_grid_lines(PixelCanvas& c, const Camera2D& camera) {
    c.grid_x_lines.clear();
    c.grid_y_lines.clear();
    const float zoom = camera.zoom;
    const float hw = static_cast<float>(c.width) / 2.0f, hh = static_cast<float>(c.height) / 2.0f;
    const Axis ax{
        camera.pan.x - hw / zoom, camera.pan.x + hw / zoom, camera.pan.x, zoom, hw, c.width, false};
    const Axis ay{
        camera.pan.y - hh / zoom, camera.pan.y + hh / zoom, camera.pan.y, zoom, hh, c.height, true};
    const auto family = [&](float step, std::int64_t skip, Rgba8 color, Rgba8 axis_color) {
        add_family(ax, step, skip, color, axis_color, c.grid_x_lines);
        add_family(ay, step, skip, color, axis_color, c.grid_y_lines);
    };
    if (zoom >= 36.0f) family(0.5f, 4, {14, 18, 25, 255}, {14, 18, 25, 255});
    if (zoom >= 10.0f) family(2.0f, 5, {16, 20, 28, 255}, {16, 20, 28, 255});
    family(zoom < 3.0f ? 100.0f : 10.0f, 0, {23, 29, 40, 255}, {34, 44, 62, 255});
}

void build_stars(PixelCanvas& c, const Camera2D& camera) {
    struct Layer {
        float cell, parallax;
        std::uint32_t seed;
    };
    constexpr Layer LAYERS[2] = {{64.0f, 0.22f, 0x91E155A3u}, {96.0f, 0.45f, 0x3C6EF372u}};
    const std::size_t bands =
        c.band_stars.size() < band_count(c.height) ? c.band_stars.size() : band_count(c.height);
    if (bands == 0) return;
    const float s = std::sqrt(camera.zoom);
    for (int layer = 0; layer < 2; ++layer) {
        const Layer& L = LAYERS[layer];
        const float ox = camera.pan.x * L.parallax * s;
        const float oy = -camera.pan.y * L.parallax * s;
        // Cell indices saturate at the 32-bit range; the span around them is
        // reckoned in 64 bits.
        const auto cell = [&](float v) { return std::int64_t{saturating_cast<std::int32_t>(v)}; };
        const std::int64_t cx0 = cell(std::floor(ox / L.cell)) - 1;
        const std::int64_t cy0 = cell(std::floor(oy / L.cell)) - 1;
        const std::int64_t cx1 = cell(std::ceil((ox + static_cast<float>(c.width)) / L.cell)) + 1;
        const std::int64_t cy1 = cell(std::ceil((oy + static_cast<float>(c.height)) / L.cell)) + 1;
        if (cx1 - cx0 > 80 || cy1 - cy0 > 60) continue;
        for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
            for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                const auto ucx = static_cast<std::uint32_t>(cx),
                           ucy = static_cast<std::uint32_t>(cy);
                const std::uint32_t m =
                    mix32(L.seed * 0xC2B2AE3Du + ucx * 0x9E3779B1u + ucy * 0x85EBCA77u);
                if ((m & 7u) >= (layer == 0 ? 4u : 3u)) continue;
                const float fx =
                    std::round(static_cast<float>(cx) * L.cell +
                               static_cast<float>((m >> 8) & 255u) * L.cell / 256.0f - ox);
                const float fy =
                    std::round(static_cast<float>(cy) * L.cell +
                               static_cast<float>((m >> 16) & 255u) * L.cell / 256.0f - oy);
                if (!(fx >= 0.0f && fx < static_cast<float>(c.width))) continue;
                if (!(fy >= 0.0f && fy < static_cast<float>(c.height))) continue;
                if (fx > 32767.0f || fy > 32767.0f) continue;  // beyond what a StarDot holds
                const auto x = static_cast<std::uint32_t>(fx), y = static_cast<std::uint32_t>(fy);
                const auto t = static_cast<std::uint8_t>((m >> 24) & 63u);
                Rgba8 color;
                switch ((m >> 3) & 3u) {
                    case 0:
                        color = {std::uint8_t(72 + t), std::uint8_t(82 + t), std::uint8_t(106 + t),
                                 255};
                        break;
                    case 1:
                        color = {std::uint8_t(96 + t), std::uint8_t(80 + t), std::uint8_t(60 + t),
                                 255};
                        break;
                    default:
                        color = {std::uint8_t(72 + t), std::uint8_t(72 + t), std::uint8_t(80 + t),
                                 255};
                        break;
                }
                StarDot star;
                star.x = static_cast<std::int16_t>(x);
                star.y = static_cast<std::int16_t>(y);
                star.color = color;
                star.bright = layer == 1 && (m & 31u) == 0 ? 1 : 0;
                const std::size_t band = std::min<std::size_t>(y >> 5, bands - 1);
                c.band_stars[band].push_back(star);
            }
        }
    }
}

}  // namespace quilm
