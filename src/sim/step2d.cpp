// The 2D step driver and its own per-particle passes on the pool, each
// writing only its own particle. Launches are fused where the passes share
// no entry, since at a few thousand particles per worker the wake-up and
// barrier of a launch cost about as much as the work. The prepare launch
// takes the whole blocks inside each placed part in its wide form, sixteen
// lanes under AVX-512 (prepare16.hpp) and eight under AVX2 (prepare8.hpp),
// to the scalar bits.
#include "sim/step_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "common/vecmath.hpp"
#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces2d.hpp"
#include "sim/integrate2d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/prepare16.hpp"
#include "sim/prepare8.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/telemetry.hpp"

namespace quilm {

void spin_pass_2d(ContinuumWorld& w, float dt) {
    const float relax = spin_relaxation_2d(dt);
    pool::parallel_for(0, w.size(), [&](std::size_t i) { spin_particle_2d(w, i, relax, dt); });
}

namespace {

// One particle of the launch, as the passes one by one would take it.
[[gnu::always_inline]] inline void prepare_particle_2d(ContinuumWorld& w, std::size_t i,
                                                       const Predictor<ContinuumWorld>& drift,
                                                       bool predict_first, float inv,
                                                       std::uint32_t* key) {
    if (predict_first) drift(w, i);
    key[i] = grid_key_2d(w.pos[i], inv);
    w.pressure[i] = eos_pressure(w.material[i], w.rho[i], w.rho_ref[i], w.energy[i],
                                 w.temperature[i], w.damage[i], w.status[i]);
}

}  // namespace

void prepare_step_2d(ContinuumWorld& w, float dt, bool predict_first) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.rho.size() == n && w.rho_ref.size() == n && w.energy.size() == n &&
                        w.temperature.size() == n && w.damage.size() == n &&
                        w.material.size() == n && w.status.size() == n && w.pressure.size() == n,
                    "equation-of-state lists of unequal length");
    QUILM_INVARIANT(w.mass.size() == n && w.s_xx.size() == n && w.s_yy.size() == n &&
                        w.s_xy.size() == n && w.body_id.size() == n,
                    "particle arrays of unequal length");
    const float inv = 1.0f / w.cell_size;
    const Predictor<ContinuumWorld> drift(w, dt);
    // The force sides read only what this launch leaves final for the
    // step (self-gravity writes none of it), so they are taken here, part
    // by part while its lines are warm.
    ForcePassInputs2D& in = force_inputs_2d();
    in.tally.key.resize(n);
    std::uint32_t* const key = in.tally.key.data();
    in.hot.resize(n);
    in.rho_star.resize(n);
    const std::size_t lanes = integrate_lanes();
    // A part takes the blocks (of sixteen or eight) from the block its start
    // lies in to the block its end lies in, as the integration's parts do:
    // the ends of neighbouring parts move alike, so every particle is
    // prepared once, and the affine parts, often a few dozen particles
    // long, do not leave their ragged ends to the scalar form. Only the part
    // at the world's end takes the tail under a block one particle at a time.
    const auto block_edge = [n, lanes](std::size_t i) { return i == n ? i : i & ~(lanes - 1); };
    pool::for_ranges(n, w.affinity, [&](std::size_t b, std::size_t e) {
        const std::size_t begin = block_edge(b);
        const std::size_t end = block_edge(e);
        const auto one = [&](std::size_t i) {
            prepare_particle_2d(w, i, drift, predict_first, inv, key);
        };
        std::size_t i = begin;
#if defined(QUILM_HAVE_LANES16)
        if (lanes == 16)
            for (; i + 16 <= end; i += 16)
                prepare16::prepare_block(w, i, drift, predict_first, inv, key, nullptr, one);
#endif
#if defined(QUILM_HAVE_LANES8)
        if (lanes == 8)
            for (; i + 8 <= end; i += 8)
                prepare8::prepare_block(w, i, drift, predict_first, inv, key, nullptr, one);
#endif
        for (; i < end; ++i) one(i);
        fill_force_sides_2d(w, in, begin, end);
    });
    // The linking thread clears the heads itself: its writes to them then
    // hit lines in its own cache, where heads cleared by the parts were
    // lines to fetch from the other cores, one per bucket it started.
    in.tally_known = link_grid_2d(w, in.tally);
}

void ContinuumWorld::step(float dt) {
    run_step_phases(
        *this, dt,
        [](ContinuumWorld& w, float t) {
            run_force_pass_2d(w, force_constants_2d(w, t), default_force_isa_2d(),
                              ForceSides2D::Prepared);
        },
        [](ContinuumWorld& w, float t) {
            StatusCounts c = integrate_2d(w, t, w.dx, w.step_count);
            // The spin pass rides on the contact-work launch: it reads only
            // the particle's own record and status, which the booking does
            // not write, and writes spin and angle, which it does not read.
            c.melted += static_cast<std::uint64_t>(book_contact_work_and_spin_2d(w, t));
            return c;
        },
        [](ContinuumWorld&, float) {});
}

}  // namespace quilm
