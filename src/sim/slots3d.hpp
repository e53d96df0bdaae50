// The slot layout of the 3D neighbour grid and the candidate walk over it,
// shared by the force pass and the bare walk the benchmarks time. Kept
// apart from the pair arithmetic so the walk can change its layout and
// its vector width without touching the terms it feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/forces3d.hpp"
#include "sim/spatial_hash.hpp"

namespace quilm {

// Positions are padded by the widest group a walk tests at once.
inline constexpr std::uint32_t SLOT_PAD_3D = 16;
// Most groups a neighbourhood can hold: 27 buckets of at most the cap, in
// groups of four slots (the narrowest width).
inline constexpr std::size_t MAX_SLOT_GROUPS_3D = 27 * ((WALK_CAP_3D + 3) / 4);
// Most candidates a walk can pass on, with the slack of a widest store.
inline constexpr std::size_t MAX_CANDIDATES_3D = 27 * WALK_CAP_3D + SLOT_PAD_3D;

// The groups of slots a particle of one cell tests, in walk order: the
// distinct buckets around the cell, runs that follow each other in memory
// joined into one, each run cut into groups of `width` slots (the last one
// masked to the run's end), with the bounds of each run's slots so a
// particle can pass over a run that lies wholly out of its reach. Consecutive particles mostly
// share a cell, so a task keeps the groups of the last cell it walked.
struct CellGroups {
    std::uint32_t cx = 0, cy = 0, cz = 0;
    std::uint32_t width = 0;  // 0: nothing cached
    std::uint32_t count = 0;
    std::uint32_t runs = 0;
    std::uint32_t run_end[27];                // one past the last group of each run
    SlotBox run_box[27];                      // the y-z bounds of each run's slots
    std::uint32_t first[MAX_SLOT_GROUPS_3D];  // first slot of each group
    std::uint16_t lanes[MAX_SLOT_GROUPS_3D];  // lanes of each group inside its run
};

// What a caller gathers beside each slot while the layout is laid, in the
// same pool launch: size(ctx, slots) once the slot count is known, then
// each(ctx, q, j) for every slot q holding particle j, or, given `range`
// instead, range(ctx, q0, q1) once the slots [q0, q1) of a part have their
// particles in `index`, so a caller can take them several at a time.
struct SlotGather {
    void (*size)(void* ctx, std::size_t slots) = nullptr;
    void (*each)(void* ctx, std::size_t q, std::uint32_t j) = nullptr;
    void* ctx = nullptr;
    void (*range)(void* ctx, std::size_t q0, std::size_t q1) = nullptr;
};

// What a layout build found: the slots laid, a grid whose lists merge or
// share a particle (left to the linked walk, which meets the same links),
// or a link past the particle arrays among those a walk can reach (a grid
// left stale by a removal), which no walk may follow.
enum class SlotLayout { Laid, Linked, LinksOutOfRange };

// Lays the capped prefix of every bucket's list out in slots: index,
// slot_of, bucket_start/bucket_len, the run boxes and the positions (the
// velocity and side records are the force pass's to gather). Measuring the
// lists follows every link a walk can reach, so it checks each against the
// arrays before following it, instead of a separate scan of every link.
//
// Given the buckets the grid's linking started (link_grid_3d), it reads
// only their lists instead of every bucket's; every other bucket must then
// be empty.
SlotLayout build_slot_layout(const ContinuumWorld3D& w, ForceSlots3D& sl, SlotGather gather,
                             const std::vector<std::uint32_t>* occupied = nullptr);

// The buckets the calling thread's last step linking started, for the
// layout of the force pass that follows it in the same step.
struct GridListing3D {
    std::vector<std::uint32_t> occupied;
    bool known = false;
};
GridListing3D& grid_listing_3d();

// What a walk can hand over beside each candidate: x_i - x_j and its
// squared length, as the distance test computed them, so the force pass
// does not load the neighbour's position a second time. Entry m belongs to
// cand[m].
struct CandidateGeometry {
    alignas(32) float x[MAX_CANDIDATES_3D];
    alignas(32) float y[MAX_CANDIDATES_3D];
    alignas(32) float z[MAX_CANDIDATES_3D];
    alignas(32) float r2[MAX_CANDIDATES_3D];
};

// The walk of for_each_neighbor_3d over the slot layout: the same buckets
// in the same order, each deduplicated and capped alike, the same distance
// filter on the same float operations, so the same neighbours in the same
// order, as slots instead of particle indices. Returns their count, packed
// into `cand` (and their geometry into `geo` when given); the three entries
// past the last are copies of the first, so a reader may take four at a
// time. `cand` holds MAX_CANDIDATES_3D entries.
std::uint32_t find_candidates(const ForceSlots3D& sl, float cell_size, float r2max, glm::vec3 pi,
                              CellGroups& cache, std::uint32_t* cand,
                              CandidateGeometry* geo = nullptr);

// What a walking task keeps: the groups of its last cell and room for the
// candidates of one neighbourhood and their geometry. Too large for a
// task's stack, so one per thread; a task clears `groups` before its first
// walk.
struct WalkScratch {
    CellGroups groups;
    std::uint32_t candidates[MAX_CANDIDATES_3D];
    CandidateGeometry geometry;
};
WalkScratch& walk_scratch();

// The layout a pass builds, reused so a step does not allocate once warm.
ForceSlots3D& slot_scratch();

// The candidate test runs sixteen slots at a time where the processor has
// AVX-512, eight where it has AVX2 and four (SSE2, or plain code)
// elsewhere; all give the same candidates in the same order. Tests pin a
// width to compare them: 4, 8 or 16 takes the widest form the processor
// runs up to that width, 0 the widest of all. candidate_test_width_3d is
// the width in use.
void pin_candidate_test_width_3d(std::uint32_t width);
std::uint32_t candidate_test_width_3d();
// The same for callers that only tell the narrow form from the others.
void pin_narrow_candidate_test_3d(bool narrow);
bool wide_candidate_test_3d();

}  // namespace quilm
