// Pair classification and the rates of each pair class in 2D. The particle
// quantities of a neighbour are recomputed per pair from the shared arrays
// and the constant material table; that keeps the pass a pure gather.
#include "sim/forces2d.hpp"

#include <algorithm>
#include <cmath>

#include "common/pool.hpp"
#include "sim/pair_rules.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {

namespace {

constexpr float PI = PAIR_PI;
constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);

inline ForceSide side_of(const ContinuumWorld& w, std::size_t k) {
    ForceSide s;
    fill_matter_side(s, w, k);
    const float p = w.pressure[k];
    s.sxx = s.sf * w.s_xx[k] - p;
    s.syy = s.sf * w.s_yy[k] - p;
    s.tau = s.sf * w.s_xy[k];
    s.tension = maxf(maxf(s.sxx, s.syy), 0.0f);
    return s;
}

// Scratch reused across passes so a step does not allocate once warm.
std::vector<ForceSide>& side_scratch() {
    thread_local std::vector<ForceSide> sides;
    return sides;
}

}  // namespace

ForceConstants2D force_constants_2d(const ContinuumWorld& w, float dt) {
    ForceConstants2D k;
    k.dx = w.dx;
    k.h = w.smoothing_length;
    k.h2 = k.h * k.h;
    k.r = w.support_radius;
    k.r2 = k.r * k.r;
    k.kernel_norm = 7.0f / (PI * k.r2);
    k.grad_factor = -140.0f / (PI * (k.r2 * k.r));
    const float q0 = clampf(w.dx / k.r, 0.05f, 0.95f);
    k.w_dx = kernel_w_2d(k, q0);
    if (!(k.w_dx > 1e-6f)) k.w_dx = 1e-6f;
    k.inv_r = 1.0f / k.r;
    k.inv_w_dx = 1.0f / k.w_dx;
    k.d088 = 0.88f * w.dx;
    k.d094 = 0.94f * w.dx;
    k.d104 = 1.04f * w.dx;
    k.d110 = 1.1f * w.dx;
    k.dt = dt;
    k.uniform_gravity = w.uniform_gravity;
    k.self_gravity = w.self_gravity_on && w.self_gravity_g > 0.0f;
    return k;
}

void compute_force_sides(const ContinuumWorld& w, std::vector<ForceSide>& out) {
    out.resize(w.size());
    pool::parallel_for(0, w.size(), [&](std::size_t k) { out[k] = side_of(w, k); });
}

ContinuumStepOut ContinuumWorld::compute_step_out(std::size_t i, const ForceConstants2D& k,
                                                  std::span<const ForceSide> sides) const {
    const ContinuumWorld& w = *this;
    const ForceSide si = sides[i];
    const MaterialProps& mi = MATERIALS[si.material];
    const std::uint8_t mat_i = material[i];
    const std::uint16_t body_i = body_id[i];
    const std::uint8_t status_i = status[i];
    const glm::vec2 vel_i = vel[i];
    const float rho_i = si.rho;
    const float rho_ref_i = rho_ref[i];
    const float temp_i = temperature[i];
    const float m_i = si.mass;
    const float inv_mi = 1.0f / maxf(m_i, 1e-6f);
    const float rho_i_floor = maxf(rho_i, 1e-5f);
    const float inv_rho_i = 1.0f / rho_i_floor;
    const bool ductile_i = is_ductile(mi);
    const float dt_floor = maxf(k.dt, 1e-4f);
    const float dx = k.dx;

    glm::vec2 acc_v(0.0f, -k.uniform_gravity);
    bool under_gravity = std::fabs(k.uniform_gravity) > 1e-6f;
    if (k.self_gravity) {
        const glm::vec2 g = grav_acc[i];
        acc_v.x = g.x;
        acc_v.y = g.y - k.uniform_gravity;
        under_gravity = under_gravity || g.x * g.x + g.y * g.y > 1e-12f;
    }
    const bool can_ignite = status_i == INTACT && mi.detonable;

    glm::vec2 xsph_v(0.0f);
    float drho = 0, de = 0, load = 0, delay = 0, torque_v = 0;
    std::uint16_t nc = 0;
    float gxx = 0, gxy = 0, gyx = 0, gyy = 0;  // velocity gradient sum
    float mxx = 0, myy = 0, mxy = 0;           // correction matrix
    float cxx = 0, cxy = 0, cyx = 0, cyy = 0;  // contact gradient sum
    float contact_density = 0, contact_weight = 0;

    // Neighbours come in batches, in walk order, so the square roots and
    // reciprocals of a batch issue together instead of stalling every pair
    // on their latency; the pairs are then summed in the order found.
    constexpr std::size_t BATCH = 32;
    std::uint32_t nb_j[BATCH];
    glm::vec2 nb_x[BATCH];
    float nb_r2[BATCH], nb_r[BATCH], nb_inv[BATCH];
    NeighborCursor2D cursor = neighbor_cursor_2d(w, i);
    for (;;) {
        const std::size_t nb = cursor.fill(nb_j, nb_x, nb_r2, BATCH);
        if (nb == 0) break;
        for (std::size_t m = 0; m < nb; ++m) nb_r[m] = std::sqrt(nb_r2[m]);
        for (std::size_t m = 0; m < nb; ++m) nb_inv[m] = 1.0f / nb_r[m];
        for (std::size_t m = 0; m < nb; ++m) {
            const std::uint32_t j = nb_j[m];
            const glm::vec2 x_ij = nb_x[m];
            const float r2 = nb_r2[m], r = nb_r[m], inv_rr = nb_inv[m];
            const glm::vec2 e = x_ij * inv_rr;
            const glm::vec2 vel_j = vel[j];
            const glm::vec2 v_ij = vel_i - vel_j;
            const float vn = v_ij.x * e.x + v_ij.y * e.y;
            const float u = maxf(-vn, 0.0f);
            const float q = r * k.inv_r;
            const bool reacted_j = sides[j].reacted;

            if (can_ignite) {
                if (reacted_j && reaction_age[j] < 4.0f && r < 2.25f * dx) {
                    delay = earliest_delay(delay, front_delay(r, mi.det_velocity));
                } else if (!reacted_j && mat_i == mat::FUZE && body_id[j] != body_i &&
                           r < 0.98f * dx && v_ij.x * v_ij.x + v_ij.y * v_ij.y > 0.015f * 0.015f) {
                    delay = MIN_IGNITION_DELAY;
                }
            }

            const ForceSide& sj = sides[j];
            const MaterialProps& mj = MATERIALS[sj.material];
            const float b =
                (body_id[j] == body_i && !si.reacted && !reacted_j) ? si.sf * sj.sf : 0.0f;
            const float m_j = sj.mass;
            const float c_bar = (mi.c0 + mj.c0) * 0.5f;

            if (si.reacted || reacted_j || b > 0.03f) {
                // Kernel pairs: continuum bonds and detonation gas.
                const bool continuum = b > 0.03f;
                nc = saturating_increment(nc);
                const float zs = maxf(si.z + sj.z, 1e-5f);
                const float s_j = sj.z / zs;
                const float ramp =
                    (continuum && r > k.d104) ? clampf((b - 0.03f) / 0.32f, 0.0f, 1.0f) : 1.0f;
                const float vol_j = sj.volume * ramp;
                const float a1 = 1.0f - q;
                const float dwdr = k.grad_factor * q * (a1 * a1 * a1);
                const glm::vec2 gw = dwdr * e;
                const float v_dot_gw = v_ij.x * gw.x + v_ij.y * gw.y;
                const float rho_tilde =
                    (reacted_j && !si.reacted) ? minf(2.0f * s_j, 1.0f) * rho_i : rho_i;
                drho += rho_tilde * vol_j * v_dot_gw;
                const float inv_den = 1.0f / (r2 + 0.01f * k.h2);
                if (sj.material == mat_i && status[j] == status_i) {
                    drho += 2.0f * 0.12f * k.h * c_bar * rho_ref_i * vol_j *
                            (sj.rho_rel - si.rho_rel) * (-r * dwdr) * inv_den;
                }
                const float wk = kernel_w_2d(k, q);
                float visc = 0.0f;
                const float xv = x_ij.x * v_ij.x + x_ij.y * v_ij.y;
                if (xv < 0.0f) {
                    const float mu = k.h * xv * inv_den;
                    visc = viscous_pressure(rho_i, sj.rho, mu, c_bar);
                    load += k.r * vol_j * (-mu) * wk;
                }
                const glm::vec2 dv = vel_j - vel_i;
                if (!continuum) {
                    const bool one_reacted = si.reacted != reacted_j;
                    const bool no_fuze = mat_i != mat::FUZE && material[j] != mat::FUZE;
                    float fp = 1.0f;
                    if (one_reacted && no_fuze) {
                        const float z_solid = si.reacted ? sj.z : si.z;
                        fp = gas_pressure_factor(z_solid, zs);
                    }
                    acc_v -= (fp * (si.p_pos + sj.p_pos) + visc) * vol_j / si.rho_star * gw;
                    de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
                    if (one_reacted && no_fuze && r < 0.92f * dx && u > 0.0f) {
                        const float wgt = clampf((0.92f * dx - r) / (0.22f * dx), 0.0f, 1.0f);
                        const float m_red = m_i * m_j / maxf(m_i + m_j, 1e-6f);
                        const float rho_gas = si.reacted ? rho_i : sj.rho;
                        const float f = gas_solid_impulse(k.d094, si.p_pos, sj.p_pos, rho_gas, u,
                                                          wgt, m_red, dt_floor);
                        acc_v += f * inv_mi * e;
                        de += s_j * f * 0.06f * u * inv_mi;
                    }
                    xsph_v += 0.025f * vol_j * wk * dv;
                } else {
                    const float f = clampf(wk * k.inv_w_dx, 0.0f, 1.25f);
                    const float f2 = f * f;
                    const float ra = 0.3f * (si.tension + sj.tension) * (f2 * f2);
                    const float sxx = si.sxx + sj.sxx - ra - visc;
                    const float syy = si.syy + sj.syy - ra - visc;
                    const float t = si.tau + sj.tau;
                    const float vr = vol_j * inv_rho_i;
                    acc_v += vr * glm::vec2(sxx * gw.x + t * gw.y, t * gw.x + syy * gw.y);
                    const float vbar = (si.ref_volume + sj.ref_volume) * 0.5f;
                    const bool ductile_j = is_ductile(mj);
                    const bool cohesive =
                        cohesive_pair(ductile_i, ductile_j, mi.detonable, mj.detonable);
                    if (r < k.d088) {
                        const float k_hat = harmonic_stiffness(si.stiff, sj.stiff);
                        acc_v += short_range_repulsion(vbar, k_hat, k.d088, r, inv_mi) * e;
                    } else if (cohesive && r > 1.14f * dx && r < 1.58f * dx) {
                        const float strength = cohesion_strength(mi, mj, ductile_i && ductile_j);
                        acc_v -= ramp * vbar * std::sin(PI * (r - 1.14f * dx) / (0.44f * dx)) *
                                 1.3f * b * strength / dx * inv_mi * e;
                    }
                    const float wb = b * vol_j;
                    gxx += wb * dv.x * gw.x;
                    gxy += wb * dv.x * gw.y;
                    gyx += wb * dv.y * gw.x;
                    gyy += wb * dv.y * gw.y;
                    mxx -= wb * x_ij.x * gw.x;
                    myy -= wb * x_ij.y * gw.y;
                    mxy -= wb * (x_ij.y * gw.x + x_ij.x * gw.y) * 0.5f;
                    de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
                    xsph_v += (0.015f + 0.075f * b) * vol_j * wk * dv;
                }
                continue;
            }

            // Contact pairs: other bodies, and broken, molten or weakened bonds.
            const bool same_body = body_id[j] == body_i;
            float dc = k.d104;
            if (same_body) {
                if (si.theta > 0.65f && sj.theta > 0.65f) {
                    dc = 1.22f * dx;
                } else if (under_gravity && vn < -1e-4f) {
                    dc = k.d110;
                }
            }
            if (r >= dc) continue;
            nc = saturating_increment(nc);
            const float z_i = mi.c0 * rho_i, z_j = mj.c0 * sj.rho;
            const float zs = maxf(z_i + z_j, 1e-5f);
            const float ms = maxf(m_i + m_j, 1e-6f);
            const float wc = clampf((dc - r) / (0.09f * dx), 0.0f, 1.0f);
            const float z_hat = z_i * z_j / zs;
            const float m_red = m_i * m_j / ms;
            const float s_j = z_j / zs;
            const float s_min = minf(1.0f - si.theta, 1.0f - sj.theta);
            const float pc = (sj.p_pos * z_i + si.p_pos * z_j) / zs;
            const ContactForce cf = contact_normal_force(
                {pc, vn, u, z_hat, m_red, rho_i, sj.rho, (mi.hugoniot_s + mj.hugoniot_s) * 0.5f, wc,
                 r, si.stiff, sj.stiff, s_min, c_bar},
                k.d094, k.d094, dt_floor);
            const float fp = cf.fp, fi = cf.fi, f = cf.f;
            if (!(under_gravity && vn >= -0.022f && vn <= 0.022f))
                de += (0.5f * fi * u - vn * fp) * s_j * inv_mi;
            const float temp_j = temperature[j];
            if (conducts_heat(temp_i, temp_j, under_gravity)) {
                de += (m_j / ms) * (temp_j - temp_i) * wc * CONDUCTION_RATE;
            }
            const float an = f * inv_mi;
            acc_v += an * e;
            if (same_body && si.theta > 0.75f && sj.theta > 0.75f && r > 0.98f * dx &&
                r < 1.22f * dx) {
                acc_v -= molten_cohesion(r, dx, m_j / ms, c_bar) * e;
            }
            if (under_gravity) {
                contact_density += rho_i * s_j * wc * (-vn) / dx;
            } else if (u > 0.0f) {
                contact_density += rho_i * s_j * wc * u / dx;
            }
            if (u > 0.0f) {
                load += u / maxf(c_bar, 0.05f) * wc;
                const float cs = (-u * s_j / dx) * wc;
                cxx += cs * e.x * e.x;
                cxy += cs * e.x * e.y;
                cyx += cs * e.y * e.x;
                cyy += cs * e.y * e.y;
            }
            if (s_min > 0.05f) {
                const glm::vec2 vt = v_ij - vn * e;
                const float vt_len = std::sqrt(vt.x * vt.x + vt.y * vt.y);
                if (vt_len > 1e-5f && f > 0.0f) {
                    const float fr = coulomb_friction(mi.friction, mj.friction, s_min, an, m_j / ms,
                                                      vt_len, dt_floor);
                    const glm::vec2 af = -fr * vt / vt_len;
                    acc_v += af;
                    de += 0.25f * fr * vt_len;
                    torque_v += (e.y * af.x - e.x * af.y) / maxf(dx, 0.05f);
                }
            }
            contact_weight += wc;
            xsph_v += (m_j / ms) * 0.03f * wc * (vel_j - vel_i);
        }
    }

    // Kernel gradients of an irregular or partial neighbourhood under-read
    // the true gradient; the correction matrix restores it where it can be
    // trusted, and a bounded scalar boost stands in where it cannot.
    float lxx = gxx, lxy = gxy, lyx = gyx, lyy = gyy;
    const float tr = mxx + myy;
    const float det = mxx * myy - mxy * mxy;
    if (tr > 0.75f && det > 0.22f) {
        const float ixx = clampf(myy / det, 0.5f, 1.85f);
        const float iyy = clampf(mxx / det, 0.5f, 1.85f);
        const float ixy = clampf(-mxy / det, -0.65f, 0.65f);
        lxx = gxx * ixx + gxy * ixy;
        lxy = gxx * ixy + gxy * iyy;
        lyx = gyx * ixx + gyy * ixy;
        lyy = gyx * ixy + gyy * iyy;
    } else if (tr > 0.25f) {
        const float s = clampf(2.0f / tr, 1.0f, 2.8f);
        lxx = gxx * s;
        lxy = gxy * s;
        lyx = gyx * s;
        lyy = gyy * s;
    }
    if (contact_weight > 0.0f) {
        const float s = 0.95f / maxf(contact_weight, 1.0f);
        lxx += s * cxx;
        lxy += s * cxy;
        lyx += s * cyx;
        lyy += s * cyy;
        drho += s * contact_density;
    }

    ContinuumStepOut out;
    out.velocity_gradient = {lxx, lxy, lyx, lyy};
    out.acc = acc_v;
    out.xsph = xsph_v;
    out.drho_dt = drho;
    out.de_dt = de;
    out.contact_load = load;
    out.ignition_delay = delay;
    out.torque = torque_v;
    out.neighbor_count = nc;
    return out;
}

void run_force_pass_2d(ContinuumWorld& w, const ForceConstants2D& k) {
    QUILM_INVARIANT(w.step_out.size() == w.size(), "step_out not sized to the particle count");
    std::vector<ForceSide>& sides = side_scratch();
    compute_force_sides(w, sides);
    pool::parallel_for(
        0, w.size(), [&](std::size_t i) { w.step_out[i] = w.compute_step_out(i, k, sides); }, 64);
}

}  // namespace quilm
