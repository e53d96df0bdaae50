// Friends-of-friends over a hash of link-length cells, union-find with
// full path compression, then per-fragment sums and the escape test.
// Single-threaded: it runs once per button press, and a fixed visiting
// order keeps the float sums and the tie-breaks reproducible.
#include "record/remnants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/numeric.hpp"
#include "sim/particles.hpp"

namespace quilm::analysis {
namespace {

constexpr float LINK_FACTOR = 1.65f;  // link length in particle spacings
constexpr float MASS_FLOOR = 0.000001f;

// Cells that share a bucket are told apart by the distance test.
std::uint32_t bucket_of(std::int32_t cx, std::int32_t cy) {
    const std::uint32_t ux = static_cast<std::uint32_t>(cx);
    const std::uint32_t uy = static_cast<std::uint32_t>(cy);
    return ((uy * 51831u + 44605u) ^ (ux * 31153u)) & (REMNANT_BUCKETS - 1);
}

// Wrapping neighbour of a cell, as the bucket arithmetic wraps.
std::int32_t shifted(std::int32_t c, int by) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) +
                                     static_cast<std::uint32_t>(by));
}

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t k) {
    std::uint32_t root = k;
    while (parent[root] != root) root = parent[root];
    while (parent[k] != root) {
        const std::uint32_t next = parent[k];
        parent[k] = root;
        k = next;
    }
    return root;
}

struct Fragment {
    std::uint32_t root;
    float mass;
};

}  // namespace

RemnantStats analyze_remnant_clusters(const ContinuumWorld& world) {
    // Selection: condensed matter at finite positions, in particle order.
    std::vector<std::uint32_t> selected;
    float total_mass = 0.0f;
    for (std::size_t i = 0; i < world.size(); ++i) {
        if (world.status[i] == status_code(ParticleStatus::Reacted)) continue;
        const glm::vec2 p = world.pos[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        selected.push_back(static_cast<std::uint32_t>(i));
        total_mass += world.mass[i];
    }
    if (selected.empty() || !(total_mass > 0.0f)) return {};
    const std::size_t n = selected.size();

    const float h = maxf(LINK_FACTOR * world.dx, REMNANT_MIN_LINK_CM);
    const float q = 1.0f / h;
    const float h2 = h * h;

    // Hash of link-length cells; chains hold positions in `selected`.
    std::vector<std::int32_t> heads(REMNANT_BUCKETS, -1);
    std::vector<std::int32_t> chain(n, -1);
    std::vector<std::int32_t> cell_x(n), cell_y(n);
    for (std::size_t k = 0; k < n; ++k) {
        const glm::vec2 p = world.pos[selected[k]];
        cell_x[k] = floor_to_i32(p.x * q);
        cell_y[k] = floor_to_i32(p.y * q);
        const std::uint32_t b = bucket_of(cell_x[k], cell_y[k]);
        chain[k] = heads[b];
        heads[b] = static_cast<std::int32_t>(k);
    }

    // Linking: every pair within h, examined once from its lower position.
    std::vector<std::uint32_t> parent(n);
    for (std::size_t k = 0; k < n; ++k) parent[k] = static_cast<std::uint32_t>(k);
    for (std::size_t k = 0; k < n; ++k) {
        const glm::vec2 pk = world.pos[selected[k]];
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox) {
                const std::uint32_t b = bucket_of(shifted(cell_x[k], ox), shifted(cell_y[k], oy));
                for (std::int32_t j = heads[b]; j >= 0; j = chain[j]) {
                    if (static_cast<std::size_t>(j) <= k) continue;
                    const glm::vec2 pj = world.pos[selected[j]];
                    const float ddx = pj.x - pk.x;
                    const float ddy = pj.y - pk.y;
                    if (!(ddx * ddx + ddy * ddy <= h2)) continue;
                    const std::uint32_t rk = find_root(parent, static_cast<std::uint32_t>(k));
                    const std::uint32_t rj = find_root(parent, static_cast<std::uint32_t>(j));
                    if (rk != rj) parent[rj] = rk;
                }
            }
        }
    }

    // Per-fragment sums at the roots.
    std::vector<std::uint32_t> root(n);
    std::vector<float> frag_mass(n, 0.0f);
    std::vector<glm::vec2> frag_pos(n, glm::vec2(0.0f));
    std::vector<glm::vec2> frag_mom(n, glm::vec2(0.0f));
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t r = find_root(parent, static_cast<std::uint32_t>(k));
        root[k] = r;
        const std::size_t i = selected[k];
        const float m = world.mass[i];
        frag_mass[r] += m;
        frag_pos[r] += m * world.pos[i];
        frag_mom[r] += m * world.vel[i];
    }

    std::vector<Fragment> fragments;
    for (std::size_t r = 0; r < n; ++r) {
        if (frag_mass[r] > 0.0f) fragments.push_back({static_cast<std::uint32_t>(r), frag_mass[r]});
    }
    if (fragments.empty()) return {};
    // Masses here are positive and not NaN, where '<' is the total order;
    // the stable sort keeps equal masses in root order.
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const Fragment& a, const Fragment& b) { return a.mass > b.mass; });

    const std::uint32_t r1 = fragments[0].root;
    const float m1 = fragments[0].mass;
    const glm::vec2 centre = frag_pos[r1] / maxf(m1, MASS_FLOOR);
    const glm::vec2 velocity = frag_mom[r1] / maxf(m1, MASS_FLOOR);
    const bool gravity = world.self_gravity_on && world.self_gravity_g > 0.0f;
    const float g = world.self_gravity_g;

    // Escape test, particle by particle, against the largest fragment as a
    // point mass, the distance floored at one spacing.
    float peak = 0.0f;
    float escaped = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
        if (root[k] == r1) continue;
        const std::size_t i = selected[k];
        const glm::vec2 dv = world.vel[i] - velocity;
        const float s2 = dv.x * dv.x + dv.y * dv.y;
        peak = maxf(peak, std::sqrt(s2));
        bool escapes = true;
        if (gravity) {
            const glm::vec2 d = world.pos[i] - centre;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y);
            escapes = s2 >= 2.0f * g * m1 / maxf(dist, world.dx);
        }
        if (escapes) escaped += world.mass[i];
    }

    RemnantStats out;
    out.cluster_count = fragments.size();
    out.largest_fraction = clampf(m1 / total_mass, 0.0f, 1.0f);
    out.second_fraction =
        fragments.size() > 1 ? clampf(fragments[1].mass / total_mass, 0.0f, 1.0f) : 0.0f;
    out.escaped_fraction = clampf(escaped / total_mass, 0.0f, 1.0f);
    out.bound_fraction = clampf(1.0f - out.escaped_fraction, 0.0f, 1.0f);
    out.peak_ejecta_kms = 10.0f * peak;
    return out;
}

}  // namespace quilm::analysis
