// Pair classification and the rates of each pair class in 2D.
//
// Before the records, the pass computes every particle's side once and
// flattens the neighbour grid (spatial_hash.hpp): the walk of a particle
// then reads a few contiguous runs and keeps its neighbours without a
// branch on each distance test. The neighbours come in batches, and each
// batch is taken four pairs at a time in the lanes of lanes4.hpp: the pair
// geometry, the classification, and the terms of every bond among the
// four, the bulk of the work inside a solid, each summed into four lanes
// that are added up, in a fixed order, at the end. Pairs that need more
// than the bond terms (close-range and cohesive bonds, gas and contact
// pairs, rarer and full of branches) are listed by the lanes and summed one
// at a time after each batch. Every
// sum has a fixed order for a given particle, so the result does not depend
// on the number of workers; the lanes give the bits the scalar operations
// would, and only the order of the sums differs from a pair-by-pair walk.
// A lane that is not a bond (or stands past the last neighbour) has every
// input of the bond terms zeroed first, so it adds nothing, even when the
// neighbour's data is broken.
//
// The whole record, walk included, is inlined into three entry points: the
// plain build and ones compiled for AVX2 and for AVX-512, the widest the
// processor runs chosen once at run time. The AVX2 one takes the pairs
// eight to a vector (lanes8.hpp): each term vector goes into the four-lane
// accumulators as its low half, then its high half, so the sums, and every
// other operation, are those of the four-lane groups; no contraction into
// fused multiply-adds, so all give the same bits. The AVX-512 one takes
// them sixteen to a vector, a quarter at a time into the same accumulators
// (lanes16.hpp). Both walk the grid a vector of candidates at a time,
// packing the kept ones' indices and offsets (by a looked-up permutation in
// AVX2, by compresses in AVX-512) straight into the slots the kernel reads,
// and their masks also list the pairs outside the kernel, the contact
// pairs only within their contact distance. Both queue their contact pairs
// instead of taking them one by one, and take the contact law sixteen pairs
// at a time across particles (ContactQueue16; in two halves of eight under
// AVX2), still adding every term in pair order.
#include "sim/forces2d.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/front_schedule.hpp"
#include "sim/integrate3d.hpp"
#include "sim/lanes16.hpp"
#include "sim/lanes4.hpp"
#include "sim/lanes8.hpp"
#include "sim/pair_rules.hpp"
#include "sim/prepare16.hpp"
#include "sim/response16.hpp"
#include "sim/sides16.hpp"
#include "sim/sides8.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {

namespace {

using namespace lanes4;

constexpr float PI = PAIR_PI;
constexpr std::uint8_t INTACT = status_code(ParticleStatus::Intact);
constexpr std::uint8_t REACTED = status_code(ParticleStatus::Reacted);

void side_of(const ContinuumWorld& w, std::size_t k, ForceSide& hot, float& rho_star) {
    MatterSide s;
    fill_matter_side(s, w, k);
    const float p = w.pressure[k];
    hot.sf = s.sf;
    hot.volume = s.volume;
    hot.z = s.z;
    hot.rho = s.rho;
    hot.rho_rel = s.rho_rel;
    hot.c0 = MATERIALS[s.material].c0;
    hot.p_pos = s.p_pos;
    hot.mass = s.mass;
    hot.sxx = s.sf * w.s_xx[k] - p;
    hot.syy = s.sf * w.s_yy[k] - p;
    hot.tau = s.sf * w.s_xy[k];
    hot.tension = maxf(maxf(hot.sxx, hot.syy), 0.0f);
    hot.theta = s.theta;
    hot.stiff = s.stiff;
    hot.ref_volume = s.ref_volume;
    hot.body = w.body_id[k];
    hot.material = s.material;
    hot.status = w.status[k];
    rho_star = s.rho_star;
}

constexpr std::size_t BATCH = 32;  // neighbours handed out by the walk at a time
constexpr std::size_t LANES = 4;   // pairs in one group of the bond kernel
// Slots past a batch that the sixteen-lane walk may fill before handing it
// out: the kept candidates of one group beyond the last slot, up to 15,
// rounded up so that every array of a batch stays 16-byte aligned.
constexpr std::size_t WALK_SPILL = 16;
static_assert(WALK_SPILL % LANES == 0);
static_assert(BATCH % LANES == 0);

// min(x, 0) and max(x, 0) without a branch, for finite x and up to the
// sign of a zero result: (x -+ |x|) / 2 is exact.
inline V4 negative_part(V4 x) {
    return (x - abs(x)) * splat(0.5f);
}
inline V4 positive_part(V4 x) {
    return (x + abs(x)) * splat(0.5f);
}

// Material and status of a side in one word: two sides of equal kind
// diffuse density between them.
inline std::uint32_t kind_of(const ForceSide& s) {
    return std::uint32_t{s.material} | std::uint32_t{s.status} << 8;
}

// Body, material and status of a side in one word; the upper half is its
// kind_of.
inline std::uint32_t key_of(const ForceSide& s) {
    return std::uint32_t{s.body} | kind_of(s) << 16;
}

// The sides of four neighbours, field by field.
struct SideLanes {
    V4 sf, volume, z, rho, rho_rel, c0, sxx, syy, tau, tension;
    Keys4 key;  // key_of
};

// Each side is read as rows of four fields, which are turned into columns.
inline void gather_sides(const ForceSide* const (&s)[4], SideLanes& out) {
    out.key = keys4(key_of(*s[0]), key_of(*s[1]), key_of(*s[2]), key_of(*s[3]));
    columns(&s[0]->sf, &s[1]->sf, &s[2]->sf, &s[3]->sf, out.sf, out.volume, out.z, out.rho);
    V4 p_pos, mass;
    columns(&s[0]->rho_rel, &s[1]->rho_rel, &s[2]->rho_rel, &s[3]->rho_rel, out.rho_rel, out.c0,
            p_pos, mass);
    columns(&s[0]->sxx, &s[1]->sxx, &s[2]->sxx, &s[3]->sxx, out.sxx, out.syy, out.tau, out.tension);
}
static_assert(offsetof(ForceSide, volume) == 4 && offsetof(ForceSide, z) == 8 &&
                  offsetof(ForceSide, rho) == 12 && offsetof(ForceSide, rho_rel) == 16 &&
                  offsetof(ForceSide, c0) == 20 && offsetof(ForceSide, sxx) == 32 &&
                  offsetof(ForceSide, syy) == 36 && offsetof(ForceSide, tau) == 40 &&
                  offsetof(ForceSide, tension) == 44,
              "gather_sides reads the sides as rows of four fields");

// Neighbours of one particle awaiting their pair terms, by slot: what the
// pairs outside the bond kernel read.
struct alignas(16) NeighbourBatch {
    // The sixteen-lane walk hands out j, x and y itself, up to WALK_SPILL
    // slots past the batch.
    std::uint32_t j[BATCH + WALK_SPILL];
    float x[BATCH + WALK_SPILL], y[BATCH + WALK_SPILL];  // x_ij
    float r2[BATCH], r[BATCH];
    float vx[BATCH], vy[BATCH];  // v_ij
    float b[BATCH];              // bond factor of a bond
    // Entries of the flattened grid, as the four-lane walk hands them out;
    // it fills up to FLAT_GROUP - 1 slots past the batch.
    std::uint32_t entry[BATCH + FLAT_GROUP - 1];
};

// For the wide walks, which place each kept neighbour's index and x_ij in
// the next of the c slots taken: a full batch is handed out, and the kept
// neighbours past it open the next one.
template <std::size_t Batch, class F>
[[gnu::always_inline]] inline void flush_if_full(NeighbourBatch& nb, std::size_t& c, F& flush) {
    if (c < Batch) return;
    flush(Batch);
    for (std::size_t m = 0; m < c - Batch; ++m) {
        nb.j[m] = nb.j[Batch + m];
        nb.x[m] = nb.x[Batch + m];
        nb.y[m] = nb.y[Batch + m];
    }
    c -= Batch;
}

// The pairs of a batch that need terms one at a time, by kind.
struct PairLists {
    // The sixteen-lane kernel appends a whole group's slots at once, of
    // which only the listed ones count: room for 16 past the last.
    std::uint8_t close[BATCH + 16], gas[BATCH + 16], touch[BATCH + 16];
    std::size_t n_close = 0, n_gas = 0, n_touch = 0;
};

// Bond terms, one accumulator per quantity.
enum BondTerm : std::size_t {
    T_ACC_X,
    T_ACC_Y,
    T_XSPH_X,
    T_XSPH_Y,
    T_DRHO,
    T_DE,
    T_LOAD,
    T_GXX,  // velocity gradient, row-major
    T_GXY,
    T_GYX,
    T_GYY,
    T_MXX,  // correction matrix, each subtracted at the end
    T_MYY,
    T_MXY,
    T_COUNT
};

// What the bond kernel reads of the particle and of the pass: arrays,
// the particle's own fields and the constants, the numbers already
// spread over the lanes.
struct alignas(16) BondSelf {
    const ForceSide* hot;
    const std::uint32_t* grid_index;
    const float* grid_x;
    const float* grid_y;
    const glm::vec2* vel;
    std::uint32_t body, kind;  // body id and kind_of
    bool reacted;
    bool under_gravity;
    float reach;  // the largest contact distance, 1.22 dx
    float theta;  // the particle's homologous temperature
    float d110;   // the resting contact distance
    V4 pos_x, pos_y, vel_x, vel_y;
    V4 sf, z, rho, rho_rel, c0, p_pos, tension, inv_rho;
    V4 diffusion, rho_ref;  // 2 0.12 h, and rho_ref of the particle
    V4 sxx, syy, tau;
    V4 r2, eps, inv_r, kernel_norm, grad_factor, h, support, inv_w_dx;  // R^2, 0.01 h^2
    V4 d088, d104, d114, d158;
};

// The geometry of one pair of a batch, each quantity in the form the pair
// rules write it: the same operations as the bond kernel's lanes, so the
// same bits.
struct PairGeometry {
    float r, ex, ey, w, dwdr, gx, gy;
    float vn;        // v_ij . e
    float v_dot_gw;  // v_ij . grad W
    float xv;        // x_ij . v_ij
    float inv_den;   // 1 / (r^2 + 0.01 h^2)
};

inline PairGeometry pair_geometry(const NeighbourBatch& nb, std::size_t m,
                                  const ForceConstants2D& k) {
    PairGeometry p;
    const float x = nb.x[m], y = nb.y[m], vx = nb.vx[m], vy = nb.vy[m];
    p.r = nb.r[m];
    const float inv = 1.0f / p.r;
    p.ex = x * inv;
    p.ey = y * inv;
    p.inv_den = 1.0f / (nb.r2[m] + 0.01f * k.h2);
    const float q = p.r * k.inv_r;
    const float a = 1.0f - q;
    p.w = k.kernel_norm * (a * a * a * a) * (1.0f + 4.0f * q);
    p.dwdr = k.grad_factor * q * (a * a * a);
    p.gx = p.dwdr * p.ex;
    p.gy = p.dwdr * p.ey;
    p.vn = vx * p.ex + vy * p.ey;
    p.v_dot_gw = vx * p.gx + vy * p.gy;
    p.xv = x * vx + y * vy;
    return p;
}

// Bond ramp: past 1.04 dx (`d104`) a bond of factor b couples by
// clamp((b - 0.03) / 0.32, 0, 1), so one of 0.35 or more keeps full
// coupling at any distance.
inline float ramp_of(float b, float r, float d104) {
    return r > d104 ? clampf((b - 0.03f) / 0.32f, 0.0f, 1.0f) : 1.0f;
}

// One group of LANES slots of a batch, from slot g, of which the first
// `valid` hold neighbours: their pair geometry, stored by slot for the pairs
// outside the kernel; their classification, listing the close bonds, gas
// and touching contact pairs; and the terms of the bonds among them, added
// into the accumulators. Lanes that are not bonds, and lanes past the
// neighbours (which stand at the support radius with no relative motion),
// are zeroed before any bond term sees them, so a broken neighbour that is
// not a bond leaves no trace. Returns the number of bonds.
[[gnu::always_inline]] inline std::size_t bond_group(const BondSelf& s, NeighbourBatch& nb,
                                                     std::size_t g, std::size_t valid,
                                                     V4 (&acc)[T_COUNT], PairLists& lists) {
    // Inputs. A lane past the neighbours holds the grid's sentinel entry,
    // whose position is not a number: its lane is masked out. The lanes
    // are built from values in registers: read back from a small array
    // just written, a whole vector would wait for the writes to land.
    const std::uint32_t e0 = nb.entry[g], e1 = nb.entry[g + 1], e2 = nb.entry[g + 2],
                        e3 = nb.entry[g + 3];
    const std::uint32_t j0 = s.grid_index[e0], j1 = s.grid_index[e1], j2 = s.grid_index[e2],
                        j3 = s.grid_index[e3];
    nb.j[g] = j0;
    nb.j[g + 1] = j1;
    nb.j[g + 2] = j2;
    nb.j[g + 3] = j3;
    const ForceSide* const sides[LANES] = {s.hot + j0, s.hot + j1, s.hot + j2, s.hot + j3};
    const glm::vec2 v0 = s.vel[j0], v1 = s.vel[j1], v2 = s.vel[j2], v3 = s.vel[j3];
    const Mask4 live = first_lanes(valid);
    const V4 x =
        keep(live, s.pos_x - lanes(s.grid_x[e0], s.grid_x[e1], s.grid_x[e2], s.grid_x[e3]));
    const V4 y =
        keep(live, s.pos_y - lanes(s.grid_y[e0], s.grid_y[e1], s.grid_y[e2], s.grid_y[e3]));
    const V4 r2 = select(live, x * x + y * y, s.r2);
    const V4 vx = keep(live, s.vel_x - lanes(v0.x, v1.x, v2.x, v3.x));
    const V4 vy = keep(live, s.vel_y - lanes(v0.y, v1.y, v2.y, v3.y));

    // Geometry, each quantity in the form the pair rules write it.
    const V4 r = sqrt(r2);
    const V4 inv = splat(1.0f) / r;
    const V4 ex = x * inv, ey = y * inv;
    const V4 inv_den = splat(1.0f) / (r2 + s.eps);
    const V4 q = r * s.inv_r;
    const V4 a = splat(1.0f) - q;
    const V4 wk = s.kernel_norm * (a * a * a * a) * (splat(1.0f) + splat(4.0f) * q);
    const V4 dwdr = s.grad_factor * q * (a * a * a);
    const V4 gx = dwdr * ex, gy = dwdr * ey;
    const V4 v_dot_gw = vx * gx + vy * gy;
    const V4 xv = x * vx + y * vy;
    store(nb.x + g, x);
    store(nb.y + g, y);
    store(nb.r2 + g, r2);
    store(nb.r + g, r);
    store(nb.vx + g, vx);
    store(nb.vy + g, vy);

    // Classification. A side of detonation products has no strength, so
    // its bond factor is 0 whatever the body.
    SideLanes sj;
    gather_sides(sides, sj);
    const Mask4 same_body = keys_equal(sj.key, 0, 0xFFFF, s.body);
    const V4 b_any = keep(same_body, s.sf * sj.sf);
    const Mask4 bond = (b_any > splat(0.03f)) & live;
    const int bond_bits = lane_bits(bond);
    const Mask4 close = (r < s.d088) | ((r > s.d114) & (r < s.d158));
    for (int bits = bond_bits & lane_bits(close); bits != 0; bits &= bits - 1) {
        lists.close[lists.n_close++] =
            static_cast<std::uint8_t>(g + std::countr_zero(unsigned(bits)));
    }
    for (int bits = lane_bits(live) & ~bond_bits; bits != 0; bits &= bits - 1) {
        const std::size_t m = g + static_cast<std::size_t>(std::countr_zero(unsigned(bits)));
        if (s.reacted || sides[m - g]->status == REACTED) {
            lists.gas[lists.n_gas++] = static_cast<std::uint8_t>(m);
        } else if (nb.r[m] < s.reach) {
            lists.touch[lists.n_touch++] = static_cast<std::uint8_t>(m);
        }
    }
    const V4 b = keep(bond, b_any);
    store(nb.b + g, b);
    if (bond_bits == 0) return 0;

    // The bond terms. b > 0.03 in a bond, so the ramp's clamp sees no NaN
    // and floor_at and cap_at clamp as clampf does (see ramp_of).
    const V4 one = splat(1.0f);
    const V4 ramp_any = cap_at(floor_at((b - splat(0.03f)) / splat(0.32f), splat(0.0f)), one);
    const V4 ramp = select(r > s.d104, ramp_any, one);
    const V4 vol = keep(bond, sj.volume * ramp);
    const V4 z_j = keep(bond, sj.z), rho_j = keep(bond, sj.rho);
    const V4 rho_rel_j = keep(bond, sj.rho_rel), c0_j = keep(bond, sj.c0);
    const V4 sxx_j = keep(bond, sj.sxx), syy_j = keep(bond, sj.syy), tau_j = keep(bond, sj.tau);
    const V4 tension_j = keep(bond, sj.tension);
    const V4 diffuse = keep(bond & keys_equal(sj.key, 16, 0xFFFF, s.kind), one);
    // A neighbour's velocity may be broken (the predictor mends it only from
    // the second step on); positions in the grid never are.
    const V4 vxb = keep(bond, vx), vyb = keep(bond, vy);
    const V4 v_dot_gw_b = keep(bond, v_dot_gw), xv_b = keep(bond, xv);

    const V4 rho_i = s.rho;
    const V4 zs = floor_at(s.z + z_j, splat(1e-5f));
    const V4 s_j = z_j / zs;
    const V4 c_bar = (s.c0 + c0_j) * splat(0.5f);
    const V4 diffusion =
        s.diffusion * c_bar * s.rho_ref * vol * (rho_rel_j - s.rho_rel) * (-r * dwdr) * inv_den;
    acc[T_DRHO] = acc[T_DRHO] + (rho_i * vol * v_dot_gw_b + diffuse * diffusion);
    // Receding pairs (x_ij . v_ij >= 0) get mu = 0, hence no viscous
    // pressure and no load.
    const V4 mu = negative_part(s.h * xv_b * inv_den);
    const V4 rho_hat = splat(2.0f) * rho_i * rho_j / floor_at(rho_i + rho_j, splat(1e-4f));
    const V4 visc = positive_part(rho_hat * (splat(2.0f) * mu * mu - splat(1.05f) * c_bar * mu));
    acc[T_LOAD] = acc[T_LOAD] + s.support * vol * (-mu) * wk;
    // W is never negative, so only the upper bound of the artificial-stress
    // weight clamp(W / W(dx), 0, 1.25) can bind.
    const V4 f = cap_at(wk * s.inv_w_dx, splat(1.25f));
    const V4 f2 = f * f;
    const V4 ra = splat(0.3f) * (s.tension + tension_j) * (f2 * f2);
    const V4 sxx = s.sxx + sxx_j - ra - visc;
    const V4 syy = s.syy + syy_j - ra - visc;
    const V4 tau = s.tau + tau_j;
    const V4 inv_rho = s.inv_rho;
    const V4 vr = vol * inv_rho;
    acc[T_ACC_X] = acc[T_ACC_X] + vr * (sxx * gx + tau * gy);
    acc[T_ACC_Y] = acc[T_ACC_Y] + vr * (tau * gx + syy * gy);
    acc[T_DE] = acc[T_DE] + (s.p_pos + s_j * visc) * vol * inv_rho * v_dot_gw_b;
    // vel_j - vel_i = -v_ij
    const V4 dvx = -vxb, dvy = -vyb;
    const V4 xs = (splat(0.015f) + splat(0.075f) * b) * vol * wk;
    acc[T_XSPH_X] = acc[T_XSPH_X] + xs * dvx;
    acc[T_XSPH_Y] = acc[T_XSPH_Y] + xs * dvy;
    const V4 wb = b * vol;
    const V4 wdx = wb * dvx, wdy = wb * dvy;
    acc[T_GXX] = acc[T_GXX] + wdx * gx;
    acc[T_GXY] = acc[T_GXY] + wdx * gy;
    acc[T_GYX] = acc[T_GYX] + wdy * gx;
    acc[T_GYY] = acc[T_GYY] + wdy * gy;
    acc[T_MXX] = acc[T_MXX] + wb * x * gx;
    acc[T_MYY] = acc[T_MYY] + wb * y * gy;
    acc[T_MXY] = acc[T_MXY] + wb * (y * gx + x * gy) * splat(0.5f);
    return LANES_SET[bond_bits];
}

// Every accumulator set to +0, one store each: as a loop the compiler
// makes it a string store, whose start-up costs more than the stores, once
// per particle.
template <std::size_t... T>
[[gnu::always_inline]] inline void clear_accumulators(V4 (&acc)[T_COUNT],
                                                      std::index_sequence<T...>) {
    ((acc[T] = splat(0.0f)), ...);
}

// Total of the lanes of an accumulator, in a fixed pairwise order.
inline float lane_total(V4 a) {
    alignas(16) float l[LANES];
    store(l, a);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

#if defined(QUILM_HAVE_LANES8)
// Lane 0 of a number the kernel keeps spread over four lanes, over eight,
// read from where it is kept: one broadcast from memory, where a value
// would first be loaded into a register and broadcast from there.
[[gnu::always_inline]] QUILM_AVX2 inline __m256 bc(const V4& a) {
    return _mm256_broadcast_ss(reinterpret_cast<const float*>(&a));
}

// The two vectors at a and b as four floats.
[[gnu::always_inline]] QUILM_AVX2 inline __m128 two_vec2(const glm::vec2* a, const glm::vec2* b) {
    return _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(a)),
                                      reinterpret_cast<const double*>(b)));
}

// Fields 4c to 4c + 3 of the sides of neighbours j[0] to j[7], for each
// bit c set in `rows`, one vector per field in slot order: each side is read
// as rows of four fields, pair l in the low half of a row and pair l + 4 in
// its high half, which one transposition turns into fields.
[[gnu::always_inline]] QUILM_AVX2 inline void side_fields8(const ForceSide* hot,
                                                           const std::uint32_t* j, unsigned rows,
                                                           __m256 (&f)[16]) {
    const float* rec[8];
#pragma GCC unroll 8
    for (std::size_t l = 0; l < 8; ++l) rec[l] = &hot[j[l]].sf;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        if ((rows >> c & 1u) == 0) continue;
        __m256 r0 = lanes8::halves(rec[0] + 4 * c, rec[4] + 4 * c);
        __m256 r1 = lanes8::halves(rec[1] + 4 * c, rec[5] + 4 * c);
        __m256 r2 = lanes8::halves(rec[2] + 4 * c, rec[6] + 4 * c);
        __m256 r3 = lanes8::halves(rec[3] + 4 * c, rec[7] + 4 * c);
        lanes8::transpose4_halves(r0, r1, r2, r3);
        f[4 * c + 0] = r0;
        f[4 * c + 1] = r1;
        f[4 * c + 2] = r2;
        f[4 * c + 3] = r3;
    }
}

// acc += the halves of `term` that `keep` holds, low half first.
[[gnu::always_inline]] QUILM_AVX2 inline void add_kept(V4& acc, __m256 keep, __m256 term) {
    lanes8::add_halves(acc.v, _mm256_and_ps(keep, term));
}

// For each outcome of eight tests, the numbers of the lanes that passed,
// in lane order: three bits each for the permutation that packs them to the
// front of a vector, and a byte each for a list of slots.
struct Pack8 {
    std::uint32_t lanes[256];
    std::uint64_t bytes[256];
};
constexpr Pack8 PACK8 = [] {
    Pack8 t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned n = 0;
        for (unsigned l = 0; l < 8; ++l) {
            if ((m >> l & 1u) == 0) continue;
            t.lanes[m] |= l << (3 * n);
            t.bytes[m] |= std::uint64_t{l} << (8 * n);
            ++n;
        }
    }
    return t;
}();

// The permutation that packs the lanes set in `m` to the front, in order.
[[gnu::always_inline]] QUILM_AVX2 inline __m256i pack_order8(unsigned m) {
    return _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(PACK8.lanes[m])),
                                              _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21)),
                            _mm256_set1_epi32(7));
}

// Appends slots g + l of the lanes l set in `m` to a list in lane order,
// writing 8 bytes from its end.
[[gnu::always_inline]] inline void append_slots8(std::uint8_t* list, std::size_t& n, unsigned m,
                                                 std::size_t g) {
    const std::uint64_t slots = PACK8.bytes[m] + std::uint64_t{g} * 0x0101010101010101u;
    std::memcpy(list + n, &slots, sizeof slots);
    n += static_cast<std::size_t>(std::popcount(m));
}

// bond_group on eight slots from g, of which the first `valid` (1 to 8)
// hold neighbours: the same float operations in the same order, lane by
// lane, with each term vector added into the four-lane accumulators as its
// low half (slots g to g + 3) then its high half, so the sums are those of
// two four-lane groups to the bit. A four-lane group with no bond adds no
// terms at all; here the half of a vector without a bond (one past the
// neighbours included) is cleared before it is added, which leaves an
// accumulator as it was: it starts at +0 and round-to-nearest never makes
// it -0, so adding +0 changes no bit. The walk has placed each neighbour's
// index and x_ij in its slot (walk_neighbor_batches8); the slots past the
// neighbours read particle 0 at x_ij = 0 and r = R, and are masked out.
// The lists are those of the four-lane groups, and, as the sixteen-lane
// groups make them, hold the contact pairs only within their contact
// distance.
[[gnu::always_inline]] QUILM_AVX2 inline std::size_t bond_group8(const BondSelf& s,
                                                                 NeighbourBatch& nb, std::size_t g,
                                                                 std::size_t valid,
                                                                 V4 (&acc)[T_COUNT],
                                                                 PairLists& lists) {
    const __m256 sign = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 live = lanes8::first_lanes(static_cast<unsigned>(valid));
    const __m256i jv = _mm256_and_si256(
        _mm256_castps_si256(live), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(nb.j + g)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nb.j + g), jv);
    // Read back one by one, from the store just made: the eight indices
    // address the velocities and the sides.
    std::uint32_t j[8];
#pragma GCC unroll 8
    for (std::size_t l = 0; l < 8; ++l) j[l] = nb.j[g + l];
    // Velocities two to a half: (v0 v1 | v4 v5) and (v2 v3 | v6 v7), whose
    // even and odd floats are the x and y of the eight in slot order.
    const glm::vec2* const v = s.vel;
    const __m256 va = _mm256_insertf128_ps(_mm256_castps128_ps256(two_vec2(v + j[0], v + j[1])),
                                           two_vec2(v + j[4], v + j[5]), 1);
    const __m256 vb = _mm256_insertf128_ps(_mm256_castps128_ps256(two_vec2(v + j[2], v + j[3])),
                                           two_vec2(v + j[6], v + j[7]), 1);
    const __m256 vxs = _mm256_shuffle_ps(va, vb, 0x88), vys = _mm256_shuffle_ps(va, vb, 0xDD);
    const __m256 x = _mm256_and_ps(live, _mm256_loadu_ps(nb.x + g));
    const __m256 y = _mm256_and_ps(live, _mm256_loadu_ps(nb.y + g));
    const __m256 r2 =
        _mm256_blendv_ps(bc(s.r2), _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), live);
    const __m256 vx = _mm256_and_ps(live, _mm256_sub_ps(bc(s.vel_x), vxs));
    const __m256 vy = _mm256_and_ps(live, _mm256_sub_ps(bc(s.vel_y), vys));

    const __m256 r = _mm256_sqrt_ps(r2);
    const __m256 inv = _mm256_div_ps(one, r);
    const __m256 ex = _mm256_mul_ps(x, inv), ey = _mm256_mul_ps(y, inv);
    const __m256 inv_den = _mm256_div_ps(one, _mm256_add_ps(r2, bc(s.eps)));
    const __m256 q = _mm256_mul_ps(r, bc(s.inv_r));
    const __m256 a = _mm256_sub_ps(one, q);
    const __m256 a3 = _mm256_mul_ps(_mm256_mul_ps(a, a), a);
    const __m256 wk = _mm256_mul_ps(_mm256_mul_ps(bc(s.kernel_norm), _mm256_mul_ps(a3, a)),
                                    _mm256_add_ps(one, _mm256_mul_ps(_mm256_set1_ps(4.0f), q)));
    const __m256 dwdr = _mm256_mul_ps(_mm256_mul_ps(bc(s.grad_factor), q), a3);
    const __m256 gx = _mm256_mul_ps(dwdr, ex), gy = _mm256_mul_ps(dwdr, ey);
    const __m256 v_dot_gw = _mm256_add_ps(_mm256_mul_ps(vx, gx), _mm256_mul_ps(vy, gy));
    const __m256 xv = _mm256_add_ps(_mm256_mul_ps(x, vx), _mm256_mul_ps(y, vy));
    _mm256_storeu_ps(nb.r2 + g, r2);
    _mm256_storeu_ps(nb.r + g, r);
    _mm256_storeu_ps(nb.vx + g, vx);
    _mm256_storeu_ps(nb.vy + g, vy);

    __m256 f[16];
    side_fields8(s.hot, j, 0xF, f);
    const __m256 sf_j = f[0], volume_j = f[1], zz_j = f[2], rr_j = f[3];
    const __m256 rho_rel_jj = f[4], c0_jj = f[5];
    const __m256 sxx_jj = f[8], syy_jj = f[9], tau_jj = f[10], tension_jj = f[11];
    const __m256 theta_jj = f[12];
    const __m256i key = _mm256_castps_si256(f[15]);  // key_of, the word at `body`
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256 same_body = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
        _mm256_and_si256(key, low16), _mm256_set1_epi32(static_cast<int>(s.body))));
    const __m256 b_any = _mm256_and_ps(same_body, _mm256_mul_ps(bc(s.sf), sf_j));
    const __m256 bond =
        _mm256_and_ps(_mm256_cmp_ps(b_any, _mm256_set1_ps(0.03f), _CMP_GT_OQ), live);
    const unsigned bond_bits = static_cast<unsigned>(_mm256_movemask_ps(bond));
    const __m256 close = _mm256_or_ps(_mm256_cmp_ps(r, bc(s.d088), _CMP_LT_OQ),
                                      _mm256_and_ps(_mm256_cmp_ps(r, bc(s.d114), _CMP_GT_OQ),
                                                    _mm256_cmp_ps(r, bc(s.d158), _CMP_LT_OQ)));
    // The lists from masks, as the sixteen-lane groups make them: a side's
    // status is the top byte of its key, and a contact pair touches within
    // its contact distance, as the contact law finds it (bond_group16).
    const unsigned live_bits = static_cast<unsigned>(_mm256_movemask_ps(live));
    const unsigned other = live_bits & ~bond_bits;
    const unsigned gas =
        s.reacted
            ? other
            : other &
                  static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
                      _mm256_cmpeq_epi32(_mm256_srli_epi32(key, 24), _mm256_set1_epi32(REACTED)))));
    const unsigned contact = other & ~gas;
    const unsigned same_contact = contact & static_cast<unsigned>(_mm256_movemask_ps(same_body));
    const unsigned molten_pair =
        s.theta > 0.65f ? same_contact & static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(
                                             theta_jj, _mm256_set1_ps(0.65f), _CMP_GT_OQ)))
                        : 0u;
    const unsigned settling =
        s.under_gravity ? same_contact & ~molten_pair &
                              static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(
                                  _mm256_add_ps(_mm256_mul_ps(vx, ex), _mm256_mul_ps(vy, ey)),
                                  _mm256_set1_ps(-1e-4f), _CMP_LT_OQ)))
                        : 0u;
    const __m256 dc = _mm256_blendv_ps(
        _mm256_blendv_ps(bc(s.d104), _mm256_set1_ps(s.d110), lanes8::lanes_of(settling)),
        _mm256_set1_ps(s.reach), lanes8::lanes_of(molten_pair));
    const unsigned touch =
        contact & static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(r, dc, _CMP_LT_OQ)));
    append_slots8(lists.close, lists.n_close,
                  bond_bits & static_cast<unsigned>(_mm256_movemask_ps(close)), g);
    append_slots8(lists.gas, lists.n_gas, gas, g);
    append_slots8(lists.touch, lists.n_touch, touch, g);
    const __m256 b = _mm256_and_ps(bond, b_any);
    _mm256_storeu_ps(nb.b + g, b);
    if (bond_bits == 0) return 0;

    const __m256 ramp_any = _mm256_min_ps(
        _mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(b, _mm256_set1_ps(0.03f)), _mm256_set1_ps(0.32f)),
                      zero),
        one);
    const __m256 ramp = _mm256_blendv_ps(one, ramp_any, _mm256_cmp_ps(r, bc(s.d104), _CMP_GT_OQ));
    const __m256 vol = _mm256_and_ps(bond, _mm256_mul_ps(volume_j, ramp));
    const __m256 z_j = _mm256_and_ps(bond, zz_j), rho_j = _mm256_and_ps(bond, rr_j);
    const __m256 rho_rel_j = _mm256_and_ps(bond, rho_rel_jj), c0_j = _mm256_and_ps(bond, c0_jj);
    const __m256 sxx_j = _mm256_and_ps(bond, sxx_jj), syy_j = _mm256_and_ps(bond, syy_jj),
                 tau_j = _mm256_and_ps(bond, tau_jj);
    const __m256 tension_j = _mm256_and_ps(bond, tension_jj);
    const __m256 same_kind =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srli_epi32(key, 16), low16),
                                               _mm256_set1_epi32(static_cast<int>(s.kind))));
    const __m256 diffuse = _mm256_and_ps(_mm256_and_ps(bond, same_kind), one);
    const __m256 vxb = _mm256_and_ps(bond, vx), vyb = _mm256_and_ps(bond, vy);
    const __m256 v_dot_gw_b = _mm256_and_ps(bond, v_dot_gw), xv_b = _mm256_and_ps(bond, xv);
    // The halves that hold a bond; the other half's terms are cleared.
    const __m256 keep_half = _mm256_castsi256_ps(_mm256_setr_epi32(
        -(bond_bits & 0x0F ? 1 : 0), -(bond_bits & 0x0F ? 1 : 0), -(bond_bits & 0x0F ? 1 : 0),
        -(bond_bits & 0x0F ? 1 : 0), -(bond_bits & 0xF0 ? 1 : 0), -(bond_bits & 0xF0 ? 1 : 0),
        -(bond_bits & 0xF0 ? 1 : 0), -(bond_bits & 0xF0 ? 1 : 0)));

    const __m256 rho_i = bc(s.rho);
    const __m256 zs = _mm256_max_ps(_mm256_add_ps(bc(s.z), z_j), _mm256_set1_ps(1e-5f));
    const __m256 s_j = _mm256_div_ps(z_j, zs);
    const __m256 c_bar = _mm256_mul_ps(_mm256_add_ps(bc(s.c0), c0_j), half);
    const __m256 diffusion = _mm256_mul_ps(
        _mm256_mul_ps(
            _mm256_mul_ps(
                _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(bc(s.diffusion), c_bar), bc(s.rho_ref)),
                              vol),
                _mm256_sub_ps(rho_rel_j, bc(s.rho_rel))),
            _mm256_mul_ps(_mm256_xor_ps(r, sign), dwdr)),
        inv_den);
    add_kept(acc[T_DRHO], keep_half,
             _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(rho_i, vol), v_dot_gw_b),
                           _mm256_mul_ps(diffuse, diffusion)));
    const __m256 mu_raw = _mm256_mul_ps(_mm256_mul_ps(bc(s.h), xv_b), inv_den);
    const __m256 mu = _mm256_mul_ps(_mm256_sub_ps(mu_raw, _mm256_andnot_ps(sign, mu_raw)), half);
    const __m256 rho_hat =
        _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), rho_i), rho_j),
                      _mm256_max_ps(_mm256_add_ps(rho_i, rho_j), _mm256_set1_ps(1e-4f)));
    const __m256 visc_raw = _mm256_mul_ps(
        rho_hat, _mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), mu), mu),
                               _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(1.05f), c_bar), mu)));
    const __m256 visc =
        _mm256_mul_ps(_mm256_add_ps(visc_raw, _mm256_andnot_ps(sign, visc_raw)), half);
    add_kept(acc[T_LOAD], keep_half,
             _mm256_mul_ps(
                 _mm256_mul_ps(_mm256_mul_ps(bc(s.support), vol), _mm256_xor_ps(mu, sign)), wk));
    const __m256 sf = _mm256_min_ps(_mm256_mul_ps(wk, bc(s.inv_w_dx)), _mm256_set1_ps(1.25f));
    const __m256 f2 = _mm256_mul_ps(sf, sf);
    const __m256 ra =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f), _mm256_add_ps(bc(s.tension), tension_j)),
                      _mm256_mul_ps(f2, f2));
    const __m256 sxx = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(bc(s.sxx), sxx_j), ra), visc);
    const __m256 syy = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(bc(s.syy), syy_j), ra), visc);
    const __m256 tau = _mm256_add_ps(bc(s.tau), tau_j);
    const __m256 inv_rho = bc(s.inv_rho);
    const __m256 vr = _mm256_mul_ps(vol, inv_rho);
    add_kept(acc[T_ACC_X], keep_half,
             _mm256_mul_ps(vr, _mm256_add_ps(_mm256_mul_ps(sxx, gx), _mm256_mul_ps(tau, gy))));
    add_kept(acc[T_ACC_Y], keep_half,
             _mm256_mul_ps(vr, _mm256_add_ps(_mm256_mul_ps(tau, gx), _mm256_mul_ps(syy, gy))));
    add_kept(
        acc[T_DE], keep_half,
        _mm256_mul_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(bc(s.p_pos), _mm256_mul_ps(s_j, visc)), vol),
                          inv_rho),
            v_dot_gw_b));
    const __m256 dvx = _mm256_xor_ps(vxb, sign), dvy = _mm256_xor_ps(vyb, sign);
    const __m256 xs = _mm256_mul_ps(
        _mm256_mul_ps(
            _mm256_add_ps(_mm256_set1_ps(0.015f), _mm256_mul_ps(_mm256_set1_ps(0.075f), b)), vol),
        wk);
    add_kept(acc[T_XSPH_X], keep_half, _mm256_mul_ps(xs, dvx));
    add_kept(acc[T_XSPH_Y], keep_half, _mm256_mul_ps(xs, dvy));
    const __m256 wb = _mm256_mul_ps(b, vol);
    const __m256 wdx = _mm256_mul_ps(wb, dvx), wdy = _mm256_mul_ps(wb, dvy);
    add_kept(acc[T_GXX], keep_half, _mm256_mul_ps(wdx, gx));
    add_kept(acc[T_GXY], keep_half, _mm256_mul_ps(wdx, gy));
    add_kept(acc[T_GYX], keep_half, _mm256_mul_ps(wdy, gx));
    add_kept(acc[T_GYY], keep_half, _mm256_mul_ps(wdy, gy));
    add_kept(acc[T_MXX], keep_half, _mm256_mul_ps(_mm256_mul_ps(wb, x), gx));
    add_kept(acc[T_MYY], keep_half, _mm256_mul_ps(_mm256_mul_ps(wb, y), gy));
    add_kept(
        acc[T_MXY], keep_half,
        _mm256_mul_ps(_mm256_mul_ps(wb, _mm256_add_ps(_mm256_mul_ps(y, gx), _mm256_mul_ps(x, gy))),
                      half));
    return std::size_t{LANES_SET[bond_bits & 0x0F]} + LANES_SET[bond_bits >> 4];
}

// The groups of a batch of `count` neighbours, eight slots at a time.
// Out of line, as bond_batch16 is, in the records that inline all else.
// The sums stay where the record keeps them: the groups hold more than the
// registers do, so a copy here would only be another place in memory.
[[gnu::noinline]] QUILM_AVX2 std::size_t bond_batch8(const BondSelf& s, NeighbourBatch& nb,
                                                     std::size_t count, V4 (&acc)[T_COUNT],
                                                     PairLists& lists) {
    std::size_t bonds = 0;
    for (std::size_t g = 0; g < count; g += 8)
        bonds += bond_group8(s, nb, g, count - g < 8 ? count - g : 8, acc, lists);
    return bonds;
}

// The flattened grid's groups of FLAT_GROUP entries that a block's runs
// hold, in walk order, kept with the block for the next particle of the
// same cell. Most runs are a group or two long, so the wider walks test two
// or four groups of any runs at once instead of one run at a time. Room
// for nine capped runs, so even piled-up matter fits.
struct BlockGroups {
    static constexpr std::size_t MAX = 9 * WALK_CAP_2D / FLAT_GROUP;
    std::uint32_t cx = 0, cy = 0;
    bool valid = false;
    std::uint32_t count = 0;
    // Starts of the groups; the three past the last repeat the first, so
    // the last two or four read whole groups, whose extra lanes are masked
    // off. One more slot, for the whole-vector store of a run's first
    // groups.
    std::uint32_t start[MAX + 4];
};

// The groups of the block of cell (cx, cy) into bg. The nine look-ups are
// independent of each other, and whether a bucket repeats or is empty
// steers no branch: the boundary of a body makes both unpredictable.
[[gnu::noinline]] inline void fill_block_groups(const FlatGrid2D& g, std::uint32_t cx,
                                                std::uint32_t cy, BlockGroups& bg) {
    std::uint32_t buckets[9];
    block_buckets_2d(cx, cy, buckets);
    FlatGrid2D::Run runs[9];
    for (std::size_t b = 0; b < 9; ++b) runs[b] = g.run[buckets[b]];
    const __m128i steps = _mm_setr_epi32(0, 4, 8, 12);
    std::size_t n = 0;
#pragma GCC unroll 9
    for (std::size_t b = 0; b < 9; ++b) {
        bool seen = false;
        for (std::size_t m = 0; m < b; ++m) seen |= buckets[m] == buckets[b];
        const std::uint32_t length = seen ? 0u : runs[b].length;
        // A run's first four groups at once; the slots past its groups are
        // overwritten by the next run's or the repeats.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bg.start + n),
                         _mm_add_epi32(_mm_set1_epi32(static_cast<int>(runs[b].start)), steps));
        for (std::uint32_t e = 4 * FLAT_GROUP; e < length; e += FLAT_GROUP)
            bg.start[n + e / FLAT_GROUP] = runs[b].start + e;
        n += length / FLAT_GROUP;
    }
    const std::uint32_t first = n > 0 ? bg.start[0] : g.sentinel;
    for (std::size_t m = 0; m < 3; ++m) bg.start[n + m] = first;
    bg.count = static_cast<std::uint32_t>(n);
    bg.cx = cx;
    bg.cy = cy;
    bg.valid = true;
}

// Two groups of four entries each (any starts), the first in the low half.
[[gnu::always_inline]] QUILM_AVX2 inline __m256 group_halves(const float* p,
                                                             const std::uint32_t* s) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + s[0])),
                                _mm_loadu_ps(p + s[1]), 1);
}

// walk_neighbor_batches_2d eight entries at a time: the distances of two
// groups of the block (walk order, the second masked off past the last
// group) are tested at once, and the kept entries are packed into the next
// slots of `nb` in walk order by a permutation looked up from the outcome.
// The same candidates, order, tests and batches as the four-lane walk, so
// the same neighbours in the same slots (see walk_neighbor_batches16). It
// hands out each neighbour's index and x_ij, so the kernel needs no look-up
// by entry. Compiled for AVX2 itself, `flush` inlined into it.
template <std::size_t Batch, class F>
QUILM_AVX2 void walk_neighbor_batches8(const ContinuumWorld& w, const FlatGrid2D& g, std::size_t i,
                                       NeighbourBatch& nb, F& flush, BlockGroups& bg) {
    static_assert(Batch == BATCH && FLAT_GROUP == 4 && WALK_SPILL >= 8);
    const glm::vec2 pi = w.pos[i];
    const std::uint32_t cx = cell_of(pi.x, w.cell_size), cy = cell_of(pi.y, w.cell_size);
    if (!(bg.valid && bg.cx == cx && bg.cy == cy)) fill_block_groups(g, cx, cy, bg);
    const __m256 r2max = _mm256_set1_ps(w.support_radius * w.support_radius);
    const __m256 r2min = _mm256_set1_ps(1e-10f);
    const __m256 px = _mm256_set1_ps(pi.x), py = _mm256_set1_ps(pi.y);
    const float* const gi = reinterpret_cast<const float*>(g.index.data());
    const float* const gx = g.x.data();
    const float* const gy = g.y.data();
    std::size_t c = 0;
    const std::uint32_t n = bg.count;
    for (std::uint32_t k = 0; k < n; k += 2) {
        const std::uint32_t* const s = bg.start + k;
        const __m256 dx = _mm256_sub_ps(px, group_halves(gx, s));
        const __m256 dy = _mm256_sub_ps(py, group_halves(gy, s));
        const __m256 r2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        const unsigned in = n - k == 1 ? 0x0Fu : 0xFFu;
        const unsigned kept =
            in & static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(
                     _mm256_cmp_ps(r2, r2max, _CMP_LT_OQ), _mm256_cmp_ps(r2, r2min, _CMP_GE_OQ))));
        // Packed in registers and stored whole: the slots after the kept
        // ones get what the next test overwrites.
        const __m256i order = pack_order8(kept);
        _mm256_storeu_ps(reinterpret_cast<float*>(nb.j + c),
                         _mm256_permutevar8x32_ps(group_halves(gi, s), order));
        _mm256_storeu_ps(nb.x + c, _mm256_permutevar8x32_ps(dx, order));
        _mm256_storeu_ps(nb.y + c, _mm256_permutevar8x32_ps(dy, order));
        c += static_cast<std::size_t>(std::popcount(kept));
        flush_if_full<Batch>(nb, c, flush);
    }
    if (c > 0) flush(c);
}

#endif

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN
[[gnu::always_inline]] QUILM_AVX512 inline __m512 bc16(V4 a) {
    return _mm512_broadcastss_ps(a.v);
}

// acc += the quarters of `term` that `keep` holds (all four lanes of a
// quarter or none), in lane order.
[[gnu::always_inline]] QUILM_AVX512 inline void add_kept16(V4& acc, __mmask16 keep, __m512 term) {
    lanes16::add_quarters(acc.v, _mm512_maskz_mov_ps(keep, term));
}

// Appends the slots of the lanes in `m` (slot numbers below 256) to a list
// in lane order, writing 16 bytes from its end.
[[gnu::always_inline]] QUILM_AVX512 inline void append_slots(std::uint8_t* list, std::size_t& n,
                                                             __mmask16 m, __m512i slots) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + n),
                     _mm512_cvtepi32_epi8(_mm512_maskz_compress_epi32(m, slots)));
    n += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(m)));
}

// bond_group8 on sixteen slots from g, of which the first `valid` (1 to 16)
// hold neighbours: the same float operations in the same order, lane by
// lane, each term vector added into the four-lane accumulators a quarter at
// a time, so the sums are those of four four-lane groups to the bit. A
// quarter without a bond (one past the neighbours included) is cleared
// before it is added, which leaves an accumulator as it was (see
// bond_group8). The walk has placed each neighbour's index and x_ij in its
// slot; the slots past the neighbours read particle 0 at x_ij = 0 and r = R,
// and are masked out.
[[gnu::always_inline]] QUILM_AVX512 inline std::size_t bond_group16(
    const BondSelf& s, NeighbourBatch& nb, std::size_t g, std::size_t valid, V4 (&acc)[T_COUNT],
    PairLists& lists) {
    const __m512 sign = _mm512_set1_ps(-0.0f), half = _mm512_set1_ps(0.5f);
    const __m512 one = _mm512_set1_ps(1.0f), zero = _mm512_setzero_ps();
    const __mmask16 live = lanes16::first_lanes(static_cast<unsigned>(valid));
    const __m512i j = _mm512_maskz_loadu_epi32(live, nb.j + g);
    _mm512_storeu_si512(nb.j + g, j);
    const __m512 x = _mm512_maskz_loadu_ps(live, nb.x + g);
    const __m512 y = _mm512_maskz_loadu_ps(live, nb.y + g);
    const __m512 r2 = _mm512_mask_blend_ps(live, bc16(s.r2),
                                           _mm512_add_ps(_mm512_mul_ps(x, x), _mm512_mul_ps(y, y)));
    // Velocities as pairs of floats, eight to a gather, then split into the
    // x and the y of the sixteen in slot order.
    const double* const vel = reinterpret_cast<const double*>(s.vel);
    const __m512 va = _mm512_castpd_ps(_mm512_i32gather_pd(lanes16::low_half(j), vel, 8));
    const __m512 vb = _mm512_castpd_ps(_mm512_i32gather_pd(lanes16::high_half(j), vel, 8));
    const __m512i evens =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512 vxs = _mm512_permutex2var_ps(va, evens, vb);
    const __m512 vys = _mm512_permutex2var_ps(va, odds, vb);
    const __m512 vx = _mm512_maskz_sub_ps(live, bc16(s.vel_x), vxs);
    const __m512 vy = _mm512_maskz_sub_ps(live, bc16(s.vel_y), vys);

    const __m512 r = _mm512_sqrt_ps(r2);
    const __m512 inv = _mm512_div_ps(one, r);
    const __m512 ex = _mm512_mul_ps(x, inv), ey = _mm512_mul_ps(y, inv);
    const __m512 inv_den = _mm512_div_ps(one, _mm512_add_ps(r2, bc16(s.eps)));
    const __m512 q = _mm512_mul_ps(r, bc16(s.inv_r));
    const __m512 a = _mm512_sub_ps(one, q);
    const __m512 a3 = _mm512_mul_ps(_mm512_mul_ps(a, a), a);
    const __m512 wk = _mm512_mul_ps(_mm512_mul_ps(bc16(s.kernel_norm), _mm512_mul_ps(a3, a)),
                                    _mm512_add_ps(one, _mm512_mul_ps(_mm512_set1_ps(4.0f), q)));
    const __m512 dwdr = _mm512_mul_ps(_mm512_mul_ps(bc16(s.grad_factor), q), a3);
    const __m512 gx = _mm512_mul_ps(dwdr, ex), gy = _mm512_mul_ps(dwdr, ey);
    const __m512 v_dot_gw = _mm512_add_ps(_mm512_mul_ps(vx, gx), _mm512_mul_ps(vy, gy));
    const __m512 xv = _mm512_add_ps(_mm512_mul_ps(x, vx), _mm512_mul_ps(y, vy));
    _mm512_storeu_ps(nb.r2 + g, r2);
    _mm512_storeu_ps(nb.r + g, r);
    _mm512_storeu_ps(nb.vx + g, vx);
    _mm512_storeu_ps(nb.vy + g, vy);

    // The sides' rows of four fields, pairs l, l + 4, l + 8 and l + 12 in
    // the quarters of a row, turned into fields in slot order.
    const float* rec[16];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < 16; ++l) rec[l] = &s.hot[nb.j[g + l]].sf;
    __m512 f[16];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        __m512 rows[4];
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) {
            rows[l] = lanes16::quarters(rec[l] + 4 * c, rec[l + 4] + 4 * c, rec[l + 8] + 4 * c,
                                        rec[l + 12] + 4 * c);
        }
        lanes16::transpose4_quarters(rows[0], rows[1], rows[2], rows[3]);
        for (int l = 0; l < 4; ++l) f[4 * c + l] = rows[l];
    }
    const __m512 sf_j = f[0], volume_j = f[1], zz_j = f[2], rr_j = f[3];
    const __m512 rho_rel_jj = f[4], c0_jj = f[5];
    const __m512 sxx_jj = f[8], syy_jj = f[9], tau_jj = f[10], tension_jj = f[11];
    const __m512i key = _mm512_castps_si512(f[15]);  // key_of, the word at `body`
    const __m512i low16 = _mm512_set1_epi32(0xFFFF);
    const __mmask16 same_body = _mm512_cmpeq_epi32_mask(
        _mm512_and_si512(key, low16), _mm512_set1_epi32(static_cast<int>(s.body)));
    const __m512 b_any = _mm512_maskz_mul_ps(same_body, bc16(s.sf), sf_j);
    const __mmask16 bond = _mm512_mask_cmp_ps_mask(live, b_any, _mm512_set1_ps(0.03f), _CMP_GT_OQ);
    const unsigned bond_bits = bond;
    const __mmask16 close = _mm512_cmp_ps_mask(r, bc16(s.d088), _CMP_LT_OQ) |
                            _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(r, bc16(s.d114), _CMP_GT_OQ),
                                                    r, bc16(s.d158), _CMP_LT_OQ);
    // The lists as the narrower groups make them, slot by slot, from masks:
    // a side's status is the top byte of its key.
    const __mmask16 other = static_cast<__mmask16>(live & ~bond);
    const __mmask16 gas = s.reacted
                              ? other
                              : _mm512_mask_cmpeq_epi32_mask(other, _mm512_srli_epi32(key, 24),
                                                             _mm512_set1_epi32(REACTED));
    // A contact pair touches within its contact distance, as the contact
    // law finds it: molten matter of one body holds on longer, and settling
    // matter of one body under gravity a little longer. The pairs past it,
    // which the law would only test and leave, are not listed.
    const __m512 theta_jj = f[12];
    const __mmask16 contact = static_cast<__mmask16>(other & ~gas);
    const __mmask16 same_contact = contact & same_body;
    const __mmask16 molten_pair =
        s.theta > 0.65f
            ? _mm512_mask_cmp_ps_mask(same_contact, theta_jj, _mm512_set1_ps(0.65f), _CMP_GT_OQ)
            : __mmask16{0};
    const __mmask16 settling =
        s.under_gravity
            ? _mm512_mask_cmp_ps_mask(static_cast<__mmask16>(same_contact & ~molten_pair),
                                      _mm512_add_ps(_mm512_mul_ps(vx, ex), _mm512_mul_ps(vy, ey)),
                                      _mm512_set1_ps(-1e-4f), _CMP_LT_OQ)
            : __mmask16{0};
    const __m512 dc = _mm512_mask_blend_ps(
        molten_pair, _mm512_mask_blend_ps(settling, bc16(s.d104), _mm512_set1_ps(s.d110)),
        _mm512_set1_ps(s.reach));
    const __mmask16 touch = _mm512_mask_cmp_ps_mask(contact, r, dc, _CMP_LT_OQ);
    const __m512i slots =
        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(g)),
                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    append_slots(lists.close, lists.n_close, static_cast<__mmask16>(bond & close), slots);
    append_slots(lists.gas, lists.n_gas, gas, slots);
    append_slots(lists.touch, lists.n_touch, touch, slots);
    const __m512 b = _mm512_maskz_mov_ps(bond, b_any);
    _mm512_storeu_ps(nb.b + g, b);
    if (bond_bits == 0) return 0;

    const __m512 ramp_any = _mm512_min_ps(
        _mm512_max_ps(_mm512_div_ps(_mm512_sub_ps(b, _mm512_set1_ps(0.03f)), _mm512_set1_ps(0.32f)),
                      zero),
        one);
    const __m512 ramp =
        _mm512_mask_blend_ps(_mm512_cmp_ps_mask(r, bc16(s.d104), _CMP_GT_OQ), one, ramp_any);
    const __m512 vol = _mm512_maskz_mul_ps(bond, volume_j, ramp);
    const __m512 z_j = _mm512_maskz_mov_ps(bond, zz_j), rho_j = _mm512_maskz_mov_ps(bond, rr_j);
    const __m512 rho_rel_j = _mm512_maskz_mov_ps(bond, rho_rel_jj);
    const __m512 c0_j = _mm512_maskz_mov_ps(bond, c0_jj);
    const __m512 sxx_j = _mm512_maskz_mov_ps(bond, sxx_jj),
                 syy_j = _mm512_maskz_mov_ps(bond, syy_jj),
                 tau_j = _mm512_maskz_mov_ps(bond, tau_jj);
    const __m512 tension_j = _mm512_maskz_mov_ps(bond, tension_jj);
    const __mmask16 same_kind =
        _mm512_mask_cmpeq_epi32_mask(bond, _mm512_and_si512(_mm512_srli_epi32(key, 16), low16),
                                     _mm512_set1_epi32(static_cast<int>(s.kind)));
    const __m512 diffuse = _mm512_maskz_mov_ps(same_kind, one);
    const __m512 vxb = _mm512_maskz_mov_ps(bond, vx), vyb = _mm512_maskz_mov_ps(bond, vy);
    const __m512 v_dot_gw_b = _mm512_maskz_mov_ps(bond, v_dot_gw),
                 xv_b = _mm512_maskz_mov_ps(bond, xv);
    // The quarters that hold a bond; the others' terms are cleared.
    const __mmask16 quarters_kept = static_cast<__mmask16>(
        (bond_bits & 0x000Fu ? 0x000Fu : 0u) | (bond_bits & 0x00F0u ? 0x00F0u : 0u) |
        (bond_bits & 0x0F00u ? 0x0F00u : 0u) | (bond_bits & 0xF000u ? 0xF000u : 0u));

    const __m512 rho_i = bc16(s.rho);
    const __m512 zs = _mm512_max_ps(_mm512_add_ps(bc16(s.z), z_j), _mm512_set1_ps(1e-5f));
    const __m512 s_j = _mm512_div_ps(z_j, zs);
    const __m512 c_bar = _mm512_mul_ps(_mm512_add_ps(bc16(s.c0), c0_j), half);
    const __m512 diffusion = _mm512_mul_ps(
        _mm512_mul_ps(
            _mm512_mul_ps(
                _mm512_mul_ps(
                    _mm512_mul_ps(_mm512_mul_ps(bc16(s.diffusion), c_bar), bc16(s.rho_ref)), vol),
                _mm512_sub_ps(rho_rel_j, bc16(s.rho_rel))),
            _mm512_mul_ps(_mm512_xor_ps(r, sign), dwdr)),
        inv_den);
    add_kept16(acc[T_DRHO], quarters_kept,
               _mm512_add_ps(_mm512_mul_ps(_mm512_mul_ps(rho_i, vol), v_dot_gw_b),
                             _mm512_mul_ps(diffuse, diffusion)));
    const __m512 mu_raw = _mm512_mul_ps(_mm512_mul_ps(bc16(s.h), xv_b), inv_den);
    const __m512 mu = _mm512_mul_ps(_mm512_sub_ps(mu_raw, _mm512_andnot_ps(sign, mu_raw)), half);
    const __m512 rho_hat =
        _mm512_div_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(2.0f), rho_i), rho_j),
                      _mm512_max_ps(_mm512_add_ps(rho_i, rho_j), _mm512_set1_ps(1e-4f)));
    const __m512 visc_raw = _mm512_mul_ps(
        rho_hat, _mm512_sub_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(2.0f), mu), mu),
                               _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(1.05f), c_bar), mu)));
    const __m512 visc =
        _mm512_mul_ps(_mm512_add_ps(visc_raw, _mm512_andnot_ps(sign, visc_raw)), half);
    add_kept16(
        acc[T_LOAD], quarters_kept,
        _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(bc16(s.support), vol), _mm512_xor_ps(mu, sign)),
                      wk));
    const __m512 sf = _mm512_min_ps(_mm512_mul_ps(wk, bc16(s.inv_w_dx)), _mm512_set1_ps(1.25f));
    const __m512 f2 = _mm512_mul_ps(sf, sf);
    const __m512 ra = _mm512_mul_ps(
        _mm512_mul_ps(_mm512_set1_ps(0.3f), _mm512_add_ps(bc16(s.tension), tension_j)),
        _mm512_mul_ps(f2, f2));
    const __m512 sxx = _mm512_sub_ps(_mm512_sub_ps(_mm512_add_ps(bc16(s.sxx), sxx_j), ra), visc);
    const __m512 syy = _mm512_sub_ps(_mm512_sub_ps(_mm512_add_ps(bc16(s.syy), syy_j), ra), visc);
    const __m512 tau = _mm512_add_ps(bc16(s.tau), tau_j);
    const __m512 inv_rho = bc16(s.inv_rho);
    const __m512 vr = _mm512_mul_ps(vol, inv_rho);
    add_kept16(acc[T_ACC_X], quarters_kept,
               _mm512_mul_ps(vr, _mm512_add_ps(_mm512_mul_ps(sxx, gx), _mm512_mul_ps(tau, gy))));
    add_kept16(acc[T_ACC_Y], quarters_kept,
               _mm512_mul_ps(vr, _mm512_add_ps(_mm512_mul_ps(tau, gx), _mm512_mul_ps(syy, gy))));
    add_kept16(acc[T_DE], quarters_kept,
               _mm512_mul_ps(
                   _mm512_mul_ps(
                       _mm512_mul_ps(_mm512_add_ps(bc16(s.p_pos), _mm512_mul_ps(s_j, visc)), vol),
                       inv_rho),
                   v_dot_gw_b));
    const __m512 dvx = _mm512_xor_ps(vxb, sign), dvy = _mm512_xor_ps(vyb, sign);
    const __m512 xs = _mm512_mul_ps(
        _mm512_mul_ps(
            _mm512_add_ps(_mm512_set1_ps(0.015f), _mm512_mul_ps(_mm512_set1_ps(0.075f), b)), vol),
        wk);
    add_kept16(acc[T_XSPH_X], quarters_kept, _mm512_mul_ps(xs, dvx));
    add_kept16(acc[T_XSPH_Y], quarters_kept, _mm512_mul_ps(xs, dvy));
    const __m512 wb = _mm512_mul_ps(b, vol);
    const __m512 wdx = _mm512_mul_ps(wb, dvx), wdy = _mm512_mul_ps(wb, dvy);
    add_kept16(acc[T_GXX], quarters_kept, _mm512_mul_ps(wdx, gx));
    add_kept16(acc[T_GXY], quarters_kept, _mm512_mul_ps(wdx, gy));
    add_kept16(acc[T_GYX], quarters_kept, _mm512_mul_ps(wdy, gx));
    add_kept16(acc[T_GYY], quarters_kept, _mm512_mul_ps(wdy, gy));
    add_kept16(acc[T_MXX], quarters_kept, _mm512_mul_ps(_mm512_mul_ps(wb, x), gx));
    add_kept16(acc[T_MYY], quarters_kept, _mm512_mul_ps(_mm512_mul_ps(wb, y), gy));
    add_kept16(
        acc[T_MXY], quarters_kept,
        _mm512_mul_ps(_mm512_mul_ps(wb, _mm512_add_ps(_mm512_mul_ps(y, gx), _mm512_mul_ps(x, gy))),
                      half));
    return static_cast<std::size_t>(std::popcount(bond_bits));
}

// The groups of a batch of `count` neighbours, sixteen slots at a time.
// Out of line, as bond_batch8 is, also in the records that inline all else.
[[gnu::noinline]] QUILM_AVX512 std::size_t bond_batch16(const BondSelf& s, NeighbourBatch& nb,
                                                        std::size_t count, V4 (&acc)[T_COUNT],
                                                        PairLists& lists) {
    V4 a[T_COUNT];
    for (std::size_t t = 0; t < T_COUNT; ++t) a[t] = acc[t];
    std::size_t bonds = 0;
    for (std::size_t g = 0; g < count; g += 16) {
        bonds += bond_group16(s, nb, g, count - g < 16 ? count - g : 16, a, lists);
    }
    for (std::size_t t = 0; t < T_COUNT; ++t) acc[t] = a[t];
    return bonds;
}
#endif

#if defined(QUILM_HAVE_LANES16)
// Four groups of four entries each (any starts), in that order of quarters.
[[gnu::always_inline]] QUILM_AVX512 inline __m512 group_quarters(const float* p,
                                                                 const std::uint32_t* s) {
    __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(p + s[0]));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p + s[1]), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p + s[2]), 2);
    return _mm512_insertf32x4(v, _mm_loadu_ps(p + s[3]), 3);
}

// One test of walk_neighbor_batches16: four groups, their positions in x
// and y and particles in j; `in` masks off the lanes past the block's last
// group. The kept ones go to the slots of `nb` after the c taken, and a
// full batch is flushed.
template <std::size_t Batch, class F>
[[gnu::always_inline]] QUILM_AVX512 inline void test16(__m512 px, __m512 py, __m512 r2max,
                                                       __m512 r2min, __m512 x, __m512 y, __m512i j,
                                                       __mmask16 in, NeighbourBatch& nb,
                                                       std::size_t& c, F& flush) {
    const __m512 dx = _mm512_sub_ps(px, x);
    const __m512 dy = _mm512_sub_ps(py, y);
    const __m512 r2 = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy));
    const __mmask16 kept = _mm512_mask_cmp_ps_mask(
        _mm512_mask_cmp_ps_mask(in, r2, r2max, _CMP_LT_OQ), r2, r2min, _CMP_GE_OQ);
    // Packed in registers and stored whole: the slots after the kept ones
    // get what the next test overwrites.
    _mm512_storeu_si512(nb.j + c, _mm512_maskz_compress_epi32(kept, j));
    _mm512_storeu_ps(nb.x + c, _mm512_maskz_compress_ps(kept, dx));
    _mm512_storeu_ps(nb.y + c, _mm512_maskz_compress_ps(kept, dy));
    c += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(kept)));
    flush_if_full<Batch>(nb, c, flush);
}

// walk_neighbor_batches_2d sixteen entries at a time: the distances of
// four groups of the block (walk order, lanes past the last group masked
// off) are tested at once, and the kept entries are packed into the next
// slots of `nb` in walk order by compresses. A group lies within one run,
// its padding at a position no test keeps, so these are the same
// candidates, order, tests and batches, and so the same neighbours in the
// same slots. It hands out each neighbour's index and x_ij, which it holds
// in registers already (the bits the four-lane kernel computes), so the
// kernel needs no look-up by entry. Compiled for AVX-512 itself, `flush`
// inlined into it.
template <std::size_t Batch, class F>
QUILM_AVX512 void walk_neighbor_batches16(const ContinuumWorld& w, const FlatGrid2D& g,
                                          std::size_t i, NeighbourBatch& nb, F& flush,
                                          BlockGroups& bg) {
    static_assert(Batch == BATCH && FLAT_GROUP == 4);
    const glm::vec2 pi = w.pos[i];
    const std::uint32_t cx = cell_of(pi.x, w.cell_size), cy = cell_of(pi.y, w.cell_size);
    if (!(bg.valid && bg.cx == cx && bg.cy == cy)) fill_block_groups(g, cx, cy, bg);
    const __m512 r2max = _mm512_set1_ps(w.support_radius * w.support_radius);
    const __m512 r2min = _mm512_set1_ps(1e-10f);
    const __m512 px = _mm512_set1_ps(pi.x), py = _mm512_set1_ps(pi.y);
    const std::uint32_t* const gi = g.index.data();
    const float* const gx = g.x.data();
    const float* const gy = g.y.data();
    std::size_t c = 0;
    const std::uint32_t n = bg.count;
    for (std::uint32_t k = 0; k < n; k += 4) {
        const std::uint32_t* const s = bg.start + k;
        const __mmask16 in = lanes16::first_lanes(4 * (n - k));
        test16<Batch>(px, py, r2max, r2min, group_quarters(gx, s), group_quarters(gy, s),
                      _mm512_castps_si512(group_quarters(reinterpret_cast<const float*>(gi), s)),
                      in, nb, c, flush);
    }
    if (c > 0) flush(c);
}
QUILM_LANES16_END
#endif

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

bool prepare_force_pass_2d(const ContinuumWorld& w, ForcePassInputs2D& out) {
    out.tally_known = false;
    // The sides read only the particle arrays and the flattening only the
    // grid and positions, so the two run side by side and share one wait.
    out.hot.resize(w.size());
    out.rho_star.resize(w.size());
    bool grid_ok = false;
    pool::fork_join([&] { grid_ok = flatten_grid_2d(w, out.grid); },
                    [&] {
                        pool::for_ranges(w.size(), w.affinity, [&](std::size_t b, std::size_t e) {
                            fill_force_sides_2d(w, out, b, e);
                        });
                    });
    return grid_ok;
}

ForcePassInputs2D& force_inputs_2d() {
    thread_local ForcePassInputs2D inputs;
    return inputs;
}

void fill_force_sides_2d(const ContinuumWorld& w, ForcePassInputs2D& in, std::size_t b,
                         std::size_t e) {
    ForceSide* const hot = in.hot.data();
    float* const rho_star = in.rho_star.data();
    const auto one = [&](std::size_t k) { side_of(w, k, hot[k], rho_star[k]); };
    std::size_t k = b;
    [[maybe_unused]] const unsigned lanes = integrate_lanes();
#if defined(QUILM_HAVE_LANES16)
    if (lanes == 16) k = sides16::sides_blocks_2d(w, hot, rho_star, b, e, one);
#endif
#if defined(QUILM_HAVE_LANES8)
    if (lanes == 8) k = sides8::sides_blocks_2d(w, hot, rho_star, b, e, one);
#endif
    for (; k < e; ++k) one(k);
}

namespace {

// The particle's own side of the contact law, and the constants of the pass
// it reads: what a contact pair needs of the particle whose record it adds
// to, so the law can also be taken after the particle's walk is over.
struct ContactSelf2D {
    const ForceSide* hot;
    const float* temperature;
    std::uint32_t body;
    bool under_gravity;
    float theta, rho, c0, z, p_pos, mass, stiff, inv_mass, temp, hugoniot_s, friction;
    float dx, d094, d104, d110, dt_floor;
};

// The sums of a record a contact pair adds to.
struct ContactSums2D {
    float &de, &acc_x, &acc_y, &density, &load, &cxx, &cxy, &cyx, &cyy, &torque, &weight, &xsph_x,
        &xsph_y;
    std::uint32_t& pairs;
};

// The contact law of one pair (other bodies, or a broken, molten or
// weakened bond): neighbour j at x_ij = (x, y), r = |x_ij|, v_ij = (vx, vy).
// Nothing happens beyond the pair's contact distance.
[[gnu::always_inline]] inline void contact_law_2d(const ContactSelf2D& s, std::uint32_t j, float r,
                                                  float x, float y, float vx, float vy,
                                                  const ContactSums2D& a, ContactLinks2D* links) {
    const ForceSide& sj = s.hot[j];
    const float dx = s.dx;
    // The geometry as pair_geometry takes it.
    const float inv = 1.0f / r;
    const float ex = x * inv, ey = y * inv;
    const float vn = vx * ex + vy * ey;
    const bool same_body = sj.body == s.body;
    float dc = s.d104;
    if (same_body) {
        if (s.theta > 0.65f && sj.theta > 0.65f) {
            dc = 1.22f * dx;
        } else if (s.under_gravity && vn < -1e-4f) {
            dc = s.d110;
        }
    }
    if (r >= dc) return;
    ++a.pairs;
    const float u = maxf(-vn, 0.0f);
    const MaterialProps& mj = MATERIALS[sj.material];
    const float m_i = s.mass, m_j = sj.mass;
    const float c_bar = (s.c0 + sj.c0) * 0.5f;
    const float z_i = s.z, z_j = mj.c0 * sj.rho;
    const float zs = maxf(z_i + z_j, 1e-5f);
    const float ms = maxf(m_i + m_j, 1e-6f);
    const float wc = clampf((dc - r) / (0.09f * dx), 0.0f, 1.0f);
    const float z_hat = z_i * z_j / zs;
    const float m_red = m_i * m_j / ms;
    const float s_j = z_j / zs;
    const float s_min = minf(1.0f - s.theta, 1.0f - sj.theta);
    const float pc = (sj.p_pos * z_i + s.p_pos * z_j) / zs;
    const ContactForce cf = contact_normal_force(
        {pc, vn, u, z_hat, m_red, s.rho, sj.rho, (s.hugoniot_s + mj.hugoniot_s) * 0.5f, wc, r,
         s.stiff, sj.stiff, s_min, c_bar},
        s.d094, s.d094, s.dt_floor);
    const float fp = cf.fp, fi = cf.fi, f = cf.f;
    const float inv_mi = s.inv_mass;
    if (!(s.under_gravity && vn >= -0.022f && vn <= 0.022f)) {
        a.de += 0.5f * fi * u * s_j * inv_mi;
        // The interface pressure's work, booked at the velocities its
        // kick gives (contact_links.hpp); only when the slots are full
        // is it booked here, at the drift velocity.
        const float rate = fp * s_j * inv_mi;
        if (!(links && links->add(j, rate, glm::vec2(ex, ey)))) a.de -= vn * rate;
    }
    const float temp_j = s.temperature[j];
    if (conducts_heat(s.temp, temp_j, s.under_gravity)) {
        a.de += (m_j / ms) * (temp_j - s.temp) * wc * CONDUCTION_RATE;
    }
    const float an = f * inv_mi;
    a.acc_x += an * ex;
    a.acc_y += an * ey;
    if (same_body && s.theta > 0.75f && sj.theta > 0.75f && r > 0.98f * dx && r < 1.22f * dx) {
        const float mc = molten_cohesion(r, dx, m_j / ms, c_bar);
        a.acc_x -= mc * ex;
        a.acc_y -= mc * ey;
    }
    if (s.under_gravity) {
        a.density += s.rho * s_j * wc * (-vn) / dx;
    } else if (u > 0.0f) {
        a.density += s.rho * s_j * wc * u / dx;
    }
    if (u > 0.0f) {
        a.load += u / maxf(c_bar, 0.05f) * wc;
        const float cs = (-u * s_j / dx) * wc;
        a.cxx += cs * ex * ex;
        a.cxy += cs * ex * ey;
        a.cyx += cs * ey * ex;
        a.cyy += cs * ey * ey;
    }
    if (s_min > 0.05f) {
        const float vtx = vx - vn * ex, vty = vy - vn * ey;
        const float vt_len = std::sqrt(vtx * vtx + vty * vty);
        if (vt_len > 1e-5f && f > 0.0f) {
            const float fr =
                coulomb_friction(s.friction, mj.friction, s_min, an, m_j / ms, vt_len, s.dt_floor);
            const float afx = -fr * vtx / vt_len, afy = -fr * vty / vt_len;
            a.acc_x += afx;
            a.acc_y += afy;
            a.de += 0.25f * fr * vt_len;
            a.torque += (ey * afx - ex * afy) / maxf(dx, 0.05f);
        }
    }
    a.weight += wc;
    const float share = (m_j / ms) * 0.03f * wc;
    a.xsph_x += share * -vx;
    a.xsph_y += share * -vy;
}

// What a record's walk leaves for its last sums: the pair sums, the totals
// of the bond lanes, the contact sums and the ignition delays.
struct RecordTail2D {
    glm::vec2 acc, xsph;
    float kick_work;  // gas_kick_work of detonation products (who have no bonds), else 0
    float drho, de, load, delay, relayed, torque;
    std::uint32_t pairs;
    float cxx, cxy, cyx, cyy;  // contact gradient sum
    float contact_density, contact_weight;
    float bond[T_COUNT];
};

// The record from what its walk left: the bond totals added, the velocity
// gradient corrected, the contact terms normalised, the fields written one
// by one where the record is kept (built whole and copied, its narrow
// stores fed a wide load that could not take them forward, a stall on every
// particle).
[[gnu::always_inline]] inline void finish_record_2d(RecordTail2D t, ContinuumStepOut& rec) {
    const float* const bond = t.bond;
    glm::vec2 acc_v = t.acc, xsph_v = t.xsph;
    float drho = t.drho, de = t.de, load = t.load;
    const float cxx = t.cxx, cxy = t.cxy, cyx = t.cyx, cyy = t.cyy;
    const float contact_density = t.contact_density, contact_weight = t.contact_weight;
    const std::uint32_t pairs = t.pairs;
    acc_v += glm::vec2(bond[T_ACC_X], bond[T_ACC_Y]);
    xsph_v += glm::vec2(bond[T_XSPH_X], bond[T_XSPH_Y]);
    drho += bond[T_DRHO];
    de += bond[T_DE];
    load += bond[T_LOAD];
    const float gxx = bond[T_GXX], gxy = bond[T_GXY], gyx = bond[T_GYX], gyy = bond[T_GYY];
    const float mxx = -bond[T_MXX], myy = -bond[T_MYY], mxy = -bond[T_MXY];
    de += t.kick_work;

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

    rec.velocity_gradient[0] = lxx;
    rec.velocity_gradient[1] = lxy;
    rec.velocity_gradient[2] = lyx;
    rec.velocity_gradient[3] = lyy;
    rec.acc = acc_v;
    rec.xsph = xsph_v;
    rec.drho_dt = drho;
    rec.de_dt = de;
    rec.contact_load = load;
    rec.ignition_delay = front_ignition_delay(t.delay, t.relayed);
    rec.torque = t.torque;
    rec.neighbor_count = static_cast<std::uint16_t>(pairs < 0xFFFFu ? pairs : 0xFFFFu);
}

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN

// The contact pairs of the eight- and sixteen-lane records, sixteen pairs
// to a front across particles (taken by contact_front16, or by
// contact_front8 in two halves). The contact law is a long chain of quotients and
// branches on the closing speed, the rest state and the heat of the two
// sides; taken one pair at a time it waits on its divisions and pays for
// mispredicted branches, and a particle has only a pair or two of them, too
// few to fill a vector of its own. So the records of the particles whose
// batches hold contact pairs wait in a short queue, their pairs behind
// them, and the law runs over sixteen queued pairs at once, with the
// branches as masks, in the scalar order of operations. Each pair's terms
// are then added to its particle's sums in pair order, so every sum takes
// the terms of the pair-by-pair law in the same order and gives its bits.
// The contact pairs come last among a batch's pairs, and nothing but the
// record's last sums follows those of its last batch, so a record may wait
// for them; a later batch with close or gas pairs of its own first takes
// the pairs queued before it (step_out_of).
//
// A term the law does not take is left at +0, which changes no sum that
// starts from +0; the acceleration, which starts from gravity and may be
// -0, takes its conditional terms by a mask instead. A pair with a NaN
// among its terms takes the pair-by-pair law: which of two NaNs a sum
// returns hangs on operand orders the compiler picks.

// The sums of ContactSums2D, one to a lane, in this order.
enum ContactLane : int {
    C_DE,
    C_ACC_X,
    C_ACC_Y,
    C_DENSITY,
    C_LOAD,
    C_CXX,
    C_CXY,
    C_CYX,
    C_CYY,
    C_TORQUE,
    C_WEIGHT,
    C_XSPH_X,
    C_XSPH_Y,
    C_LANES
};

// Molten cohesion of the pairs whose lanes are set in `lanes`, into mx and
// my (the other lanes left as they are), one pair at a time: it takes a
// sine, which only the library gives to the bit.
inline void molten_lanes(unsigned lanes, float dx, const float* r, const float* share,
                         const float* c_bar, const float* ex, const float* ey, float* mx,
                         float* my) {
    for (unsigned b = lanes; b != 0; b &= b - 1) {
        const unsigned l = static_cast<unsigned>(__builtin_ctz(b));
        const float mc = molten_cohesion(r[l], dx, share[l], c_bar[l]);
        mx[l] = mc * ex[l];
        my[l] = mc * ey[l];
    }
}

struct alignas(64) ContactQueue16 {
    static constexpr std::uint32_t RING = 16;  // records waiting, at most
    // Queued pairs, at most: fewer than a vector's worth left after the
    // front vectors are taken, and a batch's list.
    static constexpr std::uint32_t PAIRS = 16 + BATCH + 16;

    // The pass: its arrays and constants, as every waiting record's side
    // of the law holds them.
    ContactSelf2D pass{};

    // Records waiting, in a ring from `head`, each slot its particle's side
    // of the law (as ContactSelf2D), its contact sums by ContactLane, and
    // what its record needs besides.
    std::uint32_t head = 0, waiting = 0;
    alignas(64) float theta[RING], rho[RING], c0[RING], z[RING], p_pos[RING], mass[RING];
    alignas(64) float stiff[RING], inv_mass[RING], temp[RING], hugoniot_s[RING], friction[RING];
    alignas(64) std::uint32_t body[RING];
    std::uint32_t gravity = 0;  // bit by slot: under gravity
    alignas(64) float sums[RING][16];
    std::uint32_t pairs[RING];
    RecordTail2D tail[RING];
    ContinuumStepOut* rec[RING];
    ContactLinks2D* links[RING];

    // Pairs waiting, in order, each with its record's slot.
    std::uint32_t queued = 0;
    alignas(64) std::uint32_t owner[PAIRS], j[PAIRS];
    alignas(64) float r[PAIRS], x[PAIRS], y[PAIRS], vx[PAIRS], vy[PAIRS];

    ContactSelf2D self_of(std::uint32_t slot) const {
        ContactSelf2D s = pass;
        s.body = body[slot];
        s.under_gravity = (gravity >> slot & 1u) != 0;
        s.theta = theta[slot];
        s.rho = rho[slot];
        s.c0 = c0[slot];
        s.z = z[slot];
        s.p_pos = p_pos[slot];
        s.mass = mass[slot];
        s.stiff = stiff[slot];
        s.inv_mass = inv_mass[slot];
        s.temp = temp[slot];
        s.hugoniot_s = hugoniot_s[slot];
        s.friction = friction[slot];
        return s;
    }
    ContactSums2D sums_of(std::uint32_t slot) {
        float* v = sums[slot];
        return {v[C_DE],     v[C_ACC_X],  v[C_ACC_Y],  v[C_DENSITY], v[C_LOAD],
                v[C_CXX],    v[C_CXY],    v[C_CYX],    v[C_CYY],     v[C_TORQUE],
                v[C_WEIGHT], v[C_XSPH_X], v[C_XSPH_Y], pairs[slot]};
    }
};

// The pair law over the first `live` queued pairs (1 to 16), each added to
// its record's sums in order.
[[gnu::noinline]] QUILM_AVX512 void contact_front16(ContactQueue16& q, std::uint32_t live) {
    using namespace response16;
    const __mmask16 in = lanes16::first_lanes(live);
    const __m512 zero = _mm512_setzero_ps(), one = response16::splat(1.0f);
    const __m512 sign = response16::splat(-0.0f);
    const __m512i owner = _mm512_maskz_load_epi32(in, q.owner);
    const __m512i j = _mm512_maskz_load_epi32(in, q.j);
    const __m512 r = _mm512_mask_load_ps(response16::splat(1.0f), in, q.r);
    const __m512 x = _mm512_maskz_load_ps(in, q.x), y = _mm512_maskz_load_ps(in, q.y);
    const __m512 vx = _mm512_maskz_load_ps(in, q.vx), vy = _mm512_maskz_load_ps(in, q.vy);
    // The particles' own sides, by slot.
    const auto own = [&](const float* a)
                         QUILM_AVX512 { return _mm512_permutexvar_ps(owner, _mm512_load_ps(a)); };
    const __m512 theta_i = own(q.theta), rho_i = own(q.rho), c0_i = own(q.c0), z_i = own(q.z);
    const __m512 p_pos_i = own(q.p_pos), m_i = own(q.mass), stiff_i = own(q.stiff);
    const __m512 inv_mi = own(q.inv_mass), temp_i = own(q.temp), hs_i = own(q.hugoniot_s);
    const __m512 fric_i = own(q.friction);
    const __m512i body_i =
        _mm512_permutexvar_epi32(owner, _mm512_load_si512(reinterpret_cast<const void*>(q.body)));
    const __mmask16 gravity =
        _mm512_test_epi32_mask(_mm512_sllv_epi32(_mm512_set1_epi32(1), owner),
                               _mm512_set1_epi32(static_cast<int>(q.gravity)));
    // The neighbours' sides, one record to a row, turned into fields.
    alignas(64) std::uint32_t js[16];
    _mm512_store_si512(js, j);
    __m512 f[16];
#pragma GCC unroll 16
    for (std::uint32_t l = 0; l < 16; ++l)
        f[l] = _mm512_load_ps(&q.pass.hot[js[l < live ? l : 0]].sf);
    lanes16::transpose16(f);
    const __m512 rho_j = f[3], c0_j = f[5], p_pos_j = f[6], m_j = f[7];
    const __m512 theta_j = f[12], stiff_j = f[13];
    const __m512i key = _mm512_castps_si512(f[15]);
    // A side's material is always one of the table's.
    const __m512i material = _mm512_and_si512(_mm512_srli_epi32(key, 16), _mm512_set1_epi32(0xFF));
    const __mmask16 high = _mm512_cmpge_epu32_mask(material, _mm512_set1_epi32(32));
    const __m512 hs_j = column(lane_tables::SIDE_COLUMNS.hugoniot_s, material, high);
    const __m512 fric_j = column(lane_tables::SIDE_COLUMNS.friction, material, high);
    const __m512 temp_j = _mm512_mask_i32gather_ps(zero, in, j, q.pass.temperature, 4);

    // The geometry, and the contact distance, as the scalar law finds them.
    const float dx = q.pass.dx;
    const __m512 inv = div(one, r);
    const __m512 ex = mul(x, inv), ey = mul(y, inv);
    const __m512 vn = add(mul(vx, ex), mul(vy, ey));
    const __mmask16 same_body =
        _mm512_mask_cmpeq_epi32_mask(in, _mm512_and_si512(key, _mm512_set1_epi32(0xFFFF)), body_i);
    const __mmask16 molten_pair =
        same_body & gt(theta_i, response16::splat(0.65f)) & gt(theta_j, response16::splat(0.65f));
    const __mmask16 settling = static_cast<__mmask16>(same_body & ~molten_pair) & gravity &
                               lt(vn, response16::splat(-1e-4f));
    const __m512 dc =
        select(molten_pair, response16::splat(1.22f * dx),
               select(settling, response16::splat(q.pass.d110), response16::splat(q.pass.d104)));
    const __mmask16 touching = _mm512_mask_cmp_ps_mask(in, r, dc, _CMP_NGE_UQ);

    const __m512 u = maxf(_mm512_xor_ps(vn, sign), zero);
    const __m512 c_bar = mul(add(c0_i, c0_j), response16::splat(0.5f));
    const __m512 z_j = mul(c0_j, rho_j);
    const __m512 zs = maxf(add(z_i, z_j), response16::splat(1e-5f));
    const __m512 ms = maxf(add(m_i, m_j), response16::splat(1e-6f));
    const __m512 wc = clampf(div(sub(dc, r), response16::splat(0.09f * dx)), zero, one);
    const __m512 z_hat = div(mul(z_i, z_j), zs);
    const __m512 m_red = div(mul(m_i, m_j), ms);
    const __m512 s_j = div(z_j, zs);
    const __m512 s_min = minf(sub(one, theta_i), sub(one, theta_j));
    const __m512 pc = div(add(mul(p_pos_j, z_i), mul(p_pos_i, z_j)), zs);
    // contact_normal_force over the area and reach 0.94 dx.
    const __m512 area = response16::splat(q.pass.d094);
    const __m512 dt_floor = response16::splat(q.pass.dt_floor);
    const __m512 pv = sub(pc, mul(vn, z_hat));
    const __m512 fp =
        select(lt(vn, zero), mul(mul(pc, area), wc), mul(mul(maxf(pv, zero), area), wc));
    const __mmask16 closing = gt(u, zero);
    const __m512 qv =
        mul(mul(mul(response16::splat(0.5f),
                    div(mul(rho_i, rho_j), maxf(add(rho_i, rho_j), response16::splat(1e-5f)))),
                mul(add(hs_i, hs_j), response16::splat(0.5f))),
            mul(u, u));
    const __m512 fi = _mm512_maskz_mov_ps(
        closing, minf(mul(mul(add(mul(u, z_hat), qv), area), wc),
                      div(mul(mul(response16::splat(0.45f), m_red), u), dt_floor)));
    const __m512 delta = div(sub(area, r), area);
    const __m512 k_hat = div(mul(mul(response16::splat(2.0f), stiff_i), stiff_j),
                             maxf(add(stiff_i, stiff_j), response16::splat(1e-5f)));
    const __m512 fk = _mm512_maskz_mov_ps(
        lt(r, area),
        mul(mul(mul(k_hat, add(response16::splat(0.28f), mul(response16::splat(0.5f), s_min))),
                mul(delta, delta)),
            area));
    const __m512 force =
        minf(add(add(fp, fi), fk),
             add(mul(mul(pc, area), wc), div(mul(m_red, add(mul(response16::splat(1.25f), u),
                                                            mul(response16::splat(0.45f), c_bar))),
                                             dt_floor)));

    const __mmask16 resting = gravity & ge(vn, response16::splat(-0.022f)) &
                              _mm512_cmp_ps_mask(vn, response16::splat(0.022f), _CMP_LE_OQ);
    const __m512 heat =
        _mm512_maskz_mov_ps(static_cast<__mmask16>(~resting),
                            mul(mul(mul(mul(response16::splat(0.5f), fi), u), s_j), inv_mi));
    const __m512 rate = mul(mul(fp, s_j), inv_mi);
    const __m512 t_max = maxf(temp_i, temp_j);
    const __m512 dt_ij = sub(temp_j, temp_i);
    const __m512 hot_limit = select(gravity, response16::splat(1600.0f), response16::splat(450.0f));
    const __mmask16 conducts =
        gt(t_max, hot_limit) & gt(_mm512_abs_ps(dt_ij), response16::splat(80.0f));
    const __m512 share = div(m_j, ms);
    const __m512 conduction = _mm512_maskz_mov_ps(
        conducts, mul(mul(mul(share, dt_ij), wc), response16::splat(CONDUCTION_RATE)));
    const __m512 an = mul(force, inv_mi);
    const __m512 ax = mul(an, ex), ay = mul(an, ey);
    // Molten cohesion takes a sine, which only the library gives to the bit.
    const __mmask16 molten = touching & same_body & gt(theta_i, response16::splat(0.75f)) &
                             gt(theta_j, response16::splat(0.75f)) &
                             gt(r, response16::splat(0.98f * dx)) &
                             lt(r, response16::splat(1.22f * dx));
    __m512 nmx = zero, nmy = zero;
    if (molten) {
        alignas(64) float rs[16], shares[16], cbars[16], exs[16], eys[16], mxs[16], mys[16];
        _mm512_store_ps(rs, r);
        _mm512_store_ps(shares, share);
        _mm512_store_ps(cbars, c_bar);
        _mm512_store_ps(exs, ex);
        _mm512_store_ps(eys, ey);
        _mm512_store_ps(mxs, zero);
        _mm512_store_ps(mys, zero);
        molten_lanes(molten, dx, rs, shares, cbars, exs, eys, mxs, mys);
        nmx = _mm512_xor_ps(_mm512_load_ps(mxs), sign);
        nmy = _mm512_xor_ps(_mm512_load_ps(mys), sign);
    }
    const __m512 rho_s_wc = mul(mul(rho_i, s_j), wc);
    const __m512 density =
        select(gravity, div(mul(rho_s_wc, _mm512_xor_ps(vn, sign)), response16::splat(dx)),
               _mm512_maskz_mov_ps(closing, div(mul(rho_s_wc, u), response16::splat(dx))));
    const __m512 load =
        _mm512_maskz_mov_ps(closing, mul(div(u, maxf(c_bar, response16::splat(0.05f))), wc));
    const __m512 cs = _mm512_maskz_mov_ps(
        closing, mul(div(mul(_mm512_xor_ps(u, sign), s_j), response16::splat(dx)), wc));
    const __m512 cxx = mul(mul(cs, ex), ex), cxy = mul(mul(cs, ex), ey);
    const __m512 cyx = mul(mul(cs, ey), ex), cyy = mul(mul(cs, ey), ey);
    const __m512 vtx = sub(vx, mul(vn, ex)), vty = sub(vy, mul(vn, ey));
    const __m512 vt_len = _mm512_sqrt_ps(add(mul(vtx, vtx), mul(vty, vty)));
    const __mmask16 sliding = gt(s_min, response16::splat(0.05f)) &
                              gt(vt_len, response16::splat(1e-5f)) & gt(force, zero);
    const __m512 fr =
        minf(mul(mul(mul(add(fric_i, fric_j), response16::splat(0.5f)), s_min), an),
             div(mul(mul(mul(response16::splat(2.0f), share), response16::splat(0.3f)), vt_len),
                 dt_floor));
    const __m512 neg_fr = _mm512_xor_ps(fr, sign);
    const __m512 fax = _mm512_maskz_mov_ps(sliding, div(mul(neg_fr, vtx), vt_len));
    const __m512 fay = _mm512_maskz_mov_ps(sliding, div(mul(neg_fr, vty), vt_len));
    const __m512 fde = _mm512_maskz_mov_ps(sliding, mul(mul(response16::splat(0.25f), fr), vt_len));
    const __m512 ftq =
        _mm512_maskz_mov_ps(sliding, div(sub(mul(ey, fax), mul(ex, fay)),
                                         maxf(response16::splat(dx), response16::splat(0.05f))));
    const __m512 xs = mul(mul(share, response16::splat(0.03f)), wc);
    const __m512 xsx = mul(xs, _mm512_xor_ps(vx, sign)), xsy = mul(xs, _mm512_xor_ps(vy, sign));

    __mmask16 broken = nan_lanes(heat) | nan_lanes(conduction) | nan_lanes(ax) | nan_lanes(ay) |
                       nan_lanes(nmx) | nan_lanes(nmy) | nan_lanes(density) | nan_lanes(load) |
                       nan_lanes(cxx) | nan_lanes(cxy) | nan_lanes(cyx) | nan_lanes(cyy) |
                       nan_lanes(fax) | nan_lanes(fay) | nan_lanes(fde) | nan_lanes(ftq) |
                       nan_lanes(wc) | nan_lanes(xsx) | nan_lanes(xsy);
    broken |= static_cast<__mmask16>(~resting) &
              (nan_lanes(rate) | nan_lanes(vn) | nan_lanes(ex) | nan_lanes(ey));
    broken &= touching;

    // What the links of the pairs that book their work later read, by lane.
    alignas(64) float rates[16], vns[16], exs[16], eys[16];
    _mm512_store_ps(rates, rate);
    _mm512_store_ps(vns, vn);
    _mm512_store_ps(exs, ex);
    _mm512_store_ps(eys, ey);
    alignas(64) std::uint32_t owners[16];
    _mm512_store_si512(owners, owner);

    // Pair by pair, each pair's terms gathered into one vector, a sum to a
    // lane, and added in the law's order: the first terms of every sum,
    // then conduction and molten cohesion, then friction.
    constexpr __mmask16 first_lanes = (1u << C_LANES) - 1u;
    constexpr __mmask16 acc_lanes = (1u << C_ACC_X) | (1u << C_ACC_Y);
    std::uint32_t slot = owners[0];
    __m512 acc = _mm512_load_ps(q.sums[slot]);
    for (unsigned b = touching; b != 0; b &= b - 1) {
        const unsigned l = static_cast<unsigned>(__builtin_ctz(b));
        if (owners[l] != slot) {
            _mm512_store_ps(q.sums[slot], acc);
            slot = owners[l];
            acc = _mm512_load_ps(q.sums[slot]);
        }
        if (broken >> l & 1u) {
            _mm512_store_ps(q.sums[slot], acc);
            contact_law_2d(q.self_of(slot), js[l], q.r[l], q.x[l], q.y[l], q.vx[l], q.vy[l],
                           q.sums_of(slot), q.links[slot]);
            acc = _mm512_load_ps(q.sums[slot]);
            continue;
        }
        ++q.pairs[slot];
        const __m512i at = _mm512_set1_epi32(static_cast<int>(l));
        __m512 first = _mm512_permutexvar_ps(at, heat);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_ACC_X, at, ax);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_ACC_Y, at, ay);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_DENSITY, at, density);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_LOAD, at, load);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_CXX, at, cxx);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_CXY, at, cxy);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_CYX, at, cyx);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_CYY, at, cyy);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_TORQUE, at, ftq);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_WEIGHT, at, wc);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_XSPH_X, at, xsx);
        first = _mm512_mask_permutexvar_ps(first, 1u << C_XSPH_Y, at, xsy);
        acc = _mm512_mask_add_ps(acc, first_lanes, acc, first);
        if (!(resting >> l & 1u)) {
            // The interface pressure's work is booked after the kick, or at
            // once once the slots are full.
            ContactLinks2D* const links = q.links[slot];
            if (!(links && links->add(js[l], rates[l], glm::vec2(exs[l], eys[l])))) {
                acc = _mm512_mask_sub_ps(acc, 1u << C_DE, acc, _mm512_set1_ps(vns[l] * rates[l]));
            }
        }
        __m512 second = _mm512_permutexvar_ps(at, conduction);
        second = _mm512_mask_permutexvar_ps(second, 1u << C_ACC_X, at, nmx);
        second = _mm512_mask_permutexvar_ps(second, 1u << C_ACC_Y, at, nmy);
        acc = _mm512_mask_add_ps(acc, (1u << C_DE) | (molten >> l & 1u ? acc_lanes : 0u), acc,
                                 second);
        __m512 third = _mm512_permutexvar_ps(at, fde);
        third = _mm512_mask_permutexvar_ps(third, 1u << C_ACC_X, at, fax);
        third = _mm512_mask_permutexvar_ps(third, 1u << C_ACC_Y, at, fay);
        acc = _mm512_mask_add_ps(acc, (1u << C_DE) | (sliding >> l & 1u ? acc_lanes : 0u), acc,
                                 third);
    }
    _mm512_store_ps(q.sums[slot], acc);
}

QUILM_LANES16_END
#endif

#if defined(QUILM_HAVE_LANES16) && defined(QUILM_HAVE_LANES8)

// contact_front16 for the eight-lane records: the law over the queue's
// front vector of pairs in two halves of eight, each lane in the scalar
// order of operations. Each pair's terms are then added to its record's
// sums one by one, in the order contact_front16 adds them.
namespace contacts8 {
using namespace response8;
// Ahead of the four-lane forms of the same names the file has in view.
using response8::add, response8::bits, response8::clampf, response8::div, response8::ge,
    response8::gt, response8::lt, response8::maxf, response8::minf, response8::mul,
    response8::nan_lanes, response8::negated, response8::select, response8::splat, response8::sub;

// The law's masks combined as the sixteen-lane law combines its own.
QUILM_AVX2 inline Mask8 both(Mask8 a, Mask8 b) {
    return a & b;
}
QUILM_AVX2 inline Mask8 either(Mask8 a, Mask8 b) {
    return a | b;
}
QUILM_AVX2 inline Mask8 but_not(Mask8 a, Mask8 b) {
    return a & inv(b);
}
// x where m is clear, +0 where it is set.
QUILM_AVX2 inline __m256 but_not(__m256 x, Mask8 m) {
    return _mm256_andnot_ps(m.v, x);
}
QUILM_AVX2 inline __m256 kept(Mask8 m, __m256 x) {
    return zero_unless(m, x);
}
QUILM_AVX2 inline Mask8 le(__m256 a, __m256 b) {
    return {_mm256_cmp_ps(a, b, _CMP_LE_OQ)};
}
// The floats of a ring of sixteen at the slots in `slot`.
QUILM_AVX2 inline __m256 by_slot(const float* ring, __m256i slot) {
    const __m256 lo = _mm256_permutevar8x32_ps(_mm256_load_ps(ring), slot);
    const __m256 hi = _mm256_permutevar8x32_ps(_mm256_load_ps(ring + 8), slot);
    return select(Mask8{_mm256_castsi256_ps(_mm256_cmpgt_epi32(slot, _mm256_set1_epi32(7)))}, hi,
                  lo);
}

// Each term of the law by lane, for the pairs of the front.
struct Terms {
    alignas(32) float heat[16], ax[16], ay[16], density[16], load[16], cxx[16], cxy[16], cyx[16],
        cyy[16], ftq[16], wc[16], xsx[16], xsy[16];
    alignas(32) float conduction[16], nmx[16], nmy[16], fde[16], fax[16], fay[16];
    alignas(32) float rate[16], vn[16], ex[16], ey[16];
    alignas(32) std::uint32_t owner[16], j[16];
    unsigned touching = 0, broken = 0, resting = 0, molten = 0, sliding = 0;
};

// The law over pairs h .. h + 7 of the front, of which the first `live`
// (1 to 8) are queued pairs.
[[gnu::always_inline]] QUILM_AVX2 inline void half_terms(const ContactQueue16& q, std::uint32_t h,
                                                         std::uint32_t live, Terms& t) {
    const __m256 zero = _mm256_setzero_ps(), one = splat(1.0f);
    const Mask8 in{lanes8::first_lanes(live)};
    const __m256i inside = _mm256_castps_si256(in.v);
    const __m256i owner =
        _mm256_and_si256(inside, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.owner + h)));
    const __m256i j =
        _mm256_and_si256(inside, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.j + h)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.owner + h), owner);
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.j + h), j);
    const __m256 r = select(in, _mm256_loadu_ps(q.r + h), one);
    const __m256 x = kept(in, _mm256_loadu_ps(q.x + h)), y = kept(in, _mm256_loadu_ps(q.y + h));
    const __m256 vx = kept(in, _mm256_loadu_ps(q.vx + h));
    const __m256 vy = kept(in, _mm256_loadu_ps(q.vy + h));
    // The particles' own sides, by slot.
    const __m256 theta_i = by_slot(q.theta, owner), rho_i = by_slot(q.rho, owner);
    const __m256 c0_i = by_slot(q.c0, owner), z_i = by_slot(q.z, owner);
    const __m256 p_pos_i = by_slot(q.p_pos, owner), m_i = by_slot(q.mass, owner);
    const __m256 stiff_i = by_slot(q.stiff, owner), inv_mi = by_slot(q.inv_mass, owner);
    const __m256 temp_i = by_slot(q.temp, owner), hs_i = by_slot(q.hugoniot_s, owner);
    const __m256 fric_i = by_slot(q.friction, owner);
    const __m256i body_i =
        _mm256_castps_si256(by_slot(reinterpret_cast<const float*>(q.body), owner));
    const Mask8 gravity{_mm256_castsi256_ps(_mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(q.gravity)), owner),
                         _mm256_set1_epi32(1)),
        _mm256_set1_epi32(1)))};
    // The neighbours' sides, but for the stresses.
    __m256 f[16];
    side_fields8(q.pass.hot, t.j + h, 0xB, f);
    const __m256 rho_j = f[3], c0_j = f[5], p_pos_j = f[6], m_j = f[7];
    const __m256 theta_j = f[12], stiff_j = f[13];
    const __m256i key = _mm256_castps_si256(f[15]);
    // A side's material is always one of the table's.
    const __m256i material = _mm256_and_si256(_mm256_srli_epi32(key, 16), _mm256_set1_epi32(0xFF));
    const __m256 hs_j = _mm256_i32gather_ps(lane_tables::SIDE_COLUMNS.hugoniot_s, material, 4);
    const __m256 fric_j = _mm256_i32gather_ps(lane_tables::SIDE_COLUMNS.friction, material, 4);
    const __m256 temp_j = _mm256_i32gather_ps(q.pass.temperature, j, 4);

    // The geometry, and the contact distance, as the scalar law finds them.
    const float dx = q.pass.dx;
    const __m256 inv = div(one, r);
    const __m256 ex = mul(x, inv), ey = mul(y, inv);
    const __m256 vn = add(mul(vx, ex), mul(vy, ey));
    const Mask8 same_body =
        both(in, Mask8{_mm256_castsi256_ps(_mm256_cmpeq_epi32(
                     _mm256_and_si256(key, _mm256_set1_epi32(0xFFFF)), body_i))});
    const Mask8 molten_pair =
        both(same_body, both(gt(theta_i, splat(0.65f)), gt(theta_j, splat(0.65f))));
    const Mask8 settling =
        both(but_not(same_body, molten_pair), both(gravity, lt(vn, splat(-1e-4f))));
    const __m256 dc = select(molten_pair, splat(1.22f * dx),
                             select(settling, splat(q.pass.d110), splat(q.pass.d104)));
    const Mask8 touching = both(in, Mask8{_mm256_cmp_ps(r, dc, _CMP_NGE_UQ)});

    const __m256 u = maxf(negated(vn), zero);
    const __m256 c_bar = mul(add(c0_i, c0_j), splat(0.5f));
    const __m256 z_j = mul(c0_j, rho_j);
    const __m256 zs = maxf(add(z_i, z_j), splat(1e-5f));
    const __m256 ms = maxf(add(m_i, m_j), splat(1e-6f));
    const __m256 wc = clampf(div(sub(dc, r), splat(0.09f * dx)), zero, one);
    const __m256 z_hat = div(mul(z_i, z_j), zs);
    const __m256 m_red = div(mul(m_i, m_j), ms);
    const __m256 s_j = div(z_j, zs);
    const __m256 s_min = minf(sub(one, theta_i), sub(one, theta_j));
    const __m256 pc = div(add(mul(p_pos_j, z_i), mul(p_pos_i, z_j)), zs);
    // contact_normal_force over the area and reach 0.94 dx.
    const __m256 area = splat(q.pass.d094);
    const __m256 dt_floor = splat(q.pass.dt_floor);
    const __m256 pv = sub(pc, mul(vn, z_hat));
    const __m256 fp =
        select(lt(vn, zero), mul(mul(pc, area), wc), mul(mul(maxf(pv, zero), area), wc));
    const Mask8 closing = gt(u, zero);
    const __m256 qv =
        mul(mul(mul(splat(0.5f), div(mul(rho_i, rho_j), maxf(add(rho_i, rho_j), splat(1e-5f)))),
                mul(add(hs_i, hs_j), splat(0.5f))),
            mul(u, u));
    const __m256 fi = kept(closing, minf(mul(mul(add(mul(u, z_hat), qv), area), wc),
                                         div(mul(mul(splat(0.45f), m_red), u), dt_floor)));
    const __m256 delta = div(sub(area, r), area);
    const __m256 k_hat =
        div(mul(mul(splat(2.0f), stiff_i), stiff_j), maxf(add(stiff_i, stiff_j), splat(1e-5f)));
    const __m256 fk = kept(
        lt(r, area),
        mul(mul(mul(k_hat, add(splat(0.28f), mul(splat(0.5f), s_min))), mul(delta, delta)), area));
    const __m256 force =
        minf(add(add(fp, fi), fk),
             add(mul(mul(pc, area), wc),
                 div(mul(m_red, add(mul(splat(1.25f), u), mul(splat(0.45f), c_bar))), dt_floor)));

    const Mask8 resting = both(gravity, both(ge(vn, splat(-0.022f)), le(vn, splat(0.022f))));
    const __m256 heat = but_not(mul(mul(mul(mul(splat(0.5f), fi), u), s_j), inv_mi), resting);
    const __m256 rate = mul(mul(fp, s_j), inv_mi);
    const __m256 t_max = maxf(temp_i, temp_j);
    const __m256 dt_ij = sub(temp_j, temp_i);
    const __m256 hot_limit = select(gravity, splat(1600.0f), splat(450.0f));
    const Mask8 conducts = both(
        gt(t_max, hot_limit),
        gt(_mm256_and_ps(dt_ij, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))), splat(80.0f)));
    const __m256 share = div(m_j, ms);
    const __m256 conduction =
        kept(conducts, mul(mul(mul(share, dt_ij), wc), splat(CONDUCTION_RATE)));
    const __m256 an = mul(force, inv_mi);
    const __m256 ax = mul(an, ex), ay = mul(an, ey);
    // Molten cohesion takes a sine, which only the library gives to the bit.
    const Mask8 molten = both(
        both(both(touching, same_body), both(gt(theta_i, splat(0.75f)), gt(theta_j, splat(0.75f)))),
        both(gt(r, splat(0.98f * dx)), lt(r, splat(1.22f * dx))));
    const unsigned molten_bits = bits(molten);
    __m256 nmx = zero, nmy = zero;
    if (molten_bits != 0) {
        alignas(32) float rs[8], shares[8], cbars[8], exs[8], eys[8], mxs[8], mys[8];
        _mm256_store_ps(rs, r);
        _mm256_store_ps(shares, share);
        _mm256_store_ps(cbars, c_bar);
        _mm256_store_ps(exs, ex);
        _mm256_store_ps(eys, ey);
        _mm256_store_ps(mxs, zero);
        _mm256_store_ps(mys, zero);
        molten_lanes(molten_bits, dx, rs, shares, cbars, exs, eys, mxs, mys);
        nmx = negated(_mm256_load_ps(mxs));
        nmy = negated(_mm256_load_ps(mys));
    }
    const __m256 rho_s_wc = mul(mul(rho_i, s_j), wc);
    const __m256 density = select(gravity, div(mul(rho_s_wc, negated(vn)), splat(dx)),
                                  kept(closing, div(mul(rho_s_wc, u), splat(dx))));
    const __m256 load = kept(closing, mul(div(u, maxf(c_bar, splat(0.05f))), wc));
    const __m256 cs = kept(closing, mul(div(mul(negated(u), s_j), splat(dx)), wc));
    const __m256 cxx = mul(mul(cs, ex), ex), cxy = mul(mul(cs, ex), ey);
    const __m256 cyx = mul(mul(cs, ey), ex), cyy = mul(mul(cs, ey), ey);
    const __m256 vtx = sub(vx, mul(vn, ex)), vty = sub(vy, mul(vn, ey));
    const __m256 vt_len = _mm256_sqrt_ps(add(mul(vtx, vtx), mul(vty, vty)));
    const Mask8 sliding =
        both(both(gt(s_min, splat(0.05f)), gt(vt_len, splat(1e-5f))), gt(force, zero));
    const __m256 fr = minf(mul(mul(mul(add(fric_i, fric_j), splat(0.5f)), s_min), an),
                           div(mul(mul(mul(splat(2.0f), share), splat(0.3f)), vt_len), dt_floor));
    const __m256 neg_fr = negated(fr);
    const __m256 fax = kept(sliding, div(mul(neg_fr, vtx), vt_len));
    const __m256 fay = kept(sliding, div(mul(neg_fr, vty), vt_len));
    const __m256 fde = kept(sliding, mul(mul(splat(0.25f), fr), vt_len));
    const __m256 ftq =
        kept(sliding, div(sub(mul(ey, fax), mul(ex, fay)), maxf(splat(dx), splat(0.05f))));
    const __m256 xs = mul(mul(share, splat(0.03f)), wc);
    const __m256 xsx = mul(xs, negated(vx)), xsy = mul(xs, negated(vy));

    Mask8 broken = either(either(either(nan_lanes(heat), nan_lanes(conduction)),
                                 either(nan_lanes(ax), nan_lanes(ay))),
                          either(either(nan_lanes(nmx), nan_lanes(nmy)),
                                 either(nan_lanes(density), nan_lanes(load))));
    broken = either(broken, either(either(either(nan_lanes(cxx), nan_lanes(cxy)),
                                          either(nan_lanes(cyx), nan_lanes(cyy))),
                                   either(either(nan_lanes(fax), nan_lanes(fay)),
                                          either(nan_lanes(fde), nan_lanes(ftq)))));
    broken = either(broken, either(nan_lanes(wc), either(nan_lanes(xsx), nan_lanes(xsy))));
    broken = either(broken, but_not(either(either(nan_lanes(rate), nan_lanes(vn)),
                                           either(nan_lanes(ex), nan_lanes(ey))),
                                    resting));
    broken = both(broken, touching);

    _mm256_store_ps(t.heat + h, heat);
    _mm256_store_ps(t.ax + h, ax);
    _mm256_store_ps(t.ay + h, ay);
    _mm256_store_ps(t.density + h, density);
    _mm256_store_ps(t.load + h, load);
    _mm256_store_ps(t.cxx + h, cxx);
    _mm256_store_ps(t.cxy + h, cxy);
    _mm256_store_ps(t.cyx + h, cyx);
    _mm256_store_ps(t.cyy + h, cyy);
    _mm256_store_ps(t.ftq + h, ftq);
    _mm256_store_ps(t.wc + h, wc);
    _mm256_store_ps(t.xsx + h, xsx);
    _mm256_store_ps(t.xsy + h, xsy);
    _mm256_store_ps(t.conduction + h, conduction);
    _mm256_store_ps(t.nmx + h, nmx);
    _mm256_store_ps(t.nmy + h, nmy);
    _mm256_store_ps(t.fde + h, fde);
    _mm256_store_ps(t.fax + h, fax);
    _mm256_store_ps(t.fay + h, fay);
    _mm256_store_ps(t.rate + h, rate);
    _mm256_store_ps(t.vn + h, vn);
    _mm256_store_ps(t.ex + h, ex);
    _mm256_store_ps(t.ey + h, ey);
    t.touching |= bits(touching) << h;
    t.broken |= bits(broken) << h;
    t.resting |= bits(resting) << h;
    t.molten |= molten_bits << h;
    t.sliding |= bits(sliding) << h;
}
}  // namespace contacts8

// The pair law over the first `live` queued pairs (1 to 16), each added to
// its record's sums in order, in eight-lane halves.
[[gnu::noinline]] QUILM_AVX2 void contact_front8(ContactQueue16& q, std::uint32_t live) {
    contacts8::Terms t;
    contacts8::half_terms(q, 0, live < 8 ? live : 8, t);
    if (live > 8) contacts8::half_terms(q, 8, live - 8, t);
    // The sums of the record in `slot` are held here while its pairs come
    // one after another, and written back when another record's come.
    if (t.touching == 0) return;
    std::uint32_t slot = t.owner[__builtin_ctz(t.touching)];
    float v[C_LANES];
    const auto load_sums = [&]() QUILM_AVX2 {
        for (int c = 0; c < C_LANES; ++c) v[c] = q.sums[slot][c];
    };
    const auto store_sums = [&]() QUILM_AVX2 {
        for (int c = 0; c < C_LANES; ++c) q.sums[slot][c] = v[c];
    };
    load_sums();
    for (unsigned b = t.touching; b != 0; b &= b - 1) {
        const unsigned l = static_cast<unsigned>(__builtin_ctz(b));
        if (t.owner[l] != slot) {
            store_sums();
            slot = t.owner[l];
            load_sums();
        }
        if (t.broken >> l & 1u) {
            store_sums();
            contact_law_2d(q.self_of(slot), t.j[l], q.r[l], q.x[l], q.y[l], q.vx[l], q.vy[l],
                           q.sums_of(slot), q.links[slot]);
            load_sums();
            continue;
        }
        ++q.pairs[slot];
        v[C_DE] += t.heat[l];
        v[C_ACC_X] += t.ax[l];
        v[C_ACC_Y] += t.ay[l];
        v[C_DENSITY] += t.density[l];
        v[C_LOAD] += t.load[l];
        v[C_CXX] += t.cxx[l];
        v[C_CXY] += t.cxy[l];
        v[C_CYX] += t.cyx[l];
        v[C_CYY] += t.cyy[l];
        v[C_TORQUE] += t.ftq[l];
        v[C_WEIGHT] += t.wc[l];
        v[C_XSPH_X] += t.xsx[l];
        v[C_XSPH_Y] += t.xsy[l];
        if (!(t.resting >> l & 1u)) {
            // The interface pressure's work is booked after the kick, or at
            // once once the slots are full.
            ContactLinks2D* const links = q.links[slot];
            if (!(links && links->add(t.j[l], t.rate[l], glm::vec2(t.ex[l], t.ey[l]))))
                v[C_DE] -= t.vn[l] * t.rate[l];
        }
        v[C_DE] += t.conduction[l];
        if (t.molten >> l & 1u) {
            v[C_ACC_X] += t.nmx[l];
            v[C_ACC_Y] += t.nmy[l];
        }
        v[C_DE] += t.fde[l];
        if (t.sliding >> l & 1u) {
            v[C_ACC_X] += t.fax[l];
            v[C_ACC_Y] += t.fay[l];
        }
    }
    store_sums();
}
#endif

#if defined(QUILM_HAVE_LANES16)
// The record waiting in `slot`, finished from its tail and its contact sums.
inline void finish_waiting(ContactQueue16& q, std::uint32_t slot) {
    RecordTail2D t = q.tail[slot];
    const float* const v = q.sums[slot];
    t.de = v[C_DE];
    t.acc = glm::vec2(v[C_ACC_X], v[C_ACC_Y]);
    t.contact_density = v[C_DENSITY];
    t.load = v[C_LOAD];
    t.cxx = v[C_CXX];
    t.cxy = v[C_CXY];
    t.cyx = v[C_CYX];
    t.cyy = v[C_CYY];
    t.torque = v[C_TORQUE];
    t.contact_weight = v[C_WEIGHT];
    t.xsph = glm::vec2(v[C_XSPH_X], v[C_XSPH_Y]);
    t.pairs = q.pairs[slot];
    finish_record_2d(t, *q.rec[slot]);
}

// The law over the front vector of queued pairs (all of them when fewer);
// the records whose pairs are all taken are finished, and the pairs left
// move to the front.
template <int Width>
inline void take_front(ContactQueue16& q) {
    constexpr std::uint32_t RING = ContactQueue16::RING;
    const std::uint32_t live = q.queued < 16 ? q.queued : 16;
    if constexpr (Width == 16) {
        contact_front16(q, live);
    } else {
        contact_front8(q, live);
    }
    if (live == q.queued) {
        for (; q.waiting > 0; --q.waiting, q.head = (q.head + 1) % RING) finish_waiting(q, q.head);
        q.queued = 0;
        return;
    }
    for (const std::uint32_t next = q.owner[live]; q.head != next; --q.waiting) {
        finish_waiting(q, q.head);
        q.head = (q.head + 1) % RING;
    }
    const std::uint32_t left = q.queued - live;
    std::memmove(q.owner, q.owner + live, left * sizeof q.owner[0]);
    std::memmove(q.j, q.j + live, left * sizeof q.j[0]);
    std::memmove(q.r, q.r + live, left * sizeof q.r[0]);
    std::memmove(q.x, q.x + live, left * sizeof q.x[0]);
    std::memmove(q.y, q.y + live, left * sizeof q.y[0]);
    std::memmove(q.vx, q.vx + live, left * sizeof q.vx[0]);
    std::memmove(q.vy, q.vy + live, left * sizeof q.vy[0]);
    q.queued = left;
}

// Every queued pair taken and every waiting record finished.
template <int Width>
inline void drain(ContactQueue16& q) {
    while (q.queued > 0) take_front<Width>(q);
}

// The touching pairs of a batch queued, for the record about to wait in
// the next slot; they must fit (PAIRS). A waiting record always has a pair
// queued, and fewer than sixteen pairs are left queued once a record has
// taken its place, so a slot is always free.
inline void queue_contacts(ContactQueue16& q, const NeighbourBatch& nb, const PairLists& lists) {
    QUILM_INVARIANT(q.waiting < ContactQueue16::RING, "contact queue ring full");
    const std::uint32_t slot = (q.head + q.waiting) % ContactQueue16::RING;
    for (std::size_t t = 0; t < lists.n_touch; ++t) {
        const std::size_t m = lists.touch[t];
        const std::uint32_t e = q.queued++;
        q.owner[e] = slot;
        q.j[e] = nb.j[m];
        q.r[e] = nb.r[m];
        q.x[e] = nb.x[m];
        q.y[e] = nb.y[m];
        q.vx[e] = nb.vx[m];
        q.vy[e] = nb.vy[m];
    }
}

// The record of a particle whose contact pairs were queued waits in the
// next slot; the full vectors of pairs are then taken.
template <int Width>
inline void wait_for_contacts(ContactQueue16& q, const ContactSelf2D& s, const RecordTail2D& t,
                              ContinuumStepOut& rec, ContactLinks2D* links) {
    const std::uint32_t slot = (q.head + q.waiting) % ContactQueue16::RING;
    q.theta[slot] = s.theta;
    q.rho[slot] = s.rho;
    q.c0[slot] = s.c0;
    q.z[slot] = s.z;
    q.p_pos[slot] = s.p_pos;
    q.mass[slot] = s.mass;
    q.stiff[slot] = s.stiff;
    q.inv_mass[slot] = s.inv_mass;
    q.temp[slot] = s.temp;
    q.hugoniot_s[slot] = s.hugoniot_s;
    q.friction[slot] = s.friction;
    q.body[slot] = s.body;
    q.gravity = s.under_gravity ? q.gravity | 1u << slot : q.gravity & ~(1u << slot);
    float* const v = q.sums[slot];
    v[C_DE] = t.de;
    v[C_ACC_X] = t.acc.x;
    v[C_ACC_Y] = t.acc.y;
    v[C_DENSITY] = t.contact_density;
    v[C_LOAD] = t.load;
    v[C_CXX] = t.cxx;
    v[C_CXY] = t.cxy;
    v[C_CYX] = t.cyx;
    v[C_CYY] = t.cyy;
    v[C_TORQUE] = t.torque;
    v[C_WEIGHT] = t.contact_weight;
    v[C_XSPH_X] = t.xsph.x;
    v[C_XSPH_Y] = t.xsph.y;
    for (int c = C_LANES; c < 16; ++c) v[c] = 0.0f;
    q.pairs[slot] = t.pairs;
    q.tail[slot] = t;
    q.rec[slot] = &rec;
    q.links[slot] = links;
    ++q.waiting;
    while (q.queued >= 16) take_front<Width>(q);
}

// The pass's side of the law, which every waiting record's starts from.
inline void set_pass(ContactQueue16& q, const ContinuumWorld& w, const ForceConstants2D& k,
                     const ForcePassInputs2D& in) {
    q.pass.hot = in.hot.data();
    q.pass.temperature = w.temperature.data();
    q.pass.dx = k.dx;
    q.pass.d094 = k.d094;
    q.pass.d104 = k.d104;
    q.pass.d110 = k.d110;
    q.pass.dt_floor = maxf(k.dt, 1e-4f);
}
#endif

// The record of particle i (ContinuumWorld::compute_step_out). Everything it
// calls on the way to the pair terms is inlined, so each entry point that
// instantiates it compiles the whole walk for its own instruction set.
//
// The eight- and sixteen-lane records may queue their contact pairs: given
// `contacts` (a ContactQueue16), the record of a particle whose batches hold contact
// pairs waits there for them, and is written once they are taken.
template <int Width, class Block>
[[gnu::always_inline]] inline void step_out_of(const ContinuumWorld& w, std::size_t i,
                                               const ForceConstants2D& k,
                                               const ForcePassInputs2D& in, ContactLinks2D* links,
                                               Block& blk, ContinuumStepOut& rec,
                                               void* contacts = nullptr) {
    const std::vector<glm::vec2>& pos = w.pos;
    const std::vector<glm::vec2>& vel = w.vel;
    const std::vector<glm::vec2>& grav_acc = w.grav_acc;
    // The accelerations of the last step (the predictor has used them).
    const std::vector<glm::vec2>& acc_prev = w.acc;
    const std::vector<float>& rho_ref = w.rho_ref;
    const std::vector<float>& temperature = w.temperature;
    const std::vector<float>& ignition_timer = w.ignition_timer;
    const std::vector<float>& reaction_age = w.reaction_age;
    if (links) links->count = 0;
    const ForceSide* const hot = in.hot.data();
    const ForceSide si = hot[i];
    const MaterialProps& mi = MATERIALS[si.material];
    const std::uint8_t mat_i = si.material;
    const std::uint16_t body_i = si.body;
    const std::uint8_t status_i = si.status;
    const bool reacted_i = status_i == REACTED;
    const glm::vec2 vel_i = vel[i];
    const float rho_i = si.rho;
    const float rho_ref_i = rho_ref[i];
    const float rho_star_i = in.rho_star[i];
    const float temp_i = temperature[i];
    const float m_i = si.mass;
    const float inv_mi = 1.0f / maxf(m_i, 1e-6f);
    const float inv_rho_i = 1.0f / maxf(rho_i, 1e-5f);
    const bool ductile_i = is_ductile(mi);
    const float dt_floor = maxf(k.dt, 1e-4f);
    const float dx = k.dx;
    const glm::vec2 pos_i = pos[i];
    BondSelf self;
    self.hot = hot;
    self.grid_index = in.grid.index.data();
    self.grid_x = in.grid.x.data();
    self.grid_y = in.grid.y.data();
    self.vel = vel.data();
    self.body = body_i;
    self.kind = kind_of(si);
    self.reacted = reacted_i;
    // Contact pairs at or beyond the largest contact distance do nothing.
    self.reach = 1.22f * dx;
    self.theta = si.theta;
    self.d110 = k.d110;
    self.pos_x = splat(pos_i.x);
    self.pos_y = splat(pos_i.y);
    self.vel_x = splat(vel_i.x);
    self.vel_y = splat(vel_i.y);
    self.sf = splat(si.sf);
    self.z = splat(si.z);
    self.rho = splat(rho_i);
    self.rho_rel = splat(si.rho_rel);
    self.c0 = splat(si.c0);
    self.p_pos = splat(si.p_pos);
    self.tension = splat(si.tension);
    self.inv_rho = splat(inv_rho_i);
    self.diffusion = splat(2.0f * 0.12f * k.h);
    self.rho_ref = splat(rho_ref_i);
    self.sxx = splat(si.sxx);
    self.syy = splat(si.syy);
    self.tau = splat(si.tau);
    self.r2 = splat(k.r2);
    self.eps = splat(0.01f * k.h2);
    self.inv_r = splat(k.inv_r);
    self.kernel_norm = splat(k.kernel_norm);
    self.grad_factor = splat(k.grad_factor);
    self.h = splat(k.h);
    self.support = splat(k.r);
    self.inv_w_dx = splat(k.inv_w_dx);
    self.d088 = splat(k.d088);
    self.d104 = splat(k.d104);
    self.d114 = splat(1.14f * dx);
    self.d158 = splat(1.58f * dx);

    glm::vec2 acc_v(0.0f, -k.uniform_gravity);
    bool under_gravity = std::fabs(k.uniform_gravity) > 1e-6f;
    if (k.self_gravity) {
        const glm::vec2 g = grav_acc[i];
        acc_v.x = g.x;
        acc_v.y = g.y - k.uniform_gravity;
        under_gravity = under_gravity || g.x * g.x + g.y * g.y > 1e-12f;
    }
    self.under_gravity = under_gravity;
    const bool can_ignite = status_i == INTACT && mi.detonable;
    // The front's schedule through the particle's own charge (front_schedule.hpp).
    const bool relays = can_ignite && relays_front(mi, mat_i);
    const float due_i = ignition_timer[i];
    const bool scheduled = relays && due_i > 0.0f;
    const float front_reach = FRONT_REACH * dx;
    float relayed = 0.0f;

    // Gas, contact and close-range sums, pair by pair.
    glm::vec2 xsph_v(0.0f);
    // What the gas pairs of detonation products give acc_v, and its dot
    // products with the last accelerations of the partners that are not
    // products.
    glm::vec2 acc_gas(0.0f);
    float partner_kick = 0.0f;
    float drho = 0, de = 0, load = 0, delay = 0, torque_v = 0;
    std::uint32_t pairs = 0;
    float cxx = 0, cxy = 0, cyx = 0, cyy = 0;  // contact gradient sum
    float contact_density = 0, contact_weight = 0;
    // Bond sums, by term and lane.
    V4 bond_acc[T_COUNT];
    clear_accumulators(bond_acc, std::make_index_sequence<T_COUNT>{});

    NeighbourBatch nb;

    // Bond terms that only pairs closer than the repulsion distance or
    // within the cohesion band get.
    auto close_bond = [&](std::size_t m) __attribute__((always_inline)) {
        const ForceSide& sj = hot[nb.j[m]];
        const PairGeometry p = pair_geometry(nb, m, k);
        const float r = p.r;
        const glm::vec2 e(p.ex, p.ey);
        const float b = nb.b[m];
        const float vbar = (si.ref_volume + sj.ref_volume) * 0.5f;
        if (r < k.d088) {
            const float k_hat = harmonic_stiffness(si.stiff, sj.stiff);
            acc_v += short_range_repulsion(vbar, k_hat, k.d088, r, inv_mi) * e;
            return;
        }
        const MaterialProps& mj = MATERIALS[sj.material];
        const bool ductile_j = is_ductile(mj);
        if (!cohesive_pair(ductile_i, ductile_j, mi.detonable, mj.detonable)) return;
        const float ramp = ramp_of(b, r, k.d104);
        const float strength = cohesion_strength(mi, mj, ductile_i && ductile_j);
        acc_v -= ramp * vbar * std::sin(PI * (r - 1.14f * dx) / (0.44f * dx)) * 1.3f * b *
                 strength / dx * inv_mi * e;
    };

    // Pairs with at least one side detonation products.
    auto gas_pair = [&](std::size_t m) __attribute__((always_inline)) {
        const ForceSide& sj = hot[nb.j[m]];
        const bool reacted_j = sj.status == REACTED;
        const PairGeometry p = pair_geometry(nb, m, k);
        const float r = p.r;
        const glm::vec2 e(p.ex, p.ey);
        const glm::vec2 dv(-nb.vx[m], -nb.vy[m]);  // vel_j - vel_i
        const glm::vec2 gw(p.gx, p.gy);
        const float u = maxf(-p.vn, 0.0f);
        const float v_dot_gw = p.v_dot_gw;
        const float c_bar = (si.c0 + sj.c0) * 0.5f;
        const float zs = maxf(si.z + sj.z, 1e-5f);
        const float s_j = sj.z / zs;
        const float vol_j = sj.volume;
        const float rho_tilde = (reacted_j && !reacted_i) ? minf(2.0f * s_j, 1.0f) * rho_i : rho_i;
        drho += rho_tilde * vol_j * v_dot_gw;
        if (sj.material == mat_i && sj.status == status_i) {
            drho += 2.0f * 0.12f * k.h * c_bar * rho_ref_i * vol_j * (sj.rho_rel - si.rho_rel) *
                    (-r * p.dwdr) * p.inv_den;
        }
        const float wk = p.w;
        float visc = 0.0f;
        if (p.xv < 0.0f) {
            const float mu = k.h * p.xv * p.inv_den;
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
        const float pair_scale = vol_j / rho_star_i;
        glm::vec2 a_pair = -(fp * p_sum + visc) * pair_scale * gw;
        de += (si.p_pos + s_j * visc) * vol_j * inv_rho_i * v_dot_gw;
        // The push beyond the bare pressure is work the products do: they
        // pay for it, at the rate the amplified force gives the pair.
        if (drives && reacted_i) de += gas_drive_work(fp, p_sum) * pair_scale * v_dot_gw;
        if (drives && r < 0.92f * dx && u > 0.0f) {
            const float wgt = clampf((0.92f * dx - r) / (0.22f * dx), 0.0f, 1.0f);
            const float m_red = m_i * sj.mass / maxf(m_i + sj.mass, 1e-6f);
            const float rho_gas = reacted_i ? rho_i : sj.rho;
            const float f =
                gas_solid_impulse(k.d094, si.p_pos, sj.p_pos, rho_gas, u, wgt, m_red, dt_floor);
            a_pair += f * inv_mi * e;
            de += s_j * f * 0.06f * u * inv_mi;
        }
        acc_v += a_pair;
        // The products pay the work their pairs' kicks add (pair_rules.hpp).
        if (reacted_i) {
            acc_gas += a_pair;
            if (!reacted_j) partner_kick += glm::dot(a_pair, acc_prev[nb.j[m]]);
        }
        xsph_v += 0.025f * vol_j * wk * dv;
    };

    // Contact pairs: other bodies, and broken, molten or weakened bonds.
    ContactSelf2D cself;
    cself.hot = hot;
    cself.temperature = temperature.data();
    cself.body = body_i;
    cself.under_gravity = under_gravity;
    cself.theta = si.theta;
    cself.rho = rho_i;
    cself.c0 = si.c0;
    cself.z = mi.c0 * rho_i;
    cself.p_pos = si.p_pos;
    cself.mass = m_i;
    cself.stiff = si.stiff;
    cself.inv_mass = inv_mi;
    cself.temp = temp_i;
    cself.hugoniot_s = mi.hugoniot_s;
    cself.friction = mi.friction;
    cself.dx = dx;
    cself.d094 = k.d094;
    cself.d104 = k.d104;
    cself.d110 = k.d110;
    cself.dt_floor = dt_floor;
    auto contact_pair = [&](std::size_t m) __attribute__((always_inline)) {
        contact_law_2d(cself, nb.j[m], nb.r[m], nb.x[m], nb.y[m], nb.vx[m], nb.vy[m],
                       {de, acc_v.x, acc_v.y, contact_density, load, cxx, cxy, cyx, cyy, torque_v,
                        contact_weight, xsph_v.x, xsph_v.y, pairs},
                       links);
    };

    // Contact pairs of this particle queued so far (the last ones queued),
    // and the law taken over them at once, in order, and their queue
    // entries given back.
    std::uint32_t queued_here = 0;
    [[maybe_unused]] auto take_queued_here = [&]() __attribute__((always_inline)) {
#if defined(QUILM_HAVE_LANES16)
        if constexpr (Width >= 8) {
            ContactQueue16& q = *static_cast<ContactQueue16*>(contacts);
            for (std::uint32_t e = q.queued - queued_here; e < q.queued; ++e) {
                contact_law_2d(cself, q.j[e], q.r[e], q.x[e], q.y[e], q.vx[e], q.vy[e],
                               {de, acc_v.x, acc_v.y, contact_density, load, cxx, cxy, cyx, cyy,
                                torque_v, contact_weight, xsph_v.x, xsph_v.y, pairs},
                               links);
            }
            q.queued -= queued_here;
            queued_here = 0;
        }
#endif
    };
    const std::uint32_t sentinel = in.grid.sentinel;
    auto flush = [&](std::size_t count) __attribute__((always_inline)) {
        PairLists lists;
        if constexpr (Width == 4) {
            for (std::size_t m = count; m % LANES != 0; ++m) nb.entry[m] = sentinel;
        }
#if defined(QUILM_HAVE_LANES16)
        if constexpr (Width == 16) {
            pairs += static_cast<std::uint32_t>(bond_batch16(self, nb, count, bond_acc, lists));
        } else
#endif
#if defined(QUILM_HAVE_LANES8)
            if constexpr (Width == 8) {
            pairs += static_cast<std::uint32_t>(bond_batch8(self, nb, count, bond_acc, lists));
        } else
#endif
        {
            for (std::size_t g = 0; g < count; g += LANES) {
                pairs += static_cast<std::uint32_t>(bond_group(
                    self, nb, g, count - g < LANES ? count - g : LANES, bond_acc, lists));
            }
        }
        if (can_ignite) {
            for (std::size_t m = 0; m < count; ++m) {
                const std::uint32_t j = nb.j[m];
                const ForceSide& sj = hot[j];
                const float r = nb.r[m];
                const bool own_charge = relays && sj.body == body_i && sj.material == mat_i;
                if (sj.status == REACTED) {
                    if (reaction_age[j] < 4.0f && r < front_reach) {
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
                    if (mat_i == mat::FUZE && sj.body != body_i && r < 0.98f * dx &&
                        nb.vx[m] * nb.vx[m] + nb.vy[m] * nb.vy[m] > 0.015f * 0.015f) {
                        delay = MIN_IGNITION_DELAY;
                    }
                    if (own_charge && r < front_reach) {
                        relayed = relay_front(relayed, ignition_timer[j], r, mi.det_velocity);
                    }
                }
            }
        }
        pairs += static_cast<std::uint32_t>(lists.n_gas);
#if defined(QUILM_HAVE_LANES16)
        // The contact pairs queued from the earlier batches must come before
        // this batch's close and gas pairs, and leave room for its contact
        // pairs; where either would fail they are taken at once, in order.
        if constexpr (Width >= 8) {
            if (queued_here != 0) {
                const ContactQueue16& q = *static_cast<ContactQueue16*>(contacts);
                if (lists.n_close != 0 || lists.n_gas != 0 ||
                    q.queued + lists.n_touch > ContactQueue16::PAIRS)
                    take_queued_here();
            }
        }
#endif
        for (std::size_t q = 0; q < lists.n_close; ++q) close_bond(lists.close[q]);
        for (std::size_t q = 0; q < lists.n_gas; ++q) gas_pair(lists.gas[q]);
#if defined(QUILM_HAVE_LANES16)
        if constexpr (Width >= 8) {
            if (contacts && lists.n_touch != 0) {
                queue_contacts(*static_cast<ContactQueue16*>(contacts), nb, lists);
                queued_here += static_cast<std::uint32_t>(lists.n_touch);
                return;
            }
        }
#endif
        for (std::size_t q = 0; q < lists.n_touch; ++q) contact_pair(lists.touch[q]);
    };
#if defined(QUILM_HAVE_LANES16)
    if constexpr (Width == 16) {
        walk_neighbor_batches16<BATCH>(w, in.grid, i, nb, flush, blk);
    } else
#endif
#if defined(QUILM_HAVE_LANES8)
        if constexpr (Width == 8) {
        walk_neighbor_batches8<BATCH>(w, in.grid, i, nb, flush, blk);
    } else
#endif
    {
        walk_neighbor_batches_2d<BATCH>(w, in.grid, i, nb.entry, flush, blk);
    }

    // Built where it is used: a record that waits keeps its tail, one that
    // does not is finished from registers.
    const auto tail_of = [&]() __attribute__((always_inline)) {
        RecordTail2D t;
        for (std::size_t q = 0; q < T_COUNT; ++q) t.bond[q] = lane_total(bond_acc[q]);
        t.acc = acc_v;
        t.kick_work =
            reacted_i ? gas_kick_work(glm::dot(acc_gas, acc_v), partner_kick, 0.5f * k.dt) : 0.0f;
        t.xsph = xsph_v;
        t.drho = drho;
        t.de = de;
        t.load = load;
        t.delay = delay;
        t.relayed = relayed;
        t.torque = torque_v;
        t.pairs = pairs;
        t.cxx = cxx;
        t.cxy = cxy;
        t.cyx = cyx;
        t.cyy = cyy;
        t.contact_density = contact_density;
        t.contact_weight = contact_weight;
        return t;
    };
#if defined(QUILM_HAVE_LANES16)
    if constexpr (Width >= 8) {
        if (queued_here != 0) {
            wait_for_contacts<Width>(*static_cast<ContactQueue16*>(contacts), cself, tail_of(), rec,
                                     links);
            return;
        }
    }
#endif
    finish_record_2d(tail_of(), rec);
}

// The records of particles [b, e) on the plain SSE2 build.
void records_sse2(ContinuumWorld& w, const ForceConstants2D& k, const ForcePassInputs2D& in,
                  std::size_t b, std::size_t e) {
    FlatBlock2D blk;
    for (std::size_t i = b; i < e; ++i)
        step_out_of<4>(w, i, k, in, &w.contact_links[i], blk, w.step_out[i]);
}

#if defined(QUILM_HAVE_LANES8)
#define QUILM_FORCES2D_AVX2 1
// The same records with the eight-lane walk and kernels: the operations,
// and so the bits, are the same. Everything they call is inlined into them
// (but the bond batches and the block look-ups, kept out of line), as in
// the sixteen-lane records: the walk, compiled for AVX2, can only be
// inlined into a function compiled for it.
[[gnu::flatten]] QUILM_AVX2 void records_avx2(ContinuumWorld& w, const ForceConstants2D& k,
                                              const ForcePassInputs2D& in, std::size_t b,
                                              std::size_t e) {
    BlockGroups blk;
    ContactQueue16 contacts;
    set_pass(contacts, w, k, in);
    for (std::size_t i = b; i < e; ++i)
        step_out_of<8>(w, i, k, in, &w.contact_links[i], blk, w.step_out[i], &contacts);
    drain<8>(contacts);
}
#endif

#if defined(QUILM_HAVE_LANES16) && defined(QUILM_FORCES2D_AVX2)
#define QUILM_FORCES2D_AVX512 1
// The sixteen-lane records, with the queue of their contact pairs drained at
// the end. Everything they call is inlined into them (but the bond batches,
// the block look-ups and the queued law, kept out of line): left to itself
// the compiler would keep the walk apart once the records grew, and the
// walk would then reach every sum of the record through memory.
[[gnu::flatten]] QUILM_AVX512 void records_avx512(ContinuumWorld& w, const ForceConstants2D& k,
                                                  const ForcePassInputs2D& in, std::size_t b,
                                                  std::size_t e) {
    BlockGroups blk;
    ContactQueue16 contacts;
    set_pass(contacts, w, k, in);
    for (std::size_t i = b; i < e; ++i)
        step_out_of<16>(w, i, k, in, &w.contact_links[i], blk, w.step_out[i], &contacts);
    drain<16>(contacts);
}
#endif

}  // namespace

ContinuumStepOut ContinuumWorld::compute_step_out(std::size_t i, const ForceConstants2D& k,
                                                  const ForcePassInputs2D& in,
                                                  ContactLinks2D* links) const {
    FlatBlock2D blk;
    ContinuumStepOut out;
    step_out_of<4>(*this, i, k, in, links, blk, out);
    return out;
}

bool force_isa_2d_supported(ForceIsa2D isa) {
    switch (isa) {
        case ForceIsa2D::Sse2:
            return true;
        case ForceIsa2D::Avx2:
#if defined(QUILM_FORCES2D_AVX2)
            return lanes8::available();
#else
            return false;
#endif
        case ForceIsa2D::Avx512:
#if defined(QUILM_FORCES2D_AVX512)
            return lanes16::available();
#else
            return false;
#endif
    }
    return false;
}

ForceIsa2D default_force_isa_2d() {
    static const ForceIsa2D isa = force_isa_2d_supported(ForceIsa2D::Avx512) ? ForceIsa2D::Avx512
                                  : force_isa_2d_supported(ForceIsa2D::Avx2) ? ForceIsa2D::Avx2
                                                                             : ForceIsa2D::Sse2;
    return isa;
}

void run_force_pass_2d(ContinuumWorld& w, const ForceConstants2D& k) {
    run_force_pass_2d(w, k, default_force_isa_2d());
}

void run_force_pass_2d(ContinuumWorld& w, const ForceConstants2D& k, ForceIsa2D isa,
                       ForceSides2D sides) {
    QUILM_INVARIANT(force_isa_2d_supported(isa), "force pass instruction set not supported here");
    // The sides, the flattened grid and the walks index the arrays by the
    // grid's links unchecked, so lengths and links are checked once here.
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.step_out.size() == n, "step_out not sized to the particle count");
    QUILM_INVARIANT(w.grid_next.size() == n && w.grid_heads.size() == GRID_BUCKETS,
                    "neighbour grid not rebuilt for the particle count");
    QUILM_INVARIANT(w.vel.size() == n && w.grav_acc.size() == n && w.mass.size() == n &&
                        w.rho.size() == n && w.rho_ref.size() == n && w.pressure.size() == n &&
                        w.temperature.size() == n && w.damage.size() == n && w.s_xx.size() == n &&
                        w.s_yy.size() == n && w.s_xy.size() == n && w.material.size() == n &&
                        w.body_id.size() == n && w.status.size() == n && w.reaction_age.size() == n,
                    "particle arrays of unequal length");
    // The flattening checks every link a walk can reach before following it.
    ForcePassInputs2D& in = force_inputs_2d();
    bool grid_ok = false;
    if (sides == ForceSides2D::Prepared) {
        QUILM_INVARIANT(in.hot.size() == n && in.rho_star.size() == n,
                        "force sides not prepared for the particle count");
        // The tally is the linking's of this step; a second pass without a
        // new one measures the lists of every bucket.
        grid_ok =
            in.tally_known ? flatten_grid_2d(w, in.grid, in.tally) : flatten_grid_2d(w, in.grid);
        in.tally_known = false;
    } else {
        grid_ok = prepare_force_pass_2d(w, in);
    }
    QUILM_INVARIANT(grid_ok, "neighbour grid links past the particle arrays");
    w.contact_links.resize(n);
    void (*records)(ContinuumWorld&, const ForceConstants2D&, const ForcePassInputs2D&, std::size_t,
                    std::size_t) = records_sse2;
#if defined(QUILM_FORCES2D_AVX2)
    if (isa == ForceIsa2D::Avx2) records = records_avx2;
#endif
#if defined(QUILM_FORCES2D_AVX512)
    if (isa == ForceIsa2D::Avx512) records = records_avx512;
#endif
    pool::for_ranges(n, w.affinity, [&](std::size_t b, std::size_t e) { records(w, k, in, b, e); });
}

}  // namespace quilm
