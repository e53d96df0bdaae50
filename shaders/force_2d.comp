#version 460
// The 2D pair-force pass (sim/forces2d.cpp, sim/pair_rules.hpp,
// sim/front_schedule.hpp): every particle walks the buckets of the 3 x 3
// cells around it, classifies each neighbour within the support radius as
// a bond, a detonation-gas pair or a contact, and sums the rates its
// integration applies. It reads only, and writes its own force-pass record
// and the contact links whose work the pass after the kick books.
#include "layout.glsl"
#include "numeric.glsl"
#include "eos.glsl"
#include "matter.glsl"
#include "pair_rules.glsl"

layout(local_size_x = WORKGROUP_SIZE) in;

// What the pass reads of one particle: the shared side and the in-plane
// stresses scaled by strength (sim/forces2d.cpp side_of).
Side side_of(uint k) {
    Particle q = particles[k];
    float p = q.r3.w;
    Side s = matter_side(q.id.x, q.id.y, q.id.z, q.r2.x, q.r2.y, q.r2.z, q.r2.w, p, q.r4.y, q.r4.w);
    s.sxx = s.sf * q.r3.x - p;
    s.syy = s.sf * q.r3.y - p;
    s.tau = s.sf * q.r3.z;
    s.tension = maxf(maxf(s.sxx, s.syy), 0.0);
    s.ignition_timer = q.r5.x;
    s.reaction_age = q.r5.y;
    return s;
}

// ---- the pass ---------------------------------------------------------------

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.particle_count) return;

    const float dx = pc.dx;
    const float h = pc.smoothing_length;
    const float h2 = h * h;
    const float R = pc.support_radius;
    const float R2 = R * R;
    const float kernel_norm = 7.0 / (PAIR_PI * R2);
    const float grad_factor = -140.0 / (PAIR_PI * (R2 * R));
    const float inv_r = 1.0 / R;
    float q0 = clampf(dx / R, 0.05, 0.95);
    float a0 = 1.0 - q0;
    float w_dx = kernel_norm * (a0 * a0 * a0 * a0) * (1.0 + 4.0 * q0);
    if (!(w_dx > 1e-6)) w_dx = 1e-6;
    const float inv_w_dx = 1.0 / w_dx;
    const float d088 = 0.88 * dx, d094 = 0.94 * dx, d104 = 1.04 * dx, d110 = 1.1 * dx;
    const float d114 = 1.14 * dx, d158 = 1.58 * dx;
    const float reach = 1.22 * dx;  // contact pairs beyond it do nothing
    const float dt_floor = maxf(pc.dt, 1e-4);
    const float diffusion_k = 2.0 * 0.12 * h;

    const Side si = side_of(i);
    const Particle self_rec = particles[i];
    const vec2 pos_i = self_rec.r0.xy;
    const vec2 vel_i = self_rec.r0.zw;
    const uint mat_i = si.material;
    const uint body_i = si.body;
    const uint status_i = si.status;
    const bool reacted_i = status_i == STATUS_REACTED;
    const uint kind_i = mat_i | (status_i << 8);
    const vec4 mi0 = material_row(mat_i, 0);  // rho0, c0, s, gamma0
    const vec4 mi1 = material_row(mat_i, 1);  // G, yield, harden, dp
    const vec4 mi2 = material_row(mat_i, 2);  // spall, failure strain, melt, cv
    const vec4 mi3 = material_row(mat_i, 3);  // D, chem, init p, delay
    const vec4 mi4 = material_row(mat_i, 4);  // friction, detonable, ductile, E
    const bool detonable_i = mi4.y > 0.5;
    const bool ductile_i = mi4.z > 0.5;
    const float rho_i = si.rho;
    const float rho_ref_i = self_rec.r2.y;
    const float rho_star_i = si.rho_star;
    const float temp_i = si.temperature;
    const float m_i = si.mass;
    const float inv_mi = 1.0 / maxf(m_i, 1e-6);
    const float inv_rho_i = 1.0 / maxf(rho_i, 1e-5);

    vec2 acc_v = vec2(0.0, -pc.uniform_gravity);
    bool under_gravity = abs(pc.uniform_gravity) > 1e-6;
    if (pc.gravity_domain.w > 0.0) {
        vec2 g = self_rec.r6.xy;
        acc_v.x = g.x;
        acc_v.y = g.y - pc.uniform_gravity;
        under_gravity = under_gravity || g.x * g.x + g.y * g.y > 1e-12;
    }
    const bool can_ignite = status_i == STATUS_INTACT && detonable_i;
    const bool relays = can_ignite && relays_front(detonable_i, mat_i);
    const float due_i = si.ignition_timer;
    const bool scheduled = relays && due_i > 0.0;
    const float front_reach = FRONT_REACH * dx;
    float relayed = 0.0;

    vec2 xsph_v = vec2(0.0);
    vec2 acc_gas = vec2(0.0);  // gas pairs of products, and their partners' kicks
    float partner_kick = 0.0;
    float drho = 0.0, de = 0.0, load = 0.0, delay = 0.0, torque_v = 0.0;
    uint pairs = 0u;
    float gxx = 0.0, gxy = 0.0, gyx = 0.0, gyy = 0.0;  // velocity gradient sums
    float mxx = 0.0, myy = 0.0, mxy = 0.0;              // correction matrix sums
    float cxx = 0.0, cxy = 0.0, cyx = 0.0, cyy = 0.0;  // contact gradient sum
    float contact_density = 0.0, contact_weight = 0.0;
    uint links = 0u;
    const uint lbase = link_base(i);

    const int cx = cell_of(pos_i.x, pc.cell_size);
    const int cy = cell_of(pos_i.y, pc.cell_size);
    uint buckets[9];
    uint nb = 0u;
    for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox) buckets[nb++] = bucket_2d(cx + ox, cy + oy);

    for (uint k = 0u; k < 9u; ++k) {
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
            vec2 pos_j = particles[j].r0.xy;
            float x = pos_i.x - pos_j.x;
            float y = pos_i.y - pos_j.y;
            float r2 = x * x + y * y;
            if (!(r2 < R2) || r2 < 1e-10) continue;

            Side sj = side_of(j);
            vec2 vel_j = particles[j].r0.zw;
            float vx = vel_i.x - vel_j.x;
            float vy = vel_i.y - vel_j.y;
            // Geometry, each quantity in the form the pair rules write it.
            float r = sqrt(r2);
            float inv = 1.0 / r;
            float ex = x * inv, ey = y * inv;
            float inv_den = 1.0 / (r2 + 0.01 * h2);
            float q = r * inv_r;
            float a = 1.0 - q;
            float wk = kernel_norm * (a * a * a * a) * (1.0 + 4.0 * q);
            float dwdr = grad_factor * q * (a * a * a);
            float gx = dwdr * ex, gy = dwdr * ey;
            float vn = vx * ex + vy * ey;
            float v_dot_gw = vx * gx + vy * gy;
            float xv = x * vx + y * vy;
            vec2 e = vec2(ex, ey);
            bool reacted_j = sj.status == STATUS_REACTED;

            // Classification: a side of products has no strength, so its
            // bond factor is 0 whatever the body.
            bool same_body = sj.body == body_i;
            float b = same_body ? si.sf * sj.sf : 0.0;
            if (b > 0.03) {
                ++pairs;
                // The bond terms.
                float ramp = r > d104 ? minf(maxf((b - 0.03) / 0.32, 0.0), 1.0) : 1.0;
                float vol = sj.volume * ramp;
                float diffuse = (sj.material | (sj.status << 8)) == kind_i ? 1.0 : 0.0;
                float zs = maxf(si.z + sj.z, 1e-5);
                float s_j = sj.z / zs;
                float c_bar = (si.c0 + sj.c0) * 0.5;
                float diffusion = diffusion_k * c_bar * rho_ref_i * vol * (sj.rho_rel - si.rho_rel) *
                                  (-r * dwdr) * inv_den;
                drho += rho_i * vol * v_dot_gw + diffuse * diffusion;
                float mu = negative_part(h * xv * inv_den);
                float rho_hat = 2.0 * rho_i * sj.rho / maxf(rho_i + sj.rho, 1e-4);
                float visc = positive_part(rho_hat * (2.0 * mu * mu - 1.05 * c_bar * mu));
                load += R * vol * (-mu) * wk;
                float f = minf(wk * inv_w_dx, 1.25);
                float f2 = f * f;
                float ra = 0.3 * (si.tension + sj.tension) * (f2 * f2);
                float sxx = si.sxx + sj.sxx - ra - visc;
                float syy = si.syy + sj.syy - ra - visc;
                float tau = si.tau + sj.tau;
                float vr = vol * inv_rho_i;
                acc_v.x += vr * (sxx * gx + tau * gy);
                acc_v.y += vr * (tau * gx + syy * gy);
                de += (si.p_pos + s_j * visc) * vol * inv_rho_i * v_dot_gw;
                float dvx = -vx, dvy = -vy;
                float xs = (0.015 + 0.075 * b) * vol * wk;
                xsph_v.x += xs * dvx;
                xsph_v.y += xs * dvy;
                float wb = b * vol;
                float wdx = wb * dvx, wdy = wb * dvy;
                gxx += wdx * gx;
                gxy += wdx * gy;
                gyx += wdy * gx;
                gyy += wdy * gy;
                mxx += wb * x * gx;
                myy += wb * y * gy;
                mxy += wb * (y * gx + x * gy) * 0.5;

                // Closer than the repulsion distance, or in the cohesion band.
                if (r < d088 || (r > d114 && r < d158)) {
                    float vbar = (si.ref_volume + sj.ref_volume) * 0.5;
                    if (r < d088) {
                        float k_hat = harmonic_stiffness(si.stiff, sj.stiff);
                        acc_v += short_range_repulsion(vbar, k_hat, d088, r, inv_mi) * e;
                    } else {
                        vec4 mj2 = material_row(sj.material, 2);
                        vec4 mj4 = material_row(sj.material, 4);
                        bool ductile_j = mj4.z > 0.5;
                        if (cohesive_pair(ductile_i, ductile_j, detonable_i, mj4.y > 0.5)) {
                            float ramp_c = r > d104 ? clampf((b - 0.03) / 0.32, 0.0, 1.0) : 1.0;
                            float strength = 0.38 * minf(mi2.x, mj2.x);
                            if (ductile_i && ductile_j)
                                strength += minf(mi1.y, material_row(sj.material, 1).y);
                            acc_v -= ramp_c * vbar * sin(PAIR_PI * (r - 1.14 * dx) / (0.44 * dx)) *
                                     1.3 * b * strength / dx * inv_mi * e;
                        }
                    }
                }
            } else if (reacted_i || reacted_j) {
                // At least one side detonation products.
                ++pairs;
                vec2 dv = vec2(-vx, -vy);  // vel_j - vel_i
                vec2 gw = vec2(gx, gy);
                float u = maxf(-vn, 0.0);
                float c_bar = (si.c0 + sj.c0) * 0.5;
                float zs = maxf(si.z + sj.z, 1e-5);
                float s_j = sj.z / zs;
                float vol_j = sj.volume;
                float rho_tilde = (reacted_j && !reacted_i) ? minf(2.0 * s_j, 1.0) * rho_i : rho_i;
                drho += rho_tilde * vol_j * v_dot_gw;
                if (sj.material == mat_i && sj.status == status_i) {
                    drho += 2.0 * 0.12 * h * c_bar * rho_ref_i * vol_j * (sj.rho_rel - si.rho_rel) *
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
                    sj.material == mat_i && sj.body == body_i && relays_front(detonable_i, mat_i);
                bool drives =
                    one_reacted && mat_i != MAT_FUZE && sj.material != MAT_FUZE && !same_charge;
                float fp = 1.0;
                if (drives) fp = gas_pressure_factor(reacted_i ? sj.z : si.z, zs);
                float p_sum = si.p_pos + sj.p_pos;
                float pair_scale = vol_j / rho_star_i;
                vec2 a_pair = -(fp * p_sum + visc) * pair_scale * gw;
                de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
                // The products pay for the push beyond the bare pressure.
                if (drives && reacted_i) de += gas_drive_work(fp, p_sum) * pair_scale * v_dot_gw;
                if (drives && r < 0.92 * dx && u > 0.0) {
                    float wgt = clampf((0.92 * dx - r) / (0.22 * dx), 0.0, 1.0);
                    float m_red = m_i * sj.mass / maxf(m_i + sj.mass, 1e-6);
                    float rho_gas = reacted_i ? rho_i : sj.rho;
                    float f = gas_solid_impulse(d094, si.p_pos, sj.p_pos, rho_gas, u, wgt, m_red,
                                                dt_floor);
                    a_pair += f * inv_mi * e;
                    de += s_j * f * 0.06 * u * inv_mi;
                }
                acc_v += a_pair;
                // And for the kick work of their pairs, their partners' too.
                if (reacted_i) {
                    acc_gas += a_pair;
                    if (!reacted_j) partner_kick += dot(a_pair, particles[j].r1.xy);
                }
                xsph_v += 0.025 * vol_j * wk * dv;
            } else if (r < reach) {
                // Contact: other bodies, and broken, molten or weakened bonds.
                float dc = d104;
                if (same_body) {
                    if (si.theta > 0.65 && sj.theta > 0.65) {
                        dc = 1.22 * dx;
                    } else if (under_gravity && vn < -1e-4) {
                        dc = d110;
                    }
                }
                if (r < dc) {
                    ++pairs;
                    vec2 v_ij = vec2(vx, vy);
                    float u = maxf(-vn, 0.0);
                    vec4 mj0 = material_row(sj.material, 0);
                    vec4 mj4 = material_row(sj.material, 4);
                    float m_j = sj.mass;
                    float c_bar = (si.c0 + sj.c0) * 0.5;
                    float z_i = mi0.y * rho_i, z_j = mj0.y * sj.rho;
                    float zs = maxf(z_i + z_j, 1e-5);
                    float ms = maxf(m_i + m_j, 1e-6);
                    float wc = clampf((dc - r) / (0.09 * dx), 0.0, 1.0);
                    float z_hat = z_i * z_j / zs;
                    float m_red = m_i * m_j / ms;
                    float s_j = z_j / zs;
                    float s_min = minf(1.0 - si.theta, 1.0 - sj.theta);
                    float pcf = (sj.p_pos * z_i + si.p_pos * z_j) / zs;
                    vec3 cf = contact_normal_force(pcf, vn, u, z_hat, m_red, rho_i, sj.rho,
                                                   (mi0.z + mj0.z) * 0.5, wc, r, si.stiff,
                                                   sj.stiff, s_min, c_bar, d094, d094, dt_floor);
                    float fpc = cf.x, fi = cf.y, f = cf.z;
                    if (!(under_gravity && vn >= -0.022 && vn <= 0.022)) {
                        de += 0.5 * fi * u * s_j * inv_mi;
                        // The interface pressure's work is booked at the
                        // velocities its kick gives; only when the slots are
                        // full is it booked here, at the drift velocity.
                        float rate = fpc * s_j * inv_mi;
                        if (links < LINK_SLOTS) {
                            link_rows[lbase + 1u + links] =
                                uvec4(j, floatBitsToUint(rate), floatBitsToUint(ex),
                                      floatBitsToUint(ey));
                            ++links;
                        } else {
                            de -= vn * rate;
                        }
                    }
                    float temp_j = sj.temperature;
                    if (conducts_heat(temp_i, temp_j, under_gravity)) {
                        de += (m_j / ms) * (temp_j - temp_i) * wc * CONDUCTION_RATE;
                    }
                    float an = f * inv_mi;
                    acc_v += an * e;
                    if (same_body && si.theta > 0.75 && sj.theta > 0.75 && r > 0.98 * dx &&
                        r < 1.22 * dx) {
                        acc_v -= molten_cohesion(r, dx, m_j / ms, c_bar) * e;
                    }
                    if (under_gravity) {
                        contact_density += rho_i * s_j * wc * (-vn) / dx;
                    } else if (u > 0.0) {
                        contact_density += rho_i * s_j * wc * u / dx;
                    }
                    if (u > 0.0) {
                        load += u / maxf(c_bar, 0.05) * wc;
                        float cs = (-u * s_j / dx) * wc;
                        cxx += cs * e.x * e.x;
                        cxy += cs * e.x * e.y;
                        cyx += cs * e.y * e.x;
                        cyy += cs * e.y * e.y;
                    }
                    if (s_min > 0.05) {
                        vec2 vt = v_ij - vn * e;
                        float vt_len = sqrt(vt.x * vt.x + vt.y * vt.y);
                        if (vt_len > 1e-5 && f > 0.0) {
                            float fr = coulomb_friction(mi4.x, mj4.x, s_min, an, m_j / ms, vt_len,
                                                        dt_floor);
                            vec2 af = -fr * vt / vt_len;
                            acc_v += af;
                            de += 0.25 * fr * vt_len;
                            torque_v += (e.y * af.x - e.x * af.y) / maxf(dx, 0.05);
                        }
                    }
                    contact_weight += wc;
                    xsph_v += (m_j / ms) * 0.03 * wc * -v_ij;
                }
            }

            // Ignition by products or a fuze, and the front's schedule
            // through the particle's own charge.
            if (can_ignite) {
                bool own_charge = relays && sj.body == body_i && sj.material == mat_i;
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
                    if (mat_i == MAT_FUZE && sj.body != body_i && r < 0.98 * dx &&
                        vx * vx + vy * vy > 0.015 * 0.015) {
                        delay = MIN_IGNITION_DELAY;
                    }
                    if (own_charge && r < front_reach) {
                        relayed = relay_front(relayed, sj.ignition_timer, r, mi3.x);
                    }
                }
            }
        }
    }

    // Kernel gradients of an irregular or partial neighbourhood under-read
    // the true gradient; the correction matrix restores it where it can be
    // trusted, and a bounded scalar boost stands in where it cannot.
    mxx = -mxx;
    myy = -myy;
    mxy = -mxy;
    float lxx = gxx, lxy = gxy, lyx = gyx, lyy = gyy;
    float tr = mxx + myy;
    float det = mxx * myy - mxy * mxy;
    if (tr > 0.75 && det > 0.22) {
        float ixx = clampf(myy / det, 0.5, 1.85);
        float iyy = clampf(mxx / det, 0.5, 1.85);
        float ixy = clampf(-mxy / det, -0.65, 0.65);
        lxx = gxx * ixx + gxy * ixy;
        lxy = gxx * ixy + gxy * iyy;
        lyx = gyx * ixx + gyy * ixy;
        lyy = gyx * ixy + gyy * iyy;
    } else if (tr > 0.25) {
        float s = clampf(2.0 / tr, 1.0, 2.8);
        lxx = gxx * s;
        lxy = gxy * s;
        lyx = gyx * s;
        lyy = gyy * s;
    }
    if (contact_weight > 0.0) {
        float s = 0.95 / maxf(contact_weight, 1.0);
        lxx += s * cxx;
        lxy += s * cxy;
        lyx += s * cyx;
        lyy += s * cyy;
        drho += s * contact_density;
    }
    float ignition_delay = delay > 0.0 ? delay : (relayed > 0.0 ? -relayed : 0.0);
    // Products have no bonds: acc_v is their whole acceleration.
    if (reacted_i) de += gas_kick_work(dot(acc_gas, acc_v), partner_kick, 0.5 * pc.dt);

    uint o = i * STEP_OUT_ROWS;
    step_rows[o] = vec4(acc_v, xsph_v);
    step_rows[o + 1u] = vec4(drho, de, load, ignition_delay);
    step_rows[o + 2u] = vec4(lxx, lxy, lyx, lyy);
    step_rows[o + 3u] = vec4(float(pairs), torque_v, 0.0, 0.0);
    link_rows[lbase] = uvec4(links, 0u, 0u, 0u);
}
