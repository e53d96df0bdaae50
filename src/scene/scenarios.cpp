// Labels, descriptions, categories and scenes of the built-in scenarios.
// Scenes are written out as data, one function per preset, because each
// is a hand-tuned arrangement; the built-in designs supply drawn bodies.
#include "scene/scenarios.hpp"

#include <utility>

#include "scene/builtin_designs.hpp"

namespace quilm {

namespace {

struct PresetText {
    std::string_view debug_name;
    std::string_view label;
    ScenarioCategory::Value category;
    std::string_view description;
};

constexpr PresetText TEXTS[ScenarioPreset::COUNT] = {
    {"HeatVsRhaArmor", "1. HEAT Shaped-Charge vs RHA Armor (Munroe Jet)",
     ScenarioCategory::ArmorShapedCharges,
     "Classic shaped-charge test! Nose piezoelectric Impact Fuze triggers along the firing wire to the rear apex of the Comp-B block. A 7.98 km/s Chapman-Jouguet detonation wave collapses the V-shaped OFHC Copper liner into an emergent hypersonic Munroe jet!"},
    {"ApfsdsVsKontakt5Era", "2. APFSDS Dart vs Kontakt-5 ERA Hull (1.75 km/s)",
     ScenarioCategory::ArmorShapedCharges,
     "M829 Tungsten APFSDS long-rod strikes Kontakt-5 heavy ERA bricks over a composite RHA/Textolite/SiC glacis. Impact shock initiates the C4 interlayer, blasting the heavy HHA flyer plate obliquely into the rod to yaw and fracture it!"},
    {"TandemHeatVsEra", "3. Tandem HEAT vs Kontakt-5 ERA (Anti-ERA)",
     ScenarioCategory::ArmorShapedCharges,
     "PG-7VR Tandem HEAT warhead: the small front precursor shaped charge triggers and clears the Kontakt-5 ERA brick first, while an 18 µs pyrotechnic Delay Fuze waits before firing the main rear shaped charge into the exposed glacis!"},
    {"EfpVsSpacedArmor", "4. EFP Self-Forging Slug vs Spaced Roof Armor",
     ScenarioCategory::ArmorShapedCharges,
     "Explosively Formed Penetrator (EFP): standoff piezo probe trips against a thin Al 7075 slat screen, initiating the RHA-confined Comp-B block so the shallow 135° OFHC Copper dish folds forward in mid-air into a ~2.3 km/s slug against sloped RHA roof armor!"},
    {"ApheTankAmmoRack", "5. 88mm APHE vs Tank Hull + Ammo Rack (Cook-Off!)",
     ScenarioCategory::NavalBunkerStructural,
     "88mm PzGr.39 APHE punches through a sloped tank hull cutaway. Its shock-insensitive TNT burster survives entry until the 18 µs Base Delay Fuze detonates inside the crew compartment, sympathetically cooking off the internal Comp-B ammo rack!"},
    {"HeshSquashSpall", "6. 120mm HESH Squash-Head Spallation (0.73 km/s)",
     ScenarioCategory::ArmorShapedCharges,
     "120mm HESH shell squashes malleable C4 plastic explosive putty flat across sloped RHA steel before the Base Delay Fuze detonates it. A massive compressive shockwave reflects off the rear face as tension, ripping off a deadly spall scab!"},
    {"ApfsdsVsChobhamNera", "7. Depleted U APFSDS vs Chobham NERA Cheek",
     ScenarioCategory::ArmorShapedCharges,
     "M829A3 Depleted Uranium penetrator vs Chobham NERA turret cheek: spaced HHA/Rubber/Mild-Steel sandwiches bulge non-explosively into air cavities to destabilize the dart ahead of a Boron Carbide ceramic matrix and Kevlar spall liner."},
    {"ApheVsConcreteBunker", "8. APHE Shell vs Rebar Concrete Bunker (1.08 km/s)",
     ScenarioCategory::NavalBunkerStructural,
     "Armor-piercing HE shell burrows deep into a steel-rebar reinforced concrete bunker wall (Drucker-Prager pressure-hardening brittle concrete + ductile mild-steel rebar mesh) before its delay fuze detonates inside the masonry!"},
    {"PlanetaryImpact", "9. Giant Planetary Core-Mantle Impact (5.6 km/s)",
     ScenarioCategory::PlanetaryOrbital,
     "Differentiated proto-planet (Fe-Ni core + basalt mantle + icy crust) under self-gravity struck obliquely at 5.6 km/s. Shockwaves wrap through the core, trigger antipodal spalling, excavate a magma ocean, and rain ejecta back down."},
    {"IcyCometCollision", "10. Icy Comet vs Rocky Moon (6.8 km/s)",
     ScenarioCategory::PlanetaryOrbital,
     "Cryogenic crystalline water-ice comet (150 K) slams into a rocky silicate-iron moon at 6.8 km/s under self-gravity. The ice shatters brittlely at the rear while instantaneously shock-melting into a hydrodynamic plume at the crater."},
    {"HypervelocityWhipple", "11. Spacecraft Whipple Shield (7.2 km/s)",
     ScenarioCategory::PlanetaryOrbital,
     "At 7.2 km/s, an orbital debris sphere hits a thin sacrificial bumper plate. Shock heating instantly melts and fluidizes projectile + bumper into an expanding debris cloud that spreads impulse across the Kevlar-backed hull."},
    {"LowSpeedPlasticRicochet", "12. Sub-Hydrodynamic Plastic Dent (0.42 km/s)",
     ScenarioCategory::NavalBunkerStructural,
     "Contrast regime at 420 m/s: impact pressure stays near material strength instead of hydrodynamic fluid flow. The sloped steel plate permanently bends plastically while the deformed projectile ricochets."},
    {"RocheLimitRingFormation", "14. Tidal Roche-Limit Ring Disruption (Orbital)",
     ScenarioCategory::PlanetaryOrbital,
     "A fragile cryogenic water-ice moon skims inside a dense iron-silicate super-planet's Roche limit under self-gravity. Tidal differential acceleration shears the moon into elongated orbital ring arcs!"},
    {"BinaryPlanetInspiral", "15. Binary Proto-Planet Inspiral Merger",
     ScenarioCategory::PlanetaryOrbital,
     "Two differentiated Fe-Ni core + basalt planets orbit on a decaying binary trajectory under self-gravity, tidally stretching into prolate ellipsoids before coalescing into a hot post-impact body."},
    {"KineticRodBunkerBuster", "16. Tungsten Bunker-Buster vs Reinforced Vault",
     ScenarioCategory::NavalBunkerStructural,
     "Heavy 2.4 km/s Tungsten penetrator rod dives through multi-story steel-rebar Concrete vault roof slabs and spall liners to breach a buried Comp-B munitions chamber."},
    {"OceanMoonHyperImpact", "17. Europa Ocean-Moon Hyper-Impact (9.2 km/s)",
     ScenarioCategory::PlanetaryOrbital,
     "An ice-shelled Europa-like ocean moon (Fe-Ni core + Granite mantle + deep Liquid Water subsurface ocean + cryogenic Water Ice crust) under self-gravity is punched open by a hypervelocity 9.2 km/s metallic impactor, venting massive hydrodynamic ocean plumes!"},
    {"OctolFragDemolition", "18. 155mm Octol HE-Frag Shell vs Bunker Array",
     ScenarioCategory::NavalBunkerStructural,
     "155mm Octol HE-Frag artillery shell slams into a reinforced concrete parapet protecting an internal Comp-B depot & aluminum witness bulkhead — unleashing an 8.48 km/s JWL detonation blast wave, supersonic fragment spray, and secondary cook-off!"},
    {"GravitySlingshotOrbits", "19. Attractor-Repulsor Orbital Slingshot Trap",
     ScenarioCategory::PlanetaryOrbital,
     "Exotic Attractor (+3.5x) & Repulsor (-3.5x) field testbed: a multi-density Tungsten-Ice satellite orbits the central Attractor core while an off-axis Repulsor shepherd deflects incoming rocky debris!"},
    {"EmptySpace", "13. Empty Continuum Space",
     ScenarioCategory::All,
     "Empty borderless continuum space. Design custom warheads & targets in Targets Builder & Projectiles Builder, place & aim them in STAGING, or pick a ballistic/astrophysics preset above."},
};

MaterialId M(std::uint8_t id) { return MaterialId{id}; }

TargetSpec target(std::string name, TargetKind kind, float x, float y = 0) {
    TargetSpec t;
    t.name = std::move(name);
    t.kind = std::move(kind);
    t.x = x;
    t.y = y;
    return t;
}

TargetSpec box(std::string name, float w, float h, std::uint8_t m, float x, float angle = 0) {
    TargetSpec t = target(std::move(name), target_kind::Box{w, h, M(m)}, x);
    t.angle_deg = angle;
    return t;
}

TargetSpec composite(std::string name, float height, std::vector<ArmorLayer> layers, float x,
                     float angle = 0) {
    TargetSpec t = target(std::move(name), target_kind::Composite{std::move(layers), height}, x);
    t.angle_deg = angle;
    return t;
}

TargetSpec planet(std::string name, std::vector<PlanetShell> shells, float x, float y, float vx, float vy,
                  float temperature) {
    TargetSpec t = target(std::move(name), target_kind::Planet{std::move(shells)}, x, y);
    t.vx = vx;
    t.vy = vy;
    t.temperature_k = temperature;
    return t;
}

// A target drawn from a built-in design, named after it.
TargetSpec designed_target(BuiltinTargetBp::Design d, float x) {
    PixelBlueprint bp = BuiltinTargetBp::build(d);
    std::string name = bp.name;
    return target(std::move(name), target_kind::Blueprint{std::move(bp)}, x);
}

ProjectileSpec designed_projectile(BuiltinProjectileBp::Design d, float x, float y, float speed_kms) {
    return ProjectileSpec::from_blueprint(BuiltinProjectileBp::build(d), x, y, speed_kms, 0.0f);
}

ProjectileSpec body(std::string name, ProjectileShape shape, std::uint8_t m, std::uint8_t core, float a, float b,
                    float core_fraction, float x, float y, float speed_kms, float angle_deg, float temperature) {
    ProjectileSpec p;
    p.name = std::move(name);
    p.shape = shape;
    p.material = M(m);
    p.core_material = M(core);
    p.size_a = a;
    p.size_b = b;
    p.core_fraction = core_fraction;
    p.x = x;
    p.y = y;
    p.speed_kms = speed_kms;
    p.angle_deg = angle_deg;
    p.temperature_k = temperature;
    return p;
}

void gravity(SceneSpec& s, float g) {
    s.self_gravity = true;
    s.grav_g = g;
}

// Puts projectile 0 on the orbit the solver proposes; without a proposal
// it keeps its listed launch.
void orbit_first_projectile(SceneSpec& s, float factor) {
    if (const auto launch = s.compute_orbit_velocity(0, false, factor)) {
        s.projectiles[0].speed_kms = launch->speed_kms;
        s.projectiles[0].angle_deg = launch->angle_deg;
    }
}

}  // namespace

std::string_view ScenarioCategory::label() const {
    switch (value) {
        case All: return "All Scenarios";
        case ArmorShapedCharges: return "Armor & Shaped Charges";
        case NavalBunkerStructural: return "Naval, Bunker & Structural";
        case PlanetaryOrbital: return "Planetary & Orbital";
    }
    return "All Scenarios";
}

std::string_view ScenarioPreset::label() const { return TEXTS[value % COUNT].label; }
std::string_view ScenarioPreset::description() const { return TEXTS[value % COUNT].description; }
std::string_view ScenarioPreset::brief() const { return description(); }
ScenarioCategory ScenarioPreset::category() const { return TEXTS[value % COUNT].category; }
std::string_view ScenarioPreset::debug_name() const { return TEXTS[value % COUNT].debug_name; }

SceneSpec preset_to_scene(ScenarioPreset preset) {
    using P = ScenarioPreset;
    using Shape = ProjectileShape;
    using TD = BuiltinTargetBp;
    using PD = BuiltinProjectileBp;
    SceneSpec s;
    auto& T = s.targets;
    auto& J = s.projectiles;
    switch (preset.value) {
        case P::HeatVsRhaArmor:
            T.push_back(box("Deep RHA Steel Armor", 8.5f, 54, mat::RHA, 11.2f));
            T.push_back(box("Crew Aluminum Witness Plate", 2, 50, mat::AL, 19.5f));
            J.push_back(designed_projectile(PD::Pg7Heat, -8.9f, 0, 0.32f));
            break;
        case P::ApfsdsVsKontakt5Era:
            T.push_back(designed_target(TD::Kontakt5Era, 14));
            J.push_back(designed_projectile(PD::M829Tungsten, -12.5f, 2, 1.75f));
            break;
        case P::TandemHeatVsEra:
            T.push_back(designed_target(TD::Kontakt5Era, 15.5f));
            J.push_back(designed_projectile(PD::Pg7vrTandem, -16.2f, 2, 0.3f));
            break;
        case P::EfpVsSpacedArmor:
            T.push_back(box("Al 7075 Standoff Slat Screen", 1.5f, 44, mat::AL, 6.8f));
            T.push_back(composite("Sloped RHA Roof Armor", 48, {{4.2f, M(mat::RHA)}, {1.6f, M(mat::KEV)}}, 22, 18));
            T.push_back(box("Interior Witness Bulkhead", 1.6f, 44, mat::MILD, 33.5f));
            J.push_back(designed_projectile(PD::EfpDish, -8.5f, 0, 0.25f));
            break;
        case P::ApheTankAmmoRack:
            T.push_back(designed_target(TD::TankHullAmmoRack, 16));
            J.push_back(designed_projectile(PD::PzGr39Aphe, -13.2f, 0, 1.22f));
            break;
        case P::HeshSquashSpall:
            T.push_back(box("18° Sloped RHA Turret Wall", 9, 50, mat::RHA, 8.5f, -18));
            T.push_back(box("Interior Crew Witness Plate", 1.8f, 46, mat::AL, 25.5f));
            J.push_back(designed_projectile(PD::HeshSquashHead, -6.2f, 0, 0.73f));
            break;
        case P::ApfsdsVsChobhamNera:
            T.push_back(designed_target(TD::ChobhamNera, 15));
            J.push_back(designed_projectile(PD::M829a3DepletedU, -13.2f, 0, 1.7f));
            break;
        case P::ApheVsConcreteBunker:
            T.push_back(designed_target(TD::ConcreteBunker, 13));
            J.push_back(designed_projectile(PD::PzGr39Aphe, -9.8f, 0, 1.08f));
            break;
        case P::PlanetaryImpact:
            gravity(s, 7.5e-5f);
            T.push_back(planet("Proto-Planet Target",
                               {{9.5f, 1150, M(mat::FENI)}, {11, 520, M(mat::ROCK)}, {1.7f, 155, M(mat::ICE)}}, 8,
                               -2, -0.015f, 0, 520));
            J.push_back(body("Iron-Core Asteroid", Shape::Asteroid, mat::ROCK, mat::FENI, 11, 6.8f, 0.47f, -21.5f,
                             9.5f, 5.578530f, -14.534455f, 260));
            break;
        case P::IcyCometCollision:
            gravity(s, 6.5e-5f);
            T.push_back(planet("Silicate-Iron Moon", {{7, 880, M(mat::FENI)}, {12.5f, 340, M(mat::ROCK)}}, 9, 0,
                               -0.01f, 0, 340));
            J.push_back(body("Cryogenic Ice Comet", Shape::Asteroid, mat::ICE, mat::ROCK, 11, 6.6f, 0.33f, -19.5f, 4,
                             6.747592f, -6.809050f, 145));
            break;
        case P::HypervelocityWhipple:
            T.push_back(box("Al 7075 Whipple Bumper", 1.7f, 58, mat::AL, -8));
            T.push_back(composite("Kevlar + Al Hull Wall", 56, {{1.8f, M(mat::KEV)}, {2.2f, M(mat::AL)}}, 22));
            J.push_back(body("Orbital Debris Sphere", Shape::Sphere, mat::AL, mat::FENI, 7.2f, 3.78f, 0.45f, -16, 0,
                             7.2f, 0, 293));
            break;
        case P::LowSpeedPlasticRicochet: {
            TargetSpec plate = box("38° Sloped RHA Plate", 4.4f, 52, mat::RHA, 4, -38);
            plate.y = -2;
            T.push_back(std::move(plate));
            J.push_back(body("Sub-Hydrodynamic Slug", Shape::Ellipse, mat::CU, mat::FENI, 10, 2.9f, 0.45f, -2, 2.5f,
                             0.4199095f, -5.466206f, 293));
            break;
        }
        case P::RocheLimitRingFormation:
            gravity(s, 9.0e-5f);
            T.push_back(planet("Super-Planet Core", {{9, 1200, M(mat::FENI)}, {9, 520, M(mat::ROCK)}}, 0, 0, 0, 0,
                               520));
            J.push_back(body("Roche Icy Moonlet", Shape::Asteroid, mat::ICE, mat::ROCK, 11, 5.2f, 0.25f, 0, 26.5f,
                             5.5f, 0, 145));
            orbit_first_projectile(s, 0.94f);
            break;
        case P::BinaryPlanetInspiral:
            gravity(s, 8.5e-5f);
            T.push_back(planet("Proto-Planet Alpha", {{6.5f, 1050, M(mat::FENI)}, {8.5f, 450, M(mat::ROCK)}}, -14.5f,
                               -2.5f, 0.025f, 0.055f, 450));
            T.push_back(planet("Proto-Planet Beta", {{5.5f, 950, M(mat::FENI)}, {7.5f, 430, M(mat::ROCK)}}, 15, 2.5f,
                               -0.025f, -0.068f, 430));
            break;
        case P::KineticRodBunkerBuster:
            T.push_back(composite("Reinforced Vault Overburden", 46,
                                  {{7.5f, M(mat::CONC)},
                                   {1.5f, M(mat::MILD)},
                                   {6.5f, M(mat::CONC)},
                                   {2.2f, M(mat::RHA)},
                                   {1.4f, M(mat::KEV)}},
                                  8));
            T.push_back(box("Underground Munitions Cache", 5, 22, mat::COMPB, 23.5f));
            J.push_back(body("Heavy Bunker-Buster Rod", Shape::Rod, mat::WHA, mat::FENI, 18, 1.65f, 0.45f, -16, 0,
                             2.4f, 0, 293));
            break;
        case P::OceanMoonHyperImpact:
            gravity(s, 7.5e-5f);
            T.push_back(planet("Ocean-Moon Target",
                               {{6.5f, 1050, M(mat::FENI)},
                                {7, 450, M(mat::GRAN)},
                                {5.5f, 280, M(mat::H2O)},
                                {2.2f, 145, M(mat::ICE)}},
                               6, 0, 0, 0, 293));
            J.push_back(body("9.2 km/s Hyper-Impactor", Shape::Sphere, mat::WC, mat::FENI, 7.2f, 4.2f, 0.45f, -22.5f,
                             5, 9.207063f, -8.746162f, 310));
            break;
        case P::OctolFragDemolition:
            T.push_back(composite("Reinforced Concrete Parapet", 48, {{2.2f, M(mat::CONC)}, {0.8f, M(mat::MILD)}}, 6));
            T.push_back(box("Ready-Rack Comp-B Depot", 4.5f, 18, mat::COMPB, 15.5f));
            T.push_back(box("Rear Aluminum Witness Wall", 2, 46, mat::AL, 25));
            J.push_back(designed_projectile(PD::OctolHeFrag, -12.5f, 0, 0.68f));
            break;
        case P::GravitySlingshotOrbits:
            gravity(s, 7.5e-5f);
            T.push_back(planet("Attractor Primary Core", {{5.5f, 293, M(mat::ATTR)}}, -6, 0, 0, 0, 293));
            T.push_back(planet("Repulsor Shepherd Well", {{3.6f, 293, M(mat::REPL)}}, 22, -5, 0, 0, 293));
            J.push_back(body("Multi-Density Ice-Tungsten Satellite", Shape::Asteroid, mat::ICE, mat::WHA, 11, 2.6f,
                             0.45f, -6, 18, 5.5f, 0, 210));
            orbit_first_projectile(s, 1.0f);
            J.push_back(body("Incoming Slingshot Rock", Shape::Sphere, mat::ROCK, mat::FENI, 7.2f, 2.4f, 0.45f, 28, 14,
                             3.498571f, -120.96376f, 293));
            break;
        case P::EmptySpace:
            break;
    }
    return s;
}

}  // namespace quilm
