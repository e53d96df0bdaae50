// Builds the GPU material records from the table, with the same derived
// quantities the CPU kernels use.
#include "gpu/gpu_material.hpp"

namespace quilm {

// Walks the material ids in order, so a record's index in the result is its material id, the same
// index used for MATERIALS and JC_RATE_C. Most fields are copied straight from the row, while the
// shear modulus, JWL set, thermal exponent, Poisson ratio and gravity factor come from helper
// functions.
std::array<GpuMaterial, MATERIAL_COUNT> GpuMaterial::table() {
    std::array<GpuMaterial, MATERIAL_COUNT> out{};
    for (std::uint32_t id = 0; id < MATERIAL_COUNT; ++id) {
        const MaterialProps& m = MATERIALS[id];
        const JwlParams jwl = jwl_params(id);
        GpuMaterial& g = out[id];
        // Value-initialises the whole record, which is what leaves reserved[3] at zero, since no
        // line below writes it.
        g = GpuMaterial{};
        g.rho0 = m.rho0;
        g.c0 = m.c0;
        g.hugoniot_s = m.hugoniot_s;
        g.gamma0 = m.gamma0;
        g.shear_modulus = quilm::shear_modulus(m);
        g.yield_strength = m.yield_strength;
        g.harden = m.harden;
        g.dp_slope = m.dp_slope;
        g.spall_strength = m.spall_strength;
        g.failure_strain = m.failure_strain;
        g.melt_temperature = m.melt_temperature;
        g.cv = m.cv;
        g.det_velocity = m.det_velocity;
        g.chem_energy = m.chem_energy;
        g.init_pressure = m.init_pressure;
        g.reaction_delay = m.reaction_delay;
        g.friction = m.friction;
        // Flags become 1.0 or 0.0 because the shaders read every slot of the record as a float.
        g.detonable = m.detonable ? 1.0f : 0.0f;
        g.ductile = is_ductile(m) ? 1.0f : 0.0f;
        g.youngs_modulus = m.youngs_modulus;
        g.jwl_a = jwl.a;
        g.jwl_b = jwl.b;
        g.jwl_r1 = jwl.r1;
        g.jwl_r2 = jwl.r2;
        g.jwl_omega = jwl.omega;
        g.jc_c = JC_RATE_C[id];
        g.jc_m = jc_thermal_m(id);
        g.poisson = quilm::poisson_ratio(m);
        g.gravity_factor = quilm::gravity_factor(id);
    }
    return out;
}

}  // namespace quilm
