// Pair classification and the rates of each pair class in 3D.
//
// The pass first lays the neighbour grid out in slots (ForceSlots3D): the
// capped prefix of each bucket's list as one contiguous run, with each
// slot's position, velocity and side record copied alongside, so a walk
// reads short runs of memory instead of chasing links, and particles are
// visited in slot order, the particles of a cell one after another. A walk
// (slots3d.cpp) tests groups of slots for reach and packs the hits without
// a branch on the data. The neighbours, their order and every float operation on
// them are those of the linked walk (for_each_neighbor_3d), which stays the
// reference path (compute_step_out) and the fallback for a grid whose
// lists merge.
//
// Neighbours are then handled in batches of fixed size. For each batch: the
// geometry of every pair (distance, unit vector, kernel and gradient,
// velocity projections) is computed in straight-line loops over parallel
// arrays, which the compiler turns into vector code; the pairs are then
// classified four at a time from their transposed side records, bonds
// gathering their neighbour's side into more parallel arrays; the bond terms
// of the whole batch, the bulk of the work inside a solid, are computed four
// pairs to a vector and added into sixteen lane accumulators (slot l of
// every batch into lane l), folded in one fixed order; gas and contact
// pairs and the close-range bond terms, rarer and full of branches, are
// summed one pair at a time. Every sum has a fixed order for a given
// particle, so the result does not depend on the number of workers. The
// vector code avoids branches: a pair that is not a bond carries a zero
// volume, which zeroes each of its bond terms. The SSE2 code (the x86-64
// base set) has a plain-loop twin doing the same operations in the same
// order for other targets, and AVX2 and AVX-512 forms (eight pairs, and a
// whole batch, to a vector; the widest the processor has is chosen at run
// time) that keep the same sums, so all four give the same bits.
#include "sim/forces3d.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>

#include <glm/geometric.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/front_schedule.hpp"
#include "sim/integrate3d.hpp"
#include "sim/lanes16.hpp"
#include "sim/lanes8.hpp"
#include "sim/pair_rules.hpp"
#include "sim/sides16.hpp"
#include "sim/sides8.hpp"
#include "sim/slots3d.hpp"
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
    hot.ref_volume = s.ref_volume;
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
    extra.mass = s.mass;
    extra.rho_star = s.rho_star;
}

// Scratch reused across passes so a step does not allocate once warm.
ForceSides3D& side_scratch() {
    thread_local ForceSides3D sides;
    return sides;
}

constexpr std::size_t BATCH = 16;
constexpr std::size_t LANES = 16;  // bond sums: slot l of every batch into lane l

// Neighbours of one particle awaiting their pair terms, and the geometry of
// each. The loops over it always run over the full batch (a partial batch
// is padded with a harmless neighbour), so no scalar remainder is needed.
struct alignas(64) NeighbourBatch {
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
// ramp; every field of a pair that is not a bond (the padding included) is
// 0, so its terms are zeros of either sign, which leave a lane sum as it
// was (a sum that starts at +0 never becomes -0). Writing every field of
// every pair also spares the pass clearing the batch for each particle.
struct alignas(64) BondBatch {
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

// The terms of every bond of a batch; a vector loop (the plain form of
// add_bond_terms, where SSE2 is missing). Everything it reads besides the
// batches is copied into locals first, so the compiler need not fear that
// the term stores overwrite it.
[[maybe_unused]] void bond_terms(const NeighbourBatch& __restrict nb,
                                 const BondBatch& __restrict bb, const BondSelf& self,
                                 const ForceConstants3D& k, float (&__restrict t)[T_COUNT][BATCH]) {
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

[[maybe_unused]] void add_lanes(const float (&__restrict t)[T_COUNT][BATCH],
                                float (&__restrict lanes)[T_COUNT][LANES]) {
    static_assert(LANES == BATCH);
    for (std::size_t q = 0; q < T_COUNT; ++q)
        for (std::size_t l = 0; l < LANES; ++l) lanes[q][l] += t[q][l];
}

// Total of a row of lanes, one order for every form: the four quarters
// added lane by lane, first to last, then their lanes pairwise.
inline float lane_total16(const float (&l)[LANES]) {
    static_assert(LANES == 16);
    float q[4];
    for (std::size_t i = 0; i < 4; ++i) q[i] = ((l[i] + l[4 + i]) + l[8 + i]) + l[12 + i];
    return (q[0] + q[1]) + (q[2] + q[3]);
}

// lane_total16 of every row. Under SSE2 four rows at a time: each row's
// quarters are added as vectors, lane i of the result being that row's
// q[i], and the four results are transposed so the pairwise adds run across
// the rows, one row per lane. The compiler, left to vectorize the row loop
// itself, regathers every lane through shuffles instead.
inline void lane_totals16(const float (&rows)[T_COUNT][LANES], float (&total)[T_COUNT]) {
    static_assert(LANES == 16);
    std::size_t q = 0;
#if defined(__SSE2__)
    for (; q + 4 <= T_COUNT; q += 4) {
        __m128 s[4];
        for (std::size_t r = 0; r < 4; ++r) {
            const float* const l = rows[q + r];
            s[r] = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_load_ps(l), _mm_load_ps(l + 4)), _mm_load_ps(l + 8)),
                _mm_load_ps(l + 12));
        }
        _MM_TRANSPOSE4_PS(s[0], s[1], s[2], s[3]);
        _mm_storeu_ps(total + q, _mm_add_ps(_mm_add_ps(s[0], s[1]), _mm_add_ps(s[2], s[3])));
    }
#endif
    for (; q < T_COUNT; ++q) total[q] = lane_total16(rows[q]);
}

// bond_terms and add_lanes in one sweep, four pairs at a time, each term
// added to its lane accumulators as soon as it is made instead of stored
// and read back. Every term is the same sequence of float operations as in
// bond_terms (each line below names the expression it evaluates) and lane
// l still receives pair l of the batch, so the sums agree with bond_terms
// followed by add_lanes to the bit.
void add_bond_terms(const NeighbourBatch& __restrict nb, const BondBatch& __restrict bb,
                    const BondSelf& self, const ForceConstants3D& k,
                    float (&__restrict lanes)[T_COUNT][LANES]) {
#if defined(__SSE2__)
    static_assert(LANES == BATCH);
    const BondSelf s = self;
    const __m128 sign = _mm_set1_ps(-0.0f), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
    const __m128 z_i = _mm_set1_ps(s.z), rho_i = _mm_set1_ps(s.rho);
    const __m128 rho_rel_i = _mm_set1_ps(s.rho_rel), c0_i = _mm_set1_ps(s.c0);
    const __m128 p_pos_i = _mm_set1_ps(s.p_pos), tension_i = _mm_set1_ps(s.tension);
    const __m128 inv_rho_i = _mm_set1_ps(s.inv_rho), diffusion_i = _mm_set1_ps(s.diffusion);
    const __m128 sxx_i = _mm_set1_ps(s.sxx), syy_i = _mm_set1_ps(s.syy), szz_i = _mm_set1_ps(s.szz);
    const __m128 txy_i = _mm_set1_ps(s.txy), txz_i = _mm_set1_ps(s.txz), tyz_i = _mm_set1_ps(s.tyz);
    const __m128 h = _mm_set1_ps(k.h), support = _mm_set1_ps(k.r);
    for (std::size_t g = 0; g < BATCH; g += 4) {
        auto add = [&](std::size_t q, __m128 v) {
            _mm_store_ps(lanes[q] + g, _mm_add_ps(_mm_load_ps(lanes[q] + g), v));
        };
        const __m128 vol = _mm_load_ps(bb.vol + g);
        const __m128 r = _mm_load_ps(nb.r + g);
        const __m128 wk = _mm_load_ps(nb.w + g);
        const __m128 v_dot_gw = _mm_load_ps(nb.v_dot_gw + g);
        const __m128 z_j = _mm_load_ps(bb.z + g);
        const __m128 rho_j = _mm_load_ps(bb.rho + g);
        // zs = floor_at(z_i + z_j, 1e-5), s_j = z_j / zs
        const __m128 zs = _mm_max_ps(_mm_add_ps(z_i, z_j), _mm_set1_ps(1e-5f));
        const __m128 s_j = _mm_div_ps(z_j, zs);
        // c_bar = (c0_i + c0_j) * 0.5
        const __m128 c_bar = _mm_mul_ps(_mm_add_ps(c0_i, _mm_load_ps(bb.c0 + g)), half);
        // diffusion_i * c_bar * vol * (rho_rel_j - rho_rel_i) * (-r * dwdr) * inv_den
        const __m128 diffusion =
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(diffusion_i, c_bar), vol),
                                             _mm_sub_ps(_mm_load_ps(bb.rho_rel + g), rho_rel_i)),
                                  _mm_mul_ps(_mm_xor_ps(r, sign), _mm_load_ps(nb.dwdr + g))),
                       _mm_load_ps(nb.inv_den + g));
        // rho_i * vol * v_dot_gw + diffuse * diffusion
        add(T_DRHO, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(rho_i, vol), v_dot_gw),
                               _mm_mul_ps(_mm_load_ps(bb.diffuse + g), diffusion)));
        // mu = negative_part(h * xv * inv_den)
        const __m128 mu_raw =
            _mm_mul_ps(_mm_mul_ps(h, _mm_load_ps(nb.xv + g)), _mm_load_ps(nb.inv_den + g));
        const __m128 mu = _mm_mul_ps(_mm_sub_ps(mu_raw, _mm_andnot_ps(sign, mu_raw)), half);
        // rho_hat = 2 * rho_i * rho_j / floor_at(rho_i + rho_j, 1e-4)
        const __m128 rho_hat = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(two, rho_i), rho_j),
                                          _mm_max_ps(_mm_add_ps(rho_i, rho_j), _mm_set1_ps(1e-4f)));
        // visc = positive_part(rho_hat * (2 * mu * mu - 1.05 * c_bar * mu))
        const __m128 visc_raw =
            _mm_mul_ps(rho_hat, _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(two, mu), mu),
                                           _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.05f), c_bar), mu)));
        const __m128 visc = _mm_mul_ps(_mm_add_ps(visc_raw, _mm_andnot_ps(sign, visc_raw)), half);
        // support * vol * (-mu) * wk
        add(T_LOAD, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(support, vol), _mm_xor_ps(mu, sign)), wk));
        // f2 = stress_f^2, ra = 0.3 * (tension_i + tension_j) * (f2 * f2)
        const __m128 sf = _mm_load_ps(nb.stress_f + g);
        const __m128 f2 = _mm_mul_ps(sf, sf);
        const __m128 ra = _mm_mul_ps(
            _mm_mul_ps(_mm_set1_ps(0.3f), _mm_add_ps(tension_i, _mm_load_ps(bb.tension + g))),
            _mm_mul_ps(f2, f2));
        // s_aa = s_aa_i + s_aa_j - ra - visc; t_ab = t_ab_i + t_ab_j
        const __m128 sxx =
            _mm_sub_ps(_mm_sub_ps(_mm_add_ps(sxx_i, _mm_load_ps(bb.sxx + g)), ra), visc);
        const __m128 syy =
            _mm_sub_ps(_mm_sub_ps(_mm_add_ps(syy_i, _mm_load_ps(bb.syy + g)), ra), visc);
        const __m128 szz =
            _mm_sub_ps(_mm_sub_ps(_mm_add_ps(szz_i, _mm_load_ps(bb.szz + g)), ra), visc);
        const __m128 txy = _mm_add_ps(txy_i, _mm_load_ps(bb.txy + g));
        const __m128 txz = _mm_add_ps(txz_i, _mm_load_ps(bb.txz + g));
        const __m128 tyz = _mm_add_ps(tyz_i, _mm_load_ps(bb.tyz + g));
        const __m128 gx = _mm_load_ps(nb.gx + g), gy = _mm_load_ps(nb.gy + g),
                     gz = _mm_load_ps(nb.gz + g);
        // vr = vol * inv_rho_i; acc_a = vr * (s_a. . g), summed x, y, z
        const __m128 vr = _mm_mul_ps(vol, inv_rho_i);
        add(T_ACC_X, _mm_mul_ps(vr, _mm_add_ps(_mm_add_ps(_mm_mul_ps(sxx, gx), _mm_mul_ps(txy, gy)),
                                               _mm_mul_ps(txz, gz))));
        add(T_ACC_Y, _mm_mul_ps(vr, _mm_add_ps(_mm_add_ps(_mm_mul_ps(txy, gx), _mm_mul_ps(syy, gy)),
                                               _mm_mul_ps(tyz, gz))));
        add(T_ACC_Z, _mm_mul_ps(vr, _mm_add_ps(_mm_add_ps(_mm_mul_ps(txz, gx), _mm_mul_ps(tyz, gy)),
                                               _mm_mul_ps(szz, gz))));
        // (p_pos_i + s_j * visc) * vol * inv_rho_i * v_dot_gw
        add(T_DE, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_add_ps(p_pos_i, _mm_mul_ps(s_j, visc)), vol),
                                        inv_rho_i),
                             v_dot_gw));
        // dv = vel_j - vel_i = -v_ij
        const __m128 dvx = _mm_xor_ps(_mm_load_ps(nb.vx + g), sign);
        const __m128 dvy = _mm_xor_ps(_mm_load_ps(nb.vy + g), sign);
        const __m128 dvz = _mm_xor_ps(_mm_load_ps(nb.vz + g), sign);
        // xs = (0.012 + 0.065 * b) * vol * wk
        const __m128 b = _mm_load_ps(bb.b + g);
        const __m128 xs = _mm_mul_ps(
            _mm_mul_ps(_mm_add_ps(_mm_set1_ps(0.012f), _mm_mul_ps(_mm_set1_ps(0.065f), b)), vol),
            wk);
        add(T_XSPH_X, _mm_mul_ps(xs, dvx));
        add(T_XSPH_Y, _mm_mul_ps(xs, dvy));
        add(T_XSPH_Z, _mm_mul_ps(xs, dvz));
        // wb = b * vol; gradient entries wd_a * g_b; m_aa = wb * x_a * g_a
        const __m128 wb = _mm_mul_ps(b, vol);
        const __m128 wdx = _mm_mul_ps(wb, dvx), wdy = _mm_mul_ps(wb, dvy),
                     wdz = _mm_mul_ps(wb, dvz);
        add(T_G0 + 0, _mm_mul_ps(wdx, gx));
        add(T_G0 + 1, _mm_mul_ps(wdx, gy));
        add(T_G0 + 2, _mm_mul_ps(wdx, gz));
        add(T_G0 + 3, _mm_mul_ps(wdy, gx));
        add(T_G0 + 4, _mm_mul_ps(wdy, gy));
        add(T_G0 + 5, _mm_mul_ps(wdy, gz));
        add(T_G0 + 6, _mm_mul_ps(wdz, gx));
        add(T_G0 + 7, _mm_mul_ps(wdz, gy));
        add(T_G0 + 8, _mm_mul_ps(wdz, gz));
        add(T_MXX, _mm_mul_ps(_mm_mul_ps(wb, _mm_load_ps(nb.x + g)), gx));
        add(T_MYY, _mm_mul_ps(_mm_mul_ps(wb, _mm_load_ps(nb.y + g)), gy));
        add(T_MZZ, _mm_mul_ps(_mm_mul_ps(wb, _mm_load_ps(nb.z + g)), gz));
    }
#else
    float terms[T_COUNT][BATCH];
    bond_terms(nb, bb, self, k, terms);
    add_lanes(terms, lanes);
#endif
}

#if defined(QUILM_HAVE_LANES8)
// The AVX2 forms of batch_geometry and add_bond_terms, eight pairs to a
// vector: the same float operations in the same order, lane by lane, with
// each term vector added into its eight of the sixteen lanes, so their
// sums are those of the four-lane forms to the bit. They cover the pairs
// before END, a multiple of 8 fixed at compile time (a loop of unknown
// length compiles to much worse code): a batch whose pairs fit in its first
// half leaves the padding of the second out, as its zero terms would leave
// every sum as it was.
template <std::size_t END>
QUILM_AVX2 void batch_geometry8(NeighbourBatch& b, const ForceConstants3D& k) {
    static_assert(END % 8 == 0 && END <= BATCH);
    const __m256 eps = _mm256_set1_ps(0.01f * k.h2);
    const __m256 one = _mm256_set1_ps(1.0f), four = _mm256_set1_ps(4.0f);
    const __m256 inv_r = _mm256_set1_ps(k.inv_r), norm = _mm256_set1_ps(k.kernel_norm);
    const __m256 grad = _mm256_set1_ps(k.grad_factor), inv_w_dx = _mm256_set1_ps(k.inv_w_dx);
    const __m256 cap = _mm256_set1_ps(1.25f);
    for (std::size_t m = 0; m < END; m += 8) {
        const __m256 x = _mm256_load_ps(b.x + m), y = _mm256_load_ps(b.y + m),
                     z = _mm256_load_ps(b.z + m), r2 = _mm256_load_ps(b.r2 + m);
        const __m256 r = _mm256_sqrt_ps(r2);
        _mm256_store_ps(b.r + m, r);
        const __m256 inv = _mm256_div_ps(one, r);
        const __m256 ex = _mm256_mul_ps(x, inv), ey = _mm256_mul_ps(y, inv),
                     ez = _mm256_mul_ps(z, inv);
        _mm256_store_ps(b.ex + m, ex);
        _mm256_store_ps(b.ey + m, ey);
        _mm256_store_ps(b.ez + m, ez);
        _mm256_store_ps(b.inv_den + m, _mm256_div_ps(one, _mm256_add_ps(r2, eps)));
        // q = r / R, a = 1 - q; W = norm (a a a a) (1 + 4 q), dW/dr = grad q (a a a)
        const __m256 q = _mm256_mul_ps(r, inv_r);
        const __m256 a = _mm256_sub_ps(one, q);
        const __m256 a3 = _mm256_mul_ps(_mm256_mul_ps(a, a), a);
        const __m256 wk = _mm256_mul_ps(_mm256_mul_ps(norm, _mm256_mul_ps(a3, a)),
                                        _mm256_add_ps(one, _mm256_mul_ps(four, q)));
        _mm256_store_ps(b.w + m, wk);
        const __m256 dwdr = _mm256_mul_ps(_mm256_mul_ps(grad, q), a3);
        _mm256_store_ps(b.dwdr + m, dwdr);
        const __m256 gx = _mm256_mul_ps(dwdr, ex), gy = _mm256_mul_ps(dwdr, ey),
                     gz = _mm256_mul_ps(dwdr, ez);
        _mm256_store_ps(b.gx + m, gx);
        _mm256_store_ps(b.gy + m, gy);
        _mm256_store_ps(b.gz + m, gz);
        // cap_at(W / W(dx), 1.25): min_ps(x, hi) is x < hi ? x : hi
        _mm256_store_ps(b.stress_f + m, _mm256_min_ps(_mm256_mul_ps(wk, inv_w_dx), cap));
        const __m256 vx = _mm256_load_ps(b.vx + m), vy = _mm256_load_ps(b.vy + m),
                     vz = _mm256_load_ps(b.vz + m);
        _mm256_store_ps(b.vn + m,
                        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, ex), _mm256_mul_ps(vy, ey)),
                                      _mm256_mul_ps(vz, ez)));
        _mm256_store_ps(b.v_dot_gw + m,
                        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, gx), _mm256_mul_ps(vy, gy)),
                                      _mm256_mul_ps(vz, gz)));
        _mm256_store_ps(b.xv + m,
                        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, vx), _mm256_mul_ps(y, vy)),
                                      _mm256_mul_ps(z, vz)));
    }
}

// row += v, on eight aligned floats; with First, the row holds nothing yet
// and becomes 0 + v, the sum a cleared row would give.
template <bool First>
QUILM_AVX2 inline void add_row8(float* row, __m256 v) {
    const __m256 before = First ? _mm256_setzero_ps() : _mm256_load_ps(row);
    _mm256_store_ps(row, _mm256_add_ps(before, v));
}

// The bond terms of a batch added into the lanes, or with First, the
// particle's first batch written into them, a batch of eight clearing the
// lanes it leaves.
template <std::size_t END, bool First>
QUILM_AVX2 void add_bond_terms8(const NeighbourBatch& __restrict nb, const BondBatch& __restrict bb,
                                const BondSelf& self, const ForceConstants3D& k,
                                float (&__restrict lanes)[T_COUNT][LANES]) {
    static_assert(LANES == BATCH && END % 8 == 0 && END <= BATCH);
    const BondSelf s = self;
    const __m256 sign = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f),
                 two = _mm256_set1_ps(2.0f);
    const __m256 z_i = _mm256_set1_ps(s.z), rho_i = _mm256_set1_ps(s.rho);
    const __m256 rho_rel_i = _mm256_set1_ps(s.rho_rel), c0_i = _mm256_set1_ps(s.c0);
    const __m256 p_pos_i = _mm256_set1_ps(s.p_pos), tension_i = _mm256_set1_ps(s.tension);
    const __m256 inv_rho_i = _mm256_set1_ps(s.inv_rho), diffusion_i = _mm256_set1_ps(s.diffusion);
    const __m256 sxx_i = _mm256_set1_ps(s.sxx), syy_i = _mm256_set1_ps(s.syy),
                 szz_i = _mm256_set1_ps(s.szz);
    const __m256 txy_i = _mm256_set1_ps(s.txy), txz_i = _mm256_set1_ps(s.txz),
                 tyz_i = _mm256_set1_ps(s.tyz);
    const __m256 h = _mm256_set1_ps(k.h), support = _mm256_set1_ps(k.r);
    // Both halves in one body, so each lane row stays in a register between them.
#pragma GCC unroll 2
    for (std::size_t g = 0; g < END; g += 8) {
        const __m256 vol = _mm256_load_ps(bb.vol + g);
        const __m256 r = _mm256_load_ps(nb.r + g);
        const __m256 wk = _mm256_load_ps(nb.w + g);
        const __m256 v_dot_gw = _mm256_load_ps(nb.v_dot_gw + g);
        const __m256 z_j = _mm256_load_ps(bb.z + g);
        const __m256 rho_j = _mm256_load_ps(bb.rho + g);
        // zs = floor_at(z_i + z_j, 1e-5), s_j = z_j / zs
        const __m256 zs = _mm256_max_ps(_mm256_add_ps(z_i, z_j), _mm256_set1_ps(1e-5f));
        const __m256 s_j = _mm256_div_ps(z_j, zs);
        // c_bar = (c0_i + c0_j) * 0.5
        const __m256 c_bar = _mm256_mul_ps(_mm256_add_ps(c0_i, _mm256_load_ps(bb.c0 + g)), half);
        // diffusion_i * c_bar * vol * (rho_rel_j - rho_rel_i) * (-r * dwdr) * inv_den
        const __m256 diffusion = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(diffusion_i, c_bar), vol),
                                        _mm256_sub_ps(_mm256_load_ps(bb.rho_rel + g), rho_rel_i)),
                          _mm256_mul_ps(_mm256_xor_ps(r, sign), _mm256_load_ps(nb.dwdr + g))),
            _mm256_load_ps(nb.inv_den + g));
        // rho_i * vol * v_dot_gw + diffuse * diffusion
        const __m256 t_drho =
            _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(rho_i, vol), v_dot_gw),
                          _mm256_mul_ps(_mm256_load_ps(bb.diffuse + g), diffusion));
        // mu = negative_part(h * xv * inv_den)
        const __m256 mu_raw = _mm256_mul_ps(_mm256_mul_ps(h, _mm256_load_ps(nb.xv + g)),
                                            _mm256_load_ps(nb.inv_den + g));
        const __m256 mu =
            _mm256_mul_ps(_mm256_sub_ps(mu_raw, _mm256_andnot_ps(sign, mu_raw)), half);
        // rho_hat = 2 * rho_i * rho_j / floor_at(rho_i + rho_j, 1e-4)
        const __m256 rho_hat =
            _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(two, rho_i), rho_j),
                          _mm256_max_ps(_mm256_add_ps(rho_i, rho_j), _mm256_set1_ps(1e-4f)));
        // visc = positive_part(rho_hat * (2 * mu * mu - 1.05 * c_bar * mu))
        const __m256 visc_raw = _mm256_mul_ps(
            rho_hat, _mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(two, mu), mu),
                                   _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(1.05f), c_bar), mu)));
        const __m256 visc =
            _mm256_mul_ps(_mm256_add_ps(visc_raw, _mm256_andnot_ps(sign, visc_raw)), half);
        // support * vol * (-mu) * wk
        const __m256 t_load =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(support, vol), _mm256_xor_ps(mu, sign)), wk);
        // f2 = stress_f^2, ra = 0.3 * (tension_i + tension_j) * (f2 * f2)
        const __m256 sf = _mm256_load_ps(nb.stress_f + g);
        const __m256 f2 = _mm256_mul_ps(sf, sf);
        const __m256 ra =
            _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f),
                                        _mm256_add_ps(tension_i, _mm256_load_ps(bb.tension + g))),
                          _mm256_mul_ps(f2, f2));
        // s_aa = s_aa_i + s_aa_j - ra - visc; t_ab = t_ab_i + t_ab_j
        const __m256 sxx = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_add_ps(sxx_i, _mm256_load_ps(bb.sxx + g)), ra), visc);
        const __m256 syy = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_add_ps(syy_i, _mm256_load_ps(bb.syy + g)), ra), visc);
        const __m256 szz = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_add_ps(szz_i, _mm256_load_ps(bb.szz + g)), ra), visc);
        const __m256 txy = _mm256_add_ps(txy_i, _mm256_load_ps(bb.txy + g));
        const __m256 txz = _mm256_add_ps(txz_i, _mm256_load_ps(bb.txz + g));
        const __m256 tyz = _mm256_add_ps(tyz_i, _mm256_load_ps(bb.tyz + g));
        const __m256 gx = _mm256_load_ps(nb.gx + g), gy = _mm256_load_ps(nb.gy + g),
                     gz = _mm256_load_ps(nb.gz + g);
        // vr = vol * inv_rho_i; acc_a = vr * (s_a. . g), summed x, y, z
        const __m256 vr = _mm256_mul_ps(vol, inv_rho_i);
        const __m256 t_acc_x = _mm256_mul_ps(
            vr, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sxx, gx), _mm256_mul_ps(txy, gy)),
                              _mm256_mul_ps(txz, gz)));
        const __m256 t_acc_y = _mm256_mul_ps(
            vr, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(txy, gx), _mm256_mul_ps(syy, gy)),
                              _mm256_mul_ps(tyz, gz)));
        const __m256 t_acc_z = _mm256_mul_ps(
            vr, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(txz, gx), _mm256_mul_ps(tyz, gy)),
                              _mm256_mul_ps(szz, gz)));
        // (p_pos_i + s_j * visc) * vol * inv_rho_i * v_dot_gw
        const __m256 t_de = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(p_pos_i, _mm256_mul_ps(s_j, visc)), vol),
                          inv_rho_i),
            v_dot_gw);
        // dv = vel_j - vel_i = -v_ij
        const __m256 dvx = _mm256_xor_ps(_mm256_load_ps(nb.vx + g), sign);
        const __m256 dvy = _mm256_xor_ps(_mm256_load_ps(nb.vy + g), sign);
        const __m256 dvz = _mm256_xor_ps(_mm256_load_ps(nb.vz + g), sign);
        // xs = (0.012 + 0.065 * b) * vol * wk
        const __m256 b = _mm256_load_ps(bb.b + g);
        const __m256 xs = _mm256_mul_ps(
            _mm256_mul_ps(
                _mm256_add_ps(_mm256_set1_ps(0.012f), _mm256_mul_ps(_mm256_set1_ps(0.065f), b)),
                vol),
            wk);
        const __m256 t_xsph_x = _mm256_mul_ps(xs, dvx);
        const __m256 t_xsph_y = _mm256_mul_ps(xs, dvy);
        const __m256 t_xsph_z = _mm256_mul_ps(xs, dvz);
        // wb = b * vol; gradient entries wd_a * g_b; m_aa = wb * x_a * g_a
        const __m256 wb = _mm256_mul_ps(b, vol);
        const __m256 wdx = _mm256_mul_ps(wb, dvx), wdy = _mm256_mul_ps(wb, dvy),
                     wdz = _mm256_mul_ps(wb, dvz);
        const __m256 t_g0 = _mm256_mul_ps(wdx, gx);
        const __m256 t_g1 = _mm256_mul_ps(wdx, gy);
        const __m256 t_g2 = _mm256_mul_ps(wdx, gz);
        const __m256 t_g3 = _mm256_mul_ps(wdy, gx);
        const __m256 t_g4 = _mm256_mul_ps(wdy, gy);
        const __m256 t_g5 = _mm256_mul_ps(wdy, gz);
        const __m256 t_g6 = _mm256_mul_ps(wdz, gx);
        const __m256 t_g7 = _mm256_mul_ps(wdz, gy);
        const __m256 t_g8 = _mm256_mul_ps(wdz, gz);
        const __m256 t_mxx = _mm256_mul_ps(_mm256_mul_ps(wb, _mm256_load_ps(nb.x + g)), gx);
        const __m256 t_myy = _mm256_mul_ps(_mm256_mul_ps(wb, _mm256_load_ps(nb.y + g)), gy);
        const __m256 t_mzz = _mm256_mul_ps(_mm256_mul_ps(wb, _mm256_load_ps(nb.z + g)), gz);
        add_row8<First>(lanes[T_ACC_X] + g, t_acc_x);
        add_row8<First>(lanes[T_ACC_Y] + g, t_acc_y);
        add_row8<First>(lanes[T_ACC_Z] + g, t_acc_z);
        add_row8<First>(lanes[T_XSPH_X] + g, t_xsph_x);
        add_row8<First>(lanes[T_XSPH_Y] + g, t_xsph_y);
        add_row8<First>(lanes[T_XSPH_Z] + g, t_xsph_z);
        add_row8<First>(lanes[T_DRHO] + g, t_drho);
        add_row8<First>(lanes[T_DE] + g, t_de);
        add_row8<First>(lanes[T_LOAD] + g, t_load);
        add_row8<First>(lanes[T_G0 + 0] + g, t_g0);
        add_row8<First>(lanes[T_G0 + 1] + g, t_g1);
        add_row8<First>(lanes[T_G0 + 2] + g, t_g2);
        add_row8<First>(lanes[T_G0 + 3] + g, t_g3);
        add_row8<First>(lanes[T_G0 + 4] + g, t_g4);
        add_row8<First>(lanes[T_G0 + 5] + g, t_g5);
        add_row8<First>(lanes[T_G0 + 6] + g, t_g6);
        add_row8<First>(lanes[T_G0 + 7] + g, t_g7);
        add_row8<First>(lanes[T_G0 + 8] + g, t_g8);
        add_row8<First>(lanes[T_MXX] + g, t_mxx);
        add_row8<First>(lanes[T_MYY] + g, t_myy);
        add_row8<First>(lanes[T_MZZ] + g, t_mzz);
    }
    if constexpr (First && END < LANES) {
        for (std::size_t q = 0; q < T_COUNT; ++q)
            for (std::size_t l = END; l < LANES; l += 8)
                _mm256_store_ps(lanes[q] + l, _mm256_setzero_ps());
    }
}
#endif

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

namespace {

std::atomic<PairLanes3D> pair_lanes_choice{PairLanes3D::Widest};

}  // namespace

void set_pair_lanes_3d(PairLanes3D lanes) {
    pair_lanes_choice.store(lanes, std::memory_order_relaxed);
}

unsigned widest_pair_lanes_3d() {
#if defined(QUILM_HAVE_LANES16)
    static const unsigned widest = lanes16::available() ? 16u : lanes8::available() ? 8u : 4u;
#elif defined(QUILM_HAVE_LANES8)
    static const unsigned widest = lanes8::available() ? 8u : 4u;
#else
    static const unsigned widest = 4u;
#endif
    return widest;
}

unsigned pair_lane_width_3d() {
    unsigned cap = 16;
    switch (pair_lanes_choice.load(std::memory_order_relaxed)) {
        case PairLanes3D::Four:
            cap = 4;
            break;
        case PairLanes3D::Eight:
            cap = 8;
            break;
        case PairLanes3D::Widest:
        case PairLanes3D::Sixteen:
            break;
    }
    const unsigned widest = widest_pair_lanes_3d();
    return widest < cap ? widest : cap;
}

void compute_force_sides_3d(const ContinuumWorld3D& w, ForceSides3D& out) {
    out.hot.resize(w.size());
    out.extra.resize(w.size());
    pool::parallel_for(0, w.size(),
                       [&](std::size_t k) { side_of(w, k, out.hot[k], out.extra[k]); });
}

namespace {

// Where a pass reads the neighbour side of each pair: records indexed by
// the handle s that the walk hands out, and the particle behind each
// handle (s itself when `index` is null).
struct NeighbourData {
    const ForceSide3D* hot;
    const ForceSideExtra3D* extra;
    const glm::vec3* vel;       // by handle, for walks that hand out particles
    const glm::vec4* slot_vel;  // by handle, for walks that hand out slots
    const std::uint32_t* index;
    unsigned lanes = 4;  // the width of the pair kernels: 4, 8 (lanes8.hpp) or 16 (lanes16.hpp)

    std::size_t particle(std::uint32_t s) const { return index ? index[s] : s; }
};

// Set bits of a batch mask. Without a population-count instruction in the
// base instruction set, std::popcount would be a library call.
constexpr std::uint8_t NIBBLE_BITS[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
static_assert(BATCH <= 16);

inline std::uint32_t bit_count(unsigned m) {
    return std::uint32_t{NIBBLE_BITS[m & 15u]} + NIBBLE_BITS[(m >> 4) & 15u] +
           NIBBLE_BITS[(m >> 8) & 15u] + NIBBLE_BITS[(m >> 12) & 15u];
}

// The classes of the pairs of one batch, one bit per pair: bonds, the
// bonds that also get close-range terms, gas pairs and contact candidates.
struct PairClasses {
    unsigned bond = 0, close = 0, gas = 0, touch = 0;
    std::uint32_t counted = 0;  // bonds and gas pairs, the pairs a record counts
};

// Classifies the first `count` pairs of a full batch and gathers the
// neighbour side of each bond into `bb`: V_j with the bond ramp and b for
// every pair, the other fields too, all 0 for a pair that is no bond (the
// padding included). Bond: same body, neither side products, b = sf_i sf_j > 0.03.
// Close: a bond closer than the repulsion distance or within the cohesion
// band. Of the other pairs, those with a side of products are gas pairs
// and the rest contact candidates. Four pairs at a time: their side
// records are loaded whole and transposed into one vector per field.
PairClasses classify_batch(const NeighbourBatch& nb, std::size_t count, const ForceSide3D* hot,
                           const ForceSide3D& si, const ForceConstants3D& k, BondBatch& bb) {
    const bool reacted_i = si.status == REACTED;
    const unsigned valid = count >= BATCH ? (1u << BATCH) - 1u : (1u << count) - 1u;
    PairClasses out;
#if defined(__SSE2__)
    static_assert(BATCH % 4 == 0 && offsetof(ForceSide3D, body) == 60 &&
                  offsetof(ForceSide3D, material) == 62 && offsetof(ForceSide3D, status) == 63);
    const __m128 sf_i = _mm_set1_ps(si.sf);
    const __m128i body_i = _mm_set1_epi32(si.body);
    const __m128i kind_i = _mm_set1_epi32(si.material | (si.status << 8));
    const __m128i reacted = _mm_set1_epi32(REACTED);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m128 bond_floor = _mm_set1_ps(0.03f), ramp_span = _mm_set1_ps(0.32f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 d088 = _mm_set1_ps(k.d088), d105 = _mm_set1_ps(k.d105);
    const __m128 band_lo = _mm_set1_ps(COHESION_3D_START * k.dx),
                 band_hi = _mm_set1_ps(COHESION_3D_END * k.dx);
    unsigned bond = 0, close = 0, products = 0;
    for (std::size_t g = 0; g < BATCH; g += 4) {
        // Padding pairs read the first pair's record; their bits are masked.
        const float* const r0 = &hot[nb.j[g]].sf;
        const float* const r1 = &hot[nb.j[g + 1]].sf;
        const float* const r2 = &hot[nb.j[g + 2]].sf;
        const float* const r3 = &hot[nb.j[g + 3]].sf;
        // f[4 c + q]: field 4 c + q of the record for the four pairs.
        __m128 f[16];
        for (int c = 0; c < 4; ++c) {
            __m128 a = _mm_load_ps(r0 + 4 * c), b = _mm_load_ps(r1 + 4 * c),
                   cc = _mm_load_ps(r2 + 4 * c), d = _mm_load_ps(r3 + 4 * c);
            _MM_TRANSPOSE4_PS(a, b, cc, d);
            f[4 * c + 0] = a;
            f[4 * c + 1] = b;
            f[4 * c + 2] = cc;
            f[4 * c + 3] = d;
        }
        const __m128i tags = _mm_castps_si128(f[15]);
        const __m128i same_body = _mm_cmpeq_epi32(_mm_and_si128(tags, low16), body_i);
        const __m128i reacted_j = _mm_cmpeq_epi32(_mm_srli_epi32(tags, 24), reacted);
        const __m128i same_kind = _mm_cmpeq_epi32(_mm_srli_epi32(tags, 16), kind_i);
        const __m128 b = _mm_mul_ps(sf_i, f[0]);
        __m128 is_bond = _mm_and_ps(_mm_castsi128_ps(_mm_andnot_si128(reacted_j, same_body)),
                                    _mm_cmpgt_ps(b, bond_floor));
        if (reacted_i) is_bond = _mm_setzero_ps();
        // For a bond (b - 0.03) / 0.32 is positive, so the clamp to [0, 1]
        // is the minimum with 1.
        const __m128 r = _mm_load_ps(nb.r + g);
        const __m128 clamped = _mm_min_ps(_mm_div_ps(_mm_sub_ps(b, bond_floor), ramp_span), one);
        const __m128 far = _mm_cmpgt_ps(r, d105);
        const __m128 ramp = _mm_or_ps(_mm_and_ps(far, clamped), _mm_andnot_ps(far, one));
        _mm_store_ps(bb.vol + g, _mm_and_ps(is_bond, _mm_mul_ps(f[1], ramp)));
        _mm_store_ps(bb.b + g, _mm_and_ps(is_bond, b));
        const int group_bonds = _mm_movemask_ps(is_bond);
        auto keep = [&](float* dst, __m128 v) { _mm_store_ps(dst + g, _mm_and_ps(is_bond, v)); };
        keep(bb.diffuse, _mm_and_ps(_mm_castsi128_ps(same_kind), one));
        keep(bb.z, f[2]);
        keep(bb.rho, f[3]);
        keep(bb.rho_rel, f[4]);
        keep(bb.c0, f[5]);
        keep(bb.sxx, f[8]);
        keep(bb.syy, f[9]);
        keep(bb.szz, f[10]);
        keep(bb.txy, f[11]);
        keep(bb.txz, f[12]);
        keep(bb.tyz, f[13]);
        keep(bb.tension, f[14]);
        const __m128 near = _mm_or_ps(
            _mm_cmplt_ps(r, d088), _mm_and_ps(_mm_cmpgt_ps(r, band_lo), _mm_cmplt_ps(r, band_hi)));
        bond |= static_cast<unsigned>(group_bonds) << g;
        close |= static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(is_bond, near))) << g;
        products |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(reacted_j))) << g;
    }
    out.bond = bond & valid;
    out.close = close & valid;
    const unsigned other = valid & ~out.bond;
    out.gas = reacted_i ? other : other & products;
    out.touch = reacted_i ? 0u : other & ~products;
#else
    for (std::size_t m = 0; m < count; ++m) {
        const ForceSide3D& sj = hot[nb.j[m]];
        const bool reacted_j = sj.status == REACTED;
        const float r = nb.r[m];
        const float b = (sj.body == si.body && !reacted_i && !reacted_j) ? si.sf * sj.sf : 0.0f;
        if (b > 0.03f) {
            out.bond |= 1u << m;
            const float ramp = r > k.d105 ? clampf((b - 0.03f) / 0.32f, 0.0f, 1.0f) : 1.0f;
            bb.vol[m] = sj.volume * ramp;
            bb.b[m] = b;
            bb.diffuse[m] = sj.material == si.material && sj.status == si.status ? 1.0f : 0.0f;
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
            if (r < k.d088 || (r > COHESION_3D_START * k.dx && r < COHESION_3D_END * k.dx))
                out.close |= 1u << m;
        } else {
            bb.vol[m] = 0.0f;
            bb.b[m] = bb.diffuse[m] = bb.z[m] = bb.rho[m] = bb.rho_rel[m] = bb.c0[m] = 0.0f;
            bb.sxx[m] = bb.syy[m] = bb.szz[m] = bb.txy[m] = bb.txz[m] = bb.tyz[m] = 0.0f;
            bb.tension[m] = 0.0f;
            if (reacted_i || reacted_j) {
                out.gas |= 1u << m;
            } else {
                out.touch |= 1u << m;
            }
        }
    }
    for (std::size_t m = count; m < BATCH; ++m) {
        bb.vol[m] = bb.b[m] = bb.diffuse[m] = bb.z[m] = bb.rho[m] = bb.rho_rel[m] = 0.0f;
        bb.c0[m] = bb.sxx[m] = bb.syy[m] = bb.szz[m] = bb.txy[m] = bb.txz[m] = 0.0f;
        bb.tyz[m] = bb.tension[m] = 0.0f;
    }
#endif
    (void)valid;
    out.counted = bit_count(out.bond) + bit_count(out.gas);
    return out;
}

#if defined(QUILM_HAVE_LANES8)
// classify_batch eight pairs at a time: each row of a transpose holds the
// record of pair l in its low half and of pair l + 4 in its high half, so
// the fields come out in pair order. Every processor with AVX2 has a
// population count, which counts the pairs here in one instruction.
template <std::size_t END>
__attribute__((target("avx2,popcnt"))) PairClasses classify_batch8(
    const NeighbourBatch& nb, std::size_t count, const ForceSide3D* hot, const ForceSide3D& si,
    const ForceConstants3D& k, BondBatch& bb) {
    static_assert(END % 8 == 0 && END <= BATCH && offsetof(ForceSide3D, body) == 60 &&
                  offsetof(ForceSide3D, material) == 62 && offsetof(ForceSide3D, status) == 63);
    using lanes8::halves;
    using lanes8::transpose4_halves;
    const bool reacted_i = si.status == REACTED;
    const unsigned valid = count >= BATCH ? (1u << BATCH) - 1u : (1u << count) - 1u;
    const __m256 sf_i = _mm256_set1_ps(si.sf);
    const __m256i body_i = _mm256_set1_epi32(si.body);
    const __m256i kind_i = _mm256_set1_epi32(si.material | (si.status << 8));
    const __m256i reacted = _mm256_set1_epi32(REACTED);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256 bond_floor = _mm256_set1_ps(0.03f), ramp_span = _mm256_set1_ps(0.32f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 d088 = _mm256_set1_ps(k.d088), d105 = _mm256_set1_ps(k.d105);
    const __m256 band_lo = _mm256_set1_ps(COHESION_3D_START * k.dx),
                 band_hi = _mm256_set1_ps(COHESION_3D_END * k.dx);
    unsigned bond = 0, close = 0, products = 0;
    for (std::size_t g = 0; g < END; g += 8) {
        // Padding pairs read the first pair's record; their bits are masked.
        const float* rec[8];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < 8; ++l) rec[l] = &hot[nb.j[g + l]].sf;
        __m256 f[16];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            __m256 a = halves(rec[0] + 4 * c, rec[4] + 4 * c);
            __m256 b = halves(rec[1] + 4 * c, rec[5] + 4 * c);
            __m256 cc = halves(rec[2] + 4 * c, rec[6] + 4 * c);
            __m256 d = halves(rec[3] + 4 * c, rec[7] + 4 * c);
            transpose4_halves(a, b, cc, d);
            f[4 * c + 0] = a;
            f[4 * c + 1] = b;
            f[4 * c + 2] = cc;
            f[4 * c + 3] = d;
        }
        const __m256i tags = _mm256_castps_si256(f[15]);
        const __m256i same_body = _mm256_cmpeq_epi32(_mm256_and_si256(tags, low16), body_i);
        const __m256i reacted_j = _mm256_cmpeq_epi32(_mm256_srli_epi32(tags, 24), reacted);
        const __m256i same_kind = _mm256_cmpeq_epi32(_mm256_srli_epi32(tags, 16), kind_i);
        const __m256 b = _mm256_mul_ps(sf_i, f[0]);
        __m256 is_bond =
            _mm256_and_ps(_mm256_castsi256_ps(_mm256_andnot_si256(reacted_j, same_body)),
                          _mm256_cmp_ps(b, bond_floor, _CMP_GT_OQ));
        if (reacted_i) is_bond = _mm256_setzero_ps();
        const __m256 r = _mm256_load_ps(nb.r + g);
        const __m256 clamped =
            _mm256_min_ps(_mm256_div_ps(_mm256_sub_ps(b, bond_floor), ramp_span), one);
        const __m256 far = _mm256_cmp_ps(r, d105, _CMP_GT_OQ);
        const __m256 ramp = _mm256_blendv_ps(one, clamped, far);
        _mm256_store_ps(bb.vol + g, _mm256_and_ps(is_bond, _mm256_mul_ps(f[1], ramp)));
        _mm256_store_ps(bb.b + g, _mm256_and_ps(is_bond, b));
        _mm256_store_ps(bb.diffuse + g,
                        _mm256_and_ps(is_bond, _mm256_and_ps(_mm256_castsi256_ps(same_kind), one)));
        _mm256_store_ps(bb.z + g, _mm256_and_ps(is_bond, f[2]));
        _mm256_store_ps(bb.rho + g, _mm256_and_ps(is_bond, f[3]));
        _mm256_store_ps(bb.rho_rel + g, _mm256_and_ps(is_bond, f[4]));
        _mm256_store_ps(bb.c0 + g, _mm256_and_ps(is_bond, f[5]));
        _mm256_store_ps(bb.sxx + g, _mm256_and_ps(is_bond, f[8]));
        _mm256_store_ps(bb.syy + g, _mm256_and_ps(is_bond, f[9]));
        _mm256_store_ps(bb.szz + g, _mm256_and_ps(is_bond, f[10]));
        _mm256_store_ps(bb.txy + g, _mm256_and_ps(is_bond, f[11]));
        _mm256_store_ps(bb.txz + g, _mm256_and_ps(is_bond, f[12]));
        _mm256_store_ps(bb.tyz + g, _mm256_and_ps(is_bond, f[13]));
        _mm256_store_ps(bb.tension + g, _mm256_and_ps(is_bond, f[14]));
        const __m256 near = _mm256_or_ps(_mm256_cmp_ps(r, d088, _CMP_LT_OQ),
                                         _mm256_and_ps(_mm256_cmp_ps(r, band_lo, _CMP_GT_OQ),
                                                       _mm256_cmp_ps(r, band_hi, _CMP_LT_OQ)));
        bond |= static_cast<unsigned>(_mm256_movemask_ps(is_bond)) << g;
        close |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(is_bond, near))) << g;
        products |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(reacted_j))) << g;
    }
    PairClasses out;
    out.bond = bond & valid;
    out.close = close & valid;
    const unsigned other = valid & ~out.bond;
    out.gas = reacted_i ? other : other & products;
    out.touch = reacted_i ? 0u : other & ~products;
    out.counted = static_cast<std::uint32_t>(__builtin_popcount(out.bond | out.gas));
    return out;
}

// The velocities of slots lo and hi as the halves of one register.
QUILM_AVX2 inline __m256 velocity_halves(const glm::vec4* v, std::uint32_t lo, std::uint32_t hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&v[lo].x)),
                                _mm_loadu_ps(&v[hi].x), 1);
}

// Eight slots in reach into the batch from `at` (0 or 8), their x_ij and
// r2 as the walk computed them: the velocities of slots a and a + 4 in one
// register, and one transpose in each half turns them into x, y and z rows
// in pair order.
QUILM_AVX2 void fill_half_batch8(NeighbourBatch& nb, std::size_t at, const std::uint32_t* cand,
                                 const float* gx, const float* gy, const float* gz,
                                 const float* gr2, const glm::vec4* slot_vel, glm::vec3 vel_i) {
    static_assert(sizeof(glm::vec4) == 16);
    _mm256_store_si256(reinterpret_cast<__m256i*>(nb.j + at),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cand)));
    _mm256_store_ps(nb.x + at, _mm256_loadu_ps(gx));
    _mm256_store_ps(nb.y + at, _mm256_loadu_ps(gy));
    _mm256_store_ps(nb.z + at, _mm256_loadu_ps(gz));
    _mm256_store_ps(nb.r2 + at, _mm256_loadu_ps(gr2));
    __m256 v0 = velocity_halves(slot_vel, cand[0], cand[4]);
    __m256 v1 = velocity_halves(slot_vel, cand[1], cand[5]);
    __m256 v2 = velocity_halves(slot_vel, cand[2], cand[6]);
    __m256 v3 = velocity_halves(slot_vel, cand[3], cand[7]);
    lanes8::transpose4_halves(v0, v1, v2, v3);
    _mm256_store_ps(nb.vx + at, _mm256_sub_ps(_mm256_set1_ps(vel_i.x), v0));
    _mm256_store_ps(nb.vy + at, _mm256_sub_ps(_mm256_set1_ps(vel_i.y), v1));
    _mm256_store_ps(nb.vz + at, _mm256_sub_ps(_mm256_set1_ps(vel_i.z), v2));
}
#endif

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN
// The AVX-512 forms: a whole batch in one sixteen-lane vector, the same
// float operations in the same order lane by lane as the four-lane forms,
// with compares into mask registers instead of bit masks. Each term vector
// goes into its row of sixteen lanes with one add, as the four-lane forms
// add each group into its quarter, so the sums are those of the four-lane
// forms to the bit. A batch is always taken whole: the padding costs no
// more lanes.
QUILM_AVX512 void batch_geometry16(NeighbourBatch& b, const ForceConstants3D& k) {
    static_assert(BATCH == 16);
    const __m512 one = _mm512_set1_ps(1.0f), four = _mm512_set1_ps(4.0f);
    const __m512 inv_r = _mm512_set1_ps(k.inv_r);
    const __m512 x = _mm512_load_ps(b.x), y = _mm512_load_ps(b.y), z = _mm512_load_ps(b.z),
                 r2 = _mm512_load_ps(b.r2);
    const __m512 r = _mm512_sqrt_ps(r2);
    _mm512_store_ps(b.r, r);
    const __m512 inv = _mm512_div_ps(one, r);
    const __m512 ex = _mm512_mul_ps(x, inv), ey = _mm512_mul_ps(y, inv), ez = _mm512_mul_ps(z, inv);
    _mm512_store_ps(b.ex, ex);
    _mm512_store_ps(b.ey, ey);
    _mm512_store_ps(b.ez, ez);
    _mm512_store_ps(b.inv_den, _mm512_div_ps(one, _mm512_add_ps(r2, _mm512_set1_ps(0.01f * k.h2))));
    // q = r / R, a = 1 - q; W = norm (a a a a) (1 + 4 q), dW/dr = grad q (a a a)
    const __m512 q = _mm512_mul_ps(r, inv_r);
    const __m512 a = _mm512_sub_ps(one, q);
    const __m512 a3 = _mm512_mul_ps(_mm512_mul_ps(a, a), a);
    const __m512 wk =
        _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(k.kernel_norm), _mm512_mul_ps(a3, a)),
                      _mm512_add_ps(one, _mm512_mul_ps(four, q)));
    _mm512_store_ps(b.w, wk);
    const __m512 dwdr = _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(k.grad_factor), q), a3);
    _mm512_store_ps(b.dwdr, dwdr);
    const __m512 gx = _mm512_mul_ps(dwdr, ex), gy = _mm512_mul_ps(dwdr, ey),
                 gz = _mm512_mul_ps(dwdr, ez);
    _mm512_store_ps(b.gx, gx);
    _mm512_store_ps(b.gy, gy);
    _mm512_store_ps(b.gz, gz);
    // cap_at(W / W(dx), 1.25): min_ps(x, hi) is x < hi ? x : hi
    _mm512_store_ps(b.stress_f, _mm512_min_ps(_mm512_mul_ps(wk, _mm512_set1_ps(k.inv_w_dx)),
                                              _mm512_set1_ps(1.25f)));
    const __m512 vx = _mm512_load_ps(b.vx), vy = _mm512_load_ps(b.vy), vz = _mm512_load_ps(b.vz);
    _mm512_store_ps(b.vn, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(vx, ex), _mm512_mul_ps(vy, ey)),
                                        _mm512_mul_ps(vz, ez)));
    _mm512_store_ps(b.v_dot_gw,
                    _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(vx, gx), _mm512_mul_ps(vy, gy)),
                                  _mm512_mul_ps(vz, gz)));
    _mm512_store_ps(b.xv, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(x, vx), _mm512_mul_ps(y, vy)),
                                        _mm512_mul_ps(z, vz)));
}

// classify_batch on the whole batch: the sixteen side records loaded whole,
// one 512-bit load each, and transposed into one vector per field.
QUILM_AVX512 inline __attribute__((always_inline)) PairClasses classify_batch16(
    const NeighbourBatch& nb, std::size_t count, const ForceSide3D* hot, const ForceSide3D& si,
    const ForceConstants3D& k, BondBatch& bb) {
    static_assert(BATCH == 16 && offsetof(ForceSide3D, body) == 60 &&
                  offsetof(ForceSide3D, material) == 62 && offsetof(ForceSide3D, status) == 63);
    const bool reacted_i = si.status == REACTED;
    // Padding pairs read the first pair's record; their bits are masked.
    __m512 f[16];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < 16; ++l) f[l] = _mm512_loadu_ps(&hot[nb.j[l]].sf);
    lanes16::transpose16(f);
    const __m512i tags = _mm512_castps_si512(f[15]);
    const __mmask16 same_body = _mm512_cmpeq_epi32_mask(
        _mm512_and_si512(tags, _mm512_set1_epi32(0xFFFF)), _mm512_set1_epi32(si.body));
    const __mmask16 reacted_j =
        _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(tags, 24), _mm512_set1_epi32(REACTED));
    const __mmask16 same_kind = _mm512_cmpeq_epi32_mask(
        _mm512_srli_epi32(tags, 16), _mm512_set1_epi32(si.material | (si.status << 8)));
    const __m512 bond_floor = _mm512_set1_ps(0.03f), one = _mm512_set1_ps(1.0f);
    const __m512 b = _mm512_mul_ps(_mm512_set1_ps(si.sf), f[0]);
    const __mmask16 is_bond =
        reacted_i ? __mmask16{0}
                  : _mm512_mask_cmp_ps_mask(static_cast<__mmask16>(same_body & ~reacted_j), b,
                                            bond_floor, _CMP_GT_OQ);
    const __m512 r = _mm512_load_ps(nb.r);
    // For a bond (b - 0.03) / 0.32 is positive, so the clamp to [0, 1] is
    // the minimum with 1.
    const __m512 clamped =
        _mm512_min_ps(_mm512_div_ps(_mm512_sub_ps(b, bond_floor), _mm512_set1_ps(0.32f)), one);
    const __mmask16 far = _mm512_cmp_ps_mask(r, _mm512_set1_ps(k.d105), _CMP_GT_OQ);
    const __m512 ramp = _mm512_mask_blend_ps(far, one, clamped);
    _mm512_store_ps(bb.vol, _mm512_maskz_mul_ps(is_bond, f[1], ramp));
    _mm512_store_ps(bb.b, _mm512_maskz_mov_ps(is_bond, b));
    _mm512_store_ps(bb.diffuse, _mm512_maskz_mov_ps(is_bond & same_kind, one));
    _mm512_store_ps(bb.z, _mm512_maskz_mov_ps(is_bond, f[2]));
    _mm512_store_ps(bb.rho, _mm512_maskz_mov_ps(is_bond, f[3]));
    _mm512_store_ps(bb.rho_rel, _mm512_maskz_mov_ps(is_bond, f[4]));
    _mm512_store_ps(bb.c0, _mm512_maskz_mov_ps(is_bond, f[5]));
    _mm512_store_ps(bb.sxx, _mm512_maskz_mov_ps(is_bond, f[8]));
    _mm512_store_ps(bb.syy, _mm512_maskz_mov_ps(is_bond, f[9]));
    _mm512_store_ps(bb.szz, _mm512_maskz_mov_ps(is_bond, f[10]));
    _mm512_store_ps(bb.txy, _mm512_maskz_mov_ps(is_bond, f[11]));
    _mm512_store_ps(bb.txz, _mm512_maskz_mov_ps(is_bond, f[12]));
    _mm512_store_ps(bb.tyz, _mm512_maskz_mov_ps(is_bond, f[13]));
    _mm512_store_ps(bb.tension, _mm512_maskz_mov_ps(is_bond, f[14]));
    const __mmask16 near =
        _mm512_cmp_ps_mask(r, _mm512_set1_ps(k.d088), _CMP_LT_OQ) |
        _mm512_mask_cmp_ps_mask(
            _mm512_cmp_ps_mask(r, _mm512_set1_ps(COHESION_3D_START * k.dx), _CMP_GT_OQ), r,
            _mm512_set1_ps(COHESION_3D_END * k.dx), _CMP_LT_OQ);
    const unsigned valid = lanes16::first_lanes(static_cast<unsigned>(count));
    PairClasses out;
    out.bond = is_bond & valid;
    out.close = is_bond & near & valid;
    const unsigned other = valid & ~out.bond;
    const unsigned products = reacted_j;
    out.gas = reacted_i ? other : other & products;
    out.touch = reacted_i ? 0u : other & ~products;
    return out;
}

// row += v, on sixteen aligned floats.
QUILM_AVX512 inline void add_row16(float* row, __m512 v) {
    _mm512_store_ps(row, _mm512_add_ps(_mm512_load_ps(row), v));
}

// add_bond_terms on the whole batch, each term vector added into its row of
// `lanes` at once.
QUILM_AVX512 inline __attribute__((always_inline)) void add_bond_terms16(
    const NeighbourBatch& __restrict nb, const BondBatch& __restrict bb, const BondSelf& self,
    const ForceConstants3D& k, float (&__restrict lanes)[T_COUNT][LANES]) {
    static_assert(LANES == 16 && BATCH == 16 && T_COUNT == 21);
    const BondSelf s = self;
    const __m512 sign = _mm512_set1_ps(-0.0f), half = _mm512_set1_ps(0.5f),
                 two = _mm512_set1_ps(2.0f);
    const __m512 z_i = _mm512_set1_ps(s.z), rho_i = _mm512_set1_ps(s.rho);
    const __m512 inv_rho_i = _mm512_set1_ps(s.inv_rho);
    const __m512 vol = _mm512_load_ps(bb.vol);
    const __m512 r = _mm512_load_ps(nb.r);
    const __m512 wk = _mm512_load_ps(nb.w);
    const __m512 v_dot_gw = _mm512_load_ps(nb.v_dot_gw);
    const __m512 z_j = _mm512_load_ps(bb.z);
    const __m512 rho_j = _mm512_load_ps(bb.rho);
    // zs = floor_at(z_i + z_j, 1e-5), s_j = z_j / zs
    const __m512 zs = _mm512_max_ps(_mm512_add_ps(z_i, z_j), _mm512_set1_ps(1e-5f));
    const __m512 s_j = _mm512_div_ps(z_j, zs);
    // c_bar = (c0_i + c0_j) * 0.5
    const __m512 c_bar =
        _mm512_mul_ps(_mm512_add_ps(_mm512_set1_ps(s.c0), _mm512_load_ps(bb.c0)), half);
    // diffusion_i * c_bar * vol * (rho_rel_j - rho_rel_i) * (-r * dwdr) * inv_den
    const __m512 diffusion = _mm512_mul_ps(
        _mm512_mul_ps(
            _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(s.diffusion), c_bar), vol),
                          _mm512_sub_ps(_mm512_load_ps(bb.rho_rel), _mm512_set1_ps(s.rho_rel))),
            _mm512_mul_ps(_mm512_xor_ps(r, sign), _mm512_load_ps(nb.dwdr))),
        _mm512_load_ps(nb.inv_den));
    // rho_i * vol * v_dot_gw + diffuse * diffusion
    const __m512 t_drho = _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(rho_i, vol), v_dot_gw),
                                        _mm512_mul_ps(_mm512_load_ps(bb.diffuse), diffusion));
    // mu = negative_part(h * xv * inv_den)
    const __m512 mu_raw = _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(k.h), _mm512_load_ps(nb.xv)),
                                        _mm512_load_ps(nb.inv_den));
    const __m512 mu = _mm512_mul_ps(_mm512_sub_ps(mu_raw, _mm512_andnot_ps(sign, mu_raw)), half);
    // rho_hat = 2 * rho_i * rho_j / floor_at(rho_i + rho_j, 1e-4)
    const __m512 rho_hat =
        _mm512_div_ps(_mm512_mul_ps(_mm512_mul_ps(two, rho_i), rho_j),
                      _mm512_max_ps(_mm512_add_ps(rho_i, rho_j), _mm512_set1_ps(1e-4f)));
    // visc = positive_part(rho_hat * (2 * mu * mu - 1.05 * c_bar * mu))
    const __m512 visc_raw = _mm512_mul_ps(
        rho_hat, _mm512_sub_ps(_mm512_mul_ps(_mm512_mul_ps(two, mu), mu),
                               _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(1.05f), c_bar), mu)));
    const __m512 visc =
        _mm512_mul_ps(_mm512_add_ps(visc_raw, _mm512_andnot_ps(sign, visc_raw)), half);
    // support * vol * (-mu) * wk
    const __m512 t_load = _mm512_mul_ps(
        _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(k.r), vol), _mm512_xor_ps(mu, sign)), wk);
    // f2 = stress_f^2, ra = 0.3 * (tension_i + tension_j) * (f2 * f2)
    const __m512 sf = _mm512_load_ps(nb.stress_f);
    const __m512 f2 = _mm512_mul_ps(sf, sf);
    const __m512 ra = _mm512_mul_ps(
        _mm512_mul_ps(_mm512_set1_ps(0.3f),
                      _mm512_add_ps(_mm512_set1_ps(s.tension), _mm512_load_ps(bb.tension))),
        _mm512_mul_ps(f2, f2));
    // s_aa = s_aa_i + s_aa_j - ra - visc; t_ab = t_ab_i + t_ab_j
    const __m512 sxx = _mm512_sub_ps(
        _mm512_sub_ps(_mm512_add_ps(_mm512_set1_ps(s.sxx), _mm512_load_ps(bb.sxx)), ra), visc);
    const __m512 syy = _mm512_sub_ps(
        _mm512_sub_ps(_mm512_add_ps(_mm512_set1_ps(s.syy), _mm512_load_ps(bb.syy)), ra), visc);
    const __m512 szz = _mm512_sub_ps(
        _mm512_sub_ps(_mm512_add_ps(_mm512_set1_ps(s.szz), _mm512_load_ps(bb.szz)), ra), visc);
    const __m512 txy = _mm512_add_ps(_mm512_set1_ps(s.txy), _mm512_load_ps(bb.txy));
    const __m512 txz = _mm512_add_ps(_mm512_set1_ps(s.txz), _mm512_load_ps(bb.txz));
    const __m512 tyz = _mm512_add_ps(_mm512_set1_ps(s.tyz), _mm512_load_ps(bb.tyz));
    const __m512 gx = _mm512_load_ps(nb.gx), gy = _mm512_load_ps(nb.gy), gz = _mm512_load_ps(nb.gz);
    // vr = vol * inv_rho_i; acc_a = vr * (s_a. . g), summed x, y, z
    const __m512 vr = _mm512_mul_ps(vol, inv_rho_i);
    const __m512 t_acc_x = _mm512_mul_ps(
        vr, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(sxx, gx), _mm512_mul_ps(txy, gy)),
                          _mm512_mul_ps(txz, gz)));
    const __m512 t_acc_y = _mm512_mul_ps(
        vr, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(txy, gx), _mm512_mul_ps(syy, gy)),
                          _mm512_mul_ps(tyz, gz)));
    const __m512 t_acc_z = _mm512_mul_ps(
        vr, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(txz, gx), _mm512_mul_ps(tyz, gy)),
                          _mm512_mul_ps(szz, gz)));
    // (p_pos_i + s_j * visc) * vol * inv_rho_i * v_dot_gw
    const __m512 t_de = _mm512_mul_ps(
        _mm512_mul_ps(
            _mm512_mul_ps(_mm512_add_ps(_mm512_set1_ps(s.p_pos), _mm512_mul_ps(s_j, visc)), vol),
            inv_rho_i),
        v_dot_gw);
    // dv = vel_j - vel_i = -v_ij
    const __m512 dvx = _mm512_xor_ps(_mm512_load_ps(nb.vx), sign);
    const __m512 dvy = _mm512_xor_ps(_mm512_load_ps(nb.vy), sign);
    const __m512 dvz = _mm512_xor_ps(_mm512_load_ps(nb.vz), sign);
    // xs = (0.012 + 0.065 * b) * vol * wk
    const __m512 b = _mm512_load_ps(bb.b);
    const __m512 xs = _mm512_mul_ps(
        _mm512_mul_ps(
            _mm512_add_ps(_mm512_set1_ps(0.012f), _mm512_mul_ps(_mm512_set1_ps(0.065f), b)), vol),
        wk);
    add_row16(lanes[T_ACC_X], t_acc_x);
    add_row16(lanes[T_ACC_Y], t_acc_y);
    add_row16(lanes[T_ACC_Z], t_acc_z);
    add_row16(lanes[T_XSPH_X], _mm512_mul_ps(xs, dvx));
    add_row16(lanes[T_XSPH_Y], _mm512_mul_ps(xs, dvy));
    add_row16(lanes[T_XSPH_Z], _mm512_mul_ps(xs, dvz));
    add_row16(lanes[T_DRHO], t_drho);
    add_row16(lanes[T_DE], t_de);
    add_row16(lanes[T_LOAD], t_load);
    // wb = b * vol; gradient entries wd_a * g_b; m_aa = wb * x_a * g_a
    const __m512 wb = _mm512_mul_ps(b, vol);
    const __m512 wdx = _mm512_mul_ps(wb, dvx), wdy = _mm512_mul_ps(wb, dvy),
                 wdz = _mm512_mul_ps(wb, dvz);
    add_row16(lanes[T_G0 + 0], _mm512_mul_ps(wdx, gx));
    add_row16(lanes[T_G0 + 1], _mm512_mul_ps(wdx, gy));
    add_row16(lanes[T_G0 + 2], _mm512_mul_ps(wdx, gz));
    add_row16(lanes[T_G0 + 3], _mm512_mul_ps(wdy, gx));
    add_row16(lanes[T_G0 + 4], _mm512_mul_ps(wdy, gy));
    add_row16(lanes[T_G0 + 5], _mm512_mul_ps(wdy, gz));
    add_row16(lanes[T_G0 + 6], _mm512_mul_ps(wdz, gx));
    add_row16(lanes[T_G0 + 7], _mm512_mul_ps(wdz, gy));
    add_row16(lanes[T_G0 + 8], _mm512_mul_ps(wdz, gz));
    add_row16(lanes[T_MXX], _mm512_mul_ps(_mm512_mul_ps(wb, _mm512_load_ps(nb.x)), gx));
    add_row16(lanes[T_MYY], _mm512_mul_ps(_mm512_mul_ps(wb, _mm512_load_ps(nb.y)), gy));
    add_row16(lanes[T_MZZ], _mm512_mul_ps(_mm512_mul_ps(wb, _mm512_load_ps(nb.z)), gz));
}

// Both in one body, so the terms read the gathered bond fields from the
// registers the classification left them in rather than back from memory.
QUILM_AVX512 PairClasses bond_batch16(const NeighbourBatch& nb, std::size_t count,
                                      const ForceSide3D* hot, const ForceSide3D& si,
                                      const BondSelf& self, const ForceConstants3D& k,
                                      BondBatch& bb, float (&lanes)[T_COUNT][LANES]) {
    const PairClasses pc = classify_batch16(nb, count, hot, si, k, bb);
    add_bond_terms16(nb, bb, self, k, lanes);
    return pc;
}

// A whole batch from n (1 to 16) slots in reach, their x_ij and r2 as the
// walk computed them, padded as the pass pads a partial batch: the first
// neighbour again, at rest at the support radius. The velocities of four
// slots a quarter apart go in one register and one four-by-four transpose
// per quarter turns them into x, y and z rows in pair order.
QUILM_AVX512 void fill_batch16(NeighbourBatch& nb, const std::uint32_t* cand, const float* gx,
                               const float* gy, const float* gz, const float* gr2, std::uint32_t n,
                               const glm::vec4* slot_vel, glm::vec3 vel_i, float pad_r2) {
    static_assert(BATCH == 16 && sizeof(glm::vec4) == 16);
    const __mmask16 valid = lanes16::first_lanes(n);
    _mm512_store_si512(
        nb.j, _mm512_mask_loadu_epi32(_mm512_set1_epi32(static_cast<int>(cand[0])), valid, cand));
    _mm512_store_ps(nb.x, _mm512_maskz_loadu_ps(valid, gx));
    _mm512_store_ps(nb.y, _mm512_maskz_loadu_ps(valid, gy));
    _mm512_store_ps(nb.z, _mm512_maskz_loadu_ps(valid, gz));
    _mm512_store_ps(nb.r2, _mm512_mask_loadu_ps(_mm512_set1_ps(pad_r2), valid, gr2));
    // p[a], quarter c: the velocity of pair a + 4 c. A full batch reads its
    // slots from the walk's list, not back from the batch just stored.
    const std::uint32_t* const js = n == 16 ? cand : nb.j;
    __m512 p[4];
#pragma GCC unroll 4
    for (int a = 0; a < 4; ++a) {
        __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(&slot_vel[js[a]].x));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(&slot_vel[js[a + 4]].x), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(&slot_vel[js[a + 8]].x), 2);
        p[a] = _mm512_insertf32x4(v, _mm_loadu_ps(&slot_vel[js[a + 12]].x), 3);
    }
    const __m512 t0 = _mm512_unpacklo_ps(p[0], p[1]), t1 = _mm512_unpackhi_ps(p[0], p[1]);
    const __m512 t2 = _mm512_unpacklo_ps(p[2], p[3]), t3 = _mm512_unpackhi_ps(p[2], p[3]);
    _mm512_store_ps(nb.vx, _mm512_maskz_sub_ps(valid, _mm512_set1_ps(vel_i.x),
                                               _mm512_shuffle_ps(t0, t2, 0x44)));
    _mm512_store_ps(nb.vy, _mm512_maskz_sub_ps(valid, _mm512_set1_ps(vel_i.y),
                                               _mm512_shuffle_ps(t0, t2, 0xEE)));
    _mm512_store_ps(nb.vz, _mm512_maskz_sub_ps(valid, _mm512_set1_ps(vel_i.z),
                                               _mm512_shuffle_ps(t1, t3, 0x44)));
}

QUILM_LANES16_END
#endif

// The force-pass record of particle i, whose own side is (si, xi), with
// the neighbours that `walk` hands to its visitor as (s, x_ij, r2): s
// indexes the neighbour records of `nd`. Written into `rec` field by field,
// where it is kept, rather than returned and copied there.
template <class Walk>
void step_out_of(const ContinuumWorld3D& w, std::size_t i, const ForceConstants3D& k,
                 const ForceSide3D& si, const ForceSideExtra3D& xi, const NeighbourData& nd,
                 ContactLinks3D* links, Walk&& walk, StepOut3D& rec) {
    if (links) links->count = 0;
    const ForceSide3D* const hot = nd.hot;
    const ForceSideExtra3D* const extra = nd.extra;
    const MaterialProps& mi = MATERIALS[si.material];
    const std::uint8_t mat_i = si.material;
    const std::uint16_t body_i = si.body;
    const std::uint8_t status_i = si.status;
    const bool reacted_i = status_i == REACTED;
    const glm::vec3 vel_i = w.vel[i];
    const float rho_i = si.rho;
    const float temp_i = w.temperature[i];
    const float m_i = xi.mass;
    const float inv_mi = 1.0f / maxf(m_i, 1e-6f);
    const float inv_rho_i = 1.0f / maxf(rho_i, 1e-5f);
    const float inv_rho_star_i = 1.0f / xi.rho_star;
    const bool ductile_i = is_ductile(mi);
    const float dt_floor = maxf(k.dt, 1e-4f);
    // The accelerations of the last step (the predictor has used them).
    const std::vector<glm::vec3>& acc_prev = w.acc;
    const float dx = k.dx;
    const float diffusion_i = 2.0f * 0.12f * k.h * w.rho_ref[i];
    const BondSelf self{si.z,        rho_i,  si.rho_rel, si.c0,  si.p_pos, si.tension, inv_rho_i,
                        diffusion_i, si.sxx, si.syy,     si.szz, si.txy,   si.txz,     si.tyz};

    glm::vec3 acc_v(0.0f, -k.uniform_gravity, 0.0f);
    bool under_gravity = std::fabs(k.uniform_gravity) > 1e-6f;
    if (k.self_gravity) {
        const glm::vec3 g = w.grav_acc[i];
        acc_v = glm::vec3(g.x, g.y - k.uniform_gravity, g.z);
        under_gravity = under_gravity || g.x * g.x + g.y * g.y + g.z * g.z > 1e-12f;
    }
    const bool can_ignite = status_i == INTACT && mi.detonable;
    // The front's schedule through the particle's own charge (front_schedule.hpp).
    const bool relays = can_ignite && relays_front(mi, mat_i);
    // Read only for a relaying charge: in slot order the line is a miss
    // that nothing else of the record shares.
    const float due_i = relays ? w.ignition_timer[i] : 0.0f;
    const bool scheduled = relays && due_i > 0.0f;
    const float front_reach = FRONT_REACH * dx;
    float relayed = 0.0f;

    // Gas, contact and close-range sums, pair by pair.
    glm::vec3 xsph_v(0.0f);
    // What the gas pairs of detonation products give acc_v, and its dot
    // products with the last accelerations of the partners that are not
    // products.
    glm::vec3 acc_gas(0.0f);
    float partner_kick = 0.0f;
    float drho = 0, de = 0, load = 0, delay = 0;
    std::uint32_t pairs = 0;
    float c[9] = {};  // contact gradient sum
    float contact_density = 0, contact_weight = 0;
    // Bond sums, by lane: lane l sums slot l of every batch. Rows aligned to
    // a cache line, so the sixteen-lane form adds a row at once.
    alignas(64) float lanes[T_COUNT][LANES];
    // The rows hold nothing until the first batch: the eight-lane form
    // writes them with its first terms (0 + t, as an add to cleared rows
    // would make them), the others clear them first, and a particle without
    // a batch clears them before they are totalled.
    bool rows_set = false;
    const auto clear_rows = [&]() {
#if defined(__SSE2__)
        // A row at a time from a zero the compiler cannot see through: as a
        // block clear it becomes a string store whose start-up costs more
        // than the row stores.
        __m128 zero = _mm_setzero_ps();
        asm("" : "+x"(zero));
        for (std::size_t q = 0; q < T_COUNT; ++q)
            for (std::size_t l = 0; l < LANES; l += 4) _mm_store_ps(lanes[q] + l, zero);
#else
        for (std::size_t q = 0; q < T_COUNT; ++q)
            for (std::size_t l = 0; l < LANES; ++l) lanes[q][l] = 0.0f;
#endif
        rows_set = true;
    };

    NeighbourBatch nb;
    BondBatch bb;

    // Bond terms that only pairs closer than the repulsion distance or
    // within the cohesion band get.
    auto close_bond = [&](std::size_t m) {
        const std::uint32_t j = nb.j[m];
        const float r = nb.r[m];
        const glm::vec3 e(nb.ex[m], nb.ey[m], nb.ez[m]);
        const float b = bb.b[m];
        const float vbar = (si.ref_volume + hot[j].ref_volume) * 0.5f;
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
        const float pull =
            ramp * vbar * cohesion_profile_3d(r, dx) * 1.1f * b * strength / dx * inv_mi;
        acc_v -= pull * e;
        // A stretched bond's pull takes kinetic energy as the bond opens and
        // gives it back as it closes; a bond that opens past the band keeps
        // it. Each side books half of that work into its internal energy,
        // at the kicked velocities like the contact pressure
        // (contact_links.hpp), so the energy of an impact stays closed and
        // a broken bond leaves its work as heat instead of losing it.
        if (pull != 0.0f &&
            !(links && links->add(static_cast<std::uint32_t>(nd.particle(j)), -0.5f * pull, e))) {
            de += 0.5f * pull * nb.vn[m];
        }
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
        // Products drive a solid harder than their bare pressure would, but
        // not the unreacted explosive of their own charge (front_schedule.hpp).
        const bool drives = one_reacted && mat_i != mat::FUZE && sj.material != mat::FUZE &&
                            !same_charge_front(mi, mat_i, body_i, sj.material, sj.body);
        float fp = 1.0f;
        if (drives) fp = gas_pressure_factor(reacted_i ? sj.z : si.z, zs);
        const float p_sum = si.p_pos + sj.p_pos;
        const float pair_scale = vol_j * inv_rho_star_i;
        glm::vec3 a_pair = -(fp * p_sum + visc) * pair_scale * gw;
        de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
        // The push beyond the bare pressure is work the products do: they
        // pay for it, at the rate the amplified force gives the pair.
        if (drives && reacted_i) de += gas_drive_work(fp, p_sum) * pair_scale * v_dot_gw;
        if (drives && r < 0.92f * dx && u > 0.0f) {
            const float wgt = clampf((0.92f * dx - r) / (0.22f * dx), 0.0f, 1.0f);
            const float m_j = extra[j].mass;
            const float m_red = m_i * m_j / maxf(m_i + m_j, 1e-6f);
            const float rho_gas = reacted_i ? rho_i : sj.rho;
            const float f =
                gas_solid_impulse(k.area, si.p_pos, sj.p_pos, rho_gas, u, wgt, m_red, dt_floor);
            a_pair += f * inv_mi * e;
            de += s_j * f * 0.06f * u * inv_mi;
        }
        acc_v += a_pair;
        // The products pay the work their pairs' kicks add (pair_rules.hpp).
        if (reacted_i) {
            acc_gas += a_pair;
            if (!reacted_j) partner_kick += glm::dot(a_pair, acc_prev[nd.particle(j)]);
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
        const float m_j = xj.mass;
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
            de += 0.5f * cf.fi * u * s_j * inv_mi;
            // The interface pressure's work, booked at the velocities its
            // kick gives (contact_links.hpp); only when the slots are full
            // is it booked here, at the drift velocity.
            const float rate = cf.fp * s_j * inv_mi;
            if (!(links && links->add(static_cast<std::uint32_t>(nd.particle(j)), rate, e)))
                de -= vn * rate;
        }
        const float temp_j = w.temperature[nd.particle(j)];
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
    auto flush = [&](bool padded = false) {
        for (std::size_t m = padded ? BATCH : count; m < BATCH; ++m) {  // padding, never summed
            nb.j[m] = nb.j[0];
            nb.x[m] = nb.y[m] = nb.z[m] = 0.0f;
            nb.vx[m] = nb.vy[m] = nb.vz[m] = 0.0f;
            nb.r2[m] = k.r2;
        }
#if defined(QUILM_HAVE_LANES16)
        if (nd.lanes == 16) {
            batch_geometry16(nb, k);
        } else
#endif
#if defined(QUILM_HAVE_LANES8)
            if (nd.lanes == 8) {
            if (count > 8) {
                batch_geometry8<BATCH>(nb, k);
            } else {
                batch_geometry8<8>(nb, k);
            }
        } else {
            batch_geometry(nb, k);
        }
#else
        batch_geometry(nb, k);
#endif
        if (can_ignite) {
            for (std::size_t m = 0; m < count; ++m) {
                const std::uint32_t j = nb.j[m];
                const ForceSide3D& sj = hot[j];
                const bool reacted_j = sj.status == REACTED;
                const float r = nb.r[m];
                const bool own_charge = relays && sj.body == body_i && sj.material == mat_i;
                if (reacted_j) {
                    if (w.reaction_age[nd.particle(j)] < 4.0f && r < front_reach) {
                        // Products within reach start the countdown. A pending
                        // schedule caps it, and holds it when they are the
                        // products of the particle's own charge.
                        if (!(own_charge && scheduled)) {
                            delay = earliest_delay(delay, front_delay(r, mi.det_velocity));
                        }
                        if (scheduled) {
                            delay = earliest_delay(delay, maxf(due_i, MIN_IGNITION_DELAY));
                        }
                    }
                } else {
                    if (mat_i == mat::FUZE && sj.body != body_i && r < 1.02f * dx &&
                        std::sqrt(nb.vx[m] * nb.vx[m] + nb.vy[m] * nb.vy[m] + nb.vz[m] * nb.vz[m]) >
                            0.015f) {
                        delay = MIN_IGNITION_DELAY;
                    }
                    if (own_charge && r < front_reach) {
                        relayed = relay_front(relayed, w.ignition_timer[nd.particle(j)], r,
                                              mi.det_velocity);
                    }
                }
            }
        }
        PairClasses pc;
#if defined(QUILM_HAVE_LANES16)
        if (nd.lanes == 16) {
            if (!rows_set) clear_rows();
            pc = bond_batch16(nb, count, hot, si, self, k, bb, lanes);
            pc.counted = bit_count(pc.bond) + bit_count(pc.gas);
        } else
#endif
#if defined(QUILM_HAVE_LANES8)
            if (nd.lanes == 8) {
            const bool first = !rows_set;
            rows_set = true;
            if (count > 8) {
                pc = classify_batch8<BATCH>(nb, count, hot, si, k, bb);
                if (first)
                    add_bond_terms8<BATCH, true>(nb, bb, self, k, lanes);
                else
                    add_bond_terms8<BATCH, false>(nb, bb, self, k, lanes);
            } else {
                pc = classify_batch8<8>(nb, count, hot, si, k, bb);
                if (first)
                    add_bond_terms8<8, true>(nb, bb, self, k, lanes);
                else
                    add_bond_terms8<8, false>(nb, bb, self, k, lanes);
            }
        } else {
            if (!rows_set) clear_rows();
            pc = classify_batch(nb, count, hot, si, k, bb);
            add_bond_terms(nb, bb, self, k, lanes);
        }
#else
        {
            if (!rows_set) clear_rows();
            pc = classify_batch(nb, count, hot, si, k, bb);
            add_bond_terms(nb, bb, self, k, lanes);
        }
#endif
        pairs += pc.counted;
        for (unsigned q = pc.close; q != 0; q &= q - 1u) close_bond(std::countr_zero(q));
        for (unsigned q = pc.gas; q != 0; q &= q - 1u) gas_pair(std::countr_zero(q));
        for (unsigned q = pc.touch; q != 0; q &= q - 1u) contact_pair(std::countr_zero(q));
        count = 0;
    };
    // One neighbour at a time.
    auto push = [&](std::uint32_t j, glm::vec3 x_ij, float r2, glm::vec3 v_ij) {
        nb.j[count] = j;
        nb.x[count] = x_ij.x;
        nb.y[count] = x_ij.y;
        nb.z[count] = x_ij.z;
        nb.r2[count] = r2;
        nb.vx[count] = v_ij.x;
        nb.vy[count] = v_ij.y;
        nb.vz[count] = v_ij.z;
        if (++count == BATCH) flush();
    };
    // From a walk that hands out x_ij and r2.
    auto visit = [&](std::uint32_t j, glm::vec3 x_ij, float r2) {
        push(j, x_ij, r2, vel_i - nd.vel[j]);
    };
    // All neighbours at once as slots in reach, with x_ij and r2 as the
    // walk's distance test computed them (find_candidates), four at a time.
    auto visit_slots = [&](const std::uint32_t* cand, const CandidateGeometry& geo,
                           std::uint32_t c) {
#if defined(QUILM_HAVE_LANES16)
        if (nd.lanes == 16) {  // count is 0: a batch from every sixteen
            for (std::uint32_t q = 0; q < c; q += 16) {
                count = c - q < 16 ? c - q : 16;
                fill_batch16(nb, cand + q, geo.x + q, geo.y + q, geo.z + q, geo.r2 + q,
                             static_cast<std::uint32_t>(count), nd.slot_vel, vel_i, k.r2);
                flush(true);
            }
            return;
        }
#endif
#if defined(__SSE2__)
        static_assert(BATCH % 8 == 0);
        std::uint32_t q = 0;
#if defined(QUILM_HAVE_LANES8)
        if (nd.lanes == 8) {  // halves of the batch while eight remain
            for (; c - q >= 8; q += 8) {
                fill_half_batch8(nb, count, cand + q, geo.x + q, geo.y + q, geo.z + q, geo.r2 + q,
                                 nd.slot_vel, vel_i);
                count += 8;
                if (count == BATCH) flush();
            }
        }
#endif
        const __m128 vxv = _mm_set1_ps(vel_i.x), vyv = _mm_set1_ps(vel_i.y),
                     vzv = _mm_set1_ps(vel_i.z);
        for (; q < c; q += 4) {
            // count is a multiple of four here: whole quarters of the batch.
            // Four padded velocities turned into their x, y and z rows.
            __m128 v0 = _mm_loadu_ps(&nd.slot_vel[cand[q]].x);
            __m128 v1 = _mm_loadu_ps(&nd.slot_vel[cand[q + 1]].x);
            __m128 v2 = _mm_loadu_ps(&nd.slot_vel[cand[q + 2]].x);
            __m128 v3 = _mm_loadu_ps(&nd.slot_vel[cand[q + 3]].x);
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            _mm_store_si128(reinterpret_cast<__m128i*>(nb.j + count),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(cand + q)));
            _mm_store_ps(nb.x + count, _mm_loadu_ps(geo.x + q));
            _mm_store_ps(nb.y + count, _mm_loadu_ps(geo.y + q));
            _mm_store_ps(nb.z + count, _mm_loadu_ps(geo.z + q));
            _mm_store_ps(nb.r2 + count, _mm_loadu_ps(geo.r2 + q));
            _mm_store_ps(nb.vx + count, _mm_sub_ps(vxv, v0));
            _mm_store_ps(nb.vy + count, _mm_sub_ps(vyv, v1));
            _mm_store_ps(nb.vz + count, _mm_sub_ps(vzv, v2));
            count += c - q < 4 ? c - q : 4;
            if (count == BATCH) flush();
        }
#else
        for (std::uint32_t q = 0; q < c; ++q)
            push(cand[q], glm::vec3(geo.x[q], geo.y[q], geo.z[q]), geo.r2[q],
                 vel_i - glm::vec3(nd.slot_vel[cand[q]]));
#endif
    };
    walk(visit, visit_slots);
    if (count > 0) flush();
    if (!rows_set) clear_rows();

    float bond[T_COUNT];
    lane_totals16(lanes, bond);
    acc_v += glm::vec3(bond[T_ACC_X], bond[T_ACC_Y], bond[T_ACC_Z]);
    xsph_v += glm::vec3(bond[T_XSPH_X], bond[T_XSPH_Y], bond[T_XSPH_Z]);
    drho += bond[T_DRHO];
    de += bond[T_DE];
    load += bond[T_LOAD];
    // Products have no bonds, so acc_v is their whole acceleration here.
    if (reacted_i) de += gas_kick_work(glm::dot(acc_gas, acc_v), partner_kick, 0.5f * k.dt);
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

    rec.acc = acc_v;
    rec.xsph = xsph_v;
    rec.drho_dt = drho;
    rec.de_dt = de;
    rec.contact_load = load;
    rec.ignition_delay = front_ignition_delay(delay, relayed);
    for (int a = 0; a < 9; ++a) rec.velocity_gradient[a] = l[a];
    rec.neighbor_count = static_cast<std::uint16_t>(pairs < 0xFFFFu ? pairs : 0xFFFFu);
}

}  // namespace

StepOut3D ContinuumWorld3D::compute_step_out(std::size_t i, const ForceConstants3D& k,
                                             const ForceSides3D& sides,
                                             ContactLinks3D* links) const {
    const NeighbourData nd{sides.hot.data(), sides.extra.data(),  vel.data(), nullptr,
                           nullptr,          pair_lane_width_3d()};
    StepOut3D out;
    step_out_of(
        *this, i, k, sides.hot[i], sides.extra[i], nd, links,
        [&](auto& visit, auto&) { for_each_neighbor_3d(*this, i, visit); }, out);
    return out;
}

void run_force_pass_3d(ContinuumWorld3D& w, const ForceConstants3D& k, GridBuckets3D buckets) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.step_out.size() == n, "step_out not sized to the particle count");
    QUILM_INVARIANT(w.grid_next.size() == n && w.grid_heads.size() == GRID_BUCKETS,
                    "neighbour grid not rebuilt for the particle count");
    QUILM_INVARIANT(w.vel.size() == n && w.grav_acc.size() == n && w.mass.size() == n &&
                        w.rho.size() == n && w.rho_ref.size() == n && w.pressure.size() == n &&
                        w.temperature.size() == n && w.damage.size() == n && w.s_xx.size() == n &&
                        w.s_yy.size() == n && w.s_xy.size() == n && w.s_xz.size() == n &&
                        w.s_yz.size() == n && w.material.size() == n && w.body_id.size() == n &&
                        w.status.size() == n && w.reaction_age.size() == n &&
                        w.ignition_timer.size() == n,
                    "particle arrays of unequal length");
    w.contact_links.resize(n);
    ContactLinks3D* const links = w.contact_links.data();
    ForceSlots3D& slots = slot_scratch();
    // Each slot's velocity and side beside its position.
    struct Gather {
        const ContinuumWorld3D& w;
        ForceSlots3D& sl;
    } gather_ctx{w, slots};
    const SlotGather gather{[](void* ctx, std::size_t count) {
                                ForceSlots3D& sl = static_cast<Gather*>(ctx)->sl;
                                sl.vel.resize(count);
                                sl.hot.resize(count);
                                sl.extra.resize(count);
                            },
                            nullptr, &gather_ctx,
                            [](void* ctx, std::size_t q0, std::size_t q1) {
                                const Gather& g = *static_cast<Gather*>(ctx);
                                const std::uint32_t* const index = g.sl.index.data();
                                for (std::size_t q = q0; q < q1; ++q)
                                    g.sl.vel[q] = glm::vec4(g.w.vel[index[q]], 0.0f);
                                ForceSide3D* const hot = g.sl.hot.data();
                                ForceSideExtra3D* const extra = g.sl.extra.data();
                                const auto one = [&](std::uint32_t i, ForceSide3D& h,
                                                     ForceSideExtra3D& x) { side_of(g.w, i, h, x); };
                                std::size_t q = q0;
                                [[maybe_unused]] const unsigned lanes = integrate_lanes();
#if defined(QUILM_HAVE_LANES16)
                                if (lanes == 16)
                                    q = sides16::side_blocks_3d(g.w, index, hot, extra, q0, q1, one);
#endif
#if defined(QUILM_HAVE_LANES8)
                                if (lanes == 8)
                                    q = sides8::side_blocks_3d(g.w, index, hot, extra, q0, q1, one);
#endif
                                for (; q < q1; ++q) one(index[q], hot[q], extra[q]);
                            }};
    // The layout checks every link a walk can reach, the linked walk's too.
    // The listing is the step's own linking; a second pass without a new
    // one scans every bucket.
    GridListing3D& listing = grid_listing_3d();
    const bool listed = buckets == GridBuckets3D::Listed && listing.known;
    listing.known = false;
    const SlotLayout laid =
        build_slot_layout(w, slots, gather, listed ? &listing.occupied : nullptr);
    QUILM_INVARIANT(laid != SlotLayout::LinksOutOfRange,
                    "neighbour grid links past the particle arrays");
    if (laid == SlotLayout::Linked) {
        ForceSides3D& sides = side_scratch();
        compute_force_sides_3d(w, sides);
        pool::parallel_for(
            0, n,
            [&](std::size_t i) { w.step_out[i] = w.compute_step_out(i, k, sides, links + i); }, 32);
        return;
    }
    const NeighbourData nd{slots.hot.data(), slots.extra.data(), nullptr,
                           slots.vel.data(), slots.index.data(), pair_lane_width_3d()};
    const float cell_size = w.cell_size, r2max = w.support_radius * w.support_radius;
    // Particles in slot order: the particles of a cell one after another,
    // sharing one set of groups, with their own sides already gathered.
    const std::uint32_t* const index = slots.index.data();
    pool::for_ranges(slots.index.size(), w.slot_affinity, [&](std::size_t begin, std::size_t end) {
        WalkScratch& ws = walk_scratch();
        CellGroups& cache = ws.groups;
        cache.width = 0;
        std::uint32_t* const cand = ws.candidates;
        CandidateGeometry* const geo = &ws.geometry;
        for (std::size_t q = begin; q < end; ++q) {
            const std::size_t i = index[q];
            // Slot order scatters the particles' own records across the
            // arrays: ask two particles ahead for the lines written and read
            // at the start and end of a record, so they come in while this
            // one's batches run.
            if (q + 2 < end) {
                const std::size_t a = index[q + 2];
                __builtin_prefetch(&w.step_out[a], 1);
                __builtin_prefetch(&links[a].count, 1);
                __builtin_prefetch(&w.vel[a]);
                __builtin_prefetch(&w.temperature[a]);
                __builtin_prefetch(&w.rho_ref[a]);
            }
            const glm::vec3 pi(slots.x[q], slots.y[q], slots.z[q]);
            step_out_of(
                w, i, k, slots.hot[q], slots.extra[q], nd, links + i,
                [&](auto&, auto& visit_slots) {
                    const std::uint32_t c =
                        find_candidates(slots, cell_size, r2max, pi, cache, cand, geo);
                    visit_slots(cand, *geo, c);
                },
                w.step_out[i]);
        }
    });
    // Particles in no list (broken ones, or ones added since the rebuild)
    // still walk the neighbourhood of where they are. Every slot holds a
    // distinct particle, so there are none when the slots number them.
    if (slots.index.size() == n) return;
    const std::uint32_t* const slot_of = slots.slot_of.data();
    pool::for_chunks(n, 2048, [&](std::size_t, std::size_t begin, std::size_t end) {
        WalkScratch& ws = walk_scratch();
        CellGroups& cache = ws.groups;
        cache.width = 0;
        std::uint32_t* const cand = ws.candidates;
        CandidateGeometry* const geo = &ws.geometry;
        for (std::size_t i = begin; i < end; ++i) {
            if (slot_of[i] != NO_INDEX) continue;
            ForceSide3D si;
            ForceSideExtra3D xi;
            side_of(w, i, si, xi);
            const glm::vec3 pi = w.pos[i];
            step_out_of(
                w, i, k, si, xi, nd, links + i,
                [&](auto&, auto& visit_slots) {
                    const std::uint32_t c =
                        find_candidates(slots, cell_size, r2max, pi, cache, cand, geo);
                    visit_slots(cand, *geo, c);
                },
                w.step_out[i]);
        }
    });
}

}  // namespace quilm
