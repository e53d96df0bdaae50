// The 3D integration pass. It composes the same response laws as the 2D
// pass; what is its own is the five-component deviator with the full
// Jaumann rotation, the shear and principal-stress estimates taken from the
// von Mises stress (a 3D particle has no privileged plane), and the
// neighbour-count thresholds of a 3D neighbourhood. The pass is a
// map-reduce whose leaves write disjoint ranges and whose integer counts add
// up the same on any number of workers. The arrays are reached through raw
// pointers gathered once: byte stores (status) may alias anything, and
// through std::vector they would make the compiler reload every array base
// after each of them.
#include "sim/integrate3d.hpp"

#include <algorithm>
#include <cmath>

#include "common/invariant.hpp"
#include "common/pool.hpp"

namespace quilm {
namespace {

struct Arrays3D {
    glm::vec3* pos;
    glm::vec3* vel;
    glm::vec3* acc;
    glm::vec3* xsph;
    const float* rho_ref;
    float* rho;
    float* s_xx;
    float* s_yy;
    float* s_xy;
    float* s_xz;
    float* s_yz;
    const float* pressure;
    float* net_pressure;
    float* energy;
    float* temperature;
    float* plastic_strain;
    float* damage;
    float* contact_load;
    const std::uint8_t* material;
    std::uint8_t* status;
    float* ignition_timer;
    float* reaction_age;
    const StepOut3D* step_out;
};

struct StepScalars {
    MotionLimits motion;
    std::uint64_t step_count;
    float dx;
};

constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

// The deviator by its five independent components; s_zz = -(xx + yy).
struct Deviator {
    float xx = 0.0f, yy = 0.0f, xy = 0.0f, xz = 0.0f, yz = 0.0f;
};

float von_mises_of(const Deviator& s) {
    const float zz = s.xx + s.yy;  // magnitude of s_zz; only its square enters
    return std::sqrt(maxf(0.0f, 3.0f * (s.xy * s.xy + s.xz * s.xz + s.yz * s.yz +
                                        0.5f * (s.xx * s.xx + s.yy * s.yy + zz * zz))));
}

// A particle inside a 3D body interacts with 28 or more neighbours and is
// shielded; exposure grows by 0.22 per missing one, up to 6.
float radiation_exposure(std::uint16_t n) {
    return clampf(0.22f * (28.0f - static_cast<float>(n)), 0.0f, 6.0f);
}

StatusCounts integrate_particle(const Arrays3D& a, std::size_t i, const StepScalars& k) {
    const StepOut3D& rec = a.step_out[i];
    const ResponseRow& r = RESPONSE_TABLE[a.material[i]];
    const NeighborRules& nr = NEIGHBOR_RULES_3D;
    const float dt = k.motion.dt;
    const float rho_ref = a.rho_ref[i];
    const float p = a.pressure[i];
    const std::uint16_t n = rec.neighbor_count;
    // The force pass yields finite rates; one that is not is ignored, so a
    // broken neighbourhood cannot poison the particle's state.
    const float c_new = finite_or_zero(rec.contact_load);
    const float t_in = a.temperature[i];
    const bool reacted_in = a.status[i] == REACTED;
    const bool molten = t_in >= r.melt_temperature;
    float d = unit_interval(a.damage[i]);

    a.acc[i] = rec.acc;
    a.xsph[i] = rec.xsph;
    // An acceleration that is not a number is ignored everywhere, the arming
    // of a delay fuze included.
    const glm::vec3 av = all_finite(rec.acc) ? rec.acc : glm::vec3(0.0f);

    a.contact_load[i] = 0.35f * c_new + 0.65f * a.contact_load[i];

    const float rho = update_density(nr, a.rho[i], rho_ref, finite_or_zero(rec.drho_dt), dt,
                                     reacted_in, a.reaction_age[i], n, d, molten, c_new);
    a.rho[i] = rho;

    // Only the stress update and damage growth read the softening, and
    // neither runs on detonation products, so they skip its power.
    const float soft = reacted_in ? 1.0f : thermal_softening(softening_theta(t_in, r), r.jc_m);

    Deviator s;
    float sigma = 0.0f, q = 0.0f;
    float plastic = a.plastic_strain[i];
    if (!molten && !reacted_in) {
        float l[9];
#pragma GCC unroll 9
        for (int e = 0; e < 9; ++e)
            l[e] = clampf(finite_or_zero(rec.velocity_gradient[e]), -4.5f, 4.5f);
        const float t = (l[0] + l[4] + l[8]) * 0.3333333f;
        const float dxx = l[0] - t;
        const float dyy = l[4] - t;
        const float dzz = l[8] - t;
        const float w01 = (l[1] - l[3]) * 0.5f;
        const float w02 = (l[2] - l[6]) * 0.5f;
        const float w12 = (l[5] - l[7]) * 0.5f;
        const float d01 = (l[1] + l[3]) * 0.5f;
        const float d02 = (l[2] + l[6]) * 0.5f;
        const float d12 = (l[5] + l[7]) * 0.5f;
        const float g = effective_shear_modulus(r, d, soft);

        // Jaumann rate 2G D' + W s - s W, every right-hand side with the
        // stresses before this step, so the rotation is objective.
        const float oxx = a.s_xx[i], oyy = a.s_yy[i], oxy = a.s_xy[i], oxz = a.s_xz[i],
                    oyz = a.s_yz[i];
        const float ozz = -(oxx + oyy);
        s.xx = oxx + dt * (2.0f * g * dxx + 2.0f * (w01 * oxy + w02 * oxz));
        s.yy = oyy + dt * (2.0f * g * dyy + 2.0f * (w12 * oyz - w01 * oxy));
        s.xy = oxy + dt * (2.0f * g * d01 + w01 * (oyy - oxx) + w02 * oyz + w12 * oxz);
        s.xz = oxz + dt * (2.0f * g * d02 + w01 * oyz + w02 * (ozz - oxx) - w12 * oxy);
        s.yz = oyz + dt * (2.0f * g * d12 + w12 * (ozz - oyy) - w01 * oxz - w02 * oxy);

        const float strain_rate = equivalent_strain_rate(
            dxx * dxx + dyy * dyy + dzz * dzz + 2.0f * (d01 * d01 + d02 * d02 + d12 * d12));
        sigma = von_mises_of(s);
        if (std::isfinite(sigma)) {
            const PlasticReturn ret =
                radial_return(r, sigma, p, d, plastic, strain_rate, soft, g, rho);
            s.xx *= ret.scale;
            s.yy *= ret.scale;
            s.xy *= ret.scale;
            s.xz *= ret.scale;
            s.yz *= ret.scale;
            plastic += ret.plastic_strain_increment;
            q = ret.heat;
            sigma = ret.von_mises;
        } else {
            // A deviator that is no longer a number carries nothing.
            s = Deviator{};
            sigma = 0.0f;
        }
    }

    // Without a privileged plane the shear and the largest principal stress
    // are estimated from the von Mises stress: sigma / sqrt(3) is the shear
    // of pure shear, 2/3 sigma the largest deviatoric principal value of
    // uniaxial stress.
    const float shear = 0.57735026f * sigma;
    if (reacted_in) {
        d = 1.0f;
    } else {
        const DamageDrive drive{-p, 0.6666667f * sigma - p, shear, sigma, !(p < 0.0f)};
        d = grow_damage(r, d, p, plastic, rho_ref, soft, drive, dt);
    }

    ReactionState rs{a.status[i], a.ignition_timer[i], a.reaction_age[i], d, a.energy[i], t_in, q};
    const bool armed = delay_fuze_armed(r, k.step_count, length_sq(av));
    const float eff = maxf(p, 0.0f) + 0.5f * shear;
    if (run_reaction(r, rs, finite_or_zero(rec.ignition_delay), eff, armed, c_new, dt, k.dx)) {
        s = Deviator{};
    }
    const bool reacted = rs.status == REACTED;
    d = rs.damage;
    q = rs.heat;

    if (!all_finite(rec.acc)) a.acc[i] = av;
    glm::vec3 xv = rec.xsph;
    if (!all_finite(xv)) {
        xv = glm::vec3(0.0f);
        a.xsph[i] = xv;
    }
    glm::vec3 v = a.vel[i];
    if (!all_finite(v)) v = glm::vec3(0.0f);
    v = kick_velocity(v, av, k.motion);
    if (k.motion.first_step) {
        const glm::vec3 at = a.pos[i];
        if (all_finite(at)) a.pos[i] = at + first_step_drift(v, xv, k.motion);
    }
    a.vel[i] = v;

    float t = rs.temperature;
    float rad = 0.0f;
    if (n < 28 && !reacted && t > 700.0f) rad = radiative_loss(t, radiation_exposure(n), dt);

    if (!reacted) d = heal_damage(r, d, t, c_new, n >= nr.heal_from, dt);

    const bool decaying_gas = reacted && n < nr.gas_decay_below && rs.reaction_age > 5.0f;
    const HeatUpdate heat =
        update_heat(r, rs.energy, t, finite_or_zero(rec.de_dt), q, rad, decaying_gas, dt);
    t = heat.temperature;

    a.s_xx[i] = s.xx;
    a.s_yy[i] = s.yy;
    a.s_xy[i] = s.xy;
    a.s_xz[i] = s.xz;
    a.s_yz[i] = s.yz;
    a.plastic_strain[i] = plastic;
    a.damage[i] = d;
    a.status[i] = rs.status;
    a.ignition_timer[i] = rs.ignition_timer;
    a.reaction_age[i] = rs.reaction_age;
    a.energy[i] = heat.energy;
    a.temperature[i] = t;
    // The deviator's mean is zero in 3D, so the displayed pressure is the
    // pressure itself.
    a.net_pressure[i] = p;

    return particle_counts(t, r.melt_temperature, reacted, d);
}

}  // namespace

StatusCounts integrate_3d(ContinuumWorld3D& w, float dt, float dx, std::uint64_t step_count) {
    const std::size_t n = w.size();
    check_integration_inputs(w);

    const Arrays3D a{w.pos.data(),
                     w.vel.data(),
                     w.acc.data(),
                     w.xsph.data(),
                     w.rho_ref.data(),
                     w.rho.data(),
                     w.s_xx.data(),
                     w.s_yy.data(),
                     w.s_xy.data(),
                     w.s_xz.data(),
                     w.s_yz.data(),
                     w.pressure.data(),
                     w.net_pressure.data(),
                     w.energy.data(),
                     w.temperature.data(),
                     w.plastic_strain.data(),
                     w.damage.data(),
                     w.contact_load.data(),
                     w.material.data(),
                     w.status.data(),
                     w.ignition_timer.data(),
                     w.reaction_age.data(),
                     w.step_out.data()};
    const StepScalars k{motion_limits(dt, dx, step_count), step_count, dx};
    // Leaves of 512: a 20k world then gives 8 workers five leaves each, so
    // the costly particles of an impact zone spread over several of them.
    // The counts are integers, so the leaf size changes no result.
    return pool::map_reduce(
        0, n, StatusCounts{}, [&](std::size_t i) { return integrate_particle(a, i, k); },
        [](StatusCounts x, StatusCounts y) { return x + y; }, 512);
}

}  // namespace quilm
