// The recorder rules, instantiated once for each world. Eviction is an
// ordered removal at index 1, so the start state stays first and the times
// stay increasing; moving a snapshot moves only its list headers.
#include "record/timeline.hpp"

#include <algorithm>
#include <iterator>

namespace quilm {

template <class Traits>
void TimelineRecorderT<Traits>::maybe_record(const World& world) {
    if (world.size() == 0) return;

    // A scrub that is followed by recording means the run goes on from the
    // scrubbed moment: the snapshots after it are a future that never was.
    const std::optional<std::size_t> branch = pending_branch;
    pending_branch.reset();
    if (branch && *branch < snapshots.size() && *branch + 1 < snapshots.size()) {
        snapshots.erase(snapshots.begin() + static_cast<std::ptrdiff_t>(*branch + 1),
                        snapshots.end());
    }

    const std::size_t n = snapshots.size();
    if (n > 0) {
        // Written as "not (>=)" so a NaN time never records.
        if (!(world.time - last_time >= INTERVAL_US)) return;
        if (n >= max_snapshots && n >= TIMELINE_MIN_HISTORY) snapshots.erase(snapshots.begin() + 1);
    }
    snapshots.push_back(world.capture_snapshot());
    last_time = world.time;
}

template <class Traits>
void TimelineRecorderT<Traits>::commit_branch(World& world) {
    const std::optional<std::size_t> branch = pending_branch;
    pending_branch.reset();
    if (!branch || *branch >= snapshots.size()) return;
    const std::size_t i = *branch;
    world.restore_snapshot(snapshots[i], true);
    snapshots.erase(snapshots.begin() + static_cast<std::ptrdiff_t>(i + 1), snapshots.end());
    last_time = world.time;
}

template <class Traits>
void TimelineRecorderT<Traits>::reset(const World& world) {
    snapshots.clear();
    pending_branch.reset();
    last_time = TIMELINE_NO_TIME;
    if (world.size() > 0) {
        snapshots.push_back(world.capture_snapshot());
        last_time = world.time;
    }
}

template <class Traits>
std::optional<std::size_t> scrub_timeline(TimelineRecorderT<Traits>& recorder,
                                          typename Traits::World& world, std::ptrdiff_t delta,
                                          bool& paused) {
    const std::size_t len = recorder.snapshots.size();
    if (len == 0) return std::nullopt;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(len - 1);
    const std::ptrdiff_t current =
        recorder.pending_branch ? static_cast<std::ptrdiff_t>(*recorder.pending_branch) : last;
    const std::size_t target =
        static_cast<std::size_t>(std::clamp(current + delta, std::ptrdiff_t{0}, last));
    paused = true;
    world.restore_snapshot(recorder.snapshots[target], false);
    recorder.pending_branch = target;
    return target;
}

template struct TimelineRecorderT<Timeline2DTraits>;
template struct TimelineRecorderT<Timeline3DTraits>;
template std::optional<std::size_t> scrub_timeline(TimelineRecorder&, ContinuumWorld&,
                                                   std::ptrdiff_t, bool&);
template std::optional<std::size_t> scrub_timeline(TimelineRecorder3D&, ContinuumWorld3D&,
                                                   std::ptrdiff_t, bool&);

}  // namespace quilm
