// Capture and restore of both worlds. Both are straight copies
// list by list; restore refills the world's existing storage and then puts
// the scratch lists that a snapshot does not carry back in size. A capture
// can also refill a snapshot kept for the purpose, and storage for one can
// be made ready ahead, so a recorder need not wait for new memory.
#include "sim/snapshot.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/pool.hpp"

#include "common/invariant.hpp"
#include "sim/telemetry.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {
namespace {

// f(world list, snapshot list) for each of the 25 lists a 2D snapshot holds.
template <class W, class S, class F>
void zip_lists_2d(W& w, S& s, F&& f) {
    f(w.pos, s.pos), f(w.vel, s.vel), f(w.acc, s.acc), f(w.xsph, s.xsph), f(w.mass, s.mass),
        f(w.rho_ref, s.rho_ref), f(w.rho, s.rho), f(w.s_xx, s.s_xx), f(w.s_yy, s.s_yy),
        f(w.s_xy, s.s_xy), f(w.pressure, s.pressure), f(w.net_pressure, s.net_pressure),
        f(w.energy, s.energy), f(w.temperature, s.temperature),
        f(w.plastic_strain, s.plastic_strain), f(w.damage, s.damage),
        f(w.contact_load, s.contact_load), f(w.material, s.material), f(w.body_id, s.body_id),
        f(w.status, s.status), f(w.ignition_timer, s.ignition_timer),
        f(w.reaction_age, s.reaction_age), f(w.angle, s.angle), f(w.spin, s.spin),
        f(w.seed, s.seed);
}

// The same for the 25 lists of a 3D snapshot.
template <class W, class S, class F>
void zip_lists_3d(W& w, S& s, F&& f) {
    f(w.pos, s.pos), f(w.vel, s.vel), f(w.acc, s.acc), f(w.xsph, s.xsph), f(w.mass, s.mass),
        f(w.rho_ref, s.rho_ref), f(w.rho, s.rho), f(w.s_xx, s.s_xx), f(w.s_yy, s.s_yy),
        f(w.s_xy, s.s_xy), f(w.s_xz, s.s_xz), f(w.s_yz, s.s_yz), f(w.pressure, s.pressure),
        f(w.net_pressure, s.net_pressure), f(w.energy, s.energy), f(w.temperature, s.temperature),
        f(w.plastic_strain, s.plastic_strain), f(w.damage, s.damage),
        f(w.contact_load, s.contact_load), f(w.material, s.material), f(w.body_id, s.body_id),
        f(w.status, s.status), f(w.ignition_timer, s.ignition_timer),
        f(w.reaction_age, s.reaction_age), f(w.seed, s.seed);
}

// A snapshot copies a consistent world, and only a consistent world may be
// restored from one: every list holds the same number of particles.
template <class Snap>
void check_equal_lengths(const Snap& s) {
    const std::size_t n = s.size();
    bool equal = true;
    s.for_each_list([&](const auto& a) { equal = equal && a.size() == n; });
    QUILM_INVARIANT(equal, "snapshot lists of unequal length");
}

// Storage a capture is about to fill, as whole pages.
struct FreshPages {
    static constexpr std::uintptr_t PAGE = 4096;
    static constexpr std::size_t MAX_LISTS = 25;
    std::array<std::uintptr_t, MAX_LISTS> first{};
    std::array<std::size_t, MAX_LISTS + 1> before{};  // pages of the lists ahead of each
    std::size_t lists = 0;

    void add(void* data, std::size_t bytes) {
        const auto at = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t b = (at + PAGE - 1) & ~(PAGE - 1), e = (at + bytes) & ~(PAGE - 1);
        first[lists] = b;
        before[lists + 1] = before[lists] + (e > b ? (e - b) / PAGE : 0);
        ++lists;
    }
};

// Writes a byte into every whole page of the storage, on the pool. A
// timeline keeps each capture, so its storage is new memory every time, and
// the first write to each new page traps into the system; one thread taking
// those traps one after another costs far more than the copy itself (on a
// virtualised host over ten times as much), several threads take them side
// by side. The copy then overwrites the bytes.
void touch_pages(const FreshPages& f) {
    pool::parallel_for(
        0, f.before[f.lists],
        [&](std::size_t p) {
            const std::size_t l = static_cast<std::size_t>(
                std::upper_bound(f.before.begin() + 1, f.before.begin() + f.lists + 1, p) -
                (f.before.begin() + 1));
            *reinterpret_cast<volatile char*>(f.first[l] + (p - f.before[l]) * FreshPages::PAGE) =
                0;
        },
        8);
}

// Room for n particles in every list of `s` whose storage is too small,
// its new pages mapped.
template <class Snap, class Zip>
void reserve_lists(Snap& s, std::size_t n, Zip zip) {
    FreshPages fresh;
    // A snapshot's lists carry the names of the world's, so the world's zip
    // pairs a snapshot with itself.
    zip(s, s, [&](auto&, auto& to) {
        if (to.capacity() >= n) return;
        to.reserve(n);
        fresh.add(to.data(), n * sizeof(to[0]));
    });
    if (fresh.lists > 0) touch_pages(fresh);
}

// The world into the snapshot's storage, which grows only where it is too
// small.
template <class Snap, class World, class Zip>
void refill(const World& w, Snap& s, Zip zip) {
    reserve_lists(s, w.size(), zip);
    zip(w, s, [](const auto& from, auto& to) { to.assign(from.begin(), from.end()); });
    s.step_count = w.step_count;
    s.fractured_count = w.fractured_count;
    s.melted_count = w.melted_count;
    s.reacted_count = w.reacted_count;
    s.telemetry_len = w.telemetry.size();
    s.time = w.time;
    s.last_dt = w.last_dt;
    s.next_body_id = w.next_body_id;
    check_equal_lengths(s);
}

template <class Snap, class World, class Zip>
Snap capture(const World& w, Zip zip) {
    Snap s;
    refill(w, s, zip);
    return s;
}

template <class World, class Snap, class Zip>
void restore(World& w, const Snap& s, bool truncate_telemetry, Zip zip) {
    using Vec = typename decltype(w.grav_acc)::value_type;
    using StepOut = typename decltype(w.step_out)::value_type;
    check_equal_lengths(s);
    const std::size_t n = s.size();

    // 1. Clocks.
    w.step_count = s.step_count;
    w.time = s.time;
    w.last_dt = s.last_dt;
    // 2. Per-particle lists, refilled in place (assign reuses the capacity).
    zip(w, s, [](auto& to, const auto& from) { to.assign(from.begin(), from.end()); });
    // 3. Cached self-gravity: surviving indices keep theirs, added ones get zero.
    w.grav_acc.resize(n, Vec(0.0f));
    // 4. Scratch and grid links in size; the heads wait for the next rebuild.
    w.step_out.resize(n, StepOut{});
    w.grid_next.resize(n, NO_INDEX);
    // 5. Counters.
    w.fractured_count = s.fractured_count;
    w.melted_count = s.melted_count;
    w.reacted_count = s.reacted_count;
    w.next_body_id = s.next_body_id;
    // 6. Telemetry: drop the samples of the abandoned future.
    if (truncate_telemetry) drop_telemetry_after(w.telemetry, w.last_telemetry_time, s.time);
    // 7. A host-side change of the arrays.
    w.mark_host_changed();
}

}  // namespace

std::size_t drop_telemetry_after(std::vector<TelemetrySample>& history, float& last_telemetry_time,
                                 float time) {
    const std::size_t removed =
        std::erase_if(history, [time](const TelemetrySample& s) { return s.time_us > time; });
    if (removed > 0) {
        last_telemetry_time = history.empty() ? NO_TELEMETRY_TIME : history.back().time_us;
    }
    return removed;
}

WorldSnapshot ContinuumWorld::capture_snapshot() const {
    return capture<WorldSnapshot>(*this, [](auto& w, auto& s, auto&& f) { zip_lists_2d(w, s, f); });
}

void ContinuumWorld::restore_snapshot(const WorldSnapshot& snap, bool truncate_telemetry) {
    restore(*this, snap, truncate_telemetry,
            [](auto& w, auto& s, auto&& f) { zip_lists_2d(w, s, f); });
}

void refill_snapshot(const ContinuumWorld& w, WorldSnapshot& s) {
    refill(w, s, [](auto& w, auto& s, auto&& f) { zip_lists_2d(w, s, f); });
}

void refill_snapshot(const ContinuumWorld3D& w, WorldSnapshot3D& s) {
    refill(w, s, [](auto& w, auto& s, auto&& f) { zip_lists_3d(w, s, f); });
}

// Zeroed lists: the fill maps every page, on the calling thread.
void reserve_snapshot(WorldSnapshot& s, std::size_t n) {
    zip_lists_2d(s, s, [n](auto&, auto& to) { to.resize(n); });
}

void reserve_snapshot(WorldSnapshot3D& s, std::size_t n) {
    zip_lists_3d(s, s, [n](auto&, auto& to) { to.resize(n); });
}

WorldSnapshot3D ContinuumWorld3D::capture_snapshot() const {
    return capture<WorldSnapshot3D>(*this,
                                    [](auto& w, auto& s, auto&& f) { zip_lists_3d(w, s, f); });
}

void ContinuumWorld3D::restore_snapshot(const WorldSnapshot3D& snap, bool truncate_telemetry) {
    restore(*this, snap, truncate_telemetry,
            [](auto& w, auto& s, auto&& f) { zip_lists_3d(w, s, f); });
}

}  // namespace quilm
