// The recorder rules, instantiated once for each world. Eviction is an
// ordered removal at index 1, so the start state stays first and the times
// stay increasing; moving a snapshot moves only its list headers.
#include "record/timeline.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

namespace quilm {
namespace {

// The spare's storage, or none when no helper was started.
template <class Snapshot>
std::optional<Snapshot> take_spare(std::future<Snapshot>& spare) {
    if (!spare.valid()) return std::nullopt;
    return spare.get();
}

// Starts making storage for n particles ready; without a thread to run it
// the next recording maps its own pages.
template <class Snapshot>
void start_spare(std::future<Snapshot>& spare, std::size_t n) {
    try {
        spare = std::async(std::launch::async, [n] {
            Snapshot s;
            reserve_snapshot(s, n);
            return s;
        });
    } catch (const std::system_error&) {
        spare = {};
    }
}

}  // namespace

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
    }
    if (n > 1 && n >= max_snapshots && n >= TIMELINE_MIN_HISTORY) {
        Snapshot evicted = std::move(snapshots[1]);
        snapshots.erase(snapshots.begin() + 1);
        refill_snapshot(world, evicted);
        snapshots.push_back(std::move(evicted));
    } else if (std::optional<Snapshot> s = take_spare(spare)) {
        refill_snapshot(world, *s);
        snapshots.push_back(std::move(*s));
    } else {
        snapshots.push_back(world.capture_snapshot());
    }
    last_time = world.time;
    // The next recording appends without evicting: its storage gets ready
    // meanwhile.
    const std::size_t now = snapshots.size();
    if (now < max_snapshots || now < TIMELINE_MIN_HISTORY) start_spare(spare, world.size());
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
