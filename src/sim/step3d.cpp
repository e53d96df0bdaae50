// The 3D step driver: the 2D phases in the same order, with the 3D force
// and integration passes and no spin pass (3D particles carry no
// orientation).
#include <algorithm>

#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/step_kernels.hpp"
#include "sim/telemetry.hpp"
#include "sim/world3d.hpp"

namespace quilm {

void ContinuumWorld3D::step(float dt) {
    run_step_phases(
        *this, dt,
        [](ContinuumWorld3D& w, float t) { run_force_pass_3d(w, force_constants_3d(w, t)); },
        [](ContinuumWorld3D& w, float t) {
            StatusCounts c = integrate_3d(w, t, w.dx, w.step_count);
            c.melted += static_cast<std::uint64_t>(book_contact_work_3d(w, t));
            return c;
        },
        [](ContinuumWorld3D&, float) {});
}

}  // namespace quilm
