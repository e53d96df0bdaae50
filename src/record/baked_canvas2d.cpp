// The 2D baked renderer: a row-painted backdrop with world grid lines, a
// parallax starfield from a fixed seed, solid particles as small discs lit
// from the upper left and detonation products as noisy puffs over them.
// The backdrop repaints every pixel, so nothing leaks from one frame into
// the next; later particles cover earlier ones, as in the live view.
#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "record/baked_canvas.hpp"
#include "record/baked_sprites.hpp"

namespace quilm {
namespace {

constexpr Rgba8 ROW_PLAIN{10, 13, 19, 255};
constexpr Rgba8 GRID_LINE{17, 22, 33, 255};
constexpr Rgba8 GRID_AXIS{26, 36, 54, 255};
constexpr int STAR_COUNT = 220;
constexpr std::uint64_t STAR_SEED = 0x517CC1B727220A95ull;
// More grid columns than this only happen at zooms no view reaches; past it
// the column walk would stall the frame, so the columns are left out.
constexpr float MAX_GRID_COLUMNS = 65536.0f;

float grid_spacing(float zoom) {
    if (zoom < 3.0f) return 20.0f;
    if (zoom < 10.0f) return 10.0f;
    return 5.0f;
}

// The columns of the vertical grid lines, the world's x = 0 axis brighter.
void find_grid_columns(std::vector<std::pair<std::size_t, Rgba8>>& out, const Camera2D& cam,
                       float w, float s) {
    out.clear();
    const float half = w / 2.0f;
    const float first = std::floor((cam.pan.x - half / cam.zoom) / s);
    const float last = std::ceil((cam.pan.x + half / cam.zoom) / s);
    // A camera framed on a hand-made replay can sit far out: line indices
    // past what an integer holds are no lines to draw (and converting them
    // would be undefined).
    constexpr float INDEX_LIMIT = 9.0e18f;
    if (!(std::fabs(first) < INDEX_LIMIT && std::fabs(last) < INDEX_LIMIT) ||
        last - first > MAX_GRID_COLUMNS)
        return;
    const auto i0 = static_cast<std::int64_t>(first), i1 = static_cast<std::int64_t>(last);
    for (std::int64_t i = i0; i <= i1; ++i) {
        const float x = std::round((static_cast<float>(i) * s - cam.pan.x) * cam.zoom + half);
        if (x >= 0.0f && x < w)
            out.emplace_back(static_cast<std::size_t>(x), i == 0 ? GRID_AXIS : GRID_LINE);
    }
}

void draw_stars(BakedCanvas& c, const Camera2D& cam) {
    baked::StarSequence seq{STAR_SEED};
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    for (int k = 0; k < STAR_COUNT; ++k) {
        const float parallax = 0.06f + 0.16f * seq.next();
        const float x = baked::wrap_into(seq.next() * w - cam.pan.x * cam.zoom * parallax, w);
        const float y = baked::wrap_into(parallax * cam.pan.y * cam.zoom + seq.next() * h, h);
        const float v = clampf(75.0f + 145.0f * seq.next(), 0.0f, 255.0f);
        if (!(x >= 0.0f && x < w && y >= 0.0f && y < h)) continue;
        const auto xi = static_cast<std::size_t>(x), yi = static_cast<std::size_t>(y);
        const auto b = static_cast<std::uint8_t>(v);
        c.pixels[yi * c.width + xi] = {b, b, static_cast<std::uint8_t>(std::min(255, b + 18)), 255};
    }
}

struct Frame2D {
    Camera2D cam;
    float w = 0, h = 0;
    float dx = 0;
};

bool stage_one(const BakedParticle& p, std::size_t i, const Frame2D& f, BakedStaged& s) {
    BakedDrawItem& it = s.item;
    it.screen_x = f.w / 2.0f + f.cam.zoom * (p.x - f.cam.pan.x);
    it.screen_y = f.h / 2.0f - f.cam.zoom * (p.y - f.cam.pan.y);
    if (!(std::isfinite(it.screen_x) && std::isfinite(it.screen_y))) return false;
    const bool gas = p.reacted();
    const float cap = gas ? BAKED_GAS_CAP_2D : BAKED_SOLID_CAP_2D;
    const float size = 0.75f + 0.2f * static_cast<float>(p.size_class());
    const float r = clampf(size * 0.72f * f.dx * f.cam.zoom, 0.85f, cap);
    if (!(it.screen_x + r >= 0.0f && it.screen_x - r <= f.w - 1.0f && it.screen_y + r >= 0.0f &&
          it.screen_y - r <= f.h - 1.0f))
        return false;
    it.radius = r;
    it.depth = 0.0f;
    it.world_radius = 0.0f;
    it.seed = (static_cast<std::uint32_t>(i) * 0x9E3779B9u) ^ 0xA5A51234u;
    it.r = color_r(p.packed);
    it.g = color_g(p.packed);
    it.b = color_b(p.packed);
    it.shine = it.halo = it.cut_face = 0;
    it.is_gas = gas;
    it.glow = p.glow();
    baked::sprite_rows(s, f.h);
    return s.row_first <= s.row_last;
}

std::uint8_t shaded(std::uint8_t c, float shade) {
    return static_cast<std::uint8_t>(minf(255.0f, static_cast<float>(c) * shade));
}

void shade_disc(BakedCanvas& c, const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi) {
    const float r = maxf(it.radius, 0.5f);
    const baked::SpriteBox box = baked::sprite_box(it, r, c.width, y_lo, y_hi);
    for (std::int64_t y = box.y0; y <= box.y1; ++y) {
        const float ny = (static_cast<float>(y) + 0.5f - it.screen_y) / r;
        Rgba8* row = c.pixels.data() + static_cast<std::size_t>(y) * c.width;
        const baked::RowSpan span = baked::row_span(box, it.screen_x, r, ny);
        for (std::int64_t x = span.x0; x <= span.x1; ++x) {
            const float nx = (static_cast<float>(x) + 0.5f - it.screen_x) / r;
            if (!(nx * nx + ny * ny <= 1.0f)) continue;
            const float shade = clampf(1.06f - 0.16f * (nx + ny), 0.84f, 1.14f);
            row[x] = {shaded(it.r, shade), shaded(it.g, shade), shaded(it.b, shade), 255};
        }
    }
}

}  // namespace

void BakedCanvas::render_2d(std::span<const BakedParticle> particles, const Camera2D& camera,
                            std::size_t req_width, std::size_t req_height, float dx,
                            bool show_starfield) {
    const std::size_t w = std::max(req_width, BAKED_MIN_SIDE);
    const std::size_t h = std::max(req_height, BAKED_MIN_SIDE);
    const std::size_t bands = prepare_buffers(w, h);
    Frame2D f;
    f.cam = camera;
    f.w = static_cast<float>(w);
    f.h = static_cast<float>(h);
    f.dx = dx;
    const float s = grid_spacing(camera.zoom);

    // Backdrop: a row is one colour across, unless it lies on a horizontal
    // grid line; the vertical lines are then painted over every row.
    find_grid_columns(grid_columns, camera, f.w, s);
    const float line_width = 1.0f / (camera.zoom * s);
    pool::parallel_for(
        0, bands,
        [&](std::size_t band) {
            const std::size_t y0 = band * BAKED_BAND_ROWS;
            const std::size_t y1 = std::min(h, y0 + BAKED_BAND_ROWS);
            for (std::size_t y = y0; y < y1; ++y) {
                const float v =
                    (camera.pan.y - (static_cast<float>(y) - f.h / 2.0f) / camera.zoom) / s;
                const bool on_line = std::fabs(v - std::trunc(v)) < line_width;
                Rgba8* row = pixels.data() + y * w;
                std::fill_n(row, w, on_line ? GRID_LINE : ROW_PLAIN);
                for (const auto& [x, color] : grid_columns) row[x] = color;
            }
        },
        1);
    if (show_starfield) draw_stars(*this, camera);

    baked::stage_in_order(*this, particles.size(), [&](std::size_t i, BakedStaged& out) {
        return stage_one(particles[i], i, f, out);
    });
    baked::bin_staged(*this, bands);
    static const PuffFalloff falloff(1.55f);
    const baked::PuffStyle puff{&falloff, 0.42f, 0.58f, false};
    baked::raster_bands(
        *this, bands,
        [&](const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi, baked::StripOcclusion*) {
            shade_disc(*this, it, y_lo, y_hi);
        },
        puff, false);
}

}  // namespace quilm
