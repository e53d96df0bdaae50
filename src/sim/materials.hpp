// The material library: the one static table of the 34 materials that every
// particle, blueprint cell, scene body and shader names by an 8-bit id, plus
// the quantities derived from a row. The derivations live here, once, so the
// CPU kernels, the GPU records and the scene builders can never disagree on
// a shear modulus or on which materials are ductile.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/invariant.hpp"
#include "common/numeric.hpp"

namespace quilm {

enum class MaterialCategory : std::uint8_t {
    Metals = 0,
    CeramicsRock = 1,
    PolymersNera = 2,
    ExplosivesFuzes = 3,
    GravitySpace = 4,
};
inline constexpr int MATERIAL_CATEGORY_COUNT = 5;

// Group heading shown by the material chooser.
std::string_view category_label(MaterialCategory c);

struct Rgb8 {
    std::uint8_t r, g, b;
};

struct MaterialProps {
    std::string_view code;
    std::string_view name;
    std::string_view short_name;
    float rho0;             // g/cm^3
    float c0;               // cm/us
    float hugoniot_s;       // shock-velocity slope
    float gamma0;           // Grueneisen coefficient
    float youngs_modulus;   // Mbar
    float yield_strength;   // Mbar
    float harden;           // strain-hardening factor
    float spall_strength;   // Mbar
    float failure_strain;   // ductile when >= 0.15
    float dp_slope;         // pressure hardening of the yield stress
    float melt_temperature; // K
    float cv;               // Mbar cm^3 / (g K)
    float friction;         // Coulomb coefficient
    float det_velocity;     // cm/us, 0 for inert
    float chem_energy;      // Mbar cm^3 / g
    float init_pressure;    // Mbar
    float reaction_delay;   // us
    Rgb8 color;
    MaterialCategory category;
    bool detonable;
};

inline constexpr int MATERIAL_COUNT = 34;

// An index into MATERIALS, or NONE (an empty cell, or a code not in the table).
struct MaterialId {
    static constexpr std::uint8_t NONE = 255;
    std::uint8_t value = NONE;

    constexpr bool is_none() const { return value == NONE; }
    constexpr bool is_valid() const { return value < MATERIAL_COUNT; }
    friend constexpr bool operator==(MaterialId, MaterialId) = default;

    // The id whose code equals `code` byte for byte (case-sensitive, no
    // trimming), searched in display order; NONE when there is none.
    static MaterialId from_code(std::string_view code);
};

// Named ids, for code that refers to a particular material.
namespace mat {
inline constexpr std::uint8_t WHA = 0, RHA = 1, CU = 2, AL = 3, B4C = 4, KEV = 5, ROCK = 6,
                              FENI = 7, ICE = 8, DU = 9, HHA = 10, MILD = 11, TI = 12, PB = 13,
                              SIC = 14, GLASS = 15, CONC = 16, RUB = 17, TEX = 18, COMPB = 19,
                              C4 = 20, TNT = 21, FUZE = 22, DFUZE = 23, GRAN = 24, H2O = 25,
                              AU = 26, MG = 27, WC = 28, UHMWPE = 29, OCTOL = 30, THERM = 31,
                              ATTR = 32, REPL = 33;
}  // namespace mat

struct JwlParams {
    float a;  // Mbar
    float b;  // Mbar
    float r1;
    float r2;
    float omega;
};

}  // namespace quilm

#include "sim/material_table.hpp"

namespace quilm {

// Row of a material; an id outside 0..33 is an invariant violation.
inline const MaterialProps& material_props(std::uint32_t id) {
    QUILM_INVARIANT(id < MATERIAL_COUNT, "material id out of range");
    return MATERIALS[id];
}
inline const MaterialProps& material_props(MaterialId id) { return material_props(id.value); }

// Detonation-product constants; ids outside 19..30 take the default row.
constexpr JwlParams jwl_params(std::uint32_t id) {
    if (id >= 19 && id <= 30) return JWL_PARAMS[id - 19];
    return JWL_DEFAULT;
}

// Johnson-Cook thermal-softening exponent; 1.2 from id 29 up.
constexpr float jc_thermal_m(std::uint32_t id) { return id < JC_THERMAL_M.size() ? JC_THERMAL_M[id] : 1.2f; }

// Johnson-Cook strain-rate coefficient.
inline float jc_rate_c(std::uint32_t id) {
    QUILM_INVARIANT(id < MATERIAL_COUNT, "material id out of range");
    return JC_RATE_C[id];
}

// Bulk modulus K = max(rho0 c0^2, 1e-5), Mbar.
constexpr float bulk_modulus(const MaterialProps& m) { return maxf(m.rho0 * m.c0 * m.c0, 1e-5f); }

// Poisson ratio (3K - E) / (6K), held within [0.14, 0.485].
constexpr float poisson_ratio(const MaterialProps& m) {
    const float k = bulk_modulus(m);
    return clampf((3.0f * k - m.youngs_modulus) / (6.0f * k), 0.14f, 0.485f);
}

// Shear modulus E / (2 (1 + nu)), Mbar.
constexpr float shear_modulus(const MaterialProps& m) {
    return m.youngs_modulus / ((poisson_ratio(m) + 1.0f) * 2.0f);
}

// Ductile materials yield and tear instead of shattering. A NaN strain is not ductile.
constexpr bool is_ductile(const MaterialProps& m) { return m.failure_strain >= 0.15f; }

// Self-gravity weight of a material's mass: attractors pull 3.5 times as
// hard, repulsors push with the same weight, everything else counts once.
constexpr float gravity_factor(std::uint32_t id) {
    return id == mat::ATTR ? 3.5f : id == mat::REPL ? -3.5f : 1.0f;
}

constexpr bool is_gravity_source(std::uint32_t id) { return id == mat::ATTR || id == mat::REPL; }

}  // namespace quilm
