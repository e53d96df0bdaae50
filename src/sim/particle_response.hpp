// The response laws of one particle that both integration passes apply:
// thermal softening, Johnson-Cook yield with radial return, damage growth,
// the explosive and thermite reaction machines, density relaxation,
// radiative loss, healing, energy and temperature, and the length limits of
// the kick and drift. Each law is a small function of one particle's values
// so the 2D pass, the 3D pass and the tests compose the same arithmetic in
// the same order; only what differs between the dimensions (stress
// components, neighbour thresholds, the shear measures) stays with the pass.
// The per-material constants are derived once into RESPONSE_TABLE so the hot
// loop reads one row instead of re-deriving moduli and flags per particle.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "common/invariant.hpp"
#include "common/numeric.hpp"
#include "common/vecmath.hpp"
#include "sim/front_schedule.hpp"
#include "sim/materials.hpp"
#include "sim/particles.hpp"

namespace quilm {

enum class ReactionKind : std::uint8_t { Inert, Explosive, Thermite };

// What the integration needs of one material, derived from its row once.
struct ResponseRow {
    float rho0;
    float c0_sq;
    float shear_modulus;  // undamaged, unsoftened
    float yield_strength;
    float harden;
    float spall_strength;
    float failure_strain;
    float dp_slope;
    float melt_temperature;
    float softening_span;  // max(Tm - 293, 50)
    float heal_low;        // healing acts strictly between these temperatures
    float heal_high;
    float cv_floor;  // max(cv, 1e-7): every heat-to-temperature division
    float chem_energy;
    float init_pressure;
    float reaction_delay;
    float jc_m;
    float jc_c;
    ReactionKind reaction;
    bool ductile;
    bool delay_fuze;
    float front_settle;  // front_settle_time per cm of spacing
    bool front_relay;    // fronts are scheduled through the charge (front_schedule.hpp)
};

constexpr ResponseRow make_response_row(std::uint32_t id) {
    const MaterialProps& m = MATERIALS[id];
    ResponseRow r{};
    r.rho0 = m.rho0;
    r.c0_sq = m.c0 * m.c0;
    r.shear_modulus = shear_modulus(m);
    r.yield_strength = m.yield_strength;
    r.harden = m.harden;
    r.spall_strength = m.spall_strength;
    r.failure_strain = m.failure_strain;
    r.dp_slope = m.dp_slope;
    r.melt_temperature = m.melt_temperature;
    r.softening_span = maxf(m.melt_temperature - 293.0f, 50.0f);
    r.heal_low = maxf(0.55f * m.melt_temperature, 450.0f);
    r.heal_high = 0.9f * m.melt_temperature;
    r.cv_floor = maxf(m.cv, 0.0000001f);
    r.chem_energy = m.chem_energy;
    r.init_pressure = m.init_pressure;
    r.reaction_delay = m.reaction_delay;
    r.jc_m = jc_thermal_m(id);
    r.jc_c = JC_RATE_C[id];
    r.reaction = m.detonable        ? ReactionKind::Explosive
                 : id == mat::THERM ? ReactionKind::Thermite
                                    : ReactionKind::Inert;
    r.ductile = is_ductile(m);
    r.delay_fuze = id == mat::DFUZE;
    r.front_settle = front_settle_time(1.0f, m.det_velocity);
    r.front_relay = relays_front(m, id);
    return r;
}

constexpr std::array<ResponseRow, MATERIAL_COUNT> make_response_table() {
    std::array<ResponseRow, MATERIAL_COUNT> t{};
    for (std::uint32_t id = 0; id < MATERIAL_COUNT; ++id) t[id] = make_response_row(id);
    return t;
}

inline constexpr std::array<ResponseRow, MATERIAL_COUNT> RESPONSE_TABLE = make_response_table();

// ---- small numeric guards --------------------------------------------------

inline float finite_or_zero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

// x within [0, 1]; NaN gives 0.
inline float unit_interval(float x) {
    return minf(maxf(x, 0.0f), 1.0f);
}

// ---- strength ---------------------------------------------------------------

// Distance from room temperature towards melting, held below 1.
inline float softening_theta(float t, const ResponseRow& r) {
    return clampf((t - 293.0f) / r.softening_span, 0.0f, 0.999f);
}

// Johnson-Cook thermal factor 1 - theta^m. A NaN theta leaves full strength.
inline float thermal_softening(float theta, float m) {
    return theta > 0.0001f ? 1.0f - std::pow(theta, m) : 1.0f;
}

// Equivalent strain rate per second from the sum of squared deviatoric
// strain-rate entries (per microsecond).
inline float equivalent_strain_rate(float sum_sq) {
    return 1000000.0f * std::sqrt(maxf(0.0f, 0.6666667f * sum_sq));
}

// Johnson-Cook rate term C ln(rate); rates below 1/s add nothing, and
// ln(1) = 0 exactly, so the logarithm is skipped there.
inline float rate_term(float jc_c, float strain_rate_per_s) {
    return strain_rate_per_s > 1.0f ? jc_c * std::log(strain_rate_per_s) : 0.0f;
}

inline float hardening_term(float plastic_strain) {
    return plastic_strain > 0.000001f ? std::pow(plastic_strain, 0.48f) : 0.0f;
}

// Shear modulus of damaged, softened matter.
inline float effective_shear_modulus(const ResponseRow& r, float d, float soft) {
    return r.shear_modulus * (1.0f - 0.85f * d) * soft;
}

// Yield stress: pressure hardening plus strain hardening, both weakened by
// damage, raised by the strain rate and lowered by heat.
inline float yield_stress(const ResponseRow& r, float p, float d, float h, float rate, float soft) {
    return ((1.0f - 0.35f * d) * maxf(p, 0.0f) * r.dp_slope +
            (1.0f - 0.85f * d) * (1.0f + r.harden * h) * r.yield_strength) *
           (1.0f + rate) * soft;
}

struct PlasticReturn {
    float scale = 1.0f;  // factor on every deviatoric component
    float plastic_strain_increment = 0.0f;
    float heat = 0.0f;  // specific energy of plastic work
    float von_mises = 0.0f;
};

// The flow part of radial_return, for a trial stress above the static
// yield stress. Out of line: most matter is elastic in a step, and the
// elastic test then inlines into the passes without the power, the
// logarithm and the divisions.
[[gnu::noinline]] inline PlasticReturn plastic_flow(const ResponseRow& r, float sigma, float p,
                                                    float d, float plastic_strain,
                                                    float strain_rate_per_s, float soft, float g,
                                                    float rho) {
    PlasticReturn out;
    out.von_mises = sigma;
    const float y = yield_stress(r, p, d, hardening_term(plastic_strain),
                                 rate_term(r.jc_c, strain_rate_per_s), soft);
    if (!(sigma > y)) return out;
    out.scale = y / sigma;
    out.plastic_strain_increment = (sigma - y) / (3.0f * maxf(g, 0.005f));
    out.heat = 0.9f * y * out.plastic_strain_increment / maxf(rho, 0.1f);
    out.von_mises = y;
    return out;
}

// Radial return of a trial deviator of von Mises stress `sigma` onto the
// yield surface. rho is the density after this step's update.
inline PlasticReturn radial_return(const ResponseRow& r, float sigma, float p, float d,
                                   float plastic_strain, float strain_rate_per_s, float soft,
                                   float g, float rho) {
    PlasticReturn out;
    out.von_mises = sigma;
    if (!(sigma > 0.0000001f)) return out;
    // Hardening and rate only raise the flow stress, so matter below the
    // static yield stress is elastic without the power and the logarithm.
    if (!(sigma > yield_stress(r, p, d, 0.0f, 0.0f, soft))) return out;
    return plastic_flow(r, sigma, p, d, plastic_strain, strain_rate_per_s, soft, g, rho);
}

// ---- damage -----------------------------------------------------------------

// The stress measures damage growth reads; each dimension forms its own.
struct DamageDrive {
    float mean_tension;  // positive in tension
    float sigma1;        // largest principal stress
    float shear;         // shear measure of the shear band
    float von_mises;     // after the stress update
    bool compressed;     // selects the ductile compression branch
    float withheld;      // tension the spall floor withheld (withheld_tension), >= 0
};

// Spall damage per microsecond per unit of relative overstress, in brittle
// and in ductile matter. The tension that breaks a plate builds where two
// release waves cross, and both arrive spread over a microsecond and more
// (their heads outrun their tails, and the shock that made them is itself
// a few spacings wide), so matter passes its strength gradually rather
// than at once. Damage past 0.45 then lets the stretched matter relax
// towards its reference density within a few tenths of a microsecond,
// which takes the demanded tension with it. At 1.8 and 1.65 armour steel
// pulled to one and a half times its strength across the middle of a
// struck plate stalled at two thirds damage everywhere and no band broke;
// at twice those rates it breaks within the crossing, while matter barely
// over its strength (a plate struck at about its spall stress) still
// stalls near 0.5 once relaxation sets in, so it does not break.
inline constexpr float BRITTLE_SPALL_RATE = 3.6f;
inline constexpr float DUCTILE_SPALL_RATE = 3.3f;

// How far the pressure a particle's state asks for (pressure_demand) lies
// below the pressure the equation of state let it carry: the tension the
// spall floor withheld, 0 where the floor does not act or the demand is not
// a number. Spall grows from the demand, not from the floored pressure: the
// floor sits at the spall strength, so a floored mean tension alone never
// passes the spall threshold, and damage would only creep where the
// deviator lifts the principal stress over it, stalling as the floor
// relaxes with the damage. Matter stretched past its strength keeps being
// asked for that tension, so it breaks where and when it is overstressed.
inline float withheld_tension(float p, float demand) {
    return demand < p ? p - demand : 0.0f;
}

// Shear failure of ductile matter strained past the least failure strain
// (kr the floored bulk stiffness, pp the positive pressure). Out of line,
// as most particles never reach it and the exponential weighs on the
// passes' inlined damage test.
[[gnu::noinline]] inline float ductile_shear_failure(const ResponseRow& r, float d, float p,
                                                     float plastic_strain, float kr, float pp,
                                                     const DamageDrive& x, float dt) {
    const float band = (p > 0.18f && x.shear > 1.35f * r.yield_strength)
                           ? clampf((p - 0.18f) / 0.3f, 0.0f, 1.0f)
                           : 0.0f;
    float f;
    if (x.compressed) {
        f = maxf(minf(4.5f * pp / kr + 1.5f, 3.0f) * (1.0f - 0.65f * band), 0.55f);
    } else {
        const float ref = maxf(x.von_mises, maxf(r.yield_strength, 0.005f));
        f = maxf(0.62f * std::exp(-1.3f * x.mean_tension / ref) + 0.38f, 0.35f);
    }
    const float ef = f * r.failure_strain;
    if (plastic_strain > ef)
        d = unit_interval(d + (2.8f + 4.2f * band) * dt * (plastic_strain - ef) / maxf(ef, 0.05f));
    return d;
}

// Damage after spall and shear failure in this step; stays within [0, 1].
inline float grow_damage(const ResponseRow& r, float d, float p, float plastic_strain,
                         float rho_ref, float soft, const DamageDrive& x, float dt) {
    const float s = maxf(soft * r.spall_strength, 0.0001f);
    const float kr = maxf(rho_ref * r.c0_sq, 0.05f);
    const float pp = maxf(p, 0.0f);
    // Spall reads the stress the matter is asked to carry: the floor's
    // share is added back to the mean and the principal tension.
    const float spall_mean = x.mean_tension + x.withheld;
    const float spall_sigma1 = x.sigma1 + x.withheld;
    if (!r.ductile) {
        if (spall_mean > 0.15f * s && spall_sigma1 > s)
            d = unit_interval(d + BRITTLE_SPALL_RATE * dt * (spall_sigma1 - s) / s);
        const float ef = (3.2f * pp / kr + 1.0f) * r.failure_strain;
        if (plastic_strain > ef)
            d = unit_interval(d + 1.2f * dt * (plastic_strain - ef) / maxf(ef, 0.005f));
        return d;
    }
    if (spall_mean > 0.25f * s && spall_sigma1 > s)
        d = unit_interval(d + DUCTILE_SPALL_RATE * dt * (spall_sigma1 - s) / s);
    // The failure-strain factor never falls below 0.35, so smaller plastic
    // strains cannot fail and skip the exponential.
    if (!(plastic_strain > 0.35f * r.failure_strain)) return d;
    return ductile_shear_failure(r, d, p, plastic_strain, kr, pp, x, dt);
}

// Damage after healing: warm, quiet, well-surrounded matter knits back,
// but never below 0.2 and never outside the temperature window.
inline float heal_damage(const ResponseRow& r, float d, float t, float c_new, bool surrounded,
                         float dt) {
    if (d > 0.35f && r.heal_low < t && t < r.heal_high && c_new < 0.02f && surrounded)
        return maxf(d - 0.035f * dt, 0.2f);
    return d;
}

// ---- reactions ----------------------------------------------------------------

// The reaction-related state of one particle, updated in place.
struct ReactionState {
    std::uint8_t status;
    float ignition_timer;
    float reaction_age;
    float damage;
    float energy;
    float temperature;
    float heat;  // gains the thermite burn
};

inline constexpr float DFUZE_ARMING_ACC_SQ = 0.0018f * 0.0018f;

// A delay fuze arms once the step count reaches 7 and it feels an
// acceleration of at least 0.0018 cm/us^2.
inline bool delay_fuze_armed(const ResponseRow& r, std::uint64_t step_count, float acc_sq) {
    return r.delay_fuze && step_count >= 7 && acc_sq >= DFUZE_ARMING_ACC_SQ;
}

// Runs the material's reaction machine for one step. `delay` is the force
// pass's ignition delay: positive when a front or a fuze ignites the
// particle, negative when it stays intact but its own charge schedules the
// front -delay us ahead, 0 for neither. `eff` is the ignition stress,
// `c_new` this step's contact load, dx the particle spacing. Returns true
// when the particle detonated now; the caller then clears its deviatoric
// stress.
inline bool run_reaction(const ResponseRow& r, ReactionState& s, float delay, float eff, bool armed,
                         float c_new, float dt, float dx) {
    constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);
    constexpr std::uint8_t IGNITED = status_code(ParticleStatus::Ignited);
    constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);
    constexpr std::uint8_t BURNT_OUT = status_code(ParticleStatus::BurntOut);

    if (r.reaction == ReactionKind::Thermite) {
        if (s.status == INTACT && (c_new >= 0.045f || s.temperature >= 1150.0f)) {
            s.status = IGNITED;
            s.reaction_age = 0.0f;
        }
        if (s.status == IGNITED) {
            // The burn is cut at 8 us of age, so the total release is
            // chem_energy whatever the step length.
            const float b = minf(dt, maxf(8.0f - s.reaction_age, 0.0f));
            s.reaction_age += dt;
            s.heat += 0.125f * r.chem_energy * b;
            if (s.reaction_age >= 8.0f) s.status = BURNT_OUT;
        }
        return false;
    }
    if (r.reaction != ReactionKind::Explosive) return false;

    if (s.status == REACTED) {
        s.reaction_age += dt;
        return false;
    }
    if (s.status == INTACT) {
        // An intact explosive holds its front's schedule in its timer; once
        // settled, the front's own shock does not light it ahead of time.
        const float settle = r.front_settle * dx;
        const bool settled = r.front_relay && front_settled(s.ignition_timer, settle);
        if (delay > 0.0f) {
            s.status = IGNITED;
            s.ignition_timer = r.delay_fuze ? maxf(r.reaction_delay, delay) : delay;
        } else if (!settled && ((armed && eff >= 0.00025f) || eff >= r.init_pressure ||
                                s.temperature >= r.melt_temperature)) {
            s.status = IGNITED;
            s.ignition_timer = r.reaction_delay;
        } else {
            if (r.front_relay) {
                s.ignition_timer = advance_front_schedule(s.ignition_timer,
                                                          delay < 0.0f ? -delay : 0.0f, settle, dt);
            }
            return false;
        }
    } else if (s.status == IGNITED) {
        // A passing front shortens an ordinary fuse, never a delay fuze.
        if (delay > 0.0f && !r.delay_fuze && delay < s.ignition_timer) s.ignition_timer = delay;
    } else {
        return false;
    }
    s.ignition_timer -= dt;
    if (!(s.ignition_timer <= 0.0f)) return false;
    s.status = REACTED;
    s.reaction_age = 0.0f;
    s.damage = 1.0f;
    s.energy += r.chem_energy;
    s.temperature = minf(maxf(s.temperature + r.chem_energy / r.cv_floor, 2600.0f), 5200.0f);
    return true;
}

// ---- density, heat ------------------------------------------------------------

// Neighbour-count thresholds: a 3D particle has far more neighbours, so the
// rules that detect isolated or surrounded matter use other counts there.
struct NeighborRules {
    std::uint16_t gas_expansion_below;  // free expansion of isolated gas
    std::uint16_t relax_below;          // density relaxation of sparse matter
    std::uint16_t dense_relax_below;    // relaxation of over-dense matter
    std::uint16_t gas_decay_below;      // energy decay of isolated gas
    std::uint16_t heal_from;            // healing needs this many neighbours
};

inline constexpr NeighborRules NEIGHBOR_RULES_2D{4, 2, 4, 4, 4};
inline constexpr NeighborRules NEIGHBOR_RULES_3D{15, 6, 14, 14, 16};

// Density after this step's increment and relaxation, within fixed
// multiples of rho_ref (a NaN density gives way to the lower bound).
inline float update_density(const NeighborRules& nr, float rho, float rho_ref, float drho_dt,
                            float dt, bool reacted, float reaction_age, std::uint16_t n, float d,
                            bool molten, float c_new) {
    const float lo = reacted ? -0.14f : -0.1f;
    float r = rho + clampf(drho_dt * dt, lo * rho_ref, 0.14f * rho_ref);
    float lower, upper;
    if (reacted) {
        if (n < nr.gas_expansion_below && reaction_age > 4.5f && r > 0.08f * rho_ref)
            r = r - minf(0.18f * dt, 0.16f) * (r - 0.08f * rho_ref);
        lower = 0.05f * rho_ref;
        upper = 2.2f * rho_ref;
    } else {
        if (d > 0.45f || n < nr.relax_below || molten) {
            if (r < rho_ref) {
                r = r + (rho_ref - r) * minf(dt / 0.3f, 0.25f);
            } else if (r > rho_ref && (n < nr.dense_relax_below || (c_new < 0.03f && d > 0.7f))) {
                r = r + (rho_ref - r) * minf(dt / 0.4f, 0.22f);
            }
        }
        lower = 0.85f * rho_ref;
        upper = 1.72f * rho_ref;
    }
    return minf(maxf(r, lower), upper);
}

// Radiated specific energy of a hot surface particle in this step.
inline float radiative_loss(float t, float exposure, float dt) {
    const float x = minf(t, 8000.0f) * 0.001f;
    const float x2 = x * x;
    return x2 * x2 * exposure * 0.000016f * dt;
}

struct HeatUpdate {
    float energy;
    float temperature;
};

// The lowest specific energy a particle can hold. Matter holds none below
// zero. Detonation products may, for two reasons, and a floor at zero would
// hand them for nothing the work they still do (a free charge gained a
// tenth of its energy, and more on finer lattices; charges against a plate
// a third and more):
// - their pressure law carries a cold part that does not depend on the
//   energy, and for every explosive of the table it holds, at the charge's
//   own density, a little more energy than the detonation released; doing
//   that work as they expand, the products end a little below zero;
// - the products pay for the push beyond their bare pressure and for the
//   kick work of the matter they drive (pair_rules.hpp), and that lands on
//   the few products that touch it: against a plate they came to owe up to
//   three times their charge's energy.
// Their pressure never falls below zero, so a debt only silences them. The
// bound keeps the number finite; it lies far beyond any debt measured.
inline constexpr float PRODUCTS_DEBT_LIMIT = 16.0f;  // times the charge's energy
inline float energy_floor(const ResponseRow& r, bool reacted) {
    return reacted ? -PRODUCTS_DEBT_LIMIT * r.chem_energy : 0.0f;
}

// Energy and temperature after the rates, the plastic and burn heat q and
// the radiated loss, never below `floor_e` (energy_floor). Warm matter
// never drops below room temperature, cold ice not below 50 K, nothing
// exceeds 24000 K; a non-finite gain is ignored. Isolated products lose a
// share of what energy they hold, never of what they owe.
inline HeatUpdate update_heat(const ResponseRow& r, float e0, float t, float de_dt, float q,
                              float rad, bool decaying_gas, float dt, float floor_e) {
    float e1 = e0 + de_dt * dt + q;
    if (!std::isfinite(e1)) e1 = e0;
    e1 = maxf(floor_e, e1);
    if (decaying_gas && e1 > 0.0f) e1 = e1 * maxf(1.0f - 0.08f * dt, 0.9f);
    const float floor_t = t >= 293.0f ? 293.0f : 50.0f;
    HeatUpdate out;
    out.energy = maxf(e1 - rad, floor_e);
    out.temperature = minf(maxf(floor_t, t + (e1 - e0 - rad) / r.cv_floor), 24000.0f);
    return out;
}

// ---- kick and drift -------------------------------------------------------------

// limit_length with its common case, a vector already within the limit,
// decided inline: the passes cap several vectors per particle and hardly
// ever scale one. The test is limit_length's own, so the result is too.
template <class V>
inline V capped_length(V v, float limit) {
    return length_sq(v) > limit * limit ? limit_length(v, limit) : v;
}

// The length limits of this step's kick and of the first step's drift.
struct MotionLimits {
    float dt;
    float kick_limit;   // cm/us per kick
    float drift_limit;  // cm per step, first step only
    bool first_step;
};

// The only division by dt of the pass is floored, so a zero step cannot
// turn the kick limit into infinity.
inline MotionLimits motion_limits(float dt, float dx, std::uint64_t step_count) {
    const bool first = step_count == 0;
    return {dt, (first ? 0.6f : 0.45f) * dx / maxf(dt, 0.0001f), 0.65f * dx, first};
}

// Velocity after this pass's kick: the whole kick on the first step, which
// has no predictor before it, and the second half on every later one. The
// kick and the resulting speed (at most 15 cm/us) are both limited.
template <class V>
V kick_velocity(V vel, V acc, const MotionLimits& k) {
    const V dv = k.first_step ? acc * k.dt : acc * k.dt / 2.0f;
    return capped_length(vel + capped_length(dv, k.kick_limit), 15.0f);
}

// Displacement of the first step, with the smoothing velocity held to 3
// cm/us and the whole move to the drift limit.
template <class V>
V first_step_drift(V vel, V xsph, const MotionLimits& k) {
    return capped_length(k.dt * (vel + capped_length(xsph, 3.0f)), k.drift_limit);
}

// How one particle counts after its update: molten whatever its status;
// products as reacted, never as fractured.
inline StatusCounts particle_counts(float t, float melt_temperature, bool reacted, float damage) {
    StatusCounts c;
    c.melted = t >= melt_temperature ? 1 : 0;
    c.reacted = reacted ? 1 : 0;
    c.fractured = !reacted && damage >= FRACTURE_DAMAGE ? 1 : 0;
    return c;
}

// Whether every id of material[0, n) names a table row. The passes that
// index the table by particle check this first on one thread, so the scan
// takes the largest id sixteen at a time instead of testing and branching
// byte by byte.
inline bool materials_in_table(const std::uint8_t* material, std::size_t n) {
    std::size_t i = 0;
    std::uint8_t hi = 0;
#if defined(__SSE2__)
    __m128i top = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        top = _mm_max_epu8(top, _mm_loadu_si128(reinterpret_cast<const __m128i*>(material + i)));
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), top);
    for (std::uint8_t x : lanes) hi = x > hi ? x : hi;
#endif
    for (; i < n; ++i) hi = material[i] > hi ? material[i] : hi;
    return hi < MATERIAL_COUNT;
}

// The integration passes index every array by particle and every material
// row by id; a violation of either ends the program before the loop.
template <class World>
void check_integration_inputs(World& w) {
    const std::size_t n = w.size();
    bool equal_lengths = w.step_out.size() == n;
    w.for_each_particle_array([&](const auto& v) { equal_lengths &= v.size() == n; });
    QUILM_INVARIANT(equal_lengths, "integration arrays differ in length");
    QUILM_INVARIANT(materials_in_table(w.material.data(), w.material.size()),
                    "particle material outside the table");
}

}  // namespace quilm
