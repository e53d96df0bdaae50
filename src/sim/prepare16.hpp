// The light laws of the step's preparation (prepare_laws.inc) sixteen
// particles at a time, for the AVX-512 forms of the prepare launches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/eos.hpp"
#include "sim/response16.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/step_kernels.hpp"

#if defined(QUILM_HAVE_LANES16)

namespace quilm::prepare16 {

QUILM_LANES16_BEGIN

using namespace response16;

#define QUILM_LANE_FN QUILM_AVX512
#include "sim/prepare_laws.inc"
#undef QUILM_LANE_FN

QUILM_LANES16_END

}  // namespace quilm::prepare16

#endif
