// The 3D step driver: the 2D phases in the same order, with the 3D force
// and integration passes and no spin pass (3D particles carry no
// orientation).
#include <algorithm>

#include "sim/eos.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/step_kernels.hpp"
#include "sim/telemetry.hpp"
#include "sim/world3d.hpp"

namespace quilm {

void ContinuumWorld3D::step(float dt) {
    const std::size_t n = size();
    if (n == 0) return;
    last_dt = dt;
    step_out.resize(n);
    if (step_count > 0) predict(*this, dt);
    rebuild_spatial_grid();
    run_eos_pass(*this);
    if (self_gravity_on && self_gravity_g > 0.0f) {
        if (step_count % 8 == 0) update_self_gravity();
    } else if (step_count == 0) {
        std::fill(grav_acc.begin(), grav_acc.end(), glm::vec3(0.0f));
    }
    run_force_pass_3d(*this, force_constants_3d(*this, dt));
    const StatusCounts counts = integrate_3d(*this, dt, dx, step_count);
    melted_count = counts.melted;
    reacted_count = counts.reacted;
    fractured_count = counts.fractured;
    time += dt;
    ++revision;
    ++step_count;
    record_telemetry_on_cadence(*this);
}

}  // namespace quilm
