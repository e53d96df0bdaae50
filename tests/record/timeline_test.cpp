// Timeline recorders of both worlds, through one typed suite where their
// rules agree: no recording of an empty world, the first snapshot at once,
// eviction that keeps the start state, snapshots equal to captures however
// their storage was come by, the floor of five under a tiny cap,
// committing a branch with and without one pending, scrubbing and its
// cut-off on the next recording, and the reset. The 2D/3D difference in
// spacing has its own table. Worlds here are a few particles whose clock and
// positions are set by hand, so each snapshot is identified by its time.
#include "record/timeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "sim/materials.hpp"

namespace quilm {
namespace {

// Makes a small world of either dimension and moves it to a given moment:
// the time, the first particle's x (so a restore can be recognised) and one
// telemetry sample stamped with the time.
template <class Recorder>
struct Fixture;

template <>
struct Fixture<TimelineRecorder> {
    static ContinuumWorld world(int n) {
        ContinuumWorld w(0.35f);
        for (int i = 0; i < n; ++i)
            w.push_particle({0.35f * float(i), 0.0f}, {0, 0}, MaterialId{mat::RHA}, 1);
        return w;
    }
};

template <>
struct Fixture<TimelineRecorder3D> {
    static ContinuumWorld3D world(int n) {
        ContinuumWorld3D w(1.0f);
        for (int i = 0; i < n; ++i)
            w.push_particle({float(i), 0.0f, 0.0f}, {0, 0, 0}, MaterialId{mat::RHA}, 1, 293.0f);
        return w;
    }
};

template <class World>
void move_to(World& w, float t) {
    w.time = t;
    if (w.size() > 0) w.pos[0].x = 100.0f + t;
    w.record_telemetry();
}

template <class Recorder>
class Timeline : public ::testing::Test {};
using Recorders = ::testing::Types<TimelineRecorder, TimelineRecorder3D>;
TYPED_TEST_SUITE(Timeline, Recorders);

// Records at times 0, 2, 4, ... (2 us is past both intervals).
template <class Recorder, class World>
void record_moments(Recorder& r, World& w, int count, float first = 0.0f) {
    for (int k = 0; k < count; ++k) {
        move_to(w, first + 2.0f * float(k));
        r.maybe_record(w);
    }
}

template <class Recorder>
std::vector<float> times_of(const Recorder& r) {
    std::vector<float> t;
    for (const auto& s : r.snapshots) t.push_back(s.time);
    return t;
}

// Every list of a snapshot and its scalars, as bytes.
template <class Snap>
std::vector<std::vector<unsigned char>> contents_of(const Snap& s) {
    std::vector<std::vector<unsigned char>> out;
    s.for_each_list([&](const auto& a) {
        const auto* b = reinterpret_cast<const unsigned char*>(a.data());
        out.emplace_back(b, b + a.size() * sizeof(a[0]));
    });
    out.push_back({});
    for (const std::uint64_t v :
         {s.step_count, s.fractured_count, s.melted_count, s.reacted_count, s.telemetry_len})
        out.back().push_back(static_cast<unsigned char>(v));
    out.push_back(std::vector<unsigned char>(sizeof(float) * 2 + sizeof(s.next_body_id)));
    std::memcpy(out.back().data(), &s.time, sizeof(float));
    std::memcpy(out.back().data() + sizeof(float), &s.last_dt, sizeof(float));
    std::memcpy(out.back().data() + 2 * sizeof(float), &s.next_body_id, sizeof(s.next_body_id));
    return out;
}

// A snapshot is made three ways: captured, refilled into storage made ready
// between recordings, or refilled into the one a full history evicts. Worlds
// of 700 particles (lists of whole pages) and 3 take turns, so storage is
// refilled both larger and smaller than it was made for; each snapshot must
// hold what a capture would have at its moment.
TYPED_TEST(Timeline, EverySnapshotHoldsTheCaptureOfItsMoment) {
    TypeParam r;
    r.max_snapshots = 6;
    auto big = Fixture<TypeParam>::world(700);
    auto small = Fixture<TypeParam>::world(3);
    std::vector<std::vector<std::vector<unsigned char>>> expected;
    for (int k = 0; k < 20; ++k) {
        auto& w = (k / 2) % 2 == 0 ? big : small;
        move_to(w, 2.0f * float(k));
        w.step_count = static_cast<std::uint64_t>(k);
        w.vel.back().y = float(k);
        expected.push_back(contents_of(w.capture_snapshot()));
        r.maybe_record(w);
        ASSERT_EQ(r.snapshots.size(), std::min<std::size_t>(k + 1, 6));
        EXPECT_EQ(contents_of(r.snapshots.back()), expected.back()) << "recording " << k;
    }
    // The start state and the newest five, untouched by the refills after them.
    EXPECT_EQ(contents_of(r.snapshots[0]), expected[0]);
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_EQ(contents_of(r.snapshots[i]), expected[14 + i]) << "snapshot " << i;
}

TYPED_TEST(Timeline, CreatedEmptyWithItsCapReserved) {
    TypeParam r;
    EXPECT_TRUE(r.snapshots.empty());
    EXPECT_GE(r.snapshots.capacity(), r.max_snapshots);
    EXPECT_EQ(r.last_time, -10.0f);
    EXPECT_FALSE(r.pending_branch.has_value());
}

TYPED_TEST(Timeline, EmptyWorldIsNeverRecordedAndKeepsThePendingBranch) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(0);
    r.pending_branch = 3;
    for (int k = 0; k < 50; ++k) {
        w.time = float(k) * 10.0f;
        r.maybe_record(w);
    }
    EXPECT_TRUE(r.snapshots.empty());
    EXPECT_EQ(r.last_time, -10.0f);
    EXPECT_EQ(r.pending_branch, std::optional<std::size_t>(3));
}

TYPED_TEST(Timeline, FirstCallRecordsWhateverLastTimeHolds) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    r.last_time = 50.0f;  // later than the world: the time test must not apply
    r.maybe_record(w);
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0].time, 0.0f);
    EXPECT_EQ(r.last_time, 0.0f);
}

TYPED_TEST(Timeline, NotANumberTimeDoesNotRecord) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    r.maybe_record(w);
    w.time = std::numeric_limits<float>::quiet_NaN();
    r.maybe_record(w);
    EXPECT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.last_time, 0.0f);
}

TYPED_TEST(Timeline, EvictionAtTheCapKeepsTheStartState) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    const int cap = static_cast<int>(r.max_snapshots);
    record_moments(r, w, cap);
    ASSERT_EQ(r.snapshots.size(), r.max_snapshots);
    const auto* storage = r.snapshots.data();

    // One more: index 1 (time 2) goes, index 0 stays, the length holds.
    move_to(w, 2.0f * float(cap));
    r.maybe_record(w);
    ASSERT_EQ(r.snapshots.size(), r.max_snapshots);
    EXPECT_EQ(r.snapshots[0].time, 0.0f);
    EXPECT_EQ(r.snapshots[1].time, 4.0f);
    EXPECT_EQ(r.snapshots.back().time, 2.0f * float(cap));

    // Many more: still the start state, then the newest cap - 1 moments in order.
    record_moments(r, w, 3 * cap, 2.0f * float(cap + 1));
    const std::vector<float> t = times_of(r);
    ASSERT_EQ(t.size(), r.max_snapshots);
    EXPECT_EQ(t[0], 0.0f);
    const float newest = 2.0f * float(4 * cap);
    for (std::size_t k = 1; k < t.size(); ++k)
        EXPECT_EQ(t[k], newest - 2.0f * float(t.size() - 1 - k)) << k;
    EXPECT_EQ(r.snapshots.data(), storage) << "recording at the cap reallocated the history";
}

TYPED_TEST(Timeline, TinyCapStillGrowsToFive) {
    TypeParam r;
    r.max_snapshots = 3;
    auto w = Fixture<TypeParam>::world(2);
    record_moments(r, w, 5);
    EXPECT_EQ(r.snapshots.size(), 5u);
    record_moments(r, w, 4, 10.0f);
    EXPECT_EQ(times_of(r), (std::vector<float>{0.0f, 10.0f, 12.0f, 14.0f, 16.0f}));
}

TYPED_TEST(Timeline, CommitWithoutPendingBranchChangesNothing) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 4);
    move_to(w, 7.0f);  // the live world moved on but was not recorded
    const std::uint64_t revision = w.revision;
    r.commit_branch(w);
    EXPECT_EQ(r.snapshots.size(), 4u);
    EXPECT_EQ(r.last_time, 6.0f);
    EXPECT_EQ(w.time, 7.0f);
    EXPECT_EQ(w.pos[0].x, 107.0f);
    EXPECT_EQ(w.revision, revision);
}

TYPED_TEST(Timeline, CommitOfAnOutOfRangeBranchIsIgnoredAndConsumed) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 3);
    r.pending_branch = 3;
    r.commit_branch(w);
    EXPECT_FALSE(r.pending_branch.has_value());
    EXPECT_EQ(r.snapshots.size(), 3u);
    EXPECT_EQ(w.time, 4.0f);
}

TYPED_TEST(Timeline, CommitOfTheNewestKeepsEveryEntry) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 4);
    move_to(w, 7.0f);
    r.pending_branch = 3;
    r.commit_branch(w);
    EXPECT_FALSE(r.pending_branch.has_value());
    EXPECT_EQ(r.snapshots.size(), 4u);
    EXPECT_EQ(w.time, 6.0f);
    EXPECT_EQ(w.pos[0].x, 106.0f);
    EXPECT_EQ(r.last_time, 6.0f);
}

TYPED_TEST(Timeline, CommitOfAnEarlierMomentCutsTheFutureAndItsTelemetry) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 6);  // 0 .. 10, one telemetry sample at each
    ASSERT_EQ(w.telemetry.size(), 6u);
    r.pending_branch = 2;
    r.commit_branch(w);
    EXPECT_EQ(times_of(r), (std::vector<float>{0.0f, 2.0f, 4.0f}));
    EXPECT_EQ(w.time, 4.0f);
    EXPECT_EQ(w.pos[0].x, 104.0f);
    EXPECT_EQ(r.last_time, 4.0f);
    ASSERT_EQ(w.telemetry.size(), 3u);
    EXPECT_EQ(w.telemetry.back().time_us, 4.0f);
    EXPECT_TRUE(w.gpu_dirty);
}

TYPED_TEST(Timeline, ScrubClampsRestoresWithoutCuttingAndPauses) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 6);
    bool paused = false;
    // From the newest (index 5) two back.
    EXPECT_EQ(scrub_timeline(r, w, -2, paused), std::optional<std::size_t>(3));
    EXPECT_TRUE(paused);
    EXPECT_EQ(w.time, 6.0f);
    EXPECT_EQ(w.pos[0].x, 106.0f);
    EXPECT_EQ(w.telemetry.size(), 6u) << "a scrub keeps the telemetry for scrubbing forward";
    EXPECT_EQ(r.snapshots.size(), 6u);
    // From the pending index, clamped at both ends.
    EXPECT_EQ(scrub_timeline(r, w, -100, paused), std::optional<std::size_t>(0));
    EXPECT_EQ(w.time, 0.0f);
    EXPECT_EQ(scrub_timeline(r, w, 100, paused), std::optional<std::size_t>(5));
    EXPECT_EQ(w.time, 10.0f);
    EXPECT_EQ(r.pending_branch, std::optional<std::size_t>(5));

    TypeParam empty;
    paused = false;
    EXPECT_FALSE(scrub_timeline(empty, w, -1, paused).has_value());
    EXPECT_FALSE(paused);
    EXPECT_FALSE(empty.pending_branch.has_value());
}

TYPED_TEST(Timeline, RecordingAfterAScrubBranchesFromTheScrubbedMoment) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 6);  // newest at 10
    bool paused = false;
    ASSERT_EQ(scrub_timeline(r, w, -3, paused), std::optional<std::size_t>(2));

    // The world still shows 4 us: the later snapshots go, nothing is added
    // (last_time still says 10, the branch cut does not touch it).
    r.maybe_record(w);
    EXPECT_FALSE(r.pending_branch.has_value());
    EXPECT_EQ(times_of(r), (std::vector<float>{0.0f, 2.0f, 4.0f}));
    EXPECT_EQ(r.last_time, 10.0f);

    // Stepping on from the branch records once past the old newest moment.
    move_to(w, 10.5f);
    r.maybe_record(w);
    EXPECT_EQ(r.snapshots.size(), 3u);
    move_to(w, 10.0f + TypeParam::INTERVAL_US);
    r.maybe_record(w);
    EXPECT_EQ(times_of(r), (std::vector<float>{0.0f, 2.0f, 4.0f, 10.0f + TypeParam::INTERVAL_US}));
}

TYPED_TEST(Timeline, ResetStartsFromTheNewWorld) {
    TypeParam r;
    auto w = Fixture<TypeParam>::world(3);
    record_moments(r, w, 5);
    r.pending_branch = 1;
    move_to(w, 0.5f);
    r.reset(w);
    EXPECT_EQ(times_of(r), std::vector<float>{0.5f});
    EXPECT_EQ(r.last_time, 0.5f);
    EXPECT_FALSE(r.pending_branch.has_value());

    auto empty = Fixture<TypeParam>::world(0);
    r.pending_branch = 0;
    r.reset(empty);
    EXPECT_TRUE(r.snapshots.empty());
    EXPECT_EQ(r.last_time, -10.0f);
    EXPECT_FALSE(r.pending_branch.has_value());
}

// The recording interval is the one rule the two recorders do not share.
TEST(TimelineInterval, TwoDimensionsRecordAtTheirOwnSpacing) {
    struct Case {
        float after_us;
        bool records_2d;
        bool records_3d;
    };
    const Case cases[] = {
        {0.84f, false, false}, {0.85f, true, false}, {1.0f, true, false},
        {1.09f, true, false},  {1.1f, true, true},   {-3.0f, false, false},
    };
    for (const Case& c : cases) {
        TimelineRecorder r2;
        TimelineRecorder3D r3;
        auto w2 = Fixture<TimelineRecorder>::world(2);
        auto w3 = Fixture<TimelineRecorder3D>::world(2);
        move_to(w2, 0.0f);
        move_to(w3, 0.0f);
        r2.maybe_record(w2);
        r3.maybe_record(w3);
        move_to(w2, c.after_us);
        move_to(w3, c.after_us);
        r2.maybe_record(w2);
        r3.maybe_record(w3);
        EXPECT_EQ(r2.snapshots.size(), c.records_2d ? 2u : 1u) << c.after_us;
        EXPECT_EQ(r3.snapshots.size(), c.records_3d ? 2u : 1u) << c.after_us;
    }
}

}  // namespace
}  // namespace quilm
