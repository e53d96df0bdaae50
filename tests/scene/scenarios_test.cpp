// The built-in scenarios: identities and briefs, gravity settings, the
// orbit fix-ups, the blueprint projectile sizes, and that every preset
// builds and runs.
#include "scene/scenarios.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <glm/geometric.hpp>

#include "common/vecmath.hpp"
#include "scene/build_world3d.hpp"

namespace quilm {
namespace {

using P = ScenarioPreset;

TEST(Scenarios, IdentityTexts) {
    ASSERT_EQ(P::ALL.size(), 19u);
    // A preset's value is also its index in ALL. The brief test below relies on the same order
    // when it walks its table by index.
    for (std::size_t i = 0; i < P::ALL.size(); ++i) EXPECT_EQ(P::ALL[i].value, i);
    // The numbers in the labels are display text and do not follow the preset order: EmptySpace is
    // labelled 13 but comes last, while RocheLimitRingFormation is labelled 14 and has the value
    // 12.
    EXPECT_EQ(P(P::HeatVsRhaArmor).label(), "1. HEAT Shaped-Charge vs RHA Armor (Munroe Jet)");
    EXPECT_EQ(P(P::EmptySpace).label(), "13. Empty Continuum Space");
    EXPECT_EQ(P(P::RocheLimitRingFormation).label(),
              "14. Tidal Roche-Limit Ring Disruption (Orbital)");
    EXPECT_EQ(P(P::HeatVsRhaArmor).debug_name(), "HeatVsRhaArmor");
    // The empty scene belongs to no single theme, so it answers with All.
    EXPECT_EQ(P(P::EmptySpace).category(), ScenarioCategory::All);
    EXPECT_EQ(P(P::ApheTankAmmoRack).category(), ScenarioCategory::NavalBunkerStructural);
    EXPECT_EQ(ScenarioCategory(ScenarioCategory::PlanetaryOrbital).label(), "Planetary & Orbital");
    // A set drops duplicates, so its final size of 19 proves that no two presets share a label.
    std::set<std::string_view> labels;
    for (P p : P::ALL) {
        labels.insert(p.label());
        EXPECT_FALSE(p.description().empty());
    }
    EXPECT_EQ(labels.size(), 19u);
    // The micro sign is not ASCII, so finding it shows that the text keeps its multibyte
    // characters intact.
    EXPECT_NE(P(P::TandemHeatVsEra).description().find("18 µs"), std::string_view::npos);
}

// Each preset's brief, byte for byte, in preset order.
constexpr std::pair<P::Value, std::string_view> BRIEFS[] = {
    {P::HeatVsRhaArmor,
     "Classic shaped-charge test! Nose piezoelectric Impact Fuze triggers along the firing wire to "
     "the rear apex of the Comp-B block. A 7.98 km/s Chapman-Jouguet detonation wave collapses the "
     "V-shaped OFHC Copper liner into an emergent hypersonic Munroe jet!"},
    {P::ApfsdsVsKontakt5Era,
     "M829 Tungsten APFSDS long-rod strikes Kontakt-5 heavy ERA bricks over a composite "
     "RHA/Textolite/SiC glacis. Impact shock initiates the C4 interlayer, blasting the heavy HHA "
     "flyer plate obliquely into the rod to yaw and fracture it!"},
    {P::TandemHeatVsEra,
     "PG-7VR Tandem HEAT warhead: the small front precursor shaped charge triggers and clears the "
     "Kontakt-5 ERA brick first, while an 18 µs pyrotechnic Delay Fuze waits before firing the "
     "main rear shaped charge into the exposed glacis!"},
    {P::EfpVsSpacedArmor,
     "Explosively Formed Penetrator (EFP): standoff piezo probe trips against a thin Al 7075 slat "
     "screen, initiating the RHA-confined Comp-B block so the shallow 135° OFHC Copper dish folds "
     "forward in mid-air into a ~2.3 km/s slug against sloped RHA roof armor!"},
    {P::ApheTankAmmoRack,
     "88mm PzGr.39 APHE punches through a sloped tank hull cutaway. Its shock-insensitive TNT "
     "burster survives entry until the 18 µs Base Delay Fuze detonates inside the crew "
     "compartment, sympathetically cooking off the internal Comp-B ammo rack!"},
    {P::HeshSquashSpall,
     "120mm HESH shell squashes malleable C4 plastic explosive putty flat across sloped RHA steel "
     "before the Base Delay Fuze detonates it. A massive compressive shockwave reflects off the "
     "rear face as tension, ripping off a deadly spall scab!"},
    {P::ApfsdsVsChobhamNera,
     "M829A3 Depleted Uranium penetrator vs Chobham NERA turret cheek: spaced "
     "HHA/Rubber/Mild-Steel sandwiches bulge non-explosively into air cavities to destabilize the "
     "dart ahead of a Boron Carbide ceramic matrix and Kevlar spall liner."},
    {P::ApheVsConcreteBunker,
     "Armor-piercing HE shell burrows deep into a steel-rebar reinforced concrete bunker wall "
     "(Drucker-Prager pressure-hardening brittle concrete + ductile mild-steel rebar mesh) before "
     "its delay fuze detonates inside the masonry!"},
    {P::PlanetaryImpact,
     "Differentiated proto-planet (Fe-Ni core + basalt mantle + icy crust) under self-gravity "
     "struck obliquely at 5.6 km/s. Shockwaves wrap through the core, trigger antipodal spalling, "
     "excavate a magma ocean, and rain ejecta back down."},
    {P::IcyCometCollision,
     "Cryogenic crystalline water-ice comet (150 K) slams into a rocky silicate-iron moon at 6.8 "
     "km/s under self-gravity. The ice shatters brittlely at the rear while instantaneously "
     "shock-melting into a hydrodynamic plume at the crater."},
    {P::HypervelocityWhipple,
     "At 7.2 km/s, an orbital debris sphere hits a thin sacrificial bumper plate. Shock heating "
     "instantly melts and fluidizes projectile + bumper into an expanding debris cloud that "
     "spreads impulse across the Kevlar-backed hull."},
    {P::LowSpeedPlasticRicochet,
     "Contrast regime at 420 m/s: impact pressure stays near material strength instead of "
     "hydrodynamic fluid flow. The sloped steel plate permanently bends plastically while the "
     "deformed projectile ricochets."},
    {P::RocheLimitRingFormation,
     "A fragile cryogenic water-ice moon skims inside a dense iron-silicate super-planet's Roche "
     "limit under self-gravity. Tidal differential acceleration shears the moon into elongated "
     "orbital ring arcs!"},
    {P::BinaryPlanetInspiral,
     "Two differentiated Fe-Ni core + basalt planets orbit on a decaying binary trajectory under "
     "self-gravity, tidally stretching into prolate ellipsoids before coalescing into a hot "
     "post-impact body."},
    {P::KineticRodBunkerBuster,
     "Heavy 2.4 km/s Tungsten penetrator rod dives through multi-story steel-rebar Concrete vault "
     "roof slabs and spall liners to breach a buried Comp-B munitions chamber."},
    {P::OceanMoonHyperImpact,
     "An ice-shelled Europa-like ocean moon (Fe-Ni core + Granite mantle + deep Liquid Water "
     "subsurface ocean + cryogenic Water Ice crust) under self-gravity is punched open by a "
     "hypervelocity 9.2 km/s metallic impactor, venting massive hydrodynamic ocean plumes!"},
    {P::OctolFragDemolition,
     "155mm Octol HE-Frag artillery shell slams into a reinforced concrete parapet protecting an "
     "internal Comp-B depot & aluminum witness bulkhead — unleashing an 8.48 km/s JWL detonation "
     "blast wave, supersonic fragment spray, and secondary cook-off!"},
    {P::GravitySlingshotOrbits,
     "Exotic Attractor (+3.5x) & Repulsor (-3.5x) field testbed: a multi-density Tungsten-Ice "
     "satellite orbits the central Attractor core while an off-axis Repulsor shepherd deflects "
     "incoming rocky debris!"},
    {P::EmptySpace,
     "Empty borderless continuum space. Design custom warheads & targets in Targets Builder & "
     "Projectiles Builder, place & aim them in STAGING, or pick a ballistic/astrophysics preset "
     "above."},
};

TEST(Scenarios, EveryBriefIsItsOwnOneLineText) {
    // Checked first and fatally, since the loop indexes BRIEFS up to COUNT.
    ASSERT_EQ(std::size(BRIEFS), P::COUNT);
    // Start at opposite extremes, so the first brief replaces both whatever its length.
    std::size_t shortest = SIZE_MAX, longest = 0;
    for (std::size_t i = 0; i < P::COUNT; ++i) {
        const auto& [value, text] = BRIEFS[i];
        // An entry out of place would compare one preset's text with another's, so the order is
        // settled before any text is.
        ASSERT_EQ(value, i);
        const P p(value);
        EXPECT_EQ(p.brief(), text) << p.debug_name();
        // One table holds each text; the brief is not a copy of it.
        EXPECT_EQ(p.brief().data(), p.description().data()) << p.debug_name();
        // A carriage return or line feed would break a brief across lines, so neither may occur.
        EXPECT_EQ(p.brief().find_first_of("\r\n"), std::string_view::npos) << p.debug_name();
        shortest = std::min(shortest, p.brief().size());
        longest = std::max(longest, p.brief().size());
    }
    // The shortest and the longest, in bytes.
    EXPECT_EQ(shortest, 164u);
    // size() counts bytes, not characters. In UTF-8 a degree or micro sign takes two and a long
    // dash three, so the figure can exceed the number of characters seen.
    EXPECT_EQ(longest, 257u);
    // Names the preset behind the maximum, so a change in length points to the right text.
    EXPECT_EQ(P(P::OceanMoonHyperImpact).brief().size(), 257u);
    // A default-constructed preset is the empty scene.
    EXPECT_EQ(P().brief(), P(P::EmptySpace).brief());
}

TEST(Scenarios, GravityAndEmptyScene) {
    // The empty preset must equal a default scene in each compared field, so it adds no settings
    // of its own.
    EXPECT_EQ(preset_to_scene(P::EmptySpace), SceneSpec{});
    // The presets with self-gravity and the constant each one sets. Together with the count of 6
    // below, the loop over this table shows that these and no others switch gravity on.
    const std::pair<P::Value, float> on[] = {
        {P::PlanetaryImpact, 7.5e-5f},         {P::IcyCometCollision, 6.5e-5f},
        {P::RocheLimitRingFormation, 9.0e-5f}, {P::BinaryPlanetInspiral, 8.5e-5f},
        {P::OceanMoonHyperImpact, 7.5e-5f},    {P::GravitySlingshotOrbits, 7.5e-5f}};
    std::size_t with_gravity = 0;
    for (P p : P::ALL) {
        const SceneSpec s = preset_to_scene(p);
        // The flag adds 0 or 1, which makes this a count of the presets with gravity.
        with_gravity += s.self_gravity;
        if (!s.self_gravity) {
            // Presets without gravity must leave the constant at the default of 7.0e-5, which is
            // also what the empty scene holds.
            EXPECT_EQ(s.grav_g, 7.0e-5f) << p.debug_name();
        }
    }
    EXPECT_EQ(with_gravity, 6u);
    for (auto [p, g] : on) {
        const SceneSpec s = preset_to_scene(p);
        EXPECT_TRUE(s.self_gravity);
        EXPECT_EQ(s.grav_g, g);
    }
    const SceneSpec binary = preset_to_scene(P::BinaryPlanetInspiral);
    // Both planets are targets, so the scene needs no projectile to set them moving.
    EXPECT_EQ(binary.targets.size(), 2u);
    EXPECT_TRUE(binary.projectiles.empty());
}

TEST(Scenarios, BlueprintProjectileSizesAndSeparateCopies) {
    // The sizes come from the drawings' grids at 0.35 cm a column and 0.30310887 cm a row. For
    // HeatVsRhaArmor, 29.75 is 85 columns, and 6.516841 is 21.5 rows, half of 43. So size_a
    // matches a full length and size_b a half height, and redrawing a warhead on another grid
    // changes its row here.
    const std::tuple<P::Value, float, float> sizes[] = {
        {P::HeatVsRhaArmor, 29.75f, 6.516841f},    {P::ApfsdsVsKontakt5Era, 31.85f, 3.637306f},
        {P::TandemHeatVsEra, 33.95f, 5.001297f},   {P::EfpVsSpacedArmor, 28.35f, 4.395079f},
        {P::ApheTankAmmoRack, 20.3f, 3.334198f},   {P::ApheVsConcreteBunker, 20.3f, 3.334198f},
        {P::HeshSquashSpall, 18.9f, 3.940415f},    {P::ApfsdsVsChobhamNera, 31.5f, 3.637306f},
        {P::OctolFragDemolition, 23.1f, 4.698187f}};
    for (auto [p, a, b] : sizes) {
        const SceneSpec s = preset_to_scene(p);
        // Fatal on failure, because the lines below read the first projectile.
        ASSERT_EQ(s.projectiles.size(), 1u);
        EXPECT_FLOAT_EQ(s.projectiles[0].size_a, a) << P(p).debug_name();
        EXPECT_FLOAT_EQ(s.projectiles[0].size_b, b) << P(p).debug_name();
        EXPECT_TRUE(s.projectiles[0].blueprint.has_value());
    }
    // The same preset is built twice to show that the results are equal but separate: after one
    // cell of the first is changed, the second must no longer match it. Shared cells would keep
    // them equal.
    SceneSpec one = preset_to_scene(P::ApfsdsVsKontakt5Era),
              two = preset_to_scene(P::ApfsdsVsKontakt5Era);
    EXPECT_EQ(one, two);
    std::get<target_kind::Blueprint>(one.targets[0].kind).blueprint.set(0, 0, MaterialId{mat::AU});
    EXPECT_NE(one, two);
    // The tandem preset strikes the same hull. It is built after the edit above and compared with
    // the untouched copy, so an edit that leaked into the stored design would show here.
    EXPECT_EQ(std::get<target_kind::Blueprint>(preset_to_scene(P::TandemHeatVsEra).targets[0].kind)
                  .blueprint,
              std::get<target_kind::Blueprint>(two.targets[0].kind).blueprint);
}

TEST(Scenarios, OrbitalPresetsLaunchIntoOrbit) {
    const SceneSpec roche = preset_to_scene(P::RocheLimitRingFormation);
    // The moon must leave along -x. Its angle and speed are compared within a tolerance, which
    // leaves room for rounding in the orbit calculation.
    EXPECT_NEAR(roche.projectiles[0].angle_deg, 180.0f, 0.01f);
    EXPECT_NEAR(roche.projectiles[0].speed_kms, 1.297f, 0.002f);
    const SceneSpec sling = preset_to_scene(P::GravitySlingshotOrbits);
    // The order of the projectiles matters below: the first is checked within a tolerance as an
    // orbiting body, the second against exact floats.
    ASSERT_EQ(sling.projectiles.size(), 2u);
    EXPECT_NEAR(sling.projectiles[0].angle_deg, 180.0f, 0.01f);
    EXPECT_NEAR(sling.projectiles[0].speed_kms, 1.364f, 0.002f);
    // Exact comparison: the second projectile's speed and angle must come through unchanged to the
    // last bit.
    EXPECT_EQ(sling.projectiles[1].speed_kms, 3.498571f);
    EXPECT_EQ(sling.projectiles[1].angle_deg, -120.96376f);
}

TEST(Scenarios, DrawnPresetsHoldTheirDesignsAtEveryResolution) {
    // Five presets are a drawn target struck by a drawn warhead. A design
    // has one size in the world, 0.35 cm a column, and the world's lattice
    // samples it; at the default spacing of 0.35 cm each occupied cell is
    // one particle, so each preset holds the occupied cells of its two
    // designs, material by material:
    //   Kontakt-5 hull (4973 cells) + M829 dart (666)      = 5639
    //   Kontakt-5 hull (4973 cells) + PG-7VR tandem (1496) = 6469
    //   tank hull and ammo rack (3751) + 88 mm APHE (1044)  = 4795
    //   Chobham cheek (5342) + M829A3 dart (654)           = 5996
    //   concrete bunker (7085) + 88 mm APHE (1044)          = 8129
    using Cells = std::map<std::uint8_t, std::size_t>;
    // Occupied cells per material in each design. Each table adds up to the cell count given above
    // for its design, for example 1697 + 1021 + 676 + 553 + 429 + 348 + 249 = 4973 for this hull.
    // When a drawing changes, its table, the totals in the cases and the list above must change
    // together.
    const Cells kontakt5 = {{mat::RHA, 1697}, {mat::TEX, 1021}, {mat::SIC, 676}, {mat::KEV, 553},
                            {mat::C4, 429},   {mat::HHA, 348},  {mat::MILD, 249}};
    const Cells chobham = {{mat::B4C, 1225}, {mat::HHA, 1165}, {mat::RHA, 985},
                           {mat::RUB, 824},  {mat::MILD, 610}, {mat::KEV, 533}};
    const Cells tank_hull = {
        {mat::RHA, 2405}, {mat::COMPB, 852}, {mat::CU, 228}, {mat::AL, 212}, {mat::MILD, 54}};
    const Cells bunker = {{mat::CONC, 5586}, {mat::MILD, 1499}};
    const Cells tandem = {
        {mat::COMPB, 759}, {mat::FUZE, 292}, {mat::MILD, 266}, {mat::CU, 167}, {mat::DFUZE, 12}};
    const Cells m829 = {{mat::WHA, 578}, {mat::AL, 88}};
    const Cells m829a3 = {{mat::DU, 562}, {mat::AL, 64}, {mat::TI, 28}};
    const Cells aphe = {{mat::TNT, 352}, {mat::RHA, 350},  {mat::HHA, 158},
                        {mat::AL, 92},   {mat::DFUZE, 72}, {mat::CU, 20}};
    // The maps are held by reference because two of them serve two cases each: the Kontakt-5 hull
    // and the APHE shell. They are locals of this test and so outlive the cases.
    struct Case {
        P::Value preset;
        const Cells& target;
        const Cells& projectile;
        std::size_t total;
    };
    const Case cases[] = {
        {P::ApfsdsVsKontakt5Era, kontakt5, m829, 5639},
        {P::TandemHeatVsEra, kontakt5, tandem, 6469},
        {P::ApheTankAmmoRack, tank_hull, aphe, 4795},
        {P::ApfsdsVsChobhamNera, chobham, m829a3, 5996},
        {P::ApheVsConcreteBunker, bunker, aphe, 8129},
    };
    for (const Case& c : cases) {
        // A copy, since the hull's table is used again by the next case and must not take up this
        // warhead's cells.
        Cells want = c.target;
        // Indexing creates a zero entry for a material that the target lacks, and adds to the
        // count where both designs use it. In the tank case RHA becomes 2405 + 350 = 2755.
        for (auto [m, n] : c.projectile) want[m] += n;
        std::size_t sum = 0;
        for (auto [m, n] : want) sum += n;
        // Checks the tables against the written total before any world is built, so a typing error
        // here is not mistaken for a fault in the builder.
        ASSERT_EQ(sum, c.total) << P(c.preset).debug_name();
        // At the coarsest and the finest spacing a particle stands for the
        // area of its lattice cell instead: the designs cover the same area
        // (their particles times 0.866 dx^2), every drawn material is still
        // there and no other, and a material drawn on a thousand cells or
        // more keeps its area within a few per cent (thin parts quantise to
        // the lattice, and fuzes, liners and charges are kept whole).
        const double cell_area = 0.35 * 0.30310887;
        // The default spacing comes first and is compared exactly; the coarser 0.46 and the finer
        // 0.21 are compared by area.
        for (float dx : {0.35f, 0.46f, 0.21f}) {
            WorldBuildResult r = preset_to_scene(c.preset).build_world(dx);
            // Fatal on failure, because the world is dereferenced on the next line.
            ASSERT_TRUE(r.ok()) << r.error;
            const ContinuumWorld& w = *r.world;
            Cells got;
            for (std::uint8_t m : w.material) ++got[m];
            // Area that one particle stands for on a triangular lattice of this spacing. At 0.46
            // it is about 0.1833 square cm against 0.1061 for a drawn cell, so the 5639 cells of
            // the first case should give some 3265 particles; at 0.21 they should give some 15660.
            const double lattice_area = 0.8660254 * static_cast<double>(dx) * dx;
            // Comparing floats for equality is sound here, as dx comes from the same literal in
            // the loop's list.
            if (dx == 0.35f) {
                EXPECT_EQ(w.size(), c.total) << P(c.preset).debug_name();
                EXPECT_EQ(got, want) << P(c.preset).debug_name();
            } else {
                // Particles times their area, divided by the designs' area, must lie within 4 per
                // cent of 1. Counts alone would say nothing, since they change with the spacing.
                EXPECT_NEAR(static_cast<double>(w.size()) * lattice_area / (c.total * cell_area),
                            1.0, 0.04)
                    << P(c.preset).debug_name() << " at " << dx;
                // Equal sizes plus the lookup of each wanted material below prove that the two
                // sets of materials are the same, with none lost and none added.
                ASSERT_EQ(got.size(), want.size()) << P(c.preset).debug_name() << " at " << dx;
                for (auto [m, n] : want) {
                    // Looked up with count() before got[m] is read, because indexing would quietly
                    // insert a missing material with a count of zero.
                    ASSERT_TRUE(got.count(m)) << int(m) << " at " << dx;
                    // The limit applies to target and warhead together. In the first case RHA
                    // (1697) and TEX (1021) are checked for area, while SIC (676) must merely be
                    // present.
                    if (n < 1000) continue;
                    EXPECT_NEAR(static_cast<double>(got[m]) * lattice_area / (n * cell_area), 1.0,
                                0.06)
                        << P(c.preset).debug_name() << " material " << int(m) << " at " << dx;
                }
            }
            // Target first, then the warhead: two bodies.
            const std::set<std::uint16_t> bodies(w.body_id.begin(), w.body_id.end());
            // The ids are gathered in a set, so its size is the number of distinct bodies, however
            // many particles each has.
            EXPECT_EQ(bodies.size(), 2u) << P(c.preset).debug_name();
        }
    }
}

TEST(Scenarios, EveryPresetBuildsAtEveryResolutionAndRuns2D) {
    for (P p : P::ALL) {
        // Building is checked at all four spacings, but the run below uses just the coarsest,
        // where a scene has the fewest particles and a step costs least.
        for (float dx : {0.46f, 0.35f, 0.27f, 0.21f}) {
            WorldBuildResult r = preset_to_scene(p).build_world(dx);
            ASSERT_TRUE(r.ok()) << p.debug_name() << " at " << dx << ": " << r.error;
            // The empty scene must still build without an error, yet it has no particles, so it is
            // left out of this check.
            if (p.value != P::EmptySpace) {
                EXPECT_GT(r.world->size(), 0u);
            }
        }
        // Built anew because the worlds of the loop above are gone. The result is not checked
        // again, as the same preset at 0.46 has already passed.
        WorldBuildResult r = preset_to_scene(p).build_world(0.46f);
        ContinuumWorld& w = *r.world;
        // The time step is computed afresh before each step, since the stable length depends on
        // the current state of the particles; one fixed at the start could become too long once
        // they speed up.
        for (int k = 0; k < 200; ++k) w.step(w.compute_cfl_dt());
        for (std::size_t i = 0; i < w.size(); ++i) {
            // A NaN or infinity spreads from particle to particle, so looking at the end state is
            // enough to catch a step that went wrong earlier. The test stops at the first bad
            // particle and names it.
            ASSERT_TRUE(all_finite(w.pos[i]) && all_finite(w.vel[i]))
                << p.debug_name() << " particle " << i;
        }
    }
}

TEST(Scenarios, EveryPresetBuildsIn3DWithinTheBudgetAndRuns) {
    // Each spacing floor of the resolution levels; the budget raises the
    // spacing where a scene would exceed about 112k particles. Fifty steps
    // at the coarsest level take every preset past its first few contact
    // and gas steps (some 7 s on two cores optimised, 45 s under the
    // sanitizers, cheap enough for both).
    constexpr int steps = 50;
    for (P p : P::ALL) {
        for (float min_dx : {1.3f, 1.0f, 0.8f, 0.65f}) {
            World3DBuildResult r = build_world_3d_from_scene(preset_to_scene(p), min_dx);
            ASSERT_TRUE(r.ok()) << p.debug_name() << " at " << min_dx << ": " << r.error;
            // The limit sits above the aim of about 112k, because raising the spacing meets the
            // budget only roughly.
            EXPECT_LT(r.world.size(), 140000u) << p.debug_name();
            // The builder may coarsen the lattice to save particles but must not go finer than the
            // spacing asked for.
            EXPECT_GE(r.world.dx, min_dx);
        }
        World3DBuildResult r = build_world_3d_from_scene(preset_to_scene(p), 1.3f);
        ContinuumWorld3D& w = r.world;
        // Taken before the run, so the check after it can show that stepping neither adds nor
        // removes particles.
        const std::size_t n = w.size();
        for (int k = 0; k < steps; ++k) w.step(w.compute_cfl_dt());
        // An empty world does not count its steps, so EmptySpace must still read 0 after the loop,
        // while the others read 50.
        EXPECT_EQ(w.step_count, n > 0 ? std::uint64_t{steps} : 0u)
            << p.debug_name();  // an empty world stands still
        EXPECT_EQ(w.size(), n) << p.debug_name();
        for (std::size_t i = 0; i < w.size(); ++i) {
            ASSERT_TRUE(all_finite(w.pos[i]) && all_finite(w.vel[i]))
                << p.debug_name() << " particle " << i;
            // The solver's speed limit, 15 cm/us.
            ASSERT_LE(glm::length(w.vel[i]), 15.0f * 1.0001f)
                << p.debug_name() << " particle " << i;
        }
    }
}

}  // namespace
}  // namespace quilm
