// The probe's choice of particle, its state word and its text; see
// probe.hpp.
#include "app/probe.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/text.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

// The nearest particle so far. Lower squared distance wins, then lower
// index, an order that is total, so the pool's reduction tree cannot
// change the answer.
struct Nearest {
    float d2 = std::numeric_limits<float>::infinity();
    // The defaults are the neutral element of `nearer`: {0.4, 7} against them gives {0.4, 7}. An
    // index still at SIZE_MAX after the search means nothing was in reach.
    std::size_t index = SIZE_MAX;
};

// Argument order does not matter: {0.25, 9} and {0.25, 4} give index 4 either way round. NaN
// distances must be filtered out beforehand, as the search below does.
Nearest nearer(const Nearest& x, const Nearest& y) {
    if (x.d2 < y.d2) return x;
    if (y.d2 < x.d2) return y;
    return x.index <= y.index ? x : y;
}

}  // namespace

std::optional<ProbeChoice> choose_probe_particle(const ContinuumWorld& world,
                                                 std::optional<std::size_t> pinned,
                                                 std::optional<glm::vec2> hover_world) {
    const std::size_t count = world.size();
    // Checked before the pointer, so a valid pin wins even with no hover; an index past the count
    // falls through to the search.
    if (pinned && *pinned < count) return ProbeChoice{*pinned, true};
    if (!hover_world || count == 0) return std::nullopt;
    const glm::vec2 q = *hover_world;
    // With dx 0.5 the reach is 1.4 and the limit 1.96; comparing squares saves a root per
    // particle.
    const float reach = 2.8f * world.dx;
    const float limit = reach * reach;
    const Nearest best = pool::map_reduce(
        std::size_t{0}, count, Nearest{},
        [&](std::size_t i) {
            const float ex = world.pos[i].x - q.x, ey = world.pos[i].y - q.y;
            const float d2 = ex * ex + ey * ey;
            // A NaN distance fails the test and so is never nearest.
            return d2 < limit ? Nearest{d2, i} : Nearest{};
        },
        nearer);
    if (best.index == SIZE_MAX) return std::nullopt;
    return ProbeChoice{best.index, false};
}

std::string_view probe_state_word_of(std::uint8_t status, std::uint8_t material, float temperature,
                                     float damage, float plastic_strain) {
    // The order is the rule. Status comes first so that hot detonation gas is not called molten,
    // and temperature comes before damage, so a melted particle with damage 0.9 reads as molten.
    if (status == status_code(ParticleStatus::Ignited)) return "ARMED / BURNING FUZE";
    if (status == status_code(ParticleStatus::Reacted)) return "DETONATION GAS (JWL)";
    if (temperature >= material_props(material).melt_temperature) return "MOLTEN FLUID";
    if (damage >= 0.85f) return "SPALLED FRAGMENT";
    // The bounds differ: 0.85 already counts as a fragment, but exactly 0.15 is not yet cracking
    // and falls through to the strain test.
    if (damage > 0.15f) return "CRACKING";
    if (plastic_strain > 0.015f) return "PLASTIC SOLID";
    return "ELASTIC SOLID";
}

std::string_view probe_state_word(const ContinuumWorld& world, std::size_t i) {
    QUILM_INVARIANT(i < world.size(), "probed particle out of range");
    return probe_state_word_of(world.status[i], world.material[i], world.temperature[i],
                               world.damage[i], world.plastic_strain[i]);
}

std::string probe_text(const ContinuumWorld& world, std::size_t i, bool pinned) {
    QUILM_INVARIANT(i < world.size(), "probed particle out of range");
    const MaterialProps& m = material_props(world.material[i]);
    const glm::vec2 v = world.vel[i];
    // Stored velocities are tenths of a km/s, so 0.5 prints as 5.00.
    const float speed = 10.0f * std::sqrt(v.x * v.x + v.y * v.y);
    // c0 is scaled like the velocity: speed 5 with c0 0.4 gives M1.25. The floor keeps a material
    // with zero sound speed from dividing by zero.
    const float mach = speed / maxf(10.0f * m.c0, 0.05f);
    const float pressure = 100.0f * world.net_pressure[i];
    // Plane strain: the out-of-plane deviator is -(s_xx + s_yy).
    const float sxx = world.s_xx[i], syy = world.s_yy[i], sxy = world.s_xy[i];
    // Half the sum of squares of the three normal deviators, plus the shear once because it
    // appears twice in the tensor. With s_xx 0.02, s_yy -0.01 and no shear, j2 is 0.0003 and
    // sigma_eq is 3 GPa.
    const float j2 = 0.5f * (sxx * sxx + syy * syy + (sxx + syy) * (sxx + syy)) + sxy * sxy;
    const float sigma_eq = 100.0f * std::sqrt(maxf(0.0f, 3.0f * j2));
    const float temperature = world.temperature[i];
    const float melt_pct = 100.0f * temperature / maxf(m.melt_temperature, 50.0f);
    const float rho_ratio = world.rho[i] / maxf(world.rho_ref[i], 1e-4f);
    const float damage_pct = 100.0f * world.damage[i];
    const std::string_view word = probe_state_word(world, i);
    auto d = [](float x) { return static_cast<double>(x); };
    // The names are string views with no promised terminator, so each passes an int length before
    // its pointer. The arguments must stay in step with the format.
    return printf_string(
        "%s #%zu B%u: %.*s [%.*s]\n"
        "Speed: %5.2f km/s (M%4.2f) | P: %+6.2f GPa | σ_eq: %5.2f GPa\n"
        "Temp: %5.0f K (%3.0f%% Tm) | ρ/ρ₀: %.3f | εp: %.3f | Dmg: %3.0f%%",
        pinned ? "[PINNED · I]" : "PROBE (I:Pin)", i, static_cast<unsigned>(world.body_id[i]),
        static_cast<int>(m.short_name.size()), m.short_name.data(), static_cast<int>(word.size()),
        word.data(), d(speed), d(mach), d(pressure), d(sigma_eq), d(temperature), d(melt_pct),
        d(rho_ratio), d(world.plastic_strain[i]), d(damage_pct));
}

ProbePanel probe_panel(float left, float right, float bottom,
                       std::optional<glm::vec2> hud_top_left) {
    ProbePanel p;
    p.min = {left, bottom - 108.0f};
    p.max = {right, bottom - 46.0f};
    p.text_at = {left + 10.0f, bottom - 100.0f};
    constexpr float GAP = 8.0f;
    // Treats the HUD as running right and down from its corner. For left 100, right 635, bottom
    // 800 and a HUD corner at (600, 700), the panel's lower edge moves from 754 to 692, leaving
    // the 8 point gap.
    if (hud_top_left && p.max.x + GAP > hud_top_left->x && p.max.y + GAP > hud_top_left->y) {
        const float lift = p.max.y + GAP - hud_top_left->y;
        // Both corners and the text move by the same lift, so the panel's height and the text's
        // inset are unchanged.
        p.min.y -= lift;
        p.max.y -= lift;
        p.text_at.y -= lift;
    }
    return p;
}

}  // namespace quilm
