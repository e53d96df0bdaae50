// The per-material device record: the values the table derives and the
// byte layout the compute programs index.
#include "gpu/gpu_material.hpp"

#include <gtest/gtest.h>

namespace quilm {
namespace {

TEST(GpuMaterial, RecordsOfTheTable) {
    const auto t = GpuMaterial::table();
    // Rows 32 and 33 differ only in the sign of this factor, which the gravity grid uses to keep
    // pulling and pushing mass in separate slots.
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
    // Both records have zero jwl_a and jwl_b yet nonzero exponents and omega. The RHA layout below
    // expects the same 4.2, 1.15 and 0.3, while C4 has its own 4.3.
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
    // Compared with a tolerance, about one part in 8000 of the value, where the other checks
    // demand the exact float.
    EXPECT_NEAR(t[mat::H2O].shear_modulus, 0.008255f, 1e-6f);

    // Byte layout: float k of record i sits at byte 128 i + 4 k, and the
    // three fields that move relative to the row order sit where the shaders
    // read them.
    const auto* f = reinterpret_cast<const float*>(t.data());
    const GpuMaterial& rha = t[mat::RHA];
    const MaterialProps& row = MATERIALS[mat::RHA];
    // The entry's index is the float's place in the record: 4.2 is entry 22, so it sits at byte
    // 88. shear_modulus and poisson come from the record itself, so for those two only the
    // position is checked, not the value.
    const float expect[29] = {row.rho0,
                              row.c0,
                              row.hugoniot_s,
                              row.gamma0,
                              rha.shear_modulus,
                              row.yield_strength,
                              row.harden,
                              row.dp_slope,
                              row.spall_strength,
                              row.failure_strain,
                              row.melt_temperature,
                              row.cv,
                              row.det_velocity,
                              row.chem_energy,
                              row.init_pressure,
                              row.reaction_delay,
                              row.friction,
                              0.0f,
                              1.0f,
                              row.youngs_modulus,
                              0.0f,
                              0.0f,
                              4.2f,
                              1.15f,
                              0.3f,
                              0.014f,
                              1.03f,
                              rha.poisson,
                              1.0f};
    for (int k = 0; k < 29; ++k) EXPECT_EQ(f[32 * mat::RHA + k], expect[k]) << "float " << k;
    // 29 floats in use and 3 of padding make the 32 that the stride needs. The padding must be
    // zero in every record, as the engine test compares whole records bytewise.
    for (int id = 0; id < MATERIAL_COUNT; ++id)
        for (int k = 29; k < 32; ++k) EXPECT_EQ(f[32 * id + k], 0.0f) << id << ' ' << k;
}

}  // namespace
}  // namespace quilm
