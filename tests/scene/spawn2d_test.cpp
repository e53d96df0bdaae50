// Target and projectile bodies on the 2D lattice: the placement hash and the
// worked counts and positions, the per-kind geometry (composite layers, ring
// walls, planet shells, asteroid cores, rod profile, graded jets), that every
// kind and shape gives finite particles of its materials, body id and
// velocity, and that sizes no memory could hold are refused without a trace.
#include "common/vecmath.hpp"
#include "scene/spawn2d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "scene/builtin_designs.hpp"
#include "scene/scene.hpp"

namespace quilm {
namespace {

using namespace target_kind;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Serves as the starting value of the minimum searches and as one of the broken sizes.
constexpr float INF = std::numeric_limits<float>::infinity();

MaterialId M(std::uint8_t id) {
    return MaterialId{id};
}

TargetSpec target(TargetKind kind, float x = 0, float y = 0, float angle = 0) {
    TargetSpec t;
    t.name = "T";
    t.kind = std::move(kind);
    t.x = x;
    t.y = y;
    t.angle_deg = angle;
    return t;
}

// Mantle and core get different materials, so a shape that wrongly built a core, or left one out,
// shows up in the particles' materials.
ProjectileSpec projectile(ProjectileShape shape, float a, float b, float speed = 0,
                          float angle = 0) {
    ProjectileSpec p;
    p.name = "P";
    p.shape = shape;
    p.size_a = a;
    p.size_b = b;
    p.speed_kms = speed;
    p.angle_deg = angle;
    p.material = M(mat::WHA);
    p.core_material = M(mat::FENI);
    return p;
}

TEST(PlacementHash, WorkedKeysAndOffsets) {
    // u is the expected hash of the key; jx and jy are the offsets it yields at scale 1.
    struct Case {
        std::uint64_t key;
        std::uint32_t u;
        float jx, jy;
    };
    // Box point (0, 0) of body 1, ellipse point (0, 0) of body 1, composite (0, 0).
    const Case cases[] = {
        {0x10000000000ull, 0xF310C389u, 0.2638209f, 0.4494774f},
        {0x1010001000ull, 0x5233DE9Au, 0.3695506f, -0.1789044f},
        {0xA5A5ull, 0xA8BB46F4u, -0.2228351f, 0.1591135f},
    };
    // The listed offsets match the two halves of u, each divided by 65535 and lowered by 0.5. For
    // 0xF310C389 the low half is 50057, so x = 0.76382 - 0.5 = 0.26382; the high half is 62224, so
    // y = 0.94948 - 0.5 = 0.44948. Offsets so formed lie between -0.5 and 0.5 times the scale.
    for (const Case& c : cases) {
        EXPECT_EQ(placement_hash(c.key), c.u) << std::hex << c.key;
        const glm::vec2 j = placement_jitter(c.u, 1.0f);
        EXPECT_NEAR(j.x, c.jx, 1e-6f);
        EXPECT_NEAR(j.y, c.jy, 1e-6f);
        // Halving the scale must halve the offset, so callers can choose an amplitude without
        // changing the direction a point is moved.
        const glm::vec2 j2 = placement_jitter(c.u, 0.5f);
        EXPECT_FLOAT_EQ(j2.x, c.jx * 0.5f);
    }

    // The same keys as the spawners build them: the centre point of an
    // ellipse of body 1, and the first point of a composite of body 2.
    const float dx = 0.35f;
    ContinuumWorld w(dx);
    ASSERT_TRUE(spawn_ellipse(w, M(mat::AL), 0, 0, 3, 2, 0, 0, 0, 293).ok());
    // The centre point is searched for, since its place in the list depends on how the rows are
    // walked. At an amplitude of 0.025 dx it moves at most 0.0125 dx, well inside the 0.05 dx
    // window, while its neighbours stand a full spacing away.
    const auto centre = std::find_if(w.pos.begin(), w.pos.end(), [&](glm::vec2 p) {
        return std::fabs(p.x) < 0.05f * dx && std::fabs(p.y) < 0.05f * dx;
    });
    // The iterator is dereferenced next, so a missing centre point has to stop the test.
    ASSERT_NE(centre, w.pos.end());
    EXPECT_NEAR(centre->x, 0.3695506f * 0.025f * dx, 1e-7f);
    EXPECT_NEAR(centre->y, -0.1789044f * 0.025f * dx, 1e-7f);
    TargetSpec plate;
    plate.kind = target_kind::Composite{{{2, M(mat::RHA)}}, 3};
    // The world already holds the ellipse; its size before the second spawn is the index of the
    // composite's first particle.
    const std::size_t first = w.size();
    ASSERT_TRUE(plate.spawn_into(w).ok());
    // The ellipse took id 1. An id is used up per body, not per particle.
    EXPECT_EQ(w.body_id[first], 2);
    // A plate 2 thick and 3 tall centred on the origin starts at (-1, -1.5). The composite uses an
    // amplitude of 0.015 dx, smaller than the ellipse's 0.025 dx.
    EXPECT_NEAR(w.pos[first].x, -1.0f - 0.2228351f * 0.015f * dx, 1e-6f);
    EXPECT_NEAR(w.pos[first].y, -1.5f + 0.1591135f * 0.015f * dx, 1e-6f);
}

TEST(TargetSpawn, BoxCountsRowsAndFirstPoint) {
    const float dx = 0.35f;
    // Rows alternate between the two counts. Of 17 rows, 9 are even and 8 odd: 17 x 29 = 493 for
    // the wide box, and 9 x 29 + 8 x 28 = 485 for the narrow one.
    struct Case {
        float width;
        std::size_t total, even_row, odd_row;
    };
    // At 9.9 cm the shifted rows lose their last column: 5.025 > 4.95 - 0.0175.
    const Case cases[] = {{10.0f, 493, 29, 29}, {9.9f, 485, 29, 28}};
    for (const Case& c : cases) {
        ContinuumWorld w(dx);
        ASSERT_TRUE(target(Box{c.width, 5, M(mat::RHA)}).spawn_into(w).ok());
        ASSERT_EQ(w.size(), c.total) << c.width;
        // 17 rows from y = -2.5 at the row pitch; the jitter is far below it.
        std::vector<std::size_t> per_row(17, 0);
        for (const glm::vec2 p : w.pos) {
            // Recovers the row number from the height by undoing the row pitch, dx times half the
            // square root of 3. Rounding to the nearest row absorbs the jitter, and the signed
            // type lets the next check see a point below the box instead of wrapping.
            const long row = std::lround((p.y + 2.5f) / (0.8660254f * dx));
            // The row is used as an index right after this, so a point outside the 17 rows must
            // end the test before it is counted.
            ASSERT_TRUE(row >= 0 && row < 17) << p.y;
            ++per_row[static_cast<std::size_t>(row)];
            // An amplitude of 0.03 dx moves a point by at most 0.015 dx, so an allowance of 0.02
            // dx covers the jitter and little else.
            EXPECT_LE(std::fabs(p.x), 0.5f * c.width + 0.02f * dx);
        }
        for (std::size_t r = 0; r < 17; ++r)
            EXPECT_EQ(per_row[r], r % 2 ? c.odd_row : c.even_row) << c.width << " row " << r;
    }
    // The first point sits on the -x, -y corner, moved by the hash of key 1 << 40.
    ContinuumWorld w(dx);
    // Moving the box to (3, 4) shifts the particle by that amount but leaves its jitter as it was:
    // the key depends on body and lattice point, not on the position in the world.
    ASSERT_TRUE(target(Box{10, 5, M(mat::RHA)}, 3, 4).spawn_into(w).ok());
    const float a = 0.03f * dx;
    EXPECT_NEAR(w.pos[0].x, 3.0f - 5.0f + 0.2638209f * a, 1e-6f);
    EXPECT_NEAR(w.pos[0].y, 4.0f - 2.5f + 0.4494774f * a, 1e-6f);
}

TEST(TargetSpawn, CompositeLayersFollowEachOtherAlongX) {
    // 2 RHA, 1 RUB, 2 RHA, 10 tall: the plate spans -2.5 .. 2.5; lattice
    // points stand at least 0.025 cm from a layer boundary, far beyond the
    // jitter of 0.0075 x dx.
    ContinuumWorld w(0.35f);
    const TargetSpec t =
        target(Composite{{{2, M(mat::RHA)}, {1, M(mat::RUB)}, {2, M(mat::RHA)}}, 10});
    ASSERT_TRUE(t.spawn_into(w).ok());
    ASSERT_GT(w.size(), 400u);
    float lo = INF, hi = -INF;
    for (std::size_t i = 0; i < w.size(); ++i) {
        // Distance from the plate's -x face, so the layers span 0 to 2, 2 to 3 and 3 to 5.
        const float lx = w.pos[i].x + 2.5f;
        const std::uint8_t want = lx > 2.0f && lx < 3.0f ? mat::RUB : mat::RHA;
        EXPECT_EQ(w.material[i], want) << "lx " << lx;
        EXPECT_EQ(w.body_id[i], 1);
        lo = std::min(lo, w.pos[i].x);
        hi = std::max(hi, w.pos[i].x);
    }
    // The first column sits on the face itself, but the last need not reach the other one: steps
    // of 0.35 from -2.5 end at 2.4. Hence equality is asked of the low side and a mere bound of
    // the high side.
    EXPECT_NEAR(lo, -2.5f, 0.01f);
    EXPECT_LE(hi, 2.5f + 0.01f);
    EXPECT_NEAR(w.pos[0].y, -5.0f, 0.01f);

    ContinuumWorld none(0.35f);
    // A composite without layers succeeds as a body of nothing, and must not use up an id: the
    // counter stays at 1.
    ASSERT_TRUE(target(Composite{{}, 10}).spawn_into(none).ok());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.next_body_id, 1);
}

TEST(TargetSpawn, RingWallAndPlanetShells) {
    const float dx = 0.35f;
    ContinuumWorld ring(dx);
    ASSERT_TRUE(target(Ring{4, 0.1f, M(mat::AL)}, 0, 0, 45).spawn_into(ring).ok());
    // The wall grows inwards: the outer radius stays at 4 cm and the inner one becomes 4 - 0.56 =
    // 3.44.
    const float ri = 4.0f - 1.6f * dx;  // a thin wall is raised to 0.56 cm
    float nearest = INF;
    for (const glm::vec2 p : ring.pos) {
        const float d2 = p.x * p.x + p.y * p.y;
        // No allowance is made for jitter here, so the final particle positions must respect both
        // radii exactly.
        EXPECT_LE(ri * ri, d2);
        EXPECT_LE(d2, 16.0f);
        nearest = std::min(nearest, std::sqrt(d2));
    }
    // The bounds above would also hold for a wall that is too thin. A particle within 0.1 cm of
    // the inner radius shows that the raised thickness is really filled.
    EXPECT_LT(nearest, ri + 0.1f);

    // Shells of 0.2, 4 and 2 cm reach 0.5, 4.5 and 6.5 cm; the target's own
    // temperature is not used.
    TargetSpec planet = target(
        Planet{{{0.2f, 1500, M(mat::FENI)}, {4, 400, M(mat::ROCK)}, {2, 150, M(mat::ICE)}}}, 1, 2);
    // An unlikely value: it would stand out if a shell took the target's temperature instead of
    // its own.
    planet.temperature_k = 999;
    ContinuumWorld w(dx);
    ASSERT_TRUE(planet.spawn_into(w).ok());
    std::size_t core = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        // Distances are measured from the planet's centre at (1, 2), since the shells are
        // concentric around the body and not around the world's origin.
        const float px = w.pos[i].x - 1.0f, py = w.pos[i].y - 2.0f;
        const float d = std::sqrt(px * px + py * py);
        // The core is tested first and the outer shell takes the rest, so a radius that lies on a
        // boundary belongs to the inner shell.
        const std::uint8_t want = d <= 0.5f ? mat::FENI : d <= 4.5f ? mat::ROCK : mat::ICE;
        const float want_t = d <= 0.5f ? 1500.0f : d <= 4.5f ? 400.0f : 150.0f;
        // Right on a boundary, rounding in the recomputed distance can land on the other side than
        // it did in the spawner, so those few particles are not judged.
        if (std::fabs(d - 0.5f) < 1e-4f || std::fabs(d - 4.5f) < 1e-4f) continue;
        EXPECT_EQ(w.material[i], want) << d;
        EXPECT_EQ(w.temperature[i], want_t) << d;
        EXPECT_LE(d, 6.5f + 1e-5f);
        core += want == mat::FENI;
    }
    // A core of 0.2 cm is smaller than one spacing of 0.35 and could hold little more than its
    // centre. More than three particles show that the raised radius of 0.5 was used.
    EXPECT_GT(core, 3u);
}

TEST(ProjectileSpawn, AsteroidCoreJetGradingAndRodProfile) {
    // A nickel-iron core starts 180 K above max(T, 220).
    ProjectileSpec rock = projectile(ProjectileShape::Asteroid, 0, 5);
    rock.material = M(mat::ROCK);
    // Below the 220 K floor, so the core comes out at 220 + 180 = 400 K, while the rock keeps its
    // own 150 K.
    rock.temperature_k = 150;
    rock.core_fraction = 0.5f;
    ContinuumWorld wa(0.35f);
    ASSERT_TRUE(rock.spawn_into(wa).ok());
    // Collecting distinct pairs of material and temperature reduces the body to two entries. A
    // particle with the core's material at the mantle's temperature would add a third and fail the
    // comparison.
    std::set<std::pair<int, float>> kinds;
    for (std::size_t i = 0; i < wa.size(); ++i) kinds.insert({wa.material[i], wa.temperature[i]});
    EXPECT_EQ(kinds, (std::set<std::pair<int, float>>{{mat::FENI, 400.0f}, {mat::ROCK, 150.0f}}));

    // A jet at rest still stretches: 0.25 cm/us at the tip, 0.12 at the tail,
    // along the launch direction.
    ContinuumWorld wj(0.5f);
    // Sizes and speed are all zero, so this also needs the jet to fall back to usable dimensions
    // and to its least tip speed.
    ASSERT_TRUE(projectile(ProjectileShape::Jet, 0, 0, 0, 30).spawn_into(wj).ok());
    float fast = 0, slow = INF;
    for (const glm::vec2 v : wj.vel) {
        const float s = std::sqrt(v.x * v.x + v.y * v.y);
        fast = std::max(fast, s);
        slow = std::min(slow, s);
        // 30 degrees is 0.5235988 rad. The speed varies along the jet, but the direction must be
        // the same for each particle.
        EXPECT_NEAR(std::atan2(v.y, v.x), 0.5235988f, 1e-5f);
    }
    EXPECT_NEAR(fast, 0.25f, 1e-6f);
    EXPECT_NEAR(slow, 0.12f, 1e-6f);

    // Rod of length 20 and radius 1: widest at the rear (up to 2.15 cm),
    // narrowest at the tip (0.18 cm at the very point).
    ContinuumWorld wr(0.35f);
    ASSERT_TRUE(projectile(ProjectileShape::Rod, 20, 1).spawn_into(wr).ok());
    float rear = 0, tip = 0, widest_x = 0, widest = 0;
    for (const glm::vec2 p : wr.pos) {
        const float h = std::fabs(p.y);
        // The half centimetre at either end stands for the rear and the tip; the rod spans -10 to
        // 10.
        if (p.x < -9.5f) rear = std::max(rear, h);
        if (p.x > 9.5f) tip = std::max(tip, h);
        // Keeps the x of the widest point as well, so the test can tell that the greatest width is
        // at the rear and not merely that it has the right size.
        if (h > widest) widest = h, widest_x = p.x;
        EXPECT_LE(std::fabs(p.x), 10.0f + 0.02f);
    }
    EXPECT_GT(rear, 2.0f);
    EXPECT_LE(widest, 2.15f + 0.02f);
    EXPECT_LT(widest_x, -9.5f);
    EXPECT_LT(tip, 0.3f);
}

TEST(ProjectileSpawn, BlueprintWithoutDrawingIsTheDefaultWarheadAlongTheFlight) {
    ProjectileSpec p = projectile(ProjectileShape::Blueprint, 0, 0, 1.0f, 30);
    p.x = -5;
    p.y = 2;
    p.temperature_k = 280;
    ContinuumWorld got(0.35f), want(0.35f);
    ASSERT_TRUE(p.spawn_into(got).ok());
    // The positions are compared with ==, so the angle is built with the spawner's arithmetic:
    // degrees times the same factor, then back through sine, cosine and atan2. Passing theta
    // directly could differ in the last bits.
    const float theta = 30.0f * 0.017453292f;
    // The world's unit is cm/us, so 1 km/s becomes 0.1.
    const glm::vec2 v(0.1f * std::cos(theta), 0.1f * std::sin(theta));
    ASSERT_TRUE(BuiltinProjectileBp::build(BuiltinProjectileBp::Pg7Heat)
                    .spawn_into(want, {-5, 2}, std::atan2(std::sin(theta), std::cos(theta)), v, 280)
                    .ok());
    // Two empty worlds would compare equal, so there must be particles before the comparison means
    // anything.
    ASSERT_GT(got.size(), 100u);
    EXPECT_EQ(got.pos, want.pos);
    EXPECT_EQ(got.vel, want.vel);
    EXPECT_EQ(got.material, want.material);

    // A carried drawing is spawned as drawn, at the launch angle.
    p.blueprint = PixelBlueprint::new_empty("dot", 8, 8);
    // The cell is off the middle of the 8 x 8 grid, yet its particle must land exactly on (-5, 2):
    // a drawing is centred on its occupied cells, and a single cell is placed without jitter.
    p.blueprint->set(2, 2, M(mat::CU));
    ContinuumWorld one(0.35f);
    ASSERT_TRUE(p.spawn_into(one).ok());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.material[0], mat::CU);
    EXPECT_EQ(one.pos[0], glm::vec2(-5, 2));
}

// Every kind and shape of a mixed scene, spawned into one world in order.
struct Body {
    const char* what;
    // Materials the body may contain. An empty set means they are not checked.
    std::set<std::uint8_t> materials;
    // Selects which of the two specs below is in use; the other is left at its defaults.
    bool is_target;
    TargetSpec t;
    ProjectileSpec p;
};

std::vector<Body> one_of_each() {
    PixelBlueprint drawn = PixelBlueprint::new_empty("d", 16, 16);
    drawn.paint_ellipse(2, 2, 12, 9, true, 1, M(mat::CONC), SymmetryMode::None);
    // Painted after the ellipse and inside it, so it replaces one concrete cell and gives the
    // drawing a second material.
    drawn.set(7, 5, M(mat::C4));
    std::vector<Body> out = {
        {"box", {mat::RHA}, true, target(Box{4, 3, M(mat::RHA)}, 0, 0, 20), {}},
        {"ellipse", {mat::AL}, true, target(Ellipse{3, 2, M(mat::AL)}, 10, 0, -35), {}},
        {"ring", {mat::CU}, true, target(Ring{3, 0.8f, M(mat::CU)}, 20, 0), {}},
        {"wedge", {mat::GLASS}, true, target(Wedge{4, 5, M(mat::GLASS)}, 30, 0, 90), {}},
        {"composite",
         {mat::B4C, mat::KEV},
         true,
         target(Composite{{{1, M(mat::B4C)}, {1.5f, M(mat::KEV)}}, 4}, 40, 0, 10),
         {}},
        {"planet",
         {mat::FENI, mat::ROCK},
         true,
         target(Planet{{{1, 2000, M(mat::FENI)}, {2, 300, M(mat::ROCK)}}}, 50, 0),
         {}},
        {"drawn target", {mat::CONC, mat::C4}, true, target(Blueprint{drawn}, 60, 0, 15), {}},
    };
    // A core material is set for all of these, but the asteroid alone may show it.
    const std::pair<ProjectileShape, std::set<std::uint8_t>> shapes[] = {
        {ProjectileShape::Blueprint, {}},  // design 0: checked by the test on its own
        {ProjectileShape::Asteroid, {mat::WHA, mat::FENI}},
        {ProjectileShape::Sphere, {mat::WHA}},
        {ProjectileShape::Ellipse, {mat::WHA}},
        {ProjectileShape::Ring, {mat::WHA}},
        {ProjectileShape::Rod, {mat::WHA}},
        {ProjectileShape::Slug, {mat::WHA}},
        {ProjectileShape::Wedge, {mat::WHA}},
        {ProjectileShape::Jet, {mat::WHA}},
    };
    float y = 20;
    for (const auto& [shape, mats] : shapes) {
        // At 120 degrees the flight has a negative x and a positive y part, so a swapped sine and
        // cosine or a lost sign shows in the velocities.
        ProjectileSpec p = projectile(shape, 6, 1.5f, 2.0f, 120);
        p.y = y;
        y += 12;
        out.push_back({std::string(shape.code()) == "BLUEPRINT" ? "blueprint" : "projectile",
                       mats,
                       false,
                       {},
                       p});
    }
    return out;
}

TEST(Spawn, EveryKindAndShapeGivesFiniteParticlesOfItsBody) {
    ContinuumWorld w(0.35f);
    // The id the next body must receive. It advances once per spawned body, in step with the
    // world's own counter.
    std::uint16_t id = 1;
    for (const Body& b : one_of_each()) {
        SCOPED_TRACE(b.is_target ? b.what : std::string(b.p.shape.code()));
        // Bodies pile up in one world, so the checks start at the first particle of the new one.
        const std::size_t n0 = w.size();
        ASSERT_TRUE((b.is_target ? b.t.spawn_into(w) : b.p.spawn_into(w)).ok());
        ASSERT_GT(w.size(), n0 + 10);
        EXPECT_EQ(w.next_body_id, id + 1);
        const float theta = b.p.angle_deg * 0.017453292f;
        const glm::vec2 flight(std::cos(theta), std::sin(theta));
        for (std::size_t i = n0; i < w.size(); ++i) {
            ASSERT_TRUE(all_finite(w.pos[i])) << i;
            EXPECT_EQ(w.body_id[i], id);
            if (!b.materials.empty()) {
                EXPECT_TRUE(b.materials.count(w.material[i])) << i;
            }
            if (b.is_target) {
                EXPECT_EQ(w.vel[i], glm::vec2(0.0f));
            } else if (b.p.shape == ProjectileShape::Jet) {
                // A jet's speed differs along its length, so the velocity is projected on the
                // flight direction and the result is used both for the direction and for the
                // range. The tail runs at 0.48 of the tip: 0.48 x 0.25 = 0.12 cm/us.
                const float along = w.vel[i].x * flight.x + w.vel[i].y * flight.y;
                EXPECT_NEAR(w.vel[i].x, along * flight.x, 1e-6f);
                // 2 km/s is below the jet's floor of 0.25 cm/us.
                EXPECT_GE(along, 0.48f * 0.25f - 1e-6f);
                EXPECT_LE(along, 0.25f + 1e-6f);
            } else {
                // 2 km/s is 0.2 cm/us, the same for the whole body.
                EXPECT_NEAR(w.vel[i].x, 0.2f * flight.x, 1e-7f);
                EXPECT_NEAR(w.vel[i].y, 0.2f * flight.y, 1e-7f);
            }
        }
        ++id;
    }
    // Moving targets carry their drift, and temperatures are the body's own.
    TargetSpec moving = target(Ellipse{2, 2, M(mat::TI)});
    moving.vx = -0.05f;
    moving.vy = 0.01f;
    moving.temperature_k = 612;
    ContinuumWorld w2(0.35f);
    ASSERT_TRUE(moving.spawn_into(w2).ok());
    for (std::size_t i = 0; i < w2.size(); ++i) {
        // Exact equality holds because the drift is stored as given, without the conversion from
        // km/s that projectiles go through.
        EXPECT_EQ(w2.vel[i], glm::vec2(-0.05f, 0.01f));
        EXPECT_EQ(w2.temperature[i], 612.0f);
    }
}

TEST(Spawn, BrokenSizesGiveFiniteBodiesOrAreRefusedWithoutATrace) {
    // Covers what slips past simple range checks: NaN fails comparisons, infinities and 3e38
    // overflow when multiplied or turned into counts, and 1e9 is finite but asks for billions of
    // columns.
    const float bad[] = {NaN, -INF, INF, -3.0f, 1e9f, 3e38f};
    std::vector<std::pair<std::string, TargetSpec>> targets;
    std::vector<std::pair<std::string, ProjectileSpec>> projectiles;
    for (float s : bad) {
        const std::string tag = std::to_string(s);
        // One size is broken at a time while the others stay ordinary, so a failure points at the
        // check for that field.
        targets.push_back({"box w " + tag, target(Box{s, 2, M(mat::RHA)})});
        targets.push_back({"box h " + tag, target(Box{2, s, M(mat::RHA)})});
        targets.push_back({"ellipse " + tag, target(Ellipse{s, 2, M(mat::RHA)})});
        targets.push_back({"ring r " + tag, target(Ring{s, 1, M(mat::RHA)})});
        targets.push_back({"ring wall " + tag, target(Ring{3, s, M(mat::RHA)})});
        targets.push_back({"wedge " + tag, target(Wedge{2, s, M(mat::RHA)})});
        targets.push_back(
            {"composite t " + tag, target(Composite{{{s, M(mat::RHA)}, {1, M(mat::CU)}}, 3})});
        targets.push_back({"composite h " + tag, target(Composite{{{1, M(mat::RHA)}}, s})});
        targets.push_back(
            {"planet " + tag, target(Planet{{{1, 300, M(mat::ROCK)}, {s, 300, M(mat::ICE)}}})});
        // Starts at 1 to leave out the blueprint shape, which takes its body from a drawing and
        // not from these sizes.
        for (std::size_t k = 1; k < ProjectileShape::COUNT; ++k) {
            const auto shape = static_cast<ProjectileShape::Value>(k);
            projectiles.push_back(
                {"shape a " + std::to_string(k) + " " + tag, projectile(shape, s, 1)});
            projectiles.push_back(
                {"shape b " + std::to_string(k) + " " + tag, projectile(shape, 4, s)});
            ProjectileSpec f = projectile(shape, 4, 2);
            // The fraction is set on shapes without a core as well; there it must do no harm.
            f.core_fraction = s;
            projectiles.push_back({"fraction " + std::to_string(k) + " " + tag, f});
        }
    }
    // Two outcomes are accepted. A body that was built has finite positions and stays under the
    // ceiling. A refused one gives one of the two size reasons and leaves a world that looks new,
    // down to the id counter and the revision.
    auto check = [](const std::string& what, const SpawnResult& r, const ContinuumWorld& w) {
        SCOPED_TRACE(what);
        if (r.ok()) {
            for (const glm::vec2 p : w.pos) ASSERT_TRUE(all_finite(p));
            EXPECT_LE(w.size(), MAX_WORLD_PARTICLES);
        } else {
            EXPECT_TRUE(r.refusal == SpawnRefusal::LatticeTooLarge ||
                        r.refusal == SpawnRefusal::ParticleCeiling)
                << r.error;
            EXPECT_EQ(w.size(), 0u);
            EXPECT_EQ(w.next_body_id, 1);
            EXPECT_EQ(w.revision, 0u);
        }
    };
    // The time limit is part of the test: a box 1e9 cm wide has nearly 3e9 columns at this
    // spacing, so walking the lattice before refusing it would take far too long.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [what, t] : targets) {
        // Each body gets its own world, because the check for a refusal expects zero particles and
        // an id counter still at 1.
        ContinuumWorld w(0.35f);
        const SpawnResult r = t.spawn_into(w);
        check(what, r, w);
    }
    for (const auto& [what, p] : projectiles) {
        ContinuumWorld w(0.35f);
        const SpawnResult r = p.spawn_into(w);
        check(what, r, w);
    }
    // Refusals are decided before any lattice is walked.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // The worked cases of the fault: a plate of 1e9 cm and a shell of 1e5 cm.
    ContinuumWorld w(0.35f);
    const SpawnResult plate = target(Box{1e9f, 1e9f, M(mat::RHA)}).spawn_into(w);
    EXPECT_EQ(plate.refusal, SpawnRefusal::LatticeTooLarge);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // message begins with the text.
    EXPECT_EQ(plate.error.rfind("Target \"T\" is too large", 0), 0u) << plate.error;
    const SpawnResult shell = target(Planet{{{1e5f, 300, M(mat::ROCK)}}}).spawn_into(w);
    EXPECT_EQ(shell.refusal, SpawnRefusal::LatticeTooLarge);
    EXPECT_EQ(w.size(), 0u);
}

TEST(Spawn, ParticleLimitUndoesTheBodyThatPassesIt) {
    ContinuumWorld w(0.35f);
    // The limit counts the whole world, not the new body, so 493 particles leave room for 107
    // more.
    ASSERT_TRUE(target(Box{10, 5, M(mat::RHA)}).spawn_into(w, 600).ok());  // 493
    ASSERT_EQ(w.size(), 493u);
    // Kept by value for comparison after the refusal. Equal sizes alone would not show that
    // surviving particles had been altered.
    const std::vector<glm::vec2> pos = w.pos;
    const std::vector<float> mass = w.mass;

    // An attractor disc would switch gravity on; refused, it must not.
    const SpawnResult r = target(Ellipse{2, 2, M(mat::ATTR)}).spawn_into(w, 600);
    EXPECT_EQ(r.refusal, SpawnRefusal::ParticleCeiling);
    EXPECT_EQ(r.error, "Target \"T\" would take the world past its limit of 600 particles");
    EXPECT_EQ(w.size(), 493u);
    EXPECT_EQ(w.pos, pos);
    EXPECT_EQ(w.mass, mass);
    // The per-particle arrays must shrink together; one left longer would shift the data of the
    // next body against its positions.
    EXPECT_EQ(w.body_id.size(), 493u);
    EXPECT_EQ(w.seed.size(), 493u);
    // The refused body gives its id back, so the next one is numbered 2 as if nothing had
    // happened.
    EXPECT_EQ(w.next_body_id, 2);
    EXPECT_FALSE(w.self_gravity_on);
    EXPECT_EQ(w.self_gravity_g, 0.0f);

    // Every spawner stops at the limit: a body of n particles fits a limit of
    // n and leaves no trace under a limit of n - 1.
    std::vector<std::pair<std::string, std::function<SpawnResult(ContinuumWorld&, std::size_t)>>>
        bodies;
    for (const Body& b : one_of_each()) {
        const std::string what = b.is_target ? b.what : std::string(b.p.shape.code());
        if (b.is_target) {
            // The spec is captured by value because the list being walked is a temporary that ends
            // with this loop, while the functions are called in the next one.
            bodies.push_back(
                {what, [t = b.t](ContinuumWorld& w, std::size_t n) { return t.spawn_into(w, n); }});
        } else {
            bodies.push_back(
                {what, [p = b.p](ContinuumWorld& w, std::size_t n) { return p.spawn_into(w, n); }});
        }
    }
    for (const auto& [what, spawn] : bodies) {
        SCOPED_TRACE(what);
        ContinuumWorld full(0.35f);
        // A first run under the fixed ceiling finds the body's particle count n, which saves
        // writing down a number for each shape.
        ASSERT_TRUE(spawn(full, MAX_WORLD_PARTICLES).ok());
        const std::size_t n = full.size();
        ContinuumWorld exact(0.35f), short_by_one(0.35f);
        EXPECT_TRUE(spawn(exact, n).ok());
        // The tight limit must accept the body unchanged, not trim or thin it to fit.
        EXPECT_EQ(exact.pos, full.pos);
        // One particle too few tells a limit that is inclusive from one that is off by one. The
        // spawner may notice this late, so what it has placed by then must be taken back.
        const SpawnResult refused = spawn(short_by_one, n - 1);
        EXPECT_EQ(refused.refusal, SpawnRefusal::ParticleCeiling);
        EXPECT_EQ(short_by_one.size(), 0u);
        EXPECT_EQ(short_by_one.next_body_id, 1);
    }
    // A limit above the fixed ceiling does not raise it.
    const SpawnResult big = target(Box{1, 1, M(mat::RHA)}).spawn_into(w, ~std::size_t{0});
    EXPECT_TRUE(big.ok());
}

TEST(Spawn, BadSpacingIsRefused) {
    for (float dx : {0.0f, -0.35f, NaN, INF}) {
        // The world itself accepts the bad spacing; the refusal comes when a body is spawned into
        // it.
        ContinuumWorld w(dx);
        const SpawnResult r = target(Ellipse{2, 2, M(mat::RHA)}).spawn_into(w);
        EXPECT_EQ(r.refusal, SpawnRefusal::BadSpacing) << dx;
        // A drawing reaches the lattice by another route than the ellipse, so its own check of the
        // spacing is exercised here. With no drawing attached, the default warhead is what gets
        // refused.
        const SpawnResult rp = projectile(ProjectileShape::Blueprint, 0, 0).spawn_into(w);
        EXPECT_EQ(rp.refusal, SpawnRefusal::BadSpacing) << dx;
        EXPECT_EQ(w.size(), 0u);
    }
}

}  // namespace
}  // namespace quilm
