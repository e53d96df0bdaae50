// The 3D baked renderer: a graded backdrop, a star sphere at infinity, the
// floor grid and cut-plane outline shared with the live view, solids as lit
// sphere impostors resolved per pixel by a depth buffer (so particle order
// never decides which sphere is in front) and gas as puffs that nearer
// spheres hide but that never hide anything themselves.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "record/baked_canvas.hpp"
#include "record/baked_sprites.hpp"

namespace quilm {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// Directions tried, not stars shown: those behind the eye, too far off axis or off the image are
// skipped.
constexpr int STAR_COUNT = 360;
constexpr std::uint64_t STAR_SEED = 0x9E3779B97F4A7C15ull;
// Camera-space lights: x right, y up, z towards the viewer.
constexpr glm::vec3 KEY_LIGHT{-0.48019207f, 0.62024814f, 0.62024814f};
// The normalised sum of KEY_LIGHT and the viewer direction (0, 0, 1), so it has to be worked out
// again if KEY_LIGHT changes. Both vectors have unit length, which keeps their dot products with a
// unit normal at or below 1.
constexpr glm::vec3 SPECULAR_LIGHT{-0.26675296f, 0.34455591f, 0.90006894f};

float dot3(glm::vec3 a, glm::vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Every term of a lit channel is finite and not negative.
std::uint8_t channel(float v) {
    // Only the top is capped. A shading term that could go negative would need a clamp at zero
    // before this conversion.
    return static_cast<std::uint8_t>(std::min(255.0f, v));
}

// Stars only turn with the view, never move with the eye. The third draw
// is taken only for a star that lands on the image, so which stars show
// decides the brightness of the next.
void draw_star_sphere(BakedCanvas& c, const CameraBasis3D& cam) {
    baked::StarSequence seq{STAR_SEED};
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    for (int k = 0; k < STAR_COUNT; ++k) {
        // A uniform height plus a uniform angle spreads directions evenly over the sphere; a
        // uniform latitude angle would crowd the poles.
        const float z = 2.0f * seq.next() - 1.0f;
        const float rho = std::sqrt(maxf(0.0f, 1.0f - z * z));
        const float theta = 6.28318530717959f * seq.next();
        const glm::vec3 q{rho * std::cos(theta), z, rho * std::sin(theta)};
        const float qf = dot3(q, cam.forward);
        // Drops directions more than about 81 degrees off the view axis, which also keeps the
        // divisions below positive and bounded.
        if (!(qf > 0.15f)) continue;
        const float x = std::round(w / 2.0f + cam.focal * dot3(q, cam.right) / qf);
        const float y = std::round(h / 2.0f - cam.focal * dot3(q, cam.up) / qf);
        if (!(x > 0.0f && x < w - 1.0f && y > 0.0f && y < h - 1.0f)) continue;
        const auto v = static_cast<std::uint8_t>(clampf(85.0f + 145.0f * seq.next(), 0.0f, 255.0f));
        c.pixels[static_cast<std::size_t>(y) * c.width + static_cast<std::size_t>(x)] = {v, v, v,
                                                                                         255};
    }
}

struct Frame3D {
    CameraBasis3D cam;
    float w = 0, h = 0;
    float dx = 0;
    Render3DOptions options;
};

// Projects one particle and returns false when it is not to be drawn. The staging loop reuses the
// same `s` for a whole chunk, so each field has to be set on the path that returns true, or the
// previous particle's value would show through.
bool stage_one(const BakedParticle& p, std::size_t i, const Frame3D& f, BakedStaged& s) {
    const glm::vec3 pos{p.x, p.y, p.z};
    if (!all_finite(pos)) return false;
    const bool gas = p.reacted();
    // The cut removes solids only; gas in front of the plane stays.
    if (f.options.cutaway && !gas && pos.z > f.options.cut_z) return false;
    const glm::vec3 v = pos - f.cam.eye;
    const float depth = dot3(v, f.cam.forward);
    // Keeps the division below bounded and rejects NaN. sort_nearest_first also relies on it,
    // since its integer keys order correctly only for positive depths.
    if (!(depth > 1.0f)) return false;
    const float k = f.cam.focal / depth;
    const float size = 0.75f + 0.2f * static_cast<float>(p.size_class());
    const float world_radius = size * 0.68f * f.dx;
    // Only the pixel radius is capped; world_radius keeps its full size for the depth tests. With
    // dx 1, size class 1 and focal 800, world_radius is 0.646: at depth 100 a solid gets 5.2 px,
    // at depth 10 it would get 51.7 and is held to 36.
    const float r = clampf(k * world_radius, 0.85f, gas ? BAKED_GAS_CAP_3D : BAKED_SOLID_CAP_3D);
    BakedDrawItem& it = s.item;
    it.screen_x = f.w / 2.0f + k * dot3(v, f.cam.right);
    if (!(it.screen_x + r >= 0.0f && it.screen_x - r <= f.w - 1.0f)) return false;
    it.screen_y = f.h / 2.0f - k * dot3(v, f.cam.up);
    if (!(it.screen_y + r >= 0.0f && it.screen_y - r <= f.h - 1.0f)) return false;
    it.depth = depth;
    it.radius = r;
    it.world_radius = world_radius;
    // Depends only on the particle's index, so a puff keeps its noise pattern for as long as its
    // particle keeps its place in the list.
    it.seed = (static_cast<std::uint32_t>(i) * 0x9E3779B9u) ^ 0x55AA3311u;
    it.r = color_r(p.packed);
    it.g = color_g(p.packed);
    it.b = color_b(p.packed);
    it.shine = gas ? 0 : p.molten() ? 220 : p.metal() ? 165 : 55;
    it.halo = p.glow() ? 215 : 0;
    // Marks solids in the layer just behind the cut plane; those beyond the plane have already
    // returned. With dx 0.5 the layer is 0.575 cm deep.
    it.cut_face = !gas && f.options.cutaway && f.options.cut_z - pos.z < 1.15f * f.dx ? 190 : 0;
    it.is_gas = gas;
    it.glow = p.glow();
    baked::sprite_rows(s, f.h);
    return s.row_first <= s.row_last;
}

void shade_sphere(BakedCanvas& c, const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi,
                  float fog_distance) {
    const float r = maxf(it.radius, 0.5f);
    const baked::SpriteBox box = baked::sprite_box(it, r, c.width, y_lo, y_hi);
    // Brightness falls with depth: 0.92 at fog_distance, held at 1.08 nearer than a third of it
    // and at 0.55 beyond about 2.5 times it.
    const float fog = clampf(1.16f - 0.24f * it.depth / fog_distance, 0.55f, 1.08f);
    const float halo = static_cast<float>(it.halo) / 255.0f;
    const float tint = 0.22f * static_cast<float>(it.cut_face) / 255.0f;
    const float shine = static_cast<float>(it.shine) / 255.0f * 135.0f;
    const float fr = fog * it.r, fg = fog * it.g, fb = fog * it.b;
    // The sphere's front point bounds every surface depth it can give, so a
    // pixel already nearer skips the square root.
    const float front = it.depth - it.world_radius;
    for (std::int64_t y = box.y0; y <= box.y1; ++y) {
        // Flipped against the pixel rows so that up is positive, as the camera-space lights
        // expect.
        const float ny = (it.screen_y - (static_cast<float>(y) + 0.5f)) / r;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        const baked::RowSpan span = baked::row_span(box, it.screen_x, r, ny);
        for (std::int64_t x = span.x0; x <= span.x1; ++x) {
            const float nx = (static_cast<float>(x) + 0.5f - it.screen_x) / r;
            const float d2 = nx * nx + ny * ny;
            if (!(d2 <= 1.0f)) continue;
            float& stored = c.depth[row + static_cast<std::size_t>(x)];
            if (!(front < stored)) continue;
            const float nz = std::sqrt(1.0f - d2);
            const float zs = it.depth - it.world_radius * nz;
            // Strict, so on equal depth the sphere drawn first keeps the pixel.
            if (!(zs < stored)) continue;
            stored = zs;
            const glm::vec3 n{nx, ny, nz};
            // Halo replaces part of the shading with a constant. At halo 215 the underside, lit by
            // the 0.28 base alone, comes out at about 0.97.
            const float light =
                (0.8f * maxf(0.0f, dot3(KEY_LIGHT, n)) + 0.14f * (0.5f + 0.5f * ny) + 0.28f) *
                    (1.0f - 0.65f * halo) +
                halo;
            const float h1 = maxf(0.0f, dot3(SPECULAR_LIGHT, n));
            const float h2 = h1 * h1, h4 = h2 * h2, h8 = h4 * h4;
            // The 16th power of the dot product, added equally to each channel, so the highlight
            // is white and is not dimmed by fog.
            const float spec = h8 * h8 * shine;
            const float rim = 0.22f * (1.0f - nz) * (1.0f - nz);
            float red = fr * light + spec + 42.0f * rim;
            float green = fg * light + spec + 64.0f * rim;
            float blue = fb * light + spec + 96.0f * rim;
            // Limits the tint to the middle of the disc, within about 0.78 of its radius. A
            // cut_face of 190 adds roughly 12, 27 and 34 to red, green and blue.
            if (it.cut_face > 0 && nz > 0.62f) {
                red += 75.0f * tint;
                green += 165.0f * tint;
                blue += 210.0f * tint;
            }
            c.pixels[row + static_cast<std::size_t>(x)] = {channel(red), channel(green),
                                                           channel(blue), 255};
        }
    }
}

}  // namespace

void BakedCanvas::render_3d(std::span<const BakedParticle> particles, const Camera3D& camera,
                            std::size_t req_width, std::size_t req_height, float dx,
                            const Render3DOptions& options) {
    const std::size_t w = std::max(req_width, BAKED_MIN_SIDE);
    const std::size_t h = std::max(req_height, BAKED_MIN_SIDE);
    const std::size_t bands = prepare_buffers(w, h);
    Frame3D f;
    f.w = static_cast<float>(w);
    f.h = static_cast<float>(h);
    f.cam = camera.basis(f.h);
    f.dx = dx;
    f.options = options;

    // prepare_buffers keeps old contents when the size is unchanged, so this pass must reset every
    // pixel and depth. StripOcclusion also starts from the assumption that each depth is +inf.
    pool::parallel_for(
        0, bands,
        [&](std::size_t band) {
            const std::size_t y0 = band * BAKED_BAND_ROWS;
            const std::size_t y1 = std::min(h, y0 + BAKED_BAND_ROWS);
            for (std::size_t y = y0; y < y1; ++y) {
                const float t = 1.0f - static_cast<float>(y) / f.h;
                const Rgba8 bg{static_cast<std::uint8_t>(7.0f + 6.0f * t),
                               static_cast<std::uint8_t>(10.0f + 8.0f * t),
                               static_cast<std::uint8_t>(16.0f + 13.0f * t), 255};
                std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * w), w, bg);
                std::fill_n(depth.begin() + static_cast<std::ptrdiff_t>(y * w), w, INF);
            }
        },
        1);

    if (options.show_starfield) draw_star_sphere(*this, f.cam);
    const ReferenceLines3D lines = reference_lines_3d(camera, options);
    for (std::size_t k = 0; k < lines.count; ++k) {
        const ReferenceLine3D& l = lines.lines[k];
        const auto a = camera.project(l.a, f.w, f.h);
        const auto b = camera.project(l.b, f.w, f.h);
        // A line with an end that does not project is dropped whole, not clipped. Lines and stars
        // leave the depth buffer alone, so any sphere covers them.
        if (a && b) draw_line_bg({a->x, a->y}, {b->x, b->y}, l.color);
    }

    baked::stage_in_order(*this, particles.size(), [&](std::size_t i, BakedStaged& out) {
        return stage_one(particles[i], i, f, out);
    });
    baked::bin_staged(*this, bands);
    // The floor keeps the fog division away from zero when the camera sits on its target.
    const float fog_distance = maxf(camera.distance, 10.0f);
    static const PuffFalloff falloff(1.6f);
    const baked::PuffStyle puff{&falloff, 0.38f, 0.55f, true};
    baked::raster_bands(
        *this, bands,
        [&](const BakedDrawItem& it, std::size_t y_lo, std::size_t y_hi,
            baked::StripOcclusion* occlusion) {
            // Must match the box shade_sphere computes, since the occlusion test and the stale
            // marks stand for the columns it may write.
            const baked::SpriteBox box =
                baked::sprite_box(it, maxf(it.radius, 0.5f), width, y_lo, y_hi);
            // An empty box can end at column -1, which covered() would turn into a huge tile
            // index, so this return has to come first.
            if (box.x1 < box.x0 || box.y1 < box.y0) return;
            // Equal depth counts as covered here because shade_sphere only writes where the front
            // is strictly nearer.
            if (occlusion && occlusion->covered(box.x0, box.x1, it.depth - it.world_radius, false))
                return;
            shade_sphere(*this, it, y_lo, y_hi, fog_distance);
            // Depths only get nearer during the pass, so an unmarked tile would cost missed skips,
            // not wrong pixels.
            if (occlusion) occlusion->touched(box.x0, box.x1);
        },
        // The depth test decides what is in front, so the solids go nearest
        // first: a hidden pixel is then rejected before it is shaded.
        puff, true);
}

}  // namespace quilm
