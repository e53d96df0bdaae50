// The 2D pair-force pass: for every particle, walk the neighbours within one
// support radius, classify each pair (continuum bond, detonation gas, or
// contact) and gather the rates the integration applies. Each particle's
// record is built from its own side of every pair only, with no atomics, so
// the result depends on the arrays and the fixed walk order, never on the
// number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/particles.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/world2d.hpp"

namespace quilm {

// Constants of one force pass, computed once per step from the world.
struct ForceConstants2D {
    float dx;
    float h, h2;        // smoothing length and its square
    float r, r2;        // support radius and its square
    float kernel_norm;  // 7 / (pi R^2)
    float grad_factor;  // -140 / (pi R^3)
    float w_dx;         // kernel value at one spacing, at least 1e-6
    float inv_r, inv_w_dx;
    float d088, d094, d104, d110;  // repulsion, penalty, contact and resting distances
    float dt;
    float uniform_gravity;
    bool self_gravity;  // self_gravity_on and G > 0
};

ForceConstants2D force_constants_2d(const ContinuumWorld& w, float dt);

// The Wendland C2 kernel in 2D and its radial derivative at q = r / R < 1.
inline float kernel_w_2d(const ForceConstants2D& k, float q) {
    const float a = 1.0f - q;
    return k.kernel_norm * (a * a * a * a) * (1.0f + 4.0f * q);
}

// What every pair of a particle reads of its neighbour, computed once per
// pass instead of once per pair: strength factor, volume, impedance and
// densities, the stresses scaled by strength, tension, the homologous
// temperature, bulk stiffness and reference volume, and the fields a pair
// is classified by. One cache line, so a neighbour costs one line.
struct alignas(64) ForceSide {
    float sf, volume, z, rho, rho_rel, c0, p_pos, mass;
    float sxx, syy, tau, tension;
    float theta, stiff;
    float ref_volume;  // mass / max(rho_ref, 1e-4)
    std::uint16_t body;
    std::uint8_t material;
    std::uint8_t status;
};
static_assert(sizeof(ForceSide) == 64);

// What a pass computes once before the records: the side of every particle,
// the effective density (which a particle only reads of itself), and the
// flattened neighbour grid the walks read.
struct ForcePassInputs2D {
    std::vector<ForceSide> hot;
    std::vector<float> rho_star;
    FlatGrid2D grid;
    // What the step's linking tallied, when it did, for the flattening of
    // the pass that follows it (ForceSides2D::Prepared). The keys are the
    // step's own, kept here so a warm step does not allocate.
    GridTally2D tally;
    bool tally_known = false;
};

// Sides of every particle and the flattened grid into `out` (resized,
// reusing its storage), on the pool. The grid must be fresh; false when its
// links name particles past the arrays (flatten_grid_2d).
bool prepare_force_pass_2d(const ContinuumWorld& w, ForcePassInputs2D& out);

// The calling thread's force-pass inputs, reused so a step does not
// allocate once warm.
ForcePassInputs2D& force_inputs_2d();

// The sides of particles [b, e) into in.hot and in.rho_star, which must
// already hold one entry per particle. The step computes them in the launch
// that has just predicted the particles and found their pressure, while
// those lines are still in the worker's cache; the force pass then only
// flattens the grid.
void fill_force_sides_2d(const ContinuumWorld& w, ForcePassInputs2D& in, std::size_t b,
                         std::size_t e);

// Where the pass finds the sides: computed by the pass itself, or already
// in force_inputs_2d() for the arrays as they are now (fill_force_sides_2d
// over every particle since the arrays last changed), together with the
// linking's tally when it took one (prepare_step_2d).
enum class ForceSides2D : std::uint8_t { Compute, Prepared };

// Instruction sets the records can be computed with. AVX2 takes the pairs
// eight to a vector instead of four, AVX-512 sixteen (and walks the grid
// sixteen candidates at a time), with the same operations and the same
// order of every sum, so all give the same bits.
enum class ForceIsa2D : std::uint8_t { Sse2, Avx2, Avx512 };

// Whether this build and this processor can run `isa`.
bool force_isa_2d_supported(ForceIsa2D isa);
// The widest supported one, chosen once at run time.
ForceIsa2D default_force_isa_2d();

// Fills step_out[i] for every particle on the pool. step_out must already
// hold one record per particle and the grid must be fresh. Without `isa`,
// on default_force_isa_2d(); an unsupported one ends the program.
void run_force_pass_2d(ContinuumWorld& w, const ForceConstants2D& k);
void run_force_pass_2d(ContinuumWorld& w, const ForceConstants2D& k, ForceIsa2D isa,
                       ForceSides2D sides = ForceSides2D::Compute);

}  // namespace quilm
