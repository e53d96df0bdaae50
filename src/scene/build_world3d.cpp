// A scene becomes a ready 3D world. The spacing comes from an estimate of
// the scene's volume, made before any particle exists, so a scene drawn at
// any size lands near the particle budget; each size term is made
// non-negative and finite first, because a negative or NaN term would make
// a huge body look small and have it sampled at the finest spacing. A 3D
// body holds far more mass than the per-depth 2D estimate the gravity
// setting was tuned for, so the gravitational constant is scaled down to
// keep the same feel, and self-gravitating bodies start pre-compressed so
// they do not collapse and ring in the first microseconds.
#include "scene/build_world3d.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/numeric.hpp"
#include "scene/spawn2d.hpp"
#include "sim/eos.hpp"

namespace quilm {

namespace {

constexpr float FOUR_THIRDS_PI = 4.1887903f;
constexpr float PI = 3.1415927f;
constexpr float COLUMN_CM = 0.35f;
// COLUMN_CM times about 0.866, the row pitch of a triangular lattice.
constexpr float ROW_CM = 0.30310887f;
constexpr int BINS = 36;

// Cell counts of a blueprint as floats: the box around its occupied cells, the filled cells and
// the whole grid. All stay zero for an empty design, so callers test cells before using the rest.
struct Occupancy {
    float cols = 0, rows = 0, cells = 0, grid = 0;
};

Occupancy occupancy(const PixelBlueprint& bp) {
    Occupancy o;
    const std::optional<CellBounds> box = bp.occupied_bounds();
    if (!box) return o;
    // The bounds are inclusive: columns 3 to 7 make 5.
    o.cols = static_cast<float>(box->max_x - box->min_x + 1);
    o.rows = static_cast<float>(box->max_y - box->min_y + 1);
    for (MaterialId m : bp.grid_cells()) o.cells += m.is_valid() ? 1.0f : 0.0f;
    o.grid = static_cast<float>(bp.width * bp.height);
    return o;
}

float unit_fraction(float f) {
    return minf(maxf(f, 0.15f), 0.85f);
}

// Volume in cm^3 of the solid each flat target stands for. Boxes, wedges and layered plates are
// extruded by a depth taken from their height, while ellipses, rings and planets are treated as
// round bodies.
float target_volume(const TargetSpec& t) {
    return std::visit(
        [](const auto& k) -> float {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, target_kind::Box>) {
                return sane_size(k.width) * sane_size(k.height) * extrusion_depth(k.height);
            } else if constexpr (std::is_same_v<K, target_kind::Ellipse>) {
                // The unseen third semi-axis is the shorter of the two drawn, so 3 by 2 counts as
                // 3 by 2 by 2, about 50.3 cm^3.
                const float a = sane_size(k.rx), b = sane_size(k.ry);
                return FOUR_THIRDS_PI * a * b * std::min(a, b);
            } else if constexpr (std::is_same_v<K, target_kind::Ring>) {
                const float r = sane_size(k.outer_radius);
                // A wall thicker than the radius gives an inner radius of 0, a solid ball, instead
                // of a negative one.
                const float ri = std::max(r - sane_size(k.wall), 0.0f);
                return FOUR_THIRDS_PI * (r * r * r - ri * ri * ri);
            } else if constexpr (std::is_same_v<K, target_kind::Wedge>) {
                return sane_size(k.width) * 0.5f * sane_size(k.height) * extrusion_depth(k.height);
            } else if constexpr (std::is_same_v<K, target_kind::Composite>) {
                float total = 0;
                for (const ArmorLayer& l : k.layers) total += sane_size(l.thickness);
                return total * sane_size(k.height) * extrusion_depth(k.height);
            } else if constexpr (std::is_same_v<K, target_kind::Planet>) {
                float r = 0;
                // Every shell adds at least 0.5 cm, so three shells of zero thickness still give a
                // radius of 1.5 cm.
                for (const PlanetShell& s : k.shells) r += maxf(sane_size(s.thickness), 0.5f);
                return FOUR_THIRDS_PI * r * r * r;
            } else {
                const Occupancy o = occupancy(k.blueprint);
                if (!(o.cells > 0.0f) || !(o.grid > 0.0f)) return 0.0f;
                return (COLUMN_CM * o.cols) * (ROW_CM * o.rows) * (o.cells / o.grid) *
                       extrusion_depth(ROW_CM * o.rows);
            }
        },
        t.kind);
}

// Here size_b acts as a radius and size_a as a full length, which is why the ellipse halves only
// size_a. A blueprint takes precedence over the shape and its sizes.
float projectile_volume(const ProjectileSpec& p) {
    const float a = sane_size(p.size_a), b = sane_size(p.size_b);
    if (p.blueprint) {
        const Occupancy o = occupancy(*p.blueprint);
        // An empty blueprint still contributes a nominal volume of about 32.7 cm^3, unlike an
        // empty blueprint target, which adds nothing.
        if (!(o.cells > 0.0f)) return 0.65f * PI * 4.0f * 4.0f;
        const float r = 0.5f * ROW_CM * o.rows;
        // A cylinder lying along the columns, 65 % of it counted, with half the design's height as
        // radius. Ten rows by twenty columns give r about 1.52 and a length of 7, so about 32.8
        // cm^3.
        return 0.65f * PI * r * r * (COLUMN_CM * o.cols);
    }
    switch (p.shape.value) {
        case ProjectileShape::Asteroid:
        case ProjectileShape::Sphere:
            return FOUR_THIRDS_PI * b * b * b;
        case ProjectileShape::Ellipse:
            return FOUR_THIRDS_PI * (a * 0.5f) * b * b;
        case ProjectileShape::Ring: {
            const float ri = std::max(b * (1.0f - unit_fraction(p.core_fraction)), 0.0f);
            return FOUR_THIRDS_PI * (b * b * b - ri * ri * ri);
        }
        // Every shape not named above is estimated as a full cylinder of radius b and length a.
        default:
            return PI * b * b * a;
    }
}

// Lets a refusal continue the sentence after "Scene not built: ". Only an ASCII capital is
// changed.
std::string lower_first(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

// Inverts the reference pressure curve by Newton steps. The floor on k keeps the first guess
// finite for a material with no density or sound speed, and clamping inside the loop stops one bad
// step from carrying mu out of 0 to 0.28.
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

// Sets density and pressure of one body from the pull on it. It reads grav_acc, so gravity must be
// up to date, and it writes only the listed particles. The body is treated as concentric shells
// around its centre of mass.
void precompress_body(ContinuumWorld3D& w, std::span<const std::uint32_t> members) {
    const float dx = w.dx;
    float m_total = 0;
    glm::vec3 moment(0.0f);
    for (std::uint32_t i : members) {
        m_total += w.mass[i];
        moment += w.mass[i] * w.pos[i];
    }
    // Also keeps the division below away from a zero mass.
    if (members.size() < 24 || !(m_total > 0.0f)) return;
    const glm::vec3 c = moment / m_total;
    auto dist = [&](std::uint32_t i) {
        const glm::vec3 r = w.pos[i] - c;
        return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    };
    float radius = 0;
    for (std::uint32_t i : members) radius = maxf(radius, dist(i));
    if (radius < 2.2f * dx) return;

    // The extra quarter spacing puts the outermost particle inside the last bin rather than on its
    // edge. With radius 3.6 and dx 0.1 the bins are about 0.1007 wide and that particle falls in
    // bin 35.
    const float bin_width = (radius + 0.25f * dx) / static_cast<float>(BINS);
    auto bin_of = [&](float d) {
        return std::min(saturating_cast<std::uint32_t>(std::floor(d / bin_width)),
                        static_cast<std::uint32_t>(BINS - 1));
    };
    std::array<std::uint32_t, BINS> count{};
    std::array<float, BINS> load{};
    for (std::uint32_t i : members) {
        const float d = dist(i);
        // A particle at the centre has no outward direction, and its distance would be a division
        // by almost zero.
        if (!(d > 0.0001f)) continue;
        const std::uint32_t k = bin_of(d);
        // Counted whatever the direction of its pull, so particles pulled outward lower the
        // average load of their bin.
        ++count[k];
        // Only the inward pull weighs on the matter below.
        const glm::vec3 r = w.pos[i] - c;
        const glm::vec3 g = w.grav_acc[i];
        const float g_r = (g.x * r.x + g.y * r.y + g.z * r.z) / d;
        if (g_r < 0.0f) load[k] += -g_r * w.rho_ref[i];
    }
    std::array<float, BINS> bin_pressure{};
    float above = 0;
    // Walks from the surface inwards. If the outermost layer weighs 4 and the next 6, their
    // pressures are 2 and 4 + 3 = 7. An empty bin adds no weight and passes on what lies above it.
    for (int k = BINS - 1; k >= 0; --k) {
        const float layer =
            count[k] > 0 ? bin_width * load[k] / static_cast<float>(count[k]) : 0.0f;
        bin_pressure[k] = above + 0.5f * layer;
        above += layer;
    }
    for (std::uint32_t i : members) {
        const float p = bin_pressure[bin_of(dist(i))];
        if (!(p > 0.0000001f)) continue;
        const MaterialProps& m = material_props(w.material[i]);
        // Each particle uses its own material's curve, so at equal pressure a soft material is
        // compressed more than a stiff one.
        w.rho[i] = m.rho0 * (1.0f + compression_for(m, p));
        w.pressure[i] = p;
        w.net_pressure[i] = p;
    }
}

}  // namespace

float estimate_scene_volume_3d(const SceneSpec& scene) {
    float v = 0;
    for (const TargetSpec& t : scene.targets) v += target_volume(t);
    for (const ProjectileSpec& p : scene.projectiles) v += projectile_volume(p);
    return v;
}

// Allots each particle a cube of side dx, so eight times the volume doubles the spacing. min_dx is
// the finest spacing allowed and also serves scenes of 1 cm^3 or less.
float scene_spacing_3d(const SceneSpec& scene, float min_dx) {
    const float v = estimate_scene_volume_3d(scene);
    if (v > 1.0f) return maxf(min_dx, std::cbrt(v / WORLD3D_PARTICLE_BUDGET));
    return min_dx;
}

void hydrostatic_precompression_3d(ContinuumWorld3D& w) {
    // Particles grouped by body id, ascending, each group in index order.
    std::vector<std::uint32_t> offsets(65537, 0);
    // A counting sort. Counting at b + 1 makes the running sum give each group's start: ids 0, 0,
    // 2 lead to offsets 0, 2, 2, 3, and body 1 is empty. The highest id, 65535, needs the last of
    // the 65537 entries.
    for (std::uint16_t b : w.body_id) ++offsets[b + 1u];
    for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
    std::vector<std::uint32_t> order(w.size());
    // A separate copy advances while the groups fill, because the loop over bodies still needs the
    // original starts.
    std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
    for (std::size_t i = 0; i < w.size(); ++i)
        order[next[w.body_id[i]]++] = static_cast<std::uint32_t>(i);
    for (std::size_t b = 0; b < 65536; ++b) {
        const std::uint32_t lo = offsets[b], hi = offsets[b + 1];
        if (lo == hi) continue;
        precompress_body(w, std::span<const std::uint32_t>(order.data() + lo, hi - lo));
    }
}

World3DBuildResult build_world_3d_from_scene(const SceneSpec& scene, float min_dx,
                                             std::size_t particle_limit) {
    if (!(std::isfinite(min_dx) && min_dx > 0.0f))
        return {ContinuumWorld3D(1.0f),
                "Scene not built: the particle spacing is not a positive number"};
    const float dx = scene_spacing_3d(scene, min_dx);
    ContinuumWorld3D w(dx);
    const SelfGravitySetting gravity = scene.effective_self_gravity();
    w.self_gravity_on = gravity.on;

    auto refused = [&](const SpawnResult& r) {
        // A refusal returns a fresh empty world, so the bodies placed before it are not handed
        // out.
        return World3DBuildResult{ContinuumWorld3D(dx), "Scene not built: " + lower_first(r.error)};
    };
    for (const TargetSpec& t : scene.targets)
        if (SpawnResult r = spawn_target_3d(w, t, particle_limit); !r.ok()) return refused(r);
    for (const ProjectileSpec& p : scene.projectiles)
        if (SpawnResult r = spawn_projectile_3d(w, p, 0.0f, particle_limit); !r.ok())
            return refused(r);

    if (gravity.on && gravity.g > 0.0f) {
        float m_est = 0;
        for (const TargetSpec& t : scene.targets) m_est += t.estimate_mass();
        m_est = maxf(m_est, 1.0f);
        // The placed mass is known only after spawning, so unlike the on switch the constant is
        // set here.
        float m3 = 0;
        for (float m : w.mass) m3 += m;
        m3 = maxf(m3, 1.0f);
        // The constant is never raised and keeps at least 1.5 % of its value. An estimate of 200
        // against 10000 placed scales it by 0.02. The floors of 1 on both masses prevent a
        // division by zero.
        w.self_gravity_g = gravity.g * minf(1.0f, maxf(m_est / m3, 0.015f));
        if (w.self_gravity_g > 0.0f && w.size() > 0) {
            // The order matters: the scaled constant first, then the accelerations, then the
            // pre-compression that reads them.
            w.update_self_gravity();
            hydrostatic_precompression_3d(w);
            w.gpu_dirty = true;
        }
    } else {
        w.self_gravity_g = 0.0f;
    }

    // One sample at time 0 so every history starts from the staged state.
    w.record_telemetry();
    return {std::move(w), {}};
}

}  // namespace quilm
