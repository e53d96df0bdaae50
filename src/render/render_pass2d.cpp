// The 2D render pass: backdrop, staging of every visible particle into a
// screen sprite, binning into 32-row bands, then the parallel band composite,
// each band cut into column tiles. Staging and binning keep particle order
// whatever the worker count, because the draw order within a layer is the
// particle order.
#include <algorithm>
#include <cmath>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "render/canvas2d.hpp"
#include "render/compositor2d.hpp"
#include "render/sprites.hpp"
#include "sim/materials.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

// Below this many particles staging stays on the calling thread.
constexpr std::size_t PARALLEL_STAGING_MIN = 2048;
// Particles per staging chunk. The chunk total is computed from it and the same value is handed to
// the pool, so both must agree or a chunk index would run past the slot table.
constexpr std::size_t STAGE_CHUNK = 512;
// Widest column tile of a band.
constexpr std::uint32_t TILE_COLUMNS = 256;

// Brittle materials draw their crumb shape from the upper half of the template indexes, even when
// undamaged.
bool is_brittle(const MaterialProps& m) {
    return m.failure_strain < 0.15f;
}

// Floor and ceiling of a row range, held within the canvas.
std::uint32_t clamp_row(float v, std::uint32_t height) {
    // Needs a height of at least 1, since height - 1 wraps at zero. Rows above or below the canvas
    // land on its first or last row.
    return saturating_cast<std::uint32_t>(minf(maxf(v, 0.0f), static_cast<float>(height - 1)));
}

// Turns one unreacted particle into a sprite record, or nothing when the sprite is too small, not
// finite or wholly off the canvas. The row range it returns covers body, glow and trail together,
// because all of them are binned under one layer.
std::optional<StagedDraw> stage_solid(const ContinuumWorld& w, std::size_t i, const StageParams& p,
                                      float sx, float sy, std::uint32_t color) {
    const MaterialProps& m = material_props(w.material[i]);
    const glm::vec2 v = w.vel[i];
    const float v2 = v.x * v.x + v.y * v.y;
    // The squared limit stands for a speed of 0.05. The flag picks the draw layer and is also a
    // condition for a trail.
    const bool moving = w.status[i] == status_code(ParticleStatus::Ignited) || v2 > 0.0025f;
    const float d = clampf(w.damage[i], 0.0f, 1.0f);
    const bool brittle = is_brittle(m);
    const float temp = w.temperature[i];

    float swell = 1.0f;
    if (temp >= m.melt_temperature) {
        // Molten particles widen as their density drops: a ratio of 0.64 gives sqrt(1 / 0.64) =
        // 1.25, just under the cap. Matter denser than its reference keeps a swell of 1. The floor
        // on the reference density avoids a division by zero.
        const float ratio = clampf(w.rho[i] / maxf(w.rho_ref[i], 0.0001f), 0.45f, 2.0f);
        swell = clampf(std::sqrt(1.0f / ratio), 1.0f, 1.26f);
    }
    const float size = p.r * swell * (1.0f - 0.04f * d);
    const float angle = w.angle[i];
    // Written as a negated comparison so that a NaN size is rejected too; the finite test then
    // catches infinity.
    if (!(size > 0.02f) || !std::isfinite(size) || !std::isfinite(angle)) return std::nullopt;

    const std::int16_t shade = d < 0.45f ? 13 : 20;
    const float glow = color_glows(color) ? minf(1.55f * size, 28.0f) : 0.0f;
    const std::uint32_t seed = w.seed[i];
    // The low six seed bits give a stable shape per particle. Seed 70 yields template 6, or 70
    // when the material is brittle or damage is at least 0.55.
    const auto tmpl =
        static_cast<std::uint8_t>(brittle || d >= 0.55f ? (seed & 63u) + 64u : seed & 63u);

    float tdx = 0.0f, tdy = 0.0f;
    if (moving && p.channel == VisChannel::Material) {
        const float speed = std::sqrt(v2);
        // A trail needs speed plus heat, heavy damage or, for one material, a higher speed. The
        // lower speed bound also keeps the division by speed below away from zero.
        if (speed >= 0.11f && (temp >= 480.0f || (d >= 0.48f && speed >= 0.18f) ||
                               (w.material[i] == mat::CU && speed >= 0.25f))) {
            const float len = minf(4.2f * speed * p.camera.zoom + 1.65f * size, 11.0f * p.r);
            // The trail points against the motion. World y grows upward and screen y downward, so
            // only x changes sign: velocity (0.3, 0.4) gives (-0.6, 0.8) times the length.
            tdx = -v.x / speed * len;
            tdy = v.y / speed * len;
        }
    }

    // Sprites under 0.72 pixels in radius get a fixed one-pixel extent; larger ones take their
    // template's radius scaled by size, plus a small border.
    const float hs = size < 0.72f ? 1.0f : (crumb_templates()[tmpl].radius + 0.12f) * size + 0.85f;
    const float reach = maxf(hs, glow >= 0.45f ? glow : 0.0f);
    float ex = sx + tdx, ey = sy + tdy;
    // An infinite velocity makes the direction NaN. The bounds then fall back to the centre, so
    // the culling comparisons still work on finite numbers.
    if (!std::isfinite(ex) || !std::isfinite(ey)) ex = sx, ey = sy;
    const float left = minf(sx, ex) - reach, right = maxf(sx, ex) + reach;
    const float top = minf(sy, ey) - reach, bottom = maxf(sy, ey) + reach;
    if (right < 0.0f || bottom < 0.0f || left > static_cast<float>(p.width - 1) ||
        top > static_cast<float>(p.height - 1))
        return std::nullopt;
    // Rounded outward, top down and bottom up, so that partly covered rows are binned as well.
    const std::uint32_t y0 = clamp_row(std::floor(top), p.height);
    const std::uint32_t y1 = clamp_row(std::ceil(bottom), p.height);
    if (y0 > y1) return std::nullopt;

    const float tm = m.melt_temperature;
    // Heat ramps from 92% of the melting point over a quarter of it, or over 40 degrees if that is
    // more. With a melting point of 1000, 920 gives 0, 1045 gives half and 1170 gives the full
    // 255.
    const float heat = clampf((temp - 0.92f * tm) / maxf(0.25f * tm, 40.0f), 0.0f, 1.0f) * 255.0f;

    StagedDraw s;
    DrawItem& it = s.item;
    it.sx = sx;
    it.sy = sy;
    it.trail_dx = tdx;
    it.trail_dy = tdy;
    it.radius = size;
    it.angle_or_age = angle;
    it.seed = seed;
    it.damage_or_density = d;
    it.glow_radius = glow;
    it.shade_or_temp = shade;
    it.template_index = tmpl;
    it.heat = saturating_cast<std::uint8_t>(heat);
    it.rgb = {color_r(color), color_g(color), color_b(color)};
    it.is_gas = 0;
    it.material = w.material[i];
    s.y0 = y0;
    s.y1 = y1;
    s.layer = moving ? LAYER_MOVING : LAYER_RESTING;
    return s;
}

// Stages a reacted particle as a plume with an optional halo. The two keep separate row ranges
// because they are binned as entries of different layers that share one item.
std::optional<StagedDraw> stage_gas(const ContinuumWorld& w, std::size_t i, const StageParams& p,
                                    float sx, float sy, std::uint32_t color) {
    const std::uint8_t mid = w.material[i];
    const MaterialProps& m = material_props(mid);
    const bool fuze = mid == mat::FUZE;
    // Size factor from chemical energy: 0.056 gives 1, and zero energy gives sqrt(0.16) = 0.4,
    // which is lifted to 0.42. Fuze gas stays small whatever its energy.
    const float g =
        fuze ? 0.18f
             : clampf(std::sqrt(clampf(m.chem_energy / 0.056f, 0.16f, 1.25f)), 0.42f, 1.15f);
    const float ratio = clampf(w.rho[i] / maxf(w.rho_ref[i], 0.0001f), 0.045f, 2.4f);
    const float age = maxf(0.0f, w.reaction_age[i]);
    // The larger of thinning and ageing wins. A density ratio of 0.25 gives 2 and an age of 5
    // gives 1.6, so the expansion is 2. The age term stops growing at 10.
    const float expansion =
        maxf(clampf(std::sqrt(1.0f / ratio), 1.0f, 4.4f), clampf(0.12f * age + 1.0f, 1.0f, 2.2f));
    const float radius = clampf(1.18f * expansion, 1.18f, 3.85f) * g * p.r;
    // An infinite age would not show in the radius, because the age term is clamped, so it is
    // tested by itself.
    if (!(radius > 0.02f) || std::isinf(age) || !std::isfinite(radius)) return std::nullopt;

    const float temp = fuze ? minf(0.25f * w.temperature[i], 950.0f) : w.temperature[i];
    // The halo shrinks with age, from 1.58 times the radius to 0.7 times. Gas aged 22 or more
    // keeps one only while its colour glows, and fuze gas has none.
    const float halo = !fuze && (color_glows(color) || age < 22.0f)
                           ? minf(clampf(1.58f - 0.025f * age, 0.7f, 1.58f) * radius, 68.0f)
                           : 0.0f;
    const float hg = radius < 0.72f ? 1.0f : 1.38f * radius + 0.85f;
    // Culling counts the halo, so a plume just outside the canvas survives while its halo still
    // reaches in. Its own rows then clamp to the edge row.
    const float reach = maxf(hg, halo >= 0.45f ? halo : 0.0f);
    if (sx + reach < 0.0f || sy + reach < 0.0f || sx - reach > static_cast<float>(p.width - 1) ||
        sy - reach > static_cast<float>(p.height - 1))
        return std::nullopt;
    const std::uint32_t y0 = clamp_row(std::floor(sy - hg), p.height);
    const std::uint32_t y1 = clamp_row(std::ceil(sy + hg), p.height);
    if (y0 > y1) return std::nullopt;

    StagedDraw s;
    if (halo >= 0.45f) {
        s.halo_y0 = clamp_row(std::floor(sy - halo), p.height);
        s.halo_y1 = clamp_row(std::ceil(sy + halo), p.height);
        s.has_halo = s.halo_y0 <= s.halo_y1 ? 1 : 0;
    }
    DrawItem& it = s.item;
    it.sx = sx;
    it.sy = sy;
    it.radius = radius;
    it.angle_or_age = age;
    it.seed = w.seed[i];
    it.damage_or_density = ratio;
    it.glow_radius = halo;
    // Gas stores a tenth of its temperature here, where solids store a shade. The clamp to 40 to
    // 3000 keeps it well inside 16 bits.
    it.shade_or_temp = saturating_cast<std::int16_t>(clampf(temp * 0.1f, 40.0f, 3000.0f));
    it.rgb = {color_r(color), color_g(color), color_b(color)};
    it.is_gas = 1;
    it.material = mid;
    s.y0 = y0;
    s.y1 = y1;
    s.layer = LAYER_GAS;
    return s;
}

// Columns that hold every pixel any layer of the item can paint: the
// widest of its crumb, streak, glow, plume and dot extents around the
// centre and the streak's end, with two pixels to spare.
ItemColumns item_columns_of(const DrawItem& it, const CrumbTable& crumbs, float width) {
    // Full canvas width, the fallback when the extents are not finite: the item is then considered
    // in every column instead of being lost.
    const ItemColumns all{0, static_cast<std::int32_t>(width) - 1};
    const float r = it.radius;
    const float template_radius =
        it.template_index < CRUMB_TEMPLATE_COUNT ? crumbs[it.template_index].radius : 1.65f;
    float reach = maxf(1.0f, it.glow_radius);
    reach = maxf(reach, 0.78f * r + 1.0f);
    reach = maxf(reach, 1.38f * r + 0.75f);
    // For radius 4, template radius 1.65 and no glow or trail, this term wins with 7.93. Centred
    // on column 100 with the two spare pixels, the range becomes 90 to 110.
    reach = maxf(reach, (template_radius + 0.12f) * r + 0.85f);
    const float end = it.sx + it.trail_dx;
    const float lo = minf(it.sx, end) - reach - 2.0f, hi = maxf(it.sx, end) + reach + 2.0f;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(it.sx)) return all;
    const float last = width - 1.0f;
    return {static_cast<std::int32_t>(std::floor(clampf(lo, 0.0f, last))),
            static_cast<std::int32_t>(std::ceil(clampf(hi, 0.0f, last)))};
}

}  // namespace

StageParams stage_params(const ContinuumWorld& world, const Camera2D& camera, std::uint32_t width,
                         std::uint32_t height, VisChannel channel) {
    StageParams p;
    p.camera = camera;
    p.width = width;
    p.height = height;
    p.channel = channel;
    // Base particle radius in pixels, which the solid and gas sizes scale from.
    p.r = 0.87f * world.dx * camera.zoom;
    p.margin = maxf(7.5f * p.r + 72.0f, 16.0f);
    return p;
}

// Projects a particle to the screen, drops it early when far outside, then hands it to the gas or
// solid stage by status. It only reads the world, so chunks can call it concurrently.
std::optional<StagedDraw> stage_particle(const ContinuumWorld& world, std::size_t i,
                                         const StageParams& p) {
    const glm::vec2 pos = world.pos[i];
    // The camera's pan point lands at the canvas centre. On an 800 x 600 canvas with zoom 2 and no
    // pan, (10, 10) maps to (420, 280).
    const float sx = static_cast<float>(p.width) / 2.0f + p.camera.zoom * (pos.x - p.camera.pan.x);
    const float sy = static_cast<float>(p.height) / 2.0f - p.camera.zoom * (pos.y - p.camera.pan.y);
    // Must precede the margin tests: comparisons with NaN are false, so such a particle would pass
    // them.
    if (!std::isfinite(sx) || !std::isfinite(sy)) return std::nullopt;
    if (sx < -p.margin || sy < -p.margin) return std::nullopt;
    if (sx > static_cast<float>(p.width - 1) + p.margin ||
        sy > static_cast<float>(p.height - 1) + p.margin)
        return std::nullopt;
    const std::uint32_t color = particle_color(world, i, p.channel);
    if (world.status[i] == status_code(ParticleStatus::Reacted))
        return stage_gas(world, i, p, sx, sy, color);
    return stage_solid(world, i, p, sx, sy, color);
}

void PixelCanvas::render_with_opts(const ContinuumWorld& world, const Camera2D& camera,
                                   std::uint32_t w, std::uint32_t h, VisChannel channel,
                                   bool motion_trails, bool show_starfield) {
    QUILM_INVARIANT(w >= 1 && h >= 1, "canvas size must be at least 1 x 1");
    // Runs before anything reads the width, height and pixels members. Fading builds on the
    // previous picture, so it also requires an unchanged size.
    const bool same_size = resize_canvas(*this, w, h);
    const bool fade = motion_trails && same_size;
    if (fade) fade_pixels(pixels);

    const std::uint32_t bands = band_count(height);
    // The band lists only grow, which keeps their storage between frames. After a taller canvas
    // there can be more lists than bands, so later code goes by the band count.
    if (band_items.size() < bands) band_items.resize(bands);
    if (band_stars.size() < bands) band_stars.resize(bands);
    for (std::uint32_t b = 0; b < bands; ++b) {
        band_items[b].clear();
        band_stars[b].clear();
    }

    // A fading frame builds no new grid lines or stars; its star lists stay empty after the
    // clearing above.
    if (!fade) {
        build_grid_lines(*this, camera);
        if (show_starfield) build_stars(*this, camera);
    }

    const CrumbTable& crumbs = crumb_templates();
    const std::size_t n = world.size();
    // Staging output arrives in chunks (one, `staged` itself, on the calling
    // thread for small worlds), each counting the draw-list entries it makes
    // per band and layer. From the counts every entry gets its slot, in the
    // order the compositor sorts to (layer, then particle), and then all
    // chunks copy their records and entries into place at once.
    const bool in_chunks = n >= PARALLEL_STAGING_MIN;
    // Rounded up: 3000 particles make 6 chunks, the last one partly filled. An empty world makes
    // none, and the slot loops then do nothing.
    const std::size_t chunks = n == 0      ? 0
                               : in_chunks ? (n + STAGE_CHUNK - 1) / STAGE_CHUNK
                                           : std::size_t{1};
    const std::uint32_t last_band = bands - 1;
    // One cell per chunk, band and layer, first used as a counter and later as a write cursor. A
    // chunk touches its own cells alone, so counting and filling need no locks.
    bin_slots.assign(chunks * bands * 4, 0u);
    const auto slot = [&](std::size_t c, std::uint32_t b, std::uint32_t layer) -> std::uint32_t& {
        return bin_slots[(c * bands + b) * 4 + layer];
    };
    const auto chunk_span = [&](std::size_t c) {
        return in_chunks ? std::span<const StagedDraw>(stage_chunks[c])
                         : std::span<const StagedDraw>(staged);
    };
    // Shifting by 5 turns a row into its band, so rows 30 to 70 count in bands 0, 1 and 2. The
    // filling step must walk exactly the same bands, or entries would overlap or leave gaps.
    const auto count_chunk = [&](std::size_t c) {
        for (const StagedDraw& s : chunk_span(c)) {
            for (std::uint32_t b = s.y0 >> 5, e = std::min(s.y1 >> 5, last_band); b <= e; ++b)
                ++slot(c, b, s.layer);
            if (s.has_halo)
                for (std::uint32_t b = s.halo_y0 >> 5, e = std::min(s.halo_y1 >> 5, last_band);
                     b <= e; ++b)
                    ++slot(c, b, LAYER_GAS_HALO);
        }
    };

    std::size_t total = 0;
    if (n > 0) {
        const StageParams params = stage_params(world, camera, width, height, channel);
        if (!in_chunks) {
            staged.clear();
            for (std::size_t i = 0; i < n; ++i)
                if (auto s = stage_particle(world, i, params)) staged.push_back(*s);
            count_chunk(0);
            total = staged.size();
        } else {
            if (stage_chunks.size() < chunks) stage_chunks.resize(chunks);
            pool::for_chunks(n, STAGE_CHUNK, [&](std::size_t c, std::size_t b, std::size_t e) {
                std::vector<StagedDraw>& out = stage_chunks[c];
                out.clear();
                for (std::size_t i = b; i < e; ++i)
                    if (auto s = stage_particle(world, i, params)) out.push_back(*s);
                count_chunk(c);
            });
            for (std::size_t c = 0; c < chunks; ++c) total += stage_chunks[c].size();
            // Resizing from the last frame's size writes only the records added.
            staged.resize(total);
        }
    } else {
        staged.clear();
    }
    // The highest index is total - 1, so a total of mask + 1 still fits the index bits of a draw
    // entry.
    QUILM_INVARIANT(total <= DRAW_INDEX_MASK + std::size_t{1}, "too many sprites for a draw list");
    draw_items.resize(total);
    item_columns.resize(total);

    // Turns counts into start positions. If chunks 0 and 1 hold 2 and 3 entries of layer 0, then 1
    // and 0 of layer 1, their starts are 0 and 2, then 5 and 6, and the list has 6 entries.
    for (std::uint32_t b = 0; b < bands; ++b) {
        std::uint32_t next = 0;
        for (std::uint32_t layer = 0; layer < 4; ++layer)
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::uint32_t count = slot(c, b, layer);
                slot(c, b, layer) = next;
                next += count;
            }
        // Full length is set before filling, so parallel writes by index never reallocate the
        // list.
        band_items[b].resize(next);
    }
    const auto fill_chunk = [&](std::size_t c) {
        // Summing the earlier chunks' sizes gives each chunk its own index range: after chunks of
        // 500 and 480 records, the third starts at 980.
        std::size_t k = 0;  // the chunk's first item index
        for (std::size_t before = 0; before < c; ++before) k += chunk_span(before).size();
        const float w = static_cast<float>(width);
        for (const StagedDraw& s : chunk_span(c)) {
            // On the single-thread path the records being read are already the ones in `staged`,
            // so there is nothing to copy.
            if (in_chunks) staged[k] = s;
            draw_items[k] = s.item;
            item_columns[k] = item_columns_of(s.item, crumbs, w);
            const auto index = static_cast<std::uint32_t>(k);
            for (std::uint32_t b = s.y0 >> 5, e = std::min(s.y1 >> 5, last_band); b <= e; ++b)
                band_items[b][slot(c, b, s.layer)++] = draw_entry(index, s.layer);
            if (s.has_halo)
                for (std::uint32_t b = s.halo_y0 >> 5, e = std::min(s.halo_y1 >> 5, last_band);
                     b <= e; ++b)
                    band_items[b][slot(c, b, LAYER_GAS_HALO)++] = draw_entry(index, LAYER_GAS_HALO);
            ++k;
        }
    };
    if (in_chunks)
        pool::parallel_for(0, chunks, fill_chunk, 1);
    else if (chunks == 1)
        fill_chunk(0);

    // The context holds views into this canvas's vectors, so those must not be resized until the
    // composite has finished.
    BandContext ctx;
    ctx.width = width;
    ctx.fade = fade;
    ctx.show_starfield = show_starfield;
    ctx.inv_height = 1.0f / static_cast<float>(height);
    ctx.band_stars = std::span<const std::vector<StarDot>>(band_stars.data(), bands);
    ctx.grid_x_lines = grid_x_lines;
    ctx.grid_y_lines = grid_y_lines;
    ctx.particle_count = n;
    ctx.draw_items = draw_items;
    ctx.material_channel = channel == VisChannel::Material;
    ctx.crumbs = &crumbs;
    ctx.item_columns = item_columns;
    if (cover.size() != pixels.size()) cover.resize(pixels.size());
    const std::size_t band_pixels = std::size_t{BAND_ROWS} * width;
    // Each band is cut into column tiles, so the few bands a world covers
    // still spread over every worker.
    const std::uint32_t tiles = (width + TILE_COLUMNS - 1) / TILE_COLUMNS;
    // Spreads the width evenly instead of leaving a narrow last tile: 600 columns make 3 tiles of
    // 200.
    const std::uint32_t tile_width = (width + tiles - 1) / tiles;
    pool::parallel_for(
        0, bands,
        [&](std::size_t b) {
            std::vector<std::uint32_t>& items = band_items[b];
            // Slot order already matches entry order, so the sort is normally skipped. It has to
            // happen before the tiles start, since they all read this one list.
            if (!std::is_sorted(items.begin(), items.end())) std::sort(items.begin(), items.end());
            const std::size_t begin = b * band_pixels;
            // The last band may be short: at a height of 100 it begins at row 96 and holds 4 rows.
            const std::size_t count = std::min(band_pixels, pixels.size() - begin);
            const std::span<Rgba8> rows(pixels.data() + begin, count);
            const std::span<std::uint32_t> marks(cover.data() + begin, count);
            pool::parallel_for(
                0, tiles,
                [&](std::size_t t) {
                    // Tiles of a band share its row and mark spans but are given separate column
                    // ranges.
                    const auto col0 = static_cast<std::uint32_t>(t) * tile_width;
                    composite_band_columns(static_cast<std::uint32_t>(b), rows, items, ctx, marks,
                                           col0, col0 + tile_width - 1);
                },
                1);
        },
        1);
}

}  // namespace quilm
