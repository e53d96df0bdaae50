// The 3D shaded renderer. A frame is three parallel passes (clear by band,
// stage by particle, shade by band) around serial steps that are cheap or
// order-sensitive (stars, grid, binning). Bands own their rows of pixels,
// depth and tiles, so workers never share a pixel and the image is the same
// bit for bit on any worker count. A pixel shows the nearest solid, a tie
// going to the first particle (the owner buffer decides it), so a band may
// shade its solids in any order and picks nearest first: with the camera in
// or against a cloud, hundreds of capped sprites pile on each pixel, and
// once the near ones are down a whole sprite is found hidden from a few tile
// bounds instead of pixel by pixel. Gas puffs blend in particle order.
// A solid's rows are shaded sixteen pixels to a vector where the processor
// has AVX-512 and eight where it has AVX2, on the scalar form's float
// operations, so the image does not depend on the processor either.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "render/canvas3d.hpp"
#include "render/gas_blend.hpp"
#include "render/sprites.hpp"
#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"
#include "sim/widest_lanes.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// The depth of a pixel no solid has reached. It lies beyond any finite depth, so the first solid
// to arrive passes its test and a gas puff over an empty pixel counts as in front.
constexpr float INF = std::numeric_limits<float>::infinity();
// Chunk boundaries depend only on the particle count, not on the workers: 10000 particles make
// three chunks, the last of 1808. That is what lets the chunks be joined back in particle order.
constexpr std::size_t STAGE_CHUNK = 4096;
// The caps limit only the radius on screen, and so the pixels one sprite can cost. The world
// radius stays as it is, so a capped sprite close to the eye still bulges in depth by its full
// size.
constexpr float SOLID_CAP_PX = 36.0f;
constexpr float GAS_CAP_PX = 52.0f;

float dot3(glm::vec3 a, glm::vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The fraction is cut off, not rounded: 254.9 gives 254 and 300 gives 255. The vector forms
// truncate too, so rounding here alone would make the image depend on the processor.
std::uint8_t to_byte(float v) {
    return saturating_cast<std::uint8_t>(clampf(v, 0.0f, 255.0f));
}

// A pixel coordinate as a signed integer without undefined conversions.
std::int64_t to_i64(float v) {
    return saturating_cast<std::int64_t>(v);
}

// What staging needs of the frame, filled once by render before the parallel pass and only read by
// the tasks after that.
struct FrameParams {
    CameraBasis3D cam;
    float width = 0, height = 0;
    std::size_t rows = 0;
    Render3DOptions options;
    float base = 0;  // world radius of a solid, cm
    float dx = 0;
};

// Projects one particle to a sprite, or returns nothing when it cannot show. The cheap rejections
// (position, cut, depth) come before the colour and material work; the screen test has to wait
// until the radius is known.
std::optional<Staged3D> stage_one(const ContinuumWorld3D& w, std::size_t i, const FrameParams& f) {
    const glm::vec3 p = w.pos[i];
    if (!all_finite(p)) return std::nullopt;
    const bool gas = w.status[i] == status_code(ParticleStatus::Reacted);
    // Gas stays visible beyond the cut, and a solid exactly on the plane stays too.
    // pick_particle_on_ray applies the same test, so what can be picked matches what is drawn.
    if (f.options.cutaway && !gas && p.z > f.options.cut_z) return std::nullopt;
    const glm::vec3 r = p - f.cam.eye;
    const float depth = dot3(r, f.cam.forward);
    // Drops what lies behind the eye or within 1 of it, which also keeps the division by depth
    // below finite and positive. Written as a negated comparison so that a NaN depth is dropped as
    // well.
    if (!(depth > 1.0f)) return std::nullopt;

    const std::uint32_t color = particle_color_3d(w, i, f.options.channel);
    const bool glow = color_glows(color);
    const std::uint32_t m = w.material[i];
    const MaterialProps& props = material_props(m);
    const float temp = w.temperature[i];
    Staged3D s;
    s.depth = depth;
    s.reaction_age = w.reaction_age[i];
    s.seed = w.seed[i];
    s.rgb = {color_r(color), color_g(color), color_b(color)};
    float cap = SOLID_CAP_PX;
    if (gas) {
        // Puff size grows with the square root of the chemical energy: 0.056 gives 1, and the
        // clamp holds the factor between 0.5 and about 1.12. Fuze material takes a fixed small
        // size instead.
        const float k =
            m == mat::FUZE ? 0.32f : std::sqrt(clampf(props.chem_energy / 0.056f, 0.25f, 1.25f));
        // maxf/minf so a broken density gives the smallest puff, not NaN.
        const float q = minf(maxf(w.rho[i] / maxf(w.rho_ref[i], 0.0001f), 0.05f), 2.4f);
        // Thinner gas makes a wider puff. At the reference density the factor is 1.25, at a
        // quarter of it 2.5, and the outer clamp stops it at 3.2; compressed gas stays at 1.25
        // because the inner maximum holds the root at 1 or more.
        const float g = clampf(1.25f * minf(3.2f, maxf(1.0f, std::sqrt(1.0f / q))), 1.25f, 3.2f);
        s.radius_world = g * k * f.base;
        cap = GAS_CAP_PX;
        s.emissive = (s.reaction_age < 12.0f || glow) ? 235 : 40;
        s.is_gas = true;
    } else {
        s.radius_world = f.base;
        // The first match wins, so a molten metal shines as melt (220) and not as metal (165).
        if (temp >= props.melt_temperature)
            s.specular = 220;
        else if (props.category == MaterialCategory::Metals)
            s.specular = 165;
        else if (is_gravity_source(m))
            s.specular = 210;
        else
            s.specular = 55;
        // Glowing, ignited and gravity-source particles get a fixed glow. Other solids ramp up
        // with heat from 0 at 1100 to 190 at 2500, so 1800 gives 95.
        if (glow || w.status[i] == status_code(ParticleStatus::Ignited) || is_gravity_source(m))
            s.emissive = 200;
        else if (temp > 1100.0f)
            s.emissive =
                saturating_cast<std::uint8_t>(190.0f * clampf((temp - 1100.0f) / 1400.0f, 0, 1));
        // Solids in front of the cut were dropped above, so the difference is not negative here
        // and the test picks the thin layer just behind the plane, which is tinted as the cut
        // face.
        if (f.options.cutaway && f.options.cut_z - p.z < 1.15f * f.dx) s.cut_glow = 190;
    }
    // Pixels per world unit at this depth; the position and the radius share it, so sprites shrink
    // and converge together.
    const float scale = f.cam.focal / depth;
    s.sx = f.width * 0.5f + dot3(r, f.cam.right) * scale;
    // Subtracted because rows count downwards while the camera's up vector points up.
    s.sy = f.height * 0.5f - dot3(r, f.cam.up) * scale;
    // The floor of 0.85 px keeps distant particles from vanishing between pixels: no point of the
    // image's interior is more than about 0.71 px from a pixel centre, so the disc still covers at
    // least one.
    s.radius_px = minf(cap, maxf(0.85f, scale * s.radius_world));
    const float rp = s.radius_px;
    // Keeps a sprite whose box touches the image at all. Because the whole condition is negated, a
    // NaN coordinate rejects the particle instead of letting it through.
    if (!(s.sx + rp >= 0.0f && s.sx - rp <= f.width - 1.0f && s.sy + rp >= 0.0f &&
          s.sy - rp <= f.height - 1.0f))
        return std::nullopt;
    const float last = f.height - 1.0f;
    // These rows choose the bands that will look at the sprite, so they must cover the rows
    // item_span works out. Both use the same floor and ceiling of centre and radius; if this range
    // were narrower, a sprite would be cut off at a band seam.
    s.row_min = saturating_cast<std::size_t>(clampf(std::floor(s.sy - rp), 0.0f, last));
    s.row_max = saturating_cast<std::size_t>(clampf(std::ceil(s.sy + rp), 0.0f, last));
    return s;
}

// A float as an unsigned key that sorts in the same order (NaN aside).
std::uint32_t depth_key(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    // Positive floats get the top bit set and negative ones are inverted, which puts negatives
    // first and in the right order: -1 becomes 0x407FFFFF and 1 becomes 0xBF800000. Negative input
    // does occur, since a large sphere near the eye can have its front point behind it.
    return b & 0x80000000u ? ~b : b | 0x80000000u;
}

// Keeps only what shading reads and leaves out the row range and the gas flag. The values are
// matched by position, so their order here must follow the member order of ShadeItem3D.
ShadeItem3D shade_item(const Staged3D& s) {
    return {s.sx,   s.sy,  s.depth,    s.radius_px, s.radius_world, s.reaction_age,
            s.seed, s.rgb, s.specular, s.emissive,  s.cut_glow};
}

// Pixel range of an item within rows [y_lo, y_hi); empty when hi < lo.
struct Span {
    // Both ends are inclusive, and signed so that a sprite hanging over the left or top edge can
    // be worked out before it is clipped.
    std::int64_t x0, x1, y0, y1;
};

Span item_span(const ShadeItem3D& it, std::size_t width, std::size_t y_lo, std::size_t y_hi) {
    Span s;
    // The box is rounded outwards and then clipped to the image and the rows given: a centre of
    // 10.3 with radius 2 spans columns 8 to 13. It may hold pixels outside the disc, which the
    // distance test drops later.
    s.x0 = std::max<std::int64_t>(0, to_i64(std::floor(it.sx - it.radius_px)));
    s.x1 = std::min<std::int64_t>(static_cast<std::int64_t>(width) - 1,
                                  to_i64(std::ceil(it.sx + it.radius_px)));
    s.y0 = std::max<std::int64_t>(static_cast<std::int64_t>(y_lo),
                                  to_i64(std::floor(it.sy - it.radius_px)));
    s.y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y_hi) - 1,
                                  to_i64(std::ceil(it.sy + it.radius_px)));
    return s;
}

// The columns of row `ny` (in radii from the centre) that can lie inside
// the disc, within the span: a pixel more than one past the chord's end
// fails the d2 <= 1 test by far more than rounding, so only the test decides
// which pixels draw. Empty (x1 < x0) when the row misses the disc, where
// ny * ny > 1 makes every d2 exceed 1 too.
struct Columns {
    std::int64_t x0, x1;
};

Columns disc_columns(const ShadeItem3D& it, float rr, float ny, const Span& sp) {
    const float ny2 = ny * ny;
    if (!(ny2 <= 1.0f)) return {0, -1};
    // Half the chord of the disc at this row. With rr 10 and ny 0.6 it is 8, so a centre at 50
    // gives columns 40 to 59, while the pixel centres inside the disc belong to columns 42 to 57;
    // the spare columns absorb rounding.
    const float half = rr * std::sqrt(1.0f - ny2);
    return {std::max(sp.x0, to_i64(std::floor(it.sx - half - 1.5f))),
            std::min(sp.x1, to_i64(std::ceil(it.sx + half + 0.5f)))};
}

// Depth tiles of the pixels [x0, x1] x [y0, y1] (inclusive, all in one band).
struct TileRange {
    std::size_t tx0, tx1, ty0, ty1;  // inclusive; empty when the span is
    bool empty;
};

TileRange tiles_of(const Span& sp) {
    // An empty span must leave here, because its ends can be negative and would turn into huge
    // tile numbers in the unsigned casts below.
    if (sp.x1 < sp.x0 || sp.y1 < sp.y0) return {0, 0, 0, 0, true};
    return {static_cast<std::size_t>(sp.x0) / DEPTH_TILE_3D,
            static_cast<std::size_t>(sp.x1) / DEPTH_TILE_3D,
            static_cast<std::size_t>(sp.y0) / DEPTH_TILE_3D,
            static_cast<std::size_t>(sp.y1) / DEPTH_TILE_3D, false};
}

// The farthest depth in a tile, refreshed if the tile was drawn into since.
float tile_far(PixelCanvas3D& c, std::size_t tx, std::size_t ty) {
    // Reading may also write the bound and its flag, so only the task that owns the tile's band
    // may ask.
    const std::size_t t = ty * c.tiles_x + tx;
    if (c.tile_stale[t]) {
        // Tiles on the right and bottom edges can be partial and are clipped to the image.
        const std::size_t x0 = tx * DEPTH_TILE_3D, x1 = std::min(c.width, x0 + DEPTH_TILE_3D);
        const std::size_t y0 = ty * DEPTH_TILE_3D, y1 = std::min(c.height, y0 + DEPTH_TILE_3D);
        // A plain maximum over the tile. One pixel that no solid has covered still holds infinity
        // and makes the whole bound infinite, so a tile with a hole in it hides nothing.
        float far = -INF;
        for (std::size_t y = y0; y < y1; ++y) {
            const float* row = c.depth.data() + y * c.width;
            for (std::size_t x = x0; x < x1; ++x) far = row[x] > far ? row[x] : far;
        }
        // The bound is exact again, and further queries cost nothing until mark_drawn flags the
        // tile.
        c.tile_far[t] = far;
        c.tile_stale[t] = 0;
    }
    return c.tile_far[t];
}

// No pixel of the span holds a depth at or beyond `nearest`, so nothing
// whose every depth test needs that can draw there. Tile bounds only ever
// overstate a depth, so a stale one is tried first and refreshed only when
// it is not enough.
bool hidden_behind(PixelCanvas3D& c, const TileRange& tr, float nearest) {
    if (tr.empty) return true;
    for (std::size_t ty = tr.ty0; ty <= tr.ty1; ++ty)
        for (std::size_t tx = tr.tx0; tx <= tr.tx1; ++tx) {
            // The comparison is strict because an equal depth can still draw: a solid may win the
            // tie by its index, and gas passes at equal depth. With a bound of 40, a front at 40
            // is kept and one at 40.1 is hidden.
            if (nearest > c.tile_far[ty * c.tiles_x + tx]) continue;
            if (nearest > tile_far(c, tx, ty)) continue;
            return false;
        }
    return true;
}

// Only flags the tiles and leaves their bounds alone. Shading can only bring depths nearer, so the
// old bound stays a valid upper limit. Flagging a tile where no pixel changed costs one extra
// scan, but missing a changed one would only weaken the culling.
void mark_drawn(PixelCanvas3D& c, const TileRange& tr) {
    if (tr.empty) return;
    for (std::size_t ty = tr.ty0; ty <= tr.ty1; ++ty)
        for (std::size_t tx = tr.tx0; tx <= tr.tx1; ++tx) c.tile_stale[ty * c.tiles_x + tx] = 1;
}

// Item `index` of the solids. A pixel takes it when it is nearer than what
// the pixel holds, or as near and earlier in particle order: the outcome of
// shading every solid in particle order under a strict depth test.
void shade_solid(PixelCanvas3D& c, const ShadeItem3D& it, std::uint32_t index, std::size_t y_lo,
                 std::size_t y_hi, float cue_distance) {
    const float rr = maxf(it.radius_px, 0.5f);
    const Span sp = item_span(it, c.width, y_lo, y_hi);
    const float e = static_cast<float>(it.emissive) / 255.0f;
    const float k = static_cast<float>(it.cut_glow) / 255.0f;
    // Dims sprites with distance. At the cue distance the factor is 0.92; it stops at 1.08 nearer
    // than a third of that distance and at 0.55 beyond about two and a half times it.
    const float cue = clampf(1.16f - 0.24f * it.depth / cue_distance, 0.55f, 1.08f);
    const float highlight = 135.0f * (static_cast<float>(it.specular) / 255.0f);
    const float cr = cue * it.rgb.r, cg = cue * it.rgb.g, cb = cue * it.rgb.b;
    // The least depth the sphere can give. The band pass sorts and culls by the same expression,
    // so the three tests agree on where a sprite begins.
    const float front = it.depth - it.radius_world;
    for (std::int64_t y = sp.y0; y <= sp.y1; ++y) {
        // Measured at the pixel's centre, in radii, positive upwards. With nx and nz it forms the
        // unit normal of the sphere, so no normalisation is needed later.
        const float ny = (it.sy - (static_cast<float>(y) + 0.5f)) / rr;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        const Columns cols = disc_columns(it, rr, ny, sp);
        for (std::int64_t x = cols.x0; x <= cols.x1; ++x) {
            const float nx = ((static_cast<float>(x) + 0.5f) - it.sx) / rr;
            const float d2 = nx * nx + ny * ny;
            if (!(d2 <= 1.0f)) continue;
            const std::size_t at = row + static_cast<std::size_t>(x);
            float& stored = c.depth[at];
            // The sphere's front point bounds every z it can give (nz <= 1,
            // and rounding keeps the order), so hidden pixels skip the sqrt.
            if (!(front <= stored)) continue;
            const float nz = std::sqrt(1.0f - d2);
            const float z = it.depth - it.radius_world * nz;
            if (!(z < stored || (z == stored && index < c.owner[at]))) continue;
            // Depth and owner must change together: a later solid at the same depth is compared
            // with the owner, and a stale one would give the tie to the wrong particle.
            stored = z;
            c.owner[at] = index;
            // Cosine between the normal and a fixed unit light direction from the upper left, in
            // front of the picture. It is relative to the screen, so the light turns with the
            // camera.
            const float ldot = -0.480192f * nx + 0.620248f * ny + 0.620248f * nz;
            // Direct light up to 0.8, a sky term that runs from 0 at the bottom of the sphere to
            // 0.14 at the top, and a constant 0.28 that keeps the side away from the light from
            // going black.
            const float shade = 0.8f * maxf(0.0f, ldot) + 0.14f * (0.5f * ny + 0.5f) + 0.28f;
            // Glow replaces shading: with e at 0 the shade is used as it is, and with e at 1 only
            // 35 percent of it remains on top of a full 1.
            const float lit = shade * (1.0f - 0.65f * e) + e;
            // The fixed vector is the unit direction halfway between the light and the viewer, so
            // the highlight peaks where the normal points along it.
            const float h = maxf(0.0f, -0.266753f * nx + 0.344556f * ny + 0.900069f * nz);
            const float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4;
            // The sixteenth power by repeated squaring. The vector forms multiply in the same
            // grouping; a library power function could round differently and break the match
            // between them.
            const float p = highlight * (h8 * h8);
            // A faint bluish edge that is 0 at the centre and grows to 0.22 at the outline, where
            // it adds about 9, 14 and 21 to red, green and blue.
            const float rim = 0.22f * (1.0f - nz) * (1.0f - nz);
            float r = cr * lit + p + 42.0f * rim;
            float g = cg * lit + p + 64.0f * rim;
            float b = cb * lit + p + 96.0f * rim;
            // Tints only the part of the sphere turned to the viewer, roughly the inner 78 percent
            // of its radius. A cut glow of 190 adds about 12, 27 and 34 to the three channels.
            if (k > 0.0f && nz > 0.62f) {
                r += 0.22f * k * 75.0f;
                g += 0.22f * k * 165.0f;
                b += 0.22f * k * 210.0f;
            }
            c.pixels[row + static_cast<std::size_t>(x)] = {to_byte(r), to_byte(g), to_byte(b), 255};
        }
    }
}

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN

// shade_solid sixteen pixels of a row to a vector: every lane takes the
// scalar form's float operations in its order (the row's and the item's
// own terms computed once, as the same expressions), and the masked loads
// and stores touch only the row's columns the scalar form would visit, so
// the image, depths and owners are its own bit for bit. The two maxima
// take the lane's value first, which turns a -0 into +0 where the scalar
// form keeps -0: either is squared or added to a nonzero term before it
// reaches a byte, so the bytes agree.
// to_byte of every lane: clampf(v, 0, 255) then the truncating cast, a NaN
// giving 0 in both.
QUILM_AVX512 inline __m512i to_bytes16(__m512 v) {
    // The operand order matters: the maximum instruction returns its second operand when one is
    // NaN, so a NaN lane becomes 0 here. With the operands swapped it would pass through.
    return _mm512_cvttps_epi32(
        _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f)));
}

QUILM_AVX512 void shade_solid16(PixelCanvas3D& c, const ShadeItem3D& it, std::uint32_t index,
                                std::size_t y_lo, std::size_t y_hi, float cue_distance) {
    // This setup repeats shade_solid line for line, as does the eight-wide form. A change to a
    // constant or to the order of a sum has to be made in all three, or the picture would differ
    // between processors.
    const float rr = maxf(it.radius_px, 0.5f);
    const Span sp = item_span(it, c.width, y_lo, y_hi);
    const float e = static_cast<float>(it.emissive) / 255.0f;
    const float k = static_cast<float>(it.cut_glow) / 255.0f;
    const float cue = clampf(1.16f - 0.24f * it.depth / cue_distance, 0.55f, 1.08f);
    const float highlight = 135.0f * (static_cast<float>(it.specular) / 255.0f);
    const float cr = cue * it.rgb.r, cg = cue * it.rgb.g, cb = cue * it.rgb.b;
    const float front = it.depth - it.radius_world;
    const bool cut_glow = k > 0.0f;
    const __m512 v_half = _mm512_set1_ps(0.5f), v_one = _mm512_set1_ps(1.0f);
    const __m512 v_zero = _mm512_setzero_ps();
    const __m512 v_sx = _mm512_set1_ps(it.sx), v_rr = _mm512_set1_ps(rr);
    const __m512 v_front = _mm512_set1_ps(front), v_depth = _mm512_set1_ps(it.depth);
    const __m512 v_rw = _mm512_set1_ps(it.radius_world);
    const __m512 v_lit = _mm512_set1_ps(1.0f - 0.65f * e), v_e = _mm512_set1_ps(e);
    const __m512 v_highlight = _mm512_set1_ps(highlight);
    const __m512 v_cr = _mm512_set1_ps(cr), v_cg = _mm512_set1_ps(cg), v_cb = _mm512_set1_ps(cb);
    // Multiplied left to right as in the scalar form, so each constant is rounded the same way
    // there and here.
    const __m512 v_kr = _mm512_set1_ps(0.22f * k * 75.0f),
                 v_kg = _mm512_set1_ps(0.22f * k * 165.0f),
                 v_kb = _mm512_set1_ps(0.22f * k * 210.0f);
    const __m512i v_index = _mm512_set1_epi32(static_cast<int>(index));
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    float* const depth = c.depth.data();
    std::uint32_t* const owner = c.owner.data();
    Rgba8* const pixels = c.pixels.data();
    for (std::int64_t y = sp.y0; y <= sp.y1; ++y) {
        const float ny = (it.sy - (static_cast<float>(y) + 0.5f)) / rr;
        const Columns cols = disc_columns(it, rr, ny, sp);
        if (cols.x1 < cols.x0) continue;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        const __m512 v_ny2 = _mm512_set1_ps(ny * ny);
        // The row's share of the shade, kept apart from the constant 0.28: folding the two
        // together would change the order of the additions and with it the last bit.
        const __m512 v_shade_ny = _mm512_set1_ps(0.14f * (0.5f * ny + 0.5f));
        const __m512 v_ldot_ny = _mm512_set1_ps(0.620248f * ny);
        const __m512 v_h_ny = _mm512_set1_ps(0.344556f * ny);
        for (std::int64_t x0 = cols.x0; x0 <= cols.x1; x0 += 16) {
            const std::int64_t left = cols.x1 - x0 + 1;
            // One bit for each column left in the row, so 5 columns give 0x1F. Lanes past the end
            // are never loaded or stored, which keeps the vector out of the next columns and off
            // the end of the buffers. The full case is separate because the shift covers only
            // counts below 16.
            const __mmask16 in_row =
                left >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
            const std::size_t at = row + static_cast<std::size_t>(x0);
            // Columns are added as integers and converted afterwards, which gives each lane the
            // same value as the scalar cast of its own column.
            const __m512 xf =
                _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(x0)), iota));
            const __m512 nx = _mm512_div_ps(_mm512_sub_ps(_mm512_add_ps(xf, v_half), v_sx), v_rr);
            const __m512 d2 = _mm512_add_ps(_mm512_mul_ps(nx, nx), v_ny2);
            // From here the mask only shrinks: in the row, inside the disc, front not behind the
            // stored depth, and finally the winner of the depth test. Each step stands for one of
            // the scalar form's continue statements, and a group with no lane left is abandoned.
            __mmask16 m = _mm512_mask_cmp_ps_mask(in_row, d2, v_one, _CMP_LE_OQ);
            const __m512 stored = _mm512_maskz_loadu_ps(m, depth + at);
            m = _mm512_mask_cmp_ps_mask(m, v_front, stored, _CMP_LE_OQ);
            if (m == 0) continue;
            const __m512 nz = _mm512_sqrt_ps(_mm512_sub_ps(v_one, d2));
            const __m512 z = _mm512_sub_ps(v_depth, _mm512_mul_ps(v_rw, nz));
            const __m512i held = _mm512_maskz_loadu_epi32(m, owner + at);
            const __mmask16 nearer = _mm512_mask_cmp_ps_mask(m, z, stored, _CMP_LT_OQ);
            // Indices are unsigned, so the unsigned comparison is needed. Lanes outside the mask
            // loaded an owner of 0, and the masked depth comparison keeps them out of the tie.
            const __mmask16 tie = _mm512_mask_cmp_ps_mask(m, z, stored, _CMP_EQ_OQ) &
                                  _mm512_cmplt_epu32_mask(v_index, held);
            m = nearer | tie;
            if (m == 0) continue;
            _mm512_mask_storeu_ps(depth + at, m, z);
            _mm512_mask_storeu_epi32(owner + at, m, v_index);
            const __m512 ldot = _mm512_add_ps(
                _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(-0.480192f), nx), v_ldot_ny),
                _mm512_mul_ps(_mm512_set1_ps(0.620248f), nz));
            const __m512 shade = _mm512_add_ps(
                _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(0.8f), _mm512_max_ps(ldot, v_zero)),
                              v_shade_ny),
                _mm512_set1_ps(0.28f));
            const __m512 lit = _mm512_add_ps(_mm512_mul_ps(shade, v_lit), v_e);
            const __m512 h = _mm512_max_ps(
                _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(-0.266753f), nx), v_h_ny),
                              _mm512_mul_ps(_mm512_set1_ps(0.900069f), nz)),
                v_zero);
            const __m512 h2 = _mm512_mul_ps(h, h), h4 = _mm512_mul_ps(h2, h2),
                         h8 = _mm512_mul_ps(h4, h4);
            const __m512 p = _mm512_mul_ps(v_highlight, _mm512_mul_ps(h8, h8));
            const __m512 one_nz = _mm512_sub_ps(v_one, nz);
            const __m512 rim = _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.22f), one_nz), one_nz);
            __m512 r = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v_cr, lit), p),
                                     _mm512_mul_ps(_mm512_set1_ps(42.0f), rim));
            __m512 g = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v_cg, lit), p),
                                     _mm512_mul_ps(_mm512_set1_ps(64.0f), rim));
            __m512 b = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(v_cb, lit), p),
                                     _mm512_mul_ps(_mm512_set1_ps(96.0f), rim));
            // The test on the item is made once outside the lanes, and the mask then limits the
            // addition to the lanes facing the viewer, as the scalar condition does.
            if (cut_glow) {
                const __mmask16 face = _mm512_cmp_ps_mask(nz, _mm512_set1_ps(0.62f), _CMP_GT_OQ);
                r = _mm512_mask_add_ps(r, face, r, v_kr);
                g = _mm512_mask_add_ps(g, face, g, v_kg);
                b = _mm512_mask_add_ps(b, face, b, v_kb);
            }
            // Red goes in the low byte and alpha in the high one, which on this little-endian
            // platform is the memory order of Rgba8. The channels cannot spill into each other
            // because each was clamped to 0..255 first.
            const __m512i px =
                _mm512_or_si512(_mm512_or_si512(to_bytes16(r), _mm512_slli_epi32(to_bytes16(g), 8)),
                                _mm512_or_si512(_mm512_slli_epi32(to_bytes16(b), 16), alpha));
            _mm512_mask_storeu_epi32(pixels + at, m, px);
        }
    }
}

QUILM_LANES16_END
#endif

#if defined(QUILM_HAVE_LANES8)
// to_byte of every lane, as to_bytes16.
QUILM_AVX2 inline __m256i to_bytes8(__m256 v) {
    return _mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// shade_solid eight pixels to a vector under AVX2, as shade_solid16: the
// same float operations lane by lane, the row's columns reached through
// masked loads and stores.
QUILM_AVX2 void shade_solid8(PixelCanvas3D& c, const ShadeItem3D& it, std::uint32_t index,
                             std::size_t y_lo, std::size_t y_hi, float cue_distance) {
    const float rr = maxf(it.radius_px, 0.5f);
    const Span sp = item_span(it, c.width, y_lo, y_hi);
    const float e = static_cast<float>(it.emissive) / 255.0f;
    const float k = static_cast<float>(it.cut_glow) / 255.0f;
    const float cue = clampf(1.16f - 0.24f * it.depth / cue_distance, 0.55f, 1.08f);
    const float highlight = 135.0f * (static_cast<float>(it.specular) / 255.0f);
    const float cr = cue * it.rgb.r, cg = cue * it.rgb.g, cb = cue * it.rgb.b;
    const float front = it.depth - it.radius_world;
    const bool cut_glow = k > 0.0f;
    const __m256 v_half = _mm256_set1_ps(0.5f), v_one = _mm256_set1_ps(1.0f);
    const __m256 v_zero = _mm256_setzero_ps();
    const __m256 v_sx = _mm256_set1_ps(it.sx), v_rr = _mm256_set1_ps(rr);
    const __m256 v_front = _mm256_set1_ps(front), v_depth = _mm256_set1_ps(it.depth);
    const __m256 v_rw = _mm256_set1_ps(it.radius_world);
    const __m256 v_lit = _mm256_set1_ps(1.0f - 0.65f * e), v_e = _mm256_set1_ps(e);
    const __m256 v_highlight = _mm256_set1_ps(highlight);
    const __m256 v_cr = _mm256_set1_ps(cr), v_cg = _mm256_set1_ps(cg), v_cb = _mm256_set1_ps(cb);
    const __m256 v_kr = _mm256_set1_ps(0.22f * k * 75.0f),
                 v_kg = _mm256_set1_ps(0.22f * k * 165.0f),
                 v_kb = _mm256_set1_ps(0.22f * k * 210.0f);
    // Unsigned order of the owners through the signed compare: flip the top bit.
    const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i v_index = _mm256_set1_epi32(static_cast<int>(index));
    const __m256i v_index_flipped = _mm256_xor_si256(v_index, flip);
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    float* const depth = c.depth.data();
    std::uint32_t* const owner = c.owner.data();
    Rgba8* const pixels = c.pixels.data();
    for (std::int64_t y = sp.y0; y <= sp.y1; ++y) {
        const float ny = (it.sy - (static_cast<float>(y) + 0.5f)) / rr;
        const Columns cols = disc_columns(it, rr, ny, sp);
        if (cols.x1 < cols.x0) continue;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        const __m256 v_ny2 = _mm256_set1_ps(ny * ny);
        const __m256 v_shade_ny = _mm256_set1_ps(0.14f * (0.5f * ny + 0.5f));
        const __m256 v_ldot_ny = _mm256_set1_ps(0.620248f * ny);
        const __m256 v_h_ny = _mm256_set1_ps(0.344556f * ny);
        for (std::int64_t x0 = cols.x0; x0 <= cols.x1; x0 += 8) {
            const std::int64_t left = cols.x1 - x0 + 1;
            // Sets all bits of the lanes whose number is below the columns left: with 3 left,
            // lanes 0, 1 and 2. AVX2 has no mask registers, so the mask is an ordinary vector and
            // is combined with the and and or operations.
            const __m256i in_row =
                _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(left < 8 ? left : 8)), iota);
            const std::size_t at = row + static_cast<std::size_t>(x0);
            const __m256 xf =
                _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x0)), iota));
            const __m256 nx = _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(xf, v_half), v_sx), v_rr);
            const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(nx, nx), v_ny2);
            __m256 m =
                _mm256_and_ps(_mm256_castsi256_ps(in_row), _mm256_cmp_ps(d2, v_one, _CMP_LE_OQ));
            const __m256 stored = _mm256_maskload_ps(depth + at, _mm256_castps_si256(m));
            m = _mm256_and_ps(m, _mm256_cmp_ps(v_front, stored, _CMP_LE_OQ));
            if (_mm256_movemask_ps(m) == 0) continue;
            const __m256 nz = _mm256_sqrt_ps(_mm256_sub_ps(v_one, d2));
            const __m256 z = _mm256_sub_ps(v_depth, _mm256_mul_ps(v_rw, nz));
            const __m256i held = _mm256_maskload_epi32(reinterpret_cast<const int*>(owner + at),
                                                       _mm256_castps_si256(m));
            // True where this item's index is lower than the owner's. An owner of 0x80000000 or
            // above would look negative to the signed comparison, so both sides have their top bit
            // flipped first.
            const __m256 earlier = _mm256_castsi256_ps(
                _mm256_cmpgt_epi32(_mm256_xor_si256(held, flip), v_index_flipped));
            const __m256 wins =
                _mm256_or_ps(_mm256_cmp_ps(z, stored, _CMP_LT_OQ),
                             _mm256_and_ps(_mm256_cmp_ps(z, stored, _CMP_EQ_OQ), earlier));
            m = _mm256_and_ps(m, wins);
            if (_mm256_movemask_ps(m) == 0) continue;
            const __m256i mi = _mm256_castps_si256(m);
            _mm256_maskstore_ps(depth + at, mi, z);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(owner + at), mi, v_index);
            const __m256 ldot = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-0.480192f), nx), v_ldot_ny),
                _mm256_mul_ps(_mm256_set1_ps(0.620248f), nz));
            const __m256 shade = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.8f), _mm256_max_ps(ldot, v_zero)),
                              v_shade_ny),
                _mm256_set1_ps(0.28f));
            const __m256 lit = _mm256_add_ps(_mm256_mul_ps(shade, v_lit), v_e);
            const __m256 h = _mm256_max_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-0.266753f), nx), v_h_ny),
                              _mm256_mul_ps(_mm256_set1_ps(0.900069f), nz)),
                v_zero);
            const __m256 h2 = _mm256_mul_ps(h, h), h4 = _mm256_mul_ps(h2, h2),
                         h8 = _mm256_mul_ps(h4, h4);
            const __m256 p = _mm256_mul_ps(v_highlight, _mm256_mul_ps(h8, h8));
            const __m256 one_nz = _mm256_sub_ps(v_one, nz);
            const __m256 rim = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.22f), one_nz), one_nz);
            __m256 r = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v_cr, lit), p),
                                     _mm256_mul_ps(_mm256_set1_ps(42.0f), rim));
            __m256 g = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v_cg, lit), p),
                                     _mm256_mul_ps(_mm256_set1_ps(64.0f), rim));
            __m256 b = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v_cb, lit), p),
                                     _mm256_mul_ps(_mm256_set1_ps(96.0f), rim));
            if (cut_glow) {
                const __m256 face = _mm256_cmp_ps(nz, _mm256_set1_ps(0.62f), _CMP_GT_OQ);
                // Adds in all lanes and then picks the sum only where the face mask is set, in
                // place of the masked addition used in the sixteen-wide form.
                r = _mm256_blendv_ps(r, _mm256_add_ps(r, v_kr), face);
                g = _mm256_blendv_ps(g, _mm256_add_ps(g, v_kg), face);
                b = _mm256_blendv_ps(b, _mm256_add_ps(b, v_kb), face);
            }
            const __m256i px =
                _mm256_or_si256(_mm256_or_si256(to_bytes8(r), _mm256_slli_epi32(to_bytes8(g), 8)),
                                _mm256_or_si256(_mm256_slli_epi32(to_bytes8(b), 16), alpha));
            _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels + at), mi, px);
        }
    }
}
#endif

// 0: the widest form the processor runs; 1, 8 or 16: at most that many
// pixels to a vector.
std::atomic<unsigned> pinned_shading_width{0};

unsigned widest_shading() {
    return widest_lanes(1);
}

// The widest form of shade_solid this processor runs, unless tests pinned
// the scalar one.
void shade_solid_widest(PixelCanvas3D& c, const ShadeItem3D& it, std::uint32_t index,
                        std::size_t y_lo, std::size_t y_hi, float cue_distance) {
    // Read anew for each sprite; since all widths write the same bytes, a pin changed in the
    // middle of a frame does not show in it. In a build with neither vector form the value goes
    // unread.
    [[maybe_unused]] const unsigned width = shading_width_3d();
#if defined(QUILM_HAVE_LANES16)
    if (width == 16) {
        shade_solid16(c, it, index, y_lo, y_hi, cue_distance);
        return;
    }
#endif
#if defined(QUILM_HAVE_LANES8)
    if (width == 8) {
        shade_solid8(c, it, index, y_lo, y_hi, cue_distance);
        return;
    }
#endif
    // Also the fallback when the width in use has no matching form compiled in.
    shade_solid(c, it, index, y_lo, y_hi, cue_distance);
}

// Blends one puff into the rows of a band. It tests the solids' depths but writes none, so puffs
// never hide each other and the tile bounds stay valid without mark_drawn. The band's solids must
// be finished before it runs.
void shade_gas(PixelCanvas3D& c, const ShadeItem3D& it, std::size_t y_lo, std::size_t y_hi,
               std::span<const PlumeTexel, PLUME_TEXELS> noise) {
    const float rr = maxf(it.radius_px, 0.5f);
    const Span sp = item_span(it, c.width, y_lo, y_hi);
    // Youth of the reaction: 1 when fresh, 0 from an age of 13 on. The puff counts as hot, and
    // adds light, until about 11.05, where this falls to 0.15.
    const float a = clampf(1.0f - it.reaction_age / 13.0f, 0.0f, 1.0f);
    // One depth for the whole puff, a little in front of its centre, so a puff is treated as a
    // flat disc and not as a sphere.
    const float zt = it.depth - 0.4f * it.radius_world;
    if (hidden_behind(c, tiles_of(sp), zt)) return;
    // Built on the first call and shared afterwards. The language makes this initialisation wait
    // for a single thread, so bands may reach it at the same time, and they only read it from then
    // on.
    static const PuffFalloff falloff(1.6f);
    GasRow g;
    g.falloff = &falloff;
    g.sx = it.sx;
    g.rr = rr;
    g.zt = zt;
    // The low two bytes of the seed shift the noise in columns and rows, so neighbouring puffs
    // show different parts of the same tile.
    g.b0 = static_cast<float>(it.seed & 0xFFu);
    g.cr = it.rgb.r;
    g.cg = it.rgb.g;
    g.cb = it.rgb.b;
    g.hot = a > 0.15f;
    // A hot puff's gain goes from 0.73 when fresh to about 0.35 just before it cools. The cap
    // below is higher for hot puffs and stops one puff from covering the pixel completely.
    g.gain = g.hot ? 0.28f + 0.45f * a : 0.38f;
    g.weight_cap = g.hot ? 0.85f : 0.55f;
    const float b1 = static_cast<float>((it.seed >> 8) & 0xFFu);
    for (std::int64_t y = sp.y0; y <= sp.y1; ++y) {
        const float ny = (it.sy - (static_cast<float>(y) + 0.5f)) / rr;
        const Columns cols = disc_columns(it, rr, ny, sp);
        if (cols.x1 < cols.x0) continue;
        g.ny2 = ny * ny;
        // The noise coordinate ranges from -42 to 297 and is wrapped to a row of the tile; the
        // column is wrapped the same way for each pixel in the blend.
        g.noise_row = noise.data() + plume_row_index(ny * 42.0f + b1) * PLUME_SIZE;
        const std::size_t row = static_cast<std::size_t>(y) * c.width;
        // Both pointers start at column 0 of the row, not at cols.x0, because the blend indexes
        // them with absolute columns.
        blend_gas_row(g, cols.x0, cols.x1, c.depth.data() + row, c.pixels.data() + row);
    }
}

// Stars sit at infinity: only the view direction moves them. The generator
// restarts every frame so the sky never flickers.
void draw_stars(PixelCanvas3D& c, const CameraBasis3D& cam) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state = state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
        // The top 24 bits scaled by 2 to the power -24: a float holds them exactly, so the result
        // is at least 0 and stays below 1.
        return static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    };
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    for (int k = 0; k < 380; ++k) {
        // All four numbers are drawn before any test can skip the star. Drawing fewer for a
        // skipped one would shift the sequence and make the other stars jump as the camera turns.
        const float u1 = next(), u2 = next(), u3 = next(), u4 = next();
        // A uniform height with a uniform angle spreads the stars evenly over the sphere, without
        // crowding at the poles. A first number of 0.75 gives height 0.5 and ring radius 0.866.
        const float cz = 2.0f * u1 - 1.0f;
        const float r = std::sqrt(maxf(0.0f, 1.0f - cz * cz));
        const float th = 6.28318530717959f * u2;
        const glm::vec3 d{r * std::cos(th), cz, r * std::sin(th)};
        const float df = dot3(d, cam.forward);
        // Leaves out stars behind the camera or far to its side, where dividing by a value near 0
        // would throw them far off the image.
        if (!(df > 0.15f)) continue;
        const std::int64_t x = to_i64(std::round(cam.focal * dot3(d, cam.right) / df + w * 0.5f));
        const std::int64_t y = to_i64(std::round(h * 0.5f - cam.focal * dot3(d, cam.up) / df));
        if (!(x > 0 && x < static_cast<std::int64_t>(c.width) - 1 && y > 0 &&
              y < static_cast<std::int64_t>(c.height) - 1))
            continue;
        // Brightness starts at 85 and reaches about 230. A quarter of the stars are then shifted
        // to blue, a fifth to a warm tone, and the rest stay grey.
        const int b = saturating_cast<int>(clampf(85.0f + 145.0f * u3, 0.0f, 255.0f));
        Rgba8 px{};
        if (u4 < 0.25f)
            px = {std::uint8_t(b), std::uint8_t(b), std::uint8_t(std::min(255, b + 25)), 255};
        else if (u4 <= 0.8f)
            px = {std::uint8_t(b), std::uint8_t(b), std::uint8_t(b), 255};
        else
            px = {std::uint8_t(std::min(255, b + 20)), std::uint8_t(b),
                  std::uint8_t(std::max(0, b - 25)), 255};
        // Only the colour is written; the depth stays infinite, so solids and gas later draw over
        // the star.
        c.pixels[static_cast<std::size_t>(y) * c.width + static_cast<std::size_t>(x)] = px;
    }
}

}  // namespace

void pin_shading_width_3d(unsigned width) {
    // Relaxed order is enough, since the number stands alone and guards no other data.
    pinned_shading_width.store(width, std::memory_order_relaxed);
}

unsigned shading_width_3d() {
    static const unsigned widest = widest_shading();
    const unsigned pinned = pinned_shading_width.load(std::memory_order_relaxed);
    if (pinned == 0 || pinned >= widest) return widest;
    // A pin between two widths falls to the lower one: on a processor with sixteen lanes, 12 gives
    // 8 and 4 gives 1.
    return pinned >= 8 ? 8 : 1;
}

float floor_grid_spacing(float camera_distance) {
    return camera_distance <= 70.0f ? 5.0f : camera_distance <= 160.0f ? 10.0f : 20.0f;
}

// Builds the floor grid, 22 lines, and with the cutaway open the 4 sides of a frame on the cut
// plane. The adding helper does not check the array's size, so its capacity must grow with any new
// line.
ReferenceLines3D reference_lines_3d(const Camera3D& camera, const Render3DOptions& o) {
    ReferenceLines3D out;
    if (!o.show_grid) return out;
    const auto add = [&](Rgba8 color, glm::vec3 a, glm::vec3 b) {
        out.lines[out.count++] = {a, b, color};
    };
    const float s = floor_grid_spacing(camera.distance);
    const float e = 5.0f * s;
    // The floor hangs below the target by a share of the viewing distance: 24 at a distance of
    // 100, and never less than 14 or more than 55.
    const float yf = camera.target.y - clampf(0.24f * camera.distance, 14.0f, 55.0f);
    // Snaps the grid's centre to a multiple of the spacing, so its lines stay put in the world
    // while the target moves. With spacing 5, a target at 12.3 gives a centre at 10.
    const float cx = std::round(camera.target.x / s) * s;
    const float cz = std::round(camera.target.z / s) * s;
    for (int i = -5; i <= 5; ++i) {
        const Rgba8 color = i == 0 ? Rgba8{30, 44, 68, 255} : Rgba8{18, 25, 39, 255};
        const float off = static_cast<float>(i) * s;
        add(color, {cx - e, yf, cz + off}, {cx + e, yf, cz + off});
        add(color, {cx + off, yf, cz - e}, {cx + off, yf, cz + e});
    }
    if (!o.cutaway) return out;
    // Half the width of the frame; its height is 0.65 of its width. At a distance of 100 it
    // measures 60 by 39, centred on the target.
    const float hh = clampf(0.3f * camera.distance, 18.0f, 60.0f);
    const float x0 = camera.target.x - hh, x1 = camera.target.x + hh;
    const float y0 = camera.target.y - 0.65f * hh, y1 = camera.target.y + 0.65f * hh;
    const float z = o.cut_z;
    const Rgba8 color{38, 108, 138, 255};
    add(color, {x0, y0, z}, {x1, y0, z});
    add(color, {x1, y0, z}, {x1, y1, z});
    add(color, {x1, y1, z}, {x0, y1, z});
    add(color, {x0, y1, z}, {x0, y0, z});
    return out;
}

void draw_line_brighten(std::span<Rgba8> pixels, std::size_t width, std::size_t height, Rgba8 color,
                        glm::vec2 a, glm::vec2 b) {
    // A non-finite end would otherwise round to column or row 0 and smear
    // a line along the image edge.
    if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)))
        return;
    const float dx = b.x - a.x, dy = b.y - a.y;
    // One step for each pixel of the longer axis, so neighbouring points are at most a pixel apart
    // and the line has no gaps.
    const std::uint32_t n =
        saturating_cast<std::uint32_t>(std::ceil(maxf(std::fabs(dx), std::fabs(dy))));
    // A line of zero length draws nothing, which also avoids dividing by 0 below. One longer than
    // 4096 steps is dropped whole, not clipped, to bound the work for ends projected far outside
    // the image.
    if (n == 0 || n > 4096) return;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const std::int64_t x = to_i64(std::round(a.x + t * dx));
        const std::int64_t y = to_i64(std::round(a.y + t * dy));
        if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(width) ||
            y >= static_cast<std::int64_t>(height))
            continue;
        Rgba8& p = pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        // Takes the brighter value of each channel, so a line never darkens a star under it, and
        // crossing lines look the same in either order.
        p = {std::max(p.r, color.r), std::max(p.g, color.g), std::max(p.b, color.b), 255};
    }
}

void PixelCanvas3D::draw_line_bg(std::uint32_t color, float x0, float y0, float x1, float y1) {
    draw_line_brighten(pixels, width, height, {color_r(color), color_g(color), color_b(color), 255},
                       {x0, y0}, {x1, y1});
}

// Draws a whole frame: clear, background, staging, gathering and shading, each needing the one
// before it. The working buffers are members so that their memory carries over between frames,
// which means one canvas can render only one frame at a time.
void PixelCanvas3D::render(const ContinuumWorld3D& world, const Camera3D& camera,
                           std::size_t new_width, std::size_t new_height, Render3DOptions options) {
    QUILM_INVARIANT(new_width >= 1 && new_height >= 1, "3D canvas of zero size");
    // The fill values matter little here, because the clearing pass below rewrites the colour,
    // depth and owner of each pixel. The size of the pixel buffer is checked as well as the two
    // dimensions.
    if (new_width != width || new_height != height || pixels.size() != new_width * new_height) {
        width = new_width;
        height = new_height;
        pixels.resize(width * height, CANVAS3D_FILL);
        depth.resize(width * height, INF);
    }
    owner.resize(width * height);
    tiles_x = (width + DEPTH_TILE_3D - 1) / DEPTH_TILE_3D;
    const std::size_t tiles_y = (height + DEPTH_TILE_3D - 1) / DEPTH_TILE_3D;
    // An infinite bound is exact for cleared depth, so no tile starts stale. Bounds left from the
    // last frame could be too near and would hide sprites that should show.
    tile_far.assign(tiles_x * tiles_y, INF);
    tile_stale.assign(tiles_x * tiles_y, 0);
    FrameParams f;
    f.width = static_cast<float>(width);
    f.height = static_cast<float>(height);
    f.cam = camera.basis(f.height);
    f.options = options;
    f.dx = world.dx;
    f.base = 0.68f * world.dx;
    const std::size_t bands = (height + BAND_ROWS_3D - 1) / BAND_ROWS_3D;

    pool::parallel_for(
        0, bands,
        [&](std::size_t band) {
            const std::size_t y0 = band * BAND_ROWS_3D;
            const std::size_t y1 = std::min(height, y0 + BAND_ROWS_3D);
            for (std::size_t y = y0; y < y1; ++y) {
                // Runs from 1 at the top row towards 0 at the bottom, shading the background from
                // (13, 18, 29) down to about (7, 10, 16).
                const float t = 1.0f - static_cast<float>(y) / f.height;
                const Rgba8 bg{saturating_cast<std::uint8_t>(6.0f * t + 7.0f),
                               saturating_cast<std::uint8_t>(8.0f * t + 10.0f),
                               saturating_cast<std::uint8_t>(13.0f * t + 16.0f), 255};
                std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * width), width, bg);
                std::fill_n(depth.begin() + static_cast<std::ptrdiff_t>(y * width), width, INF);
                // Item 0 wins no tie, so an unset owner decides nothing.
                std::fill_n(owner.begin() + static_cast<std::ptrdiff_t>(y * width), width, 0u);
            }
        },
        1);

    // Stars and lines are drawn by one thread because they cross bands. They must follow the
    // clear, which would wipe them, and precede the shading, which covers them.
    if (options.show_starfield) draw_stars(*this, f.cam);
    const ReferenceLines3D lines = reference_lines_3d(camera, options);
    for (std::size_t k = 0; k < lines.count; ++k) {
        const ReferenceLine3D& l = lines.lines[k];
        const auto pa = camera.project(l.a, f.width, f.height);
        const auto pb = camera.project(l.b, f.width, f.height);
        // A line with an end that cannot be projected is left out whole, not cut at the near side.
        if (pa && pb)
            draw_line_brighten(pixels, width, height, l.color, {pa->x, pa->y}, {pb->x, pb->y});
    }

    const std::size_t n = world.size();
    const std::size_t chunks = (n + STAGE_CHUNK - 1) / STAGE_CHUNK;
    // Only ever grown, so the inner vectors keep their memory when the particle count drops.
    // Entries past the current number of chunks hold old records and must not be read.
    if (stage_chunks.size() < chunks) stage_chunks.resize(chunks);
    stage_counts.resize(chunks + 1);
    pool::for_chunks(n, STAGE_CHUNK, [&](std::size_t ci, std::size_t b, std::size_t e) {
        auto& out = stage_chunks[ci];
        out.clear();
        std::size_t gas = 0;
        for (std::size_t i = b; i < e; ++i)
            if (auto s = stage_one(world, i, f)) {
                out.push_back(*s);
                gas += s->is_gas;
            }
        stage_counts[ci] = {out.size() - gas, gas};
    });
    // Where each chunk's records go: in particle order, solids and gas each
    // numbered from 0, so the gathering can run on the pool too.
    StageCount3D total{0, 0};
    // Turns the counts into starting positions. Chunks with 3 solids and 1 gas, then 2 and 4,
    // start at (0, 0) and (3, 1), with a total of (5, 5). Each chunk then writes its own range and
    // no two tasks share an element.
    for (std::size_t ci = 0; ci < chunks; ++ci) {
        const StageCount3D c = stage_counts[ci];
        stage_counts[ci] = total;
        total.solids += c.solids;
        total.gas += c.gas;
    }
    staged.resize(total.solids + total.gas);
    solid_items.resize(total.solids);
    gas_items.resize(total.gas);
    solid_bands.resize(total.solids);
    gas_bands.resize(total.gas);
    pool::parallel_for(
        0, chunks,
        [&](std::size_t ci) {
            std::size_t solid = stage_counts[ci].solids, gas = stage_counts[ci].gas;
            // The joint list holds both kinds mixed in particle order, so a chunk starts there
            // after all the solids and gas before it.
            std::size_t at = solid + gas;
            for (const Staged3D& s : stage_chunks[ci]) {
                staged[at++] = s;
                const BandRange3D r{
                    static_cast<std::uint32_t>(s.row_min / BAND_ROWS_3D),
                    static_cast<std::uint32_t>(std::min(s.row_max / BAND_ROWS_3D, bands - 1))};
                if (s.is_gas) {
                    gas_items[gas] = shade_item(s);
                    gas_bands[gas++] = r;
                } else {
                    // A solid's place in this list is the index that settles depth ties. It
                    // follows particle order, so filling the list differently would change the
                    // image.
                    solid_items[solid] = shade_item(s);
                    solid_bands[solid++] = r;
                }
            }
        },
        1);
    band_solid.resize(bands);
    band_gas.resize(bands);
    band_order.resize(bands);

    // At least 10, so the dimming in the solid shader never divides by 0 when the camera sits on
    // its target.
    const float cue_distance = maxf(camera.distance, 10.0f);
    const auto noise = plume_fbm_lut();
    pool::parallel_for(
        0, bands,
        [&](std::size_t band) {
            const std::size_t y0 = band * BAND_ROWS_3D;
            const std::size_t y1 = std::min(height, y0 + BAND_ROWS_3D);
            // Nearest point first, then item: a total order, so the same on
            // any worker count.
            const auto in_band = [&](BandRange3D r) { return r.first <= band && band <= r.last; };
            std::vector<std::uint32_t>& solid_list = band_solid[band];
            solid_list.clear();
            for (std::size_t i = 0; i < solid_items.size(); ++i)
                if (in_band(solid_bands[i])) solid_list.push_back(static_cast<std::uint32_t>(i));
            std::vector<std::uint64_t>& order = band_order[band];
            order.clear();
            for (const std::uint32_t i : solid_list) {
                const ShadeItem3D& it = solid_items[i];
                // The front point goes in the high half and the index in the low half, so a plain
                // integer sort orders by nearness and then by index, and the cast to 32 bits below
                // gets the index back.
                order.push_back(std::uint64_t{depth_key(it.depth - it.radius_world)} << 32 | i);
            }
            // Left unsorted on purpose: the scan runs in ascending order, and blending depends on
            // that order.
            std::vector<std::uint32_t>& gas_list = band_gas[band];
            gas_list.clear();
            for (std::size_t i = 0; i < gas_items.size(); ++i)
                if (in_band(gas_bands[i])) gas_list.push_back(static_cast<std::uint32_t>(i));
            std::sort(order.begin(), order.end());
            for (const std::uint64_t key : order) {
                const auto i = static_cast<std::uint32_t>(key);
                const ShadeItem3D& it = solid_items[i];
                // The same clipped box serves the hidden test and the marking, so no tile the
                // sprite can write to is left out.
                const TileRange tr = tiles_of(item_span(it, width, y0, y1));
                // Checked right before shading and not when the list is built, because the sprites
                // already drawn in this loop are what hides the later ones.
                if (hidden_behind(*this, tr, it.depth - it.radius_world)) continue;
                shade_solid_widest(*this, it, i, y0, y1, cue_distance);
                mark_drawn(*this, tr);
            }
            // Runs once all the band's solids are down, so each puff is tested against final
            // depths. Blended earlier, a puff would be overwritten by a solid behind it.
            for (std::uint32_t i : band_gas[band]) shade_gas(*this, gas_items[i], y0, y1, noise);
        },
        1);
}

}  // namespace quilm
