// The caliper's measurement: the plain sampling loop, the fast one that
// must agree with it bit for bit, the cache in front of them and the
// readout text. See caliper.hpp.
//
// Agreement bit for bit rests on both measurements sharing every float
// expression that decides a hit or adds to a sum (the sample point, the
// squared distance, the box, the per-hit terms), summing in sample order,
// and the build forbidding contraction into fused multiply-adds. The fast
// one only narrows which candidates each sample looks at, with a margin
// far wider than the rounding of the expressions that narrow them.
#include "app/caliper.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"
#include "common/pool.hpp"
#include "common/text.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

constexpr float DEG_PER_RAD = 57.29578f;

// What both measurements need before they look at a particle.
struct LineSetup {
    glm::vec2 a{0.0f}, d{0.0f};  // start and b - a
    glm::vec2 box_lo{0.0f}, box_hi{0.0f};
    float length = 0;
    std::uint32_t samples = 1;
    float ds = 0, r2 = 0;
};

// The five geometric fields; the rest stay zero. Returns false when the
// segment is too short to measure.
bool geometry(glm::vec2 a, glm::vec2 b, CaliperReadout& out) {
    const glm::vec2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length < CALIPER_MIN_LENGTH) return false;
    out.length_cm = length;
    out.delta_x_cm = d.x;
    out.delta_y_cm = d.y;
    out.angle_deg = std::atan2(d.y, d.x) * DEG_PER_RAD;
    const float abs_angle = std::fabs(out.angle_deg);
    out.obliquity_deg = std::min(abs_angle, 180.0f - abs_angle);
    return true;
}

LineSetup setup(float dx, glm::vec2 a, glm::vec2 b, float length) {
    LineSetup s;
    s.a = a;
    s.d = b - a;
    s.length = length;
    const float pad = 1.15f * dx;
    s.box_lo = {std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad};
    s.box_hi = {std::max(a.x, b.x) + pad, std::max(a.y, b.y) + pad};
    s.samples = caliper_sample_count(length, dx);
    s.ds = length / static_cast<float>(s.samples);
    const float r = 0.72f * dx;
    s.r2 = r * r;
    return s;
}

bool in_box(const LineSetup& s, glm::vec2 q) {
    return q.x >= s.box_lo.x && q.x <= s.box_hi.x && q.y >= s.box_lo.y && q.y <= s.box_hi.y;
}

float sample_t(std::uint32_t k, std::uint32_t n) {
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}

glm::vec2 sample_point(const LineSetup& s, std::uint32_t k) {
    return s.a + s.d * sample_t(k, s.samples);
}

float dist2(glm::vec2 p, glm::vec2 q) {
    const float ex = p.x - q.x, ey = p.y - q.y;
    return ex * ex + ey * ey;
}

// The running sums, added to one hit at a time in sample order.
struct Sums {
    float areal = 0, los = 0, ke = 0;
    void add(const ContinuumWorld& w, std::size_t j, float ds) {
        const MaterialProps& m = material_props(w.material[j]);
        areal += w.rho[j] * ds;
        los += ds;
        ke += ds * maxf(ke_rha_factor(m, w.rho[j], w.damage[j]), 0.15f);
    }
    void write(CaliperReadout& out) const {
        out.solid_los_mm = 10.0f * los;
        out.areal_density_kg_m2 = 10.0f * areal;
        out.mass_rhae_mm = 10.0f * areal / RHA_DENSITY;
        out.ke_rhae_mm = 10.0f * ke;
    }
};

bool is_gas(const ContinuumWorld& w, std::size_t i) {
    return w.status[i] == status_code(ParticleStatus::Reacted);
}

// Particles a chunk of the candidate pass covers: enough that the pass
// costs little more than reading the positions, few enough to spread.
constexpr std::size_t CANDIDATE_CHUNK = 4096;

}  // namespace

std::uint32_t caliper_sample_count(float length_cm, float dx) {
    const float step = maxf(0.45f * dx, 0.06f);
    const std::uint32_t n = saturating_cast<std::uint32_t>(std::ceil(length_cm / step));
    return std::clamp<std::uint32_t>(n, 1, CALIPER_MAX_SAMPLES);
}

float ke_rha_factor(const MaterialProps& m, float rho, float damage) {
    const float z = m.rho0 * m.c0 * 10.0f;
    const float zf = minf(maxf(z / RHA_IMPEDANCE, 0.25f), 2.2f);
    const float yf = minf(maxf(m.yield_strength / RHA_YIELD_STRENGTH, 0.1f), 6.0f);
    const float intact = 1.0f - 0.55f * minf(maxf(damage, 0.0f), 1.0f);
    return intact * (0.55f * rho / RHA_DENSITY + 0.45f * zf) * (1.0f + 0.22f * (yf - 1.0f));
}

CaliperReadout analyze_caliper_line_reference(const ContinuumWorld& world, glm::vec2 a,
                                              glm::vec2 b) {
    CaliperReadout out;
    if (!geometry(a, b, out)) return CaliperReadout{};
    if (world.size() == 0) return out;
    const LineSetup s = setup(world.dx, a, b, out.length_cm);

    std::vector<std::uint32_t> candidates;
    candidates.reserve(256);
    for (std::size_t i = 0; i < world.size(); ++i)
        if (!is_gas(world, i) && in_box(s, world.pos[i]))
            candidates.push_back(static_cast<std::uint32_t>(i));

    Sums sums;
    for (std::uint32_t k = 0; k < s.samples; ++k) {
        const glm::vec2 p = sample_point(s, k);
        float best = s.r2;
        std::size_t hit = SIZE_MAX;
        for (const std::uint32_t j : candidates) {
            const float d2 = dist2(p, world.pos[j]);
            if (d2 <= best) best = d2, hit = j;
        }
        if (hit != SIZE_MAX) sums.add(world, hit, s.ds);
    }
    sums.write(out);
    return out;
}

CaliperReadout analyze_caliper_line(const ContinuumWorld& world, glm::vec2 a, glm::vec2 b,
                                    CaliperScratch& scratch) {
    CaliperReadout out;
    if (!geometry(a, b, out)) return CaliperReadout{};
    const std::size_t count = world.size();
    if (count == 0) return out;
    // A segment or spacing that is not finite has no strip to narrow the
    // search to; the view never draws one, and the plain loop defines it.
    const float dx = world.dx;
    if (!std::isfinite(out.length_cm) || !std::isfinite(dx) || !std::isfinite(a.x) ||
        !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return analyze_caliper_line_reference(world, a, b);
    const LineSetup s = setup(dx, a, b, out.length_cm);
    const float length = s.length;

    // Every hit lies within r of its sample, so within r of the segment,
    // across it and along it. `reach` is r widened by far more than the
    // rounding of the sample point, the squared distance and the
    // projections below, all of which scale with the coordinates.
    const float scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)}) +
                        length + std::fabs(0.72f * dx);
    const float reach = std::fabs(0.72f * dx) + 1e-5f * scale;
    const glm::vec2 u = s.d / length;
    auto near_strip = [&](std::size_t i, float& along) {
        if (is_gas(world, i)) return false;
        const glm::vec2 q = world.pos[i];
        if (!in_box(s, q)) return false;
        const glm::vec2 w = q - a;
        along = w.x * u.x + w.y * u.y;
        const float across = w.x * u.y - w.y * u.x;
        return std::fabs(across) <= reach && along >= -reach && along <= length + reach;
    };

    // Counted per chunk, then written at each chunk's offset, so the list
    // comes out in ascending particle order for any number of workers.
    const std::size_t chunks = (count + CANDIDATE_CHUNK - 1) / CANDIDATE_CHUNK;
    scratch.chunk_counts.assign(chunks + 1, 0);
    pool::for_chunks(count, CANDIDATE_CHUNK,
                     [&](std::size_t c, std::size_t begin, std::size_t end) {
                         std::uint32_t n = 0;
                         float along = 0;
                         for (std::size_t i = begin; i < end; ++i)
                             n += near_strip(i, along) ? 1u : 0u;
                         scratch.chunk_counts[c + 1] = n;
                     });
    for (std::size_t c = 0; c < chunks; ++c) scratch.chunk_counts[c + 1] += scratch.chunk_counts[c];
    const std::size_t m = scratch.chunk_counts[chunks];
    scratch.candidates.resize(m);
    scratch.along.resize(m);
    pool::for_chunks(count, CANDIDATE_CHUNK,
                     [&](std::size_t c, std::size_t begin, std::size_t end) {
                         std::uint32_t at = scratch.chunk_counts[c];
                         if (at == scratch.chunk_counts[c + 1]) return;
                         float along = 0;
                         for (std::size_t i = begin; i < end; ++i)
                             if (near_strip(i, along)) {
                                 scratch.candidates[at] = static_cast<std::uint32_t>(i);
                                 scratch.along[at] = along;
                                 ++at;
                             }
                     });

    scratch.order.resize(m);
    for (std::uint32_t j = 0; j < m; ++j) scratch.order[j] = j;
    std::sort(scratch.order.begin(), scratch.order.end(), [&](std::uint32_t x, std::uint32_t y) {
        return scratch.along[x] < scratch.along[y] ||
               (scratch.along[x] == scratch.along[y] && x < y);
    });

    // The samples advance along the segment, so the window of candidates
    // within reach of each one only moves forward. The reference's tie rule
    // (the later candidate on equal distances) becomes the higher index,
    // since the window is in along order, not in particle order.
    Sums sums;
    std::size_t lo = 0, hi = 0;
    for (std::uint32_t k = 0; k < s.samples; ++k) {
        const float at = length * sample_t(k, s.samples);
        while (lo < m && scratch.along[scratch.order[lo]] < at - reach) ++lo;
        if (hi < lo) hi = lo;
        while (hi < m && scratch.along[scratch.order[hi]] <= at + reach) ++hi;
        const glm::vec2 p = sample_point(s, k);
        float best = s.r2;
        std::size_t hit = SIZE_MAX;
        for (std::size_t w = lo; w < hi; ++w) {
            const std::uint32_t j = scratch.candidates[scratch.order[w]];
            const float d2 = dist2(p, world.pos[j]);
            if (d2 < best || (d2 == best && (hit == SIZE_MAX || j > hit))) best = d2, hit = j;
        }
        if (hit != SIZE_MAX) sums.add(world, hit, s.ds);
    }
    sums.write(out);
    return out;
}

const CaliperReadout& caliper_readout(CaliperCache& cache, const ContinuumWorld& world, glm::vec2 a,
                                      glm::vec2 b) {
    // Endpoints and spacing compare by their bits: a change of sign of a
    // zero can turn an angle of 180 into -180, and a NaN equals itself.
    auto same = [](float x, float y) {
        return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
    };
    const bool fresh = cache.valid && cache.world_id == world.world_id &&
                       cache.revision == world.revision && cache.count == world.size() &&
                       same(cache.dx, world.dx) && same(cache.a.x, a.x) && same(cache.a.y, a.y) &&
                       same(cache.b.x, b.x) && same(cache.b.y, b.y);
    if (fresh) return cache.readout;
    cache.readout = analyze_caliper_line(world, a, b, cache.scratch);
    cache.valid = true;
    cache.world_id = world.world_id;
    cache.revision = world.revision;
    cache.count = world.size();
    cache.dx = world.dx;
    cache.a = a;
    cache.b = b;
    return cache.readout;
}

std::string caliper_text(const CaliperReadout& r) {
    auto d = [](float v) { return static_cast<double>(v); };
    return printf_string(
        "CALIPER: %.2f cm (%+.1f, %+.1f) | ∠%.1f° (Obliq %.1f°)\n"
        "Solid LOS: %5.1f mm  |  Areal: %5.0f kg/m²\n"
        "Mass RHAe: %5.1f mm  |  KE RHAe: %5.1f mm",
        d(r.length_cm), d(r.delta_x_cm), d(r.delta_y_cm), d(r.angle_deg), d(r.obliquity_deg),
        d(r.solid_los_mm), d(r.areal_density_kg_m2), d(r.mass_rhae_mm), d(r.ke_rhae_mm));
}

}  // namespace quilm
