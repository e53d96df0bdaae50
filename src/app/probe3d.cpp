// The 3D probe's choice of particle, its state word and its text; see
// probe3d.hpp.
#include "app/probe3d.hpp"

#include <cmath>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"
#include "render/ray_pick3d.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {

float probe_pick_radius_3d(float dx) {
    // The floor takes over below dx 0.75: dx 1 gives 1.6, while dx 0.5 gives 1.2 rather than 0.8,
    // so finely spaced particles stay easy to hit.
    return maxf(1.6f * dx, 1.2f);
}

std::optional<ProbeChoice> choose_probe_particle_3d(const ContinuumWorld3D& world,
                                                    std::optional<std::size_t> pinned,
                                                    std::optional<Ray3D> hover_ray, bool cutaway,
                                                    float cut_z) {
    const std::size_t n = world.size();
    // A valid pin returns before the cutaway is looked at, so a pinned particle goes on being read
    // even when the cut would exclude it from picking.
    if (pinned && *pinned < n) return ProbeChoice{*pinned, true};
    if (!hover_ray || n == 0) return std::nullopt;
    // The cutaway settings go into the pick along with the ray, so the choice can follow what the
    // cut view shows.
    const std::optional<std::size_t> hit = pick_particle_on_ray(
        world, hover_ray->origin, hover_ray->dir, probe_pick_radius_3d(world.dx), cutaway, cut_z);
    if (!hit) return std::nullopt;
    return ProbeChoice{*hit, false};
}

std::string_view probe_state_word_3d(const ContinuumWorld3D& world, std::size_t i) {
    QUILM_INVARIANT(i < world.size(), "probed particle out of range");
    // Only the field lookup is specific to 3D; the thresholds and their order live in
    // probe_state_word_of, so a change there alters both probes.
    return probe_state_word_of(world.status[i], world.material[i], world.temperature[i],
                               world.damage[i], world.plastic_strain[i]);
}

std::string probe_text_3d(const ContinuumWorld3D& world, std::size_t i, bool pinned) {
    QUILM_INVARIANT(i < world.size(), "probed particle out of range");
    const MaterialProps& m = material_props(world.material[i]);
    const glm::vec3 p = world.pos[i];
    const glm::vec3 v = world.vel[i];
    // The same tenfold scale to km/s as in the 2D probe, with the z component included.
    const float speed = 10.0f * std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float mach = speed / maxf(10.0f * m.c0, 0.05f);
    const float pressure = 100.0f * world.net_pressure[i];
    // Already in GPa, so it takes no factor of 100, unlike the pressure above.
    const float sigma_eq = world.von_mises_gpa(i);
    const float temperature = world.temperature[i];
    const float melt_pct = 100.0f * temperature / maxf(m.melt_temperature, 50.0f);
    // The floor keeps a zero reference density from dividing; a density equal to its reference
    // prints as 1.000.
    const float rho_ratio = world.rho[i] / maxf(world.rho_ref[i], 1e-4f);
    const float damage_pct = 100.0f * world.damage[i];
    const std::string_view word = probe_state_word_3d(world, i);
    auto d = [](float x) { return static_cast<double>(x); };
    // The position adds three values straight after the state word, so this argument list is not
    // interchangeable with the 2D one. Each float is widened to double, the type these formats
    // read.
    return printf_string(
        "%s #%zu B%u: %.*s [%.*s] (%+.1f,%+.1f,%+.1f)\n"
        "Speed: %5.2f km/s (M%4.2f) | P: %+6.2f GPa | σ_eq: %5.2f GPa\n"
        "Temp: %5.0f K (%3.0f%% Tm) | ρ/ρ₀: %.3f | εp: %.3f | Dmg: %3.0f%%",
        pinned ? "[3D PIN · I]" : "3D PROBE (I:Pin)", i, static_cast<unsigned>(world.body_id[i]),
        static_cast<int>(m.short_name.size()), m.short_name.data(), static_cast<int>(word.size()),
        word.data(), d(p.x), d(p.y), d(p.z), d(speed), d(mach), d(pressure), d(sigma_eq),
        d(temperature), d(melt_pct), d(rho_ratio), d(world.plastic_strain[i]), d(damage_pct));
}

}  // namespace quilm
