// The work-stealing pool every per-particle and per-row loop runs on: a thin
// facade over oneTBB so callers see index ranges and closures, not TBB types.
//
// Results must not depend on the number of workers. parallel_for and
// for_chunks are safe for that as long as each index writes only its own
// entries. map_reduce splits its range into a fixed tree that depends only on
// the range and the grain, never on scheduling, so a float sum comes out the
// same bit for bit on 1 worker or 64.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include "common/affinity.hpp"

namespace quilm::pool {

// Workers available to the calling context (inside run_with_workers: n).
int worker_count();

// Runs fn with exactly n workers available to every parallel call it makes.
void run_with_workers_impl(int n, void (*call)(void*), void* ctx);

template <class F>
void run_with_workers(int n, F&& fn) {
    run_with_workers_impl(
        n, [](void* ctx) { (*static_cast<std::remove_reference_t<F>*>(ctx))(); },
        static_cast<void*>(&fn));
}

// fn(i) for every i in [begin, end).
template <class F>
void parallel_for(std::size_t begin, std::size_t end, F&& fn, std::size_t grain = 256) {
    if (begin >= end) return;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, grain),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                      });
}

// fn(chunk_index, chunk_begin, chunk_end) over [0, n) cut into chunks of
// `chunk` items (the last one shorter). Chunk boundaries are fixed, so a
// chunk may own scratch space indexed by chunk_index.
template <class F>
void for_chunks(std::size_t n, std::size_t chunk, F&& fn) {
    if (n == 0) return;
    if (chunk == 0) chunk = 1;
    const std::size_t chunks = (n + chunk - 1) / chunk;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t c = r.begin(); c != r.end(); ++c) {
                              const std::size_t b = c * chunk;
                              const std::size_t e = b + chunk < n ? b + chunk : n;
                              fn(c, b, e);
                          }
                      });
}

// reduce(... map(i) ...) over [begin, end), starting every leaf from
// `identity`. Deterministic for any worker count (see the file comment).
template <class T, class Map, class Reduce>
T map_reduce(std::size_t begin, std::size_t end, T identity, Map&& map, Reduce&& reduce,
             std::size_t grain = 1024) {
    if (begin >= end) return identity;
    return tbb::parallel_deterministic_reduce(
        tbb::blocked_range<std::size_t>(begin, end, grain), identity,
        [&](const tbb::blocked_range<std::size_t>& r, T acc) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) acc = reduce(acc, map(i));
            return acc;
        },
        [&](const T& a, const T& b) { return reduce(a, b); }, tbb::simple_partitioner());
}

// Runs a and b, possibly at the same time, and returns when both are done.
template <class A, class B>
void fork_join(A&& a, B&& b) {
    tbb::parallel_invoke(std::forward<A>(a), std::forward<B>(b));
}

// Every loop placed by one Affinity must cut the range alike, so the parts
// have one size: small enough that the first cut (16 parts a worker) never
// stops short of it on a world worth splitting.
inline constexpr std::size_t AFFINE_GRAIN = 32;

// fn(begin, end) over parts of [0, n), each run where `a` last ran it.
template <class F>
void for_ranges(std::size_t n, Affinity& a, F&& fn) {
    if (n == 0) return;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, AFFINE_GRAIN),
        [&](const tbb::blocked_range<std::size_t>& r) { fn(r.begin(), r.end()); }, a.hint);
}

// The parts of [0, n) that `a` places, each reduced by fn(begin, end) and
// the parts' values by `reduce`, for a reduce that is exact and order-free
// (as map_reduce_exact): for a loop whose body takes its part a block at a
// time.
template <class T, class Fn, class Reduce>
T reduce_ranges_exact(std::size_t n, Affinity& a, T identity, Fn&& fn, Reduce&& reduce) {
    if (n == 0) return identity;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, AFFINE_GRAIN), identity,
        [&](const tbb::blocked_range<std::size_t>& r, T acc) {
            return reduce(acc, fn(r.begin(), r.end()));
        },
        [&](const T& x, const T& y) { return reduce(x, y); }, a.hint);
}

// map_reduce placed by `a`, for a reduce that is exact and order-free, such
// as integer counts: the tree follows the placement and so varies from run to
// run, which only such a reduce cannot see. Float sums take map_reduce.
template <class T, class Map, class Reduce>
T map_reduce_exact(std::size_t n, Affinity& a, T identity, Map&& map, Reduce&& reduce) {
    return reduce_ranges_exact(
        n, a, identity,
        [&](std::size_t b, std::size_t e) {
            T acc = identity;
            for (std::size_t i = b; i != e; ++i) acc = reduce(acc, map(i));
            return acc;
        },
        reduce);
}

}  // namespace quilm::pool
