// Stand-ins for what a bake is given: a clock the test sets or lets tick,
// and a compute engine that keeps a device copy of the last world it
// uploaded. Like a real engine it uploads only when the world is marked
// dirty or its particle count differs from the resident one, steps the
// resident copy and reads it back into the world it was handed, so a
// missed hand-over shows as one world stepped on another's data.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/numeric.hpp"
#include "record/bake_job.hpp"

namespace quilm::testing {

class FakeClock {
  public:
    // Every reading returns the current instant, then moves on by `tick`.
    explicit FakeClock(std::chrono::nanoseconds tick = std::chrono::nanoseconds{0})
        : state_(std::make_shared<State>(State{MonotonicInstant{} + std::chrono::hours(1), tick})) {
    }

    void advance(std::chrono::nanoseconds d) { state_->now += d; }
    MonotonicInstant peek() const { return state_->now; }

    std::function<MonotonicInstant()> fn() const {
        return [s = state_] {
            const MonotonicInstant t = s->now;
            s->now += s->tick;
            return t;
        };
    }

  private:
    struct State {
        MonotonicInstant now;
        std::chrono::nanoseconds tick;
    };
    std::shared_ptr<State> state_;
};

// One batch an engine was asked to run.
struct EngineBatch {
    std::uint64_t world_id;
    std::size_t substeps;
    float dt;
    float cfl_dt;  // the world's own proposal when the batch was asked for
};

template <class World>
struct FakeEngine {
    std::optional<World> device;
    std::uint64_t resident_id = 0;
    std::size_t uploads = 0;
    std::size_t foreign_batches = 0;  // batches run on another world's data
    std::vector<EngineBatch> batches;
    bool run_physics = true;  // false: an engine that changes nothing

    void step_batch(World& w, std::size_t substeps, float dt) {
        batches.push_back({w.world_id, substeps, dt, w.compute_cfl_dt()});
        if (!device || device->size() != w.size() || w.gpu_dirty) {
            device = w;
            resident_id = w.world_id;
            w.gpu_dirty = false;
            ++uploads;
        }
        if (resident_id != w.world_id) ++foreign_batches;
        if (!run_physics) return;
        for (std::size_t k = 0; k < substeps; ++k) device->step(dt);
        const std::uint64_t id = w.world_id;
        w = *device;  // read-back
        w.world_id = id;
        w.gpu_dirty = false;
    }
};

// Services with the fake clock and, when given, fake engines on the GPU path.
template <class E2, class E3>
BakeServices fake_services(const FakeClock& clock, E2* engine_2d, E3* engine_3d) {
    BakeServices s;
    s.now = clock.fn();
    if (engine_2d) {
        s.step_batch_2d = [engine_2d](ContinuumWorld& w, std::size_t n, float dt) {
            engine_2d->step_batch(w, n, dt);
        };
    }
    if (engine_3d) {
        s.step_batch_3d = [engine_3d](ContinuumWorld3D& w, std::size_t n, float dt) {
            engine_3d->step_batch(w, n, dt);
        };
    }
    s.use_gpu = engine_2d || engine_3d;
    return s;
}

}  // namespace quilm::testing
