// The staging predictor: velocity-Verlet steps of adaptive length over the
// proxies, a swept contact test per close pair and step, and frozen bodies
// once they touch. Contacts within one step are resolved earliest first, so
// a body stopped by one contact cannot take part in a later one of the same
// step. The step length follows the fastest body and the strongest pull so
// a fast pass is swept finely enough to be caught and a slow orbit still
// covers ground in the fixed number of steps.
#include "scene/trajectory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"
#include "common/vecmath.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quilm {

namespace {

// Each step saves the old positions in x_prev, moves the active bodies, freezes those that touch,
// and only then computes the new accelerations, so a body stopped in this step no longer pulls on
// the rest. One State value carries it all, and its vectors share one body index: targets first,
// then projectiles. pair_contact reads the straight path from x_prev to x and reports the fraction
// at which two bodies meet. apply_stop clears the active flag, which takes a body out of motion,
// pull and contact tests alike. The gravity functions keep no state and work from the positions
// and flags passed in.
constexpr float SWEEP_MARGIN = 0.4f;      // cm added to the radius sum of the broad sweep test
constexpr float SWEEP_PITCH = 0.35f;      // cm of relative travel per sub-step
// 28 sub-steps of 0.35 cm cover 9.8 cm of relative travel; beyond that the sub-steps grow longer
// instead of more numerous.
constexpr std::int32_t MAX_SUBSTEPS = 28;
// Six halvings narrow the bracket to 1/64 of one sub-step.
constexpr int BISECTIONS = 6;
constexpr float TRAIL_SPACING_SQ = 0.72f;
// A multiple of four, so rounding the lane count up to whole SSE registers stays inside the
// arrays.
constexpr std::size_t MAX_ATTRACTED_NODES = 12;

glm::vec2 lerp(glm::vec2 a, glm::vec2 b, float f) { return a * (1.0f - f) + b * f; }

// The softening term keeps r2 above zero, so two coinciding points give no pull instead of a
// division by zero.
glm::vec2 softened_pull(glm::vec2 d, float g_mass, float soft_sq) {
    const float r2 = length_sq(d) + soft_sq;
    return d * (g_mass / (r2 * std::sqrt(r2)));
}

struct PairContact {
    std::size_t i = 0, j = 0;
    // Fraction of the step, 0 at x_prev and 1 at x; the default lies outside that range.
    float f = 2.0f;
    glm::vec2 point{0, 0};
};

struct State {
    std::vector<BodyProxy> proxies;
    std::vector<glm::vec2> x, v, a, x_prev, last_sample;
    std::vector<bool> active;
    std::vector<StagingTrajectory> out;
};

// Finds the first contact of i and j while both move in straight lines from x_prev to x. A circle
// test on the relative motion discards distant pairs before the costlier calls to collide_bodies.
std::optional<PairContact> pair_contact(const State& st, std::size_t i, std::size_t j) {
    const BodyProxy &pi = st.proxies[i], &pj = st.proxies[j];
    const glm::vec2 s0 = st.x_prev[i] - st.x_prev[j];
    const glm::vec2 delta = (st.x[i] - st.x[j]) - s0;
    const float dd = length_sq(delta);
    // Fraction of closest approach. With s0 = (4, 0) and delta = (-8, 0) it is 32 / 64 = 0.5. A
    // pair with almost no relative motion uses 0, which avoids dividing by nearly nothing.
    const float t = dd > 1e-12f ? clampf(-(s0.x * delta.x + s0.y * delta.y) / dd, 0.0f, 1.0f) : 0.0f;
    const float reach = pi.radius + pj.radius + SWEEP_MARGIN;
    // Written as a negated test so that a NaN distance is rejected too.
    if (!(length_sq(s0 + t * delta) <= reach * reach)) return std::nullopt;

    const auto at = [&](float f) {
        return collide_bodies(pi, pj, lerp(st.x_prev[i], st.x[i], f), lerp(st.x_prev[j], st.x[j], f));
    };
    // A relative travel of 2 cm gives ceil(5.71) = 6 sub-steps. The minimum of 1 still tests a
    // pair at relative rest, at the end of the step.
    const std::int32_t n = std::clamp(
        saturating_cast<std::int32_t>(std::ceil(std::sqrt(dd) / SWEEP_PITCH)), 1, MAX_SUBSTEPS);
    for (std::int32_t k = 1; k <= n; ++k) {
        const float fh = static_cast<float>(k) / static_cast<float>(n);
        std::optional<glm::vec2> hit = at(fh);
        if (!hit) continue;
        // The bisection keeps a contact at hi and moves lo only to fractions without one.
        float lo = static_cast<float>(k - 1) / static_cast<float>(n), hi = fh;
        for (int b = 0; b < BISECTIONS; ++b) {
            const float mid = (lo + hi) / 2;
            if (std::optional<glm::vec2> h = at(mid)) {
                hi = mid;
                hit = h;
            } else {
                lo = mid;
            }
        }
        // Returns hi, not the middle of the bracket, so the point belongs to a position where
        // collide_bodies did report a contact.
        return PairContact{i, j, hi, *hit};
    }
    return std::nullopt;
}

// A light projectile striking a much heavier target stops, the target does
// not notice; the reverse holds too. Any other contact stops both.
void apply_stop(State& st, std::size_t i, std::size_t j, glm::vec2 point, glm::vec2 stop_i,
                glm::vec2 stop_j, bool add_trail) {
    const BodyProxy &pi = st.proxies[i], &pj = st.proxies[j];
    // A target of mass 10 flies on past a projectile of mass 3 (3.5 > 3) but stops for one of mass
    // 4. The two flags need opposite body kinds, so they cannot both hold and each call stops at
    // least one body.
    const bool i_flies = !pi.is_projectile && pj.is_projectile && 0.35f * pi.mass > pj.mass;
    const bool j_flies = pi.is_projectile && !pj.is_projectile && 0.35f * pj.mass > pi.mass;
    const auto stop = [&](std::size_t k, glm::vec2 at) {
        StagingTrajectory& t = st.out[k];
        // Start overlaps pass false here, because the trail already begins with that same centre.
        if (add_trail) t.trail.push_back(at);
        t.contact = point;
        if (!t.stop) t.stop = at;
        st.active[k] = false;
    };
    if (!i_flies) stop(i, stop_i);
    if (!j_flies) stop(j, stop_j);
}

}  // namespace

float compute_domain_soft_sq(const std::vector<BodyProxy>& proxies, const std::vector<glm::vec2>& x,
                             const std::vector<bool>& active, float dx) {
    const float base = (2.4f * dx) * (2.4f * dx);
    const std::size_t n = std::min({proxies.size(), x.size(), active.size()});
    float m = 0;
    glm::vec2 c{0, 0};
    for (std::size_t i = 0; i < n; ++i)
        if (active[i]) {
            m += proxies[i].mass;
            c += proxies[i].mass * x[i];
        }
    if (n == 0 || !(m > 0)) return base + 0.6f;
    c /= m;
    // Each body counts its squared distance from the common centre plus its own spread_sq, so a
    // lone body can still give a width.
    float inertia = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (active[i]) inertia += proxies[i].mass * (length_sq(x[i] - c) + proxies[i].spread_sq);
    // With inertia / m = 100, half is 34, h is 68 / 32 = 2.125 and the added term is about 0.90.
    // The lower limit of 28 keeps that term at 0.61 or more for tight groups.
    const float half = minf(maxf(3.4f * std::sqrt(inertia / m), 28.0f), 600.0f);
    const float h = 2.0f * half * 0.03125f;
    return base + 0.2f * h * h;
}

glm::vec2 compute_pair_gravity_acc(const BodyProxy& a, const BodyProxy& b, glm::vec2 xa,
                                   glm::vec2 xb, float g, float soft_sq) {
    const glm::vec2 d = xb - xa;
    const float near = 4.2f * (a.radius + b.radius);
    // Bodies far apart, or with at most one node each, are treated as points. Radii of 5 and 3 put
    // the limit at 33.6 between centres.
    if (length_sq(d) > near * near || (a.mass_nodes.size() <= 1 && b.mass_nodes.size() <= 1)) {
        const float fa = a.mass > 0 ? a.grav_mass / a.mass : 1.0f;
        return g * fa * softened_pull(d, b.grav_mass, soft_sq);
    }
    if (a.mass_nodes.empty()) return {0, 0};
    const std::size_t na = a.mass_nodes.size();
    // Rounded up so that no more than 12 nodes are taken: 30 nodes give a stride of 3 and 10
    // samples.
    const std::size_t stride = (na + MAX_ATTRACTED_NODES - 1) / MAX_ATTRACTED_NODES;
    // The sampled nodes of a sit in lanes, each summing b's nodes in order:
    // this is the predictor's inner loop. Spare lanes stand far away and
    // carry no mass, so they add nothing.
    alignas(16) float px[MAX_ATTRACTED_NODES], py[MAX_ATTRACTED_NODES];
    alignas(16) float gx[MAX_ATTRACTED_NODES] = {}, gy[MAX_ATTRACTED_NODES] = {};
    std::size_t used = 0;
    float m = 0;
    for (std::size_t k = 0; k < na && used < MAX_ATTRACTED_NODES; k += stride, ++used) {
        const MassNode& an = a.mass_nodes[k];
        px[used] = xa.x + an.x;
        py[used] = xa.y + an.y;
        m += an.mass;
    }
    // At this distance r2 still fits a float while r2 * sqrt(r2) overflows to infinity, which
    // makes the weight zero.
    for (std::size_t k = used; k < MAX_ATTRACTED_NODES; ++k) px[k] = py[k] = 1e18f;
    const std::size_t lanes = (used + 3) / 4 * 4;
#if defined(__SSE2__)
    const __m128 eps = _mm_set1_ps(soft_sq);
    for (const MassNode& bn : b.mass_nodes) {
        const __m128 bx = _mm_set1_ps(xb.x + bn.x), by = _mm_set1_ps(xb.y + bn.y);
        const __m128 bg = _mm_set1_ps(bn.grav_mass);
        for (std::size_t l = 0; l < lanes; l += 4) {
            const __m128 dx = _mm_sub_ps(bx, _mm_load_ps(px + l));
            const __m128 dy = _mm_sub_ps(by, _mm_load_ps(py + l));
            const __m128 r2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), eps);
            // The same formula as softened_pull for four lanes at once; g is left out here and
            // applied in the final sum.
            const __m128 w = _mm_div_ps(bg, _mm_mul_ps(r2, _mm_sqrt_ps(r2)));
            _mm_store_ps(gx + l, _mm_add_ps(_mm_load_ps(gx + l), _mm_mul_ps(dx, w)));
            _mm_store_ps(gy + l, _mm_add_ps(_mm_load_ps(gy + l), _mm_mul_ps(dy, w)));
        }
    }
#else
    for (const MassNode& bn : b.mass_nodes)
        for (std::size_t l = 0; l < lanes; ++l) {
            const glm::vec2 f = softened_pull(xb + glm::vec2(bn.x, bn.y) - glm::vec2(px[l], py[l]), bn.grav_mass, soft_sq);
            gx[l] += f.x;
            gy[l] += f.y;
        }
#endif
    glm::vec2 sum{0, 0};
    std::size_t lane = 0;
    // Must walk the nodes with the same stride as the loop that filled the lanes, or a field would
    // be paired with the wrong node.
    for (std::size_t k = 0; k < na && lane < used; k += stride, ++lane)
        sum += a.mass_nodes[k].grav_mass * (g * glm::vec2(gx[lane], gy[lane]));
    // Divides by the mass of the sampled nodes alone, so skipping nodes does not weaken the
    // result.
    return m > 0 ? sum / m : glm::vec2(0, 0);
}

std::vector<glm::vec2> staging_accelerations(const std::vector<BodyProxy>& proxies,
                                             const std::vector<glm::vec2>& x,
                                             const std::vector<bool>& active, float g, float dx) {
    const std::size_t n = std::min({proxies.size(), x.size(), active.size()});
    std::vector<glm::vec2> acc(proxies.size(), glm::vec2(0, 0));
    if (!(g > 0)) return acc;
    // Computed once per call, so all pairs of one evaluation share the same softening.
    const float soft_sq = compute_domain_soft_sq(proxies, x, active, dx);
    for (std::size_t i = 0; i < n; ++i) {
        if (!active[i]) continue;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && active[j])
                acc[i] += compute_pair_gravity_acc(proxies[i], proxies[j], x[i], x[j], g, soft_sq);
    }
    return acc;
}

std::vector<StagingTrajectory> SceneSpec::predict_staging_trajectories_with_dx(float dx) const {
    State st;
    st.proxies.reserve(targets.size() + projectiles.size());
    for (const TargetSpec& t : targets) st.proxies.push_back(BodyProxy::from_target(t, dx));
    for (const ProjectileSpec& p : projectiles) st.proxies.push_back(BodyProxy::from_projectile(p, dx));
    const std::size_t n = st.proxies.size();
    const SelfGravitySetting grav = effective_self_gravity();
    const float g = grav.on ? grav.g : 0.0f;

    for (const BodyProxy& p : st.proxies) {
        st.x.push_back(p.center);
        st.v.push_back(p.velocity);
        st.out.push_back({{p.center}, std::nullopt, std::nullopt, p.is_projectile});
    }
    st.x_prev = st.x;
    st.last_sample = st.x;
    st.active.assign(n, true);

    // Bodies that overlap at the start are frozen before the first step, with no extra trail
    // point.
    for (std::size_t i = 0; i < n; ++i) {
        if (!st.active[i]) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!st.active[j]) continue;
            const float reach = st.proxies[i].radius + st.proxies[j].radius;
            if (!(length_sq(st.x[j] - st.x[i]) <= reach * reach)) continue;
            if (const std::optional<glm::vec2> hit = collide_bodies(st.proxies[i], st.proxies[j], st.x[i], st.x[j]))
                apply_stop(st, i, j, *hit, st.x[i], st.x[j], false);
        }
    }

    const bool gravity = g > 0;
    const int steps = gravity ? STAGING_STEPS_GRAVITY : STAGING_STEPS_BALLISTIC;
    // The first position update already needs the accelerations at the starting positions.
    st.a = staging_accelerations(st.proxies, st.x, st.active, g, dx);

    for (int s = 1; s <= steps; ++s) {
        if (std::none_of(st.active.begin(), st.active.end(), [](bool b) { return b; })) break;
        float v_max = 0.02f, a_max = 0.0f;
        for (std::size_t k = 0; k < n; ++k)
            if (st.active[k]) {
                v_max = maxf(v_max, std::sqrt(length_sq(st.v[k])));
                a_max = maxf(a_max, std::sqrt(length_sq(st.a[k])));
            }
        float dt;
        if (gravity) {
            // The fastest body covers about 0.85 cm per step, and dt_a holds the speed change near
            // a tenth. With v = 0.5 and a = 0.02 the limits are 1.7 and 2.5, so dt is 1.7.
            const float dt_v = 0.85f / maxf(v_max, 0.03f);
            const float dt_a =
                a_max > 1e-7f ? clampf(maxf(v_max, 0.05f) * 0.1f / a_max, 0.1f, 4.2f) : 4.2f;
            dt = clampf(minf(dt_v, dt_a), 0.08f, 4.2f);
        } else {
            dt = clampf(1.8f / maxf(v_max, 0.04f), 0.15f, 2.5f);
        }

        st.x_prev = st.x;
        for (std::size_t k = 0; k < n; ++k)
            if (st.active[k]) st.x[k] += st.v[k] * dt + 0.5f * st.a[k] * dt * dt;

        // At least one body stops per contact, so this ends within n rounds.
        for (;;) {
            std::optional<PairContact> best;
            for (std::size_t i = 0; i < n; ++i) {
                if (!st.active[i]) continue;
                for (std::size_t j = i + 1; j < n; ++j) {
                    if (!st.active[j]) continue;
                    const std::optional<PairContact> c = pair_contact(st, i, j);
                    // The strict comparison keeps the pair with the lower indices when two
                    // contacts fall at the same fraction.
                    if (c && (!best || c->f < best->f)) best = c;
                }
            }
            if (!best) break;
            const float f = best->f;
            apply_stop(st, best->i, best->j, best->point, lerp(st.x_prev[best->i], st.x[best->i], f),
                       lerp(st.x_prev[best->j], st.x[best->j], f), true);
        }

        const std::vector<glm::vec2> a_new = staging_accelerations(st.proxies, st.x, st.active, g, dx);
        for (std::size_t k = 0; k < n; ++k)
            if (st.active[k]) {
                // Averages the pull at both ends of the step; a[k] must be replaced only after
                // this line has used it.
                st.v[k] += 0.5f * (st.a[k] + a_new[k]) * dt;
                st.a[k] = a_new[k];
            }

        for (std::size_t k = 0; k < n; ++k) {
            if (!st.active[k]) continue;
            // Targets at rest get no further samples, not even the closing one of the last step.
            if (!st.proxies[k].is_projectile && length_sq(st.v[k]) <= 1e-8f) continue;
            if (length_sq(st.x[k] - st.last_sample[k]) >= TRAIL_SPACING_SQ || s == steps) {
                st.out[k].trail.push_back(st.x[k]);
                st.last_sample[k] = st.x[k];
            }
        }
    }
    // out is a member of a local, which the language does not move implicitly on return; without
    // std::move the trails would be copied.
    return std::move(st.out);
}

}  // namespace quilm
