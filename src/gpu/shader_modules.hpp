// The compute programs the engines build their pipelines from: SPIR-V 1.5
// modules compiled from shaders/ at build time, checked by the validator
// and carried in the program as constant byte arrays (generated sources,
// one per module), so nothing is read from disk at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quilm {

struct SpirvModule {
    const std::uint8_t* bytes;
    std::size_t size;
};

namespace spirv {
extern const SpirvModule grid_clear;
extern const SpirvModule predict_2d;
extern const SpirvModule force_2d;
extern const SpirvModule integrate_2d;
extern const SpirvModule contact_work_2d;
extern const SpirvModule gravity_clear_2d;
extern const SpirvModule gravity_deposit_2d;
extern const SpirvModule gravity_apply_2d;
extern const SpirvModule predict_3d;
extern const SpirvModule force_3d;
extern const SpirvModule integrate_3d;
extern const SpirvModule contact_work_3d;
extern const SpirvModule gravity_clear_3d;
extern const SpirvModule gravity_deposit_3d;
extern const SpirvModule gravity_apply_3d;
}  // namespace spirv

}  // namespace quilm
