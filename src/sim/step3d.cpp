// The 3D step driver: the 2D phases in the same order, with the 3D force
// and integration passes and no spin pass (3D particles carry no
// orientation). Like the 2D driver it fuses the per-particle passes that
// share no entry into one launch, whose chunks take sixteen particles at a
// time under AVX-512 (prepare16.hpp) and eight under AVX2 (prepare8.hpp),
// to the scalar bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/invariant.hpp"
#include "common/pool.hpp"
#include "sim/contact_work.hpp"
#include "sim/eos.hpp"
#include "sim/forces3d.hpp"
#include "sim/integrate3d.hpp"
#include "sim/prepare16.hpp"
#include "sim/prepare8.hpp"
#include "sim/slots3d.hpp"
#include "sim/spatial_hash.hpp"
#include "sim/step_kernels.hpp"
#include "sim/telemetry.hpp"
#include "sim/world3d.hpp"

namespace quilm {

namespace {

// One particle of the launch, as the passes one by one would take it.
[[gnu::always_inline]] inline void prepare_particle_3d(ContinuumWorld3D& w, std::size_t i,
                                                       const Predictor<ContinuumWorld3D>& drift,
                                                       bool predict_first, float cell,
                                                       std::uint32_t* key, std::uint32_t* next) {
    if (predict_first) drift(w, i);
    key[i] = grid_key_3d(w.pos[i], cell);
    if (key[i] == NO_INDEX) next[i] = NO_INDEX;
    w.pressure[i] = eos_pressure(w.material[i], w.rho[i], w.rho_ref[i], w.energy[i],
                                 w.temperature[i], w.damage[i], w.status[i]);
}

}  // namespace

void prepare_step_3d(ContinuumWorld3D& w, float dt, bool predict_first) {
    const std::size_t n = w.size();
    QUILM_INVARIANT(w.pressure.size() == n && w.rho.size() == n && w.rho_ref.size() == n &&
                        w.energy.size() == n && w.temperature.size() == n && w.damage.size() == n &&
                        w.material.size() == n && w.status.size() == n,
                    "equation-of-state lists of unequal length");
    const Predictor<ContinuumWorld3D> drift(w, dt);
    // Kept per thread like the rebuild's own keys, so a warm step does not
    // allocate.
    thread_local std::vector<std::uint32_t> keys;
    keys.resize(n);
    std::uint32_t* const key = keys.data();
    w.grid_next.resize(n, NO_INDEX);
    std::uint32_t* const next = w.grid_next.data();
    const float cell = w.cell_size;
    // Chunks of 1024 particles: each costs a drift and an EOS evaluation, a
    // few tens of microseconds, and eight workers share a 20k world evenly.
    constexpr std::size_t CHUNK = 1024;
    // The chunks are whole blocks of sixteen (or eight) but for the world's
    // tail. The wide forms hand their odd lanes to the scalar one.
    const unsigned lanes = integrate_lanes();
    pool::for_chunks(n, CHUNK, [&](std::size_t, std::size_t b, std::size_t e) {
        const auto one = [&](std::size_t i) {
            prepare_particle_3d(w, i, drift, predict_first, cell, key, next);
        };
        std::size_t i = b;
#if defined(QUILM_HAVE_LANES16)
        if (lanes == 16)
            for (; i + 16 <= e; i += 16)
                prepare16::prepare_block(w, i, drift, predict_first, cell, key, next, one);
#endif
#if defined(QUILM_HAVE_LANES8)
        if (lanes == 8)
            for (; i + 8 <= e; i += 8)
                prepare8::prepare_block(w, i, drift, predict_first, cell, key, next, one);
#endif
        for (; i < e; ++i) one(i);
    });
    GridListing3D& listing = grid_listing_3d();
    // The linking thread clears the heads itself, as in 2D (step2d.cpp).
    listing.known = link_grid_3d(w, key, &listing.occupied);
}

void ContinuumWorld3D::step(float dt) {
    run_step_phases(
        *this, dt,
        [](ContinuumWorld3D& w, float t) {
            run_force_pass_3d(w, force_constants_3d(w, t), GridBuckets3D::Listed);
        },
        [](ContinuumWorld3D& w, float t) {
            StatusCounts c = integrate_3d(w, t, w.dx, w.step_count);
            c.melted += static_cast<std::uint64_t>(book_contact_work_3d(w, t));
            return c;
        },
        [](ContinuumWorld3D&, float) {});
}

}  // namespace quilm
