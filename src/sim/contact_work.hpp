// The pass after the kick that books the work of the contact interface
// pressure (contact_links.hpp) into internal energy and temperature.
#pragma once

#include <cstdint>

#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Books, for every particle with links from this step's force
// pass, -dt rate (v_i - v_j) . e over its links at the kicked
// velocities, under the floors of the heat update; per particle, on the
// pool. Returns the change in the number of particles at or above their
// melting temperature, which the step adds to the integration's count.
std::int64_t book_contact_work_2d(ContinuumWorld& w, float dt);
// book_contact_work_2d and spin_pass_2d in one launch, with the same
// results as the two in turn.
std::int64_t book_contact_work_and_spin_2d(ContinuumWorld& w, float dt);
std::int64_t book_contact_work_3d(ContinuumWorld3D& w, float dt);

}  // namespace quilm
