// The per-material record the compute shaders read float by float. The
// layout is fixed (32 little-endian floats, 128 bytes); the shaders index it
// by float offset, so the field order here is part of the device interface
// and differs from the row order of MATERIALS on purpose.
#pragma once

#include <array>
#include <bit>
#include <cstddef>

#include "sim/materials.hpp"

namespace quilm {

struct GpuMaterial {
    float rho0;
    float c0;
    float hugoniot_s;
    float gamma0;
    float shear_modulus;
    float yield_strength;
    float harden;
    float dp_slope;
    float spall_strength;
    float failure_strain;
    float melt_temperature;
    float cv;
    float det_velocity;
    float chem_energy;
    float init_pressure;
    float reaction_delay;
    float friction;
    float detonable;  // 1.0 or 0.0
    float ductile;    // 1.0 or 0.0
    float youngs_modulus;
    float jwl_a;
    float jwl_b;
    float jwl_r1;
    float jwl_r2;
    float jwl_omega;
    float jc_c;
    float jc_m;
    float poisson;
    float gravity_factor;
    float reserved[3];

    // The 34 records in id order, uploaded once by each compute engine.
    static std::array<GpuMaterial, MATERIAL_COUNT> table();
};

static_assert(std::endian::native == std::endian::little,
              "GPU records are uploaded as raw little-endian memory");
static_assert(sizeof(GpuMaterial) == 128);
static_assert(offsetof(GpuMaterial, shear_modulus) == 4 * 4);
static_assert(offsetof(GpuMaterial, dp_slope) == 7 * 4);
static_assert(offsetof(GpuMaterial, friction) == 16 * 4);
static_assert(offsetof(GpuMaterial, youngs_modulus) == 19 * 4);
static_assert(offsetof(GpuMaterial, jwl_a) == 20 * 4);
static_assert(offsetof(GpuMaterial, jc_c) == 25 * 4);
static_assert(offsetof(GpuMaterial, poisson) == 27 * 4);
static_assert(offsetof(GpuMaterial, gravity_factor) == 28 * 4);
static_assert(offsetof(GpuMaterial, reserved) == 29 * 4);

}  // namespace quilm
