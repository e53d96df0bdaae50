// Grid-lumped self-gravity. Accumulations run in particle order on the
// calling thread so the nodes are the same on any worker count; finding
// each particle's cell and the per-particle evaluation run on the pool.
// Particles are evaluated in blocks of eight (sixteen with AVX-512, chosen
// at run time), each with its own running sum in node order, so the inner
// loop runs across particles in vectors (written out with SSE2, and once
// for AVX2 and AVX-512 in gravity_laws.inc, which the compiler would not do
// by itself) without reordering any particle's sum. The loop is bound by
// its square root and divisions, whose eight-lane forms cost little more
// than the four-lane ones: a block of eight in one AVX2 vector takes about
// half the time of two SSE2 halves.
#include "sim/gravity.hpp"

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/response16.hpp"
#include "sim/response8.hpp"

namespace quilm {

namespace {

template <int D>
using Vec = glm::vec<D, float>;

template <int D>
struct Node {
    Vec<D> p;
    float m;
};

template <int D>
struct Cell {
    float w = 0;
    Vec<D> ps{0.0f};
};

// Mass-weighted centre and spread of the finite particles: M, c and the
// half size L of the square/cube laid around them. Gives false when M <= 0.
template <int D, class World>
bool domain_of(const World& w, Vec<D>& c, float& half) {
    const std::size_t n = w.size();
    float m_sum = 0;
    Vec<D> s(0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (!all_finite(w.pos[i])) continue;
        m_sum += w.mass[i];
        s += w.mass[i] * w.pos[i];
    }
    if (!(m_sum > 0.0f)) return false;
    c = s / m_sum;
    float r2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!all_finite(w.pos[i])) continue;
        r2 += w.mass[i] * length_sq(w.pos[i] - c);
    }
    r2 /= m_sum;
    half = clampf(3.4f * std::sqrt(r2), 28.0f, 600.0f);
    return true;
}

// The cell of each finite particle (NO_INDEX for the others) and its signed
// weight, on the pool: the divisions and floors are most of a deposit, and
// nothing in them depends on another particle.
template <int D, int N>
void locate(const auto& w, const Vec<D>& origin, float cell, std::vector<std::uint32_t>& where,
            std::vector<float>& weight) {
    const std::size_t n = w.size();
    where.resize(n);
    weight.resize(n);
    pool::parallel_for(
        0, n,
        [&](std::size_t i) {
            const Vec<D> p = w.pos[i];
            if (!all_finite(p)) {
                where[i] = NO_INDEX;
                return;
            }
            std::size_t k = 0, stride = 1;
            for (int a = 0; a < D; ++a) {
                const int ix = std::clamp(floor_to_i32((p[a] - origin[a]) / cell), 0, N - 1);
                k += static_cast<std::size_t>(ix) * stride;
                stride *= N;
            }
            where[i] = static_cast<std::uint32_t>(k);
            weight[i] = gravity_factor(w.material[i]) * w.mass[i];
        },
        2048);
}

// Sums of the located particles into their cells, in particle order.
template <int D, int N>
void deposit(const auto& w, const std::vector<std::uint32_t>& where,
             const std::vector<float>& weight, std::vector<Cell<D>>& attract,
             std::vector<Cell<D>>& repel) {
    std::size_t cells = 1;
    for (int a = 0; a < D; ++a) cells *= N;
    attract.assign(cells, Cell<D>{});
    repel.assign(attract.size(), Cell<D>{});
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::uint32_t k = where[i];
        if (k == NO_INDEX) continue;
        const Vec<D> p = w.pos[i];
        const float s = weight[i];
        if (s >= 0.0f) {
            attract[k].w += s;
            attract[k].ps += s * p;
        } else {
            repel[k].w += -s;
            repel[k].ps += -s * p;
        }
    }
}

template <int D>
void build_nodes(const std::vector<Cell<D>>& attract, const std::vector<Cell<D>>& repel,
                 std::vector<Node<D>>& nodes) {
    nodes.clear();
    for (const Cell<D>& c : attract)
        if (c.w > 0.0f) nodes.push_back({c.ps / c.w, c.w});
    for (const Cell<D>& c : repel)
        if (c.w > 0.0f) nodes.push_back({c.ps / c.w, -c.w});
}

// The node loop one vector of particles at a time: wide16::node_sums for
// AVX-512 and wide8::node_sums for AVX2.
#define QUILM_LANE_BODY "sim/gravity_laws.inc"
#include "sim/lane_widths.inc"

// The node loop for eight particles, lane l of px and acc.
template <int D>
void node_sums8(const std::vector<Node<D>>& nodes, float eps2, float g,
                const std::array<float, 16>* px, std::array<float, 16>* acc) {
#if defined(__SSE2__)
    // The loop below, four lanes to a vector: the same operations in the
    // same order, so the same sums.
    __m128 vp[D][2], va[D][2];
    for (int a = 0; a < D; ++a) {
        for (int h = 0; h < 2; ++h) {
            vp[a][h] = _mm_loadu_ps(px[a].data() + 4 * h);
            va[a][h] = _mm_setzero_ps();
        }
    }
    const __m128 ve = _mm_set1_ps(eps2), one = _mm_set1_ps(1.0f);
    for (const Node<D>& nd : nodes) {
        const __m128 mg = _mm_set1_ps(nd.m * g);
        __m128 np[D];
        for (int a = 0; a < D; ++a) np[a] = _mm_set1_ps(nd.p[a]);
        for (int h = 0; h < 2; ++h) {
            __m128 d[D];
            for (int a = 0; a < D; ++a) d[a] = _mm_sub_ps(np[a], vp[a][h]);
            __m128 t = _mm_mul_ps(d[0], d[0]);
            for (int a = 1; a < D; ++a) t = _mm_add_ps(t, _mm_mul_ps(d[a], d[a]));
            t = _mm_add_ps(t, ve);
            const __m128 k = _mm_mul_ps(_mm_div_ps(_mm_div_ps(one, _mm_sqrt_ps(t)), t), mg);
            for (int a = 0; a < D; ++a) va[a][h] = _mm_add_ps(va[a][h], _mm_mul_ps(k, d[a]));
        }
    }
    for (int a = 0; a < D; ++a)
        for (int h = 0; h < 2; ++h) _mm_storeu_ps(acc[a].data() + 4 * h, va[a][h]);
#else
    for (const Node<D>& nd : nodes) {
        const float mg = nd.m * g;
        for (std::size_t l = 0; l < 8; ++l) {
            float d[D];
            for (int a = 0; a < D; ++a) d[a] = nd.p[a] - px[a][l];
            float t = d[0] * d[0];
            for (int a = 1; a < D; ++a) t += d[a] * d[a];
            t += eps2;
            const float k = (1.0f / std::sqrt(t)) / t * mg;
            for (int a = 0; a < D; ++a) acc[a][l] += k * d[a];
        }
    }
#endif
}

std::atomic<unsigned> pinned_lanes{0};

// The vector width of the evaluation: 16, 8 or 4 (blocks of eight as two
// SSE2 halves), the widest the processor runs up to the pinned one.
unsigned evaluation_lanes() {
    const unsigned pinned = pinned_lanes.load(std::memory_order_relaxed);
    const unsigned cap = pinned == 0 ? 16u : pinned;
#if defined(QUILM_HAVE_LANES16)
    if (cap >= 16 && lanes16::available()) return 16;
#endif
#if defined(QUILM_HAVE_LANES8)
    if (cap >= 8 && lanes8::available()) return 8;
#endif
    return 4;
}

// grav_acc of every particle from the node list. Non-finite particles get
// `broken` (zero in 2D; in 3D the evaluation itself, which is not finite).
template <int D, class World>
void evaluate(World& w, const std::vector<Node<D>>& nodes, float eps2, float g, bool zero_broken) {
    const unsigned lanes = evaluation_lanes();
    const std::size_t B = lanes == 16 ? 16 : 8;
    const std::size_t n = w.size();
    pool::for_chunks(n, 256, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t b0 = begin; b0 < end; b0 += B) {
            const std::size_t cnt = std::min(B, end - b0);
            std::array<float, 16> px[D], acc[D];
            for (int a = 0; a < D; ++a) {
                px[a].fill(0.0f);
                acc[a].fill(0.0f);
                for (std::size_t l = 0; l < cnt; ++l) px[a][l] = w.pos[b0 + l][a];
            }
            switch (lanes) {
#if defined(QUILM_HAVE_LANES16)
                case 16:
                    wide16::node_sums<D>(nodes.data(), nodes.size(), eps2, g, px, acc);
                    break;
#endif
#if defined(QUILM_HAVE_LANES8)
                case 8:
                    wide8::node_sums<D>(nodes.data(), nodes.size(), eps2, g, px, acc);
                    break;
#endif
                default:
                    node_sums8<D>(nodes, eps2, g, px, acc);
            }
            for (std::size_t l = 0; l < cnt; ++l) {
                const std::size_t i = b0 + l;
                Vec<D> a;
                for (int k = 0; k < D; ++k) a[k] = acc[k][l];
                if (zero_broken && !all_finite(w.pos[i])) {
                    w.grav_acc[i] = Vec<D>(0.0f);
                } else {
                    w.grav_acc[i] = gravity_factor(w.material[i]) * a;
                }
            }
        }
    });
}

template <int D>
struct Scratch {
    std::vector<Cell<D>> attract, repel;
    std::vector<Node<D>> nodes;
    std::vector<std::uint32_t> where;
    std::vector<float> weight;
};

// Scratch reused across calls so a step never allocates once warmed up.
template <int D>
Scratch<D>& scratch() {
    thread_local Scratch<D> s;
    return s;
}

}  // namespace

void pin_gravity_lanes(unsigned lanes) {
    pinned_lanes.store(lanes == 4 || lanes == 8 || lanes == 16 ? lanes : 0,
                       std::memory_order_relaxed);
}

unsigned gravity_lanes() {
    return evaluation_lanes();
}

void ContinuumWorld::update_self_gravity() {
    const std::size_t n = size();
    if (n == 0) return;
    QUILM_INVARIANT(mass.size() >= n && material.size() >= n, "gravity inputs shorter than pos");
    // A particle whose position is not finite takes no part: one broken
    // particle must not turn every node, and so every force, into NaN.
    Vec<2> c;
    float half = 0;
    if (!domain_of<2>(*this, c, half)) return;
    const float cell = (2.0f * half) / 32.0f;
    const Vec<2> origin = c - Vec<2>(half);
    Scratch<2>& s = scratch<2>();
    locate<2, 32>(*this, origin, cell, s.where, s.weight);
    deposit<2, 32>(*this, s.where, s.weight, s.attract, s.repel);
    build_nodes<2>(s.attract, s.repel, s.nodes);
    const float eps2 = 0.2f * (cell * cell) + (2.4f * dx) * (2.4f * dx);
    evaluate<2>(*this, s.nodes, eps2, self_gravity_g, true);
}

GravityDomain ContinuumWorld3D::gravity_domain_params() const {
    const GravityDomain fallback{-50.0f, -50.0f, -50.0f, 100.0f, self_gravity_g};
    if (size() == 0) return fallback;
    Vec<3> c;
    float half = 0;
    if (!domain_of<3>(*this, c, half)) return fallback;
    return {c.x - half, c.y - half, c.z - half, 2.0f * half, self_gravity_g};
}

void ContinuumWorld3D::update_self_gravity() {
    const std::size_t n = size();
    if (n == 0) return;
    QUILM_INVARIANT(mass.size() >= n && material.size() >= n, "gravity inputs shorter than pos");
    const GravityDomain dom = gravity_domain_params();
    const float cell = maxf(dom.size, 1.0f) / 16.0f;
    const Vec<3> origin(dom.origin_x, dom.origin_y, dom.origin_z);
    Scratch<3>& s = scratch<3>();
    locate<3, 16>(*this, origin, cell, s.where, s.weight);
    deposit<3, 16>(*this, s.where, s.weight, s.attract, s.repel);
    build_nodes<3>(s.attract, s.repel, s.nodes);
    const float eps2 = 0.22f * (cell * cell) + (2.4f * dx) * (2.4f * dx);
    evaluate<3>(*this, s.nodes, eps2, dom.g, false);
}

}  // namespace quilm
