// The constant tables of the material library. Every value is the exact
// single-precision constant of the material model; nothing here is computed
// or loaded at run time.
#pragma once

#include <array>
#include <cstdint>

namespace quilm {

// Read-only tables joined by one number, the material id, which is a row's position in MATERIALS.
// The 2D blast takes a row as MATERIALS[material[j]], then uses its density, heat capacity and
// detonable flag. JC_RATE_C shares that index; JC_THERMAL_M does too but ends at id 28, and
// JWL_PARAMS starts at id 19, so id 30 sits in slot 11. Inserting or moving a row therefore means
// shifting these tables, MATERIAL_DISPLAY_ORDER and stored ids together. Values bind to fields by
// position, and a row left out at the end would still compile, as zeros. Category does not imply
// detonable: THERM is listed with explosives but has false.
inline constexpr std::array<MaterialProps, MATERIAL_COUNT> MATERIALS{{
    // code, name, short name,
    // rho0, c0, hugoniot_s, gamma0, youngs_modulus, yield_strength, harden, spall_strength, failure_strain,
    // dp_slope, melt_temperature, cv, friction, det_velocity, chem_energy, init_pressure, reaction_delay,
    // colour, category, detonable
    // 0
    {"WHA", "Tungsten Heavy Alloy (WHA)", "Tungsten",
     17.5f, 0.403f, 1.24f, 1.67f, 3.6f, 0.0165f, 0.35f, 0.036f, 0.19f,
     0.06f, 3695.0f, 1.34e-6f, 0.28f, 0.0f, 0.0f, 0.0f, 0.0f,
     {176, 188, 210}, MaterialCategory::Metals, false},
    // 1
    {"RHA", "RHA Armor Steel (MIL-12560)", "RHA Steel",
     7.85f, 0.457f, 1.49f, 1.93f, 2.1f, 0.0115f, 0.55f, 0.034f, 0.32f,
     0.05f, 1810.0f, 4.65e-6f, 0.32f, 0.0f, 0.0f, 0.0f, 0.0f,
     {112, 128, 150}, MaterialCategory::Metals, false},
    // 2
    {"CU", "OFHC Copper (HEAT Liner)", "Copper",
     8.96f, 0.394f, 1.49f, 2.02f, 1.24f, 0.003f, 0.6f, 0.024f, 0.65f,
     0.03f, 1358.0f, 3.85e-6f, 0.22f, 0.0f, 0.0f, 0.0f, 0.0f,
     {224, 128, 74}, MaterialCategory::Metals, false},
    // 3
    {"AL", "Aluminum 7075-T6", "Al 7075",
     2.81f, 0.524f, 1.34f, 2.0f, 0.72f, 0.005f, 0.35f, 0.015f, 0.24f,
     0.04f, 908.0f, 9.1e-6f, 0.26f, 0.0f, 0.0f, 0.0f, 0.0f,
     {195, 208, 222}, MaterialCategory::Metals, false},
    // 4
    {"B4C", "Boron Carbide Ceramic (B4C)", "B4C Ceramic",
     2.52f, 0.78f, 1.15f, 1.45f, 4.4f, 0.065f, 0.05f, 0.011f, 0.036f,
     0.7f, 2720.0f, 9.5e-6f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f,
     {52, 172, 166}, MaterialCategory::CeramicsRock, false},
    // 5
    {"KEV", "Aramid / Kevlar Spall Liner", "Kevlar Liner",
     1.44f, 0.31f, 1.42f, 1.2f, 0.24f, 0.0052f, 0.95f, 0.022f, 0.75f,
     0.08f, 820.0f, 1.42e-5f, 0.38f, 0.0f, 0.0f, 0.0f, 0.0f,
     {216, 186, 68}, MaterialCategory::PolymersNera, false},
    // 6
    {"ROCK", "Basalt / Silicate Rock", "Basalt Rock",
     2.88f, 0.385f, 1.32f, 1.5f, 0.85f, 0.0075f, 0.22f, 0.0068f, 0.048f,
     0.62f, 1520.0f, 8.4e-6f, 0.58f, 0.0f, 0.0f, 0.0f, 0.0f,
     {132, 114, 98}, MaterialCategory::CeramicsRock, false},
    // 7
    {"FENI", "Planetary Iron-Nickel", "Fe-Ni Core",
     8.15f, 0.445f, 1.52f, 1.85f, 1.95f, 0.008f, 0.4f, 0.024f, 0.36f,
     0.08f, 1780.0f, 4.5e-6f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f,
     {188, 152, 126}, MaterialCategory::CeramicsRock, false},
    // 8
    {"ICE", "Crystalline Water Ice", "Water Ice",
     0.92f, 0.295f, 1.38f, 1.15f, 0.095f, 0.002f, 0.12f, 0.0022f, 0.045f,
     0.28f, 273.15f, 2.05e-5f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f,
     {150, 215, 248}, MaterialCategory::CeramicsRock, false},
    // 9
    {"DU", "Depleted Uranium (DU-0.75Ti)", "Depleted U",
     19.05f, 0.31f, 1.51f, 2.15f, 1.9f, 0.0155f, 0.22f, 0.03f, 0.16f,
     0.05f, 1405.0f, 1.17e-6f, 0.26f, 0.0f, 0.0f, 0.0f, 0.0f,
     {108, 138, 102}, MaterialCategory::Metals, false},
    // 10
    {"HHA", "High-Hardness Armor Steel (HHA)", "HHA Steel",
     7.85f, 0.462f, 1.49f, 1.93f, 2.12f, 0.0175f, 0.25f, 0.025f, 0.14f,
     0.06f, 1800.0f, 4.65e-6f, 0.34f, 0.0f, 0.0f, 0.0f, 0.0f,
     {78, 92, 114}, MaterialCategory::Metals, false},
    // 11
    {"MILD", "Mild Structural Steel (1020)", "Mild Steel",
     7.8f, 0.452f, 1.49f, 1.93f, 2.0f, 0.0042f, 0.65f, 0.015f, 0.22f,
     0.04f, 1815.0f, 4.7e-6f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f,
     {142, 150, 162}, MaterialCategory::Metals, false},
    // 12
    {"TI", "Titanium Alloy (Ti-6Al-4V)", "Titanium",
     4.43f, 0.513f, 1.09f, 1.23f, 1.14f, 0.011f, 0.32f, 0.032f, 0.2f,
     0.05f, 1933.0f, 5.26e-6f, 0.34f, 0.0f, 0.0f, 0.0f, 0.0f,
     {162, 170, 192}, MaterialCategory::Metals, false},
    // 13
    {"PB", "Soft Lead (Pb)", "Lead",
     11.34f, 0.205f, 1.46f, 2.77f, 0.16f, 0.0003f, 0.1f, 0.002f, 0.5f,
     0.02f, 600.6f, 1.29e-6f, 0.18f, 0.0f, 0.0f, 0.0f, 0.0f,
     {98, 102, 118}, MaterialCategory::Metals, false},
    // 14
    {"SIC", "Silicon Carbide Ceramic (SiC)", "SiC Ceramic",
     3.21f, 0.8f, 1.05f, 1.35f, 4.1f, 0.058f, 0.05f, 0.0105f, 0.034f,
     0.68f, 2970.0f, 7.5e-6f, 0.54f, 0.0f, 0.0f, 0.0f, 0.0f,
     {66, 134, 152}, MaterialCategory::CeramicsRock, false},
    // 15
    {"GLASS", "Armored Ballistic Glass", "Armor Glass",
     2.52f, 0.53f, 1.22f, 1.1f, 0.75f, 0.012f, 0.02f, 0.0018f, 0.016f,
     0.5f, 1680.0f, 8.4e-6f, 0.42f, 0.0f, 0.0f, 0.0f, 0.0f,
     {138, 224, 218}, MaterialCategory::CeramicsRock, false},
    // 16
    {"CONC", "Reinforced Bunker Concrete", "Concrete",
     2.4f, 0.32f, 1.4f, 1.25f, 0.42f, 0.0018f, 0.08f, 0.0009f, 0.018f,
     0.58f, 1550.0f, 8.8e-6f, 0.62f, 0.0f, 0.0f, 0.0f, 0.0f,
     {148, 146, 140}, MaterialCategory::CeramicsRock, false},
    // 17
    {"RUB", "NERA Vulcanized Elastomer Rubber", "NERA Rubber",
     1.18f, 0.185f, 1.65f, 1.35f, 0.018f, 0.002f, 0.9f, 0.008f, 1.15f,
     0.1f, 650.0f, 1.85e-5f, 0.65f, 0.0f, 0.0f, 0.0f, 0.0f,
     {54, 58, 66}, MaterialCategory::PolymersNera, false},
    // 18
    {"TEX", "Textolite / Fiberglass Laminate", "Textolite",
     1.85f, 0.34f, 1.45f, 1.3f, 0.38f, 0.0055f, 0.45f, 0.012f, 0.18f,
     0.25f, 880.0f, 1.15e-5f, 0.42f, 0.0f, 0.0f, 0.0f, 0.0f,
     {168, 118, 58}, MaterialCategory::PolymersNera, false},
    // 19
    {"COMPB", "Composition B (RDX/TNT High Explosive)", "Comp-B HE",
     1.72f, 0.285f, 1.6f, 1.5f, 0.12f, 0.0012f, 0.1f, 0.0015f, 0.06f,
     0.12f, 780.0f, 1.2e-5f, 0.25f, 0.798f, 0.056f, 0.03f, 0.04f,
     {228, 168, 62}, MaterialCategory::ExplosivesFuzes, true},
    // 20
    {"C4", "C4 / RDX Plastic Explosive (ERA/HESH)", "C4 Explosive",
     1.6f, 0.26f, 1.62f, 1.5f, 0.05f, 0.0005f, 0.15f, 0.002f, 0.55f,
     0.08f, 760.0f, 1.25e-5f, 0.3f, 0.809f, 0.058f, 0.036f, 0.04f,
     {238, 108, 92}, MaterialCategory::ExplosivesFuzes, true},
    // 21
    {"TNT", "Cast TNT (Insensitive APHE Filler)", "Cast TNT",
     1.65f, 0.257f, 1.58f, 1.45f, 0.1f, 0.001f, 0.1f, 0.0015f, 0.08f,
     0.12f, 820.0f, 1.22e-5f, 0.25f, 0.69f, 0.044f, 0.11f, 0.05f,
     {204, 182, 92}, MaterialCategory::ExplosivesFuzes, true},
    // 22
    {"FUZE", "Impact Contact Fuze (Piezo)", "Impact Fuze",
     1.35f, 0.42f, 1.4f, 1.4f, 0.45f, 0.0035f, 0.1f, 0.004f, 0.08f,
     0.05f, 620.0f, 1e-5f, 0.25f, 4.2f, 0.0004f, 0.01f, 0.02f,
     {255, 68, 68}, MaterialCategory::ExplosivesFuzes, true},
    // 23
    {"DFUZE", "Base Delay Fuze (Post-Pen Delay)", "Delay Fuze",
     5.8f, 0.42f, 1.45f, 1.5f, 1.4f, 0.008f, 0.25f, 0.018f, 0.22f,
     0.05f, 950.0f, 5e-6f, 0.28f, 0.78f, 0.036f, 0.0025f, 12.0f,
     {255, 135, 38}, MaterialCategory::ExplosivesFuzes, true},
    // 24
    {"GRAN", "Granite (Continental Silicate Rock)", "Granite",
     2.65f, 0.48f, 1.42f, 1.15f, 0.65f, 0.0018f, 0.2f, 0.0015f, 0.025f,
     0.72f, 1520.0f, 7.9e-6f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f,
     {168, 152, 142}, MaterialCategory::CeramicsRock, false},
    // 25
    {"H2O", "Liquid Water (Subsurface Ocean Fluid)", "Water",
     1.0f, 0.148f, 1.75f, 1.1f, 0.022f, 1e-5f, 0.0f, 0.0002f, 2.0f,
     0.0f, 273.0f, 4.18e-5f, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f,
     {46, 138, 224}, MaterialCategory::CeramicsRock, false},
    // 26
    {"AU", "Pure Gold (High-Z Ductile Foil)", "Gold",
     19.3f, 0.306f, 1.57f, 2.97f, 0.79f, 0.002f, 0.35f, 0.015f, 1.45f,
     0.02f, 1337.0f, 1.29e-6f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f,
     {242, 198, 65}, MaterialCategory::Metals, false},
    // 27
    {"MG", "AZ31B Magnesium Aerospace Alloy", "Magnesium",
     1.78f, 0.452f, 1.26f, 1.54f, 0.45f, 0.0026f, 0.32f, 0.009f, 0.28f,
     0.04f, 923.0f, 1.02e-5f, 0.24f, 0.0f, 0.0f, 0.0f, 0.0f,
     {198, 212, 205}, MaterialCategory::Metals, false},
    // 28
    {"WC", "Tungsten Carbide (WC-Co Hard Core)", "WC Carbide",
     15.63f, 0.518f, 1.28f, 1.5f, 6.2f, 0.042f, 0.15f, 0.028f, 0.09f,
     0.55f, 3143.0f, 2.1e-6f, 0.32f, 0.0f, 0.0f, 0.0f, 0.0f,
     {105, 112, 122}, MaterialCategory::CeramicsRock, false},
    // 29
    {"UHMWPE", "UHMWPE Fiber (Dyneema Liner)", "UHMWPE",
     0.97f, 0.29f, 1.62f, 1.15f, 0.25f, 0.0038f, 0.3f, 0.022f, 0.85f,
     0.08f, 425.0f, 1.9e-5f, 0.18f, 0.0f, 0.0f, 0.0f, 0.0f,
     {228, 236, 240}, MaterialCategory::PolymersNera, false},
    // 30
    {"OCTOL", "Octol 75/25 (HMX High Explosive)", "Octol",
     1.82f, 0.31f, 1.75f, 1.5f, 0.16f, 0.0014f, 0.1f, 0.0018f, 0.06f,
     0.12f, 720.0f, 1.2e-5f, 0.25f, 0.848f, 0.065f, 0.028f, 0.03f,
     {236, 86, 148}, MaterialCategory::ExplosivesFuzes, true},
    // 31
    {"THERM", "Thermite Pyrotechnic Charge (Fe2O3+Al)", "Thermite",
     4.15f, 0.39f, 1.4f, 1.6f, 0.85f, 0.0035f, 0.15f, 0.005f, 0.1f,
     0.2f, 1810.0f, 7.2e-6f, 0.42f, 0.0f, 0.04f, 0.0f, 0.0f,
     {215, 92, 48}, MaterialCategory::ExplosivesFuzes, false},
    // 32
    {"ATTR", "Attractor Core (High-Gravity Mass)", "Attractor",
     12.0f, 0.85f, 1.35f, 1.4f, 4.5f, 0.045f, 0.25f, 0.12f, 0.9f,
     0.6f, 8500.0f, 6e-6f, 0.35f, 0.0f, 0.0f, 0.0f, 0.0f,
     {64, 198, 255}, MaterialCategory::GravitySpace, false},
    // 33
    {"REPL", "Repulsor Mass (Anti-Gravity Field)", "Repulsor",
     12.0f, 0.85f, 1.35f, 1.4f, 4.5f, 0.045f, 0.25f, 0.12f, 0.9f,
     0.6f, 8500.0f, 6e-6f, 0.35f, 0.0f, 0.0f, 0.0f, 0.0f,
     {208, 92, 255}, MaterialCategory::GravitySpace, false},
}};

// Listing order of the chooser and palette (grouped by category), and the
// order in which codes are searched.
inline constexpr std::array<std::uint8_t, MATERIAL_COUNT> MATERIAL_DISPLAY_ORDER{
    1, 10, 11, 0, 9, 2, 26, 3, 12, 27, 13,  // metals
    4, 14, 28, 15, 16, 24, 6, 7, 8, 25,     // ceramics and rock
    5, 29, 17, 18,                          // polymers and NERA
    19, 30, 20, 21, 31, 22, 23,             // explosives and fuzes
    32, 33,                                 // gravity and space
};

// Filler for ids 24 to 29, which lie between the explosives but are not detonable. It keeps
// JWL_PARAMS contiguous, so a slot is simply id - 19: id 23 is slot 4, the six fillers take slots
// 5 to 10, and OCTOL at id 30 lands in slot 11. Dropping a filler would shift OCTOL's constants to
// a wrong id. The first two values, A and B, are zero, which removes both exponential pressure
// terms of the standard JWL equation. It has to be defined ahead of JWL_PARAMS, whose constant
// initialiser copies it.
inline constexpr JwlParams JWL_DEFAULT{0.0f, 0.0f, 4.2f, 1.15f, 0.3f};

// Jones-Wilkins-Lee product constants for ids 19 to 30 (A, B in Mbar).
inline constexpr std::array<JwlParams, 12> JWL_PARAMS{{
    {14.8f, 0.18f, 4.2f, 1.15f, 0.34f},   // 19 COMPB
    {16.5f, 0.22f, 4.3f, 1.2f, 0.28f},    // 20 C4
    {10.6f, 0.13f, 4.15f, 1.1f, 0.35f},   // 21 TNT
    {0.05f, 0.001f, 4.2f, 1.15f, 0.22f},  // 22 FUZE
    {12.0f, 0.15f, 4.2f, 1.15f, 0.32f},   // 23 DFUZE
    JWL_DEFAULT,                          // 24 GRAN
    JWL_DEFAULT,                          // 25 H2O
    JWL_DEFAULT,                          // 26 AU
    JWL_DEFAULT,                          // 27 MG
    JWL_DEFAULT,                          // 28 WC
    JWL_DEFAULT,                          // 29 UHMWPE
    {18.2f, 0.25f, 4.35f, 1.2f, 0.28f},   // 30 OCTOL
}};

// Johnson-Cook thermal-softening exponent m for ids 0 to 28.
inline constexpr std::array<float, 29> JC_THERMAL_M{
    1.15f, 1.03f, 1.09f, 1.0f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 0.78f,  // 0-9
    1.03f, 1.03f, 0.85f, 0.95f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f,  // 10-19
    1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.09f, 1.0f, 1.15f,          // 20-28
};

// Johnson-Cook strain-rate coefficient C, one per id.
inline constexpr std::array<float, MATERIAL_COUNT> JC_RATE_C{
    0.016f, 0.014f, 0.025f, 0.01f, 0.009f, 0.02f, 0.012f, 0.018f, 0.015f, 0.007f,   // 0-9
    0.012f, 0.022f, 0.019f, 0.03f, 0.009f, 0.011f, 0.012f, 0.045f, 0.016f, 0.01f,   // 10-19
    0.01f, 0.01f, 0.014f, 0.014f, 0.012f, 0.015f, 0.025f, 0.01f, 0.016f, 0.02f,     // 20-29
    0.01f, 0.014f, 0.012f, 0.012f,                                                  // 30-33
};

}  // namespace quilm
