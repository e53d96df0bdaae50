// The 3D step driver: the 2D phases in the same order, with the 3D force
// and integration passes and no spin pass (3D particles carry no
// orientation). Like the 2D driver it fuses the per-particle passes that
// share no entry into one launch, whose chunks take sixteen particles at a
// time under AVX-512 (prepare16.hpp), to the scalar bits.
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

#if defined(QUILM_HAVE_LANES16)
QUILM_LANES16_BEGIN

// Particles i0 .. i0 + 15 of the launch to the bits of prepare_particle_3d;
// lanes outside the material table or whose capped lengths overflow take
// it instead.
QUILM_AVX512 void prepare_block16_3d(ContinuumWorld3D& w, std::size_t i0,
                                     const Predictor<ContinuumWorld3D>& drift, bool predict_first,
                                     float cell, std::uint32_t* key, std::uint32_t* next) {
    using namespace response16;
    __mmask16 known;
    const __m512i id = prepare16::ids_of(w.material.data() + i0, known);
    __mmask16 scalar = static_cast<__mmask16>(~known);
    const Vec16x3 pos = predict_first ? prepare16::predict_block(w, i0, drift, scalar)
                                      : load_vec3(w.pos.data() + i0);
    const __mmask16 take = static_cast<__mmask16>(~scalar);
    const __m512i k = prepare16::grid_key_3d(pos, cell);
    const __m512i none = _mm512_set1_epi32(static_cast<int>(NO_INDEX));
    _mm512_mask_storeu_epi32(key + i0, take, k);
    _mm512_mask_storeu_epi32(next + i0, take & _mm512_cmpeq_epi32_mask(k, none), none);
    prepare16::eos_block(w, i0, id, take);
    for_lanes(scalar, [&](unsigned l) {
        prepare_particle_3d(w, i0 + l, drift, predict_first, cell, key, next);
    });
}

QUILM_LANES16_END
#endif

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
    // The chunks are whole blocks of sixteen but for the world's tail.
    [[maybe_unused]] const bool wide = integrate_lanes() == 16;
    pool::for_chunks(n, CHUNK, [&](std::size_t, std::size_t b, std::size_t e) {
        std::size_t i = b;
#if defined(QUILM_HAVE_LANES16)
        if (wide)
            for (; i + 16 <= e; i += 16)
                prepare_block16_3d(w, i, drift, predict_first, cell, key, next);
#endif
        for (; i < e; ++i) prepare_particle_3d(w, i, drift, predict_first, cell, key, next);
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
