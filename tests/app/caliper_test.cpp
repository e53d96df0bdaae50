// The caliper on hand-built worlds: sample count and step, the armour
// factor of known materials, plates of known thickness, the angles, gas
// and empty space, the floor of a weak hit and the tie between equally
// near particles; then the fast measurement against the plain one, bit
// for bit, on a preset world as built and after it broke up, the cache and
// the readout text.
#include "app/caliper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/pool.hpp"
#include "scene/scenarios.hpp"
#include "scene/scene.hpp"
#include "sim/particles.hpp"

namespace quilm {
namespace {

// A plate of `cols` x `rows` particles on the triangular lattice of the
// world's spacing, its lower left cell corner at `origin`: cols dx thick.
void add_plate(ContinuumWorld& w, glm::vec2 origin, int cols, int rows, std::uint8_t material) {
    const float dx = w.dx;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const float shift = (y & 1) ? 0.25f : -0.25f;
            w.push_particle(origin + glm::vec2(dx * (float(x) + 0.5f + shift),
                                               dx * TRI_LATTICE_AREA * (float(y) + 0.5f)),
                            {0, 0}, MaterialId{material}, 1);
        }
}

CaliperReadout fast(const ContinuumWorld& w, glm::vec2 a, glm::vec2 b) {
    CaliperScratch scratch;
    return analyze_caliper_line(w, a, b, scratch);
}

TEST(Caliper, SampleCountIsOnePerFortyFiveHundredthsOfTheSpacingUpToTwoThousand) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float length, dx;
        std::uint32_t n;
    };
    const Case cases[] = {
        {10.0f, 0.35f, 64}, {1000.0f, 0.35f, 2000},    {0.05f, 0.35f, 1},
        {1.0f, 0.1f, 17},  // the 0.06 cm floor on the step
        {inf, 0.35f, 2000}, {std::nanf(""), 0.35f, 1}, {-3.0f, 0.35f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caliper_sample_count(c.length, c.dx), c.n) << c.length << " at " << c.dx;

    // One particle beside the line, nearer than r to one sample only, adds
    // exactly one step: 10 cm / 64 at dx 0.35, and 1000 cm / 2000.
    struct Line {
        float length, at, off;
        float step;
    };
    const Line lines[] = {{10.0f, 10.5f * 0.15625f, 0.23f, 0.15625f},
                          {1000.0f, 100.25f, 0.0f, 0.5f}};
    for (const Line& l : lines) {
        ContinuumWorld w(0.35f);
        w.push_particle({l.at, l.off}, {0, 0}, MaterialId{mat::RHA}, 1);
        const CaliperReadout r = analyze_caliper_line_reference(w, {0, 0}, {l.length, 0});
        EXPECT_EQ(r.solid_los_mm, 10.0f * l.step) << l.length;
        EXPECT_EQ(r.areal_density_kg_m2, 10.0f * (7.85f * l.step)) << l.length;
        EXPECT_EQ(fast(w, {0, 0}, {l.length, 0}), r) << l.length;
    }
}

TEST(Caliper, ArmourFactorOfKnownMaterials) {
    struct Case {
        std::uint8_t material;
        float damage, factor;
    };
    const Case cases[] = {
        {mat::RHA, 0.0f, 1.0f},
        {mat::WHA, 0.0f, 2.313f},
        {mat::CU, 0.0f, 0.897f},
        {mat::RHA, 1.0f, 0.45f},
        {mat::RHA, 3.0f, 0.45f},
        {mat::RHA, -1.0f, 1.0f},
        {mat::WHA, 0.5f, 2.313f * 0.725f},
    };
    for (const Case& c : cases) {
        const MaterialProps& m = MATERIALS[c.material];
        EXPECT_NEAR(ke_rha_factor(m, m.rho0, c.damage), c.factor, 5e-4f)
            << m.code << " damage " << c.damage;
    }
    EXPECT_FLOAT_EQ(ke_rha_factor(MATERIALS[mat::RHA], 7.85f, 0.0f), 1.0f);
}

TEST(Caliper, AcrossAPlateReadsItsThicknessAndItsArmourEquivalents) {
    // 30 columns at dx 0.35: a 10.5 cm plate. Each face reads a little
    // beyond its outer particles (the hit radius less the row's offset,
    // and up to a sample step): within a spacing and a half in all.
    struct Case {
        std::uint8_t material;
        float factor;
    };
    for (const Case& c : {Case{mat::RHA, 1.0f}, Case{mat::WHA, 2.313f}, Case{mat::CU, 0.897f}}) {
        ContinuumWorld w(0.35f);
        add_plate(w, {0, 0}, 30, 40, c.material);
        const glm::vec2 a{-6.0f, 17.0f * TRI_LATTICE_AREA * 0.35f}, b{16.5f, a.y};
        const CaliperReadout r = analyze_caliper_line_reference(w, a, b);
        const float rho0 = MATERIALS[c.material].rho0;
        EXPECT_NEAR(r.solid_los_mm, 105.0f, 1.5f * 3.5f) << int(c.material);
        EXPECT_NEAR(r.areal_density_kg_m2, r.solid_los_mm * rho0, 1e-3f * r.areal_density_kg_m2);
        EXPECT_NEAR(r.mass_rhae_mm, r.solid_los_mm * rho0 / 7.85f, 1e-3f * r.mass_rhae_mm);
        EXPECT_NEAR(r.ke_rhae_mm, r.solid_los_mm * c.factor, 1e-3f * r.ke_rhae_mm);
        EXPECT_EQ(fast(w, a, b), r);
    }
}

TEST(Caliper, AnglesAndObliquityOfTheSegment) {
    struct Case {
        glm::vec2 a, b;
        float angle, obliquity;
    };
    const Case cases[] = {
        {{5, 1}, {-3, 1}, 180.0f, 0.0f},  // horizontal, right to left
        {{-3, 1}, {5, 1}, 0.0f, 0.0f},    {{2, -4}, {2, 6}, 90.0f, 90.0f},
        {{2, 6}, {2, -4}, -90.0f, 90.0f}, {{0, 0}, {3, 3}, 45.0f, 45.0f},
        {{0, 0}, {-3, 3}, 135.0f, 45.0f}, {{0, 0}, {-3, -3}, -135.0f, 45.0f},
    };
    const ContinuumWorld empty(0.35f);
    for (const Case& c : cases) {
        const CaliperReadout r = analyze_caliper_line_reference(empty, c.a, c.b);
        EXPECT_NEAR(r.angle_deg, c.angle, 1e-4f);
        EXPECT_NEAR(r.obliquity_deg, c.obliquity, 1e-4f);
        EXPECT_FLOAT_EQ(r.length_cm, std::hypot(c.b.x - c.a.x, c.b.y - c.a.y));
        EXPECT_EQ(r.delta_x_cm, c.b.x - c.a.x);
        EXPECT_EQ(r.delta_y_cm, c.b.y - c.a.y);
        // An empty world reads the geometry only.
        EXPECT_EQ(r.solid_los_mm + r.areal_density_kg_m2 + r.mass_rhae_mm + r.ke_rhae_mm, 0.0f);
        EXPECT_EQ(fast(empty, c.a, c.b), r);
    }
}

TEST(Caliper, ZeroLengthGasAndEmptySpaceReadNoMaterial) {
    ContinuumWorld w(0.35f);
    add_plate(w, {0, 0}, 20, 20, mat::RHA);
    add_plate(w, {10, 0}, 20, 20, mat::TNT);
    for (std::size_t i = 400; i < w.size(); ++i) w.status[i] = status_code(ParticleStatus::Reacted);
    const float y = 3.0f;
    struct Case {
        glm::vec2 a, b;
        bool zero;  // every field zero
    };
    const Case cases[] = {
        {{3, y}, {3, y}, true},
        {{3, y}, {3.0f + 0.9e-4f, y}, true},  // below 1e-4 cm
        {{9.5f, y}, {18.0f, y}, false},       // through gas only
        {{40, 40}, {60, 20}, false},          // outside the world
    };
    for (const Case& c : cases) {
        for (const CaliperReadout& r :
             {analyze_caliper_line_reference(w, c.a, c.b), fast(w, c.a, c.b)}) {
            EXPECT_EQ(r.solid_los_mm, 0.0f);
            EXPECT_EQ(r.areal_density_kg_m2, 0.0f);
            EXPECT_EQ(r.mass_rhae_mm, 0.0f);
            EXPECT_EQ(r.ke_rhae_mm, 0.0f);
            if (c.zero)
                EXPECT_EQ(r, CaliperReadout{});
            else
                EXPECT_GT(r.length_cm, 0.0f);
        }
    }
    // Across both plates only the solid one counts.
    const CaliperReadout both = analyze_caliper_line_reference(w, {-3, y}, {20, y});
    EXPECT_NEAR(both.solid_los_mm, 70.0f, 1.5f * 3.5f);
}

TEST(Caliper, EveryHitCountsAtLeastFifteenHundredthsAgainstARod) {
    // A shredded rubber particle is worth 0.07 RHA, but counts as 0.15.
    ContinuumWorld w(0.35f);
    w.push_particle({10.5f * 0.15625f, 0.23f}, {0, 0}, MaterialId{mat::RUB}, 1);
    w.damage[0] = 1.0f;
    ASSERT_LT(ke_rha_factor(MATERIALS[mat::RUB], w.rho[0], 1.0f), 0.15f);
    const CaliperReadout r = analyze_caliper_line_reference(w, {0, 0}, {10, 0});
    EXPECT_EQ(r.ke_rhae_mm, 10.0f * (0.15625f * 0.15f));
    EXPECT_EQ(fast(w, {0, 0}, {10, 0}), r);
}

TEST(Caliper, OfTwoEquallyNearParticlesTheLaterCounts) {
    // One sample at the origin and two particles 0.2 cm from it, the later
    // one behind the earlier along the segment.
    for (const bool steel_last : {true, false}) {
        ContinuumWorld w(0.35f);
        w.push_particle({0.12f, 0.16f}, {0, 0}, MaterialId{steel_last ? mat::WHA : mat::RHA}, 1);
        w.push_particle({-0.12f, -0.16f}, {0, 0}, MaterialId{steel_last ? mat::RHA : mat::WHA}, 2);
        const glm::vec2 a{-0.05f, 0}, b{0.05f, 0};
        const CaliperReadout r = analyze_caliper_line_reference(w, a, b);
        const float rho = steel_last ? 7.85f : 17.5f;
        EXPECT_EQ(r.areal_density_kg_m2, 10.0f * (rho * 0.1f)) << steel_last;
        EXPECT_EQ(fast(w, a, b), r) << steel_last;
    }
}

// A shaped charge against a plate, as built (a regular lattice, with its
// ties) and after it has blown into gas, spall and fragments. The shell is
// moved 1.5 cm up to the plate, to within a twentieth of a centimetre, so
// that it has struck and fired within the steps.
const ContinuumWorld& squash_world(bool broken) {
    static const ContinuumWorld built = [] {
        SceneSpec s = preset_to_scene(ScenarioPreset::HeshSquashSpall);
        s.projectiles[0].x += 1.5f;
        WorldBuildResult r = s.build_world(0.46f);
        return std::move(*r.world);
    }();
    static const ContinuumWorld stepped = [] {
        ContinuumWorld w = built;
        for (int s = 0; s < 400; ++s) w.step(std::max(w.compute_cfl_dt(), 1.5e-4f));
        return w;
    }();
    return broken ? stepped : built;
}

TEST(Caliper, FastReadsTheSameAsThePlainLoopBitForBit) {
    for (const bool broken : {false, true}) {
        const ContinuumWorld& w = squash_world(broken);
        glm::vec2 lo(std::numeric_limits<float>::max()), hi(-lo);
        std::size_t gas = w.size(), spalled = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            lo = {std::min(lo.x, w.pos[i].x), std::min(lo.y, w.pos[i].y)};
            hi = {std::max(hi.x, w.pos[i].x), std::max(hi.y, w.pos[i].y)};
            if (w.status[i] == status_code(ParticleStatus::Reacted) && gas == w.size()) gas = i;
            spalled += w.damage[i] >= 0.85f;
        }
        if (broken) {
            ASSERT_LT(gas, w.size());
            ASSERT_GT(spalled, 200u);
        }
        const glm::vec2 mid = 0.5f * (lo + hi), g = gas < w.size() ? w.pos[gas] : mid;
        const float dx = w.dx;
        struct Case {
            const char* what;
            glm::vec2 a, b;
        };
        const Case cases[] = {
            {"long diagonal", lo, hi},
            {"other diagonal", {hi.x, lo.y}, {lo.x, hi.y}},
            {"short", mid - glm::vec2(0.7f, 0.3f), mid + glm::vec2(1.1f, 0.5f)},
            {"horizontal, right to left", {hi.x + 2, mid.y}, {lo.x - 2, mid.y}},
            {"along a lattice row", {lo.x, w.pos[0].y}, {hi.x, w.pos[0].y}},
            {"vertical", {mid.x, lo.y - 1}, {mid.x, hi.y + 1}},
            {"through gas", g - glm::vec2(3 * dx, dx), g + glm::vec2(3 * dx, -dx)},
            {"zero length", mid, mid},
            {"outside", hi + glm::vec2(5, 5), hi + glm::vec2(40, 9)},
            {"over 2000 samples", {lo.x - 400, mid.y + 0.1f}, {hi.x + 400, mid.y - 0.3f}},
            {"shorter than one step", mid, mid + glm::vec2(0.1f, 0.05f)},
        };
        CaliperScratch scratch;  // reused, as the view does
        for (const Case& c : cases) {
            const CaliperReadout ref = analyze_caliper_line_reference(w, c.a, c.b);
            EXPECT_EQ(analyze_caliper_line(w, c.a, c.b, scratch), ref)
                << c.what << (broken ? " (broken)" : " (built)");
        }
        const CaliperReadout ref = analyze_caliper_line_reference(w, lo, hi);
        EXPECT_GT(ref.solid_los_mm, 0.0f);
        for (const int workers : {1, 3}) {
            CaliperReadout r;
            pool::run_with_workers(workers, [&] { r = analyze_caliper_line(w, lo, hi, scratch); });
            EXPECT_EQ(r, ref) << workers << " workers";
        }
    }
}

TEST(Caliper, TheCacheMeasuresAgainOnlyWhenWhatItReadsChanged) {
    ContinuumWorld base(0.35f);
    add_plate(base, {0, 0}, 20, 20, mat::RHA);
    const glm::vec2 a{-2, 3}, b{9, 2};
    auto denser = [](ContinuumWorld& w) {
        for (float& r : w.rho) r *= 2.0f;
    };

    CaliperCache cache;
    ContinuumWorld w = base;
    const CaliperReadout first = caliper_readout(cache, w, a, b);
    EXPECT_EQ(first, analyze_caliper_line_reference(w, a, b));
    denser(w);  // unannounced: the cached readout stands
    EXPECT_EQ(caliper_readout(cache, w, a, b), first);
    w.mark_host_changed();
    EXPECT_EQ(caliper_readout(cache, w, a, b), analyze_caliper_line_reference(w, a, b));
    EXPECT_NE(caliper_readout(cache, w, a, b), first);

    struct Key {
        const char* what;
        void (*change)(ContinuumWorld&, glm::vec2&, glm::vec2&);
    };
    const Key keys[] = {
        {"world id", [](ContinuumWorld& w, glm::vec2&, glm::vec2&) { w.world_id += 7; }},
        {"revision", [](ContinuumWorld& w, glm::vec2&, glm::vec2&) { ++w.revision; }},
        {"count",
         [](ContinuumWorld& w, glm::vec2&, glm::vec2&) {
             w.push_particle({90, 90}, {0, 0}, MaterialId{mat::RHA}, 1);
         }},
        {"spacing", [](ContinuumWorld& w, glm::vec2&, glm::vec2&) { w.dx = 0.36f; }},
        {"start", [](ContinuumWorld&, glm::vec2& p, glm::vec2&) { p.x += 1e-3f; }},
        {"end", [](ContinuumWorld&, glm::vec2&, glm::vec2& q) { q.y -= 1e-3f; }},
    };
    for (const Key& k : keys) {
        CaliperCache c;
        ContinuumWorld v = base;
        glm::vec2 p = a, q = b;
        const CaliperReadout before = caliper_readout(c, v, p, q);
        denser(v);
        k.change(v, p, q);
        const CaliperReadout after = caliper_readout(c, v, p, q);
        EXPECT_EQ(after, analyze_caliper_line_reference(v, p, q)) << k.what;
        EXPECT_GT(after.areal_density_kg_m2, 1.5f * before.areal_density_kg_m2) << k.what;
    }
}

TEST(Caliper, ReadoutText) {
    struct Case {
        CaliperReadout r;
        std::string text;
    };
    const Case cases[] = {
        {{12.346f, -10.04f, 6.27f, 147.96f, 32.04f, 52.26f, 410.2f, 5.226f, 123.46f},
         "CALIPER: 12.35 cm (-10.0, +6.3) | ∠148.0° (Obliq 32.0°)\n"
         "Solid LOS:  52.3 mm  |  Areal:   410 kg/m²\n"
         "Mass RHAe:   5.2 mm  |  KE RHAe: 123.5 mm"},
        {{},
         "CALIPER: 0.00 cm (+0.0, +0.0) | ∠0.0° (Obliq 0.0°)\n"
         "Solid LOS:   0.0 mm  |  Areal:     0 kg/m²\n"
         "Mass RHAe:   0.0 mm  |  KE RHAe:   0.0 mm"},
        {{250.0f, 0.0f, -250.0f, -90.0f, 90.0f, 2345.67f, 184567.0f, 2351.2f, 5432.1f},
         "CALIPER: 250.00 cm (+0.0, -250.0) | ∠-90.0° (Obliq 90.0°)\n"
         "Solid LOS: 2345.7 mm  |  Areal: 184567 kg/m²\n"
         "Mass RHAe: 2351.2 mm  |  KE RHAe: 5432.1 mm"},
    };
    for (const Case& c : cases) EXPECT_EQ(caliper_text(c.r), c.text);
}

}  // namespace
}  // namespace quilm
