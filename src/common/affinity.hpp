// The placement hint of the pool's affine loops (pool.hpp), apart from the
// pool so the world types can carry one without pulling in the loops.
#pragma once
#include <tbb/partitioner.h>

namespace quilm::pool {

// Which worker ran which part of a particle range last time. The loops of a
// step that share one give each worker back the part it had in the phase
// before and the step before, so the lines it wrote are still in its own
// cache: on 8 workers a 2D force pass over lines just written elsewhere
// took 30 % longer than the same pass run again. A hint only, since no
// result depends on who runs a part. One loop at a time may use it, and a
// copy starts afresh.
struct Affinity {
    Affinity() = default;
    Affinity(const Affinity&) {}
    Affinity& operator=(const Affinity&) { return *this; }
    tbb::affinity_partitioner hint;
};

}  // namespace quilm::pool
