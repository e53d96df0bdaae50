#version 460
// The 3D integration pass (sim/integrate3d.cpp): each particle applies its
// force-pass record to its own state (contact load, density, the five-
// component deviator with the full Jaumann rotation and plasticity, damage
// from stress measures taken off the von Mises stress, reactions, velocity,
// heat) with the neighbour-count rules of a 3D neighbourhood. The pressure
// of the equation-of-state stage, the mass, the reference density and the
// self-gravity stay.
#include "layout_3d.glsl"
#include "numeric.glsl"
#include "eos.glsl"
#include "response.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

// A particle inside a 3D body interacts with 28 or more neighbours and is
// shielded; exposure grows by 0.22 per missing one, up to 6.
float radiation_exposure(uint n) {
    return clampf(0.22 * (28.0 - float(n)), 0.0, 6.0);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;
    Particle a = particles[i];
    uint o = i * STEP_OUT_ROWS;
    vec4 rec0 = step_rows[o];       // acc, drho_dt
    vec4 rec1 = step_rows[o + 1u];  // xsph, de_dt
    vec4 rec2 = step_rows[o + 2u];  // velocity gradient row 0, contact load
    vec4 rec3 = step_rows[o + 3u];  // row 1, ignition delay
    vec4 rec4 = step_rows[o + 4u];  // row 2, neighbour count
    Response r = response_of(a.id.x);
    const NeighborRules nr = NEIGHBOR_RULES_3D;
    const float dt = pc.dt;
    const float dx = pc.dx;
    const bool first_step = pc.step_index == 0u;
    const float rho_ref = a.r2.w;
    const float p = a.r5.y;
    // The count is a whole number of pairs, saturated as the host's 16-bit
    // counter is; a broken one counts as none.
    const uint n =
        rec4.w >= 1.0 && rec4.w < 65535.0 ? uint(rec4.w) : (rec4.w >= 65535.0 ? 65535u : 0u);
    const float c_new = finite_or_zero(rec2.w);
    const float t_in = a.r6.x;
    const bool reacted_in = a.id.z == STATUS_REACTED;
    const bool molten = t_in >= r.melt_temperature;
    float d = unit_interval(a.r5.w);

    const vec3 acc = rec0.xyz;
    vec3 acc_out = acc;
    vec3 xsph_out = rec1.xyz;
    // An acceleration that is not a number is ignored everywhere, the
    // arming of a delay fuze included.
    const vec3 av = finite3(acc) ? acc : vec3(0.0);

    float contact_load = 0.35 * c_new + 0.65 * a.r7.w;

    // The tension the equation of state was asked for, from the density
    // and energy it read (before this step's update).
    float withheld = reacted_in ? 0.0 : withheld_tension(a.id.x, p, a.r1.w, rho_ref, a.r3.w);
    float rho = update_density(nr, a.r1.w, rho_ref, finite_or_zero(rec0.w), dt, reacted_in,
                               a.r6.w, n, d, molten, c_new);

    float soft = thermal_softening(softening_theta(t_in, r), r.jc_m);

    float sxx = 0.0, syy = 0.0, sxy = 0.0, sxz = 0.0, syz = 0.0, sigma = 0.0, q = 0.0;
    float plastic = a.r5.z;
    if (!molten && !reacted_in) {
        float l[9];
        l[0] = rec2.x, l[1] = rec2.y, l[2] = rec2.z;
        l[3] = rec3.x, l[4] = rec3.y, l[5] = rec3.z;
        l[6] = rec4.x, l[7] = rec4.y, l[8] = rec4.z;
        for (int e = 0; e < 9; ++e) l[e] = clampf(finite_or_zero(l[e]), -4.5, 4.5);
        float t = (l[0] + l[4] + l[8]) * 0.3333333;
        float dxx = l[0] - t;
        float dyy = l[4] - t;
        float dzz = l[8] - t;
        float w01 = (l[1] - l[3]) * 0.5;
        float w02 = (l[2] - l[6]) * 0.5;
        float w12 = (l[5] - l[7]) * 0.5;
        float d01 = (l[1] + l[3]) * 0.5;
        float d02 = (l[2] + l[6]) * 0.5;
        float d12 = (l[5] + l[7]) * 0.5;
        float g = effective_shear_modulus(r, d, soft);

        // Jaumann rate 2G D' + W s - s W, every right-hand side with the
        // stresses before this step, so the rotation is objective.
        float oxx = a.r4.x, oyy = a.r4.y, oxy = a.r4.z, oxz = a.r4.w, oyz = a.r5.x;
        float ozz = -(oxx + oyy);
        sxx = oxx + dt * (2.0 * g * dxx + 2.0 * (w01 * oxy + w02 * oxz));
        syy = oyy + dt * (2.0 * g * dyy + 2.0 * (w12 * oyz - w01 * oxy));
        sxy = oxy + dt * (2.0 * g * d01 + w01 * (oyy - oxx) + w02 * oyz + w12 * oxz);
        sxz = oxz + dt * (2.0 * g * d02 + w01 * oyz + w02 * (ozz - oxx) - w12 * oxy);
        syz = oyz + dt * (2.0 * g * d12 + w12 * (ozz - oyy) - w01 * oxz - w02 * oxy);

        float strain_rate = equivalent_strain_rate(
            dxx * dxx + dyy * dyy + dzz * dzz + 2.0 * (d01 * d01 + d02 * d02 + d12 * d12));
        float zz = sxx + syy;  // magnitude of s_zz; only its square enters
        sigma = sqrt(maxf(0.0, 3.0 * (sxy * sxy + sxz * sxz + syz * syz +
                                      0.5 * (sxx * sxx + syy * syy + zz * zz))));
        if (finite1(sigma)) {
            vec4 ret = radial_return(r, sigma, p, d, plastic, strain_rate, soft, g, rho);
            sxx *= ret.x;
            syy *= ret.x;
            sxy *= ret.x;
            sxz *= ret.x;
            syz *= ret.x;
            plastic += ret.y;
            q = ret.z;
            sigma = ret.w;
        } else {
            // A deviator that is no longer a number carries nothing.
            sxx = 0.0;
            syy = 0.0;
            sxy = 0.0;
            sxz = 0.0;
            syz = 0.0;
            sigma = 0.0;
        }
    }

    // Without a privileged plane the shear and the largest principal stress
    // are estimated from the von Mises stress.
    float shear = 0.57735026 * sigma;
    if (reacted_in) {
        d = 1.0;
    } else {
        d = grow_damage(r, d, p, plastic, rho_ref, soft, -p, 0.6666667 * sigma - p, shear, sigma,
                        !(p < 0.0), withheld, dt);
    }

    Reaction rs;
    rs.status = a.id.z;
    rs.ignition_timer = a.r6.z;
    rs.reaction_age = a.r6.w;
    rs.damage = d;
    rs.energy = a.r3.w;
    rs.temperature = t_in;
    rs.heat = q;
    bool armed = delay_fuze_armed(r, pc.step_index, length_sq3(av));
    float eff = maxf(p, 0.0) + 0.5 * shear;
    if (run_reaction(r, rs, finite_or_zero(rec3.w), eff, armed, c_new, dt, dx)) {
        sxx = 0.0;
        syy = 0.0;
        sxy = 0.0;
        sxz = 0.0;
        syz = 0.0;
    }
    bool reacted = rs.status == STATUS_REACTED;
    d = rs.damage;
    q = rs.heat;

    if (!finite3(acc)) acc_out = av;
    vec3 xv = rec1.xyz;
    if (!finite3(xv)) {
        xv = vec3(0.0);
        xsph_out = xv;
    }
    vec3 v = a.r1.xyz;
    if (!finite3(v)) v = vec3(0.0);
    float kick_limit = (first_step ? 0.6 : 0.45) * dx / maxf(dt, 0.0001);
    vec3 dv = first_step ? av * dt : av * dt / 2.0;
    v = limit_length(v + limit_length(dv, kick_limit), 15.0);
    vec3 pos = a.r0.xyz;
    if (first_step) {
        if (finite3(pos)) pos = pos + limit_length(dt * (v + limit_length(xv, 3.0)), 0.65 * dx);
    }

    float t = rs.temperature;
    float rad = 0.0;
    if (n < 28u && !reacted && t > 700.0) rad = radiative_loss(t, radiation_exposure(n), dt);

    if (!reacted) d = heal_damage(r, d, t, c_new, n >= nr.heal_from, dt);

    bool decaying_gas = reacted && n < nr.gas_decay_below && rs.reaction_age > 5.0;
    vec2 heat = update_heat(r, rs.energy, t, finite_or_zero(rec1.w), q, rad, decaying_gas, dt,
                            energy_floor(r, reacted));
    t = heat.y;

    a.r0.xyz = pos;
    a.r1 = vec4(v, rho);
    a.r2.xyz = acc_out;
    a.r3 = vec4(xsph_out, heat.x);
    a.r4 = vec4(sxx, syy, sxy, sxz);
    a.r5 = vec4(syz, p, plastic, d);
    // The deviator's mean is zero in 3D, so the displayed pressure is the
    // pressure itself.
    a.r6 = vec4(t, p, rs.ignition_timer, rs.reaction_age);
    a.r7.w = contact_load;
    a.id.z = rs.status;
    particles[i] = a;
}
