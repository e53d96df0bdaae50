// A scene becomes a ready 2D world. Gravity is decided before the first
// particle exists, so the spawners see the final setting; bodies spawn
// targets first, then projectiles, each in list order, which fixes their body
// ids. A large self-gravitating body would otherwise start at its reference
// density everywhere and collapse in the first microseconds, ringing with a
// spurious shock; it starts instead at the density that carries the weight of
// the matter above it.
#include "scene/build_world2d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "common/numeric.hpp"
#include "scene/scene.hpp"
#include "sim/eos.hpp"

namespace quilm {

namespace {

constexpr int BINS = 48;

// Compression mu at which the cold reference curve carries pressure p:
// four Newton steps from the linear guess, held within 0 .. 0.28 so that
// no pull, however strong, starts matter more than 28 % above its rest
// density.
float compression_for(const MaterialProps& m, float p) {
    const float k = maxf(m.rho0 * m.c0 * m.c0, 0.05f);
    const float s = m.hugoniot_s;
    float mu = minf(p / k, 0.28f);
    for (int it = 0; it < 4; ++it) {
        const float f = hugoniot_reference_pressure(k, s, mu);
        const float df =
            k + 2.0f * k * (2.0f * s - 1.0f) * mu + 3.0f * k * s * (3.0f * s - 1.0f) * (mu * mu);
        mu = maxf(minf(mu - (f - p) / maxf(df, 0.0001f), 0.28f), 0.0f);
    }
    return mu;
}

// Particle indices grouped by body id, each group in index order: one pass
// per body over its own particles instead of over the whole world.
struct BodyIndex {
    std::vector<std::uint32_t> offsets;  // 65537 entries
    std::vector<std::uint32_t> order;
};

BodyIndex index_bodies(const ContinuumWorld& w) {
    BodyIndex bi;
    bi.offsets.assign(65537, 0);
    for (std::uint16_t b : w.body_id) ++bi.offsets[b + 1u];
    for (std::size_t i = 1; i < bi.offsets.size(); ++i) bi.offsets[i] += bi.offsets[i - 1];
    bi.order.resize(w.size());
    std::vector<std::uint32_t> next(bi.offsets.begin(), bi.offsets.end() - 1);
    for (std::size_t i = 0; i < w.size(); ++i)
        bi.order[next[w.body_id[i]]++] = static_cast<std::uint32_t>(i);
    return bi;
}

void precompress_particles(ContinuumWorld& w, std::span<const std::uint32_t> members) {
    const float dx = w.dx;
    const std::size_t n = members.size();
    float m_total = 0, mx = 0, my = 0;
    for (std::uint32_t i : members) {
        m_total += w.mass[i];
        mx += w.mass[i] * w.pos[i].x;
        my += w.mass[i] * w.pos[i].y;
    }
    if (n < 24 || !(m_total > 0.0f)) return;
    const float cx = mx / m_total, cy = my / m_total;
    auto dist = [&](std::uint32_t i) {
        const float rx = w.pos[i].x - cx, ry = w.pos[i].y - cy;
        return std::sqrt(rx * rx + ry * ry);
    };

    float radius = 0;
    for (std::uint32_t i : members) radius = maxf(radius, dist(i));
    if (radius < 2.5f * dx) return;

    const float bin_width = (radius + 0.25f * dx) / static_cast<float>(BINS);
    auto bin_of = [&](float d) {
        return std::min(saturating_cast<std::uint32_t>(std::floor(d / bin_width)),
                        static_cast<std::uint32_t>(BINS - 1));
    };
    std::array<std::uint32_t, BINS> count{};
    std::array<float, BINS> load{};
    for (std::uint32_t i : members) {
        const float d = dist(i);
        if (!(d > 0.0001f)) continue;
        const std::uint32_t k = bin_of(d);
        ++count[k];
        // Only the inward pull weighs on the matter below.
        const float rx = w.pos[i].x - cx, ry = w.pos[i].y - cy;
        const float g_r = (w.grav_acc[i].x * rx + w.grav_acc[i].y * ry) / d;
        if (g_r < 0.0f) load[k] += -g_r * w.rho_ref[i];
    }

    // Pressure at the middle of each bin: the weight of everything outside
    // it plus half of its own layer.
    std::array<float, BINS> bin_pressure{};
    float above = 0;
    for (int k = BINS - 1; k >= 0; --k) {
        const float layer =
            count[k] > 0 ? load[k] / static_cast<float>(count[k]) * bin_width : 0.0f;
        bin_pressure[k] = above + 0.5f * layer;
        above += layer;
    }

    for (std::uint32_t i : members) {
        const float p = bin_pressure[bin_of(dist(i))];
        if (!(p > 0.0000001f)) continue;
        const MaterialProps& m = material_props(w.material[i]);
        w.rho[i] = m.rho0 * (1.0f + compression_for(m, p));
        w.pressure[i] = p;
        w.net_pressure[i] = p;
    }
}

std::string lower_first(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

}  // namespace

void hydrostatic_precompression(ContinuumWorld& world, std::uint16_t body) {
    std::vector<std::uint32_t> members;
    for (std::size_t i = 0; i < world.size(); ++i)
        if (world.body_id[i] == body) members.push_back(static_cast<std::uint32_t>(i));
    precompress_particles(world, members);
}

WorldBuildResult SceneSpec::build_world(float dx, std::size_t particle_limit) const {
    WorldBuildResult out;
    if (!(std::isfinite(dx) && dx > 0.0f)) {
        out.error = "Scene not built: the particle spacing is not a positive number";
        return out;
    }
    ContinuumWorld w(dx);
    const SelfGravitySetting gravity = effective_self_gravity();
    w.self_gravity_on = gravity.on;
    w.self_gravity_g = gravity.on ? gravity.g : 0.0f;

    auto refused = [&](const SpawnResult& r) {
        out.error = "Scene not built: " + lower_first(r.error);
        return out;
    };
    for (const TargetSpec& t : targets)
        if (SpawnResult r = t.spawn_into(w, particle_limit); !r.ok()) return refused(r);
    for (const ProjectileSpec& p : projectiles)
        if (SpawnResult r = p.spawn_into(w, particle_limit); !r.ok()) return refused(r);

    if (w.self_gravity_on && w.self_gravity_g > 0.0f && w.size() > 0) {
        w.update_self_gravity();
        // Bodies write only their own particles and read only grav_acc, so
        // their order does not matter; ascending ids keep it fixed anyway.
        const BodyIndex bi = index_bodies(w);
        for (std::size_t b = 0; b < 65536; ++b) {
            const std::uint32_t lo = bi.offsets[b], hi = bi.offsets[b + 1];
            if (lo == hi) continue;
            precompress_particles(w, std::span<const std::uint32_t>(bi.order.data() + lo, hi - lo));
        }
        w.gpu_dirty = true;
    }

    // One sample at time 0 so every history starts from the staged state.
    w.record_telemetry();

    out.world.emplace(std::move(w));
    return out;
}

}  // namespace quilm
