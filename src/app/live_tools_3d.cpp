// The held live tools on the 3D world. The brush lays a cubic lattice
// instead of the 2D hexagonal one, the eraser's radius is in plain cm (3D
// spacings are coarse enough that a quarter spacing would be a large
// hole), and the laser follows the cursor's ray into the volume, heating
// gas behind the first surface too but igniting nothing.
#include <cmath>

#include "app/live_tools.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {

namespace {

// Cells come from cell_of with the same cell size that site_taken_3d uses, so a particle linked
// under this bucket is found by the brush's later searches.
std::uint32_t bucket_of_3d(glm::vec3 p, float cell) {
    return bucket_3d(cell_of(p.x, cell), cell_of(p.y, cell), cell_of(p.z, cell));
}

// Whether a particle lies strictly within `r` of `site`, searching the
// 3 x 3 x 3 cells around it.
bool site_taken_3d(const ContinuumWorld3D& w, glm::vec3 site, float r) {
    const std::uint32_t cx = cell_of(site.x, w.cell_size), cy = cell_of(site.y, w.cell_size),
                        cz = cell_of(site.z, w.cell_size);
    std::uint32_t buckets[27];
    // The block reaches at least one cell beyond the site on each side, so the search is complete
    // only while r is no larger than w.cell_size.
    block_buckets_3d(cx, cy, cz, buckets);
    const float r2 = r * r;
    for (std::size_t b = 0; b < 27; ++b) {
        // Different cells of the block can hash to one bucket; its list is walked once. Distant
        // cells can share it too, hence the distance test on each entry.
        if (bucket_seen(buckets, b, buckets[b])) continue;
        for (std::uint32_t j = w.grid_heads[buckets[b]]; j != NO_INDEX; j = w.grid_next[j]) {
            const glm::vec3 d = w.pos[j] - site;
            if (d.x * d.x + d.y * d.y + d.z * d.z < r2) return true;
        }
    }
    return false;
}

float dot3(glm::vec3 a, glm::vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The unit vector along v, or zero when v has no usable length.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = std::sqrt(dot3(v, v));
    // A NaN length fails the comparison and an infinite one fails isfinite, so both give zero,
    // which apply_laser_3d takes as no beam.
    return len > 1e-6f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

}  // namespace

std::size_t apply_brush_3d(ContinuumWorld3D& w, glm::vec3 c, const BrushSettings& s,
                           std::uint16_t body) {
    if (!s.material.is_valid() || !all_finite(c)) return 0;
    const float dx = w.dx;
    const float r = maxf(s.radius, 0.8f * dx);
    // Must come before the loop: site_taken_3d walks these lists, and the linking below needs
    // grid_next to hold exactly one entry per particle.
    w.rebuild_spatial_grid();
    // Sites are whole multiples of dx from the world origin, not from the cursor, so repeated
    // strokes meet the same lattice. With v = 2.3, r = 1 and dx = 0.5, lo gives 2 and hi gives 7;
    // the sphere test drops the surplus.
    auto lo = [&](float v) { return static_cast<long>(std::floor((v - r) / dx)); };
    auto hi = [&](float v) { return static_cast<long>(std::ceil((v + r) / dx)); };
    // Below one spacing, so lattice neighbours do not block each other, while a site that already
    // holds a particle is refused.
    const float exclusion = 0.78f * dx;
    std::size_t added = 0;
    bool full = false;
    for (long k = lo(c.z); k <= hi(c.z) && !full; ++k) {
        for (long j = lo(c.y); j <= hi(c.y) && !full; ++j) {
            for (long i = lo(c.x); i <= hi(c.x); ++i) {
                const glm::vec3 site{static_cast<float>(i) * dx, static_cast<float>(j) * dx,
                                     static_cast<float>(k) * dx};
                const glm::vec3 d = site - c;
                if (!(dot3(d, d) <= r * r)) continue;
                if (site_taken_3d(w, site, exclusion)) continue;
                if (w.size() >= BRUSH_CAP_3D) {
                    // The break leaves only the innermost loop; the flag ends the outer two.
                    full = true;
                    break;
                }
                const std::size_t p =
                    w.push_particle(site, glm::vec3(0.0f), s.material, body, s.temperature_k);
                const std::uint32_t b = bucket_of_3d(site, w.cell_size);
                // One entry per pushed particle keeps grid_next aligned with the particle index.
                // If the bucket's head was 12 and the new particle is 40, grid_next[40] becomes 12
                // and the head 40.
                w.grid_next.push_back(w.grid_heads[b]);
                w.grid_heads[b] = static_cast<std::uint32_t>(p);
                ++added;
            }
        }
    }
    if (added > 0) {
        w.recount_status();
        w.mark_host_changed();
    }
    return added;
}

std::optional<std::vector<std::uint32_t>> apply_eraser_3d(ContinuumWorld3D& w, glm::vec3 c,
                                                          float brush_radius) {
    const std::size_t n = w.size();
    if (n == 0) return std::nullopt;
    const float r = maxf(brush_radius, 0.5f);
    const float r2 = r * r;
    // One byte per particle, so parallel workers write separate elements; packed bits would share
    // bytes between them.
    std::vector<std::uint8_t> keep(n);
    const glm::vec3* pos = w.pos.data();
    pool::parallel_for(
        0, n,
        [&](std::size_t i) {
            const glm::vec3 d = pos[i] - c;
            // The negated test keeps a particle whose distance is NaN.
            keep[i] = !(dot3(d, d) <= r2);
        },
        4096);
    std::vector<std::uint32_t> map = w.remove_particles(keep);
    if (w.size() == n) return std::nullopt;
    return map;
}

std::pair<glm::vec3, glm::vec3> apply_laser_3d(ContinuumWorld3D& w, glm::vec3 point,
                                               glm::vec3 ray_origin, glm::vec3 ray_dir,
                                               const LaserSettings& s) {
    const glm::vec3 d = unit_or_zero(ray_dir);
    const glm::vec3 o = ray_origin;
    // Built before the guards so that each early return has a segment to give. The argument
    // `point` is used only here, for the far end of a miss.
    const std::pair<glm::vec3, glm::vec3> miss{o + 2.0f * d, point + 40.0f * d};
    const std::size_t n = w.size();
    // d is either unit length or zero, so 0.5 cleanly separates the two.
    if (dot3(d, d) < 0.5f || n == 0) return miss;
    const float dx = w.dx;
    // The widest of three radii: brush radius 4 with dx 1 gives 1.8, while brush radius 1 with dx
    // 0.5 falls back to 0.9.
    const float beam = maxf(maxf(0.45f * s.brush_radius, 0.9f), 1.1f * dx);
    const float beam2 = beam * beam;
    const std::uint8_t reacted = status_code(ParticleStatus::Reacted);
    auto along = [&](std::size_t i, float& q2) {
        const glm::vec3 rel = w.pos[i] - o;
        const float t = dot3(rel, d);
        // Removing the part along d leaves the offset from the axis, which is right only because d
        // has unit length.
        const glm::vec3 off = rel - t * d;
        q2 = dot3(off, off);
        return t;
    };

    float first = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        if (w.status[i] == reacted) continue;
        float q2 = 0;
        const float t = along(i, q2);
        if (t > 0.0f && q2 <= beam2 && t < first) first = t;
    }
    if (!(first < INFINITY)) return miss;

    // Gas within the window is heated with the rest.
    const float near = first - 0.5f * beam;
    // With beam 1.8 and dx 1, the window runs from 0.9 before the first hit to 2.6 beyond it.
    const float far = first + maxf(1.2f * beam, 2.6f * dx);
    const float wide2 = 1.5f * beam2;
    const float l = s.frame_factor;
    bool heated = false;
    for (std::size_t i = 0; i < n; ++i) {
        float q2 = 0;
        const float t = along(i, q2);
        if (!(t >= near && t <= far && q2 <= wide2)) continue;
        // The heated radius is about 1.22 beams. The weight is 1 on the axis, about 0.18 at one
        // beam radius, and no lower than 0.1 at the rim.
        const float wt = clampf(1.0f - std::sqrt(q2 / wide2), 0.1f, 1.0f);
        const MaterialProps& props = MATERIALS[w.material[i]];
        const float heat = 0.045f * s.power * l * wt;
        w.energy[i] += heat;
        // The floor on cv prevents a division by zero. The clamp also lifts a colder particle to
        // 293 K, while energy takes the heat unclamped.
        w.temperature[i] =
            clampf(w.temperature[i] + heat / maxf(props.cv, 1e-7f), 293.0f, 18000.0f);
        w.vel[i] += d * (0.04f * s.power * l * wt);
        // Tested on the temperature just raised, so the frame that melts a particle also starts
        // its damage.
        if (w.temperature[i] >= props.melt_temperature)
            w.damage[i] = clampf(w.damage[i] + 0.35f * l, 0.0f, 1.0f);
        heated = true;
    }
    if (heated) {
        w.recount_status();
        w.mark_host_changed();
    }
    // The end lies on the axis at the first hit's depth, not at the hit particle's own position.
    return {o + 2.0f * d, o + first * d};
}

// Only the axis is changed here: one that is too short or not finite reaches the well as the zero
// vector.
void apply_vortex_3d(ContinuumWorld3D& w, glm::vec3 center, glm::vec3 axis,
                     const VortexSettings& s) {
    // The well floors the time factor at 0.001 and caps the kick.
    w.apply_gravity_well(center, unit_or_zero(axis), s.strength, s.swirl, s.repel, s.frame_factor);
}

}  // namespace quilm
