#version 460
// The 2D integration and spin passes (sim/integrate2d.cpp,
// sim/step2d.cpp): each particle applies its force-pass record to its own
// state (contact load, density, stress with plasticity, damage, reactions,
// velocity, heat), then relaxes its spin. The pressure of the equation-of-
// state stage, the mass, the reference density and the self-gravity stay.
#include "layout.glsl"
#include "numeric.glsl"
#include "eos.glsl"
#include "response.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

const float MAX_SPIN = 3.5;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    Particle a = particles[i];
    uint o = i * STEP_OUT_ROWS;
    vec4 rec0 = step_rows[o];       // acc, xsph
    vec4 rec1 = step_rows[o + 1u];  // drho_dt, de_dt, contact load, ignition delay
    vec4 rec2 = step_rows[o + 2u];  // velocity gradient
    vec4 rec3 = step_rows[o + 3u];  // neighbour count, torque
    Response r = response_of(a.id.x);
    const float dt = pc.dt;
    const float dx = pc.dx;
    const bool first_step = pc.step_index == 0u;
    const float rho_ref = a.r2.y;
    const float p = a.r3.w;
    // The count is a whole number of pairs; a broken one counts as none.
    const uint n = rec3.x >= 1.0 && rec3.x < 65535.0 ? uint(rec3.x) : (rec3.x >= 65535.0 ? 65535u : 0u);
    const float c_new = finite_or_zero(rec1.z);
    const float t_in = a.r2.w;
    const bool reacted_in = a.id.z == STATUS_REACTED;
    const bool molten = t_in >= r.melt_temperature;
    float d = unit_interval(a.r4.y);

    const vec2 acc = rec0.xy;
    vec2 acc_out = acc;
    vec2 xsph_out = rec0.zw;

    float contact_load = 0.35 * c_new + 0.65 * a.r5.z;

    // The tension the equation of state was asked for, from the density
    // and energy it read (before this step's update).
    float withheld = reacted_in ? 0.0 : withheld_tension(a.id.x, p, a.r2.x, rho_ref, a.r2.z);
    float rho = update_density(NEIGHBOR_RULES_2D, a.r2.x, rho_ref, finite_or_zero(rec1.x), dt,
                               reacted_in, a.r5.y, n, d, molten, c_new);

    float soft = thermal_softening(softening_theta(t_in, r), r.jc_m);

    float sxx = 0.0, syy = 0.0, sxy = 0.0, sigma = 0.0, q = 0.0;
    float plastic = a.r4.x;
    if (!molten && !reacted_in) {
        float l00 = clampf(finite_or_zero(rec2.x), -4.5, 4.5);
        float l01 = clampf(finite_or_zero(rec2.y), -4.5, 4.5);
        float l10 = clampf(finite_or_zero(rec2.z), -4.5, 4.5);
        float l11 = clampf(finite_or_zero(rec2.w), -4.5, 4.5);
        // Plane strain: the out-of-plane deviatoric rate is what the
        // in-plane trace leaves.
        float t = (l00 + l11) * 0.3333333;
        float dxx = l00 - t;
        float dyy = l11 - t;
        float dzz = (l00 + l11) * (-0.3333333);
        float w = (l01 - l10) * 0.5;
        float exy = (l01 + l10) * 0.5;
        float g = effective_shear_modulus(r, d, soft);

        float oxx = a.r3.x, oyy = a.r3.y, oxy = a.r3.z;
        sxx = oxx + dt * (2.0 * g * dxx + 2.0 * oxy * w);
        syy = oyy + dt * (2.0 * g * dyy - 2.0 * oxy * w);
        sxy = oxy + dt * (2.0 * g * exy - (oxx - oyy) * w);

        float strain_rate =
            equivalent_strain_rate(dxx * dxx + dyy * dyy + dzz * dzz + 2.0 * (exy * exy));
        float szz = sxx + syy;
        sigma = sqrt(maxf(0.0, 3.0 * (sxy * sxy + 0.5 * (sxx * sxx + syy * syy + szz * szz))));
        if (finite1(sigma)) {
            vec4 ret = radial_return(r, sigma, p, d, plastic, strain_rate, soft, g, rho);
            sxx *= ret.x;
            syy *= ret.x;
            sxy *= ret.x;
            plastic += ret.y;
            q = ret.z;
            sigma = ret.w;
        } else {
            sxx = 0.0;
            syy = 0.0;
            sxy = 0.0;
            sigma = 0.0;
        }
    }

    float mean = (sxx + syy) / 2.0 - p;
    float half_diff = (sxx - syy) / 2.0;
    float tau = sqrt(sxy * sxy + half_diff * half_diff);
    if (reacted_in) {
        d = 1.0;
    } else {
        d = grow_damage(r, d, p, plastic, rho_ref, soft, mean, mean + tau, tau, sigma,
                        !(mean > 0.0), withheld, dt);
    }

    Reaction rs;
    rs.status = a.id.z;
    rs.ignition_timer = a.r5.x;
    rs.reaction_age = a.r5.y;
    rs.damage = d;
    rs.energy = a.r2.z;
    rs.temperature = t_in;
    rs.heat = q;
    // A broken acceleration is ignored everywhere, also for arming the
    // delay fuze.
    bool armed = delay_fuze_armed(r, pc.step_index, length_sq2(finite2(acc) ? acc : vec2(0.0)));
    float eff = maxf(p, 0.0) + 0.5 * tau;
    if (run_reaction(r, rs, finite_or_zero(rec1.w), eff, armed, c_new, dt, dx)) {
        sxx = 0.0;
        syy = 0.0;
        sxy = 0.0;
    }
    bool reacted = rs.status == STATUS_REACTED;
    d = rs.damage;
    q = rs.heat;

    vec2 av = acc;
    if (!finite2(av)) {
        av = vec2(0.0);
        acc_out = av;
    }
    vec2 xv = rec0.zw;
    if (!finite2(xv)) {
        xv = vec2(0.0);
        xsph_out = xv;
    }
    vec2 v = a.r0.zw;
    if (!finite2(v)) v = vec2(0.0);
    float kick_limit = (first_step ? 0.6 : 0.45) * dx / maxf(dt, 0.0001);
    vec2 dv = first_step ? av * dt : av * dt / 2.0;
    v = limit_length(v + limit_length(dv, kick_limit), 15.0);
    vec2 pos = a.r0.xy;
    if (first_step) {
        if (finite2(pos)) pos = pos + limit_length(dt * (v + limit_length(xv, 3.0)), 0.65 * dx);
    }

    float t = rs.temperature;
    float rad = 0.0;
    if (n < 7u && !reacted && t > 700.0)
        rad = radiative_loss(t, minf(maxf(7.5 - float(n), 0.0), 6.0), dt);

    if (!reacted) d = heal_damage(r, d, t, c_new, n >= NEIGHBOR_RULES_2D.heal_from, dt);

    bool decaying_gas = reacted && n < NEIGHBOR_RULES_2D.gas_decay_below && rs.reaction_age > 5.0;
    vec2 heat = update_heat(r, rs.energy, t, finite_or_zero(rec1.y), q, rad, decaying_gas, dt,
                            energy_floor(r, reacted));
    t = heat.y;

    // The spin relaxes towards half the local vorticity and takes the
    // friction torque; gas has none.
    float spin = a.r6.z;
    float angle = a.r5.w;
    if (!reacted) {
        float relax = minf(7.5 * dt, 0.45);
        float omega = clampf(rec2.z - rec2.y, -MAX_SPIN, MAX_SPIN);
        float s = n >= 2u ? rec3.y * dt + (relax * 0.5 * omega + (1.0 - relax) * spin)
                          : spin + rec3.y * dt;
        if (!finite1(s)) s = 0.0;
        s = clampf(s, -MAX_SPIN, MAX_SPIN);
        spin = s;
        angle += s * dt;
    }

    a.r0 = vec4(pos, v);
    a.r1 = vec4(acc_out, xsph_out);
    a.r2 = vec4(rho, rho_ref, heat.x, t);
    a.r3 = vec4(sxx, syy, sxy, p);
    a.r4 = vec4(plastic, d, reacted ? p : p - (sxx + syy) / 2.0, a.r4.w);
    a.r5 = vec4(rs.ignition_timer, rs.reaction_age, contact_load, angle);
    a.r6 = vec4(a.r6.xy, spin, 0.0);
    a.id = uvec4(a.id.x, a.id.y, rs.status, a.id.w);
    particles[i] = a;
}
