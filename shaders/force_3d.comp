#version 460
// The 3D pair-force pass (sim/forces3d.cpp, sim/pair_rules.hpp,
// sim/front_schedule.hpp): every particle walks the buckets of the
// 3 x 3 x 3 cells around it, classifies each neighbour within the support
// radius as a bond, a detonation-gas pair or a contact, and sums the rates
// its integration applies. The host sums bonds four to a vector and the
// rarer pairs one at a time; here every pair is summed as it is met, so
// only the order of the additions differs. It reads only, and writes its
// own force-pass record and the links (contact pressure, stretched bonds)
// whose work the pass after the kick books.
#include "layout_3d.glsl"
#include "numeric.glsl"
#include "eos.glsl"
#include "matter.glsl"
#include "pair_rules.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

// The full stress of one side, scaled by strength, with the traceless
// deviator's zz component (sim/forces3d.cpp side_of).
struct Stress3 {
    float sxx, syy, szz, txy, txz, tyz, tension;
};

Side side_of(uint k, out Stress3 st) {
    Particle q = particles[k];
    float p = q.r5.y;
    Side s = matter_side(q.id.x, q.id.y, q.id.z, q.r1.w, q.r2.w, q.r3.w, q.r6.x, p, q.r5.w,
                         q.r0.w);
    st.sxx = s.sf * q.r4.x - p;
    st.syy = s.sf * q.r4.y - p;
    st.szz = -s.sf * (q.r4.x + q.r4.y) - p;
    st.txy = s.sf * q.r4.z;
    st.txz = s.sf * q.r4.w;
    st.tyz = s.sf * q.r5.x;
    st.tension = maxf(maxf(maxf(st.sxx, st.syy), st.szz), 0.0);
    s.ignition_timer = q.r6.z;
    s.reaction_age = q.r6.w;
    return s;
}

// Keeps one link (neighbour, rate, unit normal) in the next free slot;
// false when the slots are full and the caller books the work at once.
bool add_link(uint lbase, inout uint links, uint j, float rate, vec3 e) {
    if (links >= LINK_SLOTS) return false;
    link_rows[lbase + 1u + links] =
        uvec4(j, floatBitsToUint(rate), floatBitsToUint(e.x), floatBitsToUint(e.y));
    link_rows[lbase + LINK_Z_ROW + links / 4u][links % 4u] = floatBitsToUint(e.z);
    ++links;
    return true;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;

    const float dx = pc.dx;
    const float h = pc.smoothing_length;
    const float h2 = h * h;
    const float R = pc.support_radius;
    const float R2 = R * R;
    const float kernel_norm = 21.0 / (6.2831855 * (R2 * R));
    const float grad_factor = -210.0 / (PAIR_PI * (R2 * R2));
    const float inv_r = 1.0 / R;
    float q0 = clampf(dx / R, 0.05, 0.95);
    float a0 = 1.0 - q0;
    float w_dx = kernel_norm * (a0 * a0 * a0 * a0) * (1.0 + 4.0 * q0);
    if (!(w_dx > 1e-6)) w_dx = 1e-6;
    const float inv_w_dx = 1.0 / w_dx;
    const float d088 = 0.88 * dx, d094 = 0.94 * dx, d105 = 1.05 * dx, d112 = 1.12 * dx;
    const float band_lo = COHESION_3D_START * dx, band_hi = COHESION_3D_END * dx;
    const float area = 0.94 * (dx * dx);
    const float dt_floor = maxf(pc.dt, 1e-4);

    Stress3 sti;
    const Side si = side_of(i, sti);
    const Particle self_rec = particles[i];
    const vec3 pos_i = self_rec.r0.xyz;
    const vec3 vel_i = self_rec.r1.xyz;
    const uint mat_i = si.material;
    const uint body_i = si.body;
    const uint status_i = si.status;
    const bool reacted_i = status_i == STATUS_REACTED;
    const uint kind_i = mat_i | (status_i << 8);
    const vec4 mi0 = material_row(mat_i, 0);  // rho0, c0, s, gamma0
    const vec4 mi3 = material_row(mat_i, 3);  // D, chem, init p, delay
    const vec4 mi4 = material_row(mat_i, 4);  // friction, detonable, ductile, E
    const bool detonable_i = mi4.y > 0.5;
    const bool ductile_i = mi4.z > 0.5;
    const float rho_i = si.rho;
    const float rho_star_i = si.rho_star;
    const float temp_i = si.temperature;
    const float m_i = si.mass;
    const float inv_mi = 1.0 / maxf(m_i, 1e-6);
    const float inv_rho_i = 1.0 / maxf(rho_i, 1e-5);
    const float inv_rho_star_i = 1.0 / rho_star_i;
    const float diffusion_i = 2.0 * 0.12 * h * self_rec.r2.w;

    // The device holds zero self-gravity unless the batch runs the gravity
    // passes (an upload without them zeroes it), so the field is read as is.
    vec3 acc_v = vec3(0.0, -pc.uniform_gravity, 0.0);
    bool under_gravity = abs(pc.uniform_gravity) > 1e-6;
    {
        vec3 g = self_rec.r7.xyz;
        acc_v = vec3(g.x, g.y - pc.uniform_gravity, g.z);
        under_gravity = under_gravity || g.x * g.x + g.y * g.y + g.z * g.z > 1e-12;
    }
    const bool can_ignite = status_i == STATUS_INTACT && detonable_i;
    const bool relays = can_ignite && relays_front(detonable_i, mat_i);
    const float due_i = si.ignition_timer;
    const bool scheduled = relays && due_i > 0.0;
    const float front_reach = FRONT_REACH * dx;
    float relayed = 0.0;

    vec3 xsph_v = vec3(0.0);
    vec3 acc_gas = vec3(0.0);  // gas pairs of products, and their partners' kicks
    float partner_kick = 0.0;
    float drho = 0.0, de = 0.0, load = 0.0, delay = 0.0;
    uint pairs = 0u;
    float g9[9];  // velocity gradient sums, row-major
    float c9[9];  // contact gradient sums
    for (int a = 0; a < 9; ++a) {
        g9[a] = 0.0;
        c9[a] = 0.0;
    }
    float mxx = 0.0, myy = 0.0, mzz = 0.0;  // diagonal of the correction matrix
    float contact_density = 0.0, contact_weight = 0.0;
    uint links = 0u;
    const uint lbase = link_base(i);

    const int cx = cell_of(pos_i.x, pc.cell_size);
    const int cy = cell_of(pos_i.y, pc.cell_size);
    const int cz = cell_of(pos_i.z, pc.cell_size);
    uint buckets[27];
    uint nbk = 0u;
    for (int oz = -1; oz <= 1; ++oz)
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) buckets[nbk++] = bucket_3d(cx + ox, cy + oy, cz + oz);

    for (uint k = 0u; k < 27u; ++k) {
        // Two cells of one neighbourhood can share a bucket; walking it
        // twice would count its particles twice from this side only.
        bool seen_before = false;
        for (uint q = 0u; q < k; ++q) seen_before = seen_before || buckets[q] == buckets[k];
        if (seen_before) continue;
        int jj = heads[buckets[k]];
        for (uint seen = 0u; jj >= 0 && seen < CHAIN_CAP; ++seen) {
            uint j = uint(jj);
            if (j >= pc.particle_count) break;
            jj = next_link[j];
            if (j == i) continue;
            vec3 pos_j = particles[j].r0.xyz;
            float x = pos_i.x - pos_j.x;
            float y = pos_i.y - pos_j.y;
            float z = pos_i.z - pos_j.z;
            float r2 = x * x + y * y + z * z;
            if (!(r2 < R2) || r2 < 1e-10) continue;

            Stress3 stj;
            Side sj = side_of(j, stj);
            vec3 vel_j = particles[j].r1.xyz;
            float vx = vel_i.x - vel_j.x;
            float vy = vel_i.y - vel_j.y;
            float vz = vel_i.z - vel_j.z;
            // Geometry, each quantity in the form the pair rules write it.
            float r = sqrt(r2);
            float inv = 1.0 / r;
            vec3 e = vec3(x * inv, y * inv, z * inv);
            float inv_den = 1.0 / (r2 + 0.01 * h2);
            float q = r * inv_r;
            float a = 1.0 - q;
            float wk = kernel_norm * (a * a * a * a) * (1.0 + 4.0 * q);
            float dwdr = grad_factor * q * (a * a * a);
            vec3 gw = dwdr * e;
            float vn = vx * e.x + vy * e.y + vz * e.z;
            float v_dot_gw = vx * gw.x + vy * gw.y + vz * gw.z;
            float xv = x * vx + y * vy + z * vz;
            bool reacted_j = sj.status == STATUS_REACTED;
            bool same_body = sj.body == body_i;

            // Ignition by products or a fuze, and the front's schedule
            // through the particle's own charge.
            if (can_ignite) {
                bool own_charge = relays && same_body && sj.material == mat_i;
                if (reacted_j) {
                    if (sj.reaction_age < 4.0 && r < front_reach) {
                        // Products within reach start the countdown. A
                        // pending schedule caps it, and holds it when they
                        // are the products of the particle's own charge.
                        if (!(own_charge && scheduled)) {
                            delay = earliest_delay(delay, front_delay(r, mi3.x));
                        }
                        if (scheduled) {
                            delay = earliest_delay(delay, maxf(due_i, MIN_IGNITION_DELAY));
                        }
                    }
                } else {
                    if (mat_i == MAT_FUZE && !same_body && r < 1.02 * dx &&
                        sqrt(vx * vx + vy * vy + vz * vz) > 0.015) {
                        delay = MIN_IGNITION_DELAY;
                    }
                    if (own_charge && r < front_reach) {
                        relayed = relay_front(relayed, sj.ignition_timer, r, mi3.x);
                    }
                }
            }

            // Bond: same body, neither side products, enough strength left.
            float b = (same_body && !reacted_i && !reacted_j) ? si.sf * sj.sf : 0.0;
            if (b > 0.03) {
                ++pairs;
                float ramp = r > d105 ? minf((b - 0.03) / 0.32, 1.0) : 1.0;
                float vol = sj.volume * ramp;
                float diffuse = (sj.material | (sj.status << 8)) == kind_i ? 1.0 : 0.0;
                float zs = maxf(si.z + sj.z, 1e-5);
                float s_j = sj.z / zs;
                float c_bar = (si.c0 + sj.c0) * 0.5;
                float diffusion = diffusion_i * c_bar * vol * (sj.rho_rel - si.rho_rel) *
                                  (-r * dwdr) * inv_den;
                drho += rho_i * vol * v_dot_gw + diffuse * diffusion;
                // Receding pairs get mu = 0, hence no viscous pressure.
                float mu = negative_part(h * xv * inv_den);
                float rho_hat = 2.0 * rho_i * sj.rho / maxf(rho_i + sj.rho, 1e-4);
                float visc = positive_part(rho_hat * (2.0 * mu * mu - 1.05 * c_bar * mu));
                load += R * vol * (-mu) * wk;
                float f = minf(wk * inv_w_dx, 1.25);
                float f2 = f * f;
                float ra = 0.3 * (sti.tension + stj.tension) * (f2 * f2);
                float sxx = sti.sxx + stj.sxx - ra - visc;
                float syy = sti.syy + stj.syy - ra - visc;
                float szz = sti.szz + stj.szz - ra - visc;
                float txy = sti.txy + stj.txy;
                float txz = sti.txz + stj.txz;
                float tyz = sti.tyz + stj.tyz;
                float vr = vol * inv_rho_i;
                acc_v.x += vr * (sxx * gw.x + txy * gw.y + txz * gw.z);
                acc_v.y += vr * (txy * gw.x + syy * gw.y + tyz * gw.z);
                acc_v.z += vr * (txz * gw.x + tyz * gw.y + szz * gw.z);
                de += (si.p_pos + s_j * visc) * vol * inv_rho_i * v_dot_gw;
                vec3 dv = vec3(-vx, -vy, -vz);  // vel_j - vel_i
                float xs = (0.012 + 0.065 * b) * vol * wk;
                xsph_v += xs * dv;
                float wb = b * vol;
                vec3 wd = wb * dv;
                g9[0] += wd.x * gw.x;
                g9[1] += wd.x * gw.y;
                g9[2] += wd.x * gw.z;
                g9[3] += wd.y * gw.x;
                g9[4] += wd.y * gw.y;
                g9[5] += wd.y * gw.z;
                g9[6] += wd.z * gw.x;
                g9[7] += wd.z * gw.y;
                g9[8] += wd.z * gw.z;
                mxx += wb * x * gw.x;
                myy += wb * y * gw.y;
                mzz += wb * z * gw.z;

                // Closer than the repulsion distance, or in the cohesion band.
                if (r < d088) {
                    float vbar = (si.ref_volume + sj.ref_volume) * 0.5;
                    float k_hat = harmonic_stiffness(si.stiff, sj.stiff);
                    acc_v += short_range_repulsion(vbar, k_hat, d088, r, inv_mi) * e;
                } else if (r > band_lo && r < band_hi) {
                    vec4 mj4 = material_row(sj.material, 4);
                    bool ductile_j = mj4.z > 0.5;
                    if (cohesive_pair(ductile_i, ductile_j, detonable_i, mj4.y > 0.5)) {
                        float vbar = (si.ref_volume + sj.ref_volume) * 0.5;
                        float ramp_c = r > d105 ? clampf((b - 0.03) / 0.32, 0.0, 1.0) : 1.0;
                        float strength =
                            cohesion_strength(mat_i, sj.material, ductile_i && ductile_j);
                        float pull = ramp_c * vbar * cohesion_profile_3d(r, dx) * 1.1 * b *
                                     strength / dx * inv_mi;
                        acc_v -= pull * e;
                        // The pull's work is booked after the kick, half on
                        // each side; at once only when the slots are full.
                        if (pull != 0.0 && !add_link(lbase, links, j, -0.5 * pull, e)) {
                            de += 0.5 * pull * vn;
                        }
                    }
                }
            } else if (reacted_i || reacted_j) {
                // At least one side detonation products.
                ++pairs;
                vec3 dv = vec3(-vx, -vy, -vz);  // vel_j - vel_i
                float u = maxf(-vn, 0.0);
                float c_bar = (si.c0 + sj.c0) * 0.5;
                float zs = maxf(si.z + sj.z, 1e-5);
                float s_j = sj.z / zs;
                float vol_j = sj.volume;
                float rho_tilde = (reacted_j && !reacted_i) ? minf(2.0 * s_j, 1.0) * rho_i : rho_i;
                drho += rho_tilde * vol_j * v_dot_gw;
                if (sj.material == mat_i && sj.status == status_i) {
                    drho += diffusion_i * c_bar * vol_j * (sj.rho_rel - si.rho_rel) *
                            (-r * dwdr) * inv_den;
                }
                float visc = 0.0;
                if (xv < 0.0) {
                    float mu = h * xv * inv_den;
                    visc = viscous_pressure(rho_i, sj.rho, mu, c_bar);
                    load += R * vol_j * (-mu) * wk;
                }
                bool one_reacted = reacted_i != reacted_j;
                // Products drive a solid harder than their bare pressure
                // would, but not the unreacted explosive of their own charge.
                bool same_charge =
                    sj.material == mat_i && same_body && relays_front(detonable_i, mat_i);
                bool drives =
                    one_reacted && mat_i != MAT_FUZE && sj.material != MAT_FUZE && !same_charge;
                float fp = 1.0;
                if (drives) fp = gas_pressure_factor(reacted_i ? sj.z : si.z, zs);
                float p_sum = si.p_pos + sj.p_pos;
                float pair_scale = vol_j * inv_rho_star_i;
                vec3 a_pair = -(fp * p_sum + visc) * pair_scale * gw;
                de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
                // The products pay for the push beyond the bare pressure.
                if (drives && reacted_i) de += gas_drive_work(fp, p_sum) * pair_scale * v_dot_gw;
                if (drives && r < 0.92 * dx && u > 0.0) {
                    float wgt = clampf((0.92 * dx - r) / (0.22 * dx), 0.0, 1.0);
                    float m_red = m_i * sj.mass / maxf(m_i + sj.mass, 1e-6);
                    float rho_gas = reacted_i ? rho_i : sj.rho;
                    float f = gas_solid_impulse(area, si.p_pos, sj.p_pos, rho_gas, u, wgt, m_red,
                                                dt_floor);
                    a_pair += f * inv_mi * e;
                    de += s_j * f * 0.06 * u * inv_mi;
                }
                acc_v += a_pair;
                // And for the kick work of their pairs, their partners' too.
                if (reacted_i) {
                    acc_gas += a_pair;
                    if (!reacted_j) partner_kick += dot(a_pair, particles[j].r2.xyz);
                }
                xsph_v += 0.022 * vol_j * wk * dv;
            } else {
                // Contact: other bodies, and broken, molten or weakened bonds.
                float dc = d105;
                if (same_body) {
                    if (si.theta > 0.65 && sj.theta > 0.65) {
                        dc = 1.22 * dx;
                    } else if (under_gravity && vn < -1e-4) {
                        dc = d112;
                    }
                }
                if (r < dc) {
                    ++pairs;
                    vec3 v_ij = vec3(vx, vy, vz);
                    float u = maxf(-vn, 0.0);
                    vec4 mj0 = material_row(sj.material, 0);
                    vec4 mj4 = material_row(sj.material, 4);
                    float m_j = sj.mass;
                    float c_bar = (si.c0 + sj.c0) * 0.5;
                    float z_i = si.z, z_j = sj.z;  // c0 rho: neither side is products here
                    float zs = maxf(z_i + z_j, 1e-5);
                    float ms = maxf(m_i + m_j, 1e-6);
                    float share_j = m_j / ms;
                    float wc = clampf((dc - r) / (0.09 * dx), 0.0, 1.0);
                    float z_hat = z_i * z_j / zs;
                    float m_red = m_i * m_j / ms;
                    float s_j = z_j / zs;
                    float s_min = minf(1.0 - si.theta, 1.0 - sj.theta);
                    float pcf = (sj.p_pos * z_i + si.p_pos * z_j) / zs;
                    vec3 cf = contact_normal_force(pcf, vn, u, z_hat, m_red, rho_i, sj.rho,
                                                   (mi0.z + mj0.z) * 0.5, wc, r, si.stiff,
                                                   sj.stiff, s_min, c_bar, area, d094, dt_floor);
                    float fpc = cf.x, fi = cf.y, f = cf.z;
                    if (!(under_gravity && vn >= -0.022 && vn <= 0.022)) {
                        de += 0.5 * fi * u * s_j * inv_mi;
                        // The interface pressure's work is booked at the
                        // velocities its kick gives; only when the slots are
                        // full is it booked here, at the drift velocity.
                        float rate = fpc * s_j * inv_mi;
                        if (!add_link(lbase, links, j, rate, e)) de -= vn * rate;
                    }
                    float temp_j = sj.temperature;
                    if (conducts_heat(temp_i, temp_j, under_gravity)) {
                        de += share_j * (temp_j - temp_i) * wc * CONDUCTION_RATE;
                    }
                    float an = f * inv_mi;
                    acc_v += an * e;
                    if (same_body && si.theta > 0.75 && sj.theta > 0.75 && r > 0.98 * dx &&
                        r < 1.22 * dx) {
                        acc_v -= molten_cohesion(r, dx, share_j, c_bar) * e;
                    }
                    if (under_gravity) {
                        contact_density += rho_i * s_j * wc * (-vn) / dx;
                    } else if (u > 0.0) {
                        contact_density += rho_i * s_j * wc * u / dx;
                    }
                    if (u > 0.0) {
                        load += u / maxf(c_bar, 0.05) * wc;
                        float cs = (-u * s_j / dx) * wc;
                        vec3 ce = cs * e;
                        c9[0] += ce.x * e.x;
                        c9[1] += ce.x * e.y;
                        c9[2] += ce.x * e.z;
                        c9[3] += ce.y * e.x;
                        c9[4] += ce.y * e.y;
                        c9[5] += ce.y * e.z;
                        c9[6] += ce.z * e.x;
                        c9[7] += ce.z * e.y;
                        c9[8] += ce.z * e.z;
                    }
                    if (s_min > 0.05) {
                        vec3 vt = v_ij - vn * e;
                        float vt_len = sqrt(vt.x * vt.x + vt.y * vt.y + vt.z * vt.z);
                        if (vt_len > 1e-5 && f > 0.0) {
                            float fr = coulomb_friction(mi4.x, mj4.x, s_min, an, share_j, vt_len,
                                                        dt_floor);
                            acc_v -= fr * vt / vt_len;
                            de += 0.25 * fr * vt_len;
                        }
                    }
                    contact_weight += wc;
                    xsph_v += share_j * 0.03 * wc * -v_ij;
                }
            }
        }
    }

    // Kernel gradients of a partial or irregular neighbourhood under-read
    // the true gradient. Where every axis is well sampled each column is
    // rescaled by its own axis; a surface particle falls back to one
    // bounded scalar boost from the trace.
    mxx = -mxx;
    myy = -myy;
    mzz = -mzz;
    float l[9];
    if (mxx > 0.28 && myy > 0.28 && mzz > 0.28) {
        float s3[3] = float[3](clampf(1.0 / mxx, 0.5, 2.2), clampf(1.0 / myy, 0.5, 2.2),
                               clampf(1.0 / mzz, 0.5, 2.2));
        for (int a = 0; a < 9; ++a) l[a] = g9[a] * s3[a % 3];
    } else {
        float tr = mxx + myy + mzz;
        float s = tr > 0.35 ? clampf(3.0 / tr, 1.0, 2.6) : 1.0;
        for (int a = 0; a < 9; ++a) l[a] = tr > 0.35 ? g9[a] * s : g9[a];
    }
    if (contact_weight > 0.0) {
        float s = 0.95 / maxf(contact_weight, 1.0);
        for (int a = 0; a < 9; ++a) l[a] += s * c9[a];
        drho += s * contact_density;
    }
    float ignition_delay = front_ignition_delay(delay, relayed);
    // Products have no bonds: acc_v is their whole acceleration.
    if (reacted_i) de += gas_kick_work(dot(acc_gas, acc_v), partner_kick, 0.5 * pc.dt);

    uint o = i * STEP_OUT_ROWS;
    step_rows[o] = vec4(acc_v, drho);
    step_rows[o + 1u] = vec4(xsph_v, de);
    step_rows[o + 2u] = vec4(l[0], l[1], l[2], load);
    step_rows[o + 3u] = vec4(l[3], l[4], l[5], ignition_delay);
    step_rows[o + 4u] = vec4(l[6], l[7], l[8], float(pairs));
    link_rows[lbase] = uvec4(links, 0u, 0u, 0u);
}
