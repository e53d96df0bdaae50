// The 3D pair-force pass: for every particle, walk the neighbours within one
// support radius in the 27 surrounding cells, classify each pair (continuum
// bond, detonation gas, or contact) and gather the rates the 3D integration
// applies. It is the hottest loop of the program, so each particle's
// quantities are computed once per pass into a side record, and each task
// builds only its own particle's record from its own side of every pair:
// no atomics, and a result that depends on the arrays and the fixed walk
// order, never on the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "sim/particles.hpp"
#include "sim/world3d.hpp"

namespace quilm {

// Constants of one 3D force pass, computed once per step from the world.
struct ForceConstants3D {
    float dx;
    float h, h2;        // smoothing length and its square
    float r, r2;        // support radius and its square
    float kernel_norm;  // 21 / (2 pi R^3)
    float grad_factor;  // -210 / (pi R^4)
    float w_dx;         // kernel value at one spacing, at least 1e-6
    float inv_r, inv_w_dx;
    float d088, d094, d105, d112;  // repulsion, penalty, contact and settling distances
    float area;                    // contact and gas-solid force area, 0.94 dx^2
    float dt;
    float uniform_gravity;
    bool self_gravity;  // self_gravity_on and G > 0
};

ForceConstants3D force_constants_3d(const ContinuumWorld3D& w, float dt);

// The Wendland C2 kernel in 3D at q = r / R < 1.
inline float kernel_w_3d(const ForceConstants3D& k, float q) {
    const float a = 1.0f - q;
    return k.kernel_norm * (a * a * a * a) * (1.0f + 4.0f * q);
}

// What every pair of a particle reads of its neighbour, computed once per
// pass: the strength factor, volume, impedance and densities, the reference
// volume of the close-range bond terms, the six stress components scaled by
// strength (szz from the traceless deviator), tension, and the fields a pair
// is classified by. One cache line, so a neighbour in a solid body costs one
// line.
struct alignas(64) ForceSide3D {
    float sf, volume, z, rho, rho_rel, c0, p_pos, ref_volume;
    float sxx, syy, szz, txy, txz, tyz, tension;
    std::uint16_t body;
    std::uint8_t material;
    std::uint8_t status;
};
static_assert(sizeof(ForceSide3D) == 64);

// What contact, gas and close-range bond terms read besides.
struct ForceSideExtra3D {
    float theta, stiff, mass, rho_star;
};

struct ForceSides3D {
    std::vector<ForceSide3D> hot;
    std::vector<ForceSideExtra3D> extra;
};

// The y and z bounds of the slots of one bucket's run.
struct SlotBox {
    float y0, y1, z0, z1;
};

// Where one bucket's run lies and what it spans, in one aligned half line:
// a walk looks up the 27 buckets around a cell, scattered by the hash, and
// finds all it needs of each in one line instead of one line per field.
struct alignas(32) BucketRun3D {
    std::uint32_t start;  // first slot
    std::uint32_t len;    // slots, 0 for an empty bucket
    SlotBox box;          // bounds of the slots (set where len > 0)
    std::uint32_t spare[2];
};
static_assert(sizeof(BucketRun3D) == 32);

// The neighbour grid laid out for the force pass's walk: the capped prefix
// of each bucket's list (its first WALK_CAP_3D entries, the ones a walk can
// reach), in list order, in the bucket[b].len slots from bucket[b].start,
// with each slot's position and neighbour side copied alongside. A walk then
// reads short contiguous runs instead of chasing links across the arrays,
// and meets the same neighbours in the same order.
struct ForceSlots3D {
    std::vector<BucketRun3D> bucket;        // per bucket
    std::vector<std::uint32_t> owner;       // build scratch, per particle
    std::vector<std::uint64_t> chunk_base;  // build scratch
    std::vector<std::uint32_t> index;       // the particle in each slot
    std::vector<std::uint32_t> slot_of;     // the slot of each particle
    std::vector<float> x, y, z;             // positions, padded by a group
    std::vector<glm::vec4> vel;             // padded, so one load takes a slot's
    std::vector<ForceSide3D> hot;
    std::vector<ForceSideExtra3D> extra;
};

// Sides of every particle into `out` (resized, reusing its storage).
void compute_force_sides_3d(const ContinuumWorld3D& w, ForceSides3D& out);

// The walk of the force pass alone: the slot layout built from the grid
// (positions only) and the number of neighbours in reach of every particle
// into counts[i], walked as the pass walks it. The floor the force pass is
// measured against, and a check that the slot walk finds what the linked
// walk finds. False, with every count 0, for a grid the pass leaves to the
// linked walk.
bool count_slot_neighbours_3d(const ContinuumWorld3D& w, std::vector<std::uint32_t>& counts);

// The vector width of the pair kernels: the widest this processor runs
// (sixteen lanes where it has AVX-512, eight where it has AVX2), or held
// to at most four, eight or sixteen lanes. Every width gives the same bits;
// the narrower ones are there so tests and benchmarks can set one against
// another. Change it between passes, never during one.
enum class PairLanes3D : std::uint8_t { Widest, Four, Eight, Sixteen };
void set_pair_lanes_3d(PairLanes3D lanes);
// The lanes the passes now run: 4, 8 or 16, the width set or, where the
// processor lacks it, the widest below it that it runs.
unsigned pair_lane_width_3d();
// The widest this processor runs.
unsigned widest_pair_lanes_3d();

// Fills step_out[i] for every particle on the pool. step_out must already
// hold one record per particle and the grid must be fresh. Listed: the
// grid was linked by this thread's step (prepare_step_3d), which listed
// the buckets it started (grid_listing_3d), so the layout reads only those.
enum class GridBuckets3D : std::uint8_t { Scan, Listed };
void run_force_pass_3d(ContinuumWorld3D& w, const ForceConstants3D& k,
                       GridBuckets3D buckets = GridBuckets3D::Scan);

}  // namespace quilm
