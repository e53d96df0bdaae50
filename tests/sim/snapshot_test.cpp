// Snapshots of both worlds: exact captures of lists of any size,
// bit-identical round trips through step-like
// edits, resizing of the lists a snapshot does not carry, the telemetry cut
// of a truncating restore (the basic cases, and the cut by time once the
// 480-sample cap has shifted the history), and what a restore leaves alone.
#include "sim/snapshot.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/telemetry.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// One list as raw bytes, with its element size so a type mix-up shows.
struct ListBytes {
    std::size_t elem = 0;
    std::vector<unsigned char> bytes;
    bool operator==(const ListBytes&) const = default;
};

template <class T>
ListBytes bytes_of(const std::vector<T>& v) {
    ListBytes b{sizeof(T), std::vector<unsigned char>(v.size() * sizeof(T))};
    if (!v.empty()) std::memcpy(b.bytes.data(), v.data(), b.bytes.size());
    return b;
}

// The 25 lists a snapshot carries, read from a world: its 26 per-particle
// arrays in layout order without grav_acc (the fourth).
template <class World>
std::vector<ListBytes> world_lists(World& w) {
    std::vector<ListBytes> out;
    int k = 0;
    w.for_each_particle_array([&](const auto& a) {
        if (k++ != 3) out.push_back(bytes_of(a));
    });
    return out;
}

template <class Snap>
std::vector<ListBytes> snapshot_lists(const Snap& s) {
    std::vector<ListBytes> out;
    s.for_each_list([&](const auto& a) { out.push_back(bytes_of(a)); });
    return out;
}

// What differs between the two worlds in these tests.
template <class World>
struct Kind;

template <>
struct Kind<ContinuumWorld> {
    using Vec = glm::vec2;
    using Snap = WorldSnapshot;
    static Vec vec(float a, float b, float) { return {a, b}; }
    static void push(ContinuumWorld& w, float x, std::uint8_t m, std::uint16_t body) {
        w.push_particle({x, 0.5f * x}, {0.01f * x, -0.02f}, MaterialId{m}, body);
    }
};

template <>
struct Kind<ContinuumWorld3D> {
    using Vec = glm::vec3;
    using Snap = WorldSnapshot3D;
    static Vec vec(float a, float b, float c) { return {a, b, c}; }
    static void push(ContinuumWorld3D& w, float x, std::uint8_t m, std::uint16_t body) {
        w.push_particle({x, 0.5f * x, -x}, {0.01f * x, -0.02f, 0.03f}, MaterialId{m}, body, 293.0f);
    }
};

// Distinct values in every per-particle array, offset by `salt`, with valid
// materials and status codes. Includes -0.0 and a subnormal so only a bit
// copy round-trips.
template <class World>
void fill_distinct(World& w, float salt) {
    using K = Kind<World>;
    int k = 0;
    w.for_each_particle_array([&](auto& a) {
        using T = typename std::decay_t<decltype(a)>::value_type;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const float f = salt + 0.37f * float(k) + 0.0013f * float(i);
            if constexpr (std::is_same_v<T, float>) {
                a[i] = f;
            } else if constexpr (std::is_same_v<T, typename K::Vec>) {
                a[i] = K::vec(f, -f, 2.0f * f);
            } else {
                a[i] = static_cast<T>(static_cast<unsigned>(salt * 7.0f) + 31u * k + 3u * i);
            }
        }
        ++k;
    });
    for (std::size_t i = 0; i < w.size(); ++i) {
        w.material[i] = static_cast<std::uint8_t>((i + static_cast<unsigned>(salt)) % 34);
        w.status[i] = static_cast<std::uint8_t>(i % 4);
    }
    if (w.size() > 1) {
        w.s_xy[0] = -0.0f;
        w.energy[1] = 1e-40f;
    }
}

template <class World>
World make_world(int n) {
    World w(1.0f);
    for (int i = 0; i < n; ++i) {
        Kind<World>::push(w, float(i), static_cast<std::uint8_t>(i % 34),
                          static_cast<std::uint16_t>(1 + i / 10));
    }
    return w;
}

// One step of a driver as far as these tests need it: the clock, the
// counters and the telemetry cadence.
template <class World>
void advance(World& w, float dt) {
    w.time += dt;
    ++w.step_count;
    ++w.revision;
    record_telemetry_on_cadence(w);
}

// Edits of the kind a run makes between capture and restore: every value
// changes, the clocks and counters move on, particles come and go, the
// scratch lists and grid fill, telemetry grows.
template <class World>
void run_on(World& w, float salt) {
    fill_distinct(w, salt);
    for (int i = 0; i < 3; ++i) {
        Kind<World>::push(w, 100.0f + float(i), 3, w.alloc_body_id());
    }
    std::vector<std::uint8_t> keep(w.size(), 1);
    keep[0] = keep[5] = keep[6] = keep[w.size() - 2] = 0;
    w.remove_particles(keep);
    fill_distinct(w, salt + 1.0f);
    w.step_out.resize(w.size());
    for (auto& o : w.step_out) o.contact_load = salt;
    w.rebuild_spatial_grid();
    for (int i = 0; i < 7; ++i) advance(w, 0.3f);
    w.last_dt = 0.011f;
    w.fractured_count += 5;
    w.melted_count += 4;
    w.reacted_count += 3;
}

template <class World>
void check_round_trip() {
    World w = make_world<World>(40);
    fill_distinct(w, 1.0f);
    w.step_count = 7;
    w.time = 3.25f;
    w.last_dt = 0.03f;
    w.fractured_count = 3;
    w.melted_count = 2;
    w.reacted_count = 1;
    w.next_body_id = 9;
    for (int i = 0; i < 4; ++i) w.record_telemetry();
    const std::vector<ListBytes> at_capture = world_lists(w);
    const std::uint64_t rev_at_capture = w.revision;

    const auto snap = w.capture_snapshot();
    // Capture copies every list and the eight scalars, and changes nothing.
    EXPECT_EQ(snapshot_lists(snap).size(), 25u);
    EXPECT_EQ(snapshot_lists(snap), at_capture);
    EXPECT_EQ(world_lists(w), at_capture);
    EXPECT_EQ(w.revision, rev_at_capture);
    EXPECT_EQ(snap.step_count, 7u);
    EXPECT_EQ(snap.fractured_count, 3u);
    EXPECT_EQ(snap.melted_count, 2u);
    EXPECT_EQ(snap.reacted_count, 1u);
    EXPECT_EQ(snap.telemetry_len, 4u);
    EXPECT_EQ(snap.time, 3.25f);
    EXPECT_EQ(snap.last_dt, 0.03f);
    EXPECT_EQ(snap.next_body_id, 9);
    const auto snap_copy = snap;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("restore round " + std::to_string(round));
        run_on(w, 5.0f + float(round));
        ASSERT_NE(world_lists(w), at_capture);
        w.gpu_dirty = false;
        const std::uint64_t rev = w.revision;
        w.restore_snapshot(snap, true);

        EXPECT_EQ(world_lists(w), at_capture);
        EXPECT_EQ(w.step_count, 7u);
        EXPECT_EQ(w.time, 3.25f);
        EXPECT_EQ(w.last_dt, 0.03f);
        EXPECT_EQ(w.fractured_count, 3u);
        EXPECT_EQ(w.melted_count, 2u);
        EXPECT_EQ(w.reacted_count, 1u);
        EXPECT_EQ(w.next_body_id, 9);
        EXPECT_EQ(w.revision, rev + 1);
        EXPECT_TRUE(w.gpu_dirty);
        EXPECT_EQ(w.grav_acc.size(), 40u);
        EXPECT_EQ(w.step_out.size(), 40u);
        EXPECT_EQ(w.grid_next.size(), 40u);
        EXPECT_EQ(w.telemetry.size(), 4u);  // the samples of the run are gone
        // The snapshot is not consumed.
        EXPECT_EQ(snapshot_lists(snap), snapshot_lists(snap_copy));
    }
}

TEST(Snapshot2D, RoundTripIsBitIdentical) {
    check_round_trip<ContinuumWorld>();
}
TEST(Snapshot3D, RoundTripIsBitIdentical) {
    check_round_trip<ContinuumWorld3D>();
}

// Capture maps its lists' pages on the pool before it copies: whatever the
// lists' sizes (none, inside one page, many whole pages and a ragged end),
// every byte is the world's.
template <class World>
void check_capture_of_sizes() {
    for (const int n : {0, 1, 700, 4099}) {
        SCOPED_TRACE("particles " + std::to_string(n));
        World w = make_world<World>(n);
        fill_distinct(w, 2.0f);
        const auto snap = w.capture_snapshot();
        EXPECT_EQ(snap.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(snapshot_lists(snap), world_lists(w));
    }
}

TEST(Snapshot2D, CaptureIsExactForListsOfAnySize) {
    check_capture_of_sizes<ContinuumWorld>();
}
TEST(Snapshot3D, CaptureIsExactForListsOfAnySize) {
    check_capture_of_sizes<ContinuumWorld3D>();
}

TEST(Snapshot2D, SnapshotSharesNothingWithItsWorld) {
    auto w = make_world<ContinuumWorld>(5);
    const WorldSnapshot snap = w.capture_snapshot();
    w.pos[0].x = 42.0f;
    w.spin[4] = 1.0f;
    EXPECT_EQ(snap.pos[0].x, 0.0f);
    EXPECT_EQ(snap.spin[4], 0.0f);
    EXPECT_NE(snap.pos.data(), w.pos.data());
}

template <class World>
void check_shrink_and_grow() {
    using Vec = typename Kind<World>::Vec;
    World w = make_world<World>(6);
    const auto small = w.capture_snapshot();
    for (int i = 0; i < 4; ++i) Kind<World>::push(w, 50.0f + float(i), 1, 2);
    const auto large = w.capture_snapshot();

    // A world of 10 restored to 6: every list and the scratch lists shrink;
    // storage is reused, not replaced.
    fill_distinct(w, 2.0f);
    w.step_out.resize(10);
    w.grid_next.assign(10, 7u);
    const Vec* pos_storage = w.pos.data();
    const std::vector<Vec> grav_before = w.grav_acc;
    w.restore_snapshot(small, false);
    EXPECT_EQ(w.pos.data(), pos_storage);
    std::size_t lengths_ok = 0;
    w.for_each_particle_array([&](const auto& a) { lengths_ok += a.size() == 6; });
    EXPECT_EQ(lengths_ok, 26u);
    EXPECT_EQ(w.step_out.size(), 6u);
    EXPECT_EQ(w.grid_next.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(w.grav_acc[i], grav_before[i]) << i;  // kept, not recomputed
        EXPECT_EQ(w.grid_next[i], 7u) << i;
    }
    EXPECT_EQ(world_lists(w), snapshot_lists(small));

    // Back to 10: added grav_acc and step_out entries are zero, added grid
    // links empty; the kept ones are unchanged; the heads are not touched.
    w.step_out[2].contact_load = 9.0f;
    w.grid_heads[17] = 3;
    w.restore_snapshot(large, false);
    EXPECT_EQ(w.size(), 10u);
    EXPECT_EQ(w.grav_acc.size(), 10u);
    EXPECT_EQ(w.step_out.size(), 10u);
    EXPECT_EQ(w.grid_next.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        if (i < 6) {
            EXPECT_EQ(w.grav_acc[i], grav_before[i]) << i;
            EXPECT_EQ(w.grid_next[i], 7u) << i;
        } else {
            EXPECT_EQ(w.grav_acc[i], Vec(0.0f)) << i;
            EXPECT_EQ(w.grid_next[i], NO_INDEX) << i;
            EXPECT_EQ(w.step_out[i].contact_load, 0.0f) << i;
            EXPECT_EQ(w.step_out[i].neighbor_count, 0) << i;
            EXPECT_EQ(w.step_out[i].velocity_gradient[0], 0.0f) << i;
        }
    }
    EXPECT_EQ(w.step_out[2].contact_load, 9.0f);
    EXPECT_EQ(w.grid_heads[17], 3u);
    EXPECT_EQ(w.grid_heads.size(), GRID_BUCKETS);
    EXPECT_EQ(world_lists(w), snapshot_lists(large));

    // An empty snapshot empties the world.
    World empty(1.0f);
    w.restore_snapshot(empty.capture_snapshot(), false);
    EXPECT_EQ(w.size(), 0u);
    EXPECT_TRUE(w.grav_acc.empty());
    EXPECT_TRUE(w.step_out.empty());
    EXPECT_TRUE(w.grid_next.empty());
}

TEST(Snapshot2D, RestoreShrinksAndGrowsTheScratchLists) {
    check_shrink_and_grow<ContinuumWorld>();
}
TEST(Snapshot3D, RestoreShrinksAndGrowsTheScratchLists) {
    check_shrink_and_grow<ContinuumWorld3D>();
}

template <class World>
void check_settings_kept() {
    World w = make_world<World>(3);
    const auto snap = w.capture_snapshot();
    const std::uint64_t id = w.world_id;
    w.self_gravity_g = 3e-4f;
    w.self_gravity_on = true;
    w.uniform_gravity = 0.001f;
    w.last_telemetry_time = 12.5f;
    w.grid_mask = 0xFF;
    const float dx = w.dx, h = w.smoothing_length, r = w.support_radius, c = w.cell_size;
    w.restore_snapshot(snap, true);
    EXPECT_EQ(w.world_id, id);
    EXPECT_EQ(w.self_gravity_g, 3e-4f);
    EXPECT_TRUE(w.self_gravity_on);
    EXPECT_EQ(w.uniform_gravity, 0.001f);
    EXPECT_EQ(w.last_telemetry_time, 12.5f);  // no sample was dropped
    EXPECT_EQ(w.grid_mask, 0xFFu);
    EXPECT_EQ(w.dx, dx);
    EXPECT_EQ(w.smoothing_length, h);
    EXPECT_EQ(w.support_radius, r);
    EXPECT_EQ(w.cell_size, c);
}

TEST(Snapshot2D, RestoreKeepsSettingsAndIdentity) {
    check_settings_kept<ContinuumWorld>();
}
TEST(Snapshot3D, RestoreKeepsSettingsAndIdentity) {
    check_settings_kept<ContinuumWorld3D>();
}

// ---- Telemetry cut of a restore ----------------------------------------

// Steps of dt = 0.5 from a fresh world sample on every step, so sample k
// (1-based) is taken at time 0.5 k, exactly.
constexpr float DT = 0.5f;
constexpr float t_of(int k) {
    return DT * float(k);
}

struct TruncateCase {
    const char* name;
    int before;            // samples taken before the capture
    int after;             // samples taken after it, on the abandoned branch
    bool truncate;         // truncate_telemetry of the restore
    int want_len;          // history length after the restore
    int want_first;        // 1-based number of the first sample left (0: none)
    float want_last_time;  // last_telemetry_time after the restore
};

const TruncateCase TRUNCATE_CASES[] = {
    // Below the cap the cut by time gives the cut by count.
    {"30 samples, snapshot at 12", 12, 18, true, 12, 1, t_of(12)},
    {"snapshot before any sample", 0, 30, true, 0, 0, NO_TELEMETRY_TIME},
    {"snapshot at 30, nothing after", 30, 0, true, 30, 1, t_of(30)},
    {"no truncation although time went back", 12, 18, false, 30, 1, t_of(30)},
    // The cap dropped samples after the capture: the count (400) would keep
    // samples 121..520, 120 of them from the abandoned branch.
    {"cap reached after the capture", 400, 200, true, 280, 121, t_of(400)},
    // The cap was reached before the capture: the count (480) would cut
    // nothing and leave last_telemetry_time at 275 us, stalling sampling.
    {"cap reached before the capture", 500, 50, true, 430, 71, t_of(500)},
    // Every sample of the snapshot's past was pushed out by the cap: the
    // count (100) would keep samples 221..320, all from the abandoned branch.
    {"cap pushed out the whole past", 100, 600, true, 0, 0, NO_TELEMETRY_TIME},
    {"no truncation at the cap", 500, 50, false, 480, 71, t_of(550)},
};

template <class World>
void check_truncate_cases() {
    for (const TruncateCase& c : TRUNCATE_CASES) {
        SCOPED_TRACE(c.name);
        World w = make_world<World>(4);
        for (int k = 0; k < c.before; ++k) advance(w, DT);
        const auto snap = w.capture_snapshot();
        EXPECT_EQ(snap.telemetry_len, std::min<std::size_t>(c.before, TELEMETRY_CAPACITY));
        EXPECT_EQ(snap.time, t_of(c.before));
        for (int k = 0; k < c.after; ++k) advance(w, DT);
        EXPECT_EQ(w.telemetry.size(),
                  std::min<std::size_t>(c.before + c.after, TELEMETRY_CAPACITY));

        w.restore_snapshot(snap, c.truncate);
        EXPECT_EQ(w.time, snap.time);
        EXPECT_EQ(w.telemetry.size(), std::size_t(c.want_len));
        EXPECT_EQ(w.last_telemetry_time, c.want_last_time);
        if (c.want_len > 0 && w.telemetry.size() == std::size_t(c.want_len)) {
            EXPECT_EQ(w.telemetry.front().time_us, t_of(c.want_first));
            EXPECT_EQ(w.telemetry.back().time_us, t_of(c.want_first + c.want_len - 1));
        }
    }
}

TEST(Snapshot2D, TruncateTelemetryTable) {
    check_truncate_cases<ContinuumWorld>();
}
TEST(Snapshot3D, TruncateTelemetryTable) {
    check_truncate_cases<ContinuumWorld3D>();
}

// The fault mended: at the cap, a truncating restore by sample count kept
// the abandoned future and sampling stalled until the clock caught up with
// it. By time, the history ends at the snapshot and the next step samples.
template <class World>
void check_sampling_resumes_at_the_cap() {
    World w = make_world<World>(4);
    for (int k = 0; k < 500; ++k) advance(w, DT);
    const auto snap = w.capture_snapshot();  // t = 250, history full
    for (int k = 0; k < 50; ++k) advance(w, DT);
    ASSERT_EQ(w.last_telemetry_time, 275.0f);

    w.restore_snapshot(snap, true);
    ASSERT_EQ(w.telemetry.size(), 430u);
    EXPECT_EQ(w.last_telemetry_time, 250.0f);
    for (const TelemetrySample& s : w.telemetry) EXPECT_LE(s.time_us, w.time);

    // The re-run of the same 50 steps samples on every step, in order, and
    // the history again ends where the clock is.
    for (int k = 0; k < 50; ++k) {
        const std::size_t len = w.telemetry.size();
        advance(w, DT);
        ASSERT_EQ(w.telemetry.size(), std::min<std::size_t>(len + 1, TELEMETRY_CAPACITY)) << k;
        ASSERT_EQ(w.telemetry.back().time_us, w.time) << k;
    }
    for (std::size_t i = 1; i < w.telemetry.size(); ++i) {
        EXPECT_LT(w.telemetry[i - 1].time_us, w.telemetry[i].time_us) << i;
    }
    EXPECT_EQ(w.telemetry.front().time_us, t_of(71));
}

TEST(Snapshot2D, SamplingResumesAfterARestoreAtTheCap) {
    check_sampling_resumes_at_the_cap<ContinuumWorld>();
}
TEST(Snapshot3D, SamplingResumesAfterARestoreAtTheCap) {
    check_sampling_resumes_at_the_cap<ContinuumWorld3D>();
}

TEST(Snapshot2D, RestoringALaterSnapshotAfterRewindingKeepsTheHistory) {
    // A snapshot whose telemetry_len (30) is at least the history length
    // (12 after a rewind) changes nothing about the telemetry.
    auto w = make_world<ContinuumWorld>(2);
    for (int k = 0; k < 12; ++k) advance(w, DT);
    const WorldSnapshot early = w.capture_snapshot();
    for (int k = 0; k < 18; ++k) advance(w, DT);
    const WorldSnapshot late = w.capture_snapshot();
    ASSERT_EQ(late.telemetry_len, 30u);
    w.restore_snapshot(early, true);
    ASSERT_EQ(w.telemetry.size(), 12u);
    w.restore_snapshot(late, true);
    EXPECT_EQ(w.telemetry.size(), 12u);
    EXPECT_EQ(w.last_telemetry_time, t_of(12));
    EXPECT_EQ(w.time, t_of(30));
}

TEST(Snapshot2D, BuiltWorldSampleAtTimeZeroSurvives) {
    // A scene builder records one sample at time 0 and leaves
    // last_telemetry_time at -10; a staging snapshot is taken at time 0.
    auto w = make_world<ContinuumWorld>(3);
    w.record_telemetry();
    const WorldSnapshot staging = w.capture_snapshot();
    for (int k = 0; k < 8; ++k) advance(w, 0.1f);
    ASSERT_EQ(w.telemetry.size(), 3u);  // 0, 0.1 and about 0.6
    w.restore_snapshot(staging, true);
    ASSERT_EQ(w.telemetry.size(), 1u);
    EXPECT_EQ(w.telemetry[0].time_us, 0.0f);
    EXPECT_EQ(w.last_telemetry_time, 0.0f);

    // Nothing to drop: last_telemetry_time stays where it is.
    auto fresh = make_world<ContinuumWorld>(3);
    fresh.record_telemetry();
    fresh.restore_snapshot(fresh.capture_snapshot(), true);
    EXPECT_EQ(fresh.telemetry.size(), 1u);
    EXPECT_EQ(fresh.last_telemetry_time, NO_TELEMETRY_TIME);
}

TEST(Telemetry, DropAfterRemovesLaterSamplesWhereverTheySit) {
    // After a restore without truncation and more steps the history is no
    // longer in time order; every sample later than the cut goes.
    std::vector<TelemetrySample> h;
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 2.5f, 3.0f, 3.5f}) {
        TelemetrySample s;
        s.time_us = t;
        h.push_back(s);
    }
    float last = 3.5f;
    EXPECT_EQ(drop_telemetry_after(h, last, 3.0f), 3u);
    std::vector<float> times;
    for (const auto& s : h) times.push_back(s.time_us);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 2.5f, 3.0f}));
    EXPECT_EQ(last, 3.0f);

    // Samples at exactly the cut belong to the snapshot's moment and stay.
    EXPECT_EQ(drop_telemetry_after(h, last, 3.0f), 0u);
    last = 99.0f;
    EXPECT_EQ(drop_telemetry_after(h, last, 3.0f), 0u);
    EXPECT_EQ(last, 99.0f);  // nothing dropped, nothing changed
    EXPECT_EQ(drop_telemetry_after(h, last, -1.0f), 6u);
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(last, NO_TELEMETRY_TIME);
}

TEST(Snapshot2D, UnequalListsEndTheProgram) {
    auto w = make_world<ContinuumWorld>(3);
    WorldSnapshot snap = w.capture_snapshot();
    snap.spin.pop_back();
    EXPECT_DEATH(w.restore_snapshot(snap, false), "snapshot lists");
    w.seed.pop_back();
    EXPECT_DEATH(w.capture_snapshot(), "snapshot lists");
}

TEST(Snapshot3D, UnequalListsEndTheProgram) {
    auto w = make_world<ContinuumWorld3D>(3);
    WorldSnapshot3D snap = w.capture_snapshot();
    snap.s_yz.push_back(0.0f);
    EXPECT_DEATH(w.restore_snapshot(snap, false), "snapshot lists");
}

}  // namespace
}  // namespace quilm
