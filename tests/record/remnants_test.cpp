// Remnant clusters on hand-built worlds: nothing to analyse, one body, two
// bodies, the link length and its floor, cells that share a bucket, the
// tie between equal fragments, and bound against escaped matter with and
// without self-gravity, checked against the point-mass escape speed. Then
// a stepped impact, whose fractions must add up and whose analysis must
// not depend on the run or change the world.
#include "record/remnants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "scene/scenarios.hpp"
#include "scene/scene.hpp"
#include "sim/materials.hpp"

namespace quilm::analysis {
namespace {

// A w x h lattice of particles of mass m each, at spacing `step`, from
// `origin`, all moving at `v`. Returns the index of its first particle.
std::size_t add_block(ContinuumWorld& w, glm::vec2 origin, int cols, int rows, float step, float m,
                      glm::vec2 v, std::uint16_t body) {
    const std::size_t first = w.size();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const std::size_t i = w.push_particle(origin + step * glm::vec2(float(x), float(y)), v,
                                                  MaterialId{mat::ROCK}, body);
            w.mass[i] = m;
        }
    return first;
}

std::size_t add_one(ContinuumWorld& w, glm::vec2 p, float m, glm::vec2 v = {0, 0}) {
    const std::size_t i = w.push_particle(p, v, MaterialId{mat::ROCK}, 9);
    w.mass[i] = m;
    return i;
}

TEST(Remnants, NothingToAnalyseIsTheAllZeroRecord) {
    ContinuumWorld empty(0.35f);
    EXPECT_EQ(analyze_remnant_clusters(empty), RemnantStats{});

    ContinuumWorld gas(0.35f);
    add_block(gas, {0, 0}, 5, 5, 0.35f, 1.0f, {0.1f, 0}, 1);
    for (auto& s : gas.status) s = status_code(ParticleStatus::Reacted);
    EXPECT_EQ(analyze_remnant_clusters(gas), RemnantStats{});

    // Matter without mass, or only at non-finite positions.
    ContinuumWorld massless(0.35f);
    add_block(massless, {0, 0}, 3, 3, 0.35f, 0.0f, {0, 0}, 1);
    EXPECT_EQ(analyze_remnant_clusters(massless), RemnantStats{});
    ContinuumWorld lost(0.35f);
    add_one(lost, {std::numeric_limits<float>::quiet_NaN(), 0}, 1.0f);
    add_one(lost, {0, std::numeric_limits<float>::infinity()}, 1.0f);
    EXPECT_EQ(analyze_remnant_clusters(lost), RemnantStats{});
}

TEST(Remnants, OneMovingBodyIsOneWholeBoundFragment) {
    ContinuumWorld w(0.35f);
    add_block(w, {-3, 2}, 12, 9, 0.35f, 0.2f, {0.4f, -0.1f}, 1);
    // Ignited and burnt-out matter is condensed matter too.
    w.status[3] = status_code(ParticleStatus::Ignited);
    w.status[4] = status_code(ParticleStatus::BurntOut);
    const RemnantStats s = analyze_remnant_clusters(w);
    EXPECT_EQ(s.cluster_count, 1u);
    EXPECT_EQ(s.largest_fraction, 1.0f);
    EXPECT_EQ(s.second_fraction, 0.0f);
    EXPECT_EQ(s.escaped_fraction, 0.0f);
    EXPECT_EQ(s.bound_fraction, 1.0f);
    EXPECT_EQ(s.peak_ejecta_kms, 0.0f);
}

TEST(Remnants, TwoSeparatedBodiesWithoutGravity) {
    ContinuumWorld w(0.35f);
    add_block(w, {0, 0}, 6, 10, 0.35f, 1.0f, {0.1f, 0}, 1);       // 60 g
    add_block(w, {20, 0}, 4, 10, 0.35f, 1.0f, {-0.2f, 0.4f}, 2);  // 40 g
    // Detonation products and a lost particle are left out of every sum.
    add_block(w, {-9, 0}, 3, 3, 0.35f, 50.0f, {3, 0}, 3);
    for (std::size_t i = 100; i < 109; ++i) w.status[i] = status_code(ParticleStatus::Reacted);
    add_one(w, {std::numeric_limits<float>::quiet_NaN(), 1}, 1000.0f, {9, 9});

    const RemnantStats s = analyze_remnant_clusters(w);
    EXPECT_EQ(s.cluster_count, 2u);
    EXPECT_FLOAT_EQ(s.largest_fraction, 0.6f);
    EXPECT_FLOAT_EQ(s.second_fraction, 0.4f);
    // Without gravity everything outside the largest fragment escapes.
    EXPECT_FLOAT_EQ(s.escaped_fraction, 0.4f);
    EXPECT_FLOAT_EQ(s.bound_fraction, s.largest_fraction);
    // |(-0.2, 0.4) - (0.1, 0)| = 0.5 cm/us.
    EXPECT_NEAR(s.peak_ejecta_kms, 5.0f, 1e-5f);
}

TEST(Remnants, LinkLengthIsOnePointSixFiveSpacingsAtLeastOneMillimetre) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float dx;
        glm::vec2 base;
        glm::vec2 dir;  // unit axis the second particle is placed along
    } cases[] = {
        {0.35f, {0, 0}, {1, 0}},
        {0.35f, {-1000.3f, 77.7f}, {0, 1}},  // negative cells
        {1.0f, {5.5f, -5.5f}, {-1, 0}},
        {0.05f, {0, 0}, {1, 0}},  // 1.65 dx = 0.0825 is below the floor
        {0.02f, {-0.05f, -0.05f}, {0, -1}},
    };
    for (const auto& c : cases) {
        const float h = std::max(1.65f * c.dx, 0.1f);
        // Exactly h apart (d^2 = h^2 as computed) joins; the next float out splits.
        for (const float d : {h, std::nextafter(h, inf)}) {
            ContinuumWorld w(c.dx);
            add_one(w, c.base, 1.0f);
            add_one(w, c.base + d * c.dir, 1.0f);
            const float ddx = (c.base + d * c.dir).x - c.base.x;
            const float ddy = (c.base + d * c.dir).y - c.base.y;
            const bool within = ddx * ddx + ddy * ddy <= h * h;
            EXPECT_EQ(analyze_remnant_clusters(w).cluster_count, within ? 1u : 2u)
                << "dx " << c.dx << " d " << d;
            if (c.base == glm::vec2(0, 0)) {
                EXPECT_EQ(within, d == h) << c.dx;
            }
        }
    }
    // A chain of links joins end to end (friends of friends).
    ContinuumWorld chain(0.35f);
    for (int k = 0; k < 40; ++k) add_one(chain, {0.5f * float(k), 0.1f * float(k % 2)}, 1.0f);
    EXPECT_EQ(analyze_remnant_clusters(chain).cluster_count, 1u);
}

TEST(Remnants, FarCellsSharingABucketAreNotJoined) {
    // Cells 65536 apart in x land in the same bucket of the 65536.
    ContinuumWorld w(0.35f);
    const float h = 1.65f * 0.35f;
    add_one(w, {0.5f * h, 0.5f * h}, 1.0f);
    add_one(w, {65536.5f * h, 0.5f * h}, 1.0f);
    add_one(w, {0.5f * h, (0.5f + 65536.0f) * h}, 1.0f);
    EXPECT_EQ(analyze_remnant_clusters(w).cluster_count, 3u);
}

TEST(Remnants, EqualFragmentsRankByTheirFirstParticle) {
    // A and B weigh the same; A comes first, so A is the reference frame:
    // the peak is the lone particle's 0.5 cm/us against A, not 0.4 against B.
    ContinuumWorld w(0.35f);
    add_block(w, {0, 0}, 4, 4, 0.35f, 1.0f, {0, 0}, 1);
    add_block(w, {30, 0}, 4, 4, 0.35f, 1.0f, {0.1f, 0}, 2);
    add_one(w, {-30, 0}, 1.0f, {0.5f, 0});
    const RemnantStats s = analyze_remnant_clusters(w);
    EXPECT_EQ(s.cluster_count, 3u);
    EXPECT_FLOAT_EQ(s.largest_fraction, 16.0f / 33.0f);
    EXPECT_FLOAT_EQ(s.second_fraction, 16.0f / 33.0f);
    EXPECT_NEAR(s.peak_ejecta_kms, 5.0f, 1e-5f);
}

TEST(Remnants, BoundAgainstEscapedMatterFollowsThePointMassEscapeSpeed) {
    // A 400 g body with its centre of mass at the origin, resting, and ejecta
    // 50 cm out. Escape speed^2 = 2 G M / d.
    const float g = 2e-3f;
    const float m_body = 400.0f;
    const float d = 50.0f;
    const float v_esc = std::sqrt(2.0f * g * m_body / d);  // 0.179 cm/us
    auto world = [&](bool gravity_on, float gravity_g) {
        ContinuumWorld w(0.35f);
        add_block(w, {-3.325f, -3.325f}, 20, 20, 0.35f, 1.0f, {0, 0}, 1);
        w.self_gravity_on = gravity_on;
        w.self_gravity_g = gravity_g;
        // A slow lone particle, a fast one, and a two-particle fragment with
        // one slow and one fast member, all about 50 cm out.
        add_one(w, {d, 0}, 2.0f, {0.9f * v_esc, 0});
        add_one(w, {0, -d}, 3.0f, {0, -1.1f * v_esc});
        add_one(w, {-d, 0}, 4.0f, {0, 0.5f * v_esc});
        add_one(w, {-d, 0.3f}, 5.0f, {0, 1.2f * v_esc});
        return w;
    };
    const float total = m_body + 14.0f;
    const struct {
        bool on;
        float g;
        float escaped_mass;
    } cases[] = {
        {true, g, 3.0f + 5.0f},  // each particle is classed on its own
        {false, g, 14.0f},       // gravity off: all ejecta escape
        {true, 0.0f, 14.0f},     // no constant: likewise
        {true, -g, 14.0f},
        {true, 100.0f * g, 0.0f},  // a hundred times stronger: all fall back
    };
    for (const auto& c : cases) {
        const RemnantStats s = analyze_remnant_clusters(world(c.on, c.g));
        EXPECT_EQ(s.cluster_count, 4u) << c.g;
        EXPECT_FLOAT_EQ(s.largest_fraction, m_body / total);
        EXPECT_FLOAT_EQ(s.second_fraction, 9.0f / total);
        EXPECT_NEAR(s.escaped_fraction, c.escaped_mass / total, 1e-6f) << c.on << " " << c.g;
        EXPECT_NEAR(s.bound_fraction + s.escaped_fraction, 1.0f, 1e-6f);
        EXPECT_NEAR(s.peak_ejecta_kms, 12.0f * v_esc, 1e-4f);
    }

    // Close in, the distance is floored at one spacing: a particle inside a
    // hollow ring at the centre of mass feels 2 G M / dx, not 2 G M / 0.
    ContinuumWorld ring(0.35f);
    ring.self_gravity_on = true;
    ring.self_gravity_g = g;
    const int spokes = 400;
    const float radius = 0.35f * float(spokes) / 6.2831853f;
    for (int k = 0; k < spokes; ++k) {
        const float a = 6.2831853f * float(k) / float(spokes);
        add_one(ring, {radius * std::cos(a), radius * std::sin(a)}, 1.0f);
    }
    const float v_floor = std::sqrt(2.0f * g * float(spokes) / 0.35f);
    add_one(ring, {0, 0}, 1.0f, {0.95f * v_floor, 0});
    add_one(ring, {0.001f, 0}, 1.0f, {0, -1.05f * v_floor});  // 1 mm away, linked to the first
    const RemnantStats s = analyze_remnant_clusters(ring);
    EXPECT_EQ(s.cluster_count, 2u);
    EXPECT_NEAR(s.escaped_fraction, 1.0f / float(spokes + 2), 1e-6f);
}

TEST(Remnants, AStruckTargetAddsUpAndIsAnalysedWithoutBeingChanged) {
    WorldBuildResult built =
        preset_to_scene(ScenarioPreset::LowSpeedPlasticRicochet).build_world(0.46f);
    ASSERT_TRUE(built.ok());
    ContinuumWorld& w = *built.world;
    const RemnantStats before = analyze_remnant_clusters(w);
    EXPECT_GE(before.cluster_count, 2u);  // projectile and target apart at the start
    for (int s = 0; s < 200; ++s) w.step(std::max(w.compute_cfl_dt(), 1.5e-4f));
    const std::uint64_t revision = w.revision;
    const std::vector<glm::vec2> pos = w.pos;
    const RemnantStats after = analyze_remnant_clusters(w);
    EXPECT_EQ(w.revision, revision);
    EXPECT_EQ(w.pos, pos);
    EXPECT_EQ(analyze_remnant_clusters(w), after);
    EXPECT_GE(after.cluster_count, 1u);
    EXPECT_GT(after.largest_fraction, 0.0f);
    EXPECT_LE(after.largest_fraction + after.second_fraction, 1.0f + 1e-6f);
    EXPECT_GE(after.largest_fraction, after.second_fraction);
    EXPECT_NEAR(after.bound_fraction + after.escaped_fraction, 1.0f, 1e-6f);
    EXPECT_LE(after.escaped_fraction, 1.0f - after.largest_fraction + 1e-6f);
    EXPECT_TRUE(std::isfinite(after.peak_ejecta_kms));
}

}  // namespace
}  // namespace quilm::analysis
