// The held live tools on the 2D world, and the frame factor both worlds'
// tools share. Each is one or two linear passes over the particles; only the
// vortex runs on the pool (inside the world's gravity well), since the brush
// links its particles into the hash one by one and the laser's first hit is
// one minimum over the whole beam.
#include <cmath>

#include "app/live_tools.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {

float live_tool_frame_factor(float frame_dt) {
    return minf(1.8f * minf(maxf(frame_dt, 0.002f), 0.033f), 0.055f);
}

namespace {

// The rebuild's bucket rule (multiplying by the reciprocal cell size), so a
// brushed particle lands in the list a rebuild would put it in.
std::uint32_t bucket_of_2d(glm::vec2 p, float inv_cell) {
    return bucket_2d(static_cast<std::uint32_t>(floor_to_i32(p.x * inv_cell)),
                     static_cast<std::uint32_t>(floor_to_i32(p.y * inv_cell)));
}

// Whether a particle lies strictly within `r` of `site`, searching the 3 x 3
// cells around it.
bool site_taken_2d(const ContinuumWorld& w, glm::vec2 site, float r, float inv_cell) {
    const std::uint32_t cx = static_cast<std::uint32_t>(floor_to_i32(site.x * inv_cell));
    const std::uint32_t cy = static_cast<std::uint32_t>(floor_to_i32(site.y * inv_cell));
    std::uint32_t buckets[9];
    block_buckets_2d(cx, cy, buckets);
    const float r2 = r * r;
    for (std::size_t b = 0; b < 9; ++b) {
        if (bucket_seen(buckets, b, buckets[b])) continue;
        for (std::uint32_t j = w.grid_heads[buckets[b]]; j != NO_INDEX; j = w.grid_next[j]) {
            const glm::vec2 d = w.pos[j] - site;
            if (d.x * d.x + d.y * d.y < r2) return true;
        }
    }
    return false;
}

}  // namespace

std::size_t apply_brush_2d(ContinuumWorld& w, glm::vec2 c, const BrushSettings& s,
                           std::uint16_t body) {
    if (!s.material.is_valid() || !all_finite(c)) return 0;
    const float r = maxf(s.radius, 0.5f * w.dx);
    const float a = maxf(w.dx, 0.05f);
    const float row = 0.8660254f * a;
    w.rebuild_spatial_grid();
    const float inv_cell = 1.0f / w.cell_size;
    const long j0 = std::lround(c.y / (0.866f * a));
    const long i0 = std::lround(c.x / a);
    const long ny = static_cast<long>(std::ceil(r / row));
    const long nx = static_cast<long>(std::ceil(r / a));
    const float exclusion = 0.76f * a;
    std::size_t added = 0;
    bool full = false;
    for (long j = j0 - ny; j <= j0 + ny && !full; ++j) {
        const float y = static_cast<float>(j) * row;
        const float shift = (j & 1) != 0 ? 0.5f * a : 0.0f;
        for (long i = i0 - nx; i <= i0 + nx; ++i) {
            const glm::vec2 site{static_cast<float>(i) * a + shift, y};
            const glm::vec2 d = site - c;
            if (!(d.x * d.x + d.y * d.y <= r * r)) continue;
            if (site_taken_2d(w, site, exclusion, inv_cell)) continue;
            if (w.size() >= BRUSH_CAP_2D) {
                full = true;
                break;
            }
            const std::size_t k =
                w.push_particle(site, {0.0f, 0.0f}, s.material, body, s.temperature_k);
            // Linked at once, so the next sites of this frame see it.
            const std::uint32_t b = bucket_of_2d(site, inv_cell);
            w.grid_next.push_back(w.grid_heads[b]);
            w.grid_heads[b] = static_cast<std::uint32_t>(k);
            ++added;
        }
    }
    if (added > 0) {
        w.recount_status();
        w.mark_host_changed();
    }
    return added;
}

std::optional<std::vector<std::uint32_t>> apply_eraser_2d(ContinuumWorld& w, glm::vec2 c,
                                                          float brush_radius) {
    const std::size_t n = w.size();
    if (n == 0) return std::nullopt;
    const float r = maxf(brush_radius, 0.25f * w.dx);
    const float r2 = r * r;
    // Every decision is made on the positions before any removal.
    std::vector<std::uint8_t> keep(n);
    const glm::vec2* pos = w.pos.data();
    pool::parallel_for(
        0, n,
        [&](std::size_t i) {
            const glm::vec2 d = pos[i] - c;
            keep[i] = !(d.x * d.x + d.y * d.y <= r2);
        },
        4096);
    std::vector<std::uint32_t> map = w.remove_particles(keep);
    if (w.size() == n) return std::nullopt;
    return map;
}

std::pair<glm::vec2, glm::vec2> apply_laser_2d(ContinuumWorld& w, glm::vec2 cursor,
                                               const LaserSettings& s) {
    const float theta = s.angle_deg * 0.017453292f;
    glm::vec2 u{std::cos(theta), std::sin(theta)};
    const float len = std::sqrt(u.x * u.x + u.y * u.y);
    u = len > 1e-6f && std::isfinite(len) ? u / len : glm::vec2(1.0f, 0.0f);
    const glm::vec2 o = cursor - 160.0f * u;
    const float dx = w.dx;
    const float m = maxf(0.75f * dx, maxf(0.45f * s.brush_radius, 0.55f));
    const float x_half = m + 0.55f * dx;
    const std::uint8_t reacted = status_code(ParticleStatus::Reacted);
    const std::size_t n = w.size();
    auto along = [&](std::size_t i, float& q) {
        const glm::vec2 d = w.pos[i] - o;
        q = std::fabs(d.x * u.y - d.y * u.x);
        return d.x * u.x + d.y * u.y;
    };

    // The first matter on the beam; detonation gas lets it through.
    float first = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        if (w.status[i] == reacted) continue;
        float q = 0;
        const float t = along(i, q);
        if (t >= 0.0f && q <= x_half && t < first) first = t;
    }
    const glm::vec2 miss_end = cursor + 180.0f * u;
    if (!(first < INFINITY)) return {o, miss_end};

    const float q_power = maxf(s.frame_factor, 0.02f) * maxf(s.power, 0.1f);
    const float near = first - 0.65f * dx;
    const float far = first + 1.65f * m;
    const float depth = maxf(far - first, 0.1f);
    float sum_w = 0.0f;
    glm::vec2 sum_p{0.0f};
    for (std::size_t i = 0; i < n; ++i) {
        if (w.status[i] == reacted) continue;
        float q = 0;
        const float t = along(i, q);
        if (!(t >= near && t <= far && q <= x_half)) continue;
        const float qn = q / x_half;
        const float wt = clampf(1.0f - maxf(t - first, 0.0f) / depth, 0.15f, 1.0f) *
                         clampf(1.0f - qn * qn, 0.12f, 1.0f);
        const MaterialProps& props = MATERIALS[w.material[i]];
        const float heat = 0.055f * q_power * wt;
        w.energy[i] += heat;
        w.temperature[i] = clampf(w.temperature[i] + heat / maxf(props.cv, 1e-7f), 50.0f, 24000.0f);
        w.damage[i] = minf(1.0f, w.damage[i] + 0.14f * q_power * wt);
        w.contact_load[i] += 0.25f * wt;
        w.vel[i] += u * (0.006f * q_power * wt / maxf(props.rho0, 0.4f));
        if (w.status[i] == status_code(ParticleStatus::Intact)) {
            if (props.detonable && w.temperature[i] >= maxf(props.melt_temperature, 460.0f)) {
                w.status[i] = status_code(ParticleStatus::Ignited);
                w.ignition_timer[i] = 0.015f;
            } else if (w.material[i] == mat::THERM && w.temperature[i] >= 1150.0f) {
                w.status[i] = status_code(ParticleStatus::Ignited);
                w.reaction_age[i] = 0.0f;
            }
        }
        sum_w += wt;
        sum_p += wt * w.pos[i];
    }
    if (!(sum_w > 0.0f)) return {o, miss_end};
    w.recount_status();
    w.mark_host_changed();
    return {o, sum_p / sum_w};
}

void apply_vortex_2d(ContinuumWorld& w, glm::vec2 center, const VortexSettings& s) {
    if (w.size() == 0) return;
    // The well clamps the time factor to [0.005, 0.05] and caps the kick.
    w.apply_gravity_well(center, s.strength, s.swirl, s.repel, s.frame_factor);
}

}  // namespace quilm
