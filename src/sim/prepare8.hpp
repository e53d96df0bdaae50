// The light laws of the step's preparation (prepare_laws.inc) eight
// particles at a time, for the AVX2 forms of the prepare launches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/eos.hpp"
#include "sim/response8.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/step_kernels.hpp"

#if defined(QUILM_HAVE_LANES8)

namespace quilm::prepare8 {

using namespace response8;

#define QUILM_LANE_FN QUILM_AVX2
#include "sim/prepare_laws.inc"
#undef QUILM_LANE_FN

}  // namespace quilm::prepare8

#endif
