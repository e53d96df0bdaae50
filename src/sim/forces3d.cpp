// Pair classification and the rates of each pair class in 3D.
//
// Neighbours come from the walk in batches of fixed size. For each batch:
// the geometry of every pair (distance, unit vector, kernel and gradient,
// velocity projections) is computed in straight-line loops over parallel
// arrays, which the compiler turns into vector code; the pairs are then
// classified one by one, bonds gathering their neighbour's side into more
// parallel arrays; the bond terms of the whole batch, the bulk of the work
// inside a solid, are again computed in vector loops and summed into four
// lane accumulators; gas and contact pairs and the close-range bond terms,
// rarer and full of branches, are summed one pair at a time. Every sum has
// a fixed order for a given particle, so the result does not depend on the
// number of workers. The vector loops avoid branches: a pair that is not a
// bond carries a zero volume, which zeroes each of its bond terms.
#include "sim/forces3d.hpp"

#include <cmath>

#include <glm/geometric.hpp>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/pair_rules.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {

namespace {

constexpr float PI = PAIR_PI;
constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

void side_of(const ContinuumWorld3D& w, std::size_t k, ForceSide3D& hot, ForceSideExtra3D& extra) {
    MatterSide s;
    fill_matter_side(s, w, k);
    const float p = w.pressure[k];
    const float dev_xx = w.s_xx[k], dev_yy = w.s_yy[k];
    hot.sf = s.sf;
    hot.volume = s.volume;
    hot.z = s.z;
    hot.rho = s.rho;
    hot.rho_rel = s.rho_rel;
    hot.c0 = MATERIALS[s.material].c0;
    hot.p_pos = s.p_pos;
    hot.mass = s.mass;
    hot.sxx = s.sf * dev_xx - p;
    hot.syy = s.sf * dev_yy - p;
    hot.szz = -s.sf * (dev_xx + dev_yy) - p;  // the deviator is traceless
    hot.txy = s.sf * w.s_xy[k];
    hot.txz = s.sf * w.s_xz[k];
    hot.tyz = s.sf * w.s_yz[k];
    hot.tension = maxf(maxf(maxf(hot.sxx, hot.syy), hot.szz), 0.0f);
    hot.body = w.body_id[k];
    hot.material = s.material;
    hot.status = w.status[k];
    extra.theta = s.theta;
    extra.stiff = s.stiff;
    extra.ref_volume = s.ref_volume;
    extra.rho_star = s.rho_star;
}

// Scratch reused across passes so a step does not allocate once warm.
ForceSides3D& side_scratch() {
    thread_local ForceSides3D sides;
    return sides;
}

constexpr std::size_t BATCH = 16;
constexpr std::size_t LANES = 4;

// Neighbours of one particle awaiting their pair terms, and the geometry of
// each. The loops over it always run over the full batch (a partial batch
// is padded with a harmless neighbour), so no scalar remainder is needed.
struct NeighbourBatch {
    std::uint32_t j[BATCH];
    float x[BATCH], y[BATCH], z[BATCH], r2[BATCH];  // x_ij
    float vx[BATCH], vy[BATCH], vz[BATCH];          // v_ij
    float r[BATCH], ex[BATCH], ey[BATCH], ez[BATCH];
    float w[BATCH], dwdr[BATCH], gx[BATCH], gy[BATCH], gz[BATCH];
    float vn[BATCH];        // v_ij . e
    float v_dot_gw[BATCH];  // v_ij . grad W
    float xv[BATCH];        // x_ij . v_ij
    float inv_den[BATCH];   // 1 / (r^2 + 0.01 h^2)
    float stress_f[BATCH];  // clamp(W / W(dx), 0, 1.25), the artificial-stress weight
};

// Branch-free forms for the vector loop: the vectoriser only takes a
// select made of one comparison whose result has one use. floor_at and
// cap_at equal maxf(x, lo) and minf(x, hi) for every x, NaN included;
// negative_part and positive_part equal min(x, 0) and max(x, 0) for finite
// x.
inline float floor_at(float x, float lo) {
    return x > lo ? x : lo;
}
inline float cap_at(float x, float hi) {
    return x < hi ? x : hi;
}
inline float negative_part(float x) {
    return (x - std::fabs(x)) * 0.5f;
}
inline float positive_part(float x) {
    return (x + std::fabs(x)) * 0.5f;
}

void batch_geometry(NeighbourBatch& b, const ForceConstants3D& k) {
    const float eps = 0.01f * k.h2;
    for (std::size_t m = 0; m < BATCH; ++m) b.r[m] = std::sqrt(b.r2[m]);
    for (std::size_t m = 0; m < BATCH; ++m) {
        const float inv = 1.0f / b.r[m];
        b.ex[m] = b.x[m] * inv;
        b.ey[m] = b.y[m] * inv;
        b.ez[m] = b.z[m] * inv;
        b.inv_den[m] = 1.0f / (b.r2[m] + eps);
    }
    for (std::size_t m = 0; m < BATCH; ++m) {
        const float q = b.r[m] * k.inv_r;
        const float a = 1.0f - q;
        b.w[m] = k.kernel_norm * (a * a * a * a) * (1.0f + 4.0f * q);
        const float dwdr = k.grad_factor * q * (a * a * a);
        b.dwdr[m] = dwdr;
        b.gx[m] = dwdr * b.ex[m];
        b.gy[m] = dwdr * b.ey[m];
        b.gz[m] = dwdr * b.ez[m];
    }
    // W is never negative, so only the upper bound can bind; a lone select
    // that is stored keeps the loop free of branches.
    for (std::size_t m = 0; m < BATCH; ++m) b.stress_f[m] = cap_at(b.w[m] * k.inv_w_dx, 1.25f);
    for (std::size_t m = 0; m < BATCH; ++m) {
        b.vn[m] = b.vx[m] * b.ex[m] + b.vy[m] * b.ey[m] + b.vz[m] * b.ez[m];
        b.v_dot_gw[m] = b.vx[m] * b.gx[m] + b.vy[m] * b.gy[m] + b.vz[m] * b.gz[m];
        b.xv[m] = b.x[m] * b.vx[m] + b.y[m] * b.vy[m] + b.z[m] * b.vz[m];
    }
}

// The neighbour side of each bond of a batch. `vol` is V_j with the bond
// ramp, and 0 for a pair that is not a bond; the other fields of such a
// pair are left from earlier pairs (finite), since the zero volume cancels
// every term they enter.
struct BondBatch {
    float vol[BATCH], b[BATCH], diffuse[BATCH];  // diffuse: 1 for the same material and status
    float z[BATCH], rho[BATCH], rho_rel[BATCH], c0[BATCH];
    float sxx[BATCH], syy[BATCH], szz[BATCH], txy[BATCH], txz[BATCH], tyz[BATCH];
    float tension[BATCH];
};

// Bond terms, one row per accumulated quantity.
enum BondTerm : std::size_t {
    T_ACC_X,
    T_ACC_Y,
    T_ACC_Z,
    T_XSPH_X,
    T_XSPH_Y,
    T_XSPH_Z,
    T_DRHO,
    T_DE,
    T_LOAD,
    T_G0,  // nine velocity-gradient entries, row-major
    T_MXX = T_G0 + 9,
    T_MYY,
    T_MZZ,
    T_COUNT
};

// What a particle brings to each of its bonds.
struct BondSelf {
    float z, rho, rho_rel, c0, p_pos, tension, inv_rho, diffusion;
    float sxx, syy, szz, txy, txz, tyz;
};

// The terms of every bond of a batch; a vector loop. Everything it reads
// besides the batches is copied into locals first, so the compiler need not
// fear that the term stores overwrite it.
void bond_terms(const NeighbourBatch& __restrict nb, const BondBatch& __restrict bb,
                const BondSelf& self, const ForceConstants3D& k,
                float (&__restrict t)[T_COUNT][BATCH]) {
    const BondSelf s = self;
    const float h = k.h, support = k.r;
    for (std::size_t m = 0; m < BATCH; ++m) {
        const float vol = bb.vol[m];
        const float r = nb.r[m];
        const float wk = nb.w[m];
        const float v_dot_gw = nb.v_dot_gw[m];
        const float zs = floor_at(s.z + bb.z[m], 1e-5f);
        const float s_j = bb.z[m] / zs;
        const float c_bar = (s.c0 + bb.c0[m]) * 0.5f;
        const float diffusion = s.diffusion * c_bar * vol * (bb.rho_rel[m] - s.rho_rel) *
                                (-r * nb.dwdr[m]) * nb.inv_den[m];
        t[T_DRHO][m] = s.rho * vol * v_dot_gw + bb.diffuse[m] * diffusion;
        // Receding pairs (x_ij . v_ij >= 0) get mu = 0, hence no viscous
        // pressure and no load, without a branch.
        const float mu = negative_part(h * nb.xv[m] * nb.inv_den[m]);
        const float rho_hat = 2.0f * s.rho * bb.rho[m] / floor_at(s.rho + bb.rho[m], 1e-4f);
        const float visc = positive_part(rho_hat * (2.0f * mu * mu - 1.05f * c_bar * mu));
        t[T_LOAD][m] = support * vol * (-mu) * wk;
        const float f2 = nb.stress_f[m] * nb.stress_f[m];
        const float ra = 0.3f * (s.tension + bb.tension[m]) * (f2 * f2);
        const float sxx = s.sxx + bb.sxx[m] - ra - visc;
        const float syy = s.syy + bb.syy[m] - ra - visc;
        const float szz = s.szz + bb.szz[m] - ra - visc;
        const float txy = s.txy + bb.txy[m];
        const float txz = s.txz + bb.txz[m];
        const float tyz = s.tyz + bb.tyz[m];
        const float gx = nb.gx[m], gy = nb.gy[m], gz = nb.gz[m];
        const float vr = vol * s.inv_rho;
        t[T_ACC_X][m] = vr * (sxx * gx + txy * gy + txz * gz);
        t[T_ACC_Y][m] = vr * (txy * gx + syy * gy + tyz * gz);
        t[T_ACC_Z][m] = vr * (txz * gx + tyz * gy + szz * gz);
        t[T_DE][m] = (s.p_pos + s_j * visc) * vol * s.inv_rho * v_dot_gw;
        // vel_j - vel_i = -v_ij
        const float dvx = -nb.vx[m], dvy = -nb.vy[m], dvz = -nb.vz[m];
        const float xs = (0.012f + 0.065f * bb.b[m]) * vol * wk;
        t[T_XSPH_X][m] = xs * dvx;
        t[T_XSPH_Y][m] = xs * dvy;
        t[T_XSPH_Z][m] = xs * dvz;
        const float wb = bb.b[m] * vol;
        const float wdx = wb * dvx, wdy = wb * dvy, wdz = wb * dvz;
        t[T_G0 + 0][m] = wdx * gx;
        t[T_G0 + 1][m] = wdx * gy;
        t[T_G0 + 2][m] = wdx * gz;
        t[T_G0 + 3][m] = wdy * gx;
        t[T_G0 + 4][m] = wdy * gy;
        t[T_G0 + 5][m] = wdy * gz;
        t[T_G0 + 6][m] = wdz * gx;
        t[T_G0 + 7][m] = wdz * gy;
        t[T_G0 + 8][m] = wdz * gz;
        t[T_MXX][m] = wb * nb.x[m] * gx;  // subtracted at the end
        t[T_MYY][m] = wb * nb.y[m] * gy;
        t[T_MZZ][m] = wb * nb.z[m] * gz;
    }
}

void add_lanes(const float (&__restrict t)[T_COUNT][BATCH],
               float (&__restrict lanes)[T_COUNT][LANES]) {
    for (std::size_t q = 0; q < T_COUNT; ++q)
        for (std::size_t m = 0; m < BATCH; m += LANES)
            for (std::size_t l = 0; l < LANES; ++l) lanes[q][l] += t[q][m + l];
}

}  // namespace

ForceConstants3D force_constants_3d(const ContinuumWorld3D& w, float dt) {
    ForceConstants3D k;
    k.dx = w.dx;
    k.h = w.smoothing_length;
    k.h2 = k.h * k.h;
    k.r = w.support_radius;
    k.r2 = k.r * k.r;
    k.kernel_norm = 21.0f / (6.2831855f * (k.r2 * k.r));
    k.grad_factor = -210.0f / (PI * (k.r2 * k.r2));
    const float q0 = clampf(w.dx / k.r, 0.05f, 0.95f);
    k.w_dx = kernel_w_3d(k, q0);
    if (!(k.w_dx > 1e-6f)) k.w_dx = 1e-6f;
    k.inv_r = 1.0f / k.r;
    k.inv_w_dx = 1.0f / k.w_dx;
    k.d088 = 0.88f * w.dx;
    k.d094 = 0.94f * w.dx;
    k.d105 = 1.05f * w.dx;
    k.d112 = 1.12f * w.dx;
    k.area = 0.94f * (w.dx * w.dx);
    k.dt = dt;
    k.uniform_gravity = w.uniform_gravity;
    k.self_gravity = w.self_gravity_on && w.self_gravity_g > 0.0f;
    return k;
}

void compute_force_sides_3d(const ContinuumWorld3D& w, ForceSides3D& out) {
    out.hot.resize(w.size());
    out.extra.resize(w.size());
    pool::parallel_for(0, w.size(),
                       [&](std::size_t k) { side_of(w, k, out.hot[k], out.extra[k]); });
}

StepOut3D ContinuumWorld3D::compute_step_out(std::size_t i, const ForceConstants3D& k,
                                             const ForceSides3D& sides) const {
    const ForceSide3D* const hot = sides.hot.data();
    const ForceSideExtra3D* const extra = sides.extra.data();
    const ForceSide3D si = hot[i];
    const ForceSideExtra3D xi = extra[i];
    const MaterialProps& mi = MATERIALS[si.material];
    const std::uint8_t mat_i = si.material;
    const std::uint16_t body_i = si.body;
    const std::uint8_t status_i = si.status;
    const bool reacted_i = status_i == REACTED;
    const glm::vec3 vel_i = vel[i];
    const float rho_i = si.rho;
    const float temp_i = temperature[i];
    const float m_i = si.mass;
    const float inv_mi = 1.0f / maxf(m_i, 1e-6f);
    const float inv_rho_i = 1.0f / maxf(rho_i, 1e-5f);
    const float inv_rho_star_i = 1.0f / xi.rho_star;
    const bool ductile_i = is_ductile(mi);
    const float dt_floor = maxf(k.dt, 1e-4f);
    const float dx = k.dx;
    const float diffusion_i = 2.0f * 0.12f * k.h * rho_ref[i];
    const BondSelf self{si.z,        rho_i,  si.rho_rel, si.c0,  si.p_pos, si.tension, inv_rho_i,
                        diffusion_i, si.sxx, si.syy,     si.szz, si.txy,   si.txz,     si.tyz};

    glm::vec3 acc_v(0.0f, -k.uniform_gravity, 0.0f);
    bool under_gravity = std::fabs(k.uniform_gravity) > 1e-6f;
    if (k.self_gravity) {
        const glm::vec3 g = grav_acc[i];
        acc_v = glm::vec3(g.x, g.y - k.uniform_gravity, g.z);
        under_gravity = under_gravity || g.x * g.x + g.y * g.y + g.z * g.z > 1e-12f;
    }
    const bool can_ignite = status_i == INTACT && mi.detonable;

    // Gas, contact and close-range sums, pair by pair.
    glm::vec3 xsph_v(0.0f);
    float drho = 0, de = 0, load = 0, delay = 0;
    std::uint32_t pairs = 0;
    float c[9] = {};  // contact gradient sum
    float contact_density = 0, contact_weight = 0;
    // Bond sums, by lane.
    float lanes[T_COUNT][LANES] = {};

    NeighbourBatch nb;
    BondBatch bb{};
    float terms[T_COUNT][BATCH];
    std::uint8_t close_bonds[BATCH], gas[BATCH], touch[BATCH];

    // Bond terms that only pairs closer than the repulsion distance or
    // within the cohesion band get.
    auto close_bond = [&](std::size_t m) {
        const std::uint32_t j = nb.j[m];
        const float r = nb.r[m];
        const glm::vec3 e(nb.ex[m], nb.ey[m], nb.ez[m]);
        const float b = bb.b[m];
        const float vbar = (xi.ref_volume + extra[j].ref_volume) * 0.5f;
        if (r < k.d088) {
            const float k_hat = harmonic_stiffness(xi.stiff, extra[j].stiff);
            acc_v += short_range_repulsion(vbar, k_hat, k.d088, r, inv_mi) * e;
            return;
        }
        const MaterialProps& mj = MATERIALS[hot[j].material];
        const bool ductile_j = is_ductile(mj);
        if (!cohesive_pair(ductile_i, ductile_j, mi.detonable, mj.detonable)) return;
        const float ramp = r > k.d105 ? clampf((b - 0.03f) / 0.32f, 0.0f, 1.0f) : 1.0f;
        const float strength = cohesion_strength(mi, mj, ductile_i && ductile_j);
        acc_v -= ramp * vbar * cohesion_profile_3d(r, dx) * 1.1f * b * strength / dx * inv_mi * e;
    };

    // Pairs with at least one side detonation products.
    auto gas_pair = [&](std::size_t m) {
        const std::uint32_t j = nb.j[m];
        const ForceSide3D& sj = hot[j];
        const bool reacted_j = sj.status == REACTED;
        const float r = nb.r[m];
        const glm::vec3 e(nb.ex[m], nb.ey[m], nb.ez[m]);
        const glm::vec3 dv(-nb.vx[m], -nb.vy[m], -nb.vz[m]);  // vel_j - vel_i
        const glm::vec3 gw(nb.gx[m], nb.gy[m], nb.gz[m]);
        const float u = maxf(-nb.vn[m], 0.0f);
        const float v_dot_gw = nb.v_dot_gw[m];
        const float c_bar = (si.c0 + sj.c0) * 0.5f;
        const float zs = maxf(si.z + sj.z, 1e-5f);
        const float s_j = sj.z / zs;
        const float vol_j = sj.volume;
        const float rho_tilde = (reacted_j && !reacted_i) ? minf(2.0f * s_j, 1.0f) * rho_i : rho_i;
        drho += rho_tilde * vol_j * v_dot_gw;
        if (sj.material == mat_i && sj.status == status_i) {
            drho += diffusion_i * c_bar * vol_j * (sj.rho_rel - si.rho_rel) * (-r * nb.dwdr[m]) *
                    nb.inv_den[m];
        }
        const float wk = nb.w[m];
        float visc = 0.0f;
        if (nb.xv[m] < 0.0f) {
            const float mu = k.h * nb.xv[m] * nb.inv_den[m];
            visc = viscous_pressure(rho_i, sj.rho, mu, c_bar);
            load += k.r * vol_j * (-mu) * wk;
        }
        const bool one_reacted = reacted_i != reacted_j;
        const bool no_fuze = mat_i != mat::FUZE && sj.material != mat::FUZE;
        float fp = 1.0f;
        if (one_reacted && no_fuze) fp = gas_pressure_factor(reacted_i ? sj.z : si.z, zs);
        acc_v -= (fp * (si.p_pos + sj.p_pos) + visc) * vol_j * inv_rho_star_i * gw;
        de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
        if (one_reacted && no_fuze && r < 0.92f * dx && u > 0.0f) {
            const float wgt = clampf((0.92f * dx - r) / (0.22f * dx), 0.0f, 1.0f);
            const float m_red = m_i * sj.mass / maxf(m_i + sj.mass, 1e-6f);
            const float rho_gas = reacted_i ? rho_i : sj.rho;
            const float f =
                gas_solid_impulse(k.area, si.p_pos, sj.p_pos, rho_gas, u, wgt, m_red, dt_floor);
            acc_v += f * inv_mi * e;
            de += s_j * f * 0.06f * u * inv_mi;
        }
        xsph_v += 0.022f * vol_j * wk * dv;
    };

    // Contact pairs: other bodies, and broken, molten or weakened bonds.
    auto contact_pair = [&](std::size_t m) {
        const std::uint32_t j = nb.j[m];
        const ForceSide3D& sj = hot[j];
        const ForceSideExtra3D& xj = extra[j];
        const float r = nb.r[m];
        const float vn = nb.vn[m];
        const bool same_body = sj.body == body_i;
        float dc = k.d105;
        if (same_body) {
            if (xi.theta > 0.65f && xj.theta > 0.65f) {
                dc = 1.22f * dx;
            } else if (under_gravity && vn < -1e-4f) {
                dc = k.d112;
            }
        }
        if (r >= dc) return;
        ++pairs;
        const glm::vec3 e(nb.ex[m], nb.ey[m], nb.ez[m]);
        const glm::vec3 v_ij(nb.vx[m], nb.vy[m], nb.vz[m]);
        const float u = maxf(-vn, 0.0f);
        const MaterialProps& mj = MATERIALS[sj.material];
        const float m_j = sj.mass;
        const float c_bar = (si.c0 + sj.c0) * 0.5f;
        const float z_i = si.z, z_j = sj.z;  // c0 rho: neither side is products here
        const float zs = maxf(z_i + z_j, 1e-5f);
        const float ms = maxf(m_i + m_j, 1e-6f);
        const float share_j = m_j / ms;
        const float wc = clampf((dc - r) / (0.09f * dx), 0.0f, 1.0f);
        const float z_hat = z_i * z_j / zs;
        const float m_red = m_i * m_j / ms;
        const float s_j = z_j / zs;
        const float s_min = minf(1.0f - xi.theta, 1.0f - xj.theta);
        const float pc = (sj.p_pos * z_i + si.p_pos * z_j) / zs;
        const ContactForce cf = contact_normal_force(
            {pc, vn, u, z_hat, m_red, rho_i, sj.rho, (mi.hugoniot_s + mj.hugoniot_s) * 0.5f, wc, r,
             xi.stiff, xj.stiff, s_min, c_bar},
            k.area, k.d094, dt_floor);
        if (!(under_gravity && vn >= -0.022f && vn <= 0.022f)) {
            de += (0.5f * cf.fi * u - vn * cf.fp) * s_j * inv_mi;
        }
        const float temp_j = temperature[j];
        if (conducts_heat(temp_i, temp_j, under_gravity)) {
            de += share_j * (temp_j - temp_i) * wc * CONDUCTION_RATE;
        }
        const float an = cf.f * inv_mi;
        acc_v += an * e;
        if (same_body && xi.theta > 0.75f && xj.theta > 0.75f && r > 0.98f * dx && r < 1.22f * dx) {
            acc_v -= molten_cohesion(r, dx, share_j, c_bar) * e;
        }
        if (under_gravity) {
            contact_density += rho_i * s_j * wc * (-vn) / dx;
        } else if (u > 0.0f) {
            contact_density += rho_i * s_j * wc * u / dx;
        }
        if (u > 0.0f) {
            load += u / maxf(c_bar, 0.05f) * wc;
            const float cs = (-u * s_j / dx) * wc;
            const float ce[3] = {cs * e.x, cs * e.y, cs * e.z};
            for (int a = 0; a < 3; ++a) {
                c[3 * a + 0] += ce[a] * e.x;
                c[3 * a + 1] += ce[a] * e.y;
                c[3 * a + 2] += ce[a] * e.z;
            }
        }
        if (s_min > 0.05f) {
            const glm::vec3 vt = v_ij - vn * e;
            const float vt_len = std::sqrt(glm::dot(vt, vt));
            if (vt_len > 1e-5f && cf.f > 0.0f) {
                const float fr = coulomb_friction(mi.friction, mj.friction, s_min, an, share_j,
                                                  vt_len, dt_floor);
                acc_v -= fr * vt / vt_len;
                de += 0.25f * fr * vt_len;
            }
        }
        contact_weight += wc;
        xsph_v += share_j * 0.03f * wc * -v_ij;
    };

    std::size_t count = 0;
    auto flush = [&] {
        for (std::size_t m = count; m < BATCH; ++m) {  // padding, never summed
            nb.x[m] = nb.y[m] = nb.z[m] = 0.0f;
            nb.vx[m] = nb.vy[m] = nb.vz[m] = 0.0f;
            nb.r2[m] = k.r2;
            bb.vol[m] = 0.0f;
            bb.b[m] = 0.0f;
        }
        batch_geometry(nb, k);
        std::size_t n_close = 0, n_gas = 0, n_touch = 0;
        for (std::size_t m = 0; m < count; ++m) {
            const std::uint32_t j = nb.j[m];
            const ForceSide3D& sj = hot[j];
            const bool reacted_j = sj.status == REACTED;
            const float r = nb.r[m];
            if (can_ignite) {
                if (reacted_j && reaction_age[j] < 4.0f && r < 2.25f * dx) {
                    delay = earliest_delay(delay, front_delay(r, mi.det_velocity));
                } else if (!reacted_j && mat_i == mat::FUZE && sj.body != body_i &&
                           r < 1.02f * dx &&
                           std::sqrt(nb.vx[m] * nb.vx[m] + nb.vy[m] * nb.vy[m] +
                                     nb.vz[m] * nb.vz[m]) > 0.015f) {
                    delay = MIN_IGNITION_DELAY;
                }
            }
            const float b = (sj.body == body_i && !reacted_i && !reacted_j) ? si.sf * sj.sf : 0.0f;
            if (b > 0.03f) {
                ++pairs;
                const float ramp = r > k.d105 ? clampf((b - 0.03f) / 0.32f, 0.0f, 1.0f) : 1.0f;
                bb.vol[m] = sj.volume * ramp;
                bb.b[m] = b;
                bb.diffuse[m] = sj.material == mat_i && sj.status == status_i ? 1.0f : 0.0f;
                bb.z[m] = sj.z;
                bb.rho[m] = sj.rho;
                bb.rho_rel[m] = sj.rho_rel;
                bb.c0[m] = sj.c0;
                bb.sxx[m] = sj.sxx;
                bb.syy[m] = sj.syy;
                bb.szz[m] = sj.szz;
                bb.txy[m] = sj.txy;
                bb.txz[m] = sj.txz;
                bb.tyz[m] = sj.tyz;
                bb.tension[m] = sj.tension;
                if (r < k.d088 || (r > 1.14f * dx && r < 1.58f * dx)) {
                    close_bonds[n_close++] = static_cast<std::uint8_t>(m);
                }
            } else {
                bb.vol[m] = 0.0f;
                bb.b[m] = 0.0f;
                if (reacted_i || reacted_j) {
                    ++pairs;
                    gas[n_gas++] = static_cast<std::uint8_t>(m);
                } else {
                    touch[n_touch++] = static_cast<std::uint8_t>(m);
                }
            }
        }
        bond_terms(nb, bb, self, k, terms);
        add_lanes(terms, lanes);
        for (std::size_t q = 0; q < n_close; ++q) close_bond(close_bonds[q]);
        for (std::size_t q = 0; q < n_gas; ++q) gas_pair(gas[q]);
        for (std::size_t q = 0; q < n_touch; ++q) contact_pair(touch[q]);
        count = 0;
    };
    for_each_neighbor_3d(*this, i, [&](std::uint32_t j, glm::vec3 x_ij, float r2) {
        const glm::vec3 v_ij = vel_i - vel[j];
        nb.j[count] = j;
        nb.x[count] = x_ij.x;
        nb.y[count] = x_ij.y;
        nb.z[count] = x_ij.z;
        nb.r2[count] = r2;
        nb.vx[count] = v_ij.x;
        nb.vy[count] = v_ij.y;
        nb.vz[count] = v_ij.z;
        if (++count == BATCH) flush();
    });
    if (count > 0) flush();

    float bond[T_COUNT];
    for (std::size_t q = 0; q < T_COUNT; ++q) {
        bond[q] = (lanes[q][0] + lanes[q][1]) + (lanes[q][2] + lanes[q][3]);
    }
    acc_v += glm::vec3(bond[T_ACC_X], bond[T_ACC_Y], bond[T_ACC_Z]);
    xsph_v += glm::vec3(bond[T_XSPH_X], bond[T_XSPH_Y], bond[T_XSPH_Z]);
    drho += bond[T_DRHO];
    de += bond[T_DE];
    load += bond[T_LOAD];
    const float mxx = -bond[T_MXX], myy = -bond[T_MYY], mzz = -bond[T_MZZ];
    const float* g = bond + T_G0;

    // Kernel gradients of a partial or irregular neighbourhood under-read
    // the true gradient. Where every axis is well sampled each column is
    // rescaled by its own axis; a surface particle falls back to one bounded
    // scalar boost from the trace.
    float l[9];
    if (mxx > 0.28f && myy > 0.28f && mzz > 0.28f) {
        const float s[3] = {clampf(1.0f / mxx, 0.5f, 2.2f), clampf(1.0f / myy, 0.5f, 2.2f),
                            clampf(1.0f / mzz, 0.5f, 2.2f)};
        for (int a = 0; a < 9; ++a) l[a] = g[a] * s[a % 3];
    } else {
        const float tr = mxx + myy + mzz;
        const float s = tr > 0.35f ? clampf(3.0f / tr, 1.0f, 2.6f) : 1.0f;
        for (int a = 0; a < 9; ++a) l[a] = tr > 0.35f ? g[a] * s : g[a];
    }
    if (contact_weight > 0.0f) {
        const float s = 0.95f / maxf(contact_weight, 1.0f);
        for (int a = 0; a < 9; ++a) l[a] += s * c[a];
        drho += s * contact_density;
    }

    StepOut3D out;
    out.acc = acc_v;
    out.xsph = xsph_v;
    out.drho_dt = drho;
    out.de_dt = de;
    out.contact_load = load;
    out.ignition_delay = delay;
    for (int a = 0; a < 9; ++a) out.velocity_gradient[a] = l[a];
    out.neighbor_count = static_cast<std::uint16_t>(pairs < 0xFFFFu ? pairs : 0xFFFFu);
    return out;
}

void run_force_pass_3d(ContinuumWorld3D& w, const ForceConstants3D& k) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.step_out.size() == n, "step_out not sized to the particle count");
    QUILM_INVARIANT(w.grid_next.size() == n && w.grid_heads.size() == GRID_BUCKETS,
                    "neighbour grid not rebuilt for the particle count");
    QUILM_INVARIANT(w.vel.size() == n && w.grav_acc.size() == n && w.mass.size() == n &&
                        w.rho.size() == n && w.rho_ref.size() == n && w.pressure.size() == n &&
                        w.temperature.size() == n && w.damage.size() == n && w.s_xx.size() == n &&
                        w.s_yy.size() == n && w.s_xy.size() == n && w.s_xz.size() == n &&
                        w.s_yz.size() == n && w.material.size() == n && w.body_id.size() == n &&
                        w.status.size() == n && w.reaction_age.size() == n,
                    "particle arrays of unequal length");
    // A grid left stale by a removal still links to indices past the end;
    // the walk follows links unchecked, so every link is checked here, once.
    const std::uint32_t* heads = w.grid_heads.data();
    const std::uint32_t* next = w.grid_next.data();
    const bool links_in_range = pool::map_reduce(
        std::size_t{0}, GRID_BUCKETS + n, true,
        [&](std::size_t q) {
            const std::uint32_t j = q < GRID_BUCKETS ? heads[q] : next[q - GRID_BUCKETS];
            return j == NO_INDEX || j < n;
        },
        [](bool a, bool b) { return a && b; }, 8192);
    QUILM_INVARIANT(links_in_range, "neighbour grid links past the particle arrays");
    ForceSides3D& sides = side_scratch();
    compute_force_sides_3d(w, sides);
    pool::parallel_for(
        0, n, [&](std::size_t i) { w.step_out[i] = w.compute_step_out(i, k, sides); }, 32);
}

}  // namespace quilm
