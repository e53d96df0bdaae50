// A drawn body at every resolution level: the default level rebuilds every
// preset bit for bit, and at the others each body keeps its size, its place
// and its mass, the shaped charge does not start touching its armour, thin
// fuzes and liners do not fall between the points of the coarse lattice, and
// the particle limit is kept exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include "scene/blueprint.hpp"
#include "scene/builtin_designs.hpp"
#include "scene/proxy.hpp"
#include "scene/scenarios.hpp"
#include "sim/world2d.hpp"

namespace quilm {
namespace {

using P = ScenarioPreset;

// The four 2D levels, coarsest first; 0.35 cm is the default and the pitch
// of the drawings themselves.
constexpr float FAST = 0.46f, BALANCED = 0.35f, ULTRA = 0.27f, EXTREME = 0.21f;
constexpr float OTHER_LEVELS[] = {FAST, ULTRA, EXTREME};

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

ContinuumWorld built(P preset, float dx) {
    WorldBuildResult r = preset_to_scene(preset).build_world(dx);
    EXPECT_TRUE(r.ok()) << preset.debug_name() << " at " << dx << ": " << r.error;
    return r.ok() ? std::move(*r.world) : ContinuumWorld(dx);
}

template <class T>
void fnv1a(std::uint64_t& h, const std::vector<T>& v) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(T); ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
}

// FNV-1a over the bytes of the positions, velocities, materials and body
// ids, in that order (little-endian IEEE floats, as on every build host).
std::uint64_t digest(const ContinuumWorld& w) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    fnv1a(h, w.pos);
    fnv1a(h, w.vel);
    fnv1a(h, w.material);
    fnv1a(h, w.body_id);
    return h;
}

TEST(BlueprintResolution, BalancedBuildsEveryPresetBitForBit) {
    // Recorded from the builds the benchmark's lines were taken on, before
    // drawn bodies kept their size across the levels: at the drawings' own
    // pitch the lattice must visit exactly the cells it visited then.
    struct Case {
        P::Value preset;
        std::size_t particles;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {P::HeatVsRhaArmor, 7173, 0x8531489D8AFCC668ull},
        {P::ApfsdsVsKontakt5Era, 5639, 0x6858EA291280BB24ull},
        {P::TandemHeatVsEra, 6469, 0x545CF0BFFD150FE4ull},
        {P::EfpVsSpacedArmor, 5241, 0xCC62991583CF541Aull},
        {P::ApheTankAmmoRack, 4795, 0x95A38A6274C05030ull},
        {P::HeshSquashSpall, 6388, 0x63FC339EB67791B7ull},
        {P::ApfsdsVsChobhamNera, 5996, 0x9071AD5C1577C937ull},
        {P::ApheVsConcreteBunker, 8129, 0x8BC4917185AE604Full},
        {P::PlanetaryImpact, 15968, 0x43AA4CC5ECE1F1A2ull},
        {P::IcyCometCollision, 12560, 0x41EFAFF183CC623Full},
        {P::HypervelocityWhipple, 3520, 0xDB6FCD7A345213C3ull},
        {P::LowSpeedPlasticRicochet, 2665, 0x33FEE01C10C5BA7Dull},
        {P::RocheLimitRingFormation, 10406, 0x88D30A489614229Cull},
        {P::BinaryPlanetInspiral, 11654, 0x020349F8F61C544Full},
        {P::KineticRodBunkerBuster, 10037, 0xBB53ED1B784DC65Aull},
        {P::OceanMoonHyperImpact, 13811, 0x0844026E8163A1F9ull},
        {P::OctolFragDemolition, 4730, 0xE45E69CF4BAB26A6ull},
        {P::GravitySlingshotOrbits, 1641, 0x844F7FEA4BD5CC78ull},
        {P::EmptySpace, 0, 0xCBF29CE484222325ull},
    };
    ASSERT_EQ(std::size(cases), P::ALL.size());
    for (const Case& c : cases) {
        const ContinuumWorld w = built(c.preset, BALANCED);
        EXPECT_EQ(w.size(), c.particles) << P(c.preset).debug_name();
        EXPECT_EQ(digest(w), c.digest) << P(c.preset).debug_name();
    }
}

// Extent, mean place and mass of one body's particles.
struct BodyFigures {
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    double sum_x = 0, sum_y = 0, mass = 0;
    std::size_t n = 0;

    float width() const { return max_x - min_x; }
    float height() const { return max_y - min_y; }
    double mean_x() const { return sum_x / static_cast<double>(n); }
    double mean_y() const { return sum_y / static_cast<double>(n); }
};

std::map<std::uint16_t, BodyFigures> bodies_of(const ContinuumWorld& w) {
    std::map<std::uint16_t, BodyFigures> out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        BodyFigures& b = out[w.body_id[i]];
        b.min_x = std::min(b.min_x, w.pos[i].x);
        b.max_x = std::max(b.max_x, w.pos[i].x);
        b.min_y = std::min(b.min_y, w.pos[i].y);
        b.max_y = std::max(b.max_y, w.pos[i].y);
        b.sum_x += w.pos[i].x;
        b.sum_y += w.pos[i].y;
        b.mass += w.mass[i];
        ++b.n;
    }
    return out;
}

// Body ids of a preset's drawn bodies: every body of a preset takes one id,
// targets first, each list in order.
std::vector<std::uint16_t> drawn_body_ids(P preset) {
    const SceneSpec s = preset_to_scene(preset);
    std::vector<std::uint16_t> ids;
    std::uint16_t id = 1;
    for (const TargetSpec& t : s.targets) {
        if (std::holds_alternative<target_kind::Blueprint>(t.kind)) ids.push_back(id);
        ++id;
    }
    for (const ProjectileSpec& p : s.projectiles) {
        if (p.blueprint) ids.push_back(id);
        ++id;
    }
    return ids;
}

TEST(BlueprintResolution, EveryBodyKeepsItsSizeAndPlaceAtEveryLevel) {
    // Each edge of a body is where its outermost particles stand, which is
    // within one lattice step of the drawn edge at either level; so extents
    // and mean places agree within the coarser of the two spacings, plus a
    // few per cent for the quantised rows of round bodies. Drawn bodies
    // once scaled with the spacing: the Chobham cheek was 35.5 cm wide at
    // the default level and 21.3 cm at the finest.
    for (P p : P::ALL) {
        const std::map<std::uint16_t, BodyFigures> want = bodies_of(built(p, BALANCED));
        for (float dx : OTHER_LEVELS) {
            const std::map<std::uint16_t, BodyFigures> got = bodies_of(built(p, dx));
            ASSERT_EQ(got.size(), want.size()) << p.debug_name() << " at " << dx;
            const float step = std::max(dx, BALANCED);
            for (const auto& [id, w] : want) {
                SCOPED_TRACE(testing::Message()
                             << p.debug_name() << " body " << id << " at " << dx);
                ASSERT_TRUE(got.count(id));
                const BodyFigures& g = got.at(id);
                EXPECT_NEAR(g.width(), w.width(), step + 0.05f * w.width());
                EXPECT_NEAR(g.height(), w.height(), step + 0.05f * w.height());
                EXPECT_NEAR(g.mean_x(), w.mean_x(), step);
                EXPECT_NEAR(g.mean_y(), w.mean_y(), step);
            }
        }
    }
}

TEST(BlueprintResolution, DrawnBodiesKeepTheirMassAtEveryLevel) {
    // A particle weighs its lattice cell, so a body of the same size weighs
    // the same. At the coarsest level a particle stands for 1.7 cells: edges
    // quantise by up to half a coarse row and the fuzes, liners and charges
    // the rescue keeps add their rims, so that level is held to a tenth; the
    // finer ones to 5 %. A drawn body that scaled with the spacing weighed
    // 1.73 times as much at the coarsest level and 0.36 times at the finest.
    struct Level {
        float dx;
        double tolerance;
    };
    const Level levels[] = {{FAST, 0.10}, {ULTRA, 0.05}, {EXTREME, 0.05}};
    std::size_t checked = 0;
    for (P p : P::ALL) {
        const std::vector<std::uint16_t> ids = drawn_body_ids(p);
        if (ids.empty()) continue;
        const std::map<std::uint16_t, BodyFigures> want = bodies_of(built(p, BALANCED));
        for (const Level& l : levels) {
            const std::map<std::uint16_t, BodyFigures> got = bodies_of(built(p, l.dx));
            for (std::uint16_t id : ids) {
                EXPECT_NEAR(got.at(id).mass / want.at(id).mass, 1.0, l.tolerance)
                    << p.debug_name() << " body " << id << " at " << l.dx;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 3u * 14u);  // the fourteen drawn bodies of the presets
}

float closest_approach(const ContinuumWorld& w, std::uint16_t a, std::uint16_t b) {
    float best = INFINITY;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w.body_id[i] != a) continue;
        for (std::size_t j = 0; j < w.size(); ++j)
            if (w.body_id[j] == b) {
                const glm::vec2 d = w.pos[i] - w.pos[j];
                best = std::min(best, std::sqrt(d.x * d.x + d.y * d.y));
            }
    }
    return best;
}

TEST(BlueprintResolution, HeatWarheadStandsClearOfItsArmourAtEveryLevel) {
    // The warhead (body 3) is drawn with its nose 1.01 cm from the armour
    // plate (body 1) at the default level, centre of cell to particle. A
    // particle stands at most half a coarse spacing (0.23 cm) from the
    // centre of a cell it stands for, and the plate's lattice starts on its
    // face, so the gap may close to about 0.78 cm but never to contact:
    // 0.75 cm, and more than one spacing, at every level. When the warhead
    // scaled with the spacing its liner started 0.08 cm from the plate at
    // the coarsest level.
    EXPECT_NEAR(closest_approach(built(P::HeatVsRhaArmor, BALANCED), 3, 1), 1.0135f, 1e-3f);
    for (float dx : {FAST, BALANCED, ULTRA, EXTREME}) {
        const float gap = closest_approach(built(P::HeatVsRhaArmor, dx), 3, 1);
        EXPECT_GT(gap, 0.75f) << dx;
        EXPECT_GT(gap, dx) << dx;
    }
}

TEST(BlueprintResolution, StagedOutlinesHoldTheBodiesAtEveryLevel) {
    // The staging proxy of a drawn body is laid at the drawing's pitch
    // whatever the spacing, so it is one and the same at every level, and
    // every particle the body gets lies inside its exact boundary or near a
    // drawn cell: within half the diagonal of a cell, or where the spacing is
    // coarser, of the lattice cell whose footprint took the drawn one.
    for (P p : P::ALL) {
        const SceneSpec s = preset_to_scene(p);
        const std::vector<std::uint16_t> ids = drawn_body_ids(p);
        for (float dx : {FAST, BALANCED, ULTRA, EXTREME}) {
            const ContinuumWorld w = built(p, dx);
            std::uint16_t id = 1;
            auto check = [&](const BodyProxy& proxy, const BodyProxy& at_balanced) {
                SCOPED_TRACE(testing::Message()
                             << p.debug_name() << " body " << id << " at " << dx);
                EXPECT_EQ(proxy.outline, at_balanced.outline);
                EXPECT_EQ(proxy.mass_nodes, at_balanced.mass_nodes);
                EXPECT_EQ(proxy.radius, at_balanced.radius);
                const auto* shape = std::get_if<shape_geom::Blueprint>(&proxy.shape.v);
                ASSERT_NE(shape, nullptr);
                EXPECT_EQ(shape->cell, BLUEPRINT_CELL_CM);
                const float step = std::max(dx, BALANCED);
                const float reach = 0.5f * std::hypot(step, 0.8660254f * step) + 0.01f;
                std::size_t outside = 0;
                for (std::size_t i = 0; i < w.size(); ++i) {
                    if (w.body_id[i] != id) continue;
                    const ClosestBoundary cb =
                        proxy.shape.closest_boundary_world(proxy.center, w.pos[i]);
                    const glm::vec2 d = cb.point - w.pos[i];
                    outside += !cb.inside && d.x * d.x + d.y * d.y > reach * reach;
                }
                EXPECT_EQ(outside, 0u);
            };
            for (const TargetSpec& t : s.targets) {
                if (std::find(ids.begin(), ids.end(), id) != ids.end())
                    check(BodyProxy::from_target(t, dx), BodyProxy::from_target(t, BALANCED));
                ++id;
            }
            for (const ProjectileSpec& j : s.projectiles) {
                if (std::find(ids.begin(), ids.end(), id) != ids.end())
                    check(BodyProxy::from_projectile(j, dx),
                          BodyProxy::from_projectile(j, BALANCED));
                ++id;
            }
        }
    }
}

PixelBlueprint block(std::size_t w, std::size_t h, std::uint8_t m) {
    PixelBlueprint bp = PixelBlueprint::new_empty("b", w, h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            bp.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), M(m));
    return bp;
}

std::vector<glm::vec2> places_of(const ContinuumWorld& w, std::uint8_t m) {
    std::vector<glm::vec2> out;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w.material[i] == m) out.push_back(w.pos[i]);
    return out;
}

// Whether the points form one chain with no link longer than `link`.
bool connected(const std::vector<glm::vec2>& pts, float link) {
    if (pts.empty()) return false;
    std::vector<bool> seen(pts.size(), false);
    std::vector<std::size_t> todo{0};
    seen[0] = true;
    std::size_t reached = 1;
    while (!todo.empty()) {
        const glm::vec2 a = pts[todo.back()];
        todo.pop_back();
        for (std::size_t j = 0; j < pts.size(); ++j) {
            const glm::vec2 d = pts[j] - a;
            if (seen[j] || d.x * d.x + d.y * d.y > link * link) continue;
            seen[j] = true;
            ++reached;
            todo.push_back(j);
        }
    }
    return reached == pts.size();
}

TEST(BlueprintResolution, OneCellLinersAndFuzesSurviveEveryLevel) {
    // Features one cell (0.35 x 0.30 cm) thin, drawn at several offsets so
    // that at the coarsest level some fall between the lattice points (the
    // rows, columns and cells marked hold no point of their own there): a
    // liner row and a liner column across a steel block, a fuze line
    // through empty space and a lone fuze cell in steel. Each must come out
    // as one unbroken chain spanning its drawn length. Where the spacing is
    // coarser than a cell, consecutive cells of a line are owned by lattice
    // points at most one row and one and a half columns apart, so the
    // chain's links stay under 1.8 spacings; where it is finer every cell
    // holds a point, and the chain is as unbroken as the drawing, whose
    // diagonal steps leave 0.61 cm between cell centres: 0.75 cm.
    struct Feature {
        const char* what;
        int x0, y0, x1, y1;
        std::uint8_t material;
        bool in_steel;
    };
    const Feature features[] = {
        {"liner row", 2, 9, 37, 9, mat::CU, true},  // rows 9 and 14 fall between
        {"liner row", 2, 10, 37, 10, mat::CU, true},
        {"liner row", 2, 13, 37, 13, mat::CU, true},
        {"liner row", 2, 14, 37, 14, mat::CU, true},
        {"liner column", 17, 1, 17, 22, mat::CU, true},
        {"liner column", 18, 1, 18, 22, mat::CU, true},
        {"fuze line", 1, 2, 38, 21, mat::FUZE, false},
        {"fuze line", 1, 7, 38, 13, mat::FUZE, false},
        {"fuze cell", 19, 11, 19, 11, mat::FUZE, true},
        {"fuze cell", 21, 11, 21, 11, mat::FUZE, true},  // between points
        {"fuze cell", 22, 12, 22, 12, mat::FUZE, true},  // between points
    };
    for (const Feature& f : features) {
        PixelBlueprint bp =
            f.in_steel ? block(40, 24, mat::RHA) : PixelBlueprint::new_empty("b", 40, 24);
        bp.paint_line(f.x0, f.y0, f.x1, f.y1, 0, M(f.material), SymmetryMode::None);
        if (!f.in_steel) {
            // Two steel corners fix the occupied box, as a casing would.
            bp.set(0, 0, M(mat::RHA));
            bp.set(39, 23, M(mat::RHA));
        }
        const float drawn = std::hypot(static_cast<float>(f.x1 - f.x0) * BLUEPRINT_CELL_CM,
                                       static_cast<float>(f.y1 - f.y0) * BLUEPRINT_ROW_CM);
        for (float dx : {FAST, BALANCED, ULTRA, EXTREME}) {
            SCOPED_TRACE(testing::Message()
                         << f.what << " from (" << f.x0 << ", " << f.y0 << ") at " << dx);
            ContinuumWorld w(dx);
            ASSERT_TRUE(bp.spawn_into(w, {0, 0}, 0.0f, {0, 0}, 293).ok());
            const std::vector<glm::vec2> pts = places_of(w, f.material);
            if (pts.empty()) {
                ADD_FAILURE() << "the feature vanished";
                continue;
            }
            EXPECT_TRUE(connected(pts, std::max(1.8f * dx, 0.75f)));
            float span = 0;
            for (glm::vec2 a : pts)
                for (glm::vec2 b : pts) span = std::max(span, std::hypot(a.x - b.x, a.y - b.y));
            EXPECT_GE(span, drawn - 2.0f * dx);
            if (f.x0 == f.x1 && f.y0 == f.y1 && dx > BALANCED) {
                // A point coarser than a cell stands for a lone cell once.
                EXPECT_EQ(pts.size(), 1u);
            }
        }
    }
}

TEST(BlueprintResolution, ParticleLimitIsKeptExactlyAtEveryLevel) {
    // The count is no longer one per occupied cell, so the check before a
    // body takes its id counts the lattice: a body of n particles fits a
    // limit of n and leaves no trace under a limit of n - 1.
    const PixelBlueprint bp = BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat);
    for (float dx : {FAST, BALANCED, ULTRA, EXTREME}) {
        ContinuumWorld full(dx);
        ASSERT_TRUE(bp.spawn_into(full, {0, 0}, 0.3f, {0.1f, 0}, 293).ok());
        const std::size_t n = full.size();
        ContinuumWorld exact(dx), short_by_one(dx);
        EXPECT_TRUE(bp.spawn_into(exact, {0, 0}, 0.3f, {0.1f, 0}, 293, n).ok()) << dx;
        EXPECT_EQ(exact.pos, full.pos) << dx;
        const SpawnResult refused =
            bp.spawn_into(short_by_one, {0, 0}, 0.3f, {0.1f, 0}, 293, n - 1);
        EXPECT_EQ(refused.refusal, SpawnRefusal::ParticleCeiling) << dx;
        EXPECT_EQ(short_by_one.size(), 0u) << dx;
        EXPECT_EQ(short_by_one.next_body_id, 1) << dx;
    }
}

}  // namespace
}  // namespace quilm
