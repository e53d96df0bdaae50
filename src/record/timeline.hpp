// The scrubbable history of a live world: whole-world snapshots, oldest
// first, with the start of the run pinned at index 0 and a sliding window of
// the most recent moments behind it. The 2D and 3D recorders follow the same
// rules and differ only in world type, snapshot type, cap and spacing, so
// they are one template over a small traits record. A recorder only appends
// and evicts; scrubbing is the application's write of `pending_branch`
// (scrub_timeline below does it in one place), and the next commit_branch or
// maybe_record turns the scrubbed moment into the present.
#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "sim/snapshot.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

struct Timeline2DTraits {
    using World = ContinuumWorld;
    using Snapshot = WorldSnapshot;
    static constexpr std::size_t MAX_SNAPSHOTS = 96;
    static constexpr float INTERVAL_US = 0.85f;
};

struct Timeline3DTraits {
    using World = ContinuumWorld3D;
    using Snapshot = WorldSnapshot3D;
    static constexpr std::size_t MAX_SNAPSHOTS = 64;
    static constexpr float INTERVAL_US = 1.1f;
};

// Below this many snapshots nothing is evicted, whatever the cap says, so a
// tiny cap still leaves the start state and a few moments to scrub.
inline constexpr std::size_t TIMELINE_MIN_HISTORY = 5;

// "Nothing recorded yet" for last_time.
inline constexpr float TIMELINE_NO_TIME = -10.0f;

template <class Traits>
struct TimelineRecorderT {
    using World = typename Traits::World;
    using Snapshot = typename Traits::Snapshot;
    static constexpr float INTERVAL_US = Traits::INTERVAL_US;

    std::optional<std::size_t> pending_branch;
    std::vector<Snapshot> snapshots;
    std::size_t max_snapshots = Traits::MAX_SNAPSHOTS;
    float last_time = TIMELINE_NO_TIME;
    // Storage for the next snapshot while the history grows, made ready on
    // a helper thread between recordings (see maybe_record).
    std::future<Snapshot> spare;

    // Room for the whole history is taken now so recording never grows it.
    TimelineRecorderT() { snapshots.reserve(max_snapshots); }

    std::size_t size() const { return snapshots.size(); }

    // Called after every batch of live steps. Cuts a pending branch away,
    // then appends a snapshot when the world has particles and has moved on
    // by the interval (the first snapshot is taken at once). Until the
    // history is full every snapshot needs new memory, whose first writes
    // trap into the system page by page, far dearer than the copy; so the
    // storage of the next one is made ready on a helper thread while the
    // world steps on, and a full history refills the snapshot it evicts.
    void maybe_record(const World& world);

    // Makes a scrubbed moment the present: restores it with the telemetry
    // cut back, drops the later snapshots. Without a valid pending branch it
    // changes nothing.
    void commit_branch(World& world);

    // Empties the history and, when the world has particles, records it as
    // the new start state.
    void reset(const World& world);
};

using TimelineRecorder = TimelineRecorderT<Timeline2DTraits>;

// An empty world with the live world's spacing and gravity settings: the
// scratch world its snapshots are restored into to bake, replay or export
// them without touching the live one.
template <class World>
std::unique_ptr<World> scratch_world_like(const World& live) {
    auto w = std::make_unique<World>(live.dx);
    w->self_gravity_on = live.self_gravity_on;
    w->self_gravity_g = live.self_gravity_g;
    w->uniform_gravity = live.uniform_gravity;
    return w;
}
using TimelineRecorder3D = TimelineRecorderT<Timeline3DTraits>;

// One scrub step of `delta` snapshots from the current position (the
// pending branch, else the newest): restores that snapshot without cutting
// the telemetry, pauses the run and leaves the index pending. Returns the
// index shown, or nothing (and changes nothing) when the history is empty.
template <class Traits>
std::optional<std::size_t> scrub_timeline(TimelineRecorderT<Traits>& recorder,
                                          typename Traits::World& world, std::ptrdiff_t delta,
                                          bool& paused);

extern template struct TimelineRecorderT<Timeline2DTraits>;
extern template struct TimelineRecorderT<Timeline3DTraits>;
extern template std::optional<std::size_t> scrub_timeline(TimelineRecorder&, ContinuumWorld&,
                                                          std::ptrdiff_t, bool&);
extern template std::optional<std::size_t> scrub_timeline(TimelineRecorder3D&, ContinuumWorld3D&,
                                                          std::ptrdiff_t, bool&);

}  // namespace quilm
