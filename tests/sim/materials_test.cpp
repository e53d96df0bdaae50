// The material library: code lookup, the derived sets other code relies on,
// the derived quantities and the GPU record built from them.
#include "sim/gpu_material.hpp"
#include "sim/materials.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace quilm {
namespace {

std::set<std::string> codes_where(bool (*pred)(int)) {
    std::set<std::string> out;
    for (int id = 0; id < MATERIAL_COUNT; ++id)
        if (pred(id)) out.insert(std::string(MATERIALS[id].code));
    return out;
}

TEST(Materials, FromCodeIsExact) {
    struct Case {
        const char* code;
        int id;
    };
    for (Case c : {Case{"RHA", 1}, {"REPL", 33}, {"UHMWPE", 29}, {"WHA", 0}, {"rha", 255},
                   {"RHA ", 255}, {" RHA", 255}, {"", 255}, {"RH", 255}, {"XYZ", 255}}) {
        EXPECT_EQ(MaterialId::from_code(c.code).value, c.id) << '"' << c.code << '"';
    }
    EXPECT_TRUE(MaterialId::from_code("nope").is_none());
    for (int id = 0; id < MATERIAL_COUNT; ++id)
        EXPECT_EQ(MaterialId::from_code(MATERIALS[id].code).value, id) << MATERIALS[id].code;
}

TEST(Materials, DisplayOrderIsAPermutationGroupedByCategory) {
    std::set<int> seen(MATERIAL_DISPLAY_ORDER.begin(), MATERIAL_DISPLAY_ORDER.end());
    EXPECT_EQ(seen.size(), 34u);
    EXPECT_EQ(*seen.rbegin(), 33);
    int last = 0;
    for (std::uint8_t id : MATERIAL_DISPLAY_ORDER) {
        const int c = static_cast<int>(MATERIALS[id].category);
        EXPECT_GE(c, last) << MATERIALS[id].code;
        last = c;
    }
    EXPECT_EQ(category_label(MaterialCategory::CeramicsRock), "Ceramics & Rock");
    EXPECT_EQ(category_label(MaterialCategory::GravitySpace), "Gravity & Space");
}

TEST(Materials, DerivedSets) {
    using S = std::set<std::string>;
    EXPECT_EQ(codes_where([](int id) { return MATERIALS[id].category == MaterialCategory::Metals; }),
              (S{"WHA", "RHA", "CU", "AL", "DU", "HHA", "MILD", "TI", "PB", "AU", "MG"}));
    EXPECT_EQ(codes_where([](int id) { return MATERIALS[id].detonable; }),
              (S{"COMPB", "C4", "TNT", "FUZE", "DFUZE", "OCTOL"}));
    EXPECT_EQ(codes_where([](int id) { return is_ductile(MATERIALS[id]); }),
              (S{"WHA", "RHA", "CU", "AL", "KEV", "FENI", "DU", "MILD", "TI", "PB", "RUB", "TEX",
                 "C4", "DFUZE", "H2O", "AU", "MG", "UHMWPE", "ATTR", "REPL"}));
    EXPECT_EQ(codes_where([](int id) { return is_gravity_source(id); }), (S{"ATTR", "REPL"}));
    EXPECT_EQ(codes_where([](int id) { return gravity_factor(id) != 1.0f; }), (S{"ATTR", "REPL"}));
}

TEST(Materials, DerivedQuantities) {
    const MaterialProps& water = MATERIALS[mat::H2O];
    EXPECT_FLOAT_EQ(bulk_modulus(water), 0.021904f);
    EXPECT_NEAR(poisson_ratio(water), 0.3326f, 1e-4f);
    EXPECT_NEAR(shear_modulus(water), 0.008255f, 1e-6f);
    EXPECT_EQ(poisson_ratio(MATERIALS[mat::B4C]), 0.14f);
    EXPECT_EQ(poisson_ratio(MATERIALS[mat::UHMWPE]), 0.14f);
    EXPECT_NEAR(poisson_ratio(MATERIALS[mat::PB]), 0.444f, 1e-3f);
    float largest = 0;
    for (const MaterialProps& m : MATERIALS) largest = std::max(largest, poisson_ratio(m));
    EXPECT_LT(largest, 0.485f);  // no row reaches the upper clamp
    EXPECT_EQ(gravity_factor(mat::ATTR), 3.5f);
    EXPECT_EQ(gravity_factor(mat::REPL), -3.5f);
    const JwlParams none = jwl_params(mat::UHMWPE), outside = jwl_params(mat::WHA);
    EXPECT_EQ(std::memcmp(&none, &outside, sizeof none), 0);
    EXPECT_EQ(jwl_params(mat::OCTOL).a, 18.2f);
    EXPECT_EQ(jc_thermal_m(mat::WC), 1.15f);
    EXPECT_EQ(jc_thermal_m(mat::UHMWPE), 1.2f);
}

TEST(Materials, GpuRecords) {
    const auto t = GpuMaterial::table();
    EXPECT_EQ(t[32].gravity_factor, 3.5f);
    EXPECT_EQ(t[33].gravity_factor, -3.5f);
    EXPECT_EQ(t[0].gravity_factor, 1.0f);
    EXPECT_EQ(t[mat::HHA].ductile, 0.0f);
    EXPECT_EQ(t[mat::DU].ductile, 1.0f);
    const GpuMaterial& th = t[mat::THERM];
    EXPECT_EQ(th.detonable, 0.0f);
    EXPECT_EQ(th.chem_energy, 0.04f);
    EXPECT_EQ(th.jc_m, 1.2f);
    EXPECT_EQ(th.jc_c, 0.014f);
    for (const GpuMaterial* g : {&th, &t[mat::UHMWPE]}) {
        EXPECT_EQ(g->jwl_a, 0.0f);
        EXPECT_EQ(g->jwl_b, 0.0f);
        EXPECT_EQ(g->jwl_r1, 4.2f);
        EXPECT_EQ(g->jwl_r2, 1.15f);
        EXPECT_EQ(g->jwl_omega, 0.3f);
    }
    EXPECT_EQ(t[mat::C4].detonable, 1.0f);
    EXPECT_EQ(t[mat::C4].jwl_r1, 4.3f);
    EXPECT_EQ(t[mat::B4C].poisson, 0.14f);
    EXPECT_EQ(t[mat::UHMWPE].poisson, 0.14f);
    EXPECT_NEAR(t[mat::H2O].shear_modulus, 0.008255f, 1e-6f);

    // Byte layout: float k of record i sits at byte 128 i + 4 k, and the
    // three fields that move relative to the row order sit where the shaders
    // read them.
    const auto* f = reinterpret_cast<const float*>(t.data());
    const GpuMaterial& rha = t[mat::RHA];
    const MaterialProps& row = MATERIALS[mat::RHA];
    const float expect[29] = {row.rho0, row.c0, row.hugoniot_s, row.gamma0, rha.shear_modulus,
                              row.yield_strength, row.harden, row.dp_slope, row.spall_strength,
                              row.failure_strain, row.melt_temperature, row.cv, row.det_velocity,
                              row.chem_energy, row.init_pressure, row.reaction_delay, row.friction,
                              0.0f, 1.0f, row.youngs_modulus, 0.0f, 0.0f, 4.2f, 1.15f, 0.3f,
                              0.014f, 1.03f, rha.poisson, 1.0f};
    for (int k = 0; k < 29; ++k) EXPECT_EQ(f[32 * mat::RHA + k], expect[k]) << "float " << k;
    for (int id = 0; id < MATERIAL_COUNT; ++id)
        for (int k = 29; k < 32; ++k) EXPECT_EQ(f[32 * id + k], 0.0f) << id << ' ' << k;
}

}  // namespace
}  // namespace quilm
