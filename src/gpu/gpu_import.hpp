// The worlds' side of a device read-back: the fields the compute programs
// evolve go from the records into the per-particle arrays, and the status
// counters are taken afresh. The solver knows nothing of device records,
// so the import lives here, beside the packing.
#pragma once

#include <span>

#include "gpu/gpu_records.hpp"

namespace quilm {

// Takes back the evolved fields of the first min(records, n) records into
// particles 0.. of `w`, then recounts the whole world. Identity, mass,
// reference density and (in 2D) the cached self-gravity stay as the host
// holds them. Changes neither the clock, the revision nor gpu_dirty.
void import_gpu_particles(ContinuumWorld& w, std::span<const GpuParticle> records);
// The 3D read-back also takes the device's self-gravity.
void import_gpu_particles(ContinuumWorld3D& w, std::span<const GpuParticle3D> records);

}  // namespace quilm
