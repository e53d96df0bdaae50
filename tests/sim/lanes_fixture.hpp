// What the tests of the wide passes share: holding the passes at
// one width, asking whether this processor runs the wide form at all, and
// comparing two worlds' particle arrays bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/pool.hpp"
#include "sim/integrate3d.hpp"
#include "sim/particle_response.hpp"

namespace quilm::testing {

// Holds the passes at one width for a scope.
struct PinnedLanes {
    explicit PinnedLanes(unsigned lanes) { pin_integrate_lanes(lanes); }
    ~PinnedLanes() { pin_integrate_lanes(0); }
    PinnedLanes(const PinnedLanes&) = delete;
    PinnedLanes& operator=(const PinnedLanes&) = delete;
};

inline bool sixteen_lanes_run() {
    PinnedLanes pin(16);
    return integrate_lanes() == 16;
}

inline bool eight_lanes_run() {
    PinnedLanes pin(8);
    return eight_lanes();
}

// The wide widths of the light passes this processor runs: 8 under AVX2,
// and 16 too under AVX-512.
inline std::vector<unsigned> wide_widths() {
    std::vector<unsigned> widths;
    if (eight_lanes_run()) widths.push_back(8);
    if (sixteen_lanes_run()) widths.push_back(16);
    return widths;
}

// Every particle array of x and y bit for bit; names the first difference.
template <class World>
::testing::AssertionResult same_bits(World& x, World& y) {
    struct Span {
        const unsigned char* bytes;
        std::size_t size, item;
    };
    std::vector<Span> xs, ys;
    auto spans = [](std::vector<Span>& out) {
        return [&out](auto& v) {
            out.push_back({reinterpret_cast<const unsigned char*>(v.data()),
                           v.size() * sizeof(v[0]), sizeof(v[0])});
        };
    };
    x.for_each_particle_array(spans(xs));
    y.for_each_particle_array(spans(ys));
    for (std::size_t k = 0; k < xs.size(); ++k) {
        if (xs[k].size != ys[k].size)
            return ::testing::AssertionFailure() << "array " << k << " length";
        for (std::size_t b = 0; b < xs[k].size; ++b)
            if (xs[k].bytes[b] != ys[k].bytes[b])
                return ::testing::AssertionFailure()
                       << "array " << k << " differs at particle " << b / xs[k].item;
    }
    return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult same_bytes(const std::vector<T>& a, const std::vector<T>& b,
                                      const char* what) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << what << " length";
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << what << " differs at " << i;
    return ::testing::AssertionSuccess();
}

// Every particle array and the grid of x and y bit for bit.
template <class World>
::testing::AssertionResult same_world(World& x, World& y) {
    if (auto r = same_bits(x, y); !r) return r;
    if (auto r = same_bytes(x.grid_heads, y.grid_heads, "grid heads"); !r) return r;
    return same_bytes(x.grid_next, y.grid_next, "grid next");
}

// Five passes of a bench's pass held to the scalar form and of a copy at
// `lanes` (on `workers`), alternating two step lengths, and asserts that
// they stay alike bit for bit, counts included. A bench holds a world `w`
// and runs the pass with run(dt, step).
template <class Bench>
void passes_alike(const Bench& start, unsigned lanes, int workers) {
    Bench scalar = start, wide = start;
    for (std::uint64_t step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        const float dt = step % 2 ? 0.085f : 0.02f;
        StatusCounts cs, cw;
        {
            PinnedLanes pin(1);
            cs = scalar.run(dt, step);
        }
        {
            PinnedLanes pin(lanes);
            pool::run_with_workers(workers, [&] { cw = wide.run(dt, step); });
        }
        ASSERT_EQ(cs, cw);
        ASSERT_TRUE(same_bits(scalar.w, wide.w));
    }
}

// Steps w held to the scalar forms and a copy of it at `lanes` (on
// `workers`), `steps` times, each by its own step length, and asserts that
// the two stay alike bit for bit, grid and counts included.
template <class World>
void steps_alike(World& w, int steps, unsigned lanes, int workers) {
    World wide = w;
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        {
            PinnedLanes pin(1);
            w.step(w.compute_cfl_dt());
        }
        {
            PinnedLanes pin(lanes);
            pool::run_with_workers(workers, [&] { wide.step(wide.compute_cfl_dt()); });
        }
        ASSERT_TRUE(same_world(w, wide));
        ASSERT_EQ(w.time, wide.time);
        ASSERT_EQ(w.melted_count, wide.melted_count);
        ASSERT_EQ(w.reacted_count, wide.reacted_count);
        ASSERT_EQ(w.fractured_count, wide.fractured_count);
    }
}

// The materials with no reaction machine of any kind (inert), or the others.
inline std::vector<std::uint8_t> materials_where(bool inert) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t m = 0; m < MATERIAL_COUNT; ++m) {
        const ResponseRow& r = RESPONSE_TABLE[m];
        if ((r.reaction == ReactionKind::Inert && !r.delay_fuze) == inert) out.push_back(m);
    }
    return out;
}

}  // namespace quilm::testing
