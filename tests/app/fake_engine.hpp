// A stand-in compute device for the frame-update tests, and whole frames
// driven on it. It behaves like the real engines where the application
// relies on them: it keeps one device copy of whichever world it uploaded
// last, and uploads only when the world is marked dirty or its particle
// count differs. A batch on a world it does not hold is counted as stale:
// the real device would have stepped the other world's particles. It can
// also fail like a lost device (the batch then runs on the CPU and the
// fault text comes back), or pretend to step without any physics, which
// keeps the stable step, and so every expected time step, constant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_steps.hpp"
#include "app/quillmere_app.hpp"
#include "panels/window_frame.hpp"
#include "view/headless_gui.hpp"

namespace quilm::test {

struct FakeDevice {
    struct Batch {
        const void* world;
        std::size_t substeps;
        float dt;
        bool uploaded;
    };

    // Run the real CPU steps in a batch; otherwise the world stays as it
    // was (only the flag and the counters below change).
    bool physics = false;
    // Reactions added to the world per batch, to raise impact events.
    std::uint64_t reactions_per_batch = 0;
    // The next batch fails with this text and the device is gone.
    std::optional<std::string> fault;

    const void* resident = nullptr;
    std::size_t resident_count = std::numeric_limits<std::size_t>::max();
    int uploads = 0;
    int stale_batches = 0;
    std::vector<Batch> batches;

    template <class World>
    std::optional<std::string> run(World& w, std::size_t substeps, float dt) {
        if (fault) {
            // As the real batch does: the work is done on the host.
            w.gpu_dirty = true;
            for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
            return std::exchange(fault, std::nullopt);
        }
        const bool upload = w.gpu_dirty || w.size() != resident_count;
        if (upload) {
            ++uploads;
            resident = &w;
            resident_count = w.size();
        } else if (resident != &w) {
            ++stale_batches;
        }
        w.gpu_dirty = false;
        batches.push_back({&w, substeps, dt, upload});
        if (physics) {
            for (std::size_t k = 0; k < substeps; ++k) w.step(dt);
        }
        w.reacted_count += reactions_per_batch;
        return std::nullopt;
    }

    // The steps of both dimensions on this device.
    EngineSteps steps() {
        EngineSteps s;
        s.batch_2d = [this](ContinuumWorld& w, std::size_t n, float dt) { return run(w, n, dt); };
        s.batch_3d = [this](ContinuumWorld3D& w, std::size_t n, float dt) { return run(w, n, dt); };
        return s;
    }

    // The substeps of each batch since `from`.
    std::vector<std::size_t> chunks(std::size_t from = 0) const {
        std::vector<std::size_t> out;
        for (std::size_t k = from; k < batches.size(); ++k) out.push_back(batches[k].substeps);
        return out;
    }
};

// One whole frame of `seconds` on the given engines, as the window shell
// runs it.
inline FrameOutcome frame_on(HeadlessGui& gui, QuillmereApp& app, ManualClock& clock,
                             EngineSteps& engines, double seconds = 1.0 / 60.0,
                             const FrameInput& in = {}) {
    clock.advance(seconds);
    gui.feed(in);
    ImGui::NewFrame();
    const FrameOutcome out = update(app, in, engines);
    ImGui::Render();
    return out;
}

}  // namespace quilm::test
